// The scored-wants dump (a person's wants and fears, every candidate the
// trees offer now with its score factors, and optionally the history, as a
// CSV file) and the "dumpWants" console command that drives it and the
// other debugging operations.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommand.h"
#include "framework/io/h/XKTextFile.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/behaviour/h/QHBehaviourDumps.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPersonServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

void ReleaseRow(QHWantInstanceList& row) {
    for (cIQHWantInstance* want : row)
        if (want)
            want->Release();
    row.clear();
}

void CopyRow(const QHWantInstanceList& from, QHWantInstanceList& to, size_t least) {
    to.clear();
    for (cIQHWantInstance* want : from) {
        if (want)
            want->AddRef();
        to.push_back(want);
    }
    if (to.size() < least)
        to.resize(least, nullptr);
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

std::string Int(int64_t v) {
    return std::to_string(v);
}

std::string Quoted(const std::string& text) {
    if (text.empty())
        return text;
    std::string out = "\"";
    for (char c : text) {
        out.push_back(c);
        if (c == '"')
            out.push_back('"');
    }
    return out + "\"";
}

const char* StageName(int32_t stage) {
    switch (stage) {
    case kQHLifeStageAdult: return "Adult";
    case kQHLifeStageChild: return "Child";
    case kQHLifeStageToddler: return "Toddler";
    case kQHLifeStageTeen: return "Teen";
    case kQHLifeStageElder: return "Elder";
    case kQHLifeStageBaby: return "Baby";
    default: return "unknown";
    }
}

const char* AspirationName(int32_t bit) {
    switch (bit) {
    case 1: return "Romance";
    case 2: return "Family";
    case 4: return "Fortune";
    case 16: return "Popularity";
    case 32: return "Knowledge";
    case 64: return "Grow Up";
    case 128: return "Pleasure Seeker";
    case 256: return "Grilled Cheese";
    default: return "unknown";
    }
}

const char* const kColumns[] = {
    "want ID", "want category", "subject type", "subject ID", "subject name", "rel", "number", "op",
    "description", "achievement", "purged", "in panel", "priority", "CT", "chosen", "treeID", "node ID", "min",
    "max", "elapsed", "lifetime", "predecessor", "age wt", "age %", "asp wt", "asp %", "mood wt", "mood %",
    "pers wt", "pers %", "rel wt", "rel %", "score wt", "score %", "data wt", "data %", "data index", "excluded",
    "factors %", "base priority", "lifetime %"};

enum class eRow { kCurrent, kCandidate, kHistory };

std::string ObjectName(cIQHObjectInstance* object) {
    cXKString name;
    if (object)
        object->GetName(name);
    return name.CStr() ? name.CStr() : "";
}

}  // namespace

std::string QHWantPersonName(int16_t personId) {
    cQHPersonRef person(personId);
    if (person.GetPerson())
        return ObjectName(person.GetPerson()->GetPerson());
    cXKString name;
    cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry();
    if ((registry && registry->GetNeighbourName(personId, name)) ||
        (person.GetRecord() && person.GetRecord()->GetFullName(name)))
        return name.CStr() ? name.CStr() : "";
    return {};
}

std::string QHFormatWantFixed(double value) {
    if (std::isnan(value))
        return "0";
    const bool negative = value < 0;
    double a = std::fabs(value);
    double whole = std::floor(a);
    std::string out = negative ? "-" : "";
    if (whole >= 1.8e19) {
        out += "18446744073709551615";
        return out;
    }
    out += std::to_string(static_cast<uint64_t>(whole));
    double fraction = a - whole;
    if (fraction <= 0)
        return out;
    std::string digits;
    // The fraction's leading zeros, then at most four digits, cut.
    for (int zeros = 0; fraction * 10 < 1 && zeros < 64; ++zeros) {
        fraction *= 10;
        digits.push_back('0');
    }
    std::string significant;
    for (int i = 0; i < 4; ++i) {
        fraction *= 10;
        const int digit = std::clamp(static_cast<int>(fraction), 0, 9);
        significant.push_back(static_cast<char>('0' + digit));
        fraction -= digit;
    }
    while (!significant.empty() && significant.back() == '0')
        significant.pop_back();
    if (significant.empty())
        return out;
    return out + "." + digits + significant;
}

