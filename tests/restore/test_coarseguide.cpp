// The reduced whole fill that General Processing's deep targets follow: the reduction of the work
// buffers, the offsets handed to full resolution, and the settling rounds, checked against
// values worked out by hand and a picture whose truth under the hole is known.

#include "restore/engines/core/detail/CoarseGuide.h"

#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

struct Field
{
    int w, h;
    std::vector<std::uint8_t> image, known, content, forbidden;
    Field(int width, int height)
        : w(width), h(height), image(std::size_t(w) * h * 3, 0), known(std::size_t(w) * h, 1),
          content(std::size_t(w) * h, 1), forbidden(std::size_t(w) * h, 0)
    {
    }
    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        std::uint8_t* p = &image[(std::size_t(y) * w + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
};

// Vertical stripes six columns wide in three colours: any source of the right phase is exact.
const std::uint8_t kStripes[3][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}};
const std::uint8_t* stripeAt(int x) { return kStripes[(x / 6) % 3]; }

// 24 x 8 pixels (in cells of 4: 6 x 2 cells) of 100 + x + 10 y in red, hole pixels 20 everywhere,
// for the fades.
struct FadeField : Field
{
    std::vector<std::uint8_t> hole, usable;
    FadeField() : Field(24, 8), hole(std::size_t(w) * h, 0), usable(std::size_t(w) * h, 1)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, std::uint8_t(100 + x + 10 * y), 50, 0);
    }
    void punch(int x, int y)
    {
        hole[std::size_t(y) * w + x] = 1;
        set(x, y, 20, 20, 20);
    }
    bool isHole(int x, int y) const { return hole[std::size_t(y) * w + x] != 0; }
    bool isUsable(int x, int y) const { return usable[std::size_t(y) * w + x] != 0; }
};

} // namespace

