#include "simulator/behaviour/h/QHTreeStack.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/static/h/JBStaticPools.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

// ---------------------------------------------------------------- errors

cQHVMError::cQHVMError(int16_t code) : mCode(code) {
    std::snprintf(mText, sizeof mText, "VM error %d", code);
}

void QHRaiseVMError(int16_t code) {
    throw cQHVMError(code);
}

void QHRaiseMissingFrame() {
    throw cQHMissingFrameError();
}

// ---------------------------------------------------------------- frames

namespace {

// One pool of 4096-byte pages for the frames of every stack; main thread
// only, so it takes no lock.
cJBTypedPagePool<cQHTreeStackFrame, 12>& FramePool() {
    static cJBTypedPagePool<cQHTreeStackFrame, 12> pool;
    return pool;
}

// Values the process's tree stacks share. Main thread only.
int32_t gNodeLimit = kQHDefaultNodeLimit;
// The node budget's bound, kept beside the limit it follows.
int64_t gNodeBudgetLimit = static_cast<int64_t>(kQHDefaultNodeLimit) * kQHNodeBudgetFactor;
// Read in place of global 51 when there is no simulator: the limits stay
// at their default.
const int16_t kNoDebugLimits = 0;

void SetLimit(int32_t limit) {
    gNodeLimit = limit;
    gNodeBudgetLimit = static_cast<int64_t>(limit) * kQHNodeBudgetFactor;
}
uint8_t gMayYield = 1;
// Immediate runs nested in the process, runs in progress (tick runs and
// immediate runs) and the nodes started since the outermost one began.
int32_t gImmediateNesting = 0;
int32_t gRunDepth = 0;
int64_t gNodeBudget = 0;

constexpr uint16_t kFrameReturnThreshold = 65530;

}  // namespace

cQHTreeStackFrame* cQHTreeStackFrame::Create() {
    void* storage = FramePool().Allocate();
    if (!storage)
        throw std::bad_alloc();
    return new (storage) cQHTreeStackFrame;
}

void cQHTreeStackFrame::Destroy() {
    this->~cQHTreeStackFrame();
    FramePool().Free(this);
}

cQHTreeStackFrame::~cQHTreeStackFrame() {
    mRunning = false;
    ForgetTree();
    if (mRetiredTree)
        ReleaseRetiredTree();
    if (mSource)
        mSource->Release();
    if (mParams != mInlineParams)
        delete[] mParams;
    if (mLocals != mInlineLocals)
        delete[] mLocals;
}

bool cQHTreeStackFrame::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(this, iid, out, {kJBIID_cIJBUnknown, kJBIID_cQHTreeStackFrame});
}

void cQHTreeStackFrame::ForgetTree() {
    if (mTree) {
        if (mRunning && !mRetiredTree)
            mRetiredTree = mTree;
        else
            mTree->Release();
    }
    mTree = nullptr;
    mViews = nullptr;
    mViewCount = 0;
    mGeneration = 0;
}

void cQHTreeStackFrame::ReleaseRetiredTree() {
    cIQHBehaviorTree* retired = mRetiredTree;
    mRetiredTree = nullptr;
    retired->Release();
}

void cQHTreeStackFrame::SetTreeId(uint16_t id) {
    if (id == kQHSentinelTreeId || mTreeWord == kQHSentinelTreeId)
        mTreeWord = id == kQHSentinelTreeId ? id : static_cast<uint16_t>(id & 0x7FFF);
    else
        mTreeWord = static_cast<uint16_t>((id & 0x7FFF) | (mTreeWord & kQHFrameBreakFlag));
    ForgetTree();
}

void cQHTreeStackFrame::SetBreak(bool on) {
    if (mTreeWord == kQHSentinelTreeId)
        return;
    mTreeWord = static_cast<uint16_t>(on ? mTreeWord | kQHFrameBreakFlag : mTreeWord & 0x7FFF);
}

void cQHTreeStackFrame::SetTreeSource(cIQHTreeFinder* source) {
    if (source == mSource)
        return;
    if (source)
        source->AddRef();
    if (mSource)
        mSource->Release();
    mSource = source;
    ForgetTree();
}

void cQHTreeStackFrame::Resize(int16_t*& values, uint8_t& count, uint8_t newCount, int16_t* inlineStore) {
    if (newCount == count)
        return;
    const uint8_t kept = newCount < count ? newCount : count;
    if (newCount <= 8) {
        if (values != inlineStore) {
            std::memcpy(inlineStore, values, kept * sizeof(int16_t));
            delete[] values;
            values = inlineStore;
        }
    } else if (values == inlineStore || newCount > count) {
        // Storage beyond the frame grows to exactly what is asked.
        auto* grown = new int16_t[newCount];
        std::memcpy(grown, values, kept * sizeof(int16_t));
        if (values != inlineStore)
            delete[] values;
        values = grown;
    }
    for (uint8_t i = kept; i < newCount; ++i)
        values[i] = 0;
    count = newCount;
}

void cQHTreeStackFrame::SetParamCount(uint8_t count) {
    Resize(mParams, mParamCount, count, mInlineParams);
}

