#include "persist/framework/h/JBResourceName.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "framework/io/h/JBHash.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"

namespace {

struct sSuffix {
    const char* suffix;
    uint32_t type;
};

// Light names end in "_lght" but lights have four types: the caller must
// give one, so the suffix gives none.
constexpr sSuffix kSuffixes[] = {
    {"_scen", 0x25232B11}, {"_cres", 0xE519C933}, {"_shpe", 0xFC6EB1F7}, {"_lght", 0},
    {"_view", 0xBCA76DDC}, {"_gmnd", 0x7BA3838C}, {"_gmdc", 0xAC4F8687}, {"_txmt", 0x49596978},
    {"_txtr", 0x1C4A276C}, {"_anim", 0xFB00791E}, {"_ansc", 0x499743E5}, {"_lifo", 0xED534136},
};

// Names whose stored keys predate the top byte: their instances keep only
// the low 24 bits. Sorted for CompareIdAndName.
constexpr sJBIdAndName kLegacyNames[] = {
    {0xFF099215, "paintinghorizontallandscape_canvasback_txmt"},
    {0xFF1780DC, "aftophalter-dots0_lifo"},
    {0xFF216BE1, "aftophalter-dots1_lifo"},
    {0xFF287E4F, "afhairmeg_black_txmt"},
    {0xFF3529CE, "ambodysuperchef_japanblack_reflected_txmt"},
    {0xFF3AC8A6, "a-teach-see_anim"},
    {0xFF44B838, "o2a-counter-sandwich2tray-door-counter-animation_anim"},
    {0xFF633703, "o-accessorytoolswrench-maintain-stop-lhand_anim"},
    {0xFF795B54, "afhairhatfirefighter_kinky_red_txmt"},
    {0xFF879A2F, "wall-wallpaperwcoffer-bump_txtr"},
    {0xFF952348, "afhairmeg_blond_txmt"},
    {0xFFA7C99F, "amhairpgskater_black_alpha3_txmt"},
    {0xFFCD70B3, "wall-wallpaperwcoffer-bump0_lifo"},
    {0xFFFB9B8E, "wall-wallpaperwcoffer-bump1_lifo"},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Cleared with the framework's other service caches at shut-down, so a
// restarted framework is asked again.
cIQHGroupNameLookup* GroupNames() {
    static cJBCachedService cache(kJBSID_Persist, kJBIID_cIQHGroupNameLookup);
    return cache.As<cIQHGroupNameLookup>();
}

// "#n" or "##n" with n hexadecimal after "0x" or decimal, every character
// used; false for anything else.
bool ParseGroupNumber(std::string_view text, uint32_t& out) {
    if (text.empty() || text[0] != '#')
        return false;
    text.remove_prefix(text.size() > 1 && text[1] == '#' ? 2 : 1);
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > (base == 16 ? 8u : 10u))
        return false;
    uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f')
            digit = Lower(c) - 'a' + 10;
        else
            return false;
        value = value * base + digit;
    }
    if (value > 0xFFFFFFFFu)
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// Where the name starts after its group prefix ('!' and what stands before
// it), unless a "##" stands before that '!'.
const char* StripGroup(const char* name) {
    const char* bang = std::strchr(name, '!');
    if (!bang)
        return name;
    const char* hashes = std::strstr(name, "##");
    if (hashes && hashes < bang)
        return name;
    return bang + 1;
}

}  // namespace

uint32_t NamedGroupId(const char* text) {
    if (cIQHGroupNameLookup* lookup = GroupNames())
        return lookup->GetGroupId(text);
    return HashCRC24(text, true) | 0x7F000000u;
}

int CompareIdAndName(const sJBIdAndName& a, const sJBIdAndName& b) {
    if (a.instance != b.instance)
        return a.instance < b.instance ? -1 : 1;
    const char* x = a.name ? a.name : "";
    const char* y = b.name ? b.name : "";
    for (;; ++x, ++y) {
        const unsigned char cx = static_cast<unsigned char>(Lower(*x));
        const unsigned char cy = static_cast<unsigned char>(Lower(*y));
        if (cx != cy)
            return cx < cy ? -1 : 1;
        if (!cx)
            return 0;
    }
}

bool ParseResourceName(cJBResourceKey& out, const char* name, uint32_t type, const char* groupText) {
    const char* text = name ? name : "";
    uint32_t group = kSGDefaultGroup;
    const char* bang = std::strchr(text, '!');
    const char* rest = text;
    if (bang) {
        const std::string prefix(text, bang - text);
        rest = bang + 1;
        uint32_t number = 0;
        if (prefix.empty())
            group = kSGDefaultGroup;
        else if (ParseGroupNumber(prefix, number))
            group = number;
        else if (prefix == "*" && groupText && *groupText)
            group = NamedGroupId(groupText);
        else
            group = NamedGroupId(prefix.c_str());
    }

    uint32_t instance = 0;
    uint32_t instanceHigh = 0;
    if (*rest) {
        instance = HashCRC24(rest, true) | 0xFF000000u;
        instanceHigh = HashCRC32(rest, true);
    }
    if (type == 0) {
        const std::size_t n = std::strlen(rest);
        for (const sSuffix& s : kSuffixes)
            if (n >= 5 && std::memcmp(rest + n - 5, s.suffix, 5) == 0) {
                type = s.type;
                break;
            }
    }
    const sJBIdAndName probe{instance, rest};
    const auto legacy = std::lower_bound(std::begin(kLegacyNames), std::end(kLegacyNames), probe,
                                         [](const sJBIdAndName& a, const sJBIdAndName& b) {
                                             return CompareIdAndName(a, b) < 0;
                                         });
    if (legacy != std::end(kLegacyNames) && CompareIdAndName(*legacy, probe) == 0)
        instance &= 0x00FFFFFFu;

    out.type = type;
    out.group = group;
    out.instance = instance;
    out.instanceHigh = instanceHigh;
    return true;
}

bool FormatResourceName(cIJBString& out, const char* name, uint32_t group, const char* groupText) {
    const char* text = name ? name : "";
    if (text[0] == '#' && text[1] == '#') {
        out.SetCStr(text);
        return true;
    }
    if (groupText && *groupText)
        group = NamedGroupId(groupText);
    const char* bare = StripGroup(text);
    if (group != 0 && group != kSGDefaultGroup) {
        if (*text)
            out.Format("%c0x%08x%c%s", '#', group, '!', bare);
        else
            out.Format("%c0x%08x%c", '#', group, '!');
    } else {
        out.SetCStr(*text ? bare : "");
    }
    return true;
}
