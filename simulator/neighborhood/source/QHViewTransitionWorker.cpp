// The view-transition worker: brings the neighbourhood-wide components into
// line with a new view and saves the neighbourhood's packages in one
// commit; and the helpers that attach, save and detach the package
// segments of a neighbourhood and a lot.

#include <algorithm>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHSaveGameInfo.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"
#include "simulator/neighborhood/source/QHWorkerSupport.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/wants/h/QHWantSimulator.h"

namespace {

using namespace qhworkers;

constexpr int32_t kSaved = 5;

void LogError(const char* format, const char* what) {
    if (cIJBLogSystem* log = GetLogSystem())
        log->Log(__FILE__, __LINE__, "Neighborhood", kJBLogError, format, what);
}

// Appends the segments of the group that are not in the list yet.
void AddGroupSegments(cIQHPersistSystem& persist, uint32_t group, JBSegmentList& out) {
    JBSegmentList found;
    persist.GetGroupSegments(group, found);
    for (auto& segment : found)
        if (segment && std::none_of(out.begin(), out.end(), [&](const auto& s) { return s.Get() == segment.Get(); }))
            out.push_back(segment);
}

uint32_t GroupOf(cIQHDescribedRecord* descriptor) {
    cJBResourceKey key;
    descriptor->GetRecordKey(key);
    return key.group;
}

// The segments of the neighbourhood's own directory entry and of each of
// its dependents, then of the lot.
void Collect(cIJBUnknown* neighborhood, cIJBUnknown* lot, JBSegmentList& out) {
    cIQHPersistSystem* persist = GetPersistSystem();
    if (!persist)
        return;
    if (auto* descriptor = As<cIQHDescribedRecord>(neighborhood, kJBIID_cIQHDescribedRecord)) {
        AddGroupSegments(*persist, GroupOf(descriptor), out);
        auto* directory = As<cIQHNeighborhoodDirectory>(GetEntry(eEntry::NeighborhoodDirectory),
                                                        kJBIID_cIQHNeighborhoodDirectory);
        std::vector<cIQHDescribedRecord*> members;
        if (directory && directory->FindByName(descriptor->GetFurtherA().CStr()) == descriptor &&
            directory->GetGroupMembers(descriptor->GetFurtherA().CStr(), members))
            for (cIQHDescribedRecord* member : members)
                AddGroupSegments(*persist, GroupOf(member), out);
    }
    if (auto* placed = As<cIQHLot>(lot, kJBIID_cIQHLot); placed && placed->GetName()[0] != '\0')
        AddGroupSegments(*persist, persist->GetLocalGroupId(placed->GetName()), out);
}

}  // namespace

bool QHAddNeighborhoodSegments(cIJBUnknown* neighborhood, cIJBUnknown* lot) {
    JBSegmentList segments;
    Collect(neighborhood, lot, segments);
    cIQHPersistSystem* persist = GetPersistSystem();
    return persist && persist->BeginEditOfSegments(segments);
}

bool QHSaveNeighborhoodSegments(cIJBUnknown* neighborhood, cIJBUnknown* lot) {
    JBSegmentList segments;
    Collect(neighborhood, lot, segments);
    cIQHPersistSystem* persist = GetPersistSystem();
    return persist && persist->CommitEditOfSegments(segments, true);
}

bool QHRemoveNeighborhoodSegments(cIJBUnknown* neighborhood, cIJBUnknown* lot) {
    JBSegmentList segments;
    Collect(neighborhood, lot, segments);
    cIQHPersistSystem* persist = GetPersistSystem();
    return persist && persist->DiscardEditOfSegments(segments);
}

namespace {

class cQHViewTransitionWorker final : public cSteppedWorker<cQHViewTransitionWorker> {
public:
    cQHViewTransitionWorker() : cSteppedWorker({kQHMsgViewTransition, kQHMsgViewTransitionStep}) {}
    ~cQHViewTransitionWorker() override { Unsubscribe(); }

    bool DoMessage(cIJBMessage* message) override {
        if (!message)
            return false;
        const uint32_t type = message->GetType();
        if (type == kQHMsgViewTransition) {
            if (!message->HasData1() || !message->HasData4() || !message->HasInterface())
                return true;
            cJBRefPtr<cIJBMessage> reply = cJBRefPtr<cIJBMessage>::Adopt(QHTakeReply(message));
            if (!reply)
                return true;
            const uint32_t mode = static_cast<uint32_t>(message->GetData1());
            mKeepAll = (mode & kQHViewKeepAll) != 0;
            mPrepareView = (mode & kQHViewPrepare) != 0;
            mDescriptor = cJBRefPtr<cIQHDescribedRecord>(
                As<cIQHDescribedRecord>(message->GetInterface(), kJBIID_cIQHDescribedRecord));
            mReply = reply;
            mSegments.clear();
            mState = 0;
            mRunning = true;
            DeliverStep();
            return true;
        }
        if (type != kQHMsgViewTransitionStep)
            return false;
        if (!mRunning)
            return true;
        if (Step()) {
            DeliverStep();
            return true;
        }
        mRunning = false;
        cJBRefPtr<cIJBMessage> reply = std::move(mReply);
        mDescriptor.Reset();
        mSegments.clear();
        if (reply) {
            reply->SetData2(mState == kSaved ? 1 : 0);
            QHDeliverWorkerMessage(reply.Get(), true);
        }
        return true;
    }

private:
    void DeliverStep() {
        if (cIJBMessage* step = JBNewMessage(kQHMsgViewTransitionStep)) {
            QHDeliverWorkerMessage(step, false);
            step->Release();
        }
    }

