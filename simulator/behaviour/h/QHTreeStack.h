#pragma once
// The behaviour tree stack: the stack of active tree calls of one object and
// the interpreter that advances it one node per Step. Every object instance
// is its own tree stack; the object supplies primitive execution, operand
// evaluation and the error reaction.
//
// Frames are small fixed records from one page pool shared by all stacks;
// a tree of up to 8 parameters and 8 locals keeps them inside the frame. A
// frame remembers the tree it runs and the tree's node views until the tree
// generation moves, so a step resolves the frame's tree without a lookup and
// still runs a tree replaced or reloaded since the last step.

#include <cstdint>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHVMError.h"

class cIJBString;
class cIQHAppService;
class cIQHObjectDefinitionBinder;
class cIQHObjectInstance;
class cIQHSimulator;
class cIQHSimulatorSystem;
class cIQHTreeFinder;
class cIQHTreeTrace;
class cQHTreeStackFrame;
struct cQHShortVarRef;
class cXKIStream;
class cXKOStream;

constexpr uint32_t kJBIID_cIQHTreeStack = 0x3AC12B12;
constexpr uint32_t kJBIID_cQHTreeStackFrame = 0x7A53B3DD;

// What a primitive answers Step.
enum cQHPrimitiveResult : int32_t {
    kPrimitiveFalse = 0,
    kPrimitiveTrue = 1,
    kPrimitiveYield = 2,     // stay on the node, end the tick; it runs again next tick
    kPrimitiveContinue = 3,  // stay on the node and keep stepping
    kPrimitiveAbort = -1,    // any other value too
};

// What Step answers its caller.
enum cQHStepResult : int32_t {
    kStepContinue = 0,
    kStepYield = 1,
    kStepAbort = 2,
};

// The tree id of the frame that marks where an immediate run began.
constexpr uint16_t kQHSentinelTreeId = 0xFFFF;
// Bit 15 of a frame's tree id: stop in the debugger before the next step.
constexpr uint16_t kQHFrameBreakFlag = 0x8000;
// A push is refused while the stack holds more frames than this.
constexpr int32_t kQHMaxStackDepth = 1000;
constexpr int32_t kQHDefaultNodeLimit = 100000;
constexpr int32_t kQHRaisedNodeLimit = 300000;
// Nodes that one outermost run may start across all its nested immediate
// runs, in multiples of the node limit.
constexpr int32_t kQHNodeBudgetFactor = 10;
// Immediate runs nested at once in the process.
constexpr int32_t kQHMaxImmediateNesting = 100;
// Tree type whose first parameter chooses the start node.
constexpr uint8_t kQHTreeTypeIndexedStart = 4;
// A frame list holds at most this many saved frames.
constexpr uint32_t kQHMaxSavedFrames = kQHMaxStackDepth + 1;
// The record version frames are written in when the stream names none.
constexpr int32_t kQHCurrentObjectVersion = 197;

