#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/tests/FakeWantServices.h"
#include "simulator/wants/h/QHWantData.h"

namespace wanttreetests {

using wantfake::cFakeWantServices;

// A want node element with the given properties and inner elements.
std::string Node(const std::string& properties, const std::string& inner = "", const std::string& children = "") {
    return "<wantNode>" + inner + "<cJBPropertySetString>" + properties + "</cJBPropertySetString><children>" +
           children + "</children></wantNode>";
}
std::string U32(const char* key, uint32_t v) {
    return std::string("<AnyUint32 key=\"") + key + "\" type=\"0xeb61e4f7\">" + std::to_string(v) + "</AnyUint32>";
}
std::string S32(const char* key, int32_t v) {
    return std::string("<AnySint32 key=\"") + key + "\" type=\"0x0c264712\">" + std::to_string(v) + "</AnySint32>";
}
std::string Bool(const char* key, bool v) {
    return std::string("<AnyBoolean key=\"") + key + "\" type=\"0xcba908e1\">" + (v ? "true" : "false") +
           "</AnyBoolean>";
}
std::string Tree(uint32_t id, const std::string& nodes) {
    return "<tree version=\"1\"><cJBPropertySetString>" + U32("id", id) + "</cJBPropertySetString>" + nodes +
           "</tree>";
}

struct Fixture {
    cFakeWantServices services;
    cJBRefPtr<cIQHWantDataManager> manager{QHCreateWantDataManager()};
    ~Fixture() { manager->Unload(); Clear(); }
    bool Read(const std::string& text) { return QHReadWantTree(*manager, text.data(), text.size()); }
    void Clear() {
        std::vector<std::pair<uint32_t, cIQHWantTreeNode*>> roots(manager->GetTreeMap().begin(),
                                                                  manager->GetTreeMap().end());
        for (auto& [id, root] : roots) {
            root->Clear();
            manager->RemoveTree(id, root);
        }
    }
};

TEST(WantTree, MinimalTree) {
    Fixture f;
    f.services.Define(43981);
    const std::string text =
        "<tree version=\"1\">"
        "<cJBPropertySetString><AnyUint32 key=\"id\" type=\"0xeb61e4f7\">7</AnyUint32></cJBPropertySetString>"
        "<wantNode>"
        "<ads key=\"age\" weight=\"5\" superZero=\"False\"/>"
        "<bool key=\"Adult\" value=\"True\"/>"
        "<range min=\"10\" max=\"20\" index=\"0\"/>"
        "<cJBPropertySetString>"
        "<AnyUint32 key=\"id\" type=\"0xeb61e4f7\">1</AnyUint32>"
        "<AnyUint32 key=\"wantID\" type=\"0xeb61e4f7\">43981</AnyUint32>"
        "<AnyBoolean key=\"regeneration\" type=\"0xcba908e1\">true</AnyBoolean>"
        "<AnySint32 key=\"lifetime\" type=\"0x0c264712\">3</AnySint32>"
        "</cJBPropertySetString>"
        "<children/>"
        "</wantNode>"
        "</tree>";
    ASSERT_TRUE(f.Read(text));
    cIQHWantTreeNode* root = f.manager->GetTree(7);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetID(), 1u);
    EXPECT_EQ(root->GetTreeID(), 7u);
    EXPECT_EQ(root->GetAdWeight(kQHWantAdAge), 5);
    EXPECT_TRUE(root->HasAd(kQHWantAdAge));
    EXPECT_FALSE(root->HasAd(kQHWantAdMood));
    EXPECT_TRUE(root->GetAgeFlag(0));
    int32_t min = 1, max = 1;
    EXPECT_FALSE(root->GetMoodRange(min, max));
    EXPECT_FALSE(root->GetPersonDataRange(min, max));
    EXPECT_TRUE(root->Regenerates());
    EXPECT_EQ(root->GetAdFrequency(), 10800);
    EXPECT_EQ(root->GetLifetime(), 0);
    root->GetScoreRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 100);
}

TEST(WantTree, ReadPropertiesTable) {
    struct Case {
        const char* what;
        std::string properties;
        int32_t subjectType;
        bool regeneration;
        int32_t lifetime;
        int32_t adFrequency;
    };
    const Case cases[] = {
        {"subject type from the definition", U32("wantID", 2), 4, false, 0, 0},
        {"subject type 6 is ignored", U32("wantID", 2) + U32("subjectType", 6), 0, false, 0, 0},
        {"subject type 5 is taken", U32("wantID", 2) + U32("subjectType", 5), 5, false, 0, 0},
        {"regeneration as unsigned -1", U32("wantID", 1) + U32("regeneration", 0xFFFFFFFF), 0, false, 0, 0},
        {"regeneration as unsigned 5", U32("wantID", 1) + U32("regeneration", 5), 0, true, 0, 0},
        {"ad frequency given", U32("wantID", 1) + Bool("regeneration", true) + S32("lifetime", 2) + S32("adFrequency", 1),
         0, true, 7200, 3600},
        {"lifetime saturates", U32("wantID", 1) + S32("lifetime", 1000000), 0, false, INT32_MAX, 0},
        {"negative lifetime saturates", U32("wantID", 1) + S32("lifetime", -1000000), 0, false, INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.services.Define(1);
        f.services.Define(2, 0, 0, 4);
        ASSERT_TRUE(f.Read(Tree(3, Node(c.properties))));
        cIQHWantTreeNode* root = f.manager->GetTree(3);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetSubjectType(), c.subjectType);
        EXPECT_EQ(root->Regenerates(), c.regeneration);
        EXPECT_EQ(root->GetLifetime(), c.lifetime);
        EXPECT_EQ(root->GetAdFrequency(), c.adFrequency);
    }
}

