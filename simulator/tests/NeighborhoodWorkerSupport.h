#pragma once
// A framework with the real persistence system over a temporary user data
// folder, a message server pumped one tick at a time, the neighbourhood
// workers' classes and a receiver of every message, for the tests of the
// neighbourhood manager's workers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHLotRegistry.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodLot.h"
#include "simulator/neighborhood/h/QHNeighborhoodObject.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"
#include "simulator/people/h/QHAttractionTraits.h"
#include "simulator/people/h/QHRoomScores.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/tests/MessageRecorder.h"

namespace neighborhoodworkers {

// Every message the server delivers, by type and data words, in order; a
// hook may answer a type.
class cAllMessages final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBMessageTarget});
    }
    bool DoMessage(cIJBMessage* message) override {
        seen.push_back(cJBRefPtr<cIJBMessage>(message));
        if (auto it = hooks.find(message->GetType()); it != hooks.end())
            it->second(message);
        return false;
    }
    std::vector<uint32_t> Types(const std::set<uint32_t>& of) const {
        std::vector<uint32_t> out;
        for (const auto& m : seen)
            if (of.count(m->GetType()))
                out.push_back(m->GetType());
        return out;
    }
    const cJBRefPtr<cIJBMessage>* Last(uint32_t type) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if ((*it)->GetType() == type)
                return &*it;
        return nullptr;
    }
    std::vector<cJBRefPtr<cIJBMessage>> seen;
    std::map<uint32_t, std::function<void(cIJBMessage*)>> hooks;
};

inline cJBCOMDirector* WorkerDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57AB07) {
            RegisterClassFactory(kQHCLSID_cQHNeighborhood, &QHCreateNeighborhood);
            RegisterClassFactory(kQHCLSID_cQHDescribedRecord, &QHCreateDescribedRecord);
            RegisterClassFactory(kQHCLSID_cQHLot, &QHCreateNeighborhoodLot);
            RegisterClassFactory(kQHCLSID_cQHLotRegistry, &QHCreateLotRegistry);
            RegisterClassFactory(kQHCLSID_cQHNeighborhoodDirectory, &QHCreateNeighborhoodDirectory);
            RegisterClassFactory(kQHCLSID_cQHRoomScoreManager, &QHCreateRoomScoreManager);
            RegisterClassFactory(kQHCLSID_cQHAttractionTraits, &QHCreateAttractionTraits);
        }
    };
    static cDirector director;
    return &director;
}

class cWorkerHost {
public:
    void Start(const char* commandLine = "game.exe") {
        host.extraDirector = WorkerDirector();
        host.Start(commandLine);
        if (!GetMessageServer())
            messages.Start(host.FrameWork(), {});
        ASSERT_NE(GetMessageServer(), nullptr);
        GetMessageServer()->SetDrainPosted(false);
        GetMessageServer()->Subscribe(all.Get(), 0);
    }
    void Stop() {
        for (auto& worker : workers) {
            QHStopWorker(worker.Get());
        }
        workers.clear();
        if (GetMessageServer())
            GetMessageServer()->Unsubscribe(all.Get(), 0);
        all->seen.clear();
        all->hooks.clear();
        // The entries the workers filled go with the framework they ran in.
        QHClearComponentEntries();
        QHSetLotRegistryDirectory(nullptr);
        messages.Stop();
        host.Stop();
    }
    ~cWorkerHost() { Stop(); }

    // A worker made by its class factory (other tests register stand-ins
    // under the workers' class ids), started.
    cIJBMessageTarget* Worker(cIJBUnknown* (*create)()) {
        cJBRefPtr<cIJBUnknown> made(create());
        cJBRefPtr<cIJBMessageTarget> worker;
        EXPECT_TRUE(made->QueryInterface(kJBIID_cIJBMessageTarget, reinterpret_cast<void**>(worker.ReceiveInto())));
        EXPECT_TRUE(QHStartWorker(worker.Get()));
        workers.push_back(worker);
        return worker.Get();
    }

    // One tick at a time until the type was delivered, at most max ticks.
    bool PumpUntil(uint32_t type, int max = 2000) {
        for (int i = 0; i < max; ++i) {
            if (all->Last(type))
                return true;
            GetMessageServer()->DeliverPosted();
        }
        return all->Last(type) != nullptr;
    }
    void Pump(int ticks) {
        for (int i = 0; i < ticks; ++i)
            GetMessageServer()->DeliverPosted();
    }
    static void Post(cIJBMessage* message) { GetMessageServer()->Post(message, false); }

    k2gsystem::cSystemHost host;
    behaviourtests::cMessageHost messages;
    cJBRefPtr<cAllMessages> all{new cAllMessages};
    std::vector<cJBRefPtr<cIJBMessageTarget>> workers;
};

// A request message: type with data1 and data2, the text in the string
// slot when given.
inline cJBRefPtr<cIJBMessage> Request(uint32_t type, uint32_t data1, uint32_t data2, const char* text = nullptr) {
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(type));
    message->SetData1(data1);
    message->SetData2(data2);
    if (text) {
        cJBRefPtr<cXKString> string(new cXKString);
        string->SetCStr(text);
        message->SetString(string.Get());
    }
    return message;
}

}  // namespace neighborhoodworkers
