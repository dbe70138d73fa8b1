#include "restore/engines/core/detail/StraightSeams.h"

#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 200, kH = 300;
// The fill covers rows [kTop, kBottom); the photo beside it, rows [60, kTop) and [kBottom, 240),
// shows the true edge. A light piece copies the light rows [0, 60), 120 rows above it; a dark one
// the dark rows [240, 300), 120 rows below it.
constexpr int kTop = 120, kBottom = 180;
constexpr int kLightShift = -120, kDarkShift = 120;

std::uint8_t grain(int x, int y) { return std::uint8_t((x * 7 + y * 13) % 9); }

// A fill of two pieces whose border, the first dark column of each row, is `border`(y); the
// photo about it is split at `edge`(y). With a strip width, the dark side is a strip that wide
// (the fill's and the photo's alike) and the light side lies on both sides of it.
struct TwoPieces
{
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3, 0);
    std::vector<std::int32_t> source = std::vector<std::int32_t>(std::size_t(kW) * kH, -1);
    std::vector<std::uint8_t> usable = std::vector<std::uint8_t>(std::size_t(kW) * kH, 1);

    template <typename Edge, typename Border>
    TwoPieces(Edge edge, Border border, std::uint8_t dark = 60, int strip = kW)
    {
        const auto inStrip = [&](double x, double from) { return x >= from && x < from + strip; };
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool isLight = y < 60 || (y < 240 && !inStrip(x, edge(y)));
                set(x, y, std::uint8_t((isLight ? 190 : dark) + grain(x, y)));
            }
        for (int y = kTop; y < kBottom; ++y)
            for (int x = 0; x < kW; ++x) {
                usable[std::size_t(y) * kW + x] = 0;
                take(x, y, inStrip(x, border(y)) ? kDarkShift : kLightShift);
            }
    }
    void set(int x, int y, std::uint8_t v)
    {
        for (int c = 0; c < 3; ++c)
            image[(std::size_t(y) * kW + x) * 3 + c] = v;
    }
    void take(int x, int y, int shift)
    {
        const std::size_t s = std::size_t(y + shift) * kW + x;
        source[std::size_t(y) * kW + x] = std::int32_t(s);
        for (int c = 0; c < 3; ++c)
            image[(std::size_t(y) * kW + x) * 3 + c] = image[s * 3 + c];
    }
    StraightSeams::Field field() { return {kW, kH, image.data(), source.data(), usable.data()}; }
    bool light(int x, int y) const { return image[(std::size_t(y) * kW + x) * 3] > 125; }
    // The border's column in row y: the middle of the row's light pixels' count.
    int borderAt(int y) const
    {
        int n = 0;
        for (int x = 0; x < kW; ++x)
            n += light(x, y);
        return n;
    }
};

struct StairCase
{
    const char* name;
    double slope;
    int step; // the staircase's step: the squares' side
};

class StraightSeamsStairs : public ::testing::TestWithParam<StairCase>
{
};