TEST(CoarseGuide, ReducesBlocksToHoleMarksAndMeanColours)
{
    // 5 x 3 pixels in blocks of 2: cells 3 x 2, the last column and row of cells cut short.
    Field f(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            f.set(x, y, std::uint8_t(10 * x + y), 100, 0);
    f.known[1] = 0;            // (1, 0): cell (0, 0) is a hole
    f.content[3] = 0;          // (3, 0): colour does not count, cell (1, 0) known but blind
    f.forbidden[5 + 4] = 1;    // (4, 1): cell (2, 0) no source
    CoarseGuide::Marks marks;
    marks.hole = 4;
    marks.blind = 1;
    marks.forbidden = 2;
    CoarseGuide g;
    g.reduce(2, f.w, f.h, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(), marks);

    ASSERT_EQ(g.width(), 3);
    ASSERT_EQ(g.height(), 2);
    const std::vector<std::uint8_t> expectMarks = {4, 1, 2, 0, 0, 0};
    EXPECT_EQ(g.marks(), expectMarks);
    // Cell (1, 0): pixels (2, 0), (2, 1), (3, 1) count: red (20 + 21 + 31) / 3 = 24.
    EXPECT_EQ(g.image()[(0 * 3 + 1) * 3], 24);
    // Cell (2, 0): pixels (4, 0), (4, 1): red (40 + 41 + 1) / 2 = 41 (rounded half up).
    EXPECT_EQ(g.image()[(0 * 3 + 2) * 3], 41);
    // Cell (1, 1): the single row y = 2: (22 + 32) / 2 = 27.
    EXPECT_EQ(g.image()[(1 * 3 + 1) * 3], 27);
    EXPECT_EQ(g.image()[(1 * 3 + 1) * 3 + 1], 100);
}

// The reduction's rows of cells go on the job pool: a field of several pieces of rows, with holes,
// blind and forbidden pixels scattered, gives the bytes of one thread at every thread count.
TEST(CoarseGuide, ReductionGivesTheSameCellsAtEveryThreadCount)
{
    const int W = 401, H = 303;
    Field f(W, H);
    std::uint32_t s = 12345u;
    const auto next = [&] { return (s = s * 1103515245u + 12345u) >> 16; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            f.set(x, y, std::uint8_t(next()), std::uint8_t(next()), std::uint8_t(next()));
            const std::size_t i = std::size_t(y) * W + x;
            f.known[i] = next() % 5 ? 1 : 0;
            f.content[i] = next() % 7 ? 1 : 0;
            f.forbidden[i] = next() % 11 ? 0 : 1;
        }
    const auto reduced = [&](int threads) {
        const int saved = Orvex::parallelChunkLimit;
        Orvex::parallelChunkLimit = threads;
        CoarseGuide g;
        g.reduce(2, W, H, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(), CoarseGuide::Marks());
        Orvex::parallelChunkLimit = saved;
        std::vector<std::uint8_t> out = g.image();
        out.insert(out.end(), g.marks().begin(), g.marks().end());
        return out;
    };
    const std::vector<std::uint8_t> one = reduced(1);
    for (const int threads : {2, 7, 15})
        EXPECT_EQ(reduced(threads), one) << threads << " threads";
}

TEST(CoarseGuide, TargetsStartAtTheirCellsOffsetScaledAndClamped)
{
    // 38 x 20 pixels in cells of 4: 10 x 5 cells, the last column of cells two pixels wide.
    Field f(38, 20);
    CoarseGuide g;
    g.reduce(4, f.w, f.h, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(),
             CoarseGuide::Marks());
    int sx = 0, sy = 0;
    EXPECT_FALSE(g.start(10, 10, sx, sy)) << "no fill yet";
    g.beginFill();
    EXPECT_FALSE(g.start(10, 10, sx, sy)) << "a cell the fill did not rebuild";
    // Cell (2, 2) was copied from cell (5, 1): three cells right, one up.
    g.copied(2 * 10 + 2, 1 * 10 + 5);
    ASSERT_TRUE(g.start(9, 10, sx, sy));
    EXPECT_EQ(sx, 9 + 12);
    EXPECT_EQ(sy, 10 - 4);
    // Cell (8, 0) copied from (9, 0): pixel 35 moves to 39, past the field, and is clamped.
    g.copied(8, 9);
    ASSERT_TRUE(g.start(35, 3, sx, sy));
    EXPECT_EQ(sx, 37);
    EXPECT_EQ(sy, 3);
    g.copied(-1, 3);
    g.copied(3, 10 * 5);
    EXPECT_FALSE(g.start(12, 0, sx, sy)) << "out of range indices are ignored";
}

// A cell given an exact shift starts its targets that far away, not at K times its offset, and
// is the only one that does; the shift is clamped to the field like any start.
TEST(CoarseGuide, AnExactShiftTakesThePlaceOfTheCellsOffset)
{
    Field f(38, 20);
    CoarseGuide g;
    g.reduce(4, f.w, f.h, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(),
             CoarseGuide::Marks());
    g.beginFill();
    // Cells (2, 2) and (3, 2) both copied from three cells right; (2, 2) lies 13 pixels off.
    g.copied(2 * 10 + 2, 2 * 10 + 5);
    g.copied(2 * 10 + 3, 2 * 10 + 6);
    g.shiftExactly(2 * 10 + 2, 13, -1);
    int sx = 0, sy = 0;
    EXPECT_TRUE(g.shiftedExactly(9, 10));
    EXPECT_FALSE(g.shiftedExactly(13, 10));
    ASSERT_TRUE(g.start(9, 10, sx, sy));
    EXPECT_EQ(sx, 9 + 13);
    EXPECT_EQ(sy, 10 - 1);
    ASSERT_TRUE(g.start(13, 10, sx, sy));
    EXPECT_EQ(sx, 13 + 12);
    EXPECT_EQ(sy, 10);
    // Cell (9, 4) shifted past the field's corner.
    g.copied(4 * 10 + 9, 4 * 10 + 8);
    g.shiftExactly(4 * 10 + 9, 40, 40);
    ASSERT_TRUE(g.start(37, 19, sx, sy));
    EXPECT_EQ(sx, 37);
    EXPECT_EQ(sy, 19);
    g.shiftExactly(-1, 1, 1);
    g.shiftExactly(10 * 5, 1, 1);
    EXPECT_FALSE(g.shiftedExactly(-1, 0));
    EXPECT_FALSE(g.shiftedExactly(38, 0));
}

// A faded cell's hole pixels mix with the pixels K times its offset away, by its weight; known
// pixels, cells not faded and pixels whose source is a hole or unusable keep their colour.
TEST(CoarseGuide, AFadedCellsHolePixelsMixWithItsOtherSourceByItsWeight)
{
    // Hole pixels: cells (1, 0) and (2, 0) but their top left pixel.
    FadeField f;
    std::vector<std::uint8_t>& hole = f.hole;
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 12; ++x)
            if (x % 4 || y)
                f.punch(x, y);
    f.usable[std::size_t(1) * f.w + 21] = 0; // (21, 1): cell (2, 0)'s source for (9, 1)
    CoarseGuide g;
    g.reduce(4, f.w, f.h, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(),
             CoarseGuide::Marks());
    const std::vector<std::uint8_t> before = f.image;
    g.crossFade(f.image.data(), [&](int x, int y) { return f.isHole(x, y); },
                [&](int x, int y) { return f.isUsable(x, y); });
    EXPECT_EQ(f.image, before) << "no cell faded";
    // Cell (1, 0) towards cell (0, 1) (one left, one down) by a quarter; cell (2, 0) towards (5, 0)
    // by a half; cell (0, 1), known, fades nothing.
    g.fade(1, 6, 0.25f);
    g.fade(2, 5, 0.5f);
    g.fade(6, 0, 1.0f);
    g.fade(-1, 0, 1.0f);
    g.fade(2, 12, 1.0f);
    g.crossFade(f.image.data(), [&](int x, int y) { return f.isHole(x, y); },
                [&](int x, int y) { return f.isUsable(x, y); });
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const std::uint8_t* p = &f.image[(std::size_t(y) * f.w + x) * 3];
            const std::uint8_t* was = &before[(std::size_t(y) * f.w + x) * 3];
            const bool inHole = hole[std::size_t(y) * f.w + x] != 0;
            if (!inHole || (x == 9 && y == 1)) {
                EXPECT_TRUE(std::equal(p, p + 3, was));
                continue;
            }
            const int sx = x < 8 ? x - 4 : x + 12, sy = x < 8 ? y + 4 : y;
            const double a = x < 8 ? 0.25 : 0.5;
            const std::uint8_t* q = &before[(std::size_t(sy) * f.w + sx) * 3];
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], was[k] + a * (q[k] - was[k]), 0.5 + 1e-9) << k;
        }
}

