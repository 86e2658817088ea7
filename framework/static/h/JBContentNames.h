#pragma once
// Fixed names of the code that moves content in and out of the game: the
// content link scheme, download and exchange asset kinds, upload file names,
// content areas, and the package file's magic word.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/static/h/JBNamedIds.h"

// ---- Content links and downloads.
inline constexpr std::string_view kJBContentLinkScheme = "kyns2://";
// True when `link` begins with the scheme and has something after it.
bool IsContentLink(std::string_view link);

constexpr uint32_t kJBDownloadKindKyn = 0;
constexpr uint32_t kJBDownloadKindLot = 1;
constexpr uint32_t kJBDownloadKindObject = 3;
inline constexpr std::string_view kJBIllegalDownloadAssetType = "Illegal download asset type";
// The asset-type name of a download kind; empty for a kind that has none.
std::string_view DownloadKindName(uint32_t kind);
// A download's asset-type text must be its kind's name; every other pair is
// refused (with kJBIllegalDownloadAssetType as the reason).
bool IsDownloadAssetTypeLegal(uint32_t kind, std::string_view assetType);

// ---- Exchange asset kinds; an index beyond a table gives its element 0.
inline constexpr std::array<std::string_view, 12> kJBExchangeAssetKinds = {
    "Unknown", "Object", "Kyn",   "Lot",           "CompleteKyn",  "Floor",
    "Wall",    "Roof",   "Fence", "DesignTexture", "TerrainPaint", "NeighborhoodObject",
};
inline constexpr std::array<std::string_view, 14> kJBExchangeAssetTypes = {
    "UnknownType",
    "Lot",
    "Family",
    "Person",
    "KynSkin",
    "Object",
    "WallPattern",
    "RoofPattern",
    "FloorPattern",
    "TerrainPaint",
    "Fence",
    "FenceArch",
    "DesignModeResource",
    "NeighborhoodObject",
};
std::string_view ExchangeAssetKindName(uint32_t kind);
std::string_view ExchangeAssetTypeName(uint32_t type);

// ---- Upload and export file names.
inline constexpr std::string_view kJBLotUploadFileName = "lotSegmentForUpload.kyns";
inline constexpr std::string_view kJBFamilyUploadFileName = "familySegmentForUpload.kyns";
inline constexpr const char* kJBCharacterUploadFileFormat = "characterSegmentForUpload_%08x.kyns";
inline constexpr std::string_view kJBExchangeExportExtension = ".nlo";
// The temporary file name of one character's upload.
std::string CharacterUploadFileName(uint32_t characterId);

// ---- Content areas, each a named 64-bit id.
enum class eJBContentArea : uint32_t { kBuild, kBuy, kNeighborhood, kCharacterCreation, kCount };
inline constexpr std::array<std::string_view, 4> kJBContentAreaNames = {"build", "buy", "nhood",
                                                                        "bdk"};
// The id of an area (computed on first use); a zero id beyond the table.
sJBNamedId GetContentAreaId(eJBContentArea area);
// The area whose id is `key`, or kCount.
eJBContentArea FindContentArea(uint64_t key);

// ---- Character-creation identifiers, as four 32-bit words.
inline constexpr std::string_view kJBCharacterCreationGuidAText =
    "00000006-0000-0000-0000-000000000000";
inline constexpr std::string_view kJBCharacterCreationGuidBText =
    "00000005-0000-0000-0000-000000000000";
inline constexpr std::array<uint32_t, 4> kJBCharacterCreationGuidA = {6, 0, 0, 0};
inline constexpr std::array<uint32_t, 4> kJBCharacterCreationGuidB = {5, 0, 0, 0};

// ---- Packages and custom content.
constexpr uint32_t ReverseBytes32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
// The first word of a package file; read little-endian its bytes spell "DBPF".
constexpr uint32_t kJBPackageMagic = ReverseBytes32(0x44425046u);
static_assert(kJBPackageMagic == 0x46504244u);
inline constexpr std::string_view kJBCustomContentPrefix = "cx_";
inline constexpr std::string_view kJBManifestCreator = "Kyns2 Packager 1.0";
