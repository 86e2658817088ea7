// The start-up loader: brings the game up in about thirty steps, one per
// message delivery, and answers the manager with the neighbourhood name the
// request carried.

#include <string>
#include <vector>

#include "commandparser/cheats/h/QHCheatSystem.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHLotCatalog.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"
#include "simulator/neighborhood/source/QHWorkerSupport.h"
#include "simulator/people/h/QHAttractionTraits.h"
#include "simulator/people/h/QHRoomScores.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHRoutingWorld.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/wants/h/QHEventTexts.h"
#include "simulator/wants/h/QHWantSimulator.h"

namespace {

using namespace qhworkers;

constexpr int32_t kFinished = 30;
constexpr const char* kManagerGroupName = "NeighborhoodManager";
// Components that have no class of their own here yet are asked for by id;
// the component object answers nothing and the entry stays empty.
constexpr uint32_t kCLSID_RoomScores = 0xED8FDDAB, kIID_RoomScores = 0xED8FDDB3;
constexpr uint32_t kCLSID_AttractionTraits = 0x6FA08AAB, kIID_AttractionTraits = 0x8FA08AB0;
constexpr uint32_t kCLSID_CameraOptions = 0x8C7575DC, kIID_CameraOptions = 0xAC7EF1A3;
constexpr uint32_t kCLSID_LotGround = 0x3A5896F3, kIID_LotGround = 0xFA5896FA;
constexpr uint32_t kCLSID_HouseTable = 0x484F5553, kIID_HouseTable = 0x1AA137F4;

void LogLine(int32_t level, const char* text) {
    if (cIJBLogSystem* log = GetLogSystem())
        log->LogText(__FILE__, __LINE__, "Neighborhood", level, text);
}

// Creates the class, stores it as the entry and hands it back with a
// reference of its own (without an application service nothing else holds
// it); null when the class is not there.
cJBRefPtr<cIJBUnknown> CreateEntry(eEntry entry, uint32_t classId, uint32_t iid) {
    cJBRefPtr<cIJBUnknown> made = CreateAs<cIJBUnknown>(classId, iid);
    SetEntry(entry, made.Get());
    return made;
}

// The same, then the component's own start-up while the reference is held.
template <class I>
void CreateEntryAndInit(eEntry entry, uint32_t classId, uint32_t iid) {
    const cJBRefPtr<cIJBUnknown> made = CreateEntry(entry, classId, iid);
    if (I* component = As<I>(made.Get(), iid))
        component->Init();
}

class cQHStartupLoader final : public cSteppedWorker<cQHStartupLoader> {
public:
    cQHStartupLoader() : cSteppedWorker({kQHMsgStartupRequest, kQHMsgScriptsAllowed, kQHMsgStartupStep}) {}
    ~cQHStartupLoader() override { Unsubscribe(); }

    bool DoMessage(cIJBMessage* message) override {
        if (!message)
            return false;
        const uint32_t type = message->GetType();
        if (type == kQHMsgScriptsAllowed) {
            mScriptsAllowed = true;
            return true;
        }
        if (type != kQHMsgStartupRequest && type != kQHMsgStartupStep)
            return false;
        if (!message->HasData1() || !message->HasData2() || !message->HasString())
            return true;
        const uint32_t flags = static_cast<uint32_t>(message->GetData1());
        const uint32_t answerType = static_cast<uint32_t>(message->GetData2());
        cJBRefPtr<cIJBString> name;
        message->GetString(kJBIID_cIJBString, reinterpret_cast<void**>(name.ReceiveInto()));
        if (type == kQHMsgStartupRequest) {
            // A second start while a run is under way would reset the one
            // state counter that the first run's queued step still drives.
            if (mRunning) {
                LogLine(2, "cQHStartupLoader::DoMessage: a start-up run is under way; the start is ignored.\n");
                return true;
            }
            mRunning = true;
            mState = 0;
            Deliver(kQHMsgStartupStep, flags, answerType, name.Get(), false);
            return true;
        }
        if (!mRunning)
            return true;
        if (Step(flags)) {
            Deliver(kQHMsgStartupStep, flags, answerType, name.Get(), false);
            return true;
        }
        mRunning = false;
        mObjectModule.Reset();
        Deliver(answerType, flags, answerType, name.Get(), true);
        return true;
    }

private:
    void Deliver(uint32_t type, uint32_t flags, uint32_t answerType, cIJBString* name, bool answer) {
        cIJBMessage* message = JBNewMessage(type);
        if (!message)
            return;
        message->SetData1(flags);
        message->SetData2(answer ? (mState == kFinished ? 1 : 0) : answerType);
        message->SetString(name);
        QHDeliverWorkerMessage(message, answer);
        message->Release();
    }

