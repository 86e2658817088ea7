#include "simulator/behaviour/h/QHBehaviorTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/tests/BehaviourRecordBuilder.h"
#include "simulator/tests/BehaviourTestSupport.h"

namespace treetests {

using namespace behaviourrecords;
using behaviourtests::Make;
using behaviourtests::ReadBytes;
using behaviourtests::WriteBytes;

cJBRefPtr<cIQHBehaviorTree> NewTree() {
    return Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
}

const std::vector<Node> kTwoNodes = {
    {7, 1, 0xFFFE, 0, {0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x0606, 0x0707, 0x0808}},
    {9, 0xFFFD, 0xFFFC, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
};

struct LayoutCase {
    uint16_t signature;
    int16_t nodeCount;   // as reported after the read
    bool eightWords;     // operand words 4-7 stored
    uint8_t args, locals;  // as reported (stored 6 and 5)
    uint8_t flags;       // stored 0x0B
    uint8_t cacheMask;   // stored 0x5A
};

TEST(BehaviorTree, ReadsEverySignatureLayoutAndWritesTheCurrentOne) {
    const LayoutCase cases[] = {
        {0x8000, 2, false, 8, 0, 0, 0},   {0x8001, 2, false, 4, 4, 0, 0},    {0x8002, 2, false, 6, 5, 0, 0},
        {0x8003, 2, true, 6, 5, 0, 0},    {0x8004, 2, true, 6, 5, 0, 0},     {0x8005, 2, true, 6, 5, 0, 0},
        {0x8006, 2, true, 6, 5, 0, 0},    {0x8007, 2, true, 6, 5, 0, 0},     {0x8008, 2, true, 6, 5, 0x0A, 0},
        {0x8009, 2, true, 6, 5, 0x0A, 0x5A}, {0x0000, 2, true, 6, 5, 0x0A, 0x5A},
        // Old records: the signature is the node count; header defaults.
        {0x0002, 2, true, 4, 4, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.signature);
        std::string record = Tree("tree", c.signature, kTwoNodes, 6, 5, 0x0B, 77, 0x5A);
        cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
        ASSERT_TRUE(ReadBytes(*tree, record));
        EXPECT_STREQ(tree->NameString()->CStr(), "tree");
        EXPECT_EQ(tree->GetNodeCount(), c.nodeCount);
        EXPECT_EQ(tree->GetArgumentCount(), c.args);
        EXPECT_EQ(tree->GetLocalCount(), c.locals);
        EXPECT_EQ(tree->GetFlags(), c.flags);
        EXPECT_EQ(tree->GetCacheTempsMask(), c.cacheMask);
        ASSERT_NE(tree->GetNode(1), nullptr);
        EXPECT_EQ(tree->GetNode(2), nullptr);
        cIQHTreeNode* n0 = tree->GetNode(0);
        EXPECT_EQ(n0->GetOpcode(), 7);
        EXPECT_EQ(n0->GetTrueExit(), 1);
        EXPECT_EQ(n0->GetFalseExit(), 0xFFFE);
        EXPECT_EQ(tree->GetNode(1)->GetTrueExit(), 0xFFFD);
        EXPECT_EQ(tree->GetNode(1)->GetFalseExit(), 0xFFFC);
        EXPECT_EQ(n0->GetOperandWord(3), 0x0404);
        EXPECT_EQ(n0->GetOperandWord(4), c.eightWords ? 0x0505 : 0);
        EXPECT_EQ(n0->GetOperandWord(8), 0);

        // Written back in the current layout, and read back the same.
        bool ok = false;
        const std::string written = WriteBytes(*tree, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(written.size(), 64u + 13u + 2u * 23u);
        EXPECT_EQ(written.substr(64, 2), U16(0x8009));
        cJBRefPtr<cIQHBehaviorTree> again = NewTree();
        ASSERT_TRUE(ReadBytes(*again, written));
        EXPECT_EQ(again->GetNode(0)->GetOperandWord(4), n0->GetOperandWord(4));
        EXPECT_EQ(again->GetNode(1)->GetFalseExit(), 0xFFFC);
        EXPECT_EQ(WriteBytes(*again), written);
    }
}

TEST(BehaviorTree, TheOldestLayoutReadsOneNodeWithByteExits) {
    // Signature 1 is an old record of one node in the oldest node layout.
    std::string record = Name64("x") + U16(1) + U16(5) + U8(0x10) + U8(0xFD) + U16(1) + U16(2) + U16(3) + U16(4);
    cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
    ASSERT_TRUE(ReadBytes(*tree, record));
    ASSERT_EQ(tree->GetNodeCount(), 1);
    EXPECT_EQ(tree->GetNode(0)->GetTrueExit(), 16);
    EXPECT_EQ(tree->GetNode(0)->GetFalseExit(), 0xFFFC);
    EXPECT_EQ(tree->GetNode(0)->GetOperandWord(3), 4);
}

struct ConversionCase {
    const char* what;
    uint16_t opcode;
    uint16_t signature;
    std::vector<uint8_t> before;  // 16 operand bytes
    std::vector<uint8_t> after;
    uint8_t version;              // after the read
};

std::vector<uint8_t> Bytes16(std::initializer_list<std::pair<int, uint8_t>> set) {
    std::vector<uint8_t> b(16, 0);
    for (auto [at, v] : set)
        b[at] = v;
    return b;
}

TEST(BehaviorTree, ConvertsEveryOlderOperandLayout) {
    const ConversionCase cases[] = {
        {"25 clears byte 4 bit 3", 25, 0x8005, Bytes16({{4, 0xFF}}), Bytes16({{4, 0xF7}}), 1},
        {"25 keeps its bytes in the oldest layout", 25, 0x8000, Bytes16({{4, 0xFF}}), Bytes16({{4, 0xFF}}), 0},
        {"26 kind 0 with bit 1", 26, 0x8005, Bytes16({{1, 0}, {2, 0x02}, {4, 9}, {6, 0x34}, {7, 0x12}}),
         Bytes16({{1, 0x02}, {2, 18}, {3, 31}, {5, 10}, {8, 9}, {9, 0x34}, {10, 0x12}}), 1},
        {"26 kind 2 takes byte 3", 26, 0x8005, Bytes16({{1, 2}, {3, 44}}),
         Bytes16({{1, 0}, {2, 10}, {5, 25}, {6, 44}}), 1},
        {"26 other kinds clear bit 1", 26, 0x8005, Bytes16({{1, 9}, {2, 0x07}}),
         Bytes16({{1, 0x0D}, {2, 3}, {3, 11}, {5, 10}}), 1},
        {"31 clears byte 8 and two words", 31, 0x8005, Bytes16({{8, 0xFF}, {9, 1}, {10, 2}, {11, 3}, {12, 4}}),
         Bytes16({{8, 0xFC}}), 1},
        {"36 moves byte 2 to the word at 13", 36, 0x8005, Bytes16({{2, 0x77}}), Bytes16({{13, 0x77}}), 1},
        {"50 from 0", 50, 0x8005, Bytes16({{3, 0xFF}, {4, 0x66}}), Bytes16({{3, 0xFE}, {14, 0x66}}), 2},
        {"50 from 1 moves byte 4 only", 50, 0x8006, Bytes16({{3, 0xFF}, {4, 0x66}}),
         Bytes16({{3, 0xFF}, {14, 0x66}}), 2},
        {"51 rebuilds byte 0", 51, 0x8005, Bytes16({{0, 0xFF}}), Bytes16({{0, 0xFB}}), 2},
        {"51 without bit 3 sets byte 9", 51, 0x8005, Bytes16({{0, 0x03}}), Bytes16({{0, 0x03}, {9, 12}}), 2},
        {"107 moves byte 12 to 11", 107, 0x8005, Bytes16({{12, 5}, {13, 6}}), Bytes16({{11, 5}}), 1},
        {"109 clears three bits", 109, 0x8005, Bytes16({{13, 0xFF}}), Bytes16({{13, 0xE3}}), 3},
        {"110 halves toward zero", 110, 0x8005, Bytes16({{0, 0x08}, {4, 0xF9}, {5, 0xFF}}),
         Bytes16({{0, 0x08}, {4, 0xFD}, {5, 0xFD}, {15, 0x02}}), 1},
        {"110 upgrades in the oldest layout", 110, 0x8000, Bytes16({{4, 0xF9}, {5, 0xFF}}),
         Bytes16({{4, 0xFD}, {5, 0xFD}}), 1},
        {"tree calls keep bit 0 of byte 12", 0x1234, 0x8005, Bytes16({{12, 0xFF}}), Bytes16({{12, 0x01}}), 1},
        {"a breakpoint word converts nothing", 0x8000 | 25, 0x8005, Bytes16({{4, 0xFF}}), Bytes16({{4, 0xFF}}), 0},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.what);
        Node node{c.opcode, 0xFFFD, 0xFFFD, 0, {}};
        for (int i = 0; i < 8; ++i)
            node.words[i] = static_cast<uint16_t>(c.before[2 * i] | (c.before[2 * i + 1] << 8));
        // The version stored is the case's older version.
        node.version = c.signature == 0x8006 ? 1 : 0;
        cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
        ASSERT_TRUE(ReadBytes(*tree, Tree("c", c.signature, {node})));
        cQHNodeOperand operand;
        tree->GetNode(0)->GetOperand(operand);
        const uint8_t words = c.signature <= 0x8002 ? 8 : 16;
        EXPECT_EQ(std::vector<uint8_t>(operand.bytes, operand.bytes + words),
                  std::vector<uint8_t>(c.after.begin(), c.after.begin() + words));
        EXPECT_EQ(operand.version, c.version);
    }
}

TEST(BehaviorTree, AShortReadKeepsTheStoredCountAndWritesTheNodesHeld) {
    std::string record = Tree("short", 0x8009, kTwoNodes);
    record.resize(record.size() - 10);  // the second node is cut
    record.replace(66, 2, U16(40));     // and the count claims forty
    cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
    EXPECT_FALSE(ReadBytes(*tree, record));
    EXPECT_EQ(tree->GetNodeCount(), 40);
    EXPECT_NE(tree->GetNode(0), nullptr);
    EXPECT_FALSE(tree->IsNodeTarget(30));
    const std::string written = WriteBytes(*tree);
    EXPECT_EQ(written.substr(66, 2), U16(2));
    EXPECT_EQ(written.size(), 77u + 2 * 23u);

    // A negative count reads no nodes.
    record = Tree("neg", 0x8009, {});
    record.replace(66, 2, U16(0xFFFF));
    ASSERT_TRUE(ReadBytes(*tree, record));
    EXPECT_EQ(tree->GetNode(0), nullptr);
}

TEST(BehaviorTree, NamesAreCutAtSixtyThreeBytesOnACharacterBoundary) {
    cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
    std::string full(64, 'n');  // no NUL at all
    ASSERT_TRUE(ReadBytes(*tree, full + U16(0x8009) + std::string(11, '\0')));
    EXPECT_EQ(tree->NameString()->Length(), 63u);

    // 62 ASCII bytes then a two-byte character straddling byte 63.
    tree->SetName(cXKString((std::string(62, 'a') + "\xC3\xA9zz").c_str()));
    const std::string written = WriteBytes(*tree);
    EXPECT_EQ(written.substr(0, 64), std::string(62, 'a') + std::string(2, '\0'));
}

TEST(BehaviorTree, AddNodeCopyAndAnalyses) {
    cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
    cQHNodeOperand op;
    op.SetWord(2, 0x4242);
    ASSERT_TRUE(tree->AddNode(2, 0, 1, &op));         // n0 loops to itself, then n1
    ASSERT_TRUE(tree->AddNode(0x1001, 2, 0xFFFE, &op));  // n1 calls a tree
    ASSERT_TRUE(tree->AddNode(3, 0xFFFD, 0xFFFD, nullptr));
    ASSERT_TRUE(tree->AddNode(4, 0xFFFD, 0xFFFD, nullptr));  // unreachable
    EXPECT_EQ(tree->GetNodeCount(), 4);
    EXPECT_EQ(tree->GetNode(1)->GetOperandWord(2), 0x4242);

    EXPECT_FALSE(tree->IsNodeTarget(0));  // only itself
    EXPECT_TRUE(tree->IsNodeTarget(1));
    EXPECT_FALSE(tree->IsNodeTarget(3));
    EXPECT_FALSE(tree->IsNodeTarget(-1));
    EXPECT_TRUE(tree->HasOnlyTrueExit(9));   // no such node
    EXPECT_FALSE(tree->HasOnlyTrueExit(2));  // primitive, no provider
    EXPECT_FALSE(tree->HasOnlyTrueExit(1));  // a node returns false

    struct Log final : cIQHFlowVisitor {
        void Begin() override { text += "B "; }
        void Node(int32_t n, uint16_t, uint16_t) override { text += "N" + std::to_string(n) + " "; }
        void Jump(int32_t f, int32_t, int32_t t, int32_t) override {
            text += "J" + std::to_string(f) + ">" + std::to_string(t) + " ";
        }
        void Unreachable(int32_t n) override { text += "U" + std::to_string(n) + " "; }
        void End() override { text += "E"; }
        std::string text;
    } log;
    tree->WalkFlow(&log);
    EXPECT_EQ(log.text, "B N0 N1 N2 U3 E");

    cJBRefPtr<cIQHBehaviorTree> copy = NewTree();
    tree->SetFlags(0x0F);
    tree->CopyTo(copy.Get());
    EXPECT_EQ(copy->GetNodeCount(), 4);
    EXPECT_EQ(copy->GetFlags(), 0x0E);
    EXPECT_EQ(WriteBytes(*copy).substr(64), WriteBytes(*tree).substr(64).replace(7, 1, U8(0x0E)));

    // The breakpoint bit survives SetOpcode and is written with the word.
    cIQHTreeNode* node = tree->GetNode(2);
    node->SetBreakpoint(true);
    node->SetOpcode(5);
    EXPECT_TRUE(node->GetBreakpoint());
    EXPECT_EQ(node->GetOpcode(), 5);
}

TEST(BehaviorTree, AddNodeStopsAtTheNodeLimit) {
    cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
    for (uint32_t i = 0; i < kQHTreeNodeLimit; ++i)
        ASSERT_TRUE(tree->AddNode(1, 0xFFFD, 0xFFFD, nullptr));
    EXPECT_FALSE(tree->AddNode(1, 0xFFFD, 0xFFFD, nullptr));
    EXPECT_EQ(static_cast<uint16_t>(tree->GetNodeCount()), kQHTreeNodeLimit);
}

class TreeFlags : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
        finder->SetPrivateSource(0x7F000001, nullptr);
    }
    void TearDown() override {
        finder.Reset();
        host.Stop();
    }
    // A private tree (4096 and up) held by the fake under the finder's key.
    cJBRefPtr<cIQHBehaviorTree> Put(int16_t id, std::vector<uint16_t> opcodes, int32_t version = 1) {
        cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
        tree->SetTreeVersion(version);
        cQHNodeOperand op;
        for (uint16_t code : opcodes)
            tree->AddNode(code, 0xFFFD, 0xFFFD, &op);
        host.system->Put(behaviourtests::Key(kQHTypeBHAV, 0, static_cast<uint32_t>(id)), tree.Get());
        return tree;
    }
    behaviourtests::cSimHost host;
    cJBRefPtr<cIQHTreeFinder> finder;
};

