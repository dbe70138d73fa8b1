#include "restore/engines/patch/PentimorePatch.h"
#include "restore/shared/RetouchToolOptions.h"
#include "test_line_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace retouch_test;
using Orvex::Document::Filters::PentimorePatch;
using Orvex::Document::Filters::RetouchToolOptions;

namespace {

RetouchToolOptions patchOptions(int size, bool flipH = false, bool flipV = false)
{
    RetouchToolOptions o;
    o.patchSize = size;
    o.flipHorizontal = flipH;
    o.flipVertical = flipV;
    return o;
}

struct Box
{
    int x0, y0, x1, y1; // inclusive
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The 8-bit RGB value the source square puts at destination pixel (x, y): D = [d.left, d.right)
// etc.; mirrored inside D's clipped size; source pixels outside the image repeat the nearest one.
const std::uint8_t* expectedSource(const Scene& s, const std::vector<std::uint8_t>& rgb, const IRect& D,
                                   const IPoint& from, const IPoint& to, int x, int y, bool flipH, bool flipV)
{
    int i = x - D.left, j = y - D.top;
    if (flipH)
        i = D.width() - 1 - i;
    if (flipV)
        j = D.height() - 1 - j;
    const int sx = std::min(std::max(D.left + i + from.x - to.x, 0), s.w() - 1);
    const int sy = std::min(std::max(D.top + j + from.y - to.y, 0), s.h() - 1);
    return &rgb[s.index(sx, sy) * 3];
}

// Checks the contract on a finished run: marked pixels of D equal the (mirrored) source, every
// changed pixel of D equals it too, D's border keeps its colour unless marked, nothing outside D
// changes (bit for bit), marks 1 in D became 0 and other marks stayed.
int expectPatched(const Scene& s, const IPoint& from, const IPoint& to, int g, bool flipH, bool flipV)
{
    const IRect D = IRect(to.x - g, to.y - g, to.x + g + 1, to.y + g + 1).intersected(s.plane.rect());
    const std::vector<std::uint8_t> rgb = s.rgb();
    const std::vector<std::uint8_t> now = s.pixels();
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    int marked = 0, seam = 0;
    for (int y = 0; y < s.h(); ++y)
        for (int x = 0; x < s.w(); ++x) {
            const std::size_t i = s.index(x, y);
            const bool inD = D.contains(x, y);
            if (!inD) {
                EXPECT_TRUE(s.pixelUnchanged(now, i)) << "outside the square: " << x << "," << y;
                EXPECT_EQ(strokes[i], s.originalStrokes[i]);
                continue;
            }
            EXPECT_EQ(strokes[i], s.originalStrokes[i] == 1 ? 0 : s.originalStrokes[i]) << x << "," << y;
            const std::uint8_t* want = expectedSource(s, s.originalRgb, D, from, to, x, y, flipH, flipV);
            const bool border = x == D.left || y == D.top || x == D.right - 1 || y == D.bottom - 1;
            if (s.originalStrokes[i] == 1) {
                ++marked;
                EXPECT_EQ(0, std::memcmp(&rgb[i * 3], want, 3)) << "marked " << x << "," << y;
            } else if (!s.pixelUnchanged(now, i)) {
                ++seam;
                EXPECT_FALSE(border) << "border pixel changed: " << x << "," << y;
                EXPECT_EQ(0, std::memcmp(&rgb[i * 3], want, 3)) << "seam " << x << "," << y;
            }
        }
    EXPECT_GT(marked, 0);
    EXPECT_TRUE(s.alphaUnchanged(now));
    EXPECT_EQ(s.filter.dirtyTiles.boundingRect(), D);
    return seam;
}

ValueFn withDefect(const ValueFn& clean, const Box& b)
{
    return [=](int x, int y, int k) { return b.contains(x, y) ? (k == 0 ? 1.0 : 0.0) : clean(x, y, k); };
}

MarkFn marks(const Box& b, std::uint8_t value = 1)
{
    return [=](int x, int y) -> std::uint8_t { return b.contains(x, y) ? value : 0; };
}

} // namespace

struct PatchCase
{
    const char* name;
    unsigned ids;
    ChannelType type;
    bool flipH, flipV;
};

class PentimorePatchByPlane : public ::testing::TestWithParam<PatchCase>
{
};

TEST_P(PentimorePatchByPlane, MovedSquareEqualsTheSourceInsideTheCut)
{
    const PatchCase c = GetParam();
    const Box defect{46, 30, 52, 36};
    const IPoint from(20, 24), to(49, 33);
    // Noise everywhere but on one flat ring around each point, two pixels out from the defect:
    // source and destination agree only there, so the cheapest seam runs along that ring and
    // takes the intact pixels between it and the defect from the source.
    const ValueFn texture = [&](int x, int y, int k) {
        const int dTo = std::max(std::abs(x - to.x), std::abs(y - to.y));
        const int dFrom = std::max(std::abs(x - from.x), std::abs(y - from.y));
        return (dTo == 5 || dTo == 6 || dFrom == 5 || dFrom == 6) ? 0.5 + 0.05 * k : noisyTexture(9)(x, y, k);
    };
    Scene a(80, 60, c.ids, c.type, withDefect(texture, defect), marks(defect));
    Scene b(80, 60, c.ids, c.type, withDefect(texture, defect), marks(defect));
    ASSERT_TRUE(PentimorePatch(a.filter, from, to, patchOptions(8, c.flipH, c.flipV)));
    ASSERT_TRUE(PentimorePatch(b.filter, from, to, patchOptions(8, c.flipH, c.flipV)));
    EXPECT_EQ(a.pixels(), b.pixels());
    // The seam runs through intact pixels: the ring just outside the defect is pasted.
    EXPECT_GE(expectPatched(a, from, to, 8, c.flipH, c.flipV), 9 * 9 - 7 * 7);
}

INSTANTIATE_TEST_SUITE_P(
    Planes, PentimorePatchByPlane,
    ::testing::Values(PatchCase{"rgb8", kRgb, ChannelU8, false, false}, PatchCase{"rgb8H", kRgb, ChannelU8, true, false},
                      PatchCase{"rgb8V", kRgb, ChannelU8, false, true}, PatchCase{"rgb8HV", kRgb, ChannelU8, true, true},
                      PatchCase{"rgba16H", kRgba, ChannelU16, true, false},
                      PatchCase{"greyFloatV", kGrey, ChannelF32, false, true},
                      PatchCase{"greyAlpha8", kGreyAlpha, ChannelU8, false, false}),
    [](const ::testing::TestParamInfo<PatchCase>& info) { return std::string(info.param.name); });

TEST(PentimorePatch, MirroredStripesLandMirrored)
{
    // Left-to-right ramp: mirroring the source reverses it inside the square.
    const ValueFn ramp = [](int x, int, int k) { return 0.1 + 0.01 * x + 0.1 * k; };
    const Box defect{40, 20, 60, 40};
    const IPoint from(15, 30), to(50, 30);
    Scene s(80, 60, kRgb, ChannelU8, withDefect(ramp, defect), marks(defect));
    ASSERT_TRUE(PentimorePatch(s.filter, from, to, patchOptions(10, true, false)));
    const std::vector<std::uint8_t> rgb = s.rgb();
    // Every pixel of the square is marked: the whole mirrored source is pasted.
    for (int x = 40; x <= 60; ++x)
        EXPECT_EQ(rgb[s.index(x, 30) * 3], std::uint8_t(std::lround(ramp(15 + (50 - x), 30, 0) * 255))) << x;
    expectPatched(s, from, to, 10, true, false);
}

TEST(PentimorePatch, DestinationAtTheBorderIsClippedAndTheSourceMirroredInTheClippedSize)
{
    const Box defect{0, 0, 4, 6};
    const IPoint from(30, 30), to(2, 3);
    for (const bool flip : {false, true}) {
        Scene s(60, 50, kRgb, ChannelU8, withDefect(noisyTexture(1), defect), marks(defect));
        ASSERT_TRUE(PentimorePatch(s.filter, from, to, patchOptions(6, flip, flip)));
        expectPatched(s, from, to, 6, flip, flip);
        EXPECT_EQ(s.filter.dirtyTiles.boundingRect(), IRect(0, 0, 9, 10));
    }
}

TEST(PentimorePatch, SourceReachingPastTheImageRepeatsItsEdge)
{
    const Box defect{30, 20, 34, 24};
    const IPoint from(3, 2), to(32, 22);
    Scene s(60, 50, kRgb, ChannelU8, withDefect(noisyTexture(5), defect), marks(defect));
    ASSERT_TRUE(PentimorePatch(s.filter, from, to, patchOptions(8)));
    expectPatched(s, from, to, 8, false, false);
}

TEST(PentimorePatch, OverlappingSquaresUseTheImageAsItWasBeforeTheCall)
{
    const Box defect{30, 20, 36, 26};
    const IPoint from(28, 21), to(33, 23);
    Scene s(60, 50, kRgb, ChannelU8, withDefect(noisyTexture(6), defect), marks(defect));
    ASSERT_TRUE(PentimorePatch(s.filter, from, to, patchOptions(9)));
    // The source square covers part of the defect, which is copied as it was (marks in the source
    // square are used as they are).
    expectPatched(s, from, to, 9, false, false);
}

TEST(PentimorePatch, WhatTheMarkedPixelsHoldDoesNotSteerTheSeam)
{
    const Box defect{28, 18, 38, 28};
    const IPoint from(12, 23), to(33, 23);
    const ValueFn clean = noisyTexture(4);
    std::vector<std::vector<std::uint8_t>> results;
    // The defect in a flat colour, and holding what the source will put there.
    for (const bool flat : {true, false}) {
        const ValueFn value = [&](int x, int y, int k) {
            if (!defect.contains(x, y))
                return clean(x, y, k);
            return flat ? 1.0 : clean(x + from.x - to.x, y + from.y - to.y, k);
        };
        Scene s(60, 50, kRgb, ChannelU8, value, marks(defect));
        ASSERT_TRUE(PentimorePatch(s.filter, from, to, patchOptions(9)));
        expectPatched(s, from, to, 9, false, false);
        results.push_back(s.rgb());
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST(PentimorePatch, OtherMarksCountAsKnownAndStay)
{
    const Box defect{30, 20, 36, 26};
    const Box excluded{38, 18, 41, 29};
    const MarkFn mark = [&](int x, int y) -> std::uint8_t { return defect.contains(x, y) ? 1 : (excluded.contains(x, y) ? 2 : 0); };
    const IPoint from(12, 23), to(33, 23);
    Scene s(60, 50, kRgb, ChannelU8, withDefect(noisyTexture(8), defect), mark);
    ASSERT_TRUE(PentimorePatch(s.filter, from, to, patchOptions(8)));
    expectPatched(s, from, to, 8, false, false);
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    for (int y = excluded.y0; y <= excluded.y1; ++y)
        for (int x = excluded.x0; x <= excluded.x1; ++x)
            EXPECT_EQ(strokes[s.index(x, y)], 2);
}

TEST(PentimorePatch, RefusalsWriteNothing)
{
    const Box defect{30, 20, 36, 26};
    const Box excluded{5, 5, 9, 9};
    const MarkFn mark = [&](int x, int y) -> std::uint8_t { return defect.contains(x, y) ? 1 : (excluded.contains(x, y) ? 2 : 0); };
    struct Case
    {
        const char* name;
        IPoint from, to;
    };
    const Case cases[] = {
        {"same point", IPoint(33, 23), IPoint(33, 23)},
        {"source on a mark", IPoint(31, 21), IPoint(33, 23)},
        {"source on exclusion", IPoint(7, 7), IPoint(33, 23)},
        {"destination on exclusion", IPoint(50, 40), IPoint(7, 7)},
        {"source outside", IPoint(-1, 10), IPoint(33, 23)},
        {"destination outside", IPoint(10, 10), IPoint(33, 50)},
        {"nothing marked in the square", IPoint(10, 40), IPoint(50, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(60, 50, kRgb, ChannelU8, withDefect(noisyTexture(2), defect), mark);
        EXPECT_FALSE(PentimorePatch(s.filter, c.from, c.to, patchOptions(5)));
        EXPECT_TRUE(s.unchanged());
    }
    Scene s(60, 50, kRgb, ChannelU8, withDefect(noisyTexture(2), defect), mark);
    s.filter.snapshot = nullptr;
    EXPECT_FALSE(PentimorePatch(s.filter, IPoint(10, 10), IPoint(33, 23), patchOptions(5)));
    EXPECT_TRUE(s.unchanged());
}

TEST(PentimorePatch, TinyImagesAndOddSizes)
{
    {
        // 1 x 1: the points cannot differ inside the image.
        Scene s(1, 1, kRgb, ChannelU8, noisyTexture(1), [](int, int) -> std::uint8_t { return 1; });
        EXPECT_FALSE(PentimorePatch(s.filter, IPoint(0, 0), IPoint(0, 0), patchOptions(16)));
        EXPECT_TRUE(s.unchanged());
    }
    {
        // 2 x 1 with the right pixel marked; a huge patch size is clamped and then clipped.
        Scene s(2, 1, kRgb, ChannelU8, noisyTexture(1), [](int x, int) -> std::uint8_t { return x == 1; });
        ASSERT_TRUE(PentimorePatch(s.filter, IPoint(0, 0), IPoint(1, 0), patchOptions(1 << 30)));
        expectPatched(s, IPoint(0, 0), IPoint(1, 0), 300, false, false);
    }
}