namespace {

// 96 x 48 pixels in cells of 4: a known left third of one tone and grain, a known right third of
// another tone and a grain of its own, and a hole between them filled with the left third's copy
// (or flat at the left's tone: a softer piece than its copy), each hole cell faded towards the
// right third's copy.
struct GrainField : Field
{
    static constexpr int kK = 4, kThird = 32;
    std::vector<std::uint8_t> hole;
    GrainField(bool flat, int rows = 48) : Field(96, rows), hole(std::size_t(w) * h, 0)
    {
        std::mt19937 rng(31);
        std::normal_distribution<double> grain(0.0, 16.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double tone = x < 2 * kThird ? 90 : 150, g = grain(rng);
                const auto v = [&](double base) { return std::uint8_t(std::clamp(base + g + 0.5, 0.0, 255.0)); };
                set(x, y, v(tone), v(tone + 20), v(tone - 20));
            }
        for (int y = 0; y < h; ++y)
            for (int x = kThird; x < 2 * kThird; ++x) {
                hole[std::size_t(y) * w + x] = 1;
                const std::uint8_t* c = &image[(std::size_t(y) * w + x - kThird) * 3];
                if (flat)
                    set(x, y, 90, 110, 70);
                else
                    set(x, y, c[0], c[1], c[2]);
            }
    }
    bool isHole(int x, int y) const { return hole[std::size_t(y) * w + x] != 0; }
    // Every hole cell copied from the left third and faded towards the right third's copy by
    // weight(its column of cells in the hole, of kThird / kK), keeping the grain or plainly.
    template <class Weight>
    void fadeHole(bool keepGrain, Weight weight)
    {
        CoarseGuide g;
        g.reduce(kK, w, h, image.data(), known.data(), content.data(), forbidden.data(), CoarseGuide::Marks());
        g.beginFill();
        const int cw = g.width(), third = kThird / kK;
        for (int cy = 0; cy < g.height(); ++cy)
            for (int cx = third; cx < 2 * third; ++cx) {
                const int cell = cy * cw + cx;
                g.copied(cell, cell - third);
                if (keepGrain)
                    g.fadeKeepingGrain(cell, cell + third, weight(cx - third));
                else
                    g.fade(cell, cell + third, weight(cx - third));
            }
        g.crossFade(image.data(), [&](int x, int y) { return isHole(x, y); }, [](int, int) { return true; });
    }
    // The mean of a channel and of the squared Laplacian of the red samples over the hole's inside.
    std::pair<double, double> toneAndDetail(int ch) const
    {
        double tone = 0, detail = 0;
        int n = 0;
        auto at = [&](int x, int y) { return double(image[(std::size_t(y) * w + x) * 3]); };
        for (int y = 1; y < h - 1; ++y)
            for (int x = kThird + 1; x < 2 * kThird - 1; ++x) {
                tone += image[(std::size_t(y) * w + x) * 3 + ch];
                const double l = 4 * at(x, y) - at(x - 1, y) - at(x + 1, y) - at(x, y - 1) - at(x, y + 1);
                detail += l * l;
                ++n;
            }
        return {tone / n, detail / n};
    }
    double knownDetail() const
    {
        double detail = 0;
        int n = 0;
        auto at = [&](int x, int y) { return double(image[(std::size_t(y) * w + x) * 3]); };
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                if (x < kThird - 1 || x > 2 * kThird) {
                    const double l = 4 * at(x, y) - at(x - 1, y) - at(x + 1, y) - at(x, y - 1) - at(x, y + 1);
                    detail += l * l;
                    ++n;
                }
        return detail / n;
    }
};

} // namespace

// A grain-keeping fade moves the hole's tone by its weight towards the other copy as a plain fade
// does, but the two grains mixed keep the strength of the grains around (a plain fade halves it
// at half weight); a hole laid flat takes its own copy's grain.
TEST(CoarseGuide, AGrainKeepingFadeMovesTheToneAndKeepsTheGrainsStrength)
{
    struct Case
    {
        const char* name;
        bool flat, keepGrain;
        float weight;
        double leastDetail, mostDetail; // of the known grain's
    };
    const Case cases[] = {{"keeping", false, true, 0.5f, 0.85, 1.2}, {"plain", false, false, 0.5f, 0.4, 0.6},
                          {"keepingQuarter", false, true, 0.25f, 0.85, 1.2},
                          {"flatKeeping", true, true, 0.25f, 0.7, 1.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrainField f(c.flat);
        const double grain = f.knownDetail();
        f.fadeHole(c.keepGrain, [&](int) { return c.weight; });
        const double tones[3] = {90, 110, 70};
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(f.toneAndDetail(ch).first, tones[ch] + c.weight * 60, 2.0) << ch;
        const double detail = f.toneAndDetail(0).second;
        EXPECT_GE(detail, c.leastDetail * grain);
        EXPECT_LE(detail, c.mostDetail * grain);
    }
}

// Ramps of a level a row (96 x 64 pixels, cells of 4): the left third at 60 + y, the right third
// at 140 + y, the middle a hole holding the left's copy. Each hole cell fades half way towards
// the right third's copy, every other column of cells from three cells lower (12 levels
// brighter), as a strip's cells each take the offset their own copy had. Both copies are the same
// ramp along x, so the fade's tone and grain are too: a ramp in y, whatever each cell's offset.
// The copies' grains used to be taken about the mean of the faded pixels beside them, which mixed
// the two offsets: every column of cells stood 3 levels off its neighbours (blocks the size of a
// cell where a long stroke's two ends met).
TEST(CoarseGuide, AGrainKeepingFadeKeepsNoStepWhereTheCellsOffsetsDiffer)
{
    constexpr int kK = 4, kThird = 32;
    Field f(96, 64);
    const auto isHole = [&](int x, int) { return x >= kThird && x < 2 * kThird; };
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            const int v = (x < 2 * kThird ? 60 : 140) + y;
            f.set(x, y, std::uint8_t(v), std::uint8_t(v - 20), std::uint8_t(v - 40));
        }
    CoarseGuide g;
    g.reduce(kK, f.w, f.h, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(),
             CoarseGuide::Marks());
    g.beginFill();
    const int cw = g.width(), third = kThird / kK;
    for (int cell = 0; cell < cw * g.height(); ++cell) {
        const int cx = cell % cw;
        if (cx < third || cx >= 2 * third)
            continue;
        g.copied(cell, cell - third);
        g.fadeKeepingGrain(cell, cell + third + (cx % 2 ? 3 * cw : 0), 0.5f);
    }
    g.crossFade(f.image.data(), isHole, [](int, int) { return true; });
    // Rows whose copies' squares (and the other ones three cells lower) lie inside the field.
    for (int y = CoarseGuide::kToneRadius + 1; y < f.h - 3 * kK - CoarseGuide::kToneRadius - 1; ++y) {
        SCOPED_TRACE(y);
        for (int ch = 0; ch < 3; ++ch) {
            const std::uint8_t* row = &f.image[std::size_t(y) * f.w * 3 + ch];
            int least = 255, most = 0;
            for (int x = kThird; x < 2 * kThird; ++x) {
                least = std::min(least, int(row[x * 3]));
                most = std::max(most, int(row[x * 3]));
            }
            EXPECT_LE(most - least, 2) << "channel " << ch << ": the row steps along x";
        }
    }
}

