#pragma once
// Keywords that text interpreters and readers translate into numbers (light
// kinds, log levels, vertex elements, capability checks), the skeleton scale
// table of the character renderer and a few shared names.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

struct sJBKeyword {
    std::string_view keyword;
    uint32_t value;
};

inline constexpr std::array<sJBKeyword, 5> kJBLightKindKeywords = {{
    {"shapeColorLight", 7},
    {"additiveLight", 9},
    {"shadeLight", 8},
    {"terrainShadeLight", 11},
    {"projectiveTextureLight", 10},
}};

inline constexpr std::array<sJBKeyword, 5> kJBLogLevelKeywords = {{
    {"always", 4},
    {"error", 2},
    {"warning", 3},
    {"info", 5},
    {"debug", 6},
}};

inline constexpr std::array<sJBKeyword, 7> kJBLightGroupKeywords = {{
    {"sun", 0},
    {"sky", 1},
    {"fill1", 2},
    {"fill2", 3},
    {"kynFill1", 4},
    {"kynFill2", 5},
    {"kynFill3", 6},
}};

inline constexpr std::array<sJBKeyword, 6> kJBLightScopeKeywords = {{
    {"insidePortals", 0},
    {"outsidePortals", 1},
    {"insidePortalSpills", 2},
    {"outsidePortalSpills", 3},
    {"insideObjects", 4},
    {"outsideObjects", 5},
}};

inline constexpr std::array<sJBKeyword, 13> kJBVertexElementKeywords = {{
    {"position", 0x5B830781u},
    {"normal", 0x3B83078Bu},
    {"tangent", 0x89D92BA0u},
    {"binormal", 0x69D92B93u},
    {"color", 0xDB830795u},
    {"texcoord", 0xBB8307ABu},
    {"blendindices", 0xFBD70111u},
    {"blendweights", 0x3BD70105u},
    {"targetindices", 0xDCF2CFDCu},
    {"positiondelta", 0x5CF2CFE1u},
    {"normaldelta", 0xCB6F3A6Au},
    {"colordelta", 0xEB720693u},
    {"texcoorddelta", 0xCB7206A1u},
}};

inline constexpr std::array<sJBKeyword, 6> kJBVertexElementTypeKeywords = {{
    {"float", 0},
    {"vector2f", 1},
    {"vector3f", 2},
    {"vector4f", 3},
    {"ubyte4", 4},
    {"argb", 5},
}};

inline constexpr std::array<sJBKeyword, 6> kJBCapabilityNumberKeywords = {{
    {"maxVertexProgramVersionMajorHW", 4},
    {"maxVertexProgramVersionMinorHW", 5},
    {"maxPixelProgramVersionMajor", 8},
    {"maxPixelProgramVersionMinor", 9},
    {"numSimultaneousRTs", 1},
    {"maxSimultaneousTextures", 3},
}};

inline constexpr std::array<sJBKeyword, 4> kJBCapabilityFlagKeywords = {{
    {"hasFixedFunctionVPHW", 0},
    {"hasProgrammableVPHW", 2},
    {"hasUByte4VertexType", 4},
    {"hasCubeMapSupport", 6},
}};

// The value of the first entry whose keyword equals `keyword` (case kept);
// false, value untouched, when none does.
bool LookupKeyword(std::span<const sJBKeyword> table, std::string_view keyword, uint32_t* value);
// The keyword of the first entry with `value`; empty when none has it.
std::string_view KeywordForValue(std::span<const sJBKeyword> table, uint32_t value);

// ---- Skeleton scales of the character renderer, tried in order.
struct sJBSkeletonScale {
    std::string_view skeleton;
    float factor;
};
inline constexpr std::array<sJBSkeletonScale, 4> kJBSkeletonScales = {{
    {"auskel", 1.0f},
    {"tuskel", 1.0f},
    {"cuskel", 0.6f},
    {"puskel", 0.4f},
}};
// The factor of `skeleton`; false when it is none of the table's.
bool LookupSkeletonScale(std::string_view skeleton, float* factor);

// ---- Behaviour tree names the build tools refer to.
inline constexpr std::string_view kJBTreeGetLinkData = "CT - Get Link Data";
inline constexpr std::string_view kJBTreeSlotRedirection = "Slot Redirection";
inline constexpr std::string_view kJBTreeOwnerObject = "CT - Owner Object";

// ---- Keys of the resource configuration, in the order its reader takes them.
inline constexpr std::string_view kJBResourceConfigSection = "Config";
inline constexpr std::string_view kJBAllowTextAsKey = "AllowTextAsKey";
inline constexpr std::string_view kJBHideGameSegments = "HideGameSegments";
inline constexpr std::array<std::string_view, 2> kJBResourceConfigKeys = {kJBAllowTextAsKey,
                                                                         kJBHideGameSegments};