std::string cQHWantSimulator::DumpFileName(int16_t personId, bool historyName) {
    const std::string name = QHWantPersonName(personId);
    char tail[64];
    if (historyName) {
        std::snprintf(tail, sizeof tail, "%03d_ScoredWants.dwh", static_cast<int>(personId));
    } else {
        cIQHWantStore* history = GetWantHistory(personId);
        std::snprintf(tail, sizeof tail, "%03d_ScoredWants_%d.csv", static_cast<int>(personId),
                      history ? history->GetCounter() : 0);
    }
    return QHSafeFileComponent(name) + tail;
}

void cQHWantSimulator::DumpScoredWants(int16_t personId, bool includeHistory, bool dwhName, bool repeat) {
    mRepeatDump = repeat;
    mRepeatDumpHistory = repeat && includeHistory;
    mRepeatDumpDwh = repeat && dwhName;
    if (personId == 0)
        return;
    FlushWantRefresh();
    ForgetSnapshots();
    cQHPersonRef context(personId);
    cIQHWantStore* history = GetWantHistory(personId);
    if (!history)
        return;

    QHWantInstanceList wants, fears, trialWants, trialFears;
    CopyRow(GetWants(personId), wants, 4);
    CopyRow(GetFears(personId), fears, 3);
    trialWants.assign(wants.size(), nullptr);
    trialFears.assign(fears.size(), nullptr);

    // A re-roll into empty rows shows what the trees would choose now.
    ClearRefreshMachine();
    mMode = 0;
    mCurrent = context;
    mCurrentHistory = history;
    mCurrentClock = history->Advance();
    mTrialWants.assign(wants.size(), nullptr);
    mTrialFears.assign(fears.size(), nullptr);
    while (!GatherWantCandidates(100)) {
    }
    ScoreAndSortCandidates(context, mCandidates);
    SelectWants(context, mCandidates, trialWants, trialFears, true, true, false);
    QHWantInstanceList candidates;
    CopyRow(mCandidates, candidates, 0);
    QHWantInstanceList entries;
    if (includeHistory) {
        history->Collect(entries, true);
        std::stable_sort(entries.begin(), entries.end(),
                         [](cIQHWantInstance* a, cIQHWantInstance* b) { return a->GetStamp() < b->GetStamp(); });
    }
    ClearRefreshMachine();

    const int32_t clock = history->Advance();
    const std::string path = DumpFileName(personId, dwhName);
    cJBRefPtr<cXKTextFile> file(new cXKTextFile(path.c_str()));
    if (file->Open(kJBFileAccessWrite, kJBFileCreateAlways, kJBFileShareRead)) {
        const int16_t* data = context.GetData();
        auto word = [&](int32_t i) { return data ? static_cast<int32_t>(data[i]) : 0; };
        const int32_t stage = LifeStageOfAge(word(kQHWordAge));
        const std::string name = QHWantPersonName(personId);
        file->Printf("Scored Wants");
        file->Printf("Name,%s", name.c_str());
        file->Printf("Neighbor ID,%d", personId);
        file->Printf("Personal Clock,%d", clock);
        file->Printf("Age,%s,%d", StageName(stage), word(kQHWordAge));
        file->Printf("Aspiration,%s", AspirationName(word(kQHWordAspiration)));
        const int32_t raw = word(kQHWordAspirationScore) * 10;
        file->Printf("Aspiration Score,%d,%d", NormalizeAspirationScore(stage, raw), raw);
        const float mood = context.GetPerson() ? context.GetPerson()->GetMotive(3) : 0.0f;
        file->Printf("Mood,%d", std::isnan(mood) ? 0 : static_cast<int>(std::clamp(mood, -1e9f, 1e9f)));
        file->Printf("Personality");
        static constexpr struct {
            const char* name;
            int32_t word;
        } kTraits[] = {{"Mean / Nice", 2}, {"Lazy / Active", 3}, {"Serious / Playful", 5}, {"Shy / Outgoing", 6},
                       {"Sloppy / Neat", 7}};
        for (const auto& trait : kTraits)
            file->Printf(",%s,%d", trait.name, word(trait.word));
        file->Printf("%s", "");
        std::string titles;
        for (const char* title : kColumns)
            titles += std::string(title) + ",";
        file->Printf("%s", titles.c_str());

        // Each current slot marks at most one candidate or history row.
        std::vector<bool> usedWants(wants.size()), usedFears(fears.size());
        auto inPanel = [&](cIQHWantInstance* want, bool fear) -> std::string {
            QHWantInstanceList& row = fear ? fears : wants;
            std::vector<bool>& used = fear ? usedFears : usedWants;
            for (size_t i = 0; i < row.size(); ++i)
                if (row[i] && !used[i] && row[i]->Equals(want)) {
                    used[i] = true;
                    return fear ? "-" : "+";
                }
            return "";
        };
        auto writeRow = [&](cIQHWantInstance* want, eRow kind, bool currentFear) {
            if (!want) {
                file->Printf("empty");
                return;
            }
            cIQHWantDefinition* definition = want->GetWantDefinition();
            cIQHWantTreeNode* node = want->GetNode();
            const sQHWantSubject& s = want->GetSubject();
            std::string line = Hex(want->GetWantID()) + ",";
            const int32_t level = definition ? definition->GetLevel() : -1;
            line += std::string(level == 0 ? "transient" : level == 1 ? "memorable" : level == 2 ? "power want"
                                                                                                : "unknown") +
                    ",";
            static const char* const kKinds[] = {"none", "person", "object", "object type", "skill", "career",
                                                 "badge"};
            line += std::string(s.kind >= 0 && s.kind <= 6 ? kKinds[s.kind] : "unknown") + ",";
            std::string id, subjectName;
            switch (s.kind) {
            case kQHWantSubjectNone:
                id = "none";
                subjectName = "none";
                break;
            case kQHWantSubjectKyn: {
                id = Int(static_cast<int16_t>(s.id));
                subjectName = QHWantPersonName(static_cast<int16_t>(s.id));
                break;
            }
            case kQHWantSubjectObject: {
                id = Hex(static_cast<uint32_t>(s.id));
                uint32_t category = 0;
                QHGetWantServices().GetCatalogObject(s.id, subjectName, category);
                break;
            }
            case kQHWantSubjectCategory:
                id = Int(s.id);
                GetCategoryName(static_cast<uint32_t>(s.id), 1, subjectName);
                break;
            case kQHWantSubjectSkill:
                id = Int(static_cast<int16_t>(s.id));
                subjectName = static_cast<int16_t>(s.id) == 0 ? "<unknown skill>"
                                                              : QHGetWantSkillName(static_cast<int16_t>(s.id));
                if (subjectName.empty())
                    subjectName = "<unspecified skill>";
                break;
            case kQHWantSubjectCareer:
            case kQHWantSubjectBadge: {
                id = Hex(static_cast<uint32_t>(s.id));
                cIQHObjectManager* objects = QHGetObjectManager();
                subjectName = ObjectName(
                    objects ? objects->GetFirstObjectOfDefinitionGuid(static_cast<uint32_t>(s.id)) : nullptr);
                break;
            }
            default:
                id = "unknown";
                subjectName = "unknown";
                break;
            }
            line += id + "," + Quoted(subjectName) + ",";
            if (s.kind == kQHWantSubjectKyn) {
                cIQHRelationshipStore* store = context.GetRecord() ? context.GetRecord()->GetRelationshipStore()
                                                                   : nullptr;
                const int16_t other = static_cast<int16_t>(s.id);
                line += Int(store && store->GetArraySize(other) >= 3 ? store->GetArrayValue(other, 2) : 0);
            }
            line += ",";
            if (s.kind >= 1 && s.kind <= 6)
                line += Int(static_cast<int16_t>(s.value));
            else if (s.kind == 0 && s.value != 0)
                line += Int(static_cast<int16_t>(s.value));
            line += ",";
            static const char* const kOps[] = {"", "=", "<", ">", "<=", ">="};
            const int32_t op = definition ? definition->GetIntegerOperator() : 0;
            line += std::string(op >= 1 && op <= 5 ? kOps[op] : "") + ",";
            std::string description;
            want->GetText(description, true, ' ', ' ');
            line += Quoted(description) + ",";
            line += Int(want->GetStamp()) + ",";
            line += std::string(want->IsRemoved() ? "*" : want->GetFlagB() ? "-" : "") + ",";
            const bool fear = definition && definition->IsFear();
            if (kind == eRow::kCurrent)
                line += currentFear ? "--" : "++";
            else if (node)
                line += inPanel(want, fear);
            line += ",";
            if (!node) {
                file->Printf("%s", line.c_str());
                return;
            }
            const uint32_t tree = node->GetTreeID();
            const std::string treeText = tree != 0 ? Hex(tree) : "no context";
            if (kind != eRow::kCandidate) {
                line += ",,," + treeText + "," + std::to_string(node->GetID());
                file->Printf("%s", line.c_str());
                return;
            }
            line += QHFormatWantFixed(want->GetAdScore()) + ",";
            const int32_t state = want->GetState();
            line += std::string(state == 1   ? "+"
                                : state == 2 ? "-"
                                : definition && definition->GetCheckTreeName().empty() ? "n/a"
                                                                                        : "") +
                    ",";
            const bool wanted = std::find(trialWants.begin(), trialWants.end(), want) != trialWants.end();
            const bool feared = std::find(trialFears.begin(), trialFears.end(), want) != trialFears.end();
            line += std::string(wanted ? "+" : feared ? "-" : "") + ",";
            line += treeText + "," + std::to_string(node->GetID()) + ",";
            int32_t lo = 0, hi = 0;
            node->GetScoreRange(lo, hi);
            line += Int(lo) + "," + Int(hi) + ",";
            cIQHWantInstance* predecessor = want->GetParent();
            if (predecessor && predecessor->HasStamp())
                line += QHFormatWantFixed((static_cast<double>(clock) - predecessor->GetStamp()) / 3600.0);
            line += ",";
            if (node->GetLifetime() > 0) {
                char text[32];
                std::snprintf(text, sizeof text, "%.0f", node->GetLifetime() / 3600.0);
                line += text;
            } else {
                line += "infinite";
            }
            line += ",";
            line += (predecessor ? Hex(predecessor->GetWantID()) : std::string("no predecessor")) + ",";
            std::vector<float> factors;
            Score(context, want, &factors);
            factors.resize(12, 0.0f);
            for (int32_t i = 0; i < kQHWantAdKindCount; ++i)
                line += Int(node->GetAdWeight(i)) + "," + (node->GetSuperZero(i) ? "*" : "") +
                        QHFormatWantFixed(factors[static_cast<size_t>(i)]) + ",";
            line += QHFormatWantFixed(factors[7]) + ",";
            line += std::string(factors[8] != 0.0f ? "*" : "") + ",";
            for (size_t i = 9; i < 12; ++i)
                line += QHFormatWantFixed(factors[i]) + ",";
            file->Printf("%s", line.c_str());
        };
        for (cIQHWantInstance* want : wants)
            writeRow(want, eRow::kCurrent, false);
        for (cIQHWantInstance* want : fears)
            writeRow(want, eRow::kCurrent, true);
        for (cIQHWantInstance* want : candidates)
            writeRow(want, eRow::kCandidate, false);
        for (cIQHWantInstance* want : entries)
            writeRow(want, eRow::kHistory, false);
        file->Close();
    }
    // The developer service that would open the file never exists here.
    ReleaseRow(wants);
    ReleaseRow(fears);
    ReleaseRow(trialWants);
    ReleaseRow(trialFears);
    ReleaseRow(candidates);
    QHReleaseWantInstances(entries);
}