// A tone edge 40 levels deep at 45 degrees through grain (128 x 96 pixels, cells of 4), under a
// band hole (rows 32 to 63) whose upper half holds the copy from 20 pixels up along the edge
// (end A) and whose lower half the copy from 20 pixels down (end B), as a structure line's two
// ends lay them. Each half fades towards the other end's copy, by a half at the meeting (row 48)
// and less away from it. The copies lie by the rims, so the hole cuts each one's square on the
// side towards the meeting: about those squares A's grain carried more of one side of the edge
// and B's of the other, and the two halves stood apart along the meeting row.
TEST(CoarseGuide, AGrainKeepingFadeLeavesNoStepWhereTheTwoEndsMeet)
{
    constexpr int kK = 4, kTop = 32, kBottom = 64, kLeft = 32, kRight = 96, kMeet = 48, kAlong = 20;
    Field f(128, 96);
    // Grain: a hash smoothed over 3 x 3 pixels; the edge along x + y = 112 crosses the meeting at
    // x = 64.
    const auto hash = [](int x, int y) {
        const unsigned u = (unsigned(x) * 2654435761u) ^ (unsigned(y) * 40503u + 0x9e3779b9u);
        return int(((u >> 11) ^ (u >> 19)) % 25) - 12;
    };
    const auto truth = [&](int x, int y) {
        int g = 0;
        for (int v = -1; v <= 1; ++v)
            for (int u = -1; u <= 1; ++u)
                g += hash(x + u, y + v);
        return 120 + g / 3 + (x + y > 112 ? -40 : 0);
    };
    const auto isHole = [&](int x, int y) { return x >= kLeft && x < kRight && y >= kTop && y < kBottom; };
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            // Hole pixels hold their own end's copy.
            const int sx = !isHole(x, y) ? x : y < kMeet ? x + kAlong : x - kAlong;
            const int sy = !isHole(x, y) ? y : y < kMeet ? y - kAlong : y + kAlong;
            const int v = truth(sx, sy);
            f.set(x, y, std::uint8_t(v), std::uint8_t(v + 10), std::uint8_t(v - 20));
        }
    CoarseGuide g;
    g.reduce(kK, f.w, f.h, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(),
             CoarseGuide::Marks());
    g.beginFill();
    const int cw = g.width(), a = kAlong / kK;
    for (int cy = kTop / kK; cy < kBottom / kK; ++cy)
        for (int cx = kLeft / kK; cx < kRight / kK; ++cx) {
            const int cell = cy * cw + cx, upA = cell + a - a * cw, downB = cell - a + a * cw;
            const bool upper = cy < kMeet / kK;
            const int fromMeet = upper ? kMeet / kK - 1 - cy : cy - kMeet / kK;
            g.copied(cell, upper ? upA : downB);
            g.fadeKeepingGrain(cell, upper ? downB : upA, 0.5f - 0.125f * float(fromMeet));
        }
    g.crossFade(f.image.data(), isHole, [](int, int) { return true; });
    // The mean red step from row 47 to row 48 on each side of the edge, within 12 pixels of it:
    // the fade mixes A and B about a half there on both rows, so the grain's own steps average
    // out and no tone step is left.
    for (const bool light : {true, false}) {
        SCOPED_TRACE(light ? "light side" : "dark side");
        double step = 0;
        int n = 0;
        for (int x = kLeft + 8; x < kRight - 8; ++x) {
            const int d = x + kMeet - 112;
            if ((light ? -d : d) < 2 || std::abs(d) > 12)
                continue;
            step += double(f.image[(std::size_t(kMeet) * f.w + x) * 3]) -
                    double(f.image[(std::size_t(kMeet - 1) * f.w + x) * 3]);
            ++n;
        }
        ASSERT_GT(n, 0);
        EXPECT_LE(std::fabs(step / n), 1.5) << "the two ends stand apart along the meeting";
    }
}

