// Want texts: the text of an instance, built from its definition's texts
// with the tokens replaced by its subject, and the token replacement.

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/h/QHWantServices.h"
#include "simulator/wants/source/QHWantTexts.h"

namespace {

constexpr uint32_t kLabelGroup = 0x7F96C284;
constexpr uint32_t kLabelTable = 159;
constexpr uint32_t kPointsLabel = 14;
constexpr uint32_t kInfluenceLabel = 13;
constexpr uint32_t kNoteTable = 216;
constexpr uint32_t kUnlimitedInfluenceNote = 60;
constexpr uint32_t kJobTitleTable = 147;

// The current language's formats; null without a locale service.
cIJBLocale* CurrentLocale() {
    cIJBLocaleService* service = GetLocale();
    return service ? service->GetLocaleObject(0) : nullptr;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t FindNoCase(const std::string& text, const char* token, std::size_t from) {
    const std::size_t n = std::strlen(token);
    if (n == 0 || text.size() < n)
        return std::string::npos;
    for (std::size_t i = from; i + n <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < n && Lower(text[i + k]) == Lower(token[k]))
            ++k;
        if (k == n)
            return i;
    }
    return std::string::npos;
}

std::string Localized(uint32_t table, uint32_t index, uint32_t group) {
    cXKLocalizedString text(table, index, group);
    return text.CStr();
}

// "+5" for positive numbers whose text has no sign of its own.
std::string Signed(int32_t value) {
    std::string text = QHFormatWantNumber(value);
    if (value > 0 && text.find('+') == std::string::npos)
        text.insert(text.begin(), '+');
    return text;
}

// The note's text is data, never a format: its first "%s" or "%d" takes the
// number.
std::string FillNote(std::string note, const std::string& number) {
    std::size_t at = note.find("%s");
    if (at == std::string::npos)
        at = note.find("%d");
    if (at == std::string::npos)
        return note + number;
    return note.replace(at, 2, number);
}

using Tokens = std::initializer_list<std::pair<const char*, std::string>>;

// Replaces the tokens in one pass from left to right, the first token of the
// list that matches at a place winning (longer tokens come first where one
// begins another), so that no inserted text (a person's name holding
// "$Value", say) is searched again. Whether anything was replaced.
bool ReplaceTokens(std::string& text, Tokens tokens) {
    bool replaced = false;
    std::size_t at = 0;
    while (at < text.size()) {
        bool matched = false;
        for (const auto& [token, replacement] : tokens) {
            const std::size_t n = std::strlen(token);
            if (FindNoCase(text, token, at) == at) {
                text.replace(at, n, replacement);
                at += replacement.size();
                matched = replaced = true;
                break;
            }
        }
        if (!matched)
            ++at;
    }
    return replaced;
}

// The subject's text without points: text 3 when a piece is missing.
std::string SubjectText(cIQHWantInstance& instance, cIQHWantDefinition& d) {
    cIQHWantServices& services = QHGetWantServices();
    std::string text3;
    d.GetText(3, text3);
    const sQHWantSubject& subject = instance.GetSubject();
    const int32_t v = static_cast<int16_t>(subject.value);
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(d.GetIntegerMultiplier()) * static_cast<uint32_t>(v));
    std::string text;
    switch (subject.kind) {
    case kQHWantSubjectNone:
        d.GetText(1, text);
        if (ReplaceTokens(text, {{"$Value", QHFormatWantNumber(n)}, {"$Money", QHFormatWantMoney(n)}}))
            return text;
        return text3;
    case kQHWantSubjectKyn: {
        std::string name;
        bool female = false;
        if (!services.GetNeighbourPerson(static_cast<int16_t>(subject.id), name, female))
            return text3;
        d.GetText(female ? 2 : 1, text);
        ReplaceTokens(text, {{"$Neighbor", name}, {"$Value", QHFormatWantNumber(n)}, {"$Money", QHFormatWantMoney(n)}});
        return text;
    }
    case kQHWantSubjectObject: {
        std::string name;
        uint32_t category = 0;
        if (!services.GetCatalogObject(subject.id, name, category))
            return text3;
        d.GetText(1, text);
        ReplaceTokens(text, {{"$ObjectTypePlural", services.GetCategoryName(category, 2)},
                             {"$ObjectType", services.GetCategoryName(category, 1)},
                             {"$Object", name},
                             {"$Value", QHFormatWantNumber(n)},
                             {"$Money", QHFormatWantMoney(n)}});
        return text;
    }
    case kQHWantSubjectCategory: {
        if (subject.id == 0)
            return text3;
        const uint32_t category = static_cast<uint16_t>(subject.id);
        d.GetText(1, text);
        ReplaceTokens(text, {{"$ObjectTypePlural", services.GetCategoryName(category, 2)},
                             {"$ObjectType", services.GetCategoryName(category, 1)},
                             {"$Value", QHFormatWantNumber(n)},
                             {"$Money", QHFormatWantMoney(n)}});
        return text;
    }
    case kQHWantSubjectSkill: {
        const std::string skill = services.GetSkillName(static_cast<uint16_t>(subject.id));
        if (skill.empty())
            return text3;
        d.GetText(1, text);
        ReplaceTokens(text, {{"$Skill", skill}, {"$Level", QHFormatWantNumber(v)}});
        return text;
    }
    case kQHWantSubjectCareer: {
        std::string owner;
        bool female = false;
        std::string track;
        uint32_t group = 0;
        if (!services.GetNeighbourPerson(instance.GetOwner(), owner, female) ||
            !services.GetCareer(subject.id, track, group))
            return text3;
        const std::string title =
            Localized(kJobTitleTable, static_cast<uint32_t>(v * 2 + (female ? 20 : 0)), group);
        d.GetText(1, text);
        ReplaceTokens(text, {{"$CareerTrack", track}, {"$JobTitle", title}, {"$Level", QHFormatWantNumber(v)}});
        return text;
    }
    case kQHWantSubjectBadge:
        if (services.GetBadgeText(subject.id, v, text))
            return text;
        return text3;
    default:
        return text3;
    }
}

}  // namespace

