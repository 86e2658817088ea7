// The person's interactions: the queue and the pending queue, the current,
// running, previous and suspended interactions, the pushed-tree history,
// the person-data mirrors, the yield test and the primitives that run
// queued interactions (opcodes 17, 30 and 37).
#include <algorithm>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHInteractionMenuBuilder.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

constexpr int16_t kErrorStackNumber = 8;
constexpr int16_t kErrorNoOperand = 10;
constexpr int16_t kErrorBadKind = 13;
constexpr int16_t kErrorNoStackObject = 21;
constexpr int16_t kErrorNoEntry = 22;
constexpr int16_t kErrorNoFoundAction = 145;
constexpr int16_t kErrorPushFailed = 1103;
constexpr int16_t kBusyBit = 0x40;  // object data 8 bit 6
constexpr int32_t kDataFoundIndex = 20;
constexpr int32_t kFoundPriority = 20;

// The one immediate interaction of the process and its person.
cIQHInteraction* gImmediate = nullptr;
cQHPerson* gImmediatePerson = nullptr;

int16_t IdOrZero(cIQHObjectInstance* object) {
    return object ? object->GetObjectId() : static_cast<int16_t>(0);
}

int16_t TargetIdOf(cIQHInteraction* x) {
    return x ? IdOrZero(x->GetTarget()) : static_cast<int16_t>(0);
}

int16_t IndexOf(cIQHInteraction* x) {
    return x ? static_cast<int16_t>(x->GetInteractionIndex()) : static_cast<int16_t>(0);
}

int16_t Word(const uint8_t* operand, int32_t at) {
    return static_cast<int16_t>(operand[at] | operand[at + 1] << 8);
}

}  // namespace

cIQHInteraction* cQHPerson::ImmediateInteraction() {
    return gImmediate;
}

void cQHPerson::ResetImmediateInteraction() {
    gImmediate = nullptr;
    gImmediatePerson = nullptr;
}

cJBRefPtr<cIQHInteraction> cQHPerson::NewInteraction() {
    return cJBRefPtr<cIQHInteraction>::Adopt(QHCreateInteraction());
}

void cQHPerson::CountObjectUse(cIQHObjectInstance*) {}

bool cQHPerson::HasQueuedBelowPriority(int32_t priority) {
    return std::any_of(mQueue.begin(), mQueue.end(),
                       [priority](const auto& x) { return x && x->GetPriority() < priority; });
}

cIQHObjectInstance* cQHPerson::GetLastPushedTreeObject() {
    return mHistory.empty() ? nullptr : mHistory.back().object.Get();
}

bool cQHPerson::CheckBeforeRun(cIQHInteraction* x, bool autonomous) {
    cIQHSimulatorSystem* system = GetKynSystem();
    cJBRefPtr<cIQHInteractionMenuBuilder> builder =
        cJBRefPtr<cIQHInteractionMenuBuilder>::Adopt(QHCreateInteractionMenuBuilder());
    builder->Init(this, x->GetTarget(), autonomous, system && system->IsShowAllMenusOn());
    builder->CheckAvailability(x, kQHCheckContextMenu, QHGetScratchDefinition(), true, 0, false);
    return x->IsAvailable();
}

bool cQHPerson::RunImmediately(cIQHInteraction* x) {
    cJBRefPtr<cIQHInteraction> hold(x);
    if (!CheckBeforeRun(x, false) || gImmediate)
        return false;
    if (!x->HasUniqueId())
        x->AssignUniqueId();
    cIQHObjectInstance* target = x->GetTarget();
    const int16_t priority = mPersonData[33], autonomy = mPersonData[166];
    cJBRefPtr<cIQHInteraction> current = mCurrent;
    const bool currentAutonomous = current && current->IsAutonomous();
    mPersonData[33] = static_cast<int16_t>(x->GetPriority());
    mPersonData[166] = x->IsAutonomous() ? 1 : 0;
    if (current)
        current->SetAutonomous(x->IsAutonomous());
    gImmediate = x;
    gImmediatePerson = this;
    if (target)
        RunTreeImmediately(target->GetTreeSource(), target->GetObjectId(), x->GetTreeId(), GetObjectId(),
                           kQHCheckContextMenu, x->GetParameters(), 4, 0, 0);
    gImmediate = nullptr;
    gImmediatePerson = nullptr;
    mPersonData[33] = priority;
    mPersonData[166] = autonomy;
    if (current)
        current->SetAutonomous(currentAutonomous);
    return true;
}

