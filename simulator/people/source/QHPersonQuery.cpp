#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHPersonServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonDescriptions.h"

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive wildcard match without backtracking: after a star the
// name advances to the next occurrence of the pattern's following
// character and never reconsiders that choice.
bool WildcardMatch(const char* p, const char* n) {
    const char* star = nullptr;
    for (;;) {
        char c = 0;
        bool seek = false;
        if (*p == '*') {
            while (*p == '*')
                star = p++;
            c = Fold(*p);
            seek = true;
        } else if (Fold(*p) != Fold(*n)) {
            if (!star)
                return false;
            p = star + 1;
            c = Fold(*p);
            seek = true;
        }
        if (seek) {
            while (Fold(*n) != c) {
                if (*n == '\0')
                    return false;
                ++n;
            }
        }
        if (*n == '\0')
            return *p == '\0';
        if (*p == '\0')
            return false;
        ++p;
        ++n;
    }
}

std::string NameOf(void (cIQHPersonRecord::*get)(cIJBString&), cIQHPersonRecord* record) {
    if (!record)
        return std::string();
    cXKString text;
    (record->*get)(text);
    return std::string(text.CStr());
}

std::string TextNameOf(cIQHPersonRecord* record) { return record ? std::string(record->GetTextName()) : std::string(); }

// Negative, zero or positive: case-insensitive over the shorter length,
// then the shorter first.
int CompareNames(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = Fold(a[i]), y = Fold(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool FlagA(cIQHPersonRecord* r) {
    cIQHPersonInnerRecord* inner = r->GetInnerRecord();
    return inner && inner->IsFlagA();
}
bool FlagB(cIQHPersonRecord* r) {
    cIQHPersonInnerRecord* inner = r->GetInnerRecord();
    return inner && inner->IsFlagB();
}
int16_t InnerValue(cIQHPersonRecord* r, int32_t i) {
    cIQHPersonInnerRecord* inner = r->GetInnerRecord();
    return inner ? inner->GetValue(i) : 0;
}

// The household name of mode 1's order.
std::string HouseholdName(cIQHPersonRecord* r) {
    if (FlagA(r))
        return TextNameOf(r);
    return TextNameOf(r->GetHousehold());
}

// Mode 2's first key.
std::string AltName(cIQHPersonRecord* r) {
    return NameOf(&cIQHPersonRecord::GetAltNameString, FlagA(r) ? r : r->GetHousehold());
}

int CompareInMode(int32_t mode, cIQHPersonRecord* a, cIQHPersonRecord* b) {
    int c = 0;
    switch (mode) {
    case 0:
        c = CompareNames(NameOf(&cIQHPersonRecord::GetNameString, a), NameOf(&cIQHPersonRecord::GetNameString, b));
        if (c == 0 && !FlagA(a) && !FlagA(b)) {
            const int16_t va = InnerValue(a, 10), vb = InnerValue(b, 10);
            if (va != vb)
                c = va < vb ? -1 : 1;
            else if (FlagB(a) != FlagB(b))
                c = FlagB(a) ? 1 : -1;
        }
        break;
    case 1:
        c = CompareNames(HouseholdName(a), HouseholdName(b));
        break;
    case 2:
        c = CompareNames(AltName(a), AltName(b));
        break;
    default:
        return 0;
    }
    if (c == 0)
        c = CompareNames(TextNameOf(a), TextNameOf(b));
    if (c == 0 && a->GetRecordId() != b->GetRecordId())
        c = a->GetRecordId() < b->GetRecordId() ? -1 : 1;
    return c;
}

class cQHPersonQuery final : public cJBUnknownImplOf<cIQHPersonQuery> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersonQuery*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHPersonQuery});
    }

    void SetFilterBit(int32_t bit) override {
        mBits |= Bit(bit);
        mStale = true;
    }
    void ClearFilterBit(int32_t bit) override {
        mBits &= ~Bit(bit);
        mStale = true;
    }
    bool TestFilterBit(int32_t bit) override { return (mBits & Bit(bit)) != 0; }
    void Reset() override {
        mBits = 0;
        mPattern = "*";
        mStale = true;
    }
    void SetMode(int32_t mode) override {
        mMode = mode;
        mStale = true;
    }
    void SetGroupFilter(cIQHPersonGroup* group) override {
        mGroup = group;
        mStale = true;
    }
    void SetPattern(const cIJBString& pattern) override {
        mPattern.assign(pattern.Data(), pattern.Length());
        mStale = true;
    }
    int32_t GetCount() override {
        if (mStale)
            Rebuild();
        return GetCountAsIs();
    }
    int32_t GetCountAsIs() override { return static_cast<int32_t>(mResults.size()); }
    cIQHPersonRecord* GetAt(int32_t position) override {
        return position >= 0 && position < GetCountAsIs() ? mResults[static_cast<size_t>(position)].Get() : nullptr;
    }
    void AddPerson(cIQHPersonRecord* record) override {
        if (!record || Find(record) != mResults.end())
            return;
        if (FlagA(record)) {
            mResults.emplace_back(record);
        } else if (cIQHPersonRecord* household = record->GetHousehold()) {
            mResults.emplace_back(household);
            ForEachMember(household, [this](cIQHPersonRecord* member) { mResults.emplace_back(member); });
        }
        Sort();
    }
    void RemovePerson(cIQHPersonRecord* record) override {
        if (!record)
            return;
        if (FlagA(record)) {
            RemoveEntry(record);
        } else if (cIQHPersonRecord* household = record->GetHousehold()) {
            RemoveEntry(household);
            ForEachMember(household, [this](cIQHPersonRecord* member) { RemoveEntry(member); });
        }
        Sort();
    }
    void RemoveEntry(cIQHPersonRecord* record) override {
        auto it = Find(record);
        if (it != mResults.end())
            mResults.erase(it);
    }
    void ClearResults() override { mResults.clear(); }
    int32_t IndexOf(uint32_t recordId) override {
        for (size_t i = 0; i < mResults.size(); ++i)
            if (mResults[i]->GetRecordId() == recordId)
                return static_cast<int32_t>(i);
        return -1;
    }

