// Want lists: the small CSV format that carries a list of wants to and from
// disk, a person's history as such a file, and the recorded want tests that
// replay a history against a want tree and compare what is chosen.

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/io/h/XKTextFile.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/diagnostics/h/JBLog.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHBehaviourDumps.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

constexpr int32_t kListVersion = 2;
constexpr uint32_t kWantsDataFolder = 0x4DD1E035;
constexpr uint32_t kEveryDataSet = 0xFFFFFFFF;

// A decimal field: optional blanks and sign, then digits to the end (blanks
// allowed after). Anything else reads as 0; values saturate.
int32_t Decimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return 0;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 32);
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i != text.size())
        return 0;
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    return fields;
}

// The field after "name," in the first line, up to the next comma.
std::string After(const std::string& line, const char* name) {
    const std::string key = "," + std::string(name) + ",";
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return {};
    const size_t from = at + key.size();
    const size_t to = line.find(',', from);
    return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

bool Exists(const std::string& path) {
    cJBRefPtr<cXKFile> file(new cXKFile(path.c_str()));
    if (!file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
        return false;
    file->Close();
    return true;
}

// The base name of want test i (i = 0: without the number).
std::string TestBase(int32_t i) {
    JBDirectoryList paths;
    if (!GetUserDirectoryList(kWantsDataFolder, &paths, 0, 0, kEveryDataSet) || paths.empty())
        return {};
    std::string folder = paths.front();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    // The "\" stays as the want-data manager writes it; the platform turns
    // it into a separator.
    return folder + "Test\\test" + std::to_string(i);
}

void ReleaseRow(QHWantInstanceList& row) {
    for (cIQHWantInstance* want : row)
        if (want)
            want->Release();
    row.clear();
}

bool ByAchievement(cIQHWantInstance* a, cIQHWantInstance* b) {
    return a->GetStamp() < b->GetStamp();
}

}  // namespace

// ---------------------------------------------------------------- the format

bool cQHWantSimulator::WriteWantList(const std::string& path, const QHWantInstanceList& list, int32_t wantSlots,
                                     int32_t fearSlots) {
    cJBRefPtr<cXKTextFile> file(new cXKTextFile(path.c_str()));
    if (!file->Open(kJBFileAccessWrite, kJBFileCreateAlways, kJBFileShareRead))
        return false;
    const int32_t clock = mHistoryInUse ? mHistoryInUse->Advance() : 0;
    bool ok = file->Printf("Test Wants,Version,%d,Clock,%d,Wants,%d,Fears,%d", kListVersion, clock, wantSlots,
                           fearSlots) &&
              file->Printf("Want ID,Type,Subject,Number,Achievement,In UI");
    for (cIQHWantInstance* want : list) {
        if (!ok)
            break;
        if (!want || want->IsRemoved())
            continue;
        const sQHWantSubject& s = want->GetSubject();
        ok = file->Printf("0x%08x,%d,%d,%d,%d,%s", want->GetWantID(), s.kind, s.id, static_cast<int16_t>(s.value),
                          want->GetStamp(), want->GetFlagA() ? "*" : "");
    }
    return file->Close() && ok;
}

bool cQHWantSimulator::ReadWantList(const std::string& path, QHWantInstanceList& list, int32_t& wantSlots,
                                    int32_t& fearSlots) {
    cJBRefPtr<cXKTextFile> file(new cXKTextFile(path.c_str()));
    if (!file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
        return false;
    cXKString text;
    if (!file->ReadLine(text)) {
        file->Close();
        return false;
    }
    const std::string first = text.CStr();
    const int32_t version = Decimal(After(first, "Version"));
    if (version >= 3) {
        file->Close();
        return false;
    }
    const int32_t clock = Decimal(After(first, "Clock"));
    if (version >= 2) {
        wantSlots = std::clamp(Decimal(After(first, "Wants")), 0, kQHMaxWantSlots);
        fearSlots = std::clamp(Decimal(After(first, "Fears")), 0, kQHMaxWantSlots);
    } else {
        wantSlots = 4;
        fearSlots = 3;
    }
    if (mHistoryInUse)
        mHistoryInUse->SetCounter(clock);
    file->ReadLine(text);  // the column titles
    while (file->ReadLine(text)) {
        const std::string line = text.CStr();
        if (line.empty())
            continue;
        std::vector<std::string> fields = Split(line);
        fields.resize(std::max<size_t>(fields.size(), 6));
        sQHWantSubject subject;
        subject.kind = Decimal(fields[1]);
        subject.id = Decimal(fields[2]);
        subject.value = static_cast<int16_t>(Decimal(fields[3]));
        cIQHWantInstance* want = QHNewWantInstance(0, QHParseWantHex(fields[0].c_str()), subject, nullptr, nullptr);
        want->AddRef();
        if (const int32_t achieved = Decimal(fields[4]))
            want->SetStamp(achieved);
        want->SetFlagA(!fields[5].empty());
        list.push_back(want);
    }
    file->Close();
    return true;
}

// ---------------------------------------------------------------- histories

std::string cQHWantSimulator::HistoryFileName(int16_t personId) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "%03d_history.csv", static_cast<int>(personId));
    return QHSafeFileComponent(QHWantPersonName(personId)) + tail;
}

