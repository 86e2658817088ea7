// The text token expander. Texts come from packages and names from saved
// neighbourhoods, so every read is bounded: the match never runs past the
// text, a local is read only below the frame's count, and no replacement
// makes the text longer than kQHMaxExpandedTextLength.
#include "simulator/behaviour/h/QHTextTokens.h"

#include <climits>
#include <cstring>

#include "framework/static/h/JBTextTokenNames.h"
#include "simulator/behaviour/h/QHVMError.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The tokens in search order; the enum follows kJBTextTokenSearchOrder.
enum eToken : int32_t {
    kPersonalCountedName,
    kPersonalSingularName,
    kFamilyCountedName,
    kFamilySingularName,
    kPersonalCountedDesc,
    kPersonalSingularDesc,
    kFamilyCountedDesc,
    kFamilySingularDesc,
    kFamilyAssets,
    kFamily,
    kLastName,
    kNeighborLocal,
    kNeighborhoodLocal,
    kPrimaryNeighborhood,
    kNeighbor,
    kMe,
    kObject,
    kLocal,
    kMoney,
    kCash,
    kTimeLocal,
    kAttrib,
    kNameAttrib,
    kNameLocal,
    kFullNameLocal,
    kFullName,
    kTokenNameLocal,
    kLotNameLocalByLotId,
    kLotNameLocal,
    kCatalogLocal,
    kDayLocal,
    kDayFlags,
    kJobTitle,
    kPrivateString,
    kBehaviorString,
    kAspirationString,
    kSemiGlobalString,
    kGlobalString,
    kSkillName,
    kWordPoints,
    kWantDescriptionLocal,
    kFearDescriptionLocal,
    kWantHelpTextLocal,
    kFearHelpTextLocal,
    kGroupName,
    kPropertyPrivateString,
    kPropertySemiGlobalString,
    kPropertyGlobalString,
    kTokenCount
};
static_assert(kTokenCount == kJBTextTokenSearchOrder.size());

bool TakesNumbers(int32_t token) {
    switch (token) {
    case kFamily:
    case kLastName:
    case kPrimaryNeighborhood:
    case kNeighbor:
    case kMe:
    case kObject:
    case kFullName: return false;
    default: return true;
    }
}

// Reads a run of decimal digits at `at`, saturating at INT32_MAX; -1 when
// there is none.
int32_t ReadNumber(const std::string& text, std::size_t& at) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return -1;
    int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
        ++at;
    }
    return static_cast<int32_t>(value);
}

class cExpander {
public:
    explicit cExpander(cQHTextTokenSource& source) : mSource(source) {}

    // The replacement of one match, or false when the token stays.
    bool Apply(int32_t token, const sQHTokenMatch& m, std::string& out);

private:
    bool Local(int32_t index, int16_t& value) {
        if (!mSource.HasFrame() || index < 0 || index >= mSource.GetLocalCount())
            return false;
        value = mSource.GetLocal(index);
        return true;
    }
    bool Localized(int32_t table, int32_t index, uint32_t group, std::string& out) {
        if (table < 0 || index < 0)
            return false;
        return mSource.GetLocalizedText(static_cast<uint32_t>(table), static_cast<uint32_t>(index), group, out);
    }
    bool Inventory(bool family, bool counted, bool description, const sQHTokenMatch& m, std::string& out);
    bool FullName(int16_t id, std::string& out) {
        std::string first, last;
        if (!mSource.GetNeighbourText(id, 1, first) || !mSource.GetNeighbourText(id, 2, last))
            return false;
        out = mSource.ComposeFullName(first, last);
        return true;
    }
    bool TwoLocals(const sQHTokenMatch& m, int16_t& a, int16_t& b) { return Local(m.first, a) && Local(m.second, b); }
    bool SubjectString(int32_t which, const sQHTokenMatch& m, std::string& out);
    bool PropertyString(int32_t which, const sQHTokenMatch& m, std::string& out);
    bool Want(bool fear, bool help, const sQHTokenMatch& m, std::string& out);

    cQHTextTokenSource& mSource;
};

bool cExpander::Inventory(bool family, bool counted, bool description, const sQHTokenMatch& m, std::string& out) {
    int16_t owner = 0, position = 0;
    if (!TwoLocals(m, owner, position))
        return false;
    if (!family && !mSource.HasNeighbour(owner))
        return false;
    uint32_t guid = 0;
    // Trees count positions from 1.
    return mSource.GetInventoryTokenGuid(family, owner, counted, position - 1, guid) &&
           mSource.GetCatalogText(guid, description, out);
}

// "$PrivateString" (which 1) and "$SemiGlobalString" (which 2): an object
// without the record gives an empty text.
bool cExpander::SubjectString(int32_t which, const sQHTokenMatch& m, std::string& out) {
    int16_t table = 0, index = 0;
    const int16_t subject = mSource.GetSubject();
    if (subject <= 0 || !TwoLocals(m, table, index))
        return false;
    uint32_t group = 0;
    bool exists = false;
    if (!mSource.GetObjectGroup(subject, which, group, exists)) {
        if (!exists)
            return false;
        out.clear();
        return true;
    }
    return Localized(table, index, group, out);
}

