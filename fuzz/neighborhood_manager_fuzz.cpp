// The neighbourhood manager as a state machine driven by outside messages:
// the input is a sequence of the manager's message ids with data words and
// an interface slot, and the workers are stubs that answer each request
// after a number of deliveries with a result the input chooses. After
// every delivery the descriptors are never null and the state is one of
// the manager's; when the input ends and every stub has answered, the
// manager settles in a state that is not a transitional one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodLot.h"
#include "simulator/neighborhood/h/QHNeighborhoodManager.h"
#include "simulator/neighborhood/h/QHNeighborhoodObject.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

using k2gfuzz::Check;
using MessageRef = cJBRefPtr<cIJBMessage>;

// The ids the manager subscribes to, and the two it takes unsubscribed.
const uint32_t kIds[] = {
    0xEBF16AAC, 0x2BEA2063, 0x2F90CE2E, 0xAD750CAA, 0x4C8E7905, 0x2EF0D374, 0xCBEA26D7, 0x4BEB45BB, 0xEC1AAC03,
    0xCCA3D89F, 0x2D0D20AD, 0x6C968570, 0xACE5BFBE, 0xED51D9B3, 0x0CA62789, 0x8CB0BD47, 0x8D0441F9, 0xADADD4E2,
    0x0CA62E86, 0x0D03D6E0, 0x4DA3D8D9, 0x0D51ECC5, 0xCCA60B55, 0x4CA60FD7, 0x4D03C425, 0x4D0444AF, 0x4CCE5A9A,
    0xAD054F0E, 0xAD5181C1, 0x4CDEB4E5, 0x8D0D69CA, 0x4D0D7373, 0x2CB0B7ED, 0x6CB0B925, 0xED0D4F32, 0xED0D4F39,
    0x8DA27B63, 0xAD0BAD87, 0x8D03C06D, 0xCD03D191, 0x6D517F83, 0x0D51AF08, 0x0D03D4D5, 0x0D03D4DA, 0x0D0D7136,
    0x6D0D7287, 0xED51B0E4, 0x6D03D837, 0x8D51C35B, 0xADC99DDF, 0x6DC9A87C, 0xEEB870E1, 0x4EB8713A, 0x6D338AF6,
    0x8D338B1C, 0xCD91ECE9, 0xED9217DE, 198, 0x8EB07EB9, 0x2F31D85A, 0x0C61E46C, 0xED6C1159,
};

const uint32_t kStates[] = {kQHStateStartup,      kQHStateEnteringChooser, kQHStateChooser,
                            kQHStateEnteringNeighborhood, kQHStateNeighborhood, kQHStateNeighborhoodAlt,
                            kQHStateLeavingNeighborhood,  kQHStateLoadingLot,   kQHStateLot,
                            kQHStateLeavingLot,   kQHStateAsking,          kQHStateShuttingDown,
                            kQHStateShutDown};

// The input, read a byte at a time; 0 once it is used up.
struct sInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    bool Done() const { return at >= size; }
};
sInput* gInput = nullptr;

// An answer a stub owes: posted when its delay has run out.
struct sAnswer {
    MessageRef message;
    int delay;
};
std::vector<sAnswer> gOwed;
bool gSilent = false;  // a stub chose never to answer