// One activation of a tree. The class is final, so calls through a frame
// pointer cost no virtual dispatch; its virtual operations keep the frame's
// slot order for callers that hold it as an interface.
class cQHTreeStackFrame final : public cIJBUnknown {
public:
    // A zeroed frame from the frame pool (count 0).
    static cQHTreeStackFrame* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return ++mRefCount; }
    // Destroys the frame when the count would fall to zero.
    uint32_t Release() override {
        if (mRefCount <= 1) {
            Destroy();
            return 0;
        }
        return --mRefCount;
    }
    virtual int16_t GetMeId() { return mMeId; }
    virtual void SetMeId(int16_t id) { mMeId = id; }
    virtual int16_t GetSecondObjectId() { return mSecondObjectId; }
    virtual void SetSecondObjectId(int16_t id) { mSecondObjectId = id; }
    virtual int16_t GetRunKind() { return mRunKind; }
    virtual void SetRunKind(int16_t kind) { mRunKind = kind; }
    // The id without the break flag; 0xFFFF as is.
    virtual uint16_t GetTreeId() {
        return mTreeWord == kQHSentinelTreeId ? mTreeWord : static_cast<uint16_t>(mTreeWord & 0x7FFF);
    }
    // Keeps the break flag; 0xFFFF is stored as is.
    virtual void SetTreeId(uint16_t id);
    virtual int16_t* GetStackObjectIdRef() { return &mStackObjectId; }
    virtual int16_t GetStackObjectId() { return mStackObjectId; }
    virtual void SetStackObjectId(int16_t id) { mStackObjectId = id; }
    virtual uint16_t GetNodeIndex() { return mNodeIndex; }
    virtual void SetNodeIndex(uint16_t index) { mNodeIndex = index; }
    virtual uint8_t GetRunFlags() { return mRunFlags; }
    virtual void SetRunFlags(uint8_t flags) { mRunFlags = flags; }
    virtual uint32_t GetPrimitiveState() { return mPrimitiveState; }
    virtual void SetPrimitiveState(uint32_t state) { mPrimitiveState = state; }
    // No reference added.
    virtual cIQHTreeFinder* GetTreeSource() { return mSource; }
    virtual void SetTreeSource(cIQHTreeFinder* source);
    virtual bool IsBreakSet() { return mTreeWord != kQHSentinelTreeId && (mTreeWord & kQHFrameBreakFlag) != 0; }
    virtual void SetBreak(bool on);
    virtual uint8_t GetSpareByte() { return mSpare; }
    virtual void SetSpareByte(uint8_t value) { mSpare = value; }
    virtual uint8_t GetParamCount() { return mParamCount; }
    virtual uint8_t GetLocalCount() { return mLocalCount; }
    // Resizing keeps the values that stay and zeroes new ones.
    virtual void SetParamCount(uint8_t count);
    virtual void SetLocalCount(uint8_t count);
    virtual int16_t GetParam(int32_t index) {
        return index >= 0 && index < mParamCount ? mParams[index] : static_cast<int16_t>(0);
    }
    virtual int16_t GetLocal(int32_t index) {
        return index >= 0 && index < mLocalCount ? mLocals[index] : static_cast<int16_t>(0);
    }
    virtual void SetParam(int32_t index, int16_t value) {
        if (index >= 0 && index < mParamCount)
            mParams[index] = value;
    }
    // The first count values, stopping at the parameter count; null copies
    // nothing.
    virtual void CopyParams(int32_t count, const int16_t* values);
    // The caller checks the range.
    virtual void SetLocal(int32_t index, int16_t value) { mLocals[index] = value; }
    virtual int16_t* GetParamRef(int32_t index) { return mParams + index; }
    virtual int16_t* GetLocalRef(int32_t index) { return mLocals + index; }
    // The source's name of the frame's tree, or "No behavior".
    virtual void DescribeTreeSource(cIJBString& out);
    // The saved form of the stream's version; both answer whether the
    // stream is still good.
    virtual bool Save(cXKOStream& stream, cIQHObjectDefinitionBinder* links);
    virtual bool Load(cXKIStream& stream, cIQHObjectDefinitionBinder* links, int16_t objectId);
    virtual cQHTreeStackFrame* AsFrame() { return this; }
    virtual cQHTreeStackFrame* AsFrame2() { return this; }
    virtual void Destroy();

    // The interpreter's record of the tree it resolved for this frame: the
    // tree (held), its node views and the tree generation they belong to.
    cIQHBehaviorTree* ResolvedTree() const { return mTree; }

