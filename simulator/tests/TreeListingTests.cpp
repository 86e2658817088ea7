// The tree listing: node lines in both forms, the fallback description and
// the dump of a source's trees into files.
#include "simulator/behaviour/h/QHTreeListing.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/text/h/JBString.h"
#include "simulator/tests/TreeStackTestSupport.h"

namespace listingtests {

using vmbench::TestNode;

class cLines final : public cXKTextOStream {
public:
    cLines() { AddRef(); }
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    bool Flush() override { return true; }
    bool WriteCString(const char* s) override {
        text += s;
        return true;
    }
    std::string text;
    uint32_t count = 0;
};

class TreeListing : public ::testing::Test {
protected:
    void SetUp() override { vm.Start(); }
    void TearDown() override { vm.Stop(); }
    void PutNamed(int16_t id, const char* name, const std::vector<TestNode>& nodes) {
        auto tree = vmbench::MakeTree(nodes);
        tree->SetName(cXKString(name));
        vm.Put(id, tree.Get());
    }
    std::string Line(int16_t tree, int32_t node, bool detailed) {
        cLines lines;
        QHPrintNodeLine(lines, vm.finder.Get(), tree, node, detailed);
        return lines.text;
    }
    vmbench::cVMHost vm;
};

const std::vector<uint8_t> kDefault(16, 0xFF);

TEST_F(TreeListing, PlainLines) {
    PutNamed(301, "Idle", {{0, 0xFFFD, 0xFFFE}});
    PutNamed(300, "Main", {{2, 1, 0xFFFC, {}},
                           {2, 0xFFFD, 0xFFFE, {0, 0x80, 1, 0, 0xFF, 0xFF, 2, 0}},
                           {2, 0xFFFD, 0xFFFE, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
                           {301, 4, 0xFFFE, kDefault}});
    // A call from a global tree names its scope; its exits by name.
    EXPECT_EQ(Line(300, 3, false), "00300.003  call 00301.000 (default) true:4 false:false (Global::Idle)\n");
    EXPECT_EQ(Line(300, 0, false), "00300.000  prim 2 (0000 0000 0000 0000) true:1 false:undefined ()\n");
    // Without a describer a primitive has no name. Words of 0x8000 and above are sign-extended.
    EXPECT_EQ(Line(300, 1, false),
              "00300.001  prim 2 (FFFF8000 0001 FFFFFFFF 0002) true:true false:false ()\n");
    // Bytes 0-3 of 0xFF alone are not the default operand.
    EXPECT_EQ(Line(300, 2, false),
              "00300.002  prim 2 (FFFFFFFF FFFFFFFF 0000 0000) true:true false:false ()\n");
    EXPECT_EQ(Line(300, 9, false), "00300.009 non-existent\n");
    EXPECT_EQ(Line(302, 0, true), "00302.000 non-existent\n");
}

TEST_F(TreeListing, DetailedLinesAndFallback) {
    PutNamed(4096, "Private Tree", {{12, 0xFFFD, 0xFFFD, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}}});
    PutNamed(4097, "", {{12, 0xFFFD, 0xFFFD, kDefault}});
    // Without a describer the fallback describes the node.
    EXPECT_EQ(Line(4096, 0, true), "(Private Tree).000 Prim #12( 1,2,3,4,5,6,7,8) true:true false:true\n");
    EXPECT_EQ(Line(4097, 0, true), "04097.000 Prim #12(default) true:true false:true\n");
    cLines tree;
    QHPrintTree(tree, vm.finder.Get(), 4096, false);
    EXPECT_EQ(tree.text, "04096.000  prim 12 (0001 0002 0003 0004) true:true false:true ()\n");
}

}  // namespace listingtests
