#include "simulator/sim/h/QHTuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

// ---------------------------------------------------------------- tuning table

// Records before this version keep their texts as padded strings.
constexpr int32_t kStreamTextsVersion = 63;
// The least bytes an entry takes: two empty texts and the value.
constexpr uint64_t kLeastEntryBytes = 6;

struct sTuningEntry {
    float value = 0.0f;
    cXKString name;
    cXKString text;
};

class cQHTuningTable final : public cJBCountedSlotsOf<cQHTuningTable, cIQHTuningTable> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHTuningTable*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHTuningTable});
    }

    bool Write(cXKOStream& s) override {
        if (!s.WriteUInt32(kQHTypeTuningTable) || !s.WriteUInt32(kQHTuningTableVersion) || !s.WriteUInt32(0))
            return false;
        cQHVersionScope version(s, kQHTuningTableVersion);
        bool ok = s.WriteUInt32(static_cast<uint32_t>(mEntries.size()));
        for (auto it = mEntries.begin(); ok && it != mEntries.end(); ++it)
            ok = QHWriteStreamText(s, it->name) && s.WriteFloat(it->value) && QHWriteStreamText(s, it->text);
        return ok;
    }

    bool Read(cXKIStream& s) override {
        uint32_t type = 0, version = 0, reserved = 0, count = 0;
        if (!s.ReadUInt32(&type) || !s.ReadUInt32(&version) || !s.ReadUInt32(&reserved))
            return false;
        const int32_t v = static_cast<int32_t>(version);
        cQHVersionScope scope(s, v);
        if (!s.ReadUInt32(&count) || !QHCountFits(s, count, kLeastEntryBytes))
            return false;
        // Old records hold padded texts, which only the game's in-memory
        // record can read.
        cJBRefPtr<cIQHMemoryRecord> padded;
        if (v < kStreamTextsVersion &&
            (!s.QueryInterface(kQHIID_cIQHMemoryRecord, padded.ReceiveInto()) || !padded))
            return false;
        mEntries.clear();
        for (uint32_t i = 0; i < count; ++i) {
            sTuningEntry entry;
            const bool ok = padded ? padded->ReadPaddedString(entry.name) && s.ReadFloat(&entry.value) &&
                                         (v == 0 || padded->ReadPaddedString(entry.text))
                                   : QHReadStreamText(s, entry.name) && s.ReadFloat(&entry.value) &&
                                         QHReadStreamText(s, entry.text);
            if (!ok)
                return false;
            mEntries.push_back(std::move(entry));
        }
        return true;
    }
    uint32_t GetClassId() override { return kQHTypeTuningTable; }

    const cIJBString* GetNameAt(int32_t index) override {
        return index >= 0 && static_cast<std::size_t>(index) < mEntries.size() ? &mEntries[index].name : nullptr;
    }
    float GetFloat(const char* name, float fallback, bool add) override {
        if (const sTuningEntry* entry = Find(name))
            return entry->value;
        if (add)
            SetFloat(name, fallback);
        return fallback;
    }
    void SetFloat(const char* name, float value) override {
        if (sTuningEntry* entry = Find(name)) {
            if (entry->value != value) {
                entry->value = value;
                mDirty = true;
            }
            return;
        }
        sTuningEntry entry;
        entry.value = value;
        entry.name.SetCStr(name ? name : "");
        mEntries.push_back(std::move(entry));
        mDirty = true;
    }
    const cIJBString* GetText(const char* name) override {
        const sTuningEntry* entry = Find(name);
        return entry ? &entry->text : nullptr;
    }
    void SetText(const char* name, const cIJBString& text) override {
        if (sTuningEntry* entry = Find(name))
            entry->text.AssignString(text);
    }
    bool Has(const char* name) override { return Find(name) != nullptr; }
    void Remove(const char* name) override {
        std::erase_if(mEntries, [name](const sTuningEntry& e) { return Matches(e, name); });
        mDirty = true;
    }
    void Clear() override {
        mEntries.clear();
        mDirty = true;
    }
    bool Load(cIQHResourceFile* source, int32_t tableId) override {
        Clear();
        cIQHPersistSystem* persist = GetPersistSystem();
        const bool read = persist && source &&
                          persist->LoadTypedResource(this, source, static_cast<uint32_t>(tableId), nullptr) == 0;
        mDirty = false;
        return read;
    }
    bool Save(cIQHResourceFile* target, int32_t tableId) override {
        cIQHPersistSystem* persist = GetPersistSystem();
        return persist && target && persist->SaveTypedResource(this, target, static_cast<uint32_t>(tableId)) == 0;
    }
    bool IsDirty() override { return mDirty; }
    void SetDirty(bool dirty) override { mDirty = dirty; }
    uint32_t DropRef() override { return cJBCountedSlotsOf::DropRef(); }

    ~cQHTuningTable() = default;