bool cQHPerson::EnqueueInteraction(cIQHInteraction* x) {
    if (!x)
        return false;
    const bool nested = x->GetNested() != 0;
    if (nested && !(mCurrent && mCurrent->GetAllowNested() != 0))
        return false;
    cIQHTreeTableEntry* definition = x->GetDefinition();
    if (x->GetInteractionIndex() >= 0 && !definition)
        return false;
    if (x->GetInteractionIndex() == -2 || (definition && definition->GetRunImmediate()))
        return RunImmediately(x);
    cJBRefPtr<cIQHInteraction> hold(x);
    InteractionQueue& queue = nested ? mPending : mQueue;
    // A priority of 0 or below stays as it is.
    if (x->GetPriority() <= 0)
        x->NoteValue(1);
    x->AssignUniqueId();
    if (x->TakesCurrentLabel() && gImmediate && gImmediatePerson == this) {
        cXKString label;
        label.CopyString(gImmediate->GetLabel());
        x->SetLabel(label);
    }
    if (x->IsInterrupt()) {
        if (x->TakesCurrentLabel() && mCurrent && !(gImmediate && gImmediatePerson == this)) {
            cXKString label;
            label.CopyString(mCurrent->GetLabel());
            x->SetLabel(label);
        }
        queue.push_front(hold);
    } else {
        auto lower = std::find_if(queue.begin(), queue.end(),
                                  [&](const auto& q) { return q && q->GetPriority() < x->GetPriority(); });
        InteractionQueue dropped(lower, queue.end());
        queue.erase(lower, queue.end());
        queue.push_back(hold);
        for (const auto& d : dropped)
            OnInteractionDropped(d.Get());
    }
    if (nested)
        UpdatePendingData();
    else
        UpdateQueueData();
    return true;
}

void cQHPerson::UpdateQueueData() {
    cIQHInteraction* head = mQueue.empty() ? nullptr : mQueue.front().Get();
    mPersonData[45] = head ? IndexOf(head) : static_cast<int16_t>(0);
    mPersonData[72] = head && head->IsInterrupt() ? 1 : 0;
    mPersonData[79] = TargetIdOf(head);
    mPersonData[109] = static_cast<int16_t>(mCurrent ? mCurrent->GetStamp() : 0);
}

void cQHPerson::UpdatePendingData() {
    mPersonData[26] = static_cast<int16_t>(mPending.size());
    cIQHInteraction* head = mPending.empty() ? nullptr : mPending.front().Get();
    mPersonData[77] = head ? IndexOf(head) : static_cast<int16_t>(0);
    mPersonData[78] = TargetIdOf(head);
    mPersonData[75] = TargetIdOf(mCurrent.Get());
    mPersonData[76] = mCurrent ? IndexOf(mCurrent.Get()) : static_cast<int16_t>(0);
    cIQHInteraction* shown = mRunning ? mRunning.Get() : mCurrent.Get();
    mPersonData[102] = shown ? IndexOf(shown) : static_cast<int16_t>(0);
    mPersonData[103] = TargetIdOf(shown);
}

void cQHPerson::SetCurrentInteraction(cIQHInteraction* x) {
    cJBRefPtr<cIQHInteraction> next(x);
    if (!next) {
        next = NewInteraction();
        next->SetIconObject(nullptr);
    }
    if (mCurrent && mCurrent->GetTarget())
        mPrevious = mCurrent;
    mCurrent = next;
    cIQHTreeTableEntry* definition = next->GetDefinition();
    cIQHObjectInstance* target = next->GetTarget();
    mPersonData[21] = IndexOf(next.Get());
    mPersonData[164] = definition && definition->GetCanJoin() ? 1 : 0;
    mPersonData[80] = IdOrZero(target);
    if (target) {
        mPersonData[39] = 0;
        if (!next->HasUniqueId())
            next->AssignUniqueId();
    }
    mPersonData[33] = static_cast<int16_t>(next->GetPriority());
    mPersonData[102] = mPersonData[21];
    mPersonData[103] = mPersonData[80];
    mPersonData[166] = next->IsAutonomous() ? 1 : 0;
    if (next->GetStamp() == 0) {
        next->TakeStamp();
        next->SetLink(next->GetStamp());
    }
    mChanges.clear();
    mPersonData[73] = 0;
    mPersonData[71] = 0;
    mPersonData[110] = 0;
    ClearPendingInteractions();
    UpdateQueueData();
    mCurrentMark = static_cast<uint16_t>(mHistory.size());
}