// A strip taller than a band of the fade's means: the bands, on the pool's threads, give the
// bytes one thread gives.
TEST(CoarseGuide, AGrainKeepingFadeGivesTheSameBytesAtEveryThreadCount)
{
    const auto faded = [](int threads) {
        const int saved = Orvex::parallelChunkLimit;
        Orvex::parallelChunkLimit = threads;
        GrainField f(false, 500);
        f.fadeHole(true, [](int column) { return float(column + 1) / float(GrainField::kThird / GrainField::kK + 1); });
        Orvex::parallelChunkLimit = saved;
        return f.image;
    };
    const std::vector<std::uint8_t> one = faded(1);
    for (const int threads : {2, 7, 15})
        EXPECT_EQ(faded(threads), one) << threads << " threads";
}

namespace {

// 400 x 300 pixels of grain in cells of 4 with two strips of hole 40 pixels wide, faded towards
// the copy 60 pixels right, from their own 60 pixels left, cell rows by turns keeping the grain
// and plainly: a slanted one (its rows' bands take a part of its width each) and, far to its
// right, an upright one.
struct TwoStripField : Field
{
    static constexpr int kK = 4, kShift = 15; // cells
    TwoStripField() : Field(400, 300)
    {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> grain(60, 190);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, std::uint8_t(grain(rng)), std::uint8_t(grain(rng)), std::uint8_t(grain(rng)));
    }
    static bool inSlanted(int x, int y) { return x >= 40 + y / 2 && x < 80 + y / 2; }
    static bool inUpright(int x, int) { return x >= 320 && x < 360; }
    std::vector<std::uint8_t> faded(bool slanted, bool upright) const
    {
        std::vector<std::uint8_t> out = image;
        const auto isHole = [&](int x, int y) { return (slanted && inSlanted(x, y)) || (upright && inUpright(x, y)); };
        CoarseGuide g;
        g.reduce(kK, w, h, image.data(), known.data(), content.data(), forbidden.data(), CoarseGuide::Marks());
        g.beginFill();
        const int cw = g.width();
        for (int cy = 0; cy < g.height(); ++cy)
            for (int cx = 0; cx < cw; ++cx) {
                bool holds = false;
                for (int y = cy * kK; y < (cy + 1) * kK && !holds; ++y)
                    for (int x = cx * kK; x < (cx + 1) * kK && !holds; ++x)
                        holds = isHole(x, y);
                if (!holds)
                    continue;
                const int cell = cy * cw + cx;
                g.copied(cell, cell - kShift);
                if (cy % 2)
                    g.fade(cell, cell + kShift, 0.5f);
                else
                    g.fadeKeepingGrain(cell, cell + kShift, 0.5f);
            }
        g.crossFade(out.data(), isHole, [](int, int) { return true; });
        return out;
    }
};

} // namespace

// The fade's list is made in parts and its grain's bands span only their own pixels' columns:
// two strips far apart fade each as it fades alone, with the same bytes at every thread count.
TEST(CoarseGuide, StripsFarApartFadeAsAloneAtEveryThreadCount)
{
    const TwoStripField f;
    const std::vector<std::uint8_t> slanted = f.faded(true, false), upright = f.faded(false, true);
    ASSERT_NE(slanted, f.image);
    ASSERT_NE(upright, f.image);
    std::vector<std::uint8_t> both = slanted;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            if (TwoStripField::inUpright(x, y))
                std::copy_n(&upright[(std::size_t(y) * f.w + x) * 3], 3, &both[(std::size_t(y) * f.w + x) * 3]);
    for (const int threads : {1, 2, 7, 15}) {
        const int saved = Orvex::parallelChunkLimit;
        Orvex::parallelChunkLimit = threads;
        const std::vector<std::uint8_t> got = f.faded(true, true);
        Orvex::parallelChunkLimit = saved;
        EXPECT_EQ(got, both) << threads << " threads";
    }
}