private:
    static bool Matches(const sTuningEntry& entry, const char* name) {
        return TextEqualsNoCase(entry.name.CStr(), name ? name : "");
    }
    sTuningEntry* Find(const char* name) {
        for (sTuningEntry& entry : mEntries)
            if (Matches(entry, name))
                return &entry;
        return nullptr;
    }

    bool mDirty = false;
    std::vector<sTuningEntry> mEntries;
};

// ---------------------------------------------------------------- curve

class cQHTuningCurve final : public cJBCountedSlotsOf<cQHTuningCurve, cIQHTuningCurve> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHTuningCurve*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHTuningCurve});
    }

    void ParseText(const char* text) override {
        if (!text)
            return;
        for (const char* p = text; (p = std::strchr(p, '(')) != nullptr;) {
            ++p;
            float x = 0.0f, y = 0.0f;
            const char* after = p;
            if (Number(after, x) && *after == ';') {
                ++after;
                if (Number(after, y))
                    AddPoint(x, y);
            }
        }
    }

    void AddPoint(float x, float y) override {
        if (!std::isfinite(x) || !std::isfinite(y) || (mLimit > 0 && mX.size() >= static_cast<std::size_t>(mLimit)))
            return;
        const auto at = std::lower_bound(mX.begin(), mX.end(), x);
        if (at != mX.end() && *at == x)
            return;  // two points at one x would leave no slope between them
        const auto i = at - mX.begin();
        mX.insert(at, x);
        mY.insert(mY.begin() + i, y);
        mSlope.assign(mX.size() > 1 ? mX.size() - 1 : 0, 0.0f);
        for (std::size_t k = 0; k + 1 < mX.size(); ++k)
            mSlope[k] = 1.0f / (mX[k + 1] - mX[k]);
    }
    void GetPoint(int32_t index, float& x, float& y) override {
        const bool inside = index >= 0 && static_cast<std::size_t>(index) < mX.size();
        x = inside ? mX[index] : 0.0f;
        y = inside ? mY[index] : 0.0f;
    }
    int32_t GetCount() override { return static_cast<int32_t>(mX.size()); }
    void Reserve(int32_t n) override {
        mLimit = std::max(n, 0);
        mX.reserve(static_cast<std::size_t>(mLimit));
        mY.reserve(static_cast<std::size_t>(mLimit));
    }
    float Evaluate(float x) override {
        if (mX.empty())
            return 0.0f;
        int32_t i = static_cast<int32_t>(mX.size()) - 1;
        while (i >= 0 && !(mX[i] < x))
            --i;
        if (i < 0)
            return mY.front();
        if (i == static_cast<int32_t>(mX.size()) - 1)
            return mY.back();
        return mY[i] + (x - mX[i]) * mSlope[i] * (mY[i + 1] - mY[i]);
    }

    ~cQHTuningCurve() = default;

private:
    // A number in the framework's own form, after blanks; false when the
    // text holds no digit there or the value is not a finite float.
    static bool Number(const char*& p, float& out) {
        const char* end = p;
        const double value = ParseDouble(p, &end);
        bool digit = false;
        for (const char* q = p; q < end; ++q)
            digit = digit || (*q >= '0' && *q <= '9');
        if (!digit)
            return false;
        p = end;
        out = static_cast<float>(value);
        return std::isfinite(out);
    }

    std::vector<float> mX;
    std::vector<float> mY;
    std::vector<float> mSlope;
    int32_t mLimit = 0;
};

// ---------------------------------------------------------------- described record

constexpr uint32_t kTypeCTSS = 0x43545353;
constexpr uint32_t kTypeSTR = 0x53545223;
constexpr uint32_t kTextGroup = 1;
constexpr int32_t kNameEntry = 1;
constexpr int32_t kDescriptionEntry = 2;
// Language index 0xFF is the running language.
constexpr uint8_t kRunningLanguage = 0xFF;