void cQHPerson::SetRunningInteraction(cIQHInteraction* x) {
    mRunning = x;
    cIQHObjectInstance* target = x ? x->GetTarget() : nullptr;
    if (target) {
        mPersonData[157] = target->GetObjectId();
        mPersonData[39] = 0;
        if (!x->HasUniqueId())
            x->AssignUniqueId();
    } else {
        mPersonData[157] = 0;
    }
    cIQHTreeTableEntry* definition = x ? x->GetDefinition() : nullptr;
    if (definition && definition->GetResetMotiveDecay())
        mChanges.clear();
    mPersonData[73] = 0;
    mPersonData[71] = 0;
    mPersonData[110] = 0;
    mPersonData[109] = static_cast<int16_t>(x ? x->GetStamp() : 0);
    UpdatePendingData();
    mRunningMark = static_cast<uint16_t>(mHistory.size());
}

void cQHPerson::OnInteractionDropped(cIQHInteraction* x) {
    if (x)
        x->ReleaseLinkedChain(this);
}

void cQHPerson::DropFirstQueuedInteraction() {
    if (mQueue.empty())
        return;
    cJBRefPtr<cIQHInteraction> head = mQueue.front();
    mQueue.pop_front();
    OnInteractionDropped(head.Get());
    if (head)
        head->ClearObjectIds();
}

void cQHPerson::DropFirstPendingInteraction() {
    if (mPending.empty())
        return;
    cJBRefPtr<cIQHInteraction> head = mPending.front();
    mPending.pop_front();
    OnInteractionDropped(head.Get());
    if (head)
        head->ClearObjectIds();
}

void cQHPerson::ClearPendingInteractions() {
    InteractionQueue pending;
    pending.swap(mPending);
    for (const auto& x : pending)
        if (x)
            x->ReleaseLinkedChain(this);
    mPersonData[26] = static_cast<int16_t>(mPending.size());
    mRunning.Reset();
    for (int32_t index : {77, 78, 76, 75, 157})
        mPersonData[index] = 0;
}

void cQHPerson::ClearSuspended() {
    for (const auto& x : mSuspended)
        if (x)
            x->ClearObjectIds();
    mSuspended.clear();
}

void cQHPerson::LowerData62(cIQHObjectInstance* object) {
    if (object)
        object->SetObjectData(62, static_cast<int16_t>(object->GetObjectData(62) - 1));
}

void cQHPerson::AddObjectUser(cIQHObjectInstance* object, bool changeIcon) {
    if (!object)
        return;
    sPushedTree record;
    record.depth = static_cast<int16_t>(GetFrameCount());
    record.object = object;
    record.changeIcon = changeIcon;
    record.objectId = object->GetObjectId();
    if (changeIcon)
        if (cIQHInteraction* x = mRunning ? mRunning.Get() : mCurrent.Get()) {
            x->SetIconObject(object);
            x->SetIcon(0, 0);
        }
    mHistory.push_back(std::move(record));
    object->SetObjectData(62, static_cast<int16_t>(object->GetObjectData(62) + 1));
}