bool cExpander::PropertyString(int32_t which, const sQHTokenMatch& m, std::string& out) {
    int16_t table = 0, index = 0;
    if (!TwoLocals(m, table, index))
        return false;
    uint32_t group = kQHTokenGroupGlobal;
    if (which != 0) {
        const int16_t subject = mSource.GetSubject();
        bool exists = false;
        if (subject <= 0 || !mSource.GetObjectGroup(subject, which, group, exists))
            return false;
    }
    std::string name;
    return Localized(table, index, group, name) && mSource.FormatPropertyValue(name, out);
}

bool cExpander::Want(bool fear, bool help, const sQHTokenMatch& m, std::string& out) {
    int16_t person = 0, entry = 0;
    if (!TwoLocals(m, person, entry) || person <= 0 || !mSource.IsPersonObject(person))
        return false;
    return mSource.GetWantText(person, fear, help, entry, out);
}

bool cExpander::Apply(int32_t token, const sQHTokenMatch& m, std::string& out) {
    int16_t n = 0, v = 0;
    switch (token) {
    case kPersonalCountedName: return Inventory(false, true, false, m, out);
    case kPersonalSingularName: return Inventory(false, false, false, m, out);
    case kFamilyCountedName: return Inventory(true, true, false, m, out);
    case kFamilySingularName: return Inventory(true, false, false, m, out);
    case kPersonalCountedDesc: return Inventory(false, true, true, m, out);
    case kPersonalSingularDesc: return Inventory(false, false, true, m, out);
    case kFamilyCountedDesc: return Inventory(true, true, true, m, out);
    case kFamilySingularDesc: return Inventory(true, false, true, m, out);
    case kFamilyAssets: {
        int32_t assets = 0;
        if (!Local(m.first, n) || !mSource.GetFamilyAssets(n, assets))
            return false;
        out = mSource.FormatNumber(assets);
        return true;
    }
    case kFamily: {
        int32_t family = 0;
        if (!mSource.GetNeighbourFamily(mSource.GetSubject(), family) || !mSource.GetFamilyName(family, out))
            return false;
        int16_t second = 0;
        if (mSource.GetFamilySecondValue(family, second))
            mSource.SetFamilyOutput(second);
        return true;
    }
    case kLastName: return mSource.GetNeighbourText(mSource.GetSubject(), 2, out);
    case kNeighborLocal: return Local(m.first, n) && mSource.GetNeighbourText(n, 0, out);
    case kNeighborhoodLocal: return Local(m.first, n) && mSource.GetNeighbourhoodName(n, out);
    case kPrimaryNeighborhood: return mSource.GetPrimaryNeighbourhoodName(out);
    case kNeighbor: {
        const int16_t subject = mSource.GetSubject();
        if (!mSource.GetNeighbourText(subject, 0, out))
            return false;
        mSource.SetNeighbourOutputs(subject);
        return true;
    }
    case kMe: return mSource.GetMyName(out);
    case kObject: {
        const int16_t subject = mSource.GetSubject();
        if (subject <= 0 || !mSource.GetObjectDisplayName(subject, out))
            return false;
        mSource.SetObjectOutput(subject);
        return true;
    }
    case kLocal:
        if (!Local(m.first, n))
            return false;
        out = mSource.FormatNumber(n);
        return true;
    case kMoney:
    case kCash: {
        int16_t next = 0;
        if (m.first < 0 || m.first == INT32_MAX || !Local(m.first, n) || !Local(m.first + 1, next))
            return false;
        const int32_t value = token == kMoney ? (next == 0 ? n : int32_t{n} * next) : n + 10000 * int32_t{next};
        out = mSource.FormatNumber(value);
        return true;
    }
    case kTimeLocal:
        if (!Local(m.first, n) || n < 0 || n >= 24)
            return false;
        out = mSource.FormatHour(n);
        return true;
    case kAttrib:
        if (!mSource.GetStackObjectAttribute(m.first, v))
            return false;
        out = mSource.FormatNumber(v);
        return true;
    case kNameAttrib:
        return mSource.GetStackObjectAttribute(m.first, v) && v > 0 && mSource.GetObjectDisplayName(v, out);
    case kNameLocal: return Local(m.first, n) && n > 0 && mSource.GetObjectDisplayName(n, out);
    case kFullNameLocal:
        if (!Local(m.first, n))
            return false;
        return FullName(mSource.HasNeighbour(n) ? n : mSource.GetSubject(), out);
    case kFullName: {
        const int16_t subject = mSource.GetSubject();
        if (!FullName(subject, out))
            return false;
        mSource.SetNeighbourOutputs(subject);
        return true;
    }
    case kTokenNameLocal: {
        if (!mSource.IsMePerson())
            QHRaiseVMError(28);
        uint32_t guid = 0;
        return Local(m.first, n) &&
               mSource.GetInventoryTokenGuid(false, mSource.GetMyNeighbourId(), false, n - 1, guid) &&
               mSource.GetCatalogText(guid, false, out);
    }
    case kLotNameLocalByLotId: return Local(m.first, n) && mSource.GetLotName(n, out);
    case kLotNameLocal: {
        int32_t family = 0, lot = 0;
        return Local(m.first, n) && mSource.GetNeighbourFamily(n, family) && mSource.GetFamilyLot(family, lot) &&
               mSource.GetLotName(lot, out);
    }
    case kCatalogLocal: return Local(m.first, n) && n > 0 && mSource.GetObjectCatalogName(n, out);
    case kDayLocal: return Local(m.first, n) && Localized(153, n + 1, kQHTokenGroupShared, out);
    case kDayFlags: {
        if (!Local(m.first, n))
            return false;
        out.clear();
        for (int32_t bit = 0; bit < 7; ++bit) {
            if (!(n & (1 << bit)))
                continue;
            std::string day;
            if (!Localized(153, bit == 6 ? 1 : bit + 2, kQHTokenGroupShared, day))
                return false;
            if (!out.empty())
                out += ", ";
            out += day;
        }
        return true;
    }
    case kJobTitle: {
        int16_t object = 0;
        uint32_t group = 0;
        bool exists = false;
        return Local(m.first, n) && Local(m.second, object) && object > 0 &&
               mSource.GetObjectGroup(object, 0, group, exists) && Localized(147, n + 1, group, out);
    }
    case kPrivateString: return SubjectString(1, m, out);
    case kSemiGlobalString: return SubjectString(2, m, out);
    case kBehaviorString:
    case kAspirationString:
    case kGlobalString: {
        int16_t table = 0, index = 0;
        const uint32_t group = token == kBehaviorString    ? kQHTokenGroupBehaviour
                               : token == kAspirationString ? kQHTokenGroupShared
                                                            : kQHTokenGroupGlobal;
        return TwoLocals(m, table, index) && Localized(table, index, group, out);
    }
    case kSkillName: return Local(m.first, n) && n > 0 && Localized(203, n, kQHTokenGroupShared, out);
    case kWordPoints:
        return Local(m.first, n) && Localized(204, n == 1 ? 1 : (n > 4 ? 3 : 2), kQHTokenGroupWords, out);
    case kWantDescriptionLocal: return Want(false, false, m, out);
    case kFearDescriptionLocal: return Want(true, false, m, out);
    case kWantHelpTextLocal: return Want(false, true, m, out);
    case kFearHelpTextLocal: return Want(true, true, m, out);
    case kGroupName: return Local(m.first, n) && mSource.GetGroupName(n, out);
    case kPropertyPrivateString: return PropertyString(1, m, out);
    case kPropertySemiGlobalString: return PropertyString(2, m, out);
    case kPropertyGlobalString: return PropertyString(0, m, out);
    default: return false;
    }
}

}  // namespace