void cQHTreeStackFrame::SetLocalCount(uint8_t count) {
    Resize(mLocals, mLocalCount, count, mInlineLocals);
}

void cQHTreeStackFrame::CopyParams(int32_t count, const int16_t* values) {
    if (!values)
        return;
    for (int32_t i = 0; i < count && i < mParamCount; ++i)
        mParams[i] = values[i];
}

void cQHTreeStackFrame::DescribeTreeSource(cIJBString& out) {
    if (!mSource) {
        out.SetCStr("No behavior");
        return;
    }
    mSource->GetTreeName(static_cast<int16_t>(GetTreeId()), out);
}

namespace {

// Versions at which the saved frame grew.
constexpr int32_t kFrameStackObjectVersion = 26;
constexpr int32_t kFrameObjectIdsVersion = 165;

}  // namespace

bool cQHTreeStackFrame::Save(cXKOStream& stream, cIQHObjectDefinitionBinder* links) {
    const int32_t version = QHGetStreamVersion(stream, kQHCurrentObjectVersion);
    bool ok = true;
    if (version >= kFrameStackObjectVersion)
        ok = stream.WriteInt16(mStackObjectId);
    ok = ok && stream.WriteUInt16(GetTreeId()) && stream.WriteUInt16(mNodeIndex) && stream.WriteUInt8(mLocalCount) &&
         stream.WriteUInt8(mParamCount);
    if (ok && version >= kFrameObjectIdsVersion)
        ok = stream.WriteInt16(mMeId) && stream.WriteInt16(mSecondObjectId);
    for (uint8_t i = 0; ok && i < mParamCount; ++i)
        ok = stream.WriteInt16(mParams[i]);
    for (uint8_t i = 0; ok && i < mLocalCount; ++i)
        ok = stream.WriteInt16(mLocals[i]);
    ok = ok && stream.WriteUInt32(mPrimitiveState);
    if (ok) {
        if (links) {
            cIQHTreeFinder* source = mSource;
            ok = links->WriteObjectReference(stream, &source);
        } else {
            ok = stream.WriteInt16(-1);
        }
    }
    return ok;
}

bool cQHTreeStackFrame::Load(cXKIStream& stream, cIQHObjectDefinitionBinder* links, int16_t objectId) {
    const int32_t version = QHGetStreamVersion(stream, kQHCurrentObjectVersion);
    int16_t stackObject = 0;
    uint16_t treeId = 0, node = 0;
    uint8_t locals = 0, params = 0;
    int16_t meId = objectId, secondId = objectId;
    if (version >= kFrameStackObjectVersion && !stream.ReadInt16(&stackObject))
        return false;
    if (!stream.ReadUInt16(&treeId) || !stream.ReadUInt16(&node) || !stream.ReadUInt8(&locals) ||
        !stream.ReadUInt8(&params))
        return false;
    if (version >= kFrameObjectIdsVersion && (!stream.ReadInt16(&meId) || !stream.ReadInt16(&secondId)))
        return false;
    mStackObjectId = stackObject;
    SetTreeId(treeId);
    mNodeIndex = node;
    mMeId = meId;
    mSecondObjectId = secondId;
    mRunFlags = 0;
    SetParamCount(params);
    SetLocalCount(locals);
    for (uint8_t i = 0; i < params; ++i)
        if (!stream.ReadInt16(&mParams[i]))
            return false;
    for (uint8_t i = 0; i < locals; ++i)
        if (!stream.ReadInt16(&mLocals[i]))
            return false;
    if (!stream.ReadUInt32(&mPrimitiveState))
        return false;
    cIQHTreeFinder* source = nullptr;
    if (links) {
        if (!links->ReadObjectReference(stream, &source))
            return false;
    } else {
        int16_t ignored = 0;
        if (!stream.ReadInt16(&ignored))
            return false;
    }
    SetTreeSource(source);
    return true;
}

// ---------------------------------------------------------------- frame list

bool cQHTreeStackFrameList::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(this, iid, out, {kJBIID_cIJBUnknown});
}

void cQHTreeStackFrameList::ClearAndReserve(uint32_t capacity) {
    ClearFrames();
    mFrames.reserve(capacity);
}

bool cQHTreeStackFrameList::CreateFrame(uint32_t iid, void** out) {
    cQHTreeStackFrame* frame = cQHTreeStackFrame::Create();
    frame->AddRef();
    const bool answered = frame->QueryInterface(iid, out);
    frame->Release();
    return answered;
}

void cQHTreeStackFrameList::PushFrame(cQHTreeStackFrame* frame) {
    if (!frame)
        return;
    frame->AddRef();
    mFrames.push_back(frame);
}

void cQHTreeStackFrameList::PopFrame() {
    if (mFrames.empty())
        QHRaiseVMError(kQHVMErrorStackUnderflow);
    cQHTreeStackFrame* top = mFrames.back();
    mFrames.pop_back();
    top->Release();
}

void cQHTreeStackFrameList::ClearFrames() {
    // Released top first, the order in which they were made.
    while (!mFrames.empty()) {
        cQHTreeStackFrame* top = mFrames.back();
        mFrames.pop_back();
        top->Release();
    }
}