TEST_F(TreeFlags, ACallCycleGivesEveryTreeTheUnionOfItsBits) {
    // a -> b -> c -> a; b runs an interaction string (bit 2), c runs a tree
    // on another object (bits 1 and 2), d only calls a.
    auto a = Put(4096, {4097, 1});
    auto b = Put(4097, {50, 4098});
    auto c = Put(4098, {4096});
    auto d = Put(4099, {4096});
    auto e = Put(4100, {1});
    c->AddNode(20, 0xFFFD, 0xFFFD, nullptr);
    d->ComputeFlags(finder.Get());
    for (auto* tree : {a.Get(), b.Get(), c.Get(), d.Get()})
        EXPECT_EQ(tree->GetFlags() & 0x07, 0x07);
    e->ComputeFlags(finder.Get());
    EXPECT_EQ(e->GetFlags() & 0x07, 0x01);
}

TEST_F(TreeFlags, AssigningExpressionsSetBitOne) {
    auto tree = NewTree();
    cQHNodeOperand op;
    op.bytes[6] = 12;
    op.bytes[5] = 9;
    tree->AddNode(2, 0xFFFD, 0xFFFD, &op);
    tree->ComputeFlags(finder.Get());
    EXPECT_EQ(tree->GetFlags(), 0x03);
    op.bytes[5] = 8;  // a compare
    tree->ClearNodes();
    tree->AddNode(2, 0xFFFD, 0xFFFD, &op);
    tree->ComputeFlags(finder.Get());
    EXPECT_EQ(tree->GetFlags(), 0x01);
}

TEST_F(TreeFlags, ClosureVersionSumsEveryReachableTreeOnce) {
    Put(4096, {4096, 4097, 4097, 4200}, 3);  // 4200 does not exist
    Put(4097, {4096}, 5);
    EXPECT_EQ(finder->TreeClosureVersion(4096), 3 * 65536 + 3 + 5);
    EXPECT_EQ(finder->TreeClosureVersion(4300), 0);
    // Wrap-around instead of overflow.
    Put(4101, {}, 0x7FFFFFFF);
    EXPECT_EQ(finder->TreeClosureVersion(4101), static_cast<int32_t>(0xFFFF0000u + 0x7FFFFFFFu));
}

}  // namespace treetests