sQHTokenMatch QHFindTextTokenWithNumbers(const std::string& text, const char* token, uint32_t start) {
    sQHTokenMatch m;
    const std::size_t n = std::strlen(token);
    if (n == 0 || start > text.size() || text.size() - start < n)
        return m;
    for (std::size_t at = start; at + n <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < n && Lower(text[at + k]) == Lower(token[k]))
            ++k;
        if (k != n)
            continue;
        std::size_t end = at + n;
        if (end < text.size() && text[end] == ':') {
            ++end;
            m.first = ReadNumber(text, end);
            if (end < text.size() && text[end] == ':') {
                ++end;
                m.second = ReadNumber(text, end);
            }
        }
        m.position = static_cast<int32_t>(at);
        m.length = static_cast<uint32_t>(end - at);
        return m;
    }
    return m;
}

void QHExpandTextTokens(std::string& text, cQHTextTokenSource& source) {
    cExpander expander(source);
    std::string work = text;
    for (int32_t token = 0; token < kTokenCount; ++token) {
        const std::string name(kJBTextTokenSearchOrder[static_cast<std::size_t>(token)]);
        const bool numbers = TakesNumbers(token);
        uint32_t from = 0;
        for (;;) {
            sQHTokenMatch m = QHFindTextTokenWithNumbers(work, name.c_str(), from);
            if (m.position < 0)
                break;
            if (!numbers) {
                // A suffix after a token without numbers is not part of it.
                m.length = static_cast<uint32_t>(name.size());
                m.first = m.second = -1;
            }
            std::string replacement;
            const auto at = static_cast<std::size_t>(m.position);
            if (expander.Apply(token, m, replacement) &&
                work.size() - m.length + replacement.size() <= kQHMaxExpandedTextLength) {
                work.replace(at, m.length, replacement);
                from = static_cast<uint32_t>(at + replacement.size());
            } else {
                from = static_cast<uint32_t>(at + 1);
            }
        }
    }
    text = std::move(work);
}
