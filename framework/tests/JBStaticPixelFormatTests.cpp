#include "framework/static/h/JBPixelFormatTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

struct Expected {
    uint32_t code;
    const char* name;
    uint32_t family;
    int32_t bpp;
    int32_t blockWidth;
    int32_t blockHeight;
    uint32_t width;
    int32_t pitch;
};

}  // namespace

TEST(JBStaticPixelFormat, DescriptionsAnswerTheirNamesSizesAndPitches) {
    const Expected cases[] = {
        {21, "BPP32A8R8G8B8", kJBIID_cIPixelFormatARGB, 32, 1, 1, 3, 12},
        {22, "BPP32R8G8B8", kJBIID_cIPixelFormatARGB, 32, 1, 1, 3, 12},
        {20, "BPP24R8G8B8", kJBIID_cIPixelFormatARGB, 24, 1, 1, 5, 15},
        {28, "BPP8A8", kJBIID_cIPixelFormatARGB, 8, 1, 1, 7, 7},
        {27, "BPP8R3G3B2", kJBIID_cIPixelFormatARGB, 8, 1, 1, 1, 1},
        {35, "BPP32A2R10G10B10", kJBIID_cIPixelFormatARGB, 32, 1, 1, 2, 8},
        {50, "BPP8L8", kJBIID_cIPixelFormatAL, 8, 1, 1, 3, 3},
        {51, "BPP16A8L8", kJBIID_cIPixelFormatAL, 16, 1, 1, 3, 6},
        {52, "BPP8A4L4", kJBIID_cIPixelFormatAL, 8, 1, 1, 1, 1},
        {111, "R16F", kJBIID_cIPixelFormatABGR, 16, 1, 1, 3, 6},
        {112, "G16R16F", kJBIID_cIPixelFormatABGR, 32, 1, 1, 3, 12},
        {116, "A32B32G32R32F", kJBIID_cIPixelFormatABGR, 128, 1, 1, 2, 32},
        {JBFourCC('U', 'Y', 'V', 'Y'), "UYVY", kJBIID_cIPixelFormatFourCC, 16, 2, 1, 3, 8},
        {JBFourCC('Y', 'U', 'Y', '2'), "YUY2", kJBIID_cIPixelFormatFourCC, 16, 2, 1, 4, 8},
        {JBFourCC('D', 'X', 'T', '1'), "DXT1", kJBIID_cIPixelFormatDXT, 4, 4, 4, 5, 16},
        {JBFourCC('D', 'X', 'T', '5'), "DXT5", kJBIID_cIPixelFormatDXT, 8, 4, 4, 4, 16},
        {71, "D32", kJBIID_cIPixelFormatDepth, 32, 1, 1, 2, 8},
        {73, "D15S1", kJBIID_cIPixelFormatDepth, 16, 1, 1, 2, 4},
        {77, "D24X8", kJBIID_cIPixelFormatDepth, 32, 1, 1, 1, 4},
        {79, "D24S4X4", kJBIID_cIPixelFormatDepth, 32, 1, 1, 1, 4},
        {83, "D24FS8", kJBIID_cIPixelFormatDepth, 32, 1, 1, 1, 4},
        {41, "Unimplemented:41", kJBPixelFormatFamilyUnimplemented, 1, 1, 1, 9, 9},
        {JBFourCC('M', 'E', 'T', '1'), "Unimplemented:827606349", kJBPixelFormatFamilyUnimplemented, 1, 1, 1, 2, 2},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.name);
        cIPixelFormat* f = FindPixelFormatByCode(e.code);
        ASSERT_NE(f, GetUnknownPixelFormat());
        EXPECT_EQ(f->GetFormatCode(), e.code);
        EXPECT_STREQ(f->GetName(), e.name);
        EXPECT_EQ(f->GetFamilyId(), e.family);
        EXPECT_EQ(f->GetBitsPerPixel(), e.bpp);
        EXPECT_EQ(f->GetBlockWidth(), e.blockWidth);
        EXPECT_EQ(f->GetBlockHeight(), e.blockHeight);
        EXPECT_EQ(f->GetPitch(e.width), e.pitch);
    }
    // Huge widths saturate instead of wrapping.
    EXPECT_EQ(FindPixelFormatByCode(116)->GetPitch(0xFFFFFFFFu), 0x7FFFFFFF);
}