TEST(WantTree, ScoreOverride) {
    Fixture f;
    f.services.Define(1, 40, 6);
    ASSERT_TRUE(f.Read(Tree(1, Node(U32("wantID", 1) + S32("scoreOverride", 0), "",
                                    Node(U32("wantID", 1) + S32("scoreOverride", 0x42424242))))));
    cIQHWantTreeNode* root = f.manager->GetTree(1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetScore(), 0);
    ASSERT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(root->GetChildren()[0]->GetScore(), 40);
    EXPECT_EQ(root->GetChildren()[0]->GetInfluence(), 6);
    EXPECT_EQ(root->GetChildren()[0]->GetDepth(), 1);
    EXPECT_EQ(root->GetChildren()[0]->GetParent(), root);
}

TEST(WantTree, FlagsAndRangesUnderEachKind) {
    struct Case {
        const char* kind;
        const char* boolKey;
        int32_t flagKey;  // -1: the flag map takes nothing
        int which;        // 0 age, 1 aspiration, 3 personality
        bool (cIQHWantTreeNode::*range)(int32_t&, int32_t&);  // null: no range
    };
    const Case cases[] = {
        {"age", "Baby", 7, 0, nullptr},
        {"aspiration", "Wealth", 4, 1, nullptr},
        {"personality", "Playful", 7, 3, nullptr},
        {"mood", "Wealth", -1, 0, &cIQHWantTreeNode::GetMoodRange},
        {"relationship", "Adult", -1, 0, &cIQHWantTreeNode::GetRelationshipRange},
        {"aspirationScore", "Adult", -1, 0, &cIQHWantTreeNode::GetAspirationScoreRange},
        {"personData", "Adult", -1, 0, &cIQHWantTreeNode::GetPersonDataRange},
        {"unknown", "Adult", -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Fixture f;
        f.services.Define(1);
        const std::string inner = std::string("<ads key=\"") + c.kind + "\" weight=\"0x10\" superZero=\"True\"/>" +
                                  "<bool key=\"" + c.boolKey + "\" value=\"True\"/>" +
                                  "<range min=\"-3\" max=\"012\" index=\"4\"/>";
        ASSERT_TRUE(f.Read(Tree(1, Node(U32("wantID", 1), inner))));
        cIQHWantTreeNode* n = f.manager->GetTree(1);
        ASSERT_NE(n, nullptr);
        const bool known = std::string(c.kind) != "unknown";
        int32_t kind = -1;
        for (int32_t k = 0; k < kQHWantAdKindCount; ++k)
            if (n->GetAdWeight(k) == 16)
                kind = k;
        EXPECT_EQ(kind >= 0, known);
        if (kind >= 0) {
            EXPECT_TRUE(n->GetSuperZero(kind));
        }
        if (c.flagKey >= 0) {
            const bool set = c.which == 0   ? n->GetAgeFlag(c.flagKey)
                             : c.which == 1 ? n->GetAspirationFlag(c.flagKey)
                                            : n->GetPersonalityFlag(c.flagKey);
            EXPECT_TRUE(set);
        } else {
            EXPECT_FALSE(n->GetAgeFlag(0));
            EXPECT_FALSE(n->GetAspirationFlag(4));
        }
        int32_t min = 0, max = 0;
        if (c.range) {
            EXPECT_TRUE((n->*c.range)(min, max));
            EXPECT_EQ(min, -3);
            EXPECT_EQ(max, 10);  // octal
            if (c.range == &cIQHWantTreeNode::GetPersonDataRange) {
                EXPECT_EQ(n->GetPersonDataIndex(), 4);
            }
        }
        EXPECT_FALSE(n->GetMoodRange(min, max) && c.range != &cIQHWantTreeNode::GetMoodRange);
    }
}

TEST(WantTree, DroppedNodeChildBecomesRootAndSecondTreeRefused) {
    Fixture f;
    f.services.Define(1);
    // Tree 5: the root's want is unknown, so the root goes with its ads and
    // its child is offered as the root of tree 5.
    ASSERT_TRUE(f.Read(Tree(5, Node(U32("id", 10) + U32("wantID", 99), "<ads key=\"age\" weight=\"3\"/>",
                                    Node(U32("id", 11) + U32("wantID", 1))))));
    cIQHWantTreeNode* root = f.manager->GetTree(5);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetID(), 11u);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetAdWeight(kQHWantAdAge), 0);
    // A second document of tree 5 is refused whole.
    ASSERT_TRUE(f.Read(Tree(5, Node(U32("id", 12) + U32("wantID", 1)))));
    EXPECT_EQ(f.manager->GetTree(5)->GetID(), 11u);
    EXPECT_EQ(f.manager->GetTreeMap().size(), 1u);
}