class cStubWorker final : public cJBUnknownImplOf<cIQHSteppedWorker> {
public:
    explicit cStubWorker(uint32_t request) : mRequest(request) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBMessageTarget});
    }
    bool Subscribe() override { return GetMessageServer()->Subscribe(this, mRequest); }
    bool Unsubscribe() override { return GetMessageServer()->Unsubscribe(this, mRequest); }
    bool DoMessage(cIJBMessage* m) override {
        if (m->GetType() != mRequest)
            return false;
        const uint8_t choice = gInput ? gInput->Byte() : 0;
        if (choice == 0xFF) {
            gSilent = true;
            return true;
        }
        const JBWord result = (choice & 3) != 0 ? 1 : 0;
        MessageRef reply;
        if (mRequest == kQHMsgStartupRequest) {
            if (!m->HasData2())
                return true;
            reply = MessageRef::Adopt(JBNewMessage(static_cast<uint32_t>(m->GetData2())));
            reply->SetData1(m->GetData1());
            cJBRefPtr<cIJBString> name;
            if (m->GetString(kJBIID_cIJBString, name.ReceiveInto()))
                reply->SetString(name.Get());
        } else if (mRequest == kQHMsgLotSaveRequest) {
            if (m->GetInterface())
                m->GetInterface()->QueryInterface(kJBIID_cIJBMessage, reply.ReceiveInto());
        } else {
            reply = MessageRef::Adopt(JBTakeData4Message(m));
        }
        if (!reply)
            return true;
        reply->SetData2(result);
        gOwed.push_back({reply, (choice >> 2) & 7});
        return true;
    }

private:
    uint32_t mRequest;
};

// The stub of a worker class (its class id is its request id).
cIJBMessageTarget* NewStub(uint32_t classId) {
    auto* stub = new cStubWorker(classId);
    stub->AddRef();
    return stub;
}

struct sWorld {
    cJBCOM com;
    cJBRefPtr<cIJBSystemService> server;
    cJBRefPtr<cIQHNeighborhoodDirectory> directory;
    cJBRefPtr<cIQHDescribedRecord> descriptor;
    cJBRefPtr<cIQHNeighborhood> neighborhood;
    cJBRefPtr<cIQHLot> lot;
};
sWorld* gWorld = nullptr;
cIQHNeighborhoodManager* gManager = nullptr;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> made(create());
    cJBRefPtr<I> out;
    Check(made->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

sWorld& World() {
    if (gWorld)
        return *gWorld;
    auto* framework = new cJBFrameWork;
    SetGlobalFrameWork(framework);
    gWorld = new sWorld;
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57AB55) {
            RegisterClassFactory(kQHCLSID_cQHLot, &QHCreateNeighborhoodLot);
            RegisterClassFactory(kQHCLSID_cQHDescribedRecord, &QHCreateDescribedRecord);
        }
    };
    static cDirector director;
    GetProgramDirector()->AddDirector(&director);
    QHSetNeighborhoodWorkerFactory(&NewStub);
    Check(gWorld->com.Init());
    void* p = nullptr;
    Check(JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService, &p));
    gWorld->server = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(p));
    Check(framework->RegisterService(gWorld->server.Get()));
    Check(gWorld->server->Init());
    gWorld->directory =
        Make<cIQHNeighborhoodDirectory>(&QHCreateNeighborhoodDirectory, kJBIID_cIQHNeighborhoodDirectory);
    gWorld->descriptor = Make<cIQHDescribedRecord>(&QHCreateDescribedRecord, kJBIID_cIQHDescribedRecord);
    gWorld->descriptor->SetFurtherA("N001");
    gWorld->descriptor->SetKind(1);
    Check(gWorld->directory->AddNeighborhood(gWorld->descriptor.Get()));
    gWorld->neighborhood = Make<cIQHNeighborhood>(&QHCreateNeighborhood, kJBIID_cIQHNeighborhood);
    gWorld->lot = Make<cIQHLot>(&QHCreateNeighborhoodLot, kJBIID_cIQHLot);
    gWorld->lot->SetId(1);
    gWorld->lot->GetDescription()->SetName("N001_Lot1");
    gWorld->neighborhood->AddLot(gWorld->lot.Get());
    sQHVMComponents components;
    components.neighbourhoodManager = [] { return gManager; };
    QHSetVMComponents(components);
    return *gWorld;
}

bool Transitional(uint32_t state) {
    return state == kQHStateEnteringChooser || state == kQHStateEnteringNeighborhood ||
           state == kQHStateLeavingNeighborhood || state == kQHStateLoadingLot || state == kQHStateLeavingLot ||
           state == kQHStateAsking || state == kQHStateShuttingDown;
}

