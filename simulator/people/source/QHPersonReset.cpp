// The person's reset (whole, or as far as an object being reset or removed
// is involved) and the cancel of one interaction by its unique id.
#include <cmath>

#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHLocationSearch.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/sim/h/QHFixedLoc.h"

namespace {

constexpr uint32_t kFlagResetting = 2048;
constexpr uint32_t kFlagKeepOthers = 4096;
constexpr uint32_t kFlagOutOfWorld = 64;
constexpr int32_t kEntryMain = 1;
constexpr int32_t kEntryReset = 3;
constexpr int32_t kCancelIndex = 33;
constexpr int32_t kCancelPriority = 20;
constexpr int32_t kNowhere = static_cast<int32_t>(0xFFFF0000u);

bool Involves(cIQHInteraction* x, int16_t id) {
    return x && (x->GetTarget() ? x->GetTarget()->GetObjectId() == id : false);
}

bool ShowsIcon(cIQHInteraction* x, int16_t id) {
    return x && x->GetIconObjectId() == id && id > 0;
}

}  // namespace

template <class F>
bool cQHPerson::DropMatching(InteractionQueue& queue, F&& matches) {
    InteractionQueue kept, dropped;
    for (auto& x : queue)
        (x && matches(x.Get()) ? dropped : kept).push_back(x);
    if (dropped.empty())
        return false;
    queue.swap(kept);
    for (const auto& x : dropped) {
        OnInteractionDropped(x.Get());
        x->ClearObjectIds();
    }
    return true;
}

bool cQHPerson::OnObjectReset(cIQHObjectInstance* object) {
    if (TestStateFlags(kFlagResetting))
        return true;
    ChangeStateFlags(kFlagResetting, true);
    cJBRefPtr<cQHPerson> hold(this);
    const bool resetOthers = !(object ? object : static_cast<cIQHObjectInstance*>(this))->TestStateFlags(kFlagKeepOthers);
    const int16_t id = object ? object->GetObjectId() : static_cast<int16_t>(0);
    bool involved = !object;
    if (object) {
        for (const sPushedTree& record : mHistory)
            involved = involved || record.object.Get() == object;
        involved = involved || mPersonData[157] == id || mPersonData[80] == id;
    }
    if (involved) {
        // A reset person stops walking; the reference is held until the
        // person is put back together.
        cJBRefPtr<cIQHRouter> router = Router();
        if (router)
            router->StopRouting();
        // Unwind the history from the newest record; each record is dropped
        // once it is processed, so the walk always ends.
        while (!mHistory.empty()) {
            sPushedTree record = mHistory.back();
            mHistory.pop_back();
            while (GetFrameCount() >= record.depth && GetFrameCount() > 0)
                GetFrameList()->PopFrame();
            if (record.object) {
                record.object->SetObjectData(62, static_cast<int16_t>(record.object->GetObjectData(62) - 1));
                if (resetOthers && record.object.Get() != static_cast<cIQHObjectInstance*>(this))
                    record.object->ResetObject(nullptr, 0);
            }
        }
        cIQHObjectInstance* holder = GetContainer();
        const int16_t slot = GetContainerSlot();
        if (holder && resetOthers)
            holder->ResetObject(nullptr, 0);
        if (!TestStateFlags(kFlagOutOfWorld))
            PlaceAfterReset(holder, slot);
        mPersonData[0] = 0;
        mPersonData[59] = 0;
        SetObjectData(34, 0);
        const int16_t main = GetFunctionTableValue8(kEntryMain);
        if (main != 0)
            PushTreeSimple(GetTreeSource(), main, GetObjectId());
        else
            GetFrameList()->ClearFrames();
        RunEntryPoint(kEntryReset, 0, nullptr, 0, false);
        cJBRefPtr<cIQHInteraction> fresh = NewInteraction();
        SetCurrentInteraction(fresh.Get());
        ClearSuspended();
        router.Reset();
        if (!object) {
            const bool any = !mQueue.empty() || !mPending.empty();
            while (!mQueue.empty())
                DropFirstQueuedInteraction();
            while (!mPending.empty())
                DropFirstPendingInteraction();
            if (any)
                UpdatePendingData();
        }
    }
    if (object) {
        auto matches = [id](cIQHInteraction* x) { return Involves(x, id) || ShowsIcon(x, id); };
        DropMatching(mQueue, matches);
        DropMatching(mPending, matches);
        UpdatePendingData();
        if (mPrevious && Involves(mPrevious.Get(), id)) {
            mPrevious = NewInteraction();
        } else if (ShowsIcon(mPrevious.Get(), id)) {
            mPrevious->SetIconObject(nullptr);
            mPrevious->SetHidden(true);
        }
        if (mCurrent && Involves(mCurrent.Get(), id)) {
            mCurrent->ReleaseLinkedChain(this);
            SetCurrentInteraction(NewInteraction().Get());
            mCurrent->SetIconObject(nullptr);
            mCurrent->SetHidden(true);
            mCurrentMark = 1;
            for (int32_t index : {21, 102, 103, 80})
                mPersonData[index] = 0;
            ClearSuspended();
        } else if (ShowsIcon(mCurrent.Get(), id)) {
            mCurrent->SetIconObject(nullptr);
            mCurrent->SetHidden(true);
        }
    }
    ChangeStateFlags(kFlagResetting, false);
    UpdateQueueData();
    return true;
}