void cQHPerson::OnFramePopped() {
    // The frames of an immediate run (check trees among them) lie above
    // everything the history records; their ends end no interaction.
    if (GetImmediateNesting() > 0)
        return;
    const int32_t depth = GetFrameCount();
    if (!mHistory.empty()) {
        const int32_t last = mHistory.back().depth;
        if (last == depth + 1 || depth < last) {
            cJBRefPtr<cIQHObjectInstance> object = mHistory.back().object;
            mHistory.pop_back();
            LowerData62(object.Get());
            if (last == depth + 1)
                for (const sPushedTree& record : mHistory)
                    if (record.changeIcon)
                        if (cIQHInteraction* x = mRunning ? mRunning.Get() : mCurrent.Get())
                            x->SetIconObject(record.object.Get());
        }
    }
    if (mRunning && mHistory.size() == mRunningMark) {
        mRunning.Reset();
        mPersonData[157] = 0;
        mPersonData[102] = mPersonData[21];
        mPersonData[103] = mPersonData[80];
    }
    if (mHistory.empty() || mHistory.size() + 1 == mCurrentMark) {
        cJBRefPtr<cIQHInteraction> fresh = NewInteraction();
        fresh->SetHidden(true);
        fresh->SetIconObject(nullptr);
        cJBRefPtr<cIQHInteraction> ended = mCurrent;
        if (ended)
            ended->ReleaseLinkedChain(this);
        if (ended && !ended->IsEmpty()) {
            if (mSuspended.empty() || (!mQueue.empty() && mQueue.front()->IsInterrupt())) {
                SetCurrentInteraction(fresh.Get());
            } else {
                cJBRefPtr<cIQHInteraction> resumed = mSuspended.back();
                mSuspended.pop_back();
                SetCurrentInteraction(resumed.Get());
            }
        } else {
            fresh->TakeStamp();
            mCurrent = fresh;
            ClearSuspended();
        }
    }
}

bool cQHPerson::HasPushedTreeFor(cQHTreeStackFrame* frame) {
    const int16_t id = frame ? frame->GetStackObjectId() : static_cast<int16_t>(0);
    return std::any_of(mHistory.begin(), mHistory.end(),
                       [id](const sPushedTree& r) { return r.object && r.object->GetObjectId() == id; });
}

void cQHPerson::UpdateYieldMark(bool propagate) {
    mYieldMark = false;
    if (!mCurrent)
        return;
    cIQHObjectInstance* initiating = mCurrent->GetInitiatingObject();
    cIQHPersonData* other = nullptr;
    if (initiating && initiating != static_cast<cIQHObjectInstance*>(this) &&
        initiating->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&other)) && other)
        other->Release();  // the object holds it
    else
        other = nullptr;
    if (other && propagate) {
        other->UpdateYieldMark(false);
        if (other->GetMark()) {
            mYieldMark = true;
            return;
        }
    }
    if (!mQueue.empty()) {
        if (mQueue.front()->GetPriority() < 51 || mCurrent->GetPriority() > 50)
            return;
        mYieldMark = true;
    } else {
        mYieldMark = mCurrent->IsCancelled();
    }
}

bool cQHPerson::ShouldYield() {
    if (mPersonData[71] != 0)
        return false;
    if ((mRunning && mRunning->IsCancelled()) || (mCurrent && mCurrent->IsCancelled()))
        return true;
    if (!mQueue.empty() && mQueue.front()->GetPriority() > mPersonData[33])
        return true;
    return GetMotive(7) < -99.0f || GetMotive(9) < -99.0f || GetMotive(5) < -99.0f;
}

