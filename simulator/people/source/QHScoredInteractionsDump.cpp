// The scored-interactions dump: everything about a person's last search of
// its next action, as a tab-separated file a spreadsheet opens, for tuning
// autonomy while testing cheats are on.
#include <cstdio>
#include <string>
#include <vector>

#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHBehaviourDumps.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/people/source/QHPeopleShared.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/behaviour/h/QHVMServices.h"

namespace {

constexpr const char* kMotiveNames[16] = {"Thirst",  "Mental",  "Memories", "Mood",      "MetaMood", "Energy",
                                          "Comfort", "Food",    "Hygiene",  "Bladder",   "unused",   "Alertness",
                                          "SocialPri", "Environ", "SocialPub", "Fun"};
constexpr const char* kModifierNames[23] = {"None",     "Nice",     "Grouchy",   "Active",   "Lazy",     "Generous",
                                            "Selfish",  "Playful",  "Serious",   "Outgoing", "Shy",      "Neat",
                                            "Sloppy",   "Cleaning", "Cooking",   "Social",   "Repair",   "Gardening",
                                            "Music",    "Creative", "Literacy",  "Physical", "Logic"};
constexpr const char* kRelationshipFlags[8] = {"Crush", "Love",  "Engaged",      "Married",
                                               "Friend", "Best Friend", "Going Steady", "Enemy"};
constexpr const char* kFamilyRelations[10] = {"none",        "Parent", "Child",       "Sibling", "GrandParent",
                                              "GrandChild",  "Uncle/Aunt", "Nephew/Niece", "Cousin", "Spouse"};
constexpr int32_t kPersonLevel = 36;
constexpr int32_t kAdSlots = 16;

// The columns both blocks share, then their own.
const char* const kScoredColumns[] = {"Number",         "Object Name",           "Tree Name",  "Interaction Name",
                                      "Score",          "Raw Score",             "TreeTab index", "Object ID",
                                      "Distance",       "Level of Obj",          "OE Attenuation", "Calc'd Attenuation",
                                      "Stack var 0",    "OwnershipBias",         "AutonomyBiasMultiplier", "Dynamic?",
                                      "Memoried?",      "Checked?",              "motives being checked"};
const char* const kFailedColumns[] = {"Number",         "Object Name",           "Tree Name",  "Interaction Name",
                                      "Score",          "Raw Score",             "TreeTab index", "Object ID",
                                      "Distance",       "Level of Obj",          "OE Attenuation", "Calc'd Attenuation",
                                      "Stack var 0",    "OwnershipBias",         "Autonomy Bias Multiplier",
                                      "Dynamic?",       "Memoried?",             "motives being checked", "Reason"};

// Floats as a standard stream writes them by default: six significant
// digits.
std::string Default(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

const char* YesNo(bool on) { return on ? "Yes" : "No"; }

class cWriter {
public:
    explicit cWriter(std::FILE* file) : mFile(file) {}
    void Text(const char* text) { std::fputs(text, mFile); }
    void Cell(const std::string& text) {
        std::fputs(text.c_str(), mFile);
        std::fputc('\t', mFile);
    }
    void Fixed(float value) {
        std::fprintf(mFile, "%.10f\t", static_cast<double>(value));
    }
    void Int(int32_t value) { std::fprintf(mFile, "%d\t", value); }
    void Line() { std::fputc('\n', mFile); }

private:
    std::FILE* mFile;
};

// The value row of one candidate, without the reason.
void ValueRow(cWriter& w, int32_t n, const sQHScoredDebug& d, bool withChecked) {
    const sQHScoredCandidate& c = d.candidate;
    cIQHObjectManager* module = QHGetObjectManager();
    cIQHObjectInstance* object = module ? module->GetLiveObject(c.objectId) : nullptr;
    std::string objectName = "0";
    std::string treeName = "???";
    if (object) {
        cXKString name;
        object->GetName(name);
        objectName = name.CStr();
        treeName.clear();
        cIQHTreeTable* table = object->GetTreeTable(0);
        cIQHTreeTableEntry* entry = table ? table->FindEntryByIndex(c.index) : nullptr;
        cIQHTreeFinder* finder = object->GetTreeSource();
        if (entry && finder) {
            cXKString tree;
            finder->GetTreeName(entry->GetActionTree(), tree);
            treeName = tree.CStr();
        }
    }
    w.Int(n);
    w.Cell(objectName);
    w.Cell(treeName);
    w.Cell(c.label);
    w.Fixed(c.score);
    w.Fixed(c.raw);
    w.Int(c.index);
    w.Int(c.objectId);
    w.Fixed(c.distance);
    w.Int(d.objectLevel);
    w.Fixed(c.attenuationValue);
    w.Fixed(d.attenuation);
    w.Int(c.parameters[0]);
    w.Cell(Default(d.ownership));
    w.Cell(Default(d.social));
    w.Cell(YesNo(c.parameters[3] != -1));
    w.Cell(YesNo(d.memory != 1.0f));
    if (withChecked)
        w.Cell(YesNo(d.checked));
    for (int32_t m = 0; m < 16; ++m)
        if (d.motiveMask >> m & 1u)
            w.Cell(kMotiveNames[m]);
}

void AdRows(cWriter& w, const sQHScoredDebug& d) {
    w.Text("Motive Ads");
    for (const char* name : kMotiveNames) {
        w.Text("\t");
        w.Text(name);
    }
    w.Line();
    const auto slots = static_cast<int32_t>(d.ads.size());
    for (const char* row : {"Min", "Max", "Personality"}) {
        w.Text(row);
        for (int32_t i = 0; i < kAdSlots; ++i) {
            w.Text("\t");
            if (i >= slots) {
                w.Text("0.0");
                continue;
            }
            const sQHScoredDebug::sAd& ad = d.ads[static_cast<std::size_t>(i)];
            if (row[0] == 'M' && row[1] == 'i') {
                w.Text(std::to_string(ad.min).c_str());
            } else if (row[0] == 'M') {
                w.Text(std::to_string(int32_t{ad.min} + ad.range).c_str());
            } else {
                const bool known = ad.personality >= 0 && ad.personality < 23;
                w.Text(known ? kModifierNames[ad.personality] : "");
                w.Text(", ");
            }
        }
        w.Line();
    }
}

void RelationshipRow(cWriter& w, const sQHScoredDebug& d) {
    if (d.relationshipFlags == -1)
        return;
    std::string flags;
    for (int32_t bit = 0; bit < 8; ++bit)
        if (d.relationshipFlags >> bit & 1) {
            if (!flags.empty())
                flags += ", ";
            flags += kRelationshipFlags[bit];
        }
    if (flags.empty())
        flags = "No Settings";
    const bool family = d.familyRelation >= 0 && d.familyRelation <= 9;
    std::string text = "Relationship Info\tSTR = " + std::to_string(d.shortTerm) +
                       "\tLTR = " + std::to_string(d.longTerm) + "\tUI Bits = " + flags +
                       "\tFamily Bits = " + (family ? kFamilyRelations[d.familyRelation] : "No Settings") + "\n";
    w.Text(text.c_str());
}

}  // namespace

bool cQHPerson::DumpScoredInteractions() {
    if (!QHPeopleTestingCheats())
        return false;
    cXKString name;
    GetName(name);
    cIQHSimulator* simulator = QHGetSimulator();
    const auto tick = static_cast<int32_t>(simulator ? simulator->GetTickCount() : 0);
    // The name only ever becomes one component of a file in the working
    // folder.
    const std::string safe = QHSafeFileComponent({name.CStr(), name.Length()});
    char fileName[128];
    std::snprintf(fileName, sizeof fileName, "%s%03d_ScoredInteractions_%d.xls", safe.c_str(), GetObjectId(), tick);
    std::FILE* file = std::fopen(fileName, "w");
    if (!file)
        return false;
    cWriter w(file);
    w.Text("Scored Interactions\n");
    w.Text(("Name\t" + std::string(name.CStr()) + "\n").c_str());
    w.Text(("ID\t" + std::to_string(GetObjectId()) + "\n").c_str());
    w.Text(("Base Happy\t" + Default(mBaseMood) + "\n").c_str());
    w.Text(("Ticks\t" + std::to_string(mFbaTime) + "\n").c_str());
    w.Text(("Level\t" + std::to_string(GetPersonData(kPersonLevel)) + "\n").c_str());
    w.Text(mChosen ? "Result\tsucceeded\n" : "Result\tfailed\n");
    w.Text(("Check Trees\t" + std::to_string(mSearchChecks) + " / " + std::to_string(mPassed.size()) + "\n").c_str());
    w.Line();
    w.Text("               ");
    for (const char* motive : kMotiveNames) {
        w.Text("\t");
        w.Text(motive);
    }
    w.Line();
    auto motiveRow = [&](const char* title, auto value) {
        w.Text(title);
        for (int32_t m = 0; m < 16; ++m)
            w.Text(("\t" + Default(value(m))).c_str());
        w.Line();
    };
    motiveRow("Motives at FBA time", [&](int32_t m) { return mMotivesAtSearch[m]; });
    motiveRow("Current Motives", [&](int32_t m) { return GetMotive(m); });
    motiveRow("Motives Curves", [&](int32_t m) { return mWeightsAtSearch[m]; });

    int32_t n = 0;
    for (const sQHScoredDebug& d : mPassed) {
        w.Line();
        for (const char* column : kScoredColumns)
            w.Cell(column);
        w.Line();
        ValueRow(w, n++, d, true);
        w.Line();
        AdRows(w, d);
        RelationshipRow(w, d);
    }
    w.Line();
    w.Text("Failed Interactions\n");
    n = 0;
    for (const sQHScoredDebug& d : mFailed) {
        for (const char* column : kFailedColumns)
            w.Cell(column);
        w.Line();
        ValueRow(w, n++, d, false);
        w.Text(d.reason & 0x4    ? "Failed Check Tree"
               : d.reason & 0x10 ? "Removed because of dynamic interactions"
                                 : "Score zero or attenuation below minScore");
        w.Line();
    }
    std::fclose(file);
    return true;
}
