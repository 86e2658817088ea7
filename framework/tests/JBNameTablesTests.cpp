#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/io/h/JBHash.h"
#include "framework/static/h/JBAudioIds.h"
#include "framework/static/h/JBContentNames.h"
#include "framework/static/h/JBGuid.h"
#include "framework/static/h/JBKeywordTables.h"
#include "framework/static/h/JBMaterialNames.h"
#include "framework/static/h/JBNamedIds.h"
#include "framework/static/h/JBSoundEventNames.h"
#include "framework/static/h/JBStartupMessages.h"
#include "framework/static/h/JBTextTokenNames.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"

namespace {

std::string Str(std::string_view v) { return std::string(v); }

// ---- Interface sound events.

TEST(NameTablesSoundEvents, KnownIdsAndTableShape) {
    struct Case {
        eJBUISound event;
        const char* name;
        uint32_t id;
    };
    const Case cases[] = {
        {eJBUISound::kError, "ui_error", 0xFFF2F120u},
        {eJBUISound::kPrimaryButton, "ui_primary_button", 0xFF33902Eu},
        {eJBUISound::kStingDatemeterGood, "sting_datemeter_good", 0xFF4EF8B5u},
        {eJBUISound::kBuildWallMup, "ui_build_wall_mup", 0xFFC24154u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kJBUISoundEventNames[static_cast<size_t>(c.event)], c.name);
        EXPECT_EQ(GetUISoundId(c.event), c.id);
        EXPECT_EQ(FindUISoundEvent(c.name), c.event);
        EXPECT_EQ(FindUISoundById(c.id), c.event);
    }
    EXPECT_EQ(kJBUISoundEventNames.size(), 80u);
    EXPECT_EQ(kJBUISoundEventNames[79], "sting_datemeter_good");
    EXPECT_EQ(GetUISoundId(eJBUISound::kCount), 0u);
    EXPECT_EQ(FindUISoundEvent("UI_ERROR"), eJBUISound::kCount);
    EXPECT_EQ(FindUISoundById(0x12345678u), eJBUISound::kCount);
}

TEST(NameTablesSoundEvents, EveryIdIsMarkedUniqueAndCaseIndependent) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i < kJBUISoundEventNames.size(); ++i) {
        const std::string name = Str(kJBUISoundEventNames[i]);
        const uint32_t id = GetUISoundId(static_cast<eJBUISound>(i));
        EXPECT_EQ(id & 0xFF000000u, 0xFF000000u) << name;
        EXPECT_EQ(id, (HashCRC24(name.c_str(), false) | 0xFF000000u)) << name;
        EXPECT_TRUE(seen.insert(id).second) << name;
    }
}

// ---- Text tokens.

TEST(NameTablesTextTokens, SearchOrderCoversTableAndPutsLongerTokensFirst) {
    const std::set<std::string_view> names(kJBTextTokenNames.begin(), kJBTextTokenNames.end());
    const std::set<std::string_view> order(kJBTextTokenSearchOrder.begin(),
                                           kJBTextTokenSearchOrder.end());
    EXPECT_EQ(names.size(), 48u);
    EXPECT_EQ(names, order);
    // A token searched earlier is never a (case-insensitive) prefix of a later one,
    // or the later token would be eaten by the earlier.
    for (size_t i = 0; i < kJBTextTokenSearchOrder.size(); ++i)
        for (size_t j = i + 1; j < kJBTextTokenSearchOrder.size(); ++j) {
            const std::string_view early = kJBTextTokenSearchOrder[i];
            const std::string later = Str(kJBTextTokenSearchOrder[j]);
            EXPECT_NE(FindTextToken(later, early, 0), 0) << early << " before " << later;
        }
}

TEST(NameTablesTextTokens, FindIgnoresCaseAndHonoursStart) {
    const std::string text = "Pay $familyassets to $FAMILY now";
    EXPECT_EQ(FindTextToken(text, "$FamilyAssets", 0), 4);
    EXPECT_EQ(FindTextToken(text, "$Family", 0), 4);
    EXPECT_EQ(FindTextToken(text, "$Family", 5), 21);
    EXPECT_EQ(FindTextToken(text, "$Money", 0), -1);
    EXPECT_EQ(FindTextToken(text, "$Family", 100), -1);
    EXPECT_EQ(FindTextToken("no tokens here", "$Me", 0), -1);
    EXPECT_EQ(FindTextToken("$M", "$Me", 0), -1);
}