bool QHReplaceAll(std::string& text, const char* token, const std::string& replacement) {
    if (!token || !*token)
        return false;
    const std::size_t n = std::strlen(token);
    bool replaced = false;
    std::size_t at = FindNoCase(text, token, 0);
    while (at != std::string::npos) {
        text.replace(at, n, replacement);
        replaced = true;
        at = FindNoCase(text, token, at + replacement.size());
    }
    return replaced;
}

std::string QHFormatWantNumber(int32_t value) {
    if (cIJBLocale* locale = CurrentLocale()) {
        cXKString out;
        if (locale->FormatInteger(value, out))
            return out.CStr();
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

std::string QHFormatWantMoney(int32_t value) {
    if (cIJBLocale* locale = CurrentLocale()) {
        cXKString out;
        const cXKString sign("\xC2\xA7");
        if (locale->FormatCurrency(value, out, &sign))
            return out.CStr();
    }
    char text[16];
    std::snprintf(text, sizeof text, "$%d", value);
    return text;
}

void QHBuildWantText(cIQHWantInstance& instance, std::string& out, bool withPoints, char separator1,
                     char separator2) {
    out.clear();
    cIQHWantDefinition* d = instance.GetWantDefinition();
    if (!d)
        return;
    const std::string text = SubjectText(instance, *d);
    if (!withPoints) {
        out = text;
        return;
    }
    std::string points;
    if (const int32_t p = instance.GetScore())
        points = Signed(p) + " " + Localized(kLabelTable, kPointsLabel, kLabelGroup);
    std::string influence;
    if (const int32_t i = instance.GetInfluence()) {
        std::string s = Signed(i);
        int32_t unlimited = 0;
        if (QHGetWantServices().GetBoundlessInfluence(unlimited))
            s += "(" +
                 FillNote(Localized(kNoteTable, kUnlimitedInfluenceNote, kLabelGroup), QHFormatWantNumber(unlimited)) +
                 ")";
        influence = s + " " + Localized(kLabelTable, kInfluenceLabel, kLabelGroup);
    }
    out = text;
    if (!points.empty() && !influence.empty()) {
        out += separator1;
        out += points;
        out += separator2;
        out += influence;
    } else if (!points.empty() || !influence.empty()) {
        out += separator1;
        out += points.empty() ? influence : points;
    }
}