// A border laid as a staircase of square steps along a slanted edge comes out along the edge:
// from one row to the next it moves by no more than the edge does (and a pixel of rounding),
// and it keeps within a few pixels of the edge's line.
TEST_P(StraightSeamsStairs, SquareStepsFollowTheEdge)
{
    const StairCase c = GetParam();
    const auto edge = [&](int y) { return c.slope * (y - kTop) + 40.0; };
    // Each square of side `step` holds the edge's column at its top row.
    TwoPieces fill(edge, [&](int y) {
        const int top = kTop + (y - kTop) / c.step * c.step;
        return int(std::lround(edge(top)));
    });
    int before = 0;
    for (int y = kTop + 1; y < kBottom; ++y)
        before = std::max(before, std::abs(fill.borderAt(y) - fill.borderAt(y - 1)));
    ASSERT_GE(before, int(c.slope * c.step) - 1) << "the fixture lays no staircase";

    StraightSeams seams(0.75f * float(c.step), 20.0f);
    EXPECT_GT(seams.straighten(fill.field()), 0);

    const int allowed = int(std::ceil(c.slope)) + 1;
    for (int y = kTop; y < kBottom; ++y) {
        EXPECT_LE(std::abs(fill.borderAt(y) - fill.borderAt(y - 1)), allowed) << c.name << " row " << y;
        EXPECT_LE(std::fabs(fill.borderAt(y) - edge(y)), 0.5 * c.slope * c.step + 1.0) << c.name << " row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Stairs, StraightSeamsStairs,
                         ::testing::Values(StairCase{"half slope, 8 px squares", 0.5, 8},
                                           StairCase{"diagonal, 8 px squares", 1.0, 8},
                                           StairCase{"diagonal, 13 px squares", 1.0, 13},
                                           StairCase{"steep, 6 px squares", 2.0, 6}),
                         [](const ::testing::TestParamInfo<StairCase>& i) { return std::to_string(i.index); });

// Every pixel that moved took its new piece whole: its colour is the photo pixel its source
// names, and that pixel is one a copy may come from.
TEST(StraightSeams, MovedPixelsCopyTheirNewSource)
{
    TwoPieces fill([](int y) { return 40.0 + (y - kTop); }, [](int y) { return 40 + (y - kTop) / 10 * 10; });
    const std::vector<std::int32_t> was = fill.source;
    StraightSeams seams(7.5f, 20.0f);
    const int moved = seams.straighten(fill.field());
    ASSERT_GT(moved, 0);
    int changed = 0;
    for (std::size_t i = 0; i < fill.source.size(); ++i) {
        if (fill.source[i] == was[i])
            continue;
        ++changed;
        ASSERT_GE(was[i], 0) << "a photo pixel changed at " << i;
        const std::size_t s = std::size_t(fill.source[i]);
        EXPECT_TRUE(fill.usable[s]);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(fill.image[i * 3 + k], fill.image[s * 3 + k]) << i;
    }
    EXPECT_EQ(changed, moved);
}

// A wide fill of 16 px squares in 96-row blocks, each square light or dark by where its corner
// lies against two slanted edges: many pieces, staircase borders in every band of rows.
struct ManySquares
{
    static constexpr int kW = 1000, kH = 600, kTop = 150, kBottom = 450, kSide = 16, kBlock = 96;
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3, 0);
    std::vector<std::int32_t> source = std::vector<std::int32_t>(std::size_t(kW) * kH, -1);
    std::vector<std::uint8_t> usable = std::vector<std::uint8_t>(std::size_t(kW) * kH, 1);

    ManySquares()
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int tone = y < kTop ? 190 : y >= kBottom ? 60 : 120;
                for (int c = 0; c < 3; ++c)
                    image[(std::size_t(y) * kW + x) * 3 + c] = std::uint8_t(tone + grain(x, y) + 3 * c);
            }
        for (int y = kTop; y < kBottom; ++y)
            for (int x = 0; x < kW; ++x) {
                const int qx = x / kSide * kSide, qy = y / kSide * kSide;
                const bool light = (qx < 0.8 * (qy - kTop) + 300) != (qx > 700 - 1.5 * (qy - kTop));
                const int row = (y - kTop) % kBlock + 2;
                const std::size_t i = std::size_t(y) * kW + x;
                const std::size_t s = std::size_t(light ? row : kBottom + row) * kW + x;
                usable[i] = 0;
                source[i] = std::int32_t(s);
                std::copy_n(&image[s * 3], 3, &image[i * 3]);
            }
    }
    StraightSeams::Field field() { return {kW, kH, image.data(), source.data(), usable.data()}; }
};

// The stage works in bands of rows on the job pool; no pixel's result may depend on which
// thread took which band, or on the order bands finish in.
TEST(StraightSeams, SameResultAtEveryThreadCount)
{
    const int saved = Orvex::parallelChunkLimit;
    Orvex::parallelChunkLimit = 1;
    ManySquares serial;
    const int moved = StraightSeams(12.0f, 20.0f).straighten(serial.field());
    ASSERT_GT(moved, 100) << "the fixture lays no steps";
    for (const int threads : {2, 7, 15}) {
        Orvex::parallelChunkLimit = threads;
        ManySquares pooled;
        EXPECT_EQ(StraightSeams(12.0f, 20.0f).straighten(pooled.field()), moved) << threads << " threads";
        EXPECT_TRUE(pooled.image == serial.image) << threads << " threads";
        EXPECT_TRUE(pooled.source == serial.source) << threads << " threads";
    }
    Orvex::parallelChunkLimit = saved;
}

struct KeptCase
{
    const char* name;
    std::uint8_t dark; // the dark rows' tone
    bool stepped;
    int strip; // the dark side's width
};

class StraightSeamsKept : public ::testing::TestWithParam<KeptCase>
{
};

// What is no square step stays: a straight border (already along its edge), steps between pieces
// whose tones hardly differ (their grain hides the border; the blend evens the rest), and a thin
// dark strip the fill carried on in steps (smoothed like a border, it would shrink away).
TEST_P(StraightSeamsKept, LeavesTheFillAlone)
{
    const KeptCase c = GetParam();
    TwoPieces fill([](int y) { return 40.0 + (y - kTop); },
                   [&](int y) { return c.stepped ? 40 + (y - kTop) / 10 * 10 : 40 + (y - kTop); }, c.dark, c.strip);
    const std::vector<std::uint8_t> image = fill.image;
    StraightSeams seams(7.5f, 20.0f);
    EXPECT_EQ(seams.straighten(fill.field()), 0) << c.name;
    int changed = 0;
    for (std::size_t i = 0; i < image.size(); ++i)
        changed += fill.image[i] != image[i];
    EXPECT_EQ(changed, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Kept, StraightSeamsKept,
                         ::testing::Values(KeptCase{"straight diagonal", 60, false, kW},
                                           KeptCase{"steps of one tone", 185, true, kW},
                                           KeptCase{"stepped strip 5 px wide", 60, true, 5},
                                           KeptCase{"straight strip 3 px wide", 60, false, 3}),
                         [](const ::testing::TestParamInfo<KeptCase>& i) { return std::to_string(i.index); });

} // namespace
