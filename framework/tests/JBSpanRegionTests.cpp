#include "framework/geometry/h/JBSpanRegion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/tests/FakeSurface.h"

namespace {

std::string Text(const cJBSpanRegion& region) {
    std::string out;
    for (const cJBSpan& s : region.GetSpans())
        out += "(" + std::to_string(s.y) + "," + std::to_string(s.x0) + "," + std::to_string(s.x1) + ")";
    return out;
}

TEST(SpanRegion, RectanglesAndContainment) {
    cJBSpanRegion region;
    region.SetRect({2, 3, 5, 4});
    EXPECT_EQ(Text(region), "(3,2,5)");
    EXPECT_TRUE(region.ContainsPoint(2, 3));
    EXPECT_TRUE(region.ContainsPoint(4, 3));
    EXPECT_FALSE(region.ContainsPoint(5, 3));
    EXPECT_FALSE(region.ContainsPoint(1, 3));
    EXPECT_FALSE(region.ContainsPoint(3, 2));
    EXPECT_FALSE(region.ContainsPoint(3, 4));
    region.SetRect({2, 3, 2, 9});
    EXPECT_EQ(Text(region), "");
    EXPECT_FALSE(region.ContainsPoint(2, 3));
    region.SetRect({0, 5, 3, 5});
    EXPECT_EQ(Text(region), "");
}

TEST(SpanRegion, UnionMergesTouchingAndOverlappingSpans) {
    struct Case {
        std::vector<cJBSpan> a, b;
        const char* expected;
    };
    const Case cases[] = {
        {{{0, 0, 10}}, {{0, 10, 20}}, "(0,0,20)"},
        {{{0, 0, 5}, {0, 8, 9}}, {{0, 4, 8}}, "(0,0,9)"},
        {{{0, 0, 5}}, {{1, 0, 5}}, "(0,0,5)(1,0,5)"},
        {{{0, 0, 2}, {2, 1, 3}}, {{0, 3, 4}}, "(0,0,2)(0,3,4)(2,1,3)"},
        {{}, {{4, 1, 2}}, "(4,1,2)"},
    };
    for (const Case& c : cases) {
        cJBSpanRegion a, b, out;
        for (const cJBSpan& s : c.a)
            a.Append(s.y, s.x0, s.x1);
        for (const cJBSpan& s : c.b)
            b.Append(s.y, s.x0, s.x1);
        out.Union(a, b);
        EXPECT_EQ(Text(out), c.expected);
        a.Union(a, b);  // in place
        EXPECT_EQ(Text(a), c.expected);
    }
}

TEST(SpanRegion, EllipseIsSymmetric) {
    cJBSpanRegion region;
    region.SetEllipse(0, 0, 4, 4);
    EXPECT_EQ(Text(region), "(0,1,3)(1,0,4)(2,0,4)(3,1,3)");
    region.SetEllipse(0, 2, 4, 2);
    EXPECT_EQ(Text(region), "");
}

TEST(SpanRegion, PolygonsAndTriangleFills) {
    cJBSpanRegion region;
    const float square[] = {1, 1, 1, 4, 4, 4, 4, 1};  // down the left side first
    region.SetPolygon(square, 4);
    EXPECT_EQ(Text(region), "(1,1,4)(2,1,4)(3,1,4)");
    const float twoPoints[] = {0, 0, 5, 5};
    region.SetPolygon(twoPoints, 2);
    EXPECT_EQ(Text(region), "");

    cFakeSurface* surface = cFakeSurface::Make(6, 5, 9, 32);
    FillTriangle(surface, 0, 0, 0, 4, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(surface->Picture(), "......\n#.....\n##....\n###...\n......\n");
    surface->FillRect(0, 0, 0, 6, 5, 0);
    FillTriangle(surface, 0, 0, 4, 4, 0, 4, 0xFFFFFFFF);  // right side first: inverted spans
    EXPECT_EQ(surface->Picture(), "......\n......\n......\n......\n......\n");

    FillEllipse(surface, 0, 0, 3, 3, 0xFFFFFFFF);
    EXPECT_EQ(surface->Picture(), ".##...\n####..\n####..\n.##...\n......\n");
    surface->Release();
}

TEST(SpanRegion, FillSpansClipsAndLocksOnce) {
    cFakeSurface* surface = cFakeSurface::Make(4, 4, 9, 32);
    cJBSpanRegion region;
    region.Append(-3, 0, 4);
    region.Append(1, -5, 2);
    region.Append(2, 3, 9);
    region.Append(3, 10, 12);
    region.Append(9, 0, 4);
    region.FillSpans(surface, 0xFF0000FF);
    EXPECT_EQ(surface->Picture(), "....\n##..\n...#\n....\n");
    EXPECT_EQ(surface->locks, std::vector<uint32_t>{kJBSurfaceLockFill});
    EXPECT_EQ(surface->unlocks.size(), 1u);

    cJBSpanRegion outside;
    outside.Append(0, 5, 9);
    outside.Append(7, 0, 3);
    surface->locks.clear();
    surface->unlocks.clear();
    surface->fills.clear();
    outside.FillSpans(surface, 1);
    EXPECT_TRUE(surface->fills.empty());
    EXPECT_EQ(surface->locks.size(), 1u);
    EXPECT_EQ(surface->unlocks.size(), 1u);
    surface->Release();
}

TEST(SpanRegion, ColourKeyRuns) {
    cFakeSurface* surface = cFakeSurface::Make(5, 2, 5, 16);
    cJBSpanRegion region;
    region.SetFromColorKey(surface);  // no key: the whole surface
    EXPECT_EQ(Text(region), "(0,0,5)(1,0,5)");
    surface->SetColorKey(0xF81F);
    surface->FillRect(0xF81F, 0, 0, 5, 2, 0);
    surface->SetPixel(1, 0, 1);
    surface->SetPixel(2, 0, 2);
    surface->SetPixel(4, 0, 3);
    surface->SetPixel(0, 1, 4);
    region.SetFromColorKey(surface);
    EXPECT_EQ(Text(region), "(0,1,3)(0,4,5)(1,0,1)");
    EXPECT_TRUE(region.ContainsPoint(4, 0));
    EXPECT_FALSE(region.ContainsPoint(3, 0));
    EXPECT_EQ(surface->depth, 0);
    surface->failLock = true;
    region.SetFromColorKey(surface);
    EXPECT_EQ(Text(region), "");
    surface->Release();
}

TEST(SpanRegion, RectFrameDrawsFourLinesAndStopsAtAFailure) {
    cFakeSurface* surface = cFakeSurface::Make(6, 5, 9, 32);
    EXPECT_TRUE(DrawRectFrame(surface, {0, 0, 6, 5}, 0xFFFFFFFF, 1));
    EXPECT_EQ(surface->Picture(), "######\n#....#\n#....#\n#....#\n######\n");
    ASSERT_EQ(surface->lines.size(), 4u);
    EXPECT_EQ(surface->lines[1].b, 4);
    EXPECT_EQ(surface->lines[2].a, 5);
    surface->lines.clear();
    surface->failLineAt = 1;
    EXPECT_FALSE(DrawRectFrame(surface, {0, 0, 6, 5}, 1, 2));
    EXPECT_EQ(surface->lines.size(), 2u);
    surface->Release();
}

}  // namespace