bool cQHTreeStackFrameList::SaveFrames(cXKOStream& stream, cIQHObjectDefinitionBinder* links) {
    if (QHGetStreamVersion(stream, kQHCurrentObjectVersion) < kFrameStackObjectVersion)
        return true;  // records of that version hold no frames
    bool ok = stream.WriteUInt32(static_cast<uint32_t>(mFrames.size())) && stream.WriteUInt32(0);
    for (cQHTreeStackFrame* frame : mFrames) {
        if (!ok)
            break;
        ok = frame->Save(stream, links);
    }
    return ok;
}

bool cQHTreeStackFrameList::LoadFrames(cXKIStream& stream, cIQHObjectDefinitionBinder* links, int16_t objectId) {
    ClearFrames();
    if (QHGetStreamVersion(stream, kQHCurrentObjectVersion) < kFrameStackObjectVersion)
        return true;  // older records hold no frames
    uint32_t count = 0, zero = 0;
    if (!stream.ReadUInt32(&count) || !stream.ReadUInt32(&zero))
        return false;
    if (count > kQHMaxSavedFrames)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        cQHTreeStackFrame* frame = cQHTreeStackFrame::Create();
        frame->AddRef();
        const bool ok = frame->Load(stream, links, objectId);
        if (ok)
            PushFrame(frame);
        frame->Release();
        if (!ok) {
            ClearFrames();
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- tree stack

namespace {

template <class T>
T* Held(T* service) {
    if (service)
        service->AddRef();
    return service;
}

template <class T>
void Drop(T*& service) {
    if (service)
        service->Release();
    service = nullptr;
}

}  // namespace

cQHTreeStack::cQHTreeStack() {
    mAppService = Held(GetAppService());
    mOptionalService = Held(GetOptionalDllService());
    mSystem = Held(GetKynSystem());
    mSimulator = Held(QHGetSimulator());
    mTrace = QHGetTreeTrace();
    if (mSimulator)
        mDebugLimitsGlobal = mSimulator->GetGlobalRef(kQHGlobalDebugLimits);
    if (!mDebugLimitsGlobal)
        mDebugLimitsGlobal = &kNoDebugLimits;
    mCache.reserve(100);
}

cQHTreeStack::~cQHTreeStack() {
    mFrames.ClearFrames();
    Drop(mSimulator);
    Drop(mSystem);
    Drop(mOptionalService);
    Drop(mAppService);
}

bool cQHTreeStack::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(this, iid, out, {kJBIID_cIQHTreeStack});
}

int32_t cQHTreeStack::GetNodeLimit() {
    return gNodeLimit;
}

void cQHTreeStack::SetNodeLimit(int32_t limit) {
    SetLimit(limit);
}

bool cQHTreeStack::MayYield() {
    return gMayYield != 0;
}

int32_t cQHTreeStack::ProcessImmediateNesting() {
    return gImmediateNesting;
}

int64_t cQHTreeStack::ProcessNodeBudgetUsed() {
    return gNodeBudget;
}

void cQHTreeStack::GetCurrentPosition(uint16_t* treeId, uint16_t* nodeIndex) {
    cQHTreeStackFrame* top = mFrames.Top();
    if (!top)
        QHRaiseMissingFrame();
    if (treeId)
        *treeId = top->GetTreeId();
    if (nodeIndex)
        *nodeIndex = top->mNodeIndex;
}

void cQHTreeStack::ResetFrames(uint32_t capacity, int16_t* defaults) {
    mFrames.ClearAndReserve(capacity);
    mDefaultParams = defaults;
}

void cQHTreeStack::Clear() {
    mFrames.ClearFrames();
    mDefaultParams = nullptr;
    mDebugLimitsGlobal = &kNoDebugLimits;
    Drop(mSimulator);
    Drop(mSystem);
    Drop(mOptionalService);
    Drop(mAppService);
}

cQHTreeStackFrame* cQHTreeStack::GetChainBaseFrame() {
    cQHTreeStackFrame* top = mFrames.Top();
    if (!top)
        return nullptr;
    cIQHTreeFinder* source = top->mSource;
    if (!source)
        QHRaiseVMError(kQHVMErrorNoTreeSource);
    for (int32_t i = mFrames.GetFrameCount() - 2; i >= 0; --i)
        if (mFrames.GetFrameAt(i)->mSource != source)
            return mFrames.GetFrameAt(i + 1);
    return mFrames.GetFrameAt(0);
}

cQHTreeStackFrame* cQHTreeStack::GetTopRegularFrame() {
    const int32_t count = mFrames.GetFrameCount();
    cQHTreeStackFrame* found = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        cQHTreeStackFrame* frame = mFrames.GetFrameAt(i);
        if (frame->mTreeWord == kQHSentinelTreeId)
            break;
        found = frame;
    }
    return found;
}

uint16_t cQHTreeStack::GetCurrentOpcode() {
    cQHTreeStackFrame* top = mFrames.Top();
    if (!top || !top->mSource)
        return 0xFFFF;
    cIQHBehaviorTree* tree = top->mSource->GetTree(static_cast<int16_t>(top->GetTreeId()));
    cIQHTreeNode* node = tree ? tree->GetNode(top->mNodeIndex) : nullptr;
    return node ? node->GetOpcode() : static_cast<uint16_t>(0xFFFF);
}