class cQHDescribedRecord final : public cJBPersistResource, public cIQHDescribedRecord {
public:
    cQHDescribedRecord() { mKey.type = kQHCLSID_cQHDescribedRecord; }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHDescribedRecord*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBStreamable, kJBIID_cIQHDescribedRecord}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    bool Write(cXKOStream& s) override {
        return s.WriteUInt32(kQHDescribedRecordVersion) && QHWriteStreamText(s, mFurther[1]) &&
               s.WriteInt32(mValueA) && s.WriteUInt32(mKind) && QHWriteStreamText(s, mFurther[2]) &&
               s.WriteUInt32(mFlag) && s.WriteUInt32(QHRunningContentVersion()) && s.WriteUInt32(mValueB);
    }

    bool Read(cXKIStream& s) override {
        uint32_t version = 0;
        if (!s.ReadUInt32(&version))
            return false;
        cXKString further[3] = {mFurther[0], mFurther[1], mFurther[2]};
        int32_t valueA = 0;
        uint32_t kind = mKind, flag = mFlag, required = 0, valueB = 0;
        if ((version < 2 && !QHReadStreamText(s, further[0])) || !QHReadStreamText(s, further[1]) ||
            !s.ReadInt32(&valueA) || (version > 3 && !s.ReadUInt32(&kind)) ||
            (version > 4 && !QHReadStreamText(s, further[2])))
            return false;
        if (version > 5) {
            if (!s.ReadUInt32(&flag))
                return false;
        } else if (kind == 3) {
            flag = 1;
        }
        // A record made for content this run does not have is refused.
        if (version > 6 && (!s.ReadUInt32(&required) || required > QHRunningContentVersion()))
            return false;
        if (version > 7) {
            if (!s.ReadUInt32(&valueB))
                return false;
        } else {
            valueB = kind == 2 ? 1 : kind == 3 ? 2 : 0;
        }
        mVersion = version;
        for (int i = 0; i < 3; ++i)
            mFurther[i] = further[i];
        mValueA = valueA;
        mKind = kind;
        mFlag = flag;
        mValueB = valueB;
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHDescribedRecord; }

    void GetRecordKey(cJBResourceKey& out) override { out = mKey; }
    void SetRecordKey(const cJBResourceKey& key) override { mKey = key; }
    void SetValueA(int32_t value) override { mValueA = value; }
    void SetKind(uint32_t kind) override { mKind = kind; }
    void SetFlag(uint32_t flag) override { mFlag = flag; }
    void SetName(const char* text) override { mName.SetCStr(text ? text : ""); }
    void SetDescription(const char* text) override { mDescription.SetCStr(text ? text : ""); }
    void SetFurtherA(const char* text) override { mFurther[1].SetCStr(text ? text : ""); }
    void SetFurtherB(const char* text) override { mFurther[2].SetCStr(text ? text : ""); }
    const cIJBString& GetName() override { return mName; }

    bool LoadTexts() override {
        // Records up to version 2 kept their texts in a plain text list of
        // their own group.
        const cJBResourceKey key = mVersion <= 2 ? cJBResourceKey{kTypeSTR, mKey.group, mKey.instance, 0}
                                                 : cJBResourceKey{kTypeCTSS, kTextGroup, mKey.instance, 0};
        cJBRefPtr<cIQHStringTable> texts = Texts(key, false);
        if (!texts)
            return false;
        texts->GetString(mName, kNameEntry, kRunningLanguage);
        texts->GetString(mDescription, kDescriptionEntry, kRunningLanguage);
        return true;
    }

    bool SaveTexts() override {
        cJBRefPtr<cIQHStringTable> texts = Texts({kTypeCTSS, kTextGroup, mKey.instance, 0}, true);
        if (!texts)
            return false;
        texts->SetString(mName, kNameEntry, kRunningLanguage);
        texts->SetString(mDescription, kDescriptionEntry, kRunningLanguage);
        cIJBLocaleService* locale = GetLocale();
        if (locale && locale->GetLanguage() != 1) {
            texts->SetString(mName, kNameEntry, 0);
            texts->SetString(mDescription, kDescriptionEntry, 0);
        }
        return texts->Save() == 0;
    }

    int32_t GetValueA() override { return mValueA; }
    uint32_t GetKind() override { return mKind; }
    uint32_t GetFlag() override { return mFlag; }
    uint32_t GetValueB() override { return mValueB; }
    const cIJBString& GetDescription() override { return mDescription; }
    const cIJBString& GetFurtherA() override { return mFurther[1]; }
    const cIJBString& GetFurtherB() override { return mFurther[2]; }
    void SetValueB(uint32_t value) override { mValueB = value; }
    void SetFlagsMask(uint32_t mask, bool on) override { mFlags = on ? mFlags | mask : mFlags & ~mask; }
    bool TestFlagsMask(uint32_t mask) override { return (mFlags & mask) != 0; }