void CheckInvariants(cIQHNeighborhoodManager* manager) {
    Check(manager->GetCurrentNeighborhood() && manager->GetRequestedNeighborhood() &&
          manager->GetPreviousNeighborhood() && manager->GetCurrentLot() && manager->GetPendingLot());
    bool known = false;
    for (uint32_t state : kStates)
        known = known || manager->GetState() == state;
    Check(known);
}

// One delivery: owed answers whose delay ran out are posted first.
void Deliver(cIQHNeighborhoodManager* manager) {
    for (size_t i = 0; i < gOwed.size();) {
        if (gOwed[i].delay-- <= 0) {
            MessageRef message = gOwed[i].message;
            gOwed.erase(gOwed.begin() + static_cast<std::ptrdiff_t>(i));
            GetMessageServer()->Post(message.Get(), false);
        } else {
            ++i;
        }
    }
    GetMessageServer()->DeliverPosted();
    CheckInvariants(manager);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sWorld& world = World();
    sInput input{data, size};
    gInput = &input;
    gOwed.clear();
    gSilent = false;
    QHSetComponentEntry(eQHComponentEntry::kNeighborhoodDirectory, world.directory.Get());
    QHSetComponentEntry(eQHComponentEntry::kCurrentNeighborhood, world.neighborhood.Get());
    cJBRefPtr<cIQHNeighborhoodManager> manager;
    {
        cJBRefPtr<cIJBUnknown> made(QHCreateNeighborhoodManager());
        Check(made->QueryInterface(kJBIID_cIQHNeighborhoodManager, manager.ReceiveInto()));
    }
    gManager = manager.Get();
    Check(manager->Init());
    cJBRefPtr<cIJBMessageTarget> target;
    Check(manager->QueryInterface(kJBIID_cIJBMessageTarget, target.ReceiveInto()));

    while (!input.Done()) {
        const uint32_t id = kIds[input.Byte() % std::size(kIds)];
        const uint8_t words = input.Byte();
        MessageRef m = MessageRef::Adopt(JBNewMessage(id));
        if (words & 1)
            m->SetData1(static_cast<JBWord>(input.Byte()) << (input.Byte() % 24));
        if (words & 2)
            m->SetData2(input.Byte() & 1);
        if (words & 4)
            m->SetData3(input.Byte() & 1);
        if (words & 8)
            m->SetData4(input.Byte());  // a plain word, never a pointer
        switch ((words >> 4) % 5) {
        case 1: {
            cJBRefPtr<cXKString> text(new cXKString);
            text->SetCStr(input.Byte() & 1 ? "N001;N001_Lot1" : "N001_Lot1");
            m->SetString(text.Get());
            break;
        }
        case 2: m->SetInterface(world.descriptor.Get()); break;
        case 3: m->SetInterface(world.lot.Get()); break;
        case 4: {
            MessageRef inner = MessageRef::Adopt(JBNewMessage(kIds[input.Byte() % std::size(kIds)]));
            m->SetInterface(inner.Get());
            break;
        }
        default: break;
        }
        // The unsubscribed two reach the manager's target directly.
        if (id == 0x0C61E46C || id == 0xED6C1159)
            target->DoMessage(m.Get());
        else
            GetMessageServer()->Post(m.Get(), false);
        const int deliveries = 1 + (input.Byte() & 3);
        for (int i = 0; i < deliveries; ++i)
            Deliver(manager.Get());
    }
    gInput = nullptr;
    for (int i = 0; i < 64 && (!gOwed.empty() || GetMessageServer()->GetPostedCount() > 0); ++i)
        Deliver(manager.Get());
    const uint32_t settled = manager->GetState();
    for (int i = 0; i < 1000; ++i)
        Deliver(manager.Get());
    if (!gSilent) {
        Check(manager->GetState() == settled);
        Check(!Transitional(settled));
    }
    manager->Shutdown();
    gManager = nullptr;
    manager.Reset();
    gOwed.clear();
    while (GetMessageServer()->GetPostedCount() > 0)
        GetMessageServer()->DeliverPosted();
    QHClearComponentEntries();
    return 0;
}