void cQHWantSimulator::DumpWantHistory(int16_t personId) {
    FlushWantRefresh();
    if (!cQHPersonRef(personId).GetRecord())
        return;
    if (!HasWantState(personId) && !cQHPersonRef(personId).GetPerson())
        LoadPersonWants(personId);
    const std::string path = HistoryFileName(personId);
    mHistoryInUse = GetWantHistory(personId);
    QHWantInstanceList entries;
    if (mHistoryInUse)
        mHistoryInUse->Collect(entries, false);
    std::stable_sort(entries.begin(), entries.end(), ByAchievement);
    WriteWantList(path, entries, static_cast<int32_t>(GetWants(personId).size()),
                  static_cast<int32_t>(GetFears(personId).size()));
    QHReleaseWantInstances(entries);
    mHistoryInUse = nullptr;
}

bool cQHWantSimulator::ImportWantHistory(int16_t personId) {
    FlushWantRefresh();
    if (!cQHPersonRef(personId).GetRecord())
        return false;
    const std::string path = HistoryFileName(personId);
    ResetPersonWants(personId);
    mHistoryInUse = GetWantHistory(personId);
    QHWantInstanceList entries;
    int32_t wants = 0, fears = 0;
    const bool ok = mHistoryInUse && ReadWantList(path, entries, wants, fears);
    for (cIQHWantInstance* entry : entries)
        if (entry->GetWantID() != kQHWantHistoryMarker) {
            // The file's wants belong to nobody: they become this person's.
            entry->SetOwner(personId);
            mHistoryInUse->Add(entry);
        }
    QHReleaseWantInstances(entries);
    mHistoryInUse = nullptr;
    return ok;
}

// ---------------------------------------------------------------- want tests

void cQHWantSimulator::ForgetSnapshots() {
    for (auto* table : {&mPreviousWants, &mPreviousFears})
        for (auto& [id, list] : *table)
            ReleaseRow(list);
    mPreviousWants.clear();
    mPreviousFears.clear();
}

void cQHWantSimulator::RunTestSelection(QHWantInstanceList& out) {
    const bool skip = mSkipCheckTree;
    mSkipCheckTree = true;
    mMidpoint = true;
    ClearRefreshMachine();
    mMode = 0;
    mCurrentHistory = mHistoryInUse;
    mCurrentClock = mHistoryInUse ? mHistoryInUse->Advance() : 0;
    mTrialWants.assign(4, nullptr);
    mTrialFears.assign(3, nullptr);
    while (!GatherWantCandidates(100)) {
    }
    ScoreAndSortCandidates(mCurrent, mCandidates);
    QHWantInstanceList wants(4, nullptr), fears(3, nullptr);
    SelectWants(mCurrent, mCandidates, wants, fears, true, true, false);
    mSkipCheckTree = skip;
    mMidpoint = false;
    for (cIQHWantInstance* candidate : mCandidates) {
        cIQHWantDefinition* definition = candidate->GetWantDefinition();
        const QHWantInstanceList& row = definition && definition->IsFear() ? fears : wants;
        candidate->SetFlagA(std::find(row.begin(), row.end(), candidate) != row.end());
        candidate->AddRef();
        out.push_back(candidate);
    }
    ReleaseRow(wants);
    ReleaseRow(fears);
    ClearRefreshMachine();
}