    // Runs the current state; false when the run is finished.
    bool Step(uint32_t flags) {
        switch (mState) {
        case 0: mState = (flags & kQHRequestInstallOnly) ? 7 : 2; return true;
        case 2:
            // Without a display-mode entry or a graphics system there is no
            // mode to apply: a headless run is a normal run.
            LogLine(3, "cQHStartupLoader::Step: no display to set up; going on without one.\n");
            mState = 5;
            return true;
        case 5: Send(kQHMsgStartupDisplayReady); mState = 4; return true;
        case 4:
            mScriptsAllowed = false;
            Send(kQHMsgLoadingScreenUp, 0);
            if (cIQHPersistSystem* persist = GetPersistSystem())
                persist->StartBackgroundOpen();
            mState = 6;
            return true;
        case 6:
            // The loading screen opens the gate once it shows; until then
            // the step comes round again.
            if (!mScriptsAllowed)
                return true;
            RunCheatSetupHook();
            mState = 7;
            return true;
        case 7:
            // Installing the shipped user data comes here.
            mState = 8;
            return true;
        case 8:
            if (cIQHPersistSystem* persist = GetPersistSystem()) {
                persist->WaitForBackgroundOpen();
                persist->MountContent(kQHMountUserData);
            }
            Send(kQHMsgStartupContentOpen);
            if (flags & kQHRequestInstallOnly) {
                mState = kFinished;
                return false;
            }
            mState = 3;
            return true;
        case 3: Send(kQHMsgStartupPhase211); mState = 9; return true;
        case 9: Send(kQHMsgStartupPhase207); mState = 10; return true;
        case 10: Send(kQHMsgStartupPhase202); mState = 11; return true;
        case 11: CreateEntry(eEntry::LotCatalog, kQHCLSID_cQHLotCatalog, kJBIID_cIQHLotCatalog); mState = 12; return true;
        case 12:
            CreateEntry(eEntry::InteractionAttributes, kQHCLSID_cQHAttributeArrayTable, kJBIID_cIQHAttributeArrayTableB);
            mState = 13;
            return true;
        case 13:
            CreateEntryAndInit<cIQHObjectFolder>(eEntry::ObjectDefinitions, kQHCLSID_cQHObjectFolder,
                                                 kJBIID_cIQHObjectFolder);
            mState = 14;
            return true;
        case 14: mState = 15; return true;  // the catalog keeps its own start-up
        case 15: mState = 16; return true;  // so do the shared services
        case 16:
            mObjectModule = CreateAs<cIQHObjectManager>(kQHCLSID_cQHObjectModule, kJBIID_cIQHObjectManager);
            SetEntry(eEntry::ObjectManager, mObjectModule.Get());
            if (mObjectModule)
                mObjectModule->Init();
            mState = 17;
            return true;
        case 17:
            CreateEntryAndInit<cIQHRoomScores>(eEntry::RoomScores, kCLSID_RoomScores, kIID_RoomScores);
            CreateEntryAndInit<cIQHAttractionTraits>(eEntry::AttractionTraits, kCLSID_AttractionTraits,
                                                     kIID_AttractionTraits);
            mState = 18;
            return true;
        case 18:
            CreateEntryAndInit<cIQHSimulator>(eEntry::SimulatorObject, kQHCLSID_cQHSimulator, kJBIID_cIQHSimulator);
            mState = 19;
            return true;
        case 19: CreateEntry(eEntry::NeighborhoodCamera, kCLSID_CameraOptions, kIID_CameraOptions); mState = 20; return true;
        case 20: CreateAs<cIJBUnknown>(kCLSID_LotGround, kIID_LotGround); mState = 21; return true;
        case 21: Send(kQHMsgStartupPhase212); mState = 22; return true;
        case 22: Send(kQHMsgStartupPhase209); mState = 23; return true;
        case 23: CreateEntry(eEntry::RoutingWorld, kJBCLSID_cQHRoutingWorld, kJBIID_cIQHRoutingWorld); mState = 24; return true;
        case 24: CreateEntry(eEntry::HouseTable, kCLSID_HouseTable, kIID_HouseTable); mState = 25; return true;
        case 25:
            OpenDirectoryAndOwnerRecord();
            Post(kQHMsgStartupPhase205);
            mState = 26;
            return true;
        case 26: mState = 27; return true;  // no render service to start
        case 27: Send(kQHMsgStartupPhase216); mState = 28; return true;
        case 28:
            CreateEntryAndInit<cIQHWantSimulator>(eEntry::WantSimulator, kQHCLSID_cQHWantSimulator,
                                                  kQHIID_cIQHWantSimulator);
            mState = 29;
            return true;
        case 29:
            CreateEntryAndInit<cIQHEventTextCache>(eEntry::EventTexts, kQHCLSID_cQHEventTextCache,
                                                   kQHIID_cIQHEventTextCache);
            mState = kFinished;
            return false;
        default:
            // Not a state of the run: end it rather than loop.
            return false;
        }
    }