void cQHTreeStack::PopTop() {
    mFrames.PopFrame();
    OnFramePopped();
}

void cQHTreeStack::Resolve(cQHTreeStackFrame* frame, int16_t missingTree) {
    frame->ForgetTree();
    if (!frame->mSource)
        QHRaiseVMError(kQHVMErrorNoTreeSource);
    const uint16_t id = frame->GetTreeId();
    cIQHBehaviorTree* tree = frame->mSource->GetTree(id == kQHSentinelTreeId ? -1 : static_cast<int16_t>(id));
    if (!tree)
        QHRaiseVMError(missingTree);
    tree->AddRef();
    frame->mTree = tree;
    frame->mViews = QHTreeNodeViews(tree, frame->mViewCount);
    if (!frame->mViews)
        frame->mViewCount = static_cast<uint32_t>(tree->GetNodeCount() > 0 ? tree->GetNodeCount() : 0);
    frame->mGeneration = QHTreeGeneration();
}

namespace {

// A node's three words, from the views or, for a tree of another kind,
// through the node.
struct sNodeWords {
    uint16_t opcode;
    uint16_t trueExit;
    uint16_t falseExit;
    cIQHTreeNode* node;
};

inline bool NodeAt(cQHTreeStackFrame* frame, const sQHNodeView* views, cIQHBehaviorTree* tree, uint32_t index,
                   sNodeWords& out) {
    (void)frame;
    if (views) {
        const sQHNodeView& view = views[index];
        out = {view.words[0], view.words[1], view.words[2], view.node};
        return true;
    }
    cIQHTreeNode* node = tree->GetNode(index);
    if (!node)
        return false;
    out = {*node->OpcodeWordAddress(), node->GetTrueExit(), node->GetFalseExit(), node};
    return true;
}

}  // namespace

// Counts a node against the tick's limit and the outermost run's budget;
// raises 1101 when either is reached.
inline bool cQHTreeStack::CountNode() {
    ++mNodeCounter;
    ++gNodeBudget;
    if ((*mDebugLimitsGlobal & 1) != 0) {
        if (gNodeLimit < kQHRaisedNodeLimit) {
            SetLimit(kQHRaisedNodeLimit);
            mSavedNodeCounter = mNodeCounter;
        }
    } else if (gNodeLimit > kQHDefaultNodeLimit) {
        SetLimit(kQHDefaultNodeLimit);
        mNodeCounter = mSavedNodeCounter;
    }
    if (mNodeCounter >= gNodeLimit || gNodeBudget >= gNodeBudgetLimit)
        QHRaiseVMError(kQHVMErrorTooManyIterations);
    return true;
}

void cQHTreeStack::TraceNode(cQHTreeStackFrame* frame, cIQHTreeNode* node, int32_t result) {
    if (mTrace && mTrace->IsActive())
        mTrace->LogNode(node ? static_cast<int32_t>(frame->mNodeIndex)
                             : static_cast<int16_t>(result ? kQHExitReturnTrue : kQHExitReturnFalse),
                        result != 0);
}

// A true or false primitive result moves the frame along that exit.
inline void cQHTreeStack::TakeExit(cQHTreeStackFrame* frame, cIQHTreeNode* node, uint16_t exit, int32_t result) {
    if (exit == kQHExitUndefined)
        QHRaiseVMError(kQHVMErrorUndefinedTransition);
    if (mTrace)
        TraceNode(frame, node, result);
    frame->mNodeIndex = exit;
    mLastExit = exit;
    mLastResult = static_cast<uint8_t>(result);
    frame->mPrimitiveState = 0;
}

// What Step answers for a primitive result other than true and false.
inline int32_t cQHTreeStack::StepResultOf(int32_t result) {
    return result == kPrimitiveYield ? kStepYield : result == kPrimitiveContinue ? kStepContinue : kStepAbort;
}