// A long slanted strip keeping its grain, 640 pixels across and some 120 rows deep, so that its
// means are taken over several bands of rows and stretches of columns: moved right by 13 cells,
// with the picture moved along, each pixel fades as it did, whatever stretch it now falls in, and
// with the same bytes at every thread count.
TEST(CoarseGuide, AGrainKeepingFadeDoesNotDependOnWhereItsStretchesFall)
{
    constexpr int kW = 900, kH = 300, kK = 4, kShift = 15, kMoved = 13 * kK;
    const auto faded = [&](int dx, int threads) {
        Field f(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const unsigned u = unsigned(x - dx + 1000) * 2654435761u ^ unsigned(y) * 40503u;
                const unsigned g = (u >> 7) ^ (u >> 17);
                f.set(x, y, std::uint8_t(60 + g % 131), std::uint8_t(70 + (g >> 8) % 121),
                      std::uint8_t(50 + (g >> 16) % 141));
            }
        const auto isHole = [&](int x, int y) {
            const int u = x - dx;
            return u >= 60 && u < 700 && y >= 80 + u / 10 && y < 140 + u / 10;
        };
        CoarseGuide g;
        g.reduce(kK, kW, kH, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(),
                 CoarseGuide::Marks());
        g.beginFill();
        const int cw = g.width();
        for (int cy = 0; cy < g.height(); ++cy)
            for (int cx = 0; cx < cw; ++cx)
                if (isHole(cx * kK, cy * kK)) {
                    const int cell = cy * cw + cx;
                    g.copied(cell, cell - kShift);
                    g.fadeKeepingGrain(cell, cell + kShift, 0.2f + 0.1f * float((cx - dx / kK) % 7));
                }
        std::vector<std::uint8_t> out = f.image;
        const int saved = Orvex::parallelChunkLimit;
        Orvex::parallelChunkLimit = threads;
        g.crossFade(out.data(), isHole, [](int, int) { return true; });
        Orvex::parallelChunkLimit = saved;
        return std::make_pair(f.image, out);
    };
    const auto [picture, there] = faded(0, 1);
    ASSERT_NE(there, picture);
    for (const int threads : {1, 2, 7, 15}) {
        const std::vector<std::uint8_t> moved = faded(kMoved, threads).second;
        int differ = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x + kMoved < kW; ++x)
                differ += !std::equal(&there[(std::size_t(y) * kW + x) * 3], &there[(std::size_t(y) * kW + x) * 3] + 3,
                                      &moved[(std::size_t(y) * kW + x + kMoved) * 3]);
        EXPECT_EQ(differ, 0) << threads << " threads";
    }
}

// A ground cell's hole pixels mix with the copy from the end other than the one their side names,
// by its weight; pixels of no side, known pixels and copies that are holes or unusable stay.
TEST(CoarseGuide, AGroundCellsPixelsMixWithTheOtherEndsCopy)
{
    // Cell (2, 0) is the hole but for (8, 0), faded by 0.5 with end 0 at cell (0, 0) and end 1 at
    // cell (5, 1).
    FadeField f;
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 12; ++x)
            if (x > 8 || y > 0)
                f.punch(x, y);
    f.usable[std::size_t(6) * f.w + 20] = 0; // end 1's copy of (8, 2)
    f.hole[std::size_t(0) * f.w + 1] = 1;   // end 0's copy of (9, 0), outside the faded cell
    CoarseGuide g;
    g.reduce(4, f.w, f.h, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(),
             CoarseGuide::Marks());
    g.fadeGround(2, 0, 11, 0.5f);
    g.fadeGround(2, 0, 12, 1.0f); // out of range: ignored
    g.fadeGround(-1, 0, 11, 1.0f);
    // The side by column: 8 holds end 0's ground, 9 and 11 end 1's, 10 neither.
    const auto side = [](int x, int) { return x == 8 ? 0 : x == 10 ? -1 : 1; };
    const std::vector<std::uint8_t> before = f.image;
    g.crossFadeGround(f.image.data(), [&](int x, int y) { return f.isHole(x, y); },
                      [&](int x, int y) { return f.isUsable(x, y); }, side, [](int, int) { return 1.f; });
    struct Expect
    {
        int x, y;
        int sx, sy; // the copy mixed in; -1: the pixel keeps its colour
    };
    const Expect cases[] = {
        {8, 0, -1, -1},  // known
        {8, 1, 20, 5},   // end 0's ground: end 1's copy, (+3, +1) cells away
        {9, 1, 1, 1},    // end 1's ground: end 0's copy, (-2, 0) cells away
        {10, 1, -1, -1}, // no side
        {11, 3, 3, 3},
        {11, 2, 3, 2},
        {8, 2, -1, -1},  // its copy unusable
        {9, 0, -1, -1},  // its copy a hole
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const std::uint8_t* p = &f.image[(std::size_t(c.y) * f.w + c.x) * 3];
        const std::uint8_t* was = &before[(std::size_t(c.y) * f.w + c.x) * 3];
        if (c.sx < 0) {
            EXPECT_TRUE(std::equal(p, p + 3, was));
            continue;
        }
        const std::uint8_t* q = &before[(std::size_t(c.sy) * f.w + c.sx) * 3];
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[k], was[k] + 0.5 * (q[k] - was[k]), 0.5 + 1e-9) << k;
    }
}