    // The neighbourhood directory under the manager's group (loaded when
    // stored, else made), refreshed through Open before the manager looks a
    // neighbourhood up; and the game-wide owner record.
    void OpenDirectoryAndOwnerRecord() {
        cIQHPersistSystem* persist = GetPersistSystem();
        const uint32_t group = persist ? persist->GetLocalGroupId(kManagerGroupName) : 0;
        const cJBResourceKey key{kQHTypeNeighborhoodDirectory, group, 1, 0};
        cJBRefPtr<cIQHNeighborhoodDirectory> directory;
        if (persist)
            persist->GetResource(key, kJBIID_cIQHNeighborhoodDirectory, reinterpret_cast<void**>(directory.ReceiveInto()), 0, 0);
        if (!directory)
            directory = CreateAs<cIQHNeighborhoodDirectory>(kQHCLSID_cQHNeighborhoodDirectory, kJBIID_cIQHNeighborhoodDirectory);
        if (directory)
            directory->Open(key, 0);
        SetEntry(eEntry::NeighborhoodDirectory, directory.Get());

        cJBRefPtr<cIQHInventory> record = CreateAs<cIQHInventory>(kQHCLSID_cQHInventory, kJBIID_cIQHInventory);
        if (!record)
            return;
        const cJBResourceKey recordKey{kQHCLSID_cQHInventory, group, 1, 0};
        ReadOwnerRecord(*record, recordKey);
        if (auto* resource = As<cIJBPersistResource>(record.Get(), kJBIID_cIJBPersistResource))
            resource->SetKey(recordKey);
        SetEntry(eEntry::OwnerRecord, record.Get());
    }

    static void ReadOwnerRecord(cIQHInventory& record, const cJBResourceKey& key) {
        cIJBPersistResourceManager* resources = GetResourceManager();
        cJBRefPtr<cIJBPersistDBSegment> segment;
        if (!resources || !resources->FindSegmentWithRecord(key, reinterpret_cast<cIJBPersistDBSegment**>(segment.ReceiveInto())) ||
            !segment)
            return;
        cIJBPersistDBRecord* stored = nullptr;
        if (!resources->OpenRecord(key, &stored, false) || !stored)
            return;
        std::vector<char> bytes(stored->GetSize());
        const bool read = stored->SetPosition(0) && (bytes.empty() || stored->Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
        resources->CloseRecord(key, stored);
        if (!read)
            return;
        cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
        stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        uint32_t version = 0;
        if (!stream->ReadUInt32(&version))
            version = 0;
        cQHVersionScope scope(static_cast<cXKIStream&>(*stream), static_cast<int32_t>(version));
        if (!record.Read(*stream))
            LogLine(1, "cQHStartupLoader::ReadOwnerRecord: the game's owner record did not read; it starts empty.\n");
    }

    int32_t mState = 0;
    bool mRunning = false;
    bool mScriptsAllowed = false;
    cJBRefPtr<cIQHObjectManager> mObjectModule;
};

}  // namespace

cIJBUnknown* QHCreateStartupLoader() {
    return static_cast<cIQHSteppedWorker*>(new cQHStartupLoader);
}