private:
    friend class cQHTreeStack;
    friend class cQHTreeStackFrameList;
    cQHTreeStackFrame() = default;
    ~cQHTreeStackFrame();
    cQHTreeStackFrame(const cQHTreeStackFrame&) = delete;
    cQHTreeStackFrame& operator=(const cQHTreeStackFrame&) = delete;

    void ForgetTree();

    // Marks the frame while one of its nodes runs: a tree the frame lets go
    // meanwhile stays alive until the node is done.
    class cRunningNode {
    public:
        explicit cRunningNode(cQHTreeStackFrame* frame) : mFrame(frame), mWas(frame->mRunning) {
            frame->mRunning = true;
        }
        ~cRunningNode() {
            mFrame->mRunning = mWas;
            if (!mWas && mFrame->mRetiredTree)
                mFrame->ReleaseRetiredTree();
        }
        cRunningNode(const cRunningNode&) = delete;
        cRunningNode& operator=(const cRunningNode&) = delete;

    private:
        cQHTreeStackFrame* mFrame;
        bool mWas;
    };
    void ReleaseRetiredTree();
    static void Resize(int16_t*& values, uint8_t& count, uint8_t newCount, int16_t* inlineStore);

    uint32_t mRefCount = 0;
    uint16_t mTreeWord = 0;
    int16_t mStackObjectId = 0;
    uint16_t mNodeIndex = 0;
    uint8_t mLocalCount = 0;
    uint8_t mParamCount = 0;
    uint8_t mRunFlags = 0;
    uint8_t mSpare = 0;
    int16_t mMeId = 0;
    int16_t mSecondObjectId = 0;
    int16_t mRunKind = 0;
    uint32_t mPrimitiveState = 0;
    cIQHTreeFinder* mSource = nullptr;  // held
    int16_t* mParams = mInlineParams;
    int16_t* mLocals = mInlineLocals;
    int16_t mInlineParams[8] = {};
    int16_t mInlineLocals[8] = {};
    cIQHBehaviorTree* mTree = nullptr;  // held
    const sQHNodeView* mViews = nullptr;
    uint32_t mViewCount = 0;
    uint32_t mGeneration = 0;  // 0: not resolved
    cIQHBehaviorTree* mRetiredTree = nullptr;  // held
    bool mRunning = false;
};

// The frames of one stack, bottom first; each held once.
class cQHTreeStackFrameList final : public cIJBUnknown {
public:
    cQHTreeStackFrameList() { mFrames.reserve(16); }
    ~cQHTreeStackFrameList() { ClearFrames(); }
    cQHTreeStackFrameList(const cQHTreeStackFrameList&) = delete;
    cQHTreeStackFrameList& operator=(const cQHTreeStackFrameList&) = delete;

    // The list lives inside its tree stack: the count does not own it.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    virtual void ClearAndReserve(uint32_t capacity);
    virtual bool CreateFrame(uint32_t iid, void** out);
    virtual void PushFrame(cQHTreeStackFrame* frame);
    // Raises VM error 1001 on an empty list.
    virtual void PopFrame();
    virtual void ClearFrames();
    virtual cQHTreeStackFrame* GetFrameAt(int32_t index) {
        return index >= 0 && static_cast<std::size_t>(index) < mFrames.size() ? mFrames[static_cast<std::size_t>(index)]
                                                                                : nullptr;
    }
    virtual int32_t GetFrameCount() { return static_cast<int32_t>(mFrames.size()); }
    virtual bool SaveFrames(cXKOStream& stream, cIQHObjectDefinitionBinder* links);
    // Replaces the frames; fails on a bad stream or more than 1001 frames.
    virtual bool LoadFrames(cXKIStream& stream, cIQHObjectDefinitionBinder* links, int16_t objectId);

    cQHTreeStackFrame* Top() const { return mFrames.empty() ? nullptr : mFrames.back(); }
    std::size_t Size() const { return mFrames.size(); }

private:
    std::vector<cQHTreeStackFrame*> mFrames;
};

// A node of a tree's views while the run loop executes it, with its opcode
// word and operand record read in place.
struct sQHRunningNode {
    cIQHTreeNode* node = nullptr;
    const uint16_t* words = nullptr;
    cQHNodeOperand* const* operand = nullptr;
};


// The remembered outcome of a call of a cacheable tree.
struct sQHTreeCacheRecord {
    std::vector<int16_t> parameters;
    int32_t result = 0;
    std::vector<int16_t> temps;  // empty when the tree's temps mask is 0
};

class cQHTreeStack : public cIJBUnknown {
public:
    cQHTreeStack(const cQHTreeStack&) = delete;
    cQHTreeStack& operator=(const cQHTreeStack&) = delete;