int32_t cQHPerson::RunInteractionPrimitive(cQHTreeStackFrame* frame, const uint8_t* operand) {
    const int16_t variable = Word(operand, 0);
    const int16_t allowPush = Word(operand, 2);
    if (operand[4] & 1) {
        if (mPending.empty())
            return kPrimitiveTrue;
        cJBRefPtr<cIQHInteraction> head = mPending.front();
        mPending.pop_front();
        cIQHObjectInstance* target = head->GetTarget();
        if (!target) {
            ClearPendingInteractions();
            return kPrimitiveTrue;
        }
        if (CheckBeforeRun(head.Get(), false) && head->GetTreeId() != 0) {
            if (mRunning)
                mRunning->ReleaseLinkedChain(nullptr);
            SetRunningInteraction(head.Get());
            CountObjectUse(target);
            if (PushInteractionTree(target, head->GetParameters(), target->GetTreeSource(),
                                    static_cast<uint16_t>(head->GetTreeId()), false, 0))
                return kPrimitiveContinue;
        }
        ClearPendingInteractions();
        OnInteractionDropped(head.Get());
        return kPrimitiveTrue;
    }
    if (!frame || variable < 0 || variable >= frame->GetParamCount())
        QHRaiseVMError(kErrorStackNumber);
    int16_t* ticks = frame->GetParamRef(variable);
    if (!ShouldYield()) {
        if (*ticks == 0) {
            SetObjectData(8, static_cast<int16_t>(GetObjectData(8) & ~kBusyBit));
            return kPrimitiveTrue;
        }
        --*ticks;
        return kPrimitiveYield;
    }
    SetObjectData(8, static_cast<int16_t>(GetObjectData(8) | kBusyBit));
    if (allowPush == 0 || mQueue.empty() || (frame->GetPrimitiveState() == 1 && !mQueue.front()->IsInterrupt()))
        return kPrimitiveTrue;
    cJBRefPtr<cIQHInteraction> head = mQueue.front();
    mQueue.pop_front();
    ClearPendingInteractions();
    cIQHObjectInstance* target = head->GetTarget();
    if (!target) {
        UpdateQueueData();
        return kPrimitiveYield;
    }
    if (!CheckBeforeRun(head.Get(), head->IsAutonomyChecked()) || head->GetTreeId() == 0 ||
        !PushInteractionTree(target, head->GetParameters(), target->GetTreeSource(),
                             static_cast<uint16_t>(head->GetTreeId()), false, 0)) {
        OnInteractionDropped(head.Get());
        UpdateQueueData();
        return kPrimitiveYield;
    }
    if (mCurrent && !mCurrent->IsEmpty())
        mSuspended.push_back(mCurrent);
    SetCurrentInteraction(head.Get());
    CountObjectUse(target);
    *ticks = 0;
    frame->SetPrimitiveState(1);
    SetObjectData(8, static_cast<int16_t>(GetObjectData(8) | kBusyBit));
    return kPrimitiveContinue;
}

int32_t cQHPerson::RunPersonQuery(cQHTreeStackFrame* frame, const uint8_t* operand) {
    cIQHObjectManager* module = GetObjectModule();
    cIQHObjectInstance* stack =
        frame && module ? module->GetObjectById(frame->GetStackObjectId()) : static_cast<cIQHObjectInstance*>(nullptr);
    if (!stack)
        QHRaiseVMError(kErrorNoStackObject);
    if (!operand)
        QHRaiseVMError(kErrorNoOperand);
    const int16_t kind = Word(operand, 0);
    if (kind >= 1 && kind <= 3)
        return -1;
    if (kind != 0)
        QHRaiseVMError(kErrorBadKind);
    cIQHTreeTable* table = stack->GetTreeTable(0);
    if (!table)
        QHRaiseVMError(kErrorNoEntry);
    const int16_t index = GetObjectData(kDataFoundIndex);
    if (index == -1)
        QHRaiseVMError(kErrorNoFoundAction);
    cIQHTreeTableEntry* entry = table->FindEntryByIndex(index);
    if (!entry)
        QHRaiseVMError(kErrorNoEntry);
    const int16_t stackId = stack->GetObjectId();
    if (!PushTree(stack->GetTreeSource(), mParameters, 8, entry->GetActionTree(), 0, GetObjectId(), stackId, 0))
        QHRaiseVMError(kErrorPushFailed);
    if (cQHTreeStackFrame* top = GetTopFrame())
        top->SetStackObjectId(stackId);
    AddObjectUser(stack, false);
    cJBRefPtr<cIQHInteraction> x = NewInteraction();
    x->Init(this, stack, index, kFoundPriority, nullptr);
    x->SetParameters(mParameters);
    if (mLastChoiceName.Length() != 0)
        x->SetLabel(mLastChoiceName);
    x->SetAutonomous(true);
    x->SetAutonomyChecked(true);
    int32_t iconIndex = 0;
    uint32_t guid = 0;
    int16_t iconObject = 0;
    GetFoundIcon(&iconIndex, &guid, &iconObject);
    x->SetIcon(iconIndex, guid);
    if (iconObject != 0)
        x->SetIconObject(module->GetObjectById(iconObject));
    SetCurrentInteraction(x.Get());
    CountObjectUse(stack);
    return kPrimitiveContinue;
}