// Ground cells over many rows of cells, their pixels of both sides and of none, and copies that
// fall into the hole: the fade runs in rows of cells on the job pool, and every thread count gives
// the bytes of the loops run inline, each pixel mixed with the copy as it was before the fade.
TEST(CoarseGuide, AGroundFadeGivesTheSameBytesAtEveryThreadCount)
{
    constexpr int w = 200, h = 120, K = 2;
    Field f(w, h);
    std::mt19937 rng(21);
    for (auto& v : f.image)
        v = std::uint8_t(rng() & 255);
    std::vector<std::uint8_t> hole(std::size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 60; x < 140; ++x) {
            hole[std::size_t(y) * w + x] = 1;
            f.known[std::size_t(y) * w + x] = 0;
        }
    CoarseGuide g;
    g.reduce(K, w, h, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(), CoarseGuide::Marks());
    const int cw = g.width();
    for (int cy = 0; cy < h / K; ++cy)
        for (int cx = 30; cx < 70; ++cx)
            g.fadeGround(cy * cw + cx, cy * cw + cx - 30, cy * cw + std::min(cw - 1, cx + 30),
                         0.3f + 0.01f * float(cx % 50));
    const auto isHole = [&](int x, int y) { return hole[std::size_t(y) * w + x] != 0; };
    const auto usable = [&](int x, int y) { return (x * 5 + y) % 17 != 0; };
    const auto side = [](int x, int y) { return (x + y) % 3 - 1; };
    const auto share = [](int x, int y) { return float((x * 7 + y * 3) % 11) / 10.f; };
    std::vector<std::uint8_t> serial = f.image;
    {
        Orvex::JobsPool::InlineScope inlineLoops;
        g.crossFadeGround(serial.data(), isHole, usable, side, share);
    }
    ASSERT_NE(serial, f.image);
    for (int y = 0; y < h; ++y)
        for (int x = 60; x < 140; ++x) {
            const int e = side(x, y), cx = x / K;
            const int sx = e < 0 ? -1 : e == 0 ? std::min(w / K - 1, cx + 30) * K + x % K : x - 60;
            const std::size_t i = (std::size_t(y) * w + x) * 3;
            if (sx < 0 || sx >= w || isHole(sx, y) || !usable(sx, y)) {
                EXPECT_TRUE(std::equal(&serial[i], &serial[i] + 3, &f.image[i])) << x << "," << y;
                continue;
            }
            const float b = (0.3f + 0.01f * float(cx % 50)) * share(x, y);
            const std::uint8_t* q = &f.image[(std::size_t(y) * w + sx) * 3];
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(serial[i + k], f.image[i + k] + b * (q[k] - f.image[i + k]), 0.5 + 1e-4)
                    << x << "," << y << " " << k;
        }
    for (const int threads : {1, 2, 7, 15}) {
        std::vector<std::uint8_t> image = f.image;
        const int saved = Orvex::parallelChunkLimit;
        Orvex::parallelChunkLimit = threads;
        g.crossFadeGround(image.data(), isHole, usable, side, share);
        Orvex::parallelChunkLimit = saved;
        EXPECT_EQ(image, serial) << threads << " threads";
    }
}

// Each pixel's share scales its cell's weight (clamped to [0, 1]): none keeps the pixel, a whole
// one gives the cell's weight.
TEST(CoarseGuide, AGroundPixelsShareScalesItsCellsWeight)
{
    FadeField f;
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 12; ++x)
            f.punch(x, y);
    CoarseGuide g;
    g.reduce(4, f.w, f.h, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(),
             CoarseGuide::Marks());
    g.fadeGround(2, 0, 11, 0.8f);
    struct Case
    {
        int x;
        float share, scale; // the pixel's share; the part of the cell's weight it takes
    };
    const Case cases[] = {{8, 0.f, 0.f}, {9, 0.25f, 0.25f}, {10, 1.f, 1.f}, {11, 3.f, 1.f}};
    const auto share = [&](int x, int) {
        for (const Case& c : cases)
            if (c.x == x)
                return c.share;
        return 0.f;
    };
    const std::vector<std::uint8_t> before = f.image;
    // Every pixel holds end 1's ground: end 0's copy, (-2, 0) cells away, mixes in.
    g.crossFadeGround(f.image.data(), [&](int x, int y) { return f.isHole(x, y); },
                      [&](int x, int y) { return f.isUsable(x, y); }, [](int, int) { return 1; }, share);
    for (const Case& c : cases)
        for (int y = 0; y < 4; ++y) {
            SCOPED_TRACE(testing::Message() << c.x << "," << y);
            const std::uint8_t* p = &f.image[(std::size_t(y) * f.w + c.x) * 3];
            const std::uint8_t* was = &before[(std::size_t(y) * f.w + c.x) * 3];
            const std::uint8_t* q = &before[(std::size_t(y) * f.w + c.x - 8) * 3];
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], was[k] + 0.8 * c.scale * (q[k] - was[k]), 0.5 + 1e-6) << k;
        }
}

TEST(CoarseGuide, SettlingFindsTheStripesFromAPoorStart)
{
    const int W = 72, H = 48;
    Field f(W, H);
    const int hx0 = 26, hx1 = 45, hy0 = 16, hy1 = 31;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint8_t* c = stripeAt(x);
            const bool hole = x >= hx0 && x <= hx1 && y >= hy0 && y <= hy1;
            f.set(x, y, c[0], c[1], c[2]);
            f.known[std::size_t(y) * W + x] = hole ? 0 : 1;
        }
    CoarseGuide g;
    g.reduce(1, W, H, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(), CoarseGuide::Marks());
    // Every hole cell starts from the same source and holds grey: the fill's worst case.
    g.beginFill();
    std::vector<std::uint8_t> filled = f.image;
    for (int y = hy0; y <= hy1; ++y)
        for (int x = hx0; x <= hx1; ++x) {
            g.copied(y * W + x, 5 * W + 5);
            for (int c = 0; c < 3; ++c)
                filled[(std::size_t(y) * W + x) * 3 + c] = 128;
        }
    g.settle(filled.data(), 3, 4);

    int right = 0, cells = 0;
    for (int y = hy0; y <= hy1; ++y)
        for (int x = hx0; x <= hx1; ++x) {
            ++cells;
            const std::uint8_t* c = stripeAt(x);
            const std::uint8_t* p = &g.image()[(std::size_t(y) * W + x) * 3];
            right += p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
        }
    EXPECT_GE(right, cells * 95 / 100) << right << " of " << cells << " hole cells hold their stripe";
    // The sources the targets follow are of the stripes' phase too.
    int inPhase = 0;
    for (int y = hy0; y <= hy1; ++y)
        for (int x = hx0; x <= hx1; ++x) {
            int sx = 0, sy = 0;
            ASSERT_TRUE(g.start(x, y, sx, sy));
            inPhase += stripeAt(sx) == stripeAt(x) && (sx % 6) == (x % 6);
        }
    EXPECT_GE(inPhase, cells * 90 / 100);
}