    // Answers 0x3AC12B12 with the tree stack.
    bool QueryInterface(uint32_t iid, void** out) override;
    virtual cQHTreeStackFrameList* GetFrameList() { return &mFrames; }
    virtual bool CreateFrame(uint32_t iid, void** out) { return mFrames.CreateFrame(iid, out); }
    virtual int32_t ExecutePrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node) = 0;
    // The value of the variable (owner, index); ref (when given) receives a
    // reference to write through.
    virtual int16_t EvaluateDataReference(int16_t owner, int16_t index, cQHShortVarRef* ref, void** extra,
                                          int32_t* zero, bool frameVariablesOnly, bool readOnly) = 0;
    virtual void SetError(int16_t code) = 0;
    virtual void OnFramePopped() {}
    // Of the top frame; raises the missing-frame failure without one.
    virtual void GetCurrentPosition(uint16_t* treeId, uint16_t* nodeIndex);
    // Empties the stack and starts a fresh chain for objectId (run kind 3).
    virtual void PushTreeSimple(cIQHTreeFinder* source, int16_t treeId, int16_t objectId);
    // Copies min(paramCount, the tree's argument count) values and zeroes the
    // rest; null parameters take the default parameters. False when the push
    // is refused (missing source or tree, empty tree, too deep: error 1106).
    virtual bool PushTree(cIQHTreeFinder* source, const int16_t* params, int32_t paramCount, int16_t treeId,
                          uint8_t runFlags, int16_t meId, int16_t secondObjectId, int16_t runKind);
    // Not overridden: the tick loops step through it without a virtual call.
    virtual int32_t Step(cQHTreeStackFrame* frame) final;
    virtual int32_t HandleBreak(cQHTreeStackFrame* frame, cIQHTreeNode* node);
    // Runs a tree to completion inside the current step; true when it
    // returned true.
    virtual bool RunTreeImmediately(cIQHTreeFinder* source, int16_t stackObjectId, int16_t treeId, int16_t meId,
                                    int16_t runKind, const int16_t* params, int32_t paramCount,
                                    int16_t immediateValue, uint8_t runFlags);
    // defaults: 8 values that PushTree copies when its caller passes none.
    virtual void ResetFrames(uint32_t capacity, int16_t* defaults);
    virtual int16_t GetError() { return mError; }
    virtual void ClearError() { mError = 0; }
    virtual cQHTreeStackFrame* GetChainBaseFrame();
    virtual cQHTreeStackFrame* GetTopFrame() { return mFrames.Top(); }
    virtual cQHTreeStackFrame* GetTopRegularFrame();
    virtual cQHTreeStackFrame* GetFrame(int32_t index) { return mFrames.GetFrameAt(index); }
    virtual int32_t GetFrameCount() { return mFrames.GetFrameCount(); }
    virtual uint16_t GetCurrentOpcode();
    virtual int32_t GetNodeCounter() { return mNodeCounter; }
    virtual int16_t GetImmediateValue() { return mImmediateValue; }
    virtual void ClearImmediateValue() { mImmediateValue = 0; }
    virtual bool LastReturnWasTrue() { return mLastExit == kQHExitReturnTrue; }
    virtual uint8_t GetLastResult() { return mLastResult; }
    virtual int32_t GetNodeLimit();
    virtual void SetNodeLimit(int32_t limit);
    virtual void ClearTreeCache() { mCache.clear(); }
    virtual bool MayYield();
    virtual cQHTreeStack* AsTreeStack() { return this; }
    virtual cQHTreeStack* AsTreeStack2() { return this; }
    // Steps the top frame until it yields, aborts (false) or raises a VM
    // error (stored, SetError, true).
    virtual bool RunTick(int32_t tick, bool flag, JBWord data);
    // Empties the stack, forgets the default parameters and lets go of the
    // services.
    virtual void Clear();

    // ---- Not slots.
    uint8_t IsCacheEnabled() const { return mCacheEnabled; }
    void SetCacheEnabled(uint8_t enabled) { mCacheEnabled = enabled; }
    bool LookupTreeResult(uint8_t treeFlags, uint8_t tempsMask, int16_t treeId, uint8_t argumentCount,
                          const int16_t* params, int32_t paramCount, int32_t* result);
    void RecordTreeResult(uint8_t treeFlags, uint8_t tempsMask, int16_t treeId, cQHTreeStackFrame* returned);
    std::size_t TreeCacheKeyCount() const { return mCache.size(); }
    // Immediate runs in progress on this stack.
    int16_t GetImmediateNesting() const { return mImmediateNesting; }
    uint32_t GetLastExit() const { return mLastExit; }

    // Immediate runs in progress in the process, and nodes started since the
    // outermost run began.
    static int32_t ProcessImmediateNesting();
    static int64_t ProcessNodeBudgetUsed();