void cQHPerson::PlaceAfterReset(cIQHObjectInstance* holder, int16_t slot) {
    const int32_t* fixed = GetFixedLocation();
    // A person that never stood anywhere has no place to go back to.
    if (!holder && (fixed[0] == kNowhere || fixed[1] == kNowhere))
        return;
    cJBVector3 at{QHFloatFromFixed(fixed[0]), QHFloatFromFixed(fixed[1]), static_cast<float>(GetLevel() - 1)};
    cIQHLocationSearchWorld* world = QHGetLocationSearchWorld();
    if (world && !world->IsTileValid(static_cast<int32_t>(std::floor(at.x)), static_cast<int32_t>(std::floor(at.y)),
                                     GetLevel())) {
        at.x = std::floor(world->GetLotSizeX() * 0.5f) + 0.5f;
        at.y = std::floor(world->GetLotSizeY() * 0.5f) + 0.5f;
    }
    // Routing from the spot is not judged here: with no routing world every
    // spot counts as one the person can walk away from.
    if (mPersonData[0] == 0 && mPersonData[64] == 0) {
        if (holder)
            PutInSlot(holder, slot, 0);
        else
            MoveToPosition(at, 0.0f, true);
        return;
    }
    sQHSearchRequest request;
    request.useGivenStart = true;
    request.start = {QHFixedFromFloat(at.x), QHFixedFromFloat(at.y)};
    request.startLevel = GetLevel();
    // The search with routing checks and the one without coincide while no
    // routing world exists: one search serves both.
    cJBVector3 found;
    int32_t direction = 0;
    if (FindLocation(&request, &found, &direction))
        at = {found.x, found.y, found.z - 1.0f};  // the search answers the 1-based level
    MoveToPosition(at, 0.0f, true);
}

bool cQHPerson::CancelInteractionById(int32_t uniqueId) {
    if (uniqueId == 0)
        return false;
    cJBRefPtr<cQHPerson> hold(this);
    if (mCurrent && mCurrent->GetUniqueId() == uniqueId) {
        cJBRefPtr<cIQHInteraction> current = mCurrent;
        // Asked before the cancel mark, which makes the person yield.
        const bool yielding = ShouldYield();
        mPersonData[33] = 0;
        current->SetCancelled(true);
        if (!yielding) {
            cJBRefPtr<cIQHInteraction> stop = NewInteraction();
            stop->Init(this, this, kCancelIndex, kCancelPriority, nullptr);
            stop->SetIconObject(nullptr);
            stop->SetHidden(true);
            EnqueueInteraction(stop.Get());
        }
        if (mRunning) {
            mPersonData[102] = mPersonData[21];
            mPersonData[103] = mPersonData[80];
            CancelInteractionById(mRunning->GetUniqueId());
        }
        while (!mPending.empty()) {
            cJBRefPtr<cIQHInteraction> head = mPending.front();
            CancelInteractionById(head->GetUniqueId());
            // A head that no cancel removed is removed here, so the loop ends.
            if (!mPending.empty() && mPending.front().Get() == head.Get()) {
                mPending.pop_front();
                OnInteractionDropped(head.Get());
            }
        }
        current->ReleaseLinkedChain(this);
        return true;
    }
    if (mRunning && mRunning->GetUniqueId() == uniqueId) {
        mRunning->SetCancelled(true);
        mRunning->ReleaseLinkedChain(this);
        return true;
    }
    auto same = [uniqueId](cIQHInteraction* x) { return x->GetUniqueId() == uniqueId; };
    auto dropOnly = [&](InteractionQueue& queue) {
        InteractionQueue kept, dropped;
        for (auto& x : queue)
            (x && same(x.Get()) ? dropped : kept).push_back(x);
        if (dropped.empty())
            return false;
        queue.swap(kept);
        for (const auto& x : dropped)
            OnInteractionDropped(x.Get());
        return true;
    };
    if (dropOnly(mQueue)) {
        UpdateQueueData();
        return true;
    }
    if (dropOnly(mPending)) {
        UpdatePendingData();
        return true;
    }
    return false;
}
