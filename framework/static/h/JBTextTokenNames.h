#pragma once
// The tokens that texts shown by the simulation may hold in place of values
// known only at run time ("$Me", "$Money", "$Local:3", ...), and the matching
// rules the text expander relies on.

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr std::array<std::string_view, 48> kJBTextTokenNames = {
    "$Neighbor",
    "$FamilyAssets",
    "$Family",
    "$LastName",
    "$FullName",
    "$Me",
    "$Object",
    "$Local",
    "$Money",
    "$TimeLocal",
    "$FullNameLocal",
    "$NameLocal",
    "$NameAttrib",
    "$NeighborLocal",
    "$Attrib",
    "$CatalogLocal",
    "$TokenNameLocal",
    "$DayLocal",
    "$JobTitle",
    "$PrivateString",
    "$AspirationString",
    "$BehaviorString",
    "$SemiGlobalString",
    "$GlobalString",
    "$LotNameLocal",
    "$LotNameLocalByLotId",
    "$TokenPersonalCountedLocalName",
    "$TokenPersonalSingularLocalName",
    "$TokenFamilyCountedLocalName",
    "$TokenFamilySingularLocalName",
    "$TokenPersonalCountedLocalDesc",
    "$TokenPersonalSingularLocalDesc",
    "$TokenFamilyCountedLocalDesc",
    "$TokenFamilySingularLocalDesc",
    "$DayFlags",
    "$Cash",
    "$SkillName",
    "$WordPoints",
    "$NeighborhoodLocal",
    "$PrimaryNeighborhood",
    "$WantDescriptionLocal",
    "$WantHelpTextLocal",
    "$FearDescriptionLocal",
    "$FearHelpTextLocal",
    "$GroupName",
    "$PropertyPrivateString",
    "$PropertySemiGlobalString",
    "$PropertyGlobalString",
};

// The order in which the expander searches. Several tokens are prefixes of
// others ("$Family" of "$FamilyAssets", "$FullName" of "$FullNameLocal"), so
// each longer token comes before the tokens it starts with.
inline constexpr std::array<std::string_view, 48> kJBTextTokenSearchOrder = {
    "$TokenPersonalCountedLocalName",
    "$TokenPersonalSingularLocalName",
    "$TokenFamilyCountedLocalName",
    "$TokenFamilySingularLocalName",
    "$TokenPersonalCountedLocalDesc",
    "$TokenPersonalSingularLocalDesc",
    "$TokenFamilyCountedLocalDesc",
    "$TokenFamilySingularLocalDesc",
    "$FamilyAssets",
    "$Family",
    "$LastName",
    "$NeighborLocal",
    "$NeighborhoodLocal",
    "$PrimaryNeighborhood",
    "$Neighbor",
    "$Me",
    "$Object",
    "$Local",
    "$Money",
    "$Cash",
    "$TimeLocal",
    "$Attrib",
    "$NameAttrib",
    "$NameLocal",
    "$FullNameLocal",
    "$FullName",
    "$TokenNameLocal",
    "$LotNameLocalByLotId",
    "$LotNameLocal",
    "$CatalogLocal",
    "$DayLocal",
    "$DayFlags",
    "$JobTitle",
    "$PrivateString",
    "$BehaviorString",
    "$AspirationString",
    "$SemiGlobalString",
    "$GlobalString",
    "$SkillName",
    "$WordPoints",
    "$WantDescriptionLocal",
    "$FearDescriptionLocal",
    "$WantHelpTextLocal",
    "$FearHelpTextLocal",
    "$GroupName",
    "$PropertyPrivateString",
    "$PropertySemiGlobalString",
    "$PropertyGlobalString",
};

// Where `token` first occurs in `text` at or after `start`, ignoring ASCII
// case; -1 when it does not (or start is past the end).
int32_t FindTextToken(std::string_view text, std::string_view token, uint32_t start);

// The numbers that may follow a token: ":<digits>" and then ":<digits>".
// Numbers that are absent are -1.
struct sJBTokenArguments {
    int32_t first = -1;
    int32_t second = -1;
    uint32_t end = 0;  // position just past the token and the numbers read
};
// Reads the numbers after a token that ends at `tokenEnd`. A colon without a
// digit after it ends the token there. Digits beyond the 32-bit range
// saturate at INT32_MAX.
sJBTokenArguments ReadTokenArguments(std::string_view text, uint32_t tokenEnd);