private:
    ~cQHDescribedRecord() override = default;

    // The text list of key, made under that key when make is set and none
    // is stored.
    static cJBRefPtr<cIQHStringTable> Texts(const cJBResourceKey& key, bool make) {
        cJBRefPtr<cIQHStringTable> texts;
        cIQHPersistSystem* persist = GetPersistSystem();
        if (persist && persist->GetResource(key, kJBIID_cIQHStringTable, texts.ReceiveInto(), 0, 0) && texts)
            return texts;
        texts.Reset();
        cIJBCOM* com = GetCOM();
        if (!make || !com || !com->GetClassObject(kQHCLSID_cQHStringTable, kJBIID_cIQHStringTable, texts.ReceiveInto()))
            return cJBRefPtr<cIQHStringTable>();
        if (texts)
            texts->SetTableKey(key);
        return texts;
    }

    cXKString mName;
    cXKString mDescription;
    // The first holds the name of records before version 2.
    cXKString mFurther[3];
    int32_t mValueA = -1;
    uint32_t mVersion = kQHDescribedRecordVersion;
    uint32_t mKind = 0;
    uint32_t mFlag = 0;
    uint32_t mValueB = 0;
    uint32_t mFlags = 0;
};

// ---------------------------------------------------------------- text table 137

// Values first..last give entry, each the next entry along a run
// (stepped) or all the same one.
struct sRange {
    int32_t first, last, entry;
    bool stepped = false;
};
constexpr sRange kText137[] = {
    {2, 2, 1},        {60, 60, 1},      {65, 65, 1},      {77, 77, 1},      {85, 85, 1},      {94, 94, 1},
    {122, 122, 1},    {3, 4, 2, true},  {49, 49, 4},      {6, 6, 5},        {7, 7, 6},        {64, 64, 6},
    {8, 8, 7},        {61, 61, 7},      {63, 63, 7},      {114, 114, 7},    {128, 128, 7},    {47, 47, 8},
    {10, 11, 9, true}, {12, 12, 11},    {118, 118, 11},   {123, 123, 11},   {127, 127, 11},   {125, 125, 12},
    {14, 17, 13, true}, {18, 18, 17},   {69, 69, 17},     {79, 79, 17},     {20, 20, 19},     {81, 81, 19},
    {21, 21, 20},     {80, 80, 20},     {22, 24, 21, true}, {26, 27, 25, true}, {66, 66, 27}, {82, 82, 27},
    {90, 91, 27},     {29, 30, 29},     {67, 67, 29},     {83, 83, 29},     {89, 89, 29},     {31, 31, 30},
    {19, 19, 32},     {33, 33, 32},     {68, 68, 32},     {78, 78, 32},     {34, 36, 33, true}, {38, 38, 37},
    {39, 39, 38},     {57, 58, 38},     {40, 46, 39, true}, {72, 75, 47, true}, {86, 88, 51, true}, {93, 93, 54},
    {95, 95, 55},     {103, 103, 55},   {96, 98, 56, true}, {100, 102, 59, true}, {104, 104, 62}, {28, 28, 63},
    {105, 105, 63},   {106, 110, 64, true}, {111, 112, 69}, {113, 113, 70},   {115, 116, 71, true}, {120, 120, 73},
    {1, 1, 74},       {71, 71, 75},     {70, 70, 76},     {126, 126, 76},   {129, 130, 77, true}, {117, 117, 79},
    {132, 132, 79},   {84, 84, 85},     {133, 133, 86},   {135, 135, 89},   {134, 134, 90},   {25, 25, 91},
    {37, 37, 91},     {50, 53, 91},     {55, 55, 91},     {136, 141, 91},   {56, 56, 93},     {76, 76, 94},
    {131, 131, 95},   {142, 142, 96},   {48, 48, 97},     {59, 59, 98},     {143, 150, 99, true},
};

}  // namespace

cIJBUnknown* QHCreateTuningTable() { return static_cast<cIQHTuningTable*>(new cQHTuningTable); }
cIJBUnknown* QHCreateTuningCurve() { return static_cast<cIQHTuningCurve*>(new cQHTuningCurve); }
cIJBUnknown* QHCreateDescribedRecord() { return static_cast<cIQHDescribedRecord*>(new cQHDescribedRecord); }

uint32_t QHRunningContentVersion() {
    uint32_t mask = GetInstalledContentMask();
    uint32_t version = 0;
    for (; mask; mask >>= 1)
        ++version;
    return std::max<uint32_t>(version, 1);
}

int32_t QHTextEntryFor137(int32_t value) {
    if (value == 119 || value == 124)
        return -1;
    for (const sRange& r : kText137)
        if (value >= r.first && value <= r.last)
            return r.entry + (r.stepped ? value - r.first : 0);
    return 0;
}