// The rounds' tiles of 16 cells go on the job pool as soon as the tiles before them in their row
// and column are done. A ring and a blob apart leave tiles with nothing to visit between and
// inside them, and diagonals of every length: every thread count must settle to the bytes and
// sources of one part, which takes the tiles one after another.
TEST(CoarseGuide, SettlingGivesTheSameCellsAndSourcesAtEveryThreadCount)
{
    const int W = 150, H = 110;
    Field f(W, H);
    const auto hole = [](int x, int y) {
        const int rx = x - 60, ry = y - 55, bx = x - 128, by = y - 25;
        const int r2 = rx * rx + ry * ry;
        return (r2 <= 40 * 40 && r2 >= 22 * 22) || bx * bx + by * by <= 12 * 12;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t n = (std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u) * 2654435761u;
            f.set(x, y, std::uint8_t(x + (n >> 28)), std::uint8_t(y * 2 + (n >> 29)), std::uint8_t((x + y) / 2));
            f.known[std::size_t(y) * W + x] = hole(x, y) ? 0 : 1;
        }
    const auto settle = [&](int parts) {
        const int saved = Orvex::parallelChunkLimit;
        Orvex::parallelChunkLimit = parts;
        CoarseGuide g;
        g.reduce(1, W, H, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(), CoarseGuide::Marks());
        g.beginFill();
        std::vector<std::uint8_t> filled = f.image;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (hole(x, y))
                    g.copied(y * W + x, (y % 7 + 4) * W + x % 9 + 4);
        g.settle(filled.data(), 3, 4);
        Orvex::parallelChunkLimit = saved;
        std::vector<int> result(g.image().begin(), g.image().end());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int sx = -1, sy = -1;
                if (hole(x, y) && g.start(x, y, sx, sy))
                    result.insert(result.end(), {sx, sy});
            }
        return result;
    };
    const std::vector<int> one = settle(1);
    for (const int parts : {2, 7, 15})
        EXPECT_EQ(settle(parts), one) << parts << " parts";
}

// One round's vote against sums worked out here from the sources the round matched: each hole
// cell becomes the rounded mean of what the squares over it bring, read from the cells as they
// were before the vote, at every thread count.
TEST(CoarseGuide, ARoundMakesEveryHoleCellTheMeanOfWhatItsSquaresBring)
{
    const int W = 120, H = 90, p = 3;
    Field f(W, H);
    const auto hole = [](int x, int y) {
        const int rx = x - 70, ry = y - 50;
        return (rx * rx + ry * ry <= 26 * 26) || (x >= 20 && x <= 34 && y >= 60 && y <= 64);
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t n = (std::uint32_t(x) * 2654435761u) ^ (std::uint32_t(y) * 40503u);
            f.set(x, y, std::uint8_t(n >> 24), std::uint8_t(x * 2 + y), std::uint8_t((n >> 8) & 0x3f));
            f.known[std::size_t(y) * W + x] = hole(x, y) ? 0 : 1;
        }
    std::vector<std::uint8_t> filled = f.image;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (hole(x, y))
                filled[(std::size_t(y) * W + x) * 3] = std::uint8_t(x * 3 + y);
    for (const int parts : {1, 2, 7, 15}) {
        const int saved = Orvex::parallelChunkLimit;
        Orvex::parallelChunkLimit = parts;
        CoarseGuide g;
        g.reduce(1, W, H, f.image.data(), f.known.data(), f.content.data(), f.forbidden.data(), CoarseGuide::Marks());
        g.beginFill();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (hole(x, y))
                    g.copied(y * W + x, (y % 5 + 5) * W + x % 11 + 5);
        g.settle(filled.data(), p, 1);
        Orvex::parallelChunkLimit = saved;
        int wrong = 0, cells = 0;
        for (int qy = 0; qy < H; ++qy)
            for (int qx = 0; qx < W; ++qx) {
                if (!hole(qx, qy))
                    continue;
                int sum[3] = {0, 0, 0}, n = 0;
                for (int ty = std::max(0, qy - p); ty <= std::min(H - 1, qy + p); ++ty)
                    for (int tx = std::max(0, qx - p); tx <= std::min(W - 1, qx + p); ++tx) {
                        int sx = -1, sy = -1;
                        if (!hole(tx, ty) || !g.start(tx, ty, sx, sy))
                            continue;
                        const std::size_t from = std::size_t(qy + sy - ty) * W + std::size_t(qx + sx - tx);
                        for (int c = 0; c < 3; ++c)
                            sum[c] += filled[from * 3 + c];
                        ++n;
                    }
                ASSERT_GT(n, 0);
                ++cells;
                const std::uint8_t* got = &g.image()[(std::size_t(qy) * W + qx) * 3];
                for (int c = 0; c < 3; ++c)
                    wrong += got[c] != (sum[c] + n / 2) / n;
            }
        EXPECT_EQ(wrong, 0) << "of " << cells << " hole cells, " << parts << " parts";
    }
}
