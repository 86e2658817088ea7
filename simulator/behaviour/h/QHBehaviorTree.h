#pragma once
// Behaviour trees: numbered nodes that each run a primitive (opcode below
// 256) or call another tree, then continue at their true or false exit. The
// tree interface itself is declared with the object folder, which reads tree
// names; this header adds the node, its operand record and the flow visitor,
// and makes trees.

#include <atomic>
#include <cstdint>

#include "persist/game/h/QHBehaviourResources.h"

class cXKIStream;
class cXKOStream;

constexpr uint32_t kQHCLSID_cQHBehaviorTree = 0x42484156;
constexpr uint32_t kQHCLSID_cQHTreeNode = 0xEB54985F;
constexpr uint32_t kJBIID_cIQHTreeNode = 0x1B2497EB;

// Exit values beside node indices.
constexpr uint16_t kQHExitUndefined = 0xFFFC;
constexpr uint16_t kQHExitReturnTrue = 0xFFFD;
constexpr uint16_t kQHExitReturnFalse = 0xFFFE;
// Bit 15 of a node's opcode word marks a breakpoint.
constexpr uint16_t kQHOpcodeBreakpoint = 0x8000;
// The signature of every record written.
constexpr int16_t kQHTreeSignatureCurrent = static_cast<int16_t>(0x8009);
// A tree holds at most this many nodes.
constexpr uint32_t kQHTreeNodeLimit = 65531;

// Tree flag bits.
constexpr uint8_t kQHTreeFlagDerivedCurrent = 0x01;
constexpr uint8_t kQHTreeFlagDerivedA = 0x02;
constexpr uint8_t kQHTreeFlagDerivedB = 0x04;
constexpr uint8_t kQHTreeFlagCacheable = 0x08;
constexpr uint8_t kQHTreeFlagCacheIgnoresStackObject = 0x10;

// The 16 operand bytes of a node and the version of their layout. The layout
// class, and with it the current version and the conversion of older
// layouts, follows the node's whole opcode word.
class cQHNodeOperand {
public:
    cQHNodeOperand() = default;
    explicit cQHNodeOperand(uint16_t opcodeWord) : mOpcodeWord(opcodeWord) {}
    cQHNodeOperand(const cQHNodeOperand&) = default;
    cQHNodeOperand& operator=(const cQHNodeOperand&) = default;
    virtual ~cQHNodeOperand() = default;

    // The version byte, then words 0-7.
    virtual bool Write(cXKOStream& stream);
    // The layout of a record of the given signature, converted to the
    // current version.
    virtual bool Read(cXKIStream& stream, int16_t signature);
    // The conversions that records of the oldest layouts need.
    virtual void Upgrade();
    virtual uint8_t CurrentVersion();

    uint16_t OpcodeWord() const { return mOpcodeWord; }
    uint16_t Word(int index) const {
        return static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
    }
    void SetWord(int index, uint16_t value) {
        bytes[2 * index] = static_cast<uint8_t>(value);
        bytes[2 * index + 1] = static_cast<uint8_t>(value >> 8);
    }

    uint8_t bytes[16] = {};
    uint8_t version = 0;

private:
    void Convert(bool upgradeOnly);
    uint16_t mOpcodeWord = 0;
};

class cIQHTreeNode : public cIJBUnknown {
public:
    // The opcode without the breakpoint bit.
    virtual uint16_t GetOpcode() = 0;
    virtual uint16_t* OpcodeWordAddress() = 0;
    // Keeps the breakpoint bit; the node gets a fresh, zeroed operand record
    // of the new word's layout class.
    virtual void SetOpcode(uint16_t word) = 0;
    virtual uint16_t GetTrueExit() = 0;
    virtual uint16_t* TrueExitAddress() = 0;
    virtual uint16_t GetFalseExit() = 0;
    virtual uint16_t* FalseExitAddress() = 0;
    virtual void SetTrueExit(uint16_t exit) = 0;
    virtual void SetFalseExit(uint16_t exit) = 0;
    virtual int32_t GetOperandWordCount() = 0;
    virtual uint16_t GetOperandWord(int32_t index) = 0;
    virtual void SetOperandWord(int32_t index, uint16_t value) = 0;
    virtual void GetOperand(cQHNodeOperand& out) = 0;
    virtual cQHNodeOperand* OperandRecord() = 0;
    virtual void SetOperand(const cQHNodeOperand& operand) = 0;
    virtual bool GetBreakpoint() = 0;
    virtual void SetBreakpoint(bool on) = 0;
    virtual bool Write(cXKOStream& stream) = 0;
    virtual bool Read(cXKIStream& stream, int16_t signature) = 0;
    virtual cIQHTreeNode* GetSelf() = 0;
    virtual cIQHTreeNode* GetSelfB() = 0;
    virtual uint32_t GetClassId() = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~cIQHTreeNode() = default;
};

// Told about a tree's flow graph by WalkFlow.
class cIQHFlowVisitor {
public:
    virtual void Begin() = 0;
    virtual void Node(int32_t node, uint16_t trueExit, uint16_t falseExit) = 0;
    virtual void Jump(int32_t from, int32_t fromDepth, int32_t to, int32_t toDepth) = 0;
    virtual void Unreachable(int32_t node) = 0;
    virtual void End() = 0;

protected:
    ~cIQHFlowVisitor() = default;
};

// The interpreter's view of one node: its opcode word, true exit and false
// exit side by side, the node itself, and a copy of the three words taken
// when the view was made. The copy lets the interpreter find the next node
// without a second load; the words are the truth, and a copy that differs
// (a node edited in place) sends the step the slow way.
struct sQHNodeView {
    uint16_t* words;
    cIQHTreeNode* node;
    // Where the node keeps its operand record (never null while the node
    // lives): a record replaced in place is read through it as it is now.
    cQHNodeOperand* const* operand;
    uint16_t copy[3];
};

// Bumped whenever a tree's nodes change or a tree finder may answer another
// tree for an id: whoever keeps a tree or its node views between steps
// resolves again when the value moved.
extern std::atomic<uint32_t> gQHTreeGeneration;
inline uint32_t QHTreeGeneration() {
    return gQHTreeGeneration.load(std::memory_order_relaxed);
}
void QHInvalidateTrees();

// The node views of a tree made by QHCreateBehaviorTree (null and count 0
// for any other tree); valid while QHTreeGeneration keeps its value.
const sQHNodeView* QHTreeNodeViews(cIQHBehaviorTree* tree, uint32_t& count);

// A new empty tree (count 0): signature 0, version -32759, no nodes.
cIJBUnknown* QHCreateBehaviorTree();
// A new node (count 0): opcode 0, exits 0.
cIJBUnknown* QHCreateTreeNode();
