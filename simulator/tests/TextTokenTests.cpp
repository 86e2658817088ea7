// The text token rules against a small world of names, and the binding to a
// real object instance.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "simulator/behaviour/h/QHTextTokens.h"
#include "simulator/behaviour/h/QHVMError.h"

namespace texttokentests {

class cFakeSource final : public cQHTextTokenSource {
public:
    bool frame = true;
    std::vector<int16_t> locals;
    int16_t subject = 7;
    bool mePerson = true;
    std::map<int16_t, std::vector<std::string>> neighbours{{7, {"Bob", "Bob", "Newbie"}},
                                                          {8, {"Betty", "Betty", ""}}};
    std::map<int16_t, int32_t> neighbourFamily{{7, 3}};
    std::map<int32_t, std::string> families{{3, "Newbie"}};
    std::map<int32_t, std::string> lots{{20, "Elm Street"}};
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::string> texts;
    std::map<int16_t, std::string> objects{{5, "Chair"}, {7, "Bob Newbie"}};
    std::vector<int16_t> attributes{0, 5};
    int16_t pairFirst = 0, pairSecond = 0;
    std::string property;

    bool HasFrame() override { return frame; }
    int32_t GetLocalCount() override { return static_cast<int32_t>(locals.size()); }
    int16_t GetLocal(int32_t i) override { return locals.at(static_cast<std::size_t>(i)); }
    int16_t GetSubject() override { return subject; }
    bool HasNeighbour(int16_t id) override { return neighbours.count(id) != 0; }
    bool GetNeighbourText(int16_t id, int32_t which, std::string& out) override {
        auto it = neighbours.find(id);
        if (it == neighbours.end())
            return false;
        out = it->second.at(static_cast<std::size_t>(which));
        return true;
    }
    bool GetNeighbourFamily(int16_t id, int32_t& family) override {
        auto it = neighbourFamily.find(id);
        return it != neighbourFamily.end() && (family = it->second, true);
    }
    void SetNeighbourOutputs(int16_t id) override { pairFirst = id; }
    bool GetFamilyName(int32_t f, std::string& out) override { return Find(families, f, out); }
    bool GetFamilyAssets(int32_t f, int32_t& out) override { return f == 3 && (out = 20000, true); }
    bool GetFamilySecondValue(int32_t f, int16_t& out) override { return f == 3 && (out = 44, true); }
    bool GetFamilyLot(int32_t f, int32_t& lot) override { return f == 3 && (lot = 20, true); }
    void SetFamilyOutput(int16_t v) override { pairSecond = v; }
    bool GetNeighbourhoodName(int32_t i, std::string& out) override { return i == 1 && (out = "Pleasant", true); }
    bool GetPrimaryNeighbourhoodName(std::string& out) override { return (out = "Main", true); }
    bool GetLotName(int32_t lot, std::string& out) override { return Find(lots, lot, out); }
    bool GetGroupName(int32_t g, std::string& out) override { return g == 2 && (out = "Club", true); }
    bool GetInventoryTokenGuid(bool family, int32_t owner, bool counted, int32_t position, uint32_t& guid) override {
        // Owner 7's counted list holds 0x100 at position 0, the singular list
        // 0x200; family 3's the same plus 0x1000.
        if (position != 0 || (family ? owner != 3 : owner != 7))
            return false;
        guid = (counted ? 0x100u : 0x200u) + (family ? 0x1000u : 0u);
        return true;
    }
    bool GetCatalogText(uint32_t guid, bool description, std::string& out) override {
        char text[32];
        std::snprintf(text, sizeof text, "%s%X", description ? "desc" : "item", guid);
        out = text;
        return true;
    }
    bool GetMyName(std::string& out) override { return (out = "Lamp", true); }
    bool IsMePerson() override { return mePerson; }
    int16_t GetMyNeighbourId() override { return 7; }
    bool GetObjectDisplayName(int16_t id, std::string& out) override { return Find(objects, id, out); }
    bool GetObjectCatalogName(int16_t id, std::string& out) override {
        return objects.count(id) && (out = "Catalog " + objects[id], true);
    }
    bool GetObjectGroup(int16_t id, int32_t which, uint32_t& group, bool& exists) override {
        exists = objects.count(id) != 0;
        if (!exists || (which == 2 && id == 5))  // the chair has no semi-global record
            return false;
        group = which == 2 ? 0x22u : 0x11u;
        return true;
    }
    bool IsPersonObject(int16_t id) override { return id == 7; }
    void SetObjectOutput(int16_t id) override { pairFirst = static_cast<int16_t>(-id); }
    bool GetStackObjectAttribute(int32_t index, int16_t& value) override {
        if (index < 0 || index >= static_cast<int32_t>(attributes.size()))
            return false;
        value = attributes[static_cast<std::size_t>(index)];
        return true;
    }
    bool GetWantText(int16_t, bool fear, bool help, int32_t entry, std::string& out) override {
        if (entry != 0)
            return false;
        out = std::string(fear ? "fear" : "want") + (help ? " help" : " text");
        return true;
    }
    bool FormatPropertyValue(const std::string& name, std::string& out) override {
        return name == "Speed" && (out = "fast", true);
    }
    bool GetLocalizedText(uint32_t table, uint32_t index, uint32_t group, std::string& out) override {
        auto it = texts.find({table, index, group});
        return it != texts.end() && (out = it->second, true);
    }
    std::string FormatNumber(int32_t v) override { return "#" + std::to_string(v); }
    std::string FormatHour(int32_t h) override { return std::to_string(h) + "h"; }
    std::string ComposeFullName(const std::string& first, const std::string& last) override {
        return last.empty() ? first : first + " " + last;
    }

private:
    template <class K>
    static bool Find(const std::map<K, std::string>& map, K key, std::string& out) {
        auto it = map.find(key);
        return it != map.end() && (out = it->second, true);
    }
};

std::string Expand(cFakeSource& source, std::string text) {
    QHExpandTextTokens(text, source);
    return text;
}

TEST(TextTokens, RulesTable) {
    struct Case {
        const char* text;
        std::vector<int16_t> locals;
        const char* expected;
    };
    const Case cases[] = {
        {"$Me", {}, "Lamp"},
        {"$Me:3 is here", {}, "Lamp:3 is here"},  // a suffix after a token without numbers stays
        {"$money:0", {4, 5}, "#20"},              // letter case does not matter
        {"$Money:1", {0, 5, 3}, "#15"},
        {"$Money:1", {0, 5}, "$Money:1"},  // local 2 is missing
        {"$Money:0", {6, 0}, "#6"},
        {"$Cash:0", {7, 2}, "#20007"},
        {"$Local:3:x", {0, 0, 0, 5}, "#5x"},  // the second colon is consumed without digits
        {"$Local::5", {1}, "$Local::5"},      // no first number
        {"$Local:", {1}, "$Local:"},
        {"$Local:99", {1}, "$Local:99"},
        {"$Local:99999999999", {1}, "$Local:99999999999"},  // saturates, still out of range
        {"$TimeLocal:0", {23}, "23h"},
        {"$TimeLocal:0", {24}, "$TimeLocal:0"},
        {"$TimeLocal:0", {-1}, "$TimeLocal:0"},
        {"$Attrib:1", {}, "#5"},
        {"$Attrib:2", {}, "$Attrib:2"},
        {"$NameAttrib:1", {}, "Chair"},
        {"$NameAttrib:0", {}, "$NameAttrib:0"},  // attribute 0 is no object
        {"$NameLocal:0", {5}, "Chair"},
        {"$CatalogLocal:0", {5}, "Catalog Chair"},
        {"$CatalogLocal:0", {0}, "$CatalogLocal:0"},
        {"$Neighbor and $LastName", {}, "Bob and Newbie"},
        {"$NeighborLocal:0", {8}, "Betty"},
        {"$NeighborLocal:0", {9}, "BobLocal:0"},  // left, then matched by "$Neighbor"
        {"$NeighborhoodLocal:0", {1}, "Pleasant"},
        {"$PrimaryNeighborhood", {}, "Main"},
        {"$Family", {}, "Newbie"},
        {"$FamilyAssets:0", {3}, "#20000"},
        {"$FamilyAssets:0", {4}, "NewbieAssets:0"},  // left, then matched by "$Family"
        {"$FullName", {}, "Bob Newbie"},
        {"$FullNameLocal:0", {8}, "Betty"},
        {"$FullNameLocal:0", {99}, "Bob Newbie"},  // nobody: the subject's neighbour
        {"$LotNameLocalByLotId:0", {20}, "Elm Street"},
        {"$LotNameLocal:0", {7}, "Elm Street"},
        {"$LotNameLocal:0", {8}, "$LotNameLocal:0"},  // no family
        {"$GroupName:0", {2}, "Club"},
        {"$TokenPersonalCountedLocalName:0:1", {7, 1}, "item100"},
        {"$TokenPersonalSingularLocalDesc:0:1", {7, 1}, "desc200"},
        {"$TokenPersonalCountedLocalName:0:1", {8, 1}, "$TokenPersonalCountedLocalName:0:1"},
        {"$TokenPersonalCountedLocalName:0:1", {7, 0}, "$TokenPersonalCountedLocalName:0:1"},  // position 0
        {"$TokenFamilyCountedLocalName:0:1", {3, 1}, "item1100"},
        {"$TokenFamilySingularLocalDesc:0:1", {3, 1}, "desc1200"},
        {"$TokenNameLocal:0", {1}, "item200"},
        {"$WantDescriptionLocal:0:1", {7, 0}, "want text"},
        {"$FearHelpTextLocal:0:1", {7, 0}, "fear help"},
        {"$WantHelpTextLocal:0:1", {5, 0}, "$WantHelpTextLocal:0:1"},  // not a person
        {"$Object", {}, "Bob Newbie"},
        {"$PrivateString:0:1", {300, 2}, "private"},
        {"$SemiGlobalString:0:1", {300, 2}, "semi"},
        {"$GlobalString:0:1", {300, 2}, "global"},
        {"$BehaviorString:0:1", {300, 2}, "behaviour"},
        {"$AspirationString:0:1", {300, 2}, "aspiration"},
        {"$PropertyGlobalString:0:1", {301, 1}, "fast"},
        {"$PropertyGlobalString:0:1", {301, 2}, "$PropertyGlobalString:0:1"},  // not a property
        {"$JobTitle:0:1", {0, 5}, "Cook"},
        {"$SkillName:0", {4}, "Cooking"},
        {"$SkillName:0", {0}, "$SkillName:0"},
        {"$DayLocal:0", {1}, "Monday"},
        {"$DayFlags:0", {65}, "Monday, Sunday"},
        {"[$DayFlags:0]", {128}, "[]"},
        {"$WordPoints:0", {1}, "point"},
        {"$WordPoints:0", {3}, "points"},
        {"$WordPoints:0", {5}, "many points"},
        {"$Local:0 $Local:0", {1}, "#1 #1"},
    };
    for (const Case& c : cases) {
        cFakeSource source;
        source.locals = c.locals;
        source.texts = {{{300, 2, 0x11}, "private"},
                        {{300, 2, 0x22}, "semi"},
                        {{300, 2, kQHTokenGroupGlobal}, "global"},
                        {{300, 2, kQHTokenGroupBehaviour}, "behaviour"},
                        {{300, 2, kQHTokenGroupShared}, "aspiration"},
                        {{301, 1, kQHTokenGroupGlobal}, "Speed"},
                        {{301, 2, kQHTokenGroupGlobal}, "Nothing"},
                        {{147, 1, 0x11}, "Cook"},
                        {{203, 4, kQHTokenGroupShared}, "Cooking"},
                        {{153, 1, kQHTokenGroupShared}, "Sunday"},
                        {{153, 2, kQHTokenGroupShared}, "Monday"},
                        {{204, 1, kQHTokenGroupWords}, "point"},
                        {{204, 2, kQHTokenGroupWords}, "points"},
                        {{204, 3, kQHTokenGroupWords}, "many points"}};
        EXPECT_EQ(Expand(source, c.text), c.expected) << c.text;
    }
}

TEST(TextTokens, OutputsAndMissingData) {
    cFakeSource source;
    EXPECT_EQ(Expand(source, "$Neighbor of $Family"), "Bob of Newbie");
    EXPECT_EQ(source.pairFirst, 7);
    EXPECT_EQ(source.pairSecond, 44);

    // An object without a semi-global record gives an empty text; a missing
    // object leaves the token.
    cFakeSource chair;
    chair.subject = 5;
    chair.locals = {300, 2};
    EXPECT_EQ(Expand(chair, "[$SemiGlobalString:0:1]"), "[]");
    chair.subject = 6;
    EXPECT_EQ(Expand(chair, "[$PrivateString:0:1]"), "[$PrivateString:0:1]");

    // Without a frame nothing that reads locals expands.
    cFakeSource noFrame;
    noFrame.frame = false;
    noFrame.locals = {1};
    EXPECT_EQ(Expand(noFrame, "$Local:0 $Me"), "$Local:0 Lamp");
}

TEST(TextTokens, SelfExpansionAndLengthCap) {
    // A name that holds its own token expands once, not without end.
    cFakeSource source;
    source.objects[7] = "$Object$Object";
    EXPECT_EQ(Expand(source, "$Object!"), "$Object$Object!");

    // Texts inserted earlier may hold later tokens, but never past the cap.
    cFakeSource big;
    big.neighbours[7] = {std::string(40000, 'x') + "$Me", "a", "b"};
    const std::string out = Expand(big, "$Neighbor $Neighbor");
    EXPECT_LE(out.size(), kQHMaxExpandedTextLength);
    EXPECT_EQ(out.substr(out.size() - 10), " $Neighbor");
    EXPECT_EQ(out.find("$Me"), std::string::npos);
}

TEST(TextTokens, TokenNameLocalNeedsAPerson) {
    cFakeSource source;
    source.mePerson = false;
    source.locals = {1};
    std::string text = "$Me has $TokenNameLocal:0";
    try {
        QHExpandTextTokens(text, source);
        FAIL() << "no error";
    } catch (const cQHVMError& error) {
        EXPECT_EQ(error.GetCode(), 28);
    }
    EXPECT_EQ(text, "$Me has $TokenNameLocal:0");  // nothing stored
}

TEST(TextTokens, MatchReadsNumbers) {
    const sQHTokenMatch m = QHFindTextTokenWithNumbers("ab$LOCAL:12:3x", "$Local", 0);
    EXPECT_EQ(m.position, 2);
    EXPECT_EQ(m.length, 11u);
    EXPECT_EQ(m.first, 12);
    EXPECT_EQ(m.second, 3);
    EXPECT_EQ(QHFindTextTokenWithNumbers("$Loc", "$Local", 0).position, -1);
    EXPECT_EQ(QHFindTextTokenWithNumbers("$Local", "$Local", 7).position, -1);
}

}  // namespace texttokentests