TEST(WantTree, IgnoredRegions) {
    Fixture f;
    f.services.Define(1);
    const std::string editor = "<editorValues><editorValues/><wantNode><cJBPropertySetString>" + U32("wantID", 1) +
                               "</cJBPropertySetString></wantNode></editorValues>";
    ASSERT_TRUE(f.Read(Tree(1, editor + Node(U32("id", 2) + U32("wantID", 1), editor + "<comment>x</comment>"))));
    cIQHWantTreeNode* root = f.manager->GetTree(1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetID(), 2u);
    EXPECT_TRUE(root->GetChildren().empty());
}

TEST(WantTree, DeepNestingStopsAt256AndClearsWithoutRecursion) {
    Fixture f;
    f.services.Define(1);
    std::string open, close;
    const int depth = 20000;
    for (int i = 0; i < depth; ++i) {
        open += "<wantNode><cJBPropertySetString>" + U32("wantID", 1) + "</cJBPropertySetString><children>";
        close += "</children></wantNode>";
    }
    ASSERT_TRUE(f.Read(Tree(1, open + close)));
    cIQHWantTreeNode* node = f.manager->GetTree(1);
    int levels = 0;
    while (node) {
        ++levels;
        node = node->GetChildren().empty() ? nullptr : node->GetChildren()[0];
    }
    EXPECT_EQ(levels, 256);
}

TEST(WantTree, BadIntegerAttributesAreIgnored) {
    Fixture f;
    f.services.Define(1);
    const std::string inner = "<ads key=\"mood\" weight=\"4294967296\"/><range min=\"0x7fffffff\" max=\"-2147483649\"/>";
    ASSERT_TRUE(f.Read(Tree(1, Node(U32("wantID", 1), inner))));
    cIQHWantTreeNode* n = f.manager->GetTree(1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetAdWeight(kQHWantAdMood), 0);
    int32_t min = 0, max = 0;
    EXPECT_TRUE(n->GetMoodRange(min, max));
    EXPECT_EQ(min, INT32_MAX);
    EXPECT_EQ(max, 0);
}

TEST(WantTree, MatchesEventBySubjectType) {
    struct Case {
        int32_t subjectType;
        const char* op;
        uint32_t objectField;
        uint32_t integerField;
        sQHWantSubject event;
        bool matches;
    };
    const Case cases[] = {
        {0, "Equals", 0, 3, {0, 0, 3}, true},
        {0, "Equals", 0, 3, {0, 0, 4}, false},
        {1, "Less_Then", 0, 3, {1, 5, 2}, true},
        {1, "Greater_Then", 0, 3, {1, 5, 2}, false},
        {1, "Less_Then_Or_Equals", 0, 3, {1, 5, 3}, true},
        {1, "Greater_Then_Or_Equals", 0, 3, {1, 5, 0x10002}, false},  // low 16 bits: 2
        {0, nullptr, 0, 3, {0, 0, 99}, true},
        {2, "Equals", 9, 0, {2, 9, 0}, true},
        {2, "Equals", 9, 0, {2, 8, 0}, false},
        {2, "Equals", 9, 0, {2, 0, 0}, true},
        {3, nullptr, 40, 0, {2, 100, 0}, true},   // object 100 is of category 40
        {3, nullptr, 40, 0, {2, 101, 0}, false},  // other category
        {3, nullptr, 40, 0, {2, 102, 0}, false},  // no object
        {3, "Equals", 40, 5, {3, 40, 1}, true},   // category: no integer test
        {3, "Equals", 40, 5, {3, 41, 5}, false},
        {4, nullptr, 7, 0, {4, 0x10007, 0}, true},
        {4, nullptr, 7, 2, {4, 7, 3}, false},
        {5, nullptr, 7, 0, {5, 0x10007, 0}, false},
        {6, nullptr, 0, 0x10003, {6, 1, 0x10003}, true},
        {6, nullptr, 0, 0x10003, {6, 1, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subjectType << " " << (c.op ? c.op : "-") << " " << c.event.id << " "
                                        << c.event.value);
        Fixture f;
        f.services.objectCategories = {{100, 40}, {101, 41}};
        // Type 6 comes only from the definition: the property takes 0 to 5.
        f.services.Define(1, 0, 0, c.subjectType == 6 ? 6 : 0, c.op);
        const std::string type = c.subjectType == 6 ? "" : U32("subjectType", c.subjectType);
        ASSERT_TRUE(f.Read(Tree(1, Node(U32("wantID", 1) + type +
                                        U32("objectField", c.objectField) + U32("integerField", c.integerField)))));
        cIQHWantTreeNode* n = f.manager->GetTree(1);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->MatchesEvent(1, c.event), c.matches);
        EXPECT_FALSE(n->MatchesEvent(2, c.event));
    }
}

}  // namespace wanttreetests
