#pragma once
// A framework for the simulator's tests: the virtual clock, both message
// servers (with recorders), the real simulator system service, the render
// stand-in, a fake object module in the component table and one simulator
// that is the current one.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "platform/h/PlatClock.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHRenderStandIn.h"
#include "simulator/sim/h/QHSimulatorObject.h"
#include "simulator/sim/h/QHSimulatorSystemService.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/NullObjectInstance.h"

namespace simulatortests {

class cWinRecorder final : public cJBUnknownImplOf<cIJBWinMessageTarget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBWinMessageTarget*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool DoMessage(const cJBWinMessage& record) override {
        seen.push_back(record);
        return true;
    }
    std::vector<cJBWinMessage> seen;
};

inline QHSimulator*& CurrentSimulator() {
    static QHSimulator* simulator = nullptr;
    return simulator;
}
inline simfake::cFakeObjectManager*& CurrentModule() {
    static simfake::cFakeObjectManager* module = nullptr;
    return module;
}

// The messages the simulator posts.
inline std::initializer_list<uint32_t> PostedTypes() {
    static const std::initializer_list<uint32_t> types{kQHMessageSpeedChanged, kQHMessageMinuteEnded,
                                                       kQHMessageDayEnded, kQHMessageTimeOfDay,
                                                       kQHMessageHourEnded};
    return types;
}

class cSimulatorHost {
public:
    void Start() {
        plat::SetVirtualClock(true);
        frameWork = new cJBFrameWork;
        SetGlobalFrameWork(frameWork);
        messages.Start(frameWork, PostedTypes());
        void* p = nullptr;
        ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBWinMessageServer, kJBIID_cIJBSystemService, &p));
        winServer = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(p));
        ASSERT_TRUE(frameWork->RegisterService(winServer.Get()));
        ASSERT_TRUE(winServer->Init());
        GetMessageServer2()->Subscribe(funds.Get(), kQHMessageFundsChanged);
        render = cJBRefPtr<cQHRenderStandIn>(new cQHRenderStandIn);
        ASSERT_TRUE(frameWork->RegisterService(render.Get()));
        system = cJBRefPtr<cQHSimulatorSystem>(new cQHSimulatorSystem);
        ASSERT_TRUE(frameWork->RegisterService(system.Get()));
        ASSERT_TRUE(system->Init());
        system->GetRandom()->Seed(1234);
        simulator = cJBRefPtr<QHSimulator>(new QHSimulator);
        CurrentSimulator() = simulator.Get();
        CurrentModule() = &module;
        sQHVMComponents components;
        components.simulator = [] { return static_cast<cIQHSimulator*>(CurrentSimulator()); };
        components.objectManager = [] { return static_cast<cIQHObjectManager*>(CurrentModule()); };
        QHSetVMComponents(components);
        ASSERT_TRUE(simulator->Init());
        Drain();
        funds->seen.clear();
    }
    void Stop() {
        if (!frameWork)
            return;
        simulator->Shutdown();
        simulator.Reset();
        CurrentSimulator() = nullptr;
        CurrentModule() = nullptr;
        QHSetVMComponents({});
        system->Shutdown();
        frameWork->UnregisterService(system.Get());
        GetMessageServer2()->Unsubscribe(funds.Get(), kQHMessageFundsChanged);
        messages.Stop();
        system.Reset();
        render.Reset();
        winServer.Reset();
        FrameWorkShutDown();
        delete frameWork;
        SetGlobalFrameWork(nullptr);
        frameWork = nullptr;
        plat::SetVirtualClock(false);
    }
    ~cSimulatorHost() { Stop(); }

    // Delivers what was posted and hands back the types seen since the last
    // call.
    std::vector<uint32_t> Drain() {
        GetMessageServer()->DeliverPosted();
        std::vector<uint32_t> types;
        for (auto& message : messages.recorder->seen)
            types.push_back(message->GetType());
        messages.recorder->seen.clear();
        return types;
    }
    // Runs one frame after ms of real time.
    int32_t Frame(uint32_t ms) {
        plat::AdvanceVirtualClock(uint64_t{ms} * 1000000u);
        return simulator->Simulate();
    }

    cJBFrameWork* frameWork = nullptr;
    behaviourtests::cMessageHost messages;
    cJBRefPtr<cIJBSystemService> winServer;
    cJBRefPtr<cWinRecorder> funds{new cWinRecorder};
    cJBRefPtr<cQHRenderStandIn> render;
    cJBRefPtr<cQHSimulatorSystem> system;
    cJBRefPtr<QHSimulator> simulator;
    simfake::cFakeObjectManager module;
};

// An object whose behaviour step is counted and answers as told.
class cStepObject final : public behaviourtests::cNullObjectInstance {
public:
    uint8_t RunBehaviourStep(int32_t, bool, int32_t) override {
        ++steps;
        if (throwCode == kQHVMErrorMissingFrame)
            QHRaiseMissingFrame();
        if (throwCode)
            throw cQHVMError(throwCode);
        return result;
    }
    void UpdateAlarms() override { ++alarmUpdates; }
    void ProcessEvents() override { ++eventUpdates; }
    uint32_t HandleTreeError(bool) override {
        ++errorsHandled;
        return 1;
    }
    void MarkForReset(int16_t code) override { marked = code; }
    int16_t GetObjectData(int32_t index) override { return index == 56 ? data56 : index == 77 ? 7 : 0; }
    bool TestStateFlags(uint32_t mask) override { return (stateFlags & mask) != 0; }

    int32_t steps = 0;
    int32_t alarmUpdates = 0;
    int32_t eventUpdates = 0;
    int32_t errorsHandled = 0;
    int16_t marked = 0;
    int16_t throwCode = 0;
    uint8_t result = 1;
    int16_t data56 = 0;
    uint32_t stateFlags = 0;
};

}  // namespace simulatortests