private:
    using Results = std::vector<cJBRefPtr<cIQHPersonRecord>>;

    static uint32_t Bit(int32_t bit) { return 1u << (static_cast<uint32_t>(bit) & 31u); }

    Results::iterator Find(cIQHPersonRecord* record) {
        return std::find_if(mResults.begin(), mResults.end(),
                            [record](const cJBRefPtr<cIQHPersonRecord>& r) { return r.Get() == record; });
    }

    template <class F>
    void ForEachMember(cIQHPersonRecord* household, F each) {
        cIQHPersonList* list = QHGetPersonList();
        if (!list)
            return;
        for (int32_t i = 0;; ++i) {
            cIQHPersonRecord* member = list->GetMemberAt(household, i);
            if (!member)
                break;
            each(member);
        }
    }

    bool Passes(cIQHPersonRecord* r) {
        const bool a = FlagA(r), b = FlagB(r);
        const int16_t kind = InnerValue(r, 9);
        if (TestFilterBit(kQHQueryFlagAOrB) && !(a || b))
            return false;
        if (TestFilterBit(kQHQueryFlagAOrNotB) && !(a || !b))
            return false;
        if (TestFilterBit(kQHQueryKind2) && kind != 2)
            return false;
        if (TestFilterBit(kQHQueryGroupFlagged)) {
            cIQHPersonGroup* group = r->GetGroupObject();
            if (!group || !group->IsGroupFlagged())
                return false;
        }
        if (TestFilterBit(kQHQueryNotKind2) && kind == 2)
            return false;
        if (TestFilterBit(kQHQueryNotKind17) && kind == 17)
            return false;
        if (mGroup && r->GetGroupObject() != mGroup)
            return false;
        std::string name;
        switch (mMode) {
        case 0:
            name = NameOf(&cIQHPersonRecord::GetNameString, r);
            break;
        case 1:
            name = r->GetHousehold() ? TextNameOf(r->GetHousehold()) : TextNameOf(r);
            break;
        case 2:
            name = NameOf(&cIQHPersonRecord::GetAltNameString, r);
            break;
        default:
            return true;
        }
        return WildcardMatch(mPattern.c_str(), name.c_str());
    }

    void Rebuild() {
        mStale = false;
        mResults.clear();
        cIQHPersonList* list = QHGetPersonList();
        if (!list)
            return;
        for (int32_t i = 0, n = list->GetCount(); i < n; ++i)
            if (cIQHPersonRecord* r = list->GetAt(i); r && Passes(r))
                mResults.emplace_back(r);
        Sort();
    }

    // Stable, so that equal records keep the list's order.
    void Sort() {
        if (mResults.size() < 2 || mMode < 0 || mMode > 2)
            return;
        const int32_t mode = mMode;
        std::stable_sort(mResults.begin(), mResults.end(),
                         [mode](const cJBRefPtr<cIQHPersonRecord>& a, const cJBRefPtr<cIQHPersonRecord>& b) {
                             return CompareInMode(mode, a.Get(), b.Get()) < 0;
                         });
    }

    int32_t mMode = 0;
    uint32_t mBits = 0;
    bool mStale = true;
    cIQHPersonGroup* mGroup = nullptr;  // compared by identity only
    std::string mPattern = "*";
    Results mResults;
};

class cQHPackageObjectEntry final : public cJBUnknownImplOf<cIQHPackageObjectEntry> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPackageObjectEntry*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHPackageObjectEntry});
    }
    void Set(const cIJBString& name, uint32_t id, int32_t value1, int32_t value2, int32_t value3,
             int32_t value4) override {
        mName.AssignString(name);
        mId = id;
        mValue1 = value1;
        mValue2 = static_cast<int16_t>(value2);
        mValue3 = value3;
        mValue4 = value4;
    }
    const cIJBString& GetName() override { return mName; }
    uint32_t GetEntryId() override { return mId; }
    int32_t GetValue1() override { return mValue1; }
    int32_t GetValue2() override { return mValue2; }
    int32_t GetValue4() override { return mValue4; }
    int32_t GetValue3() override { return mValue3; }

private:
    cXKString mName;
    uint32_t mId = 0;
    int32_t mValue1 = 0;
    int16_t mValue2 = 0;
    int32_t mValue3 = 0, mValue4 = 0;
};

}  // namespace

cIJBUnknown* QHCreatePersonQuery() { return static_cast<cIQHPersonQuery*>(new cQHPersonQuery); }
cIJBUnknown* QHCreatePackageObjectEntry() {
    return static_cast<cIQHPackageObjectEntry*>(new cQHPackageObjectEntry);
}