// ---------------------------------------------------------------- the command

namespace {

using OwnerCell = std::shared_ptr<cQHWantSimulator*>;

class cDumpWantsCommand final : public cJBParserCommand {
public:
    explicit cDumpWantsCommand(OwnerCell owner) : mOwner(std::move(owner)) {}
    const char* GetName() override { return "dumpWants"; }
    const char* GetHelp(int) override { return "Show want scoring for the active person."; }
    void Execute(cJBArgumentList& args) override {
        const bool repeat = args.HasSwitch("a");
        const bool dwh = args.HasSwitch("d");
        const bool verbose = args.HasSwitch("v");
        args.HasSwitch("f");
        uint32_t count = 0;
        const char* const* values = args.GetDefaultArguments(&count, 0, 2);
        if (cQHWantSimulator* simulator = *mOwner)
            simulator->CheatDumpWants(repeat, dwh, verbose, count, values);
    }

private:
    OwnerCell mOwner;
};

bool SameText(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

}  // namespace

void cQHWantSimulator::RegisterWantCommand(bool testingAlways) {
    if (!mCheatOwner)
        mCheatOwner = std::make_shared<cQHWantSimulator*>(this);
    auto* command = new cDumpWantsCommand(mCheatOwner);
    if (testingAlways)
        RegisterCheat(command);
    else
        RegisterTestingCheat(command);
}

void cQHWantSimulator::CheatDumpWants(bool repeat, bool dwh, bool verbose, uint32_t count,
                                      const char* const* args) {
    static const char* const kSubCommands[] = {"history", "clear", "recheck", "unpurge", "ids", "verify",
                                               "skipCheckTree", "makeTest", "runTest", "import", "export"};
    std::string sub;
    const char* personText = nullptr;
    if (count >= 1 && args && args[0]) {
        for (const char* name : kSubCommands)
            if (SameText(args[0], name)) {
                sub = name;
                break;
            }
        if (sub == "makeTest") {
            MakeWantTest();
            return;
        }
        if (sub == "runTest") {
            RunWantTests();
            return;
        }
        if (sub.empty())
            personText = args[0];
        else if (count >= 2)
            personText = args[1];
        if (sub == "skipCheckTree") {
            ToggleSkipCheckTree();
            sub.clear();
        }
    }
    int16_t person = personText ? QHFindWantPerson(personText) : 0;
    if (sub == "unpurge") {
        cIQHObjectManager* objects = QHGetObjectManager();
        const QHPersonList* persons = objects ? objects->GetPersons() : nullptr;
        if (persons)
            for (cIQHPersonData* each : *persons)
                if (each)
                    Unpurge(each->GetNeighbourId());
    }
    if (person == 0) {
        cIQHPersonData* selected = QHSelectedWantPerson();
        person = selected ? selected->GetNeighbourId() : 0;
    }
    if (person == 0)
        return;
    if (sub == "ids")
        WriteWantSimulatorSkeleton();
    else if (sub == "verify")
        VerifyWantDefinitions(verbose);
    else if (sub == "clear")
        ResetPersonWants(person);
    else if (sub == "recheck")
        RecheckWants(person);
    else if (sub == "import")
        ImportWantHistory(person);
    else if (sub == "export")
        DumpWantHistory(person);
    else
        DumpScoredWants(person, sub == "history", dwh, repeat);
}