TEST(JBStaticPixelFormat, TableHasEveryCodeOnceAndUnknownAnswersForTheRest) {
    auto table = GetPixelFormatTable();
    ASSERT_EQ(table.size(), 56u);
    std::set<uint32_t> codes;
    for (cIPixelFormat* f : table)
        codes.insert(f->GetFormatCode());
    EXPECT_EQ(codes.size(), 56u);
    EXPECT_EQ(table.front()->GetFormatCode(), 20u);
    EXPECT_EQ(table.back()->GetFormatCode(), 117u);

    cIPixelFormat* unknown = GetUnknownPixelFormat();
    for (uint32_t code : {0u, 100u, 0xFFFFFFFFu})
        EXPECT_EQ(FindPixelFormatByCode(code), unknown);
    EXPECT_STREQ(unknown->GetName(), "UNKNOWN");
    EXPECT_EQ(unknown->GetFormatCode(), 0u);
    EXPECT_EQ(unknown->GetBitsPerPixel(), 0);
    EXPECT_EQ(unknown->GetBlockWidth(), 0);
    EXPECT_EQ(unknown->GetPitch(64), 0);
}

TEST(JBStaticPixelFormat, QueryInterfaceAnswersCommonFamilyAndChannelIds) {
    struct Case {
        uint32_t code;
        uint32_t family;
        bool channels;
    } cases[] = {
        {21, kJBIID_cIPixelFormatARGB, true},
        {51, kJBIID_cIPixelFormatAL, true},
        {113, kJBIID_cIPixelFormatABGR, true},
        {JBFourCC('D', 'X', 'T', '3'), kJBIID_cIPixelFormatDXT, true},
        {75, kJBIID_cIPixelFormatDepth, false},
        {JBFourCC('Y', 'U', 'Y', '2'), kJBIID_cIPixelFormatFourCC, false},
        {70, kJBPixelFormatFamilyUnimplemented, false},
        {0, kJBIID_cIPixelFormatUnknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        cIPixelFormat* f = FindPixelFormatByCode(c.code);
        void* out = nullptr;
        EXPECT_TRUE(f->QueryInterface(kJBIID_cIJBUnknown, &out));
        EXPECT_TRUE(f->QueryInterface(kJBIID_cIPixelFormat, &out));
        EXPECT_TRUE(f->QueryInterface(c.family, &out));
        EXPECT_EQ(out, static_cast<void*>(f));
        EXPECT_EQ(f->QueryInterface(kJBIID_cIPixelFormatChannels, &out), c.channels);
        EXPECT_FALSE(f->QueryInterface(0x12345678, &out));
        EXPECT_FALSE(f->QueryInterface(kJBIID_cIPixelFormat, nullptr));
        EXPECT_EQ(f->AddRef(), 1u);
        EXPECT_EQ(f->Release(), 1u);
    }
    // Channel sizes through the shared channel interface.
    void* out = nullptr;
    ASSERT_TRUE(FindPixelFormatByCode(52)->QueryInterface(kJBIID_cIPixelFormatChannels, &out));
    auto* al = static_cast<cIPixelFormatChannels*>(out);
    EXPECT_EQ(al->GetAlphaBits(), 4);
    EXPECT_EQ(al->GetRedBits(), 4);  // luminance
    ASSERT_TRUE(FindPixelFormatByCode(JBFourCC('D', 'X', 'T', '2'))->QueryInterface(kJBIID_cIPixelFormatDXT, &out));
    auto* dxt = static_cast<cIPixelFormatDXT*>(out);
    EXPECT_EQ(dxt->GetAlphaBits(), 4);
    EXPECT_EQ(dxt->GetBlockBytes(), 16);
}

TEST(JBStaticPixelFormat, OnlyAlphaSeparatesTheTwo32BitColourFormats) {
    void* out = nullptr;
    ASSERT_TRUE(FindPixelFormatByCode(21)->QueryInterface(kJBIID_cIPixelFormatARGB, &out));
    auto* argb = static_cast<cIPixelFormatARGB*>(out);
    ASSERT_TRUE(FindPixelFormatByCode(22)->QueryInterface(kJBIID_cIPixelFormatARGB, &out));
    auto* xrgb = static_cast<cIPixelFormatARGB*>(out);
    EXPECT_EQ(argb->GetBitsPerPixel(), xrgb->GetBitsPerPixel());
    EXPECT_EQ(argb->GetAlphaBits(), 8);
    EXPECT_EQ(xrgb->GetAlphaBits(), 0);
    EXPECT_EQ(argb->GetUnusedBits(), 0);
    EXPECT_EQ(xrgb->GetUnusedBits(), 8);
}

TEST(JBStaticPixelFormat, PackAndUnpackPlaceChannelsFromBlueUp) {
    void* out = nullptr;
    ASSERT_TRUE(FindPixelFormatByCode(23)->QueryInterface(kJBIID_cIPixelFormatARGB, &out));
    auto* r5g6b5 = static_cast<cIPixelFormatARGB*>(out);
    const uint8_t white[4] = {255, 255, 255, 255};
    EXPECT_EQ(r5g6b5->PackColor(white), 0xFFFFu);  // no alpha bits: alpha dropped
    const uint8_t mid[4] = {128, 0, 255, 0};      // blue, green, red, alpha
    EXPECT_EQ(r5g6b5->PackColor(mid), (31u << 11) | ((128u * 31 + 127) / 255));
    uint8_t bgra[4] = {9, 9, 9, 9};
    r5g6b5->UnpackColor(bgra, (31u << 11) | (63u << 5) | 16u);
    EXPECT_EQ(bgra[0], 16);
    EXPECT_EQ(bgra[1], 63);
    EXPECT_EQ(bgra[2], 31);
    EXPECT_EQ(bgra[3], 0);

    ASSERT_TRUE(FindPixelFormatByCode(25)->QueryInterface(kJBIID_cIPixelFormatARGB, &out));
    auto* a1 = static_cast<cIPixelFormatARGB*>(out);
    const uint8_t halfAlpha[4] = {0, 0, 0, 127};
    EXPECT_EQ(a1->PackColor(halfAlpha), 0u);
    const uint8_t moreAlpha[4] = {0, 0, 0, 128};
    EXPECT_EQ(a1->PackColor(moreAlpha), 0x8000u);
}

TEST(JBStaticPixelFormat, OrderingSortsFamiliesThenSizesThenCodes) {
    std::vector<cIPixelFormat*> sorted(GetPixelFormatTable().begin(), GetPixelFormatTable().end());
    std::stable_sort(sorted.begin(), sorted.end(), [](cIPixelFormat* a, cIPixelFormat* b) { return a->IsLess(b, false); });
    auto namesOf = [&](uint32_t family) {
        std::vector<std::string> names;
        for (cIPixelFormat* f : sorted)
            if (f->GetFamilyId() == family)
                names.push_back(f->GetName());
        return names;
    };
    EXPECT_EQ(namesOf(kJBIID_cIPixelFormatARGB),
              (std::vector<std::string>{"BPP8R3G3B2", "BPP8A8", "BPP16R4G4B4", "BPP16R5G5B5", "BPP16R5G6B5",
                                        "BPP16A1R5G5B5", "BPP16A4R4G4B4", "BPP16A8R3G3B2", "BPP24R8G8B8",
                                        "BPP32R8G8B8", "BPP32A2R10G10B10", "BPP32A8R8G8B8"}));
    EXPECT_EQ(namesOf(kJBIID_cIPixelFormatAL), (std::vector<std::string>{"BPP8L8", "BPP8A4L4", "BPP16L16", "BPP16A8L8"}));
    EXPECT_EQ(namesOf(kJBIID_cIPixelFormatABGR), (std::vector<std::string>{"R16F", "R32F", "G16R16F", "G32R32F",
                                                                            "A16B16G16R16F", "A32B32G32R32F"}));
    EXPECT_EQ(namesOf(kJBIID_cIPixelFormatDepth),
              (std::vector<std::string>{"D15S1", "D16", "D24X8", "D24S4X4", "D24S8", "D32", "D24FS8"}));
    EXPECT_EQ(namesOf(kJBIID_cIPixelFormatFourCC), (std::vector<std::string>{"YUY2", "UYVY"}));
    // Families in ascending order of id.
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE(sorted[i - 1]->GetFamilyId(), sorted[i]->GetFamilyId());

    // Matching ignores the code within a family, never across families.
    cIPixelFormat* d24s8 = FindPixelFormatByCode(75);
    cIPixelFormat* d24x8 = FindPixelFormatByCode(77);
    EXPECT_FALSE(d24s8->IsLess(d24s8, true));
    EXPECT_TRUE(d24x8->IsLess(d24s8, true));
    cIPixelFormat* p8 = FindPixelFormatByCode(41);
    cIPixelFormat* a8p8 = FindPixelFormatByCode(40);
    EXPECT_FALSE(a8p8->IsLess(p8, true));
    EXPECT_FALSE(p8->IsLess(a8p8, true));
    EXPECT_TRUE(a8p8->IsLess(p8, false));
}