TEST(NameTablesTextTokens, ArgumentsAfterToken) {
    struct Case {
        const char* text;
        int32_t first, second;
        uint32_t end;
    };
    // Every text starts with "$Local" (6 characters).
    const Case cases[] = {
        {"$Local", -1, -1, 6},
        {"$Local:3 x", 3, -1, 8},
        {"$Local:3:7", 3, 7, 10},
        {"$Local:", -1, -1, 6},
        {"$Local:x", -1, -1, 6},
        {"$Local:12:", 12, -1, 9},
        {"$Local:99999999999", 2147483647, -1, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const sJBTokenArguments args = ReadTokenArguments(c.text, 6);
        EXPECT_EQ(args.first, c.first);
        EXPECT_EQ(args.second, c.second);
        EXPECT_EQ(args.end, c.end);
    }
}

// ---- Materials and terrain.

TEST(NameTablesMaterials, LotHighlightByKindAndPlacement) {
    EXPECT_EQ(LotHighlightName(2, true), "DormLotHighlight");
    EXPECT_EQ(LotHighlightName(1, true), "CommunityLotHighlight");
    EXPECT_EQ(LotHighlightName(3, true), "ResidentialLotHighlight");
    EXPECT_EQ(LotHighlightName(0, true), "ResidentialLotHighlight");
    EXPECT_EQ(LotHighlightName(1, false), "NotOKLotHighlight");
}

TEST(NameTablesMaterials, TerrainToolValues) {
    EXPECT_EQ(TerrainToolModeName(0), "");
    EXPECT_EQ(TerrainToolModeName(3), "smooth");
    EXPECT_EQ(TerrainToolModeName(4), "");
    EXPECT_FLOAT_EQ(TerrainBrushSize(0), 1.0f);
    EXPECT_FLOAT_EQ(TerrainBrushSize(2), 10.0f);
    EXPECT_EQ(&GetTerrainToolRandom(), &GetTerrainToolRandom());

    std::string_view suffix = "unchanged";
    EXPECT_TRUE(TerrainTextureSuffix("Temperate", &suffix));
    EXPECT_EQ(suffix, "_lush");
    EXPECT_TRUE(TerrainTextureSuffix("Concrete", &suffix));
    EXPECT_EQ(suffix, "_concrete");
    EXPECT_FALSE(TerrainTextureSuffix("temperate", &suffix));
    EXPECT_FALSE(TerrainTextureSuffix("Swamp", &suffix));
    EXPECT_EQ(suffix, "_concrete");
}

// ---- Content and exchange.

TEST(NameTablesContent, LinksAndDownloadKinds) {
    EXPECT_TRUE(IsContentLink("kyns2://lot/1"));
    EXPECT_FALSE(IsContentLink("kyns2://"));
    EXPECT_FALSE(IsContentLink("http://kyns2://x"));
    EXPECT_FALSE(IsContentLink(""));

    struct Case {
        uint32_t kind;
        const char* type;
        bool legal;
    };
    const Case cases[] = {
        {3, "object", true}, {0, "kyn", true}, {1, "lot", true}, {3, "lot", false},
        {2, "", false},      {2, "kyn", false}, {0, "Kyn", false}, {7, "object", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDownloadAssetTypeLegal(c.kind, c.type), c.legal) << c.kind << " " << c.type;
    EXPECT_EQ(kJBIllegalDownloadAssetType, "Illegal download asset type");
}

TEST(NameTablesContent, ExchangeKindsFallBackToFirstEntry) {
    EXPECT_EQ(ExchangeAssetKindName(11), "NeighborhoodObject");
    EXPECT_EQ(ExchangeAssetKindName(12), "Unknown");
    EXPECT_EQ(ExchangeAssetKindName(2), "Kyn");
    EXPECT_EQ(ExchangeAssetTypeName(13), "NeighborhoodObject");
    EXPECT_EQ(ExchangeAssetTypeName(14), "UnknownType");
    EXPECT_EQ(ExchangeAssetTypeName(0xFFFFFFFFu), "UnknownType");
    EXPECT_EQ(ExchangeAssetTypeName(4), "KynSkin");
}

TEST(NameTablesContent, FileNamesGuidsAndMagic) {
    EXPECT_EQ(CharacterUploadFileName(0x1A2B), "characterSegmentForUpload_00001a2b.kyns");
    EXPECT_EQ(CharacterUploadFileName(0xFFFFFFFFu), "characterSegmentForUpload_ffffffff.kyns");

    JBGuid guid{};
    ParseGuidString(guid, Str(kJBCharacterCreationGuidAText).c_str());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(guid.words[i], kJBCharacterCreationGuidA[i]);
    ParseGuidString(guid, Str(kJBCharacterCreationGuidBText).c_str());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(guid.words[i], kJBCharacterCreationGuidB[i]);

    const unsigned char bytes[4] = {
        static_cast<unsigned char>(kJBPackageMagic), static_cast<unsigned char>(kJBPackageMagic >> 8),
        static_cast<unsigned char>(kJBPackageMagic >> 16),
        static_cast<unsigned char>(kJBPackageMagic >> 24)};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "DBPF");
}

TEST(NameTablesContent, AreaIdsComeFromNamesAndMatchBack) {
    for (uint32_t i = 0; i < kJBContentAreaNames.size(); ++i) {
        const std::string name = Str(kJBContentAreaNames[i]);
        const sJBNamedId id = GetContentAreaId(static_cast<eJBContentArea>(i));
        EXPECT_EQ(id.instance, HashCRC24(name.c_str(), false) | 0xFF000000u) << name;
        EXPECT_EQ(id.instanceHigh, HashCRC32(name.c_str(), true)) << name;
        EXPECT_EQ(FindContentArea(id.AsKey()), static_cast<eJBContentArea>(i)) << name;
    }
    EXPECT_EQ(FindContentArea(0), eJBContentArea::kCount);
    // The words must not be swapped inside the key.
    const sJBNamedId nhood = GetContentAreaId(eJBContentArea::kNeighborhood);
    EXPECT_EQ(FindContentArea((uint64_t(nhood.instance) << 32) | nhood.instanceHigh),
              eJBContentArea::kCount);
}

// ---- Audio.

TEST(NameTablesAudio, IdsComeFromNames) {
    for (uint32_t i = 0; i < kJBAudioNames.size(); ++i) {
        const std::string name = Str(kJBAudioNames[i]);
        const sJBNamedId id = GetAudioNameId(static_cast<eJBAudioName>(i));
        EXPECT_EQ(id.instance, HashCRC24(name.c_str(), false) | 0xFF000000u) << name;
        EXPECT_EQ(id.instanceHigh, HashCRC32(name.c_str(), true)) << name;
    }
    // "Listener" keeps its capital in the first word only.
    const sJBNamedId listener = GetAudioNameId(eJBAudioName::kListener);
    EXPECT_NE(listener.instance, HashCRC24("listener", false) | 0xFF000000u);
    EXPECT_EQ(listener.instanceHigh, HashCRC32("listener", false));
    EXPECT_EQ(GetAudioNameId(eJBAudioName::kCount), sJBNamedId{});
}

TEST(NameTablesAudio, CommandsMatchWithCase) {
    EXPECT_EQ(MatchAudioCommand("stopallsounds"), eJBAudioName::kStopAllSounds);
    EXPECT_EQ(MatchAudioCommand("startmusicdipping"), eJBAudioName::kStartMusicDipping);
    EXPECT_EQ(MatchAudioCommand("stopmusicdipping"), eJBAudioName::kStopMusicDipping);
    EXPECT_EQ(MatchAudioCommand("StopAllSounds"), eJBAudioName::kCount);
    EXPECT_EQ(MatchAudioCommand("events"), eJBAudioName::kCount);
    EXPECT_EQ(MatchAudioCommand(""), eJBAudioName::kCount);
    EXPECT_EQ(MatchAudioCommand(nullptr), eJBAudioName::kCount);
}

TEST(NameTablesAudio, SoundCpuFlags) {
    struct Case {
        bool cpuid;
        uint32_t maxLeaf;
        bool sse;
        bool noSseState;
        bool ext;
        bool threeDNow;
        uint32_t flags;
    };
    const Case cases[] = {
        {false, 0, true, false, true, true, 1},   // no identification instruction
        {true, 1, true, false, true, false, 3},   // SSE
        {true, 1, true, false, true, true, 7},    // SSE and 3DNow!
        {true, 1, true, true, true, false, 1},    // SSE, state not saved
        {true, 1, true, true, true, true, 5},     // ... with 3DNow!
        {true, 0, true, false, false, false, 1},  // leaf 1 not offered
        {true, 1, false, false, true, true, 5},   // 3DNow! only
        {true, 1, false, false, false, true, 1},  // no extended leaf
    };
    for (const Case& c : cases) {
        sJBSoundCpuInfo info;
        info.hasCpuid = c.cpuid;
        info.maxStandardLeaf = c.maxLeaf;
        info.leaf1Edx = c.sse ? (1u << 25) : 0;
        info.sseStateUnsupported = c.noSseState;
        info.hasExtendedLeaf1 = c.ext;
        info.extendedLeaf1Edx = c.threeDNow ? (1u << 31) : 0;
        EXPECT_EQ(ComputeSoundCpuFlags(info), c.flags) << &c - cases;
    }
    const uint32_t flags = GetSoundCpuFlags();
    EXPECT_EQ(flags & 1u, 1u);
    EXPECT_EQ(flags, GetSoundCpuFlags());
}

// ---- Start-up messages.

TEST(NameTablesStartup, GraphicsFailureByKind) {
    struct Case {
        int32_t kind;
        eJBGraphicsFailure failure;
    };
    const Case cases[] = {{0, eJBGraphicsFailure::kAdapterInternal},
                          {1, eJBGraphicsFailure::kInitialize},
                          {2, eJBGraphicsFailure::kNoAdapter},
                          {7, eJBGraphicsFailure::kRendering},
                          {-1, eJBGraphicsFailure::kRendering}};
    for (const Case& c : cases)
        EXPECT_EQ(GraphicsFailureFromErrorKind(c.kind), c.failure) << c.kind;
    EXPECT_EQ(GraphicsFailureMessage(eJBGraphicsFailure::kRendering),
              "The application experienced a rendering error!\n\nThe application will now "
              "terminate...");
}

TEST(NameTablesStartup, DeviceErrorSplicesTextVerbatim) {
    EXPECT_EQ(GraphicsFailureMessage(eJBGraphicsFailure::kDeviceError, "D3DERR_DEVICELOST"),
              "Direct3D returned an error: D3DERR_DEVICELOST!\n\nThe application will now "
              "terminate...");
    EXPECT_EQ(GraphicsFailureMessage(eJBGraphicsFailure::kDeviceError, "100%s %n"),
              "Direct3D returned an error: 100%s %n!\n\nThe application will now terminate...");
}

TEST(NameTablesStartup, InstanceWarningPrefersLocalizedText) {
    cXKString out;
    ChooseInstanceWarning("Localized", out);
    EXPECT_STREQ(out.CStr(), "Localized");
    ChooseInstanceWarning("", out);
    cXKString builtIn;
    GetAlreadyRunningMessage(builtIn);
    EXPECT_STREQ(out.CStr(), builtIn.CStr());
    EXPECT_NE(std::string(out.CStr()).find(Str(kJBApplicationTitle)), std::string::npos);
}

// ---- Keyword tables.

TEST(NameTablesKeywords, LookupsBothWays) {
    struct Case {
        std::span<const sJBKeyword> table;
        const char* keyword;
        uint32_t value;
    };
    const Case cases[] = {
        {kJBLightGroupKeywords, "kynFill3", 6},
        {kJBLightKindKeywords, "terrainShadeLight", 11},
        {kJBLogLevelKeywords, "always", 4},
        {kJBLightScopeKeywords, "outsideObjects", 5},
        {kJBVertexElementKeywords, "texcoorddelta", 0xCB7206A1u},
        {kJBVertexElementTypeKeywords, "argb", 5},
        {kJBCapabilityNumberKeywords, "numSimultaneousRTs", 1},
        {kJBCapabilityFlagKeywords, "hasCubeMapSupport", 6},
    };
    for (const Case& c : cases) {
        uint32_t value = 0xDEADu;
        EXPECT_TRUE(LookupKeyword(c.table, c.keyword, &value)) << c.keyword;
        EXPECT_EQ(value, c.value) << c.keyword;
        EXPECT_EQ(KeywordForValue(c.table, c.value), c.keyword);
    }
    uint32_t value = 0xDEADu;
    EXPECT_FALSE(LookupKeyword(kJBLightGroupKeywords, "KYNFILL3", &value));
    EXPECT_FALSE(LookupKeyword(kJBLogLevelKeywords, "", &value));
    EXPECT_EQ(value, 0xDEADu);
    EXPECT_EQ(KeywordForValue(kJBLogLevelKeywords, 0), "");
}

TEST(NameTablesKeywords, SkeletonScales) {
    float factor = 0;
    EXPECT_TRUE(LookupSkeletonScale("cuskel", &factor));
    EXPECT_FLOAT_EQ(factor, 0.6f);
    EXPECT_TRUE(LookupSkeletonScale("puskel", &factor));
    EXPECT_FLOAT_EQ(factor, 0.4f);
    EXPECT_FALSE(LookupSkeletonScale("xxskel", &factor));
    EXPECT_FLOAT_EQ(factor, 0.4f);
}

}  // namespace