    static cIQHNeighborhood* Current() {
        return As<cIQHNeighborhood>(GetEntry(eEntry::CurrentNeighborhood), kJBIID_cIQHNeighborhood);
    }

    static bool OnCharacterCreationLot() { return ManagerOnCharacterCreationLot(); }
    static bool OnLotOfKindOne() { return ManagerOnLotOfKindOne(); }

    bool Step() {
        switch (mState) {
        case 0: {
            cIQHPersistSystem* persist = GetPersistSystem();
            Collect(mDescriptor.Get(), nullptr, mSegments);
            if (cIQHNeighborhood* current = Current(); persist && current && current->GetResource()) {
                cJBResourceKey key;
                current->GetResource()->GetKey(key);
                AddGroupSegments(*persist, key.group, mSegments);
            }
            // From here every record written waits in its segment until the
            // commit of the last step: an interrupted save keeps the last one.
            if (persist && !persist->BeginEditOfSegments(mSegments))
                LogError("cQHViewTransitionWorker::Step: %s: the packages could not be opened for editing.\n", Name());
            mState = 1;
            return true;
        }
        case 1:
            if (cIQHNeighborhood* current = Current()) {
                current->SaveOwnerRecords();
                if (auto* registry = As<cIQHLotRegistry>(current->GetLotRegistry(), kJBIID_cIQHLotRegistry);
                    registry && !registry->Save())
                    LogError("cQHViewTransitionWorker::Step: %s: the lot registry was not saved.\n", Name());
            }
            if (auto* families = As<cIQHFamilyDirectory>(GetEntry(eEntry::FamilyRegistry), kJBIID_cIQHFamilyDirectory);
                families && !families->CommitRemovals())
                LogError("cQHViewTransitionWorker::Step: %s: the families were not saved.\n", Name());
            mState = 2;
            return true;
        case 2:
            // Terrain, paint grids, attribute table and render service have
            // nothing to refresh here yet.
            mState = 3;
            return true;
        case 3:
            if (mKeepAll || OnLotOfKindOne())
                if (auto* wants = As<cIQHWantSimulator>(GetEntry(eEntry::WantSimulator), kQHIID_cIQHWantSimulator))
                    wants->SaveAllPersonWants(!OnCharacterCreationLot());
            mState = 4;
            return true;
        case 4:
            if (!OnCharacterCreationLot() && (mKeepAll || OnLotOfKindOne()))
                if (cIQHNeighborhood* current = Current())
                    if (auto* objects = As<cIQHObjectManager>(GetEntry(eEntry::ObjectManager), kJBIID_cIQHObjectManager))
                        if (const QHObjectRunList* list = objects->GetRunList())
                            for (cIQHObjectInstance* object : *list)
                                current->StorePersonData(object);
            mState = 5;
            return true;
        case 5: {
            cIQHPersistSystem* persist = GetPersistSystem();
            if (cJBRefPtr<cIQHSaveGameInfo> info =
                    CreateAs<cIQHSaveGameInfo>(kQHCLSID_cQHSaveGameInfo, kQHIID_cIQHSaveGameInfo)) {
                info->Fill();
                cIQHNeighborhood* current = Current();
                if (current && current->GetResource()) {
                    cJBResourceKey key;
                    current->GetResource()->GetKey(key);
                    if (!info->Save(key.group, 1))
                        LogError("cQHViewTransitionWorker::Step: %s: the save-game information was not stored.\n", Name());
                }
            }
            if (persist && !persist->CommitEditOfSegments(mSegments, true))
                LogError("cQHViewTransitionWorker::Step: %s: the packages were not written; the last save is kept.\n",
                         Name());
            return false;
        }
        default:
            return false;
        }
    }

    const char* Name() { return mDescriptor ? mDescriptor->GetFurtherA().CStr() : "(no neighbourhood)"; }

    int32_t mState = 0;
    bool mKeepAll = false;
    bool mPrepareView = false;
    bool mRunning = false;
    cJBRefPtr<cIQHDescribedRecord> mDescriptor;
    cJBRefPtr<cIJBMessage> mReply;
    JBSegmentList mSegments;
};

}  // namespace

cIJBUnknown* QHCreateViewTransitionWorker() {
    return static_cast<cIQHSteppedWorker*>(new cQHViewTransitionWorker);
}