int32_t cQHTreeStack::Step(cQHTreeStackFrame* frame) {
    if (!frame || !frame->mSource) {
        if (mFrames.GetFrameCount() < 2)
            QHRaiseVMError(kQHVMErrorStackUnderflow);
        PopTop();
        return kStepContinue;
    }
    cJBRefPtr<cQHTreeStackFrame> hold(frame);
    if (frame->IsBreakSet())
        return HandleBreak(frame, nullptr);
    const uint16_t index = frame->mNodeIndex;
    if (index > kFrameReturnThreshold)
        return ReturnPath(frame, index);
    if (frame->mGeneration != QHTreeGeneration())
        Resolve(frame);
    if (frame->mViewCount == 0) {
        if (mFrames.GetFrameCount() == 1)
            return kStepYield;
        PopTop();
        cQHTreeStackFrame* caller = mFrames.Top();
        caller->mNodeIndex = kQHExitReturnTrue;
        mLastExit = kQHExitReturnTrue;
        return kStepContinue;
    }
    sNodeWords words;
    if (index >= frame->mViewCount || !NodeAt(frame, frame->mViews, frame->mTree, index, words))
        QHRaiseVMError(kQHVMErrorNoSuchNode);
    if (words.opcode & kQHOpcodeBreakpoint)
        return HandleBreak(frame, words.node);
    CountNode();

    int32_t result;
    if (static_cast<int16_t>(words.opcode) < 256) {
        // The tree stays alive while its node runs, even when the primitive
        // makes trees reload: the frame keeps a tree it lets go meanwhile.
        cQHTreeStackFrame::cRunningNode running(frame);
        result = ExecutePrimitive(frame, words.node);
        if ((result == kPrimitiveTrue || result == kPrimitiveFalse) && frame->mGeneration != QHTreeGeneration()) {
            Resolve(frame);
            if (index >= frame->mViewCount || !NodeAt(frame, frame->mViews, frame->mTree, index, words))
                QHRaiseVMError(kQHVMErrorNoSuchNode);
        }
    } else {
        int32_t cached = 0;
        if (CallTree(frame, words.node, words.opcode, cached) == kStepContinue)
            return kStepContinue;
        result = cached;
    }

    if (result == kPrimitiveTrue || result == kPrimitiveFalse) {
        TakeExit(frame, words.node, result == kPrimitiveTrue ? words.trueExit : words.falseExit, result);
        return kStepContinue;
    }
    return StepResultOf(result);
}

namespace {

// Names the node being run for as long as its primitive runs, on every way
// out; a nested run names its own nodes and leaves none named.
class cRunningNodeMark {
public:
    cRunningNodeMark(sQHRunningNode& running, const sQHNodeView& view) : mRunning(running) {
        running.node = view.node;
        running.words = view.words;
        running.operand = view.operand;
    }
    ~cRunningNodeMark() { mRunning.node = nullptr; }
    cRunningNodeMark(const cRunningNodeMark&) = delete;
    cRunningNodeMark& operator=(const cRunningNodeMark&) = delete;

private:
    sQHRunningNode& mRunning;
};

}  // namespace

// Runs the frame's primitive nodes one after another for as long as nothing
// but their exits changes: the frame stays on top with its tree resolved
// and no break is asked for. Everything else (tree calls, returns,
// breakpoints, resolving) is Step's, which the loop hands over to. One hold
// and one running mark serve the whole run: every way in which a primitive
// can let the frame's tree go ends the run after that node.
inline int32_t cQHTreeStack::RunFrame(cQHTreeStackFrame* frame) {
    const uint32_t generation = frame->mGeneration;
    const sQHNodeView* views = frame->mViews;
    if (!views || !frame->mSource || (frame->mTreeWord & kQHFrameBreakFlag) || generation != QHTreeGeneration())
        return Step(frame);
    const uint32_t count = frame->mViewCount;
    cJBRefPtr<cQHTreeStackFrame> hold(frame);
    cQHTreeStackFrame::cRunningNode running(frame);
    // The exit taken is the next index: nothing else writes it in between.
    uint32_t index = frame->mNodeIndex;
    for (;;) {
        // Exit values and bad indices are not below the count; an opcode
        // word of 256 or more is a tree call or carries a breakpoint.
        if (index >= count)
            return Step(frame);
        const sQHNodeView& view = views[index];
        const uint16_t* words = view.words;
        if (view.copy[0] >= 256 || words[0] != view.copy[0])
            return Step(frame);
        CountNode();
        int32_t result;
        {
            cRunningNodeMark mark(mRunningNode, view);
            result = ExecutePrimitive(frame, view.node);
        }
        if (static_cast<uint32_t>(result) > kPrimitiveTrue)
            return StepResultOf(result);
        if (QHTreeGeneration() != generation || frame->mGeneration != generation) {
            // The trees or the frame's tree changed under the node: its
            // exits are read again from the tree the frame resolves now.
            Resolve(frame);
            sNodeWords fresh;
            if (index >= frame->mViewCount || !NodeAt(frame, frame->mViews, frame->mTree, index, fresh))
                QHRaiseVMError(kQHVMErrorNoSuchNode);
            TakeExit(frame, fresh.node, result == kPrimitiveTrue ? fresh.trueExit : fresh.falseExit, result);
            return kStepContinue;
        }
        // Word 1 is the true exit, word 2 the false one. The next node is
        // found from the copy; a node edited in place leaves the run.
        const uint16_t exit = view.copy[2 - result];
        if (words[2 - result] != exit) {
            TakeExit(frame, view.node, words[2 - result], result);
            return kStepContinue;
        }
        TakeExit(frame, view.node, exit, result);
        if (mFrames.Top() != frame || (frame->mTreeWord & kQHFrameBreakFlag))
            return kStepContinue;
        index = exit;
    }
}

