#pragma once
// The fixed resource names of the materials and effects that the build tools,
// the neighbourhood view and the lot terrain draw with, the terrain type
// names and the small constants of the terrain tools.

#include <array>
#include <cstdint>
#include <string_view>

class cXKRandom;

// ---- Placement highlights (build and buy tools).
inline constexpr std::string_view kJBHousePlacementOKHighlight = "housePlacementOKHighlight";
inline constexpr std::string_view kJBHousePlacementNotOKHighlight = "housePlacementNotOKHighlight";
inline constexpr std::string_view kJBResidentialLotHighlight = "ResidentialLotHighlight";
inline constexpr std::string_view kJBCommunityLotHighlight = "CommunityLotHighlight";
inline constexpr std::string_view kJBDormLotHighlight = "DormLotHighlight";
inline constexpr std::string_view kJBNotOKLotHighlight = "NotOKLotHighlight";
inline constexpr std::string_view kJBRoadIndicatorOK = "roadIndicatorOK";
inline constexpr std::string_view kJBRoadIndicatorNotOK = "roadIndicatorNotOK";

// Lot kinds as the highlight picks them; every other kind is residential.
constexpr uint32_t kJBLotKindCommunity = 1;
constexpr uint32_t kJBLotKindDorm = 2;

// The highlight of a lot of `kind`; the not-OK highlight whenever the
// placement test failed.
std::string_view LotHighlightName(uint32_t kind, bool placementOK);

// ---- Terrain tools.
// Index = tool mode; mode 0 has no name.
inline constexpr std::array<std::string_view, 4> kJBTerrainToolModeNames = {"", "raise", "lower",
                                                                             "smooth"};
// The name of a mode, empty beyond the table.
std::string_view TerrainToolModeName(uint32_t mode);

constexpr float kJBTerrainMinBrushSize = 1.0f;
// minimum + (10 - minimum) * 0.5 * level.
constexpr float TerrainBrushSize(float level) {
    return kJBTerrainMinBrushSize + (10.0f - kJBTerrainMinBrushSize) * 0.5f * level;
}
// Extents of a placement marker; its corners sit at minus half of each.
constexpr float kJBPlacementMarkerExtentX = 10.0f;
constexpr float kJBPlacementMarkerExtentY = 30.0f;

// The generator the build tools (and one game panel) share, seeded from the
// clock on first use.
cXKRandom& GetTerrainToolRandom();

// ---- Neighbourhood terrain types and their texture suffixes.
struct sJBTerrainType {
    std::string_view name;
    std::string_view textureSuffix;
};
inline constexpr std::array<sJBTerrainType, 4> kJBTerrainTypes = {{
    {"Desert", "_desert"},
    {"Temperate", "_lush"},
    {"Dirt", "_dirt"},
    {"Concrete", "_concrete"},
}};
// The suffix of the first type whose name equals `type`; false (suffix left
// alone) for a type that is none of them.
bool TerrainTextureSuffix(std::string_view type, std::string_view* suffix);

// ---- Neighbourhood view.
inline constexpr std::string_view kJBDefaultTerrainType = "Temperate";
inline constexpr std::string_view kJBResidentialLotImposterMaterial =
    "DefaultResidentialLotImposterMaterial";
inline constexpr std::string_view kJBCommunityLotImposterMaterial =
    "DefaultCommunityLotImposterMaterial";
inline constexpr std::string_view kJBLotOutlineResidential = "lotoutline-res";
inline constexpr std::string_view kJBLotOutlineCommunity = "lotoutline-com";
inline constexpr std::string_view kJBLotOutlineDorm = "lotoutline-dorm";
inline constexpr std::string_view kJBNeighborhoodMarkerEffect = "fxNeighborhoodMarker";
inline constexpr std::string_view kJBNeighborhoodMarkerNoGlowEffect = "fxNeighborhoodMarkerNoGlow";
inline constexpr std::string_view kJBNeighborhoodMoneyMarkerNoGlowEffect =
    "fxNeighborhoodMarkerMoneyNoGlow";
inline constexpr std::string_view kJBNeighborhoodMoneyMarkerGlowEffect =
    "fxNeighborhoodMarkerMoneyGlow";
inline constexpr std::string_view kJBNhoodTerrainLightingMaterialImposter =
    "nhoodTerrainLightingMaterialImposter";
inline constexpr std::string_view kJBNhoodTerrainPaintPrefix = "NPaint";
inline constexpr std::string_view kJBNhoodTerrainAlphaPrefix = "Alpha_N_";
inline constexpr std::string_view kJBNhoodCanvasOutOfWater = "neighborhood-canvas-outOfWater";
inline constexpr std::string_view kJBNhoodCanvasUnderWater = "neighborhood-canvas-underWater";
inline constexpr std::string_view kJBNhoodCanvasStraddle = "neighborhood-canvas-straddle";
inline constexpr std::string_view kJBNhoodTerrainLightingMaterial = "nhoodTerrainLightingMaterial";
inline constexpr std::string_view kJBNhoodUnderwaterTerrain = "neighborhood-underwater-terrain";

// ---- Lot terrain, water and cliffs.
inline constexpr std::string_view kJBLotTerrainCanvasPrefix = "ter_canvas_";
inline constexpr std::string_view kJBSeabedShallowMaterial = "terrain-seabed-shallow";
inline constexpr std::string_view kJBSeabedDeepMaterial = "terrain-seabed-deep";
inline constexpr std::string_view kJBBeachMaterial = "terrain-beach";
inline constexpr std::string_view kJBCliffMaterial = "terrain-cliff";
inline constexpr std::string_view kJBLotSkirtMaterial = "lotSkirt_Plain";