bool cQHWantSimulator::MakeWantTest() {
    FlushWantRefresh();
    ForgetSnapshots();
    if (!mManager || mManager->GetTreeMap().size() != 1)
        return false;
    cIQHPersonData* selected = QHSelectedWantPerson();
    const int16_t personId = selected ? selected->GetNeighbourId() : 0;
    if (!selected || personId == 0)
        return false;
    std::string base = TestBase(0);
    if (base.empty())
        return false;
    base.pop_back();  // the 0
    int32_t i = 1;
    while (Exists(base + std::to_string(i) + "_tree.xml"))
        ++i;
    base += std::to_string(i);

    mHistoryInUse = GetWantHistory(personId);
    QHWantInstanceList entries;
    mHistoryInUse->Collect(entries, false);
    bool ok = WriteWantList(base + "_history.csv", entries, 4, 3);
    QHReleaseWantInstances(entries);
    if (ok) {
        QHWantInstanceList result;
        RunTestSelection(result);
        ok = WriteWantList(base + "_result.csv", result, 4, 3);
        QHReleaseWantInstances(result);
    }
    mHistoryInUse = nullptr;
    return ok && CopyWantTree(base + "_tree.xml");
}

bool cQHWantSimulator::CopyWantTree(const std::string& path) {
    // The tree in force is the one want-tree record the persistence system
    // knows; with none, or several, there is no telling which was used.
    cIJBPersistResourceManager* resources = GetResourceManager();
    JBResourceKeyList keys;
    if (resources)
        resources->GetRecordKeysOfType(keys, kQHWantTreeType);
    if (keys.size() != 1) {
        if (cIJBLogSystem* log = GetLogSystem())
            log->Log(__FILE__, __LINE__, "Wants", 2, "cQHWantSimulator::MakeWantTest: %u want-tree records, expected one.\n",
                     static_cast<unsigned>(keys.size()));
        return false;
    }
    cIJBPersistDBRecord* record = nullptr;
    if (!resources->OpenRecord(keys.front(), &record, false) || !record)
        return false;
    std::vector<char> bytes(record->GetSize());
    bool ok = record->SetPosition(0) && (bytes.empty() || record->Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    resources->CloseRecord(keys.front(), record);
    if (record)
        record->Release();
    if (!ok)
        return false;
    cJBRefPtr<cXKFile> file(new cXKFile(path.c_str()));
    if (!file->Open(kJBFileAccessWrite, kJBFileCreateAlways, kJBFileShareRead))
        return false;
    uint32_t written = static_cast<uint32_t>(bytes.size());
    ok = bytes.empty() || (file->Write(bytes.data(), written) && written == bytes.size());
    return file->Close() && ok;
}

bool cQHWantSimulator::RunWantTests() {
    FlushWantRefresh();
    ForgetSnapshots();
    std::unique_ptr<cIQHWantStore> history(QHCreateWantStore());
    history->SyncTime();
    mHistoryInUse = history.get();
    int32_t wants = 4, fears = 3;
    bool passed = true;
    for (int32_t i = 1; mManager && mManager->LoadTestTree(i); ++i) {
        const std::string base = TestBase(i);
        QHWantInstanceList expected, recorded, produced;
        bool ok = !base.empty() && ReadWantList(base + "_result.csv", expected, wants, fears);
        if (ok) {
            history->Clear();
            history->SyncTime();
            history->Add(QHNewWantInstance(0, kQHWantHistoryMarker, sQHWantSubject{}, nullptr, nullptr));
            int32_t w = 0, f = 0;
            ok = ReadWantList(base + "_history.csv", recorded, w, f);
            for (cIQHWantInstance* entry : recorded)
                if (entry->GetWantID() != kQHWantHistoryMarker)
                    history->Add(entry);
        }
        if (ok) {
            RunTestSelection(produced);
            if (!QHSameWantRows(produced, expected)) {
                WriteWantList(base + "_failed.csv", produced, wants, fears);
                ok = false;
            }
        }
        passed = passed && ok;
        QHReleaseWantInstances(expected);
        QHReleaseWantInstances(recorded);
        QHReleaseWantInstances(produced);
    }
    if (mManager) {
        mManager->Unload();
        mManager->Load();
    }
    history->Clear();
    mHistoryInUse = nullptr;
    return passed;
}