protected:
    // Takes the application service, the optional service, the simulator
    // system and the simulator (from the component table) once.
    cQHTreeStack();
    ~cQHTreeStack();

    // The object whose stack this is (trace and error hand-over), and the 8
    // temps the result cache reads and writes; the object sets both.
    cIQHObjectInstance* mOwnerObject = nullptr;
    int16_t* mCacheTemps = nullptr;

    // The node that the run loop is handing to ExecutePrimitive (null
    // outside such a call): the object's dispatch reads its opcode and
    // operand record without asking the node.
    const sQHRunningNode& RunningNode() const { return mRunningNode; }

    cIQHSimulator* HeldSimulator() const { return mSimulator; }
    cIQHSimulatorSystem* HeldSimulatorSystem() const { return mSystem; }

private:
    // Only the object class sets it: see cQHObjectInstance::UseDirectPrimitives.
    friend class cQHObjectInstance;
    // The run loop runs the nodes of a stack whose dynamic type is exactly
    // type as the object's own primitives, without the virtual
    // ExecutePrimitive and dispatch: the object class vouches that type
    // overrides neither; its subclasses are never served this way.
    void SetDirectPrimitives(const std::type_info* type) { mDirectPrimitiveType = type; }

    class cRunScope;
    void Resolve(cQHTreeStackFrame* frame, int16_t missingTree = kQHVMErrorTreeNotFound);
    int32_t ReturnPath(cQHTreeStackFrame* frame, uint16_t exit);
    int32_t CallTree(cQHTreeStackFrame* frame, cIQHTreeNode* node, uint16_t opcode, int32_t& cached);
    void PopTop();
    void TraceNode(cQHTreeStackFrame* frame, cIQHTreeNode* node, int32_t result);
    void TakeExit(cQHTreeStackFrame* frame, cIQHTreeNode* node, uint16_t exit, int32_t result);
    static int32_t StepResultOf(int32_t result);
    int32_t RunFrame(cQHTreeStackFrame* frame);
    template <class Run>
    int32_t RunFrameWith(cQHTreeStackFrame* frame, Run run);
    bool CountNode();
    void SwitchNodeLimit(bool raised);
    int32_t ExitResolved(cQHTreeStackFrame* frame, uint32_t index, int32_t result);
    int32_t ExitEdited(cQHTreeStackFrame* frame, cIQHTreeNode* node, uint16_t exit, int32_t result);

    cQHTreeStackFrameList mFrames;
    int32_t mNodeCounter = 0;
    int32_t mSavedNodeCounter = 0;
    int16_t* mDefaultParams = nullptr;
    uint32_t mLastExit = 0xFFFC;
    uint8_t mLastResult = 0;
    int16_t mError = 0;
    int16_t mImmediateValue = 0;
    int16_t mImmediateNesting = 0;
    cIQHAppService* mAppService = nullptr;       // held
    cIJBUnknown* mOptionalService = nullptr;     // held
    cIQHSimulatorSystem* mSystem = nullptr;      // held
    cIQHSimulator* mSimulator = nullptr;         // held
    cIQHTreeTrace* mTrace = nullptr;             // not held
    const int16_t* mDebugLimitsGlobal = nullptr;  // the simulator's global 51
    std::unordered_map<uint64_t, std::vector<sQHTreeCacheRecord>> mCache;
    uint8_t mCacheEnabled = 0;
    sQHRunningNode mRunningNode;
    const std::type_info* mDirectPrimitiveType = nullptr;
};