// A tree-call node: kStepContinue when the callee was pushed, else the
// cached outcome (0 or 1) in cached and kStepAbort.
int32_t cQHTreeStack::CallTree(cQHTreeStackFrame* frame, cIQHTreeNode* node, uint16_t opcode, int32_t& cached) {
    const auto calleeId = static_cast<int16_t>(opcode);
    cIQHBehaviorTree* callee = frame->mSource->GetTree(calleeId);
    if (!callee)
        QHRaiseVMError(kQHVMErrorBadTreeNumber);
    const uint8_t n = callee->GetArgumentCount();

    const uint8_t* bytes = node->OperandRecord()->bytes;
    bool unset = true;
    for (int i = 0; i < 8; ++i)
        if (bytes[i] != 0xFF)
            unset = false;
    const uint8_t callFlags = bytes[12];
    const bool modern = frame->mTree && frame->mTree->GetSignature() >= static_cast<int16_t>(0x8003);

    int16_t buffer[8] = {};
    const int16_t* params = buffer;
    int32_t paramCount = 8;
    if (modern && callFlags != 0xFF && (callFlags & 1)) {
        if (!unset && n >= 1 && n <= 8) {
            const int count = n < 4 ? n : 4;
            for (int i = 0; i < count; ++i) {
                const auto owner = static_cast<int16_t>(bytes[3 * i]);
                const auto index = static_cast<int16_t>(bytes[3 * i + 1] | (bytes[3 * i + 2] << 8));
                buffer[i] = EvaluateDataReference(owner, index, nullptr, nullptr, nullptr, false, true);
            }
        }
    } else if (modern && callFlags != 0xFF && (callFlags & 2)) {
        if (!unset && n >= 1 && n <= 8)
            for (int i = 0; i < n; ++i)
                buffer[i] = frame->GetParam(i);
    } else if (!unset) {
        for (int i = 0; i < 8; ++i)
            buffer[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    } else {
        params = nullptr;
        paramCount = 0;
    }

    const uint8_t flags = callee->GetFlags();
    if (mCacheEnabled && (flags & kQHTreeFlagCacheable)) {
        // Unset operands are looked up with what the push would pass.
        const int16_t* lookup = params ? params : mDefaultParams;
        const int32_t lookupCount = params ? paramCount : (mDefaultParams ? 8 : 0);
        if (LookupTreeResult(flags, callee->GetCacheTempsMask(), calleeId, n, lookup, lookupCount, &cached))
            return kStepAbort;
    }
    if (PushTree(nullptr, params, paramCount, calleeId, frame->mRunFlags, frame->mMeId, frame->mSecondObjectId,
                 frame->mRunKind))
        return kStepContinue;
    if (!frame->mSource)
        QHRaiseVMError(kQHVMErrorNoTreeSource);
    QHRaiseVMError(frame->mSource->GetTree(calleeId) ? kQHVMErrorStackOverflow : kQHVMErrorNoSuchNode);
}

int32_t cQHTreeStack::ReturnPath(cQHTreeStackFrame* frame, uint16_t exit) {
    if (exit != kQHExitReturnTrue && exit != kQHExitReturnFalse)
        QHRaiseVMError(kQHVMErrorUndefinedTransition);
    if (mTrace)
        TraceNode(frame, nullptr, exit == kQHExitReturnTrue ? 1 : 0);
    if (mFrames.GetFrameCount() < 2)
        QHRaiseVMError(kQHVMErrorStackUnderflow);
    PopTop();
    cQHTreeStackFrame* caller = mFrames.Top();
    if (!caller)
        QHRaiseMissingFrame();
    mLastResult = exit == kQHExitReturnTrue ? 1 : 0;
    if (caller->mPrimitiveState != 0)
        return kStepContinue;
    if (!caller->mSource)
        QHRaiseVMError(kQHVMErrorNoTreeSource);
    if (caller->mGeneration != QHTreeGeneration())
        Resolve(caller, kQHVMErrorNoSuchNode);
    if (caller->mViewCount == 0) {
        if (mFrames.GetFrameCount() > 1) {
            caller->mNodeIndex = kQHExitReturnTrue;
            mLastExit = kQHExitReturnTrue;
            return kStepContinue;
        }
        return kStepYield;
    }
    sNodeWords words;
    const uint16_t index = caller->mNodeIndex;
    if (index >= caller->mViewCount || !NodeAt(caller, caller->mViews, caller->mTree, index, words))
        QHRaiseVMError(kQHVMErrorNoSuchNode);
    if (mCacheEnabled) {
        const auto calledId = static_cast<int16_t>(words.opcode & 0x7FFF);
        if (cIQHBehaviorTree* called = caller->mSource->GetTree(calledId)) {
            const uint8_t flags = called->GetFlags();
            if (flags & kQHTreeFlagCacheable)
                RecordTreeResult(flags, called->GetCacheTempsMask(), calledId, frame);
        }
    }
    const uint16_t next = exit == kQHExitReturnTrue ? words.trueExit : words.falseExit;
    if (next == kQHExitUndefined)
        QHRaiseVMError(kQHVMErrorUndefinedTransition);
    caller->mNodeIndex = next;
    mLastExit = next;
    return kStepContinue;
}

int32_t cQHTreeStack::HandleBreak(cQHTreeStackFrame* frame, cIQHTreeNode* node) {
    if (frame)
        frame->SetBreak(false);
    if (node)
        node->SetBreakpoint(false);
    return Step(frame);
}

bool cQHTreeStack::PushTree(cIQHTreeFinder* source, const int16_t* params, int32_t paramCount, int16_t treeId,
                            uint8_t runFlags, int16_t meId, int16_t secondObjectId, int16_t runKind) {
    cQHTreeStackFrame* caller = mFrames.Top();
    if (!source)
        source = caller ? caller->mSource : nullptr;
    if (!source)
        return false;
    cIQHBehaviorTree* tree = source->GetTree(treeId);
    if (!tree)
        return false;
    if (mFrames.GetFrameCount() > kQHMaxStackDepth) {
        mError = kQHVMErrorMaxDepth;
        return false;
    }
    uint32_t nodeCount = 0;
    const sQHNodeView* views = QHTreeNodeViews(tree, nodeCount);
    if (!views)
        nodeCount = static_cast<uint32_t>(tree->GetNodeCount() > 0 ? tree->GetNodeCount() : 0);
    if (!params) {
        params = mDefaultParams;
        paramCount = mDefaultParams ? 8 : 0;
    }
    uint32_t start = 0;
    if (tree->GetTreeType() == kQHTreeTypeIndexedStart) {
        // Read as the unsigned node index it becomes: every value not below
        // the node count, negative ones included, starts on the last node.
        start = paramCount > 0 ? static_cast<uint16_t>(params[0]) : 0;
        if (start >= nodeCount && nodeCount > 0)
            start = nodeCount - 1;
    }
    if (start >= nodeCount)
        return false;

    cJBRefPtr<cQHTreeStackFrame> frame(cQHTreeStackFrame::Create());
    frame->SetTreeSource(source);
    frame->mPrimitiveState = 0;
    frame->SetTreeId(static_cast<uint16_t>(treeId));
    frame->mStackObjectId = caller ? caller->mStackObjectId : 0;
    frame->mRunFlags = runFlags;
    frame->mMeId = meId;
    frame->mSecondObjectId = secondObjectId;
    frame->mRunKind = runKind;
    frame->mNodeIndex = static_cast<uint16_t>(start);
    try {
        frame->SetLocalCount(tree->GetLocalCount());
        const uint8_t arguments = tree->GetArgumentCount();
        frame->SetParamCount(arguments);
        const int32_t copied = paramCount < arguments ? paramCount : arguments;
        for (int32_t i = 0; i < copied; ++i)
            frame->mParams[i] = params[i];
        // The push resolved the tree: the first step needs no lookup.
        tree->AddRef();
        frame->mTree = tree;
        frame->mViews = views;
        frame->mViewCount = nodeCount;
        frame->mGeneration = QHTreeGeneration();
        if (mTrace && mTrace->IsActive()) {
            cXKString name;
            source->GetTreeName(treeId, name);
            mTrace->EnterTree(treeId, frame->mStackObjectId, name);
        }
        mFrames.PushFrame(frame.Get());
    } catch (const cQHVMError& error) {
        SetError(error.GetCode());
        mError = error.GetCode();
        return false;
    }
    return true;
}

void cQHTreeStack::PushTreeSimple(cIQHTreeFinder* source, int16_t treeId, int16_t objectId) {
    mFrames.ClearFrames();
    const int16_t zeros[4] = {};
    PushTree(source, zeros, 4, treeId, 0, objectId, objectId, 3);
    mError = 0;
}

// What a run changes in the process and the simulator, put back on every
// way out: the runs in progress (the outermost one starts the node budget)
// and the simulator's tree-running flag.
class cQHTreeStack::cRunScope {
public:
    explicit cRunScope(cIQHSimulator* simulator) : mSimulator(simulator) {
        if (gRunDepth++ == 0)
            gNodeBudget = 0;
        if (mSimulator) {
            mWasRunning = mSimulator->GetAuxValue();
            mSimulator->SetAuxValue(1);
        }
    }
    ~cRunScope() {
        if (--gRunDepth == 0)
            gNodeBudget = 0;
        if (mSimulator)
            mSimulator->SetAuxValue(mWasRunning);
    }
    cRunScope(const cRunScope&) = delete;
    cRunScope& operator=(const cRunScope&) = delete;
    bool WasRunning() const { return mWasRunning != 0; }

private:
    cIQHSimulator* mSimulator;
    int32_t mWasRunning = 0;
};

bool cQHTreeStack::RunTick(int32_t, bool, JBWord) {
    cRunScope scope(mSimulator);
    mNodeCounter = 0;
    try {
        for (;;) {
            cQHTreeStackFrame* top = mFrames.Top();
            if (!top)
                QHRaiseMissingFrame();
            const int32_t result = RunFrame(top);
            if (result == kStepYield)
                return true;
            if (result == kStepAbort)
                return false;
        }
    } catch (const cQHVMError& error) {
        mError = error.GetCode();
        SetError(error.GetCode());
        return true;
    }
}

namespace {

// Restores a value on the way out.
template <class T>
class cRestore {
public:
    cRestore(T& slot, T value) : mSlot(slot), mSaved(slot) { slot = value; }
    ~cRestore() { mSlot = mSaved; }
    cRestore(const cRestore&) = delete;
    cRestore& operator=(const cRestore&) = delete;

private:
    T& mSlot;
    T mSaved;
};

}  // namespace

bool cQHTreeStack::RunTreeImmediately(cIQHTreeFinder* source, int16_t stackObjectId, int16_t treeId, int16_t meId,
                                      int16_t runKind, const int16_t* params, int32_t paramCount,
                                      int16_t immediateValue, uint8_t runFlags) {
    if (mError != 0)
        return false;
    if (mFrames.GetFrameCount() > kQHMaxStackDepth || gImmediateNesting >= kQHMaxImmediateNesting) {
        mError = kQHVMErrorMaxDepth;
        return false;
    }
    mImmediateValue = immediateValue;
    cRestore<int16_t> nesting(mImmediateNesting, static_cast<int16_t>(mImmediateNesting + 1));
    cRestore<int32_t> processNesting(gImmediateNesting, gImmediateNesting + 1);

    cJBRefPtr<cQHTreeStackFrame> sentinel(cQHTreeStackFrame::Create());
    sentinel->mTreeWord = kQHSentinelTreeId;
    sentinel->mPrimitiveState = 1;
    sentinel->mRunFlags = runFlags;
    sentinel->mMeId = meId;
    sentinel->mSecondObjectId = stackObjectId;
    sentinel->mRunKind = runKind;
    mFrames.PushFrame(sentinel.Get());

    cRunScope scope(mSimulator);
    if (!PushTree(source, params, paramCount, treeId, runFlags, meId, stackObjectId, runKind)) {
        PopTop();
        return false;
    }
    mFrames.Top()->mStackObjectId = stackObjectId;
    cRestore<uint8_t> mayYield(gMayYield, static_cast<uint8_t>(0));
    cRestore<int32_t> counter(mNodeCounter, 0);

    try {
        for (;;) {
            cQHTreeStackFrame* top = mFrames.Top();
            if (!top)
                QHRaiseMissingFrame();
            if (top->mTreeWord == kQHSentinelTreeId) {
                PopTop();
                return LastReturnWasTrue();
            }
            if (RunFrame(top) != kStepContinue) {
                if (mTrace && mTrace->IsActive())
                    mTrace->ReportError();
                QHRaiseVMError(kQHVMErrorImmediateBlocked);
            }
        }
    } catch (const cQHVMError& error) {
        mError = error.GetCode();
        SetError(error.GetCode());
        if (!scope.WasRunning() && mSystem && mSystem->ShowFullObjectErrors()) {
            cIQHObjectManager* manager = QHGetObjectManager();
            cIQHObjectInstance* object = manager ? manager->GetObjectById(meId) : nullptr;
            if (object && object->TestStateFlags(0x71840))
                object->HandleTreeError(true);
        }
        return false;
    }
}

// ---------------------------------------------------------------- result cache

namespace {

uint64_t CacheKey(cIQHTreeFinder* finder, int16_t treeId, int16_t stackObjectId, uint8_t treeFlags) {
    const uint32_t group = finder ? finder->GroupForId(treeId) : 0;
    const int32_t stackWord = (treeFlags & kQHTreeFlagCacheIgnoresStackObject) ? 0 : stackObjectId;
    const uint32_t second = (static_cast<uint32_t>(static_cast<uint16_t>(treeId)) << 16) | static_cast<uint32_t>(stackWord);
    return (static_cast<uint64_t>(group) << 32) | second;
}

}  // namespace

bool cQHTreeStack::LookupTreeResult(uint8_t treeFlags, uint8_t tempsMask, int16_t treeId, uint8_t argumentCount,
                                    const int16_t* params, int32_t paramCount, int32_t* result) {
    cQHTreeStackFrame* top = mFrames.Top();
    if (!top)
        return false;
    auto it = mCache.find(CacheKey(top->mSource, treeId, top->mStackObjectId, treeFlags));
    if (it == mCache.end())
        return false;
    for (const sQHTreeCacheRecord& record : it->second) {
        bool match = true;
        for (uint8_t i = 0; i < argumentCount && match; ++i) {
            const int16_t given = params && i < paramCount ? params[i] : 0;
            const int16_t kept = i < record.parameters.size() ? record.parameters[i] : 0;
            match = given == kept;
        }
        if (!match)
            continue;
        if (result)
            *result = record.result;
        if (tempsMask && mCacheTemps && record.temps.size() == 8)
            for (int j = 0; j < 8 && (tempsMask >> j) != 0; ++j)
                if (tempsMask & (1u << j))
                    mCacheTemps[j] = record.temps[static_cast<std::size_t>(j)];
        return true;
    }
    return false;
}

void cQHTreeStack::RecordTreeResult(uint8_t treeFlags, uint8_t tempsMask, int16_t treeId,
                                    cQHTreeStackFrame* returned) {
    if (!returned)
        return;
    sQHTreeCacheRecord record;
    record.parameters.reserve(returned->mParamCount);
    for (uint8_t i = 0; i < returned->mParamCount; ++i)
        record.parameters.push_back(returned->GetParam(i));
    record.result = mLastResult == 1 ? 1 : 0;
    if (tempsMask && mCacheTemps)
        record.temps.assign(mCacheTemps, mCacheTemps + 8);
    mCache[CacheKey(returned->mSource, treeId, returned->mStackObjectId, treeFlags)].push_back(std::move(record));
}
