#include "restore/engines/core/detail/RimPeriod.h"
#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

using Paint = std::function<int(int x, int y)>; // a grey value at each cell

struct Field
{
    int w, h;
    std::vector<std::uint8_t> cells, marks;
};

// Noise of about +-3 levels from a fixed generator.
int grain(std::uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return int((s >> 24) % 7) - 3;
}

Field paint(int w, int h, const Paint& p)
{
    Field f{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3), std::vector<std::uint8_t>(std::size_t(w) * h, 0)};
    std::uint32_t seed = 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                f.cells[(std::size_t(y) * w + x) * 3 + k] = std::uint8_t(std::clamp(p(x, y) + grain(seed), 0, 255));
    return f;
}

// A hole: the square [x0, x0 + side) x [y0, y0 + side), marked 4 and blacked out.
void punch(Field& f, int x0, int y0, int side)
{
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x) {
            f.marks[std::size_t(y) * f.w + x] = 4;
            for (int k = 0; k < 3; ++k)
                f.cells[(std::size_t(y) * f.w + x) * 3 + k] = 0;
        }
}

struct PeriodCase
{
    const char* name;
    Paint paint;
    int periodX, periodY; // what the picture repeats by (0: it does not)
};

void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

// Dark blocks of side 10 on a light ground every px cells along x and every py along y (0: once).
Paint blocks(int px, int py)
{
    return [px, py](int x, int y) {
        const bool inX = px ? (x % px) < 10 : x >= 40 && x < 50;
        const bool inY = py ? (y % py) < 10 : y >= 40 && y < 50;
        return inX && inY ? 40 : 200;
    };
}

class RimPeriodOf : public ::testing::TestWithParam<PeriodCase>
{
};

TEST_P(RimPeriodOf, IsTheShiftThePictureRepeatsBy)
{
    const PeriodCase& c = GetParam();
    Field f = paint(200, 160, c.paint);
    punch(f, 70, 50, 40);
    // The shifts are rated on the job pool: every thread count finds the painted period.
    const int saved = Orvex::parallelChunkLimit;
    for (const int threads : {1, 4, 15}) {
        Orvex::parallelChunkLimit = threads;
        EXPECT_EQ(rimPeriod(f.w, f.h, f.cells, f.marks, true), c.periodX) << c.name << ", " << threads << " threads";
        EXPECT_EQ(rimPeriod(f.w, f.h, f.cells, f.marks, false), c.periodY) << c.name << ", " << threads << " threads";
    }
    Orvex::parallelChunkLimit = saved;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RimPeriodOf,
    ::testing::Values(PeriodCase{"blocks_along_x", blocks(32, 0), 32, 0},
                      PeriodCase{"blocks_along_both", blocks(25, 40), 25, 40},
                      PeriodCase{"one_block", blocks(0, 0), 0, 0},
                      PeriodCase{"ramp", [](int x, int y) { return (x + y) * 255 / 360; }, 0, 0},
                      PeriodCase{"flat_noise", [](int, int) { return 128; }, 0, 0},
                      PeriodCase{"stripes", [](int x, int) { return x % 6 < 3 ? 60 : 190; }, 6, 0}),
    [](const ::testing::TestParamInfo<PeriodCase>& i) { return std::string(i.param.name); });

// The hole's cells become copies of the cells a whole period away, which the unbroken picture
// holds there too; only hole cells change.
TEST(RimPeriodFill, LaysTheHoleAsThePictureGoesOn)
{
    const Paint p = blocks(32, 0);
    const Field whole = paint(200, 160, p);
    Field f = whole;
    punch(f, 70, 50, 40);
    const RimPeriodFill fill = fillByRimPeriod(f.w, f.h, f.cells, f.marks, 4, 2, 3);
    EXPECT_EQ(fill.periodX, 32);
    EXPECT_EQ(fill.copies.size(), std::size_t(40 * 40));
    ASSERT_EQ(fill.shifts.size(), fill.copies.size());
    for (std::size_t i = 0; i < fill.copies.size(); ++i) {
        const int t = fill.copies[i].first, src = fill.copies[i].second;
        EXPECT_EQ(fill.shifts[i].first % 32, 0);
        EXPECT_EQ(src - t, fill.shifts[i].first + fill.shifts[i].second * f.w);
        EXPECT_EQ(f.marks[std::size_t(t)], 2);
        EXPECT_EQ(p(t % f.w, t / f.w), p(src % f.w, src / f.w));
    }
    for (std::size_t j = 0; j < f.marks.size(); ++j)
        if (f.marks[j] == 0)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(f.cells[j * 3 + k], whole.cells[j * 3 + k]);
}

// A picture that does not repeat is left as it was.
TEST(RimPeriodFill, LeavesAPictureThatDoesNotRepeat)
{
    Field f = paint(200, 160, blocks(0, 0));
    punch(f, 70, 50, 40);
    const Field before = f;
    const RimPeriodFill fill = fillByRimPeriod(f.w, f.h, f.cells, f.marks, 4, 2, 3);
    EXPECT_TRUE(fill.copies.empty());
    EXPECT_EQ(f.cells, before.cells);
    EXPECT_EQ(f.marks, before.marks);
}

struct CarryCase
{
    const char* name;
    double tilt;             // the line's normal, radians off the y axis (0: a line along x)
    int sx, sy;              // the shift every strip cell was laid by
    bool oneLeft;            // one strip cell left out of the fill
    bool carried;
};

void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.name; }

class RimPeriodCarries : public ::testing::TestWithParam<CarryCase>
{
};

// A line's strip is carried only when the fill laid all of it, each cell by a shift that keeps
// the line within half a cell of itself: |shift . normal| <= 0.5.
TEST_P(RimPeriodCarries, OnlyAStripLaidAlongTheLine)
{
    const CarryCase& c = GetParam();
    const int w = 200;
    const double angle = std::acos(-1.0) / 2 + c.tilt;
    std::vector<std::pair<int, int>> strip;
    RimPeriodFill fill;
    fill.periodX = c.sx;
    fill.periodY = c.sy;
    for (int y = 70; y < 76; ++y)
        for (int x = 60; x < 120; ++x) {
            const int t = y * w + x;
            strip.emplace_back(t, t);
            if (c.oneLeft && y == 72 && x == 90)
                continue;
            fill.copies.emplace_back(t, t + c.sx + c.sy * w);
            fill.shifts.emplace_back(c.sx, c.sy);
        }
    // Cells laid off the strip do not count either way.
    fill.copies.emplace_back(10, 10 + w);
    fill.shifts.emplace_back(0, 1);
    const double across = std::abs(c.sx * std::cos(angle) + c.sy * std::sin(angle));
    ASSERT_EQ(across <= 0.5 && !c.oneLeft, c.carried) << c.name;
    EXPECT_EQ(periodCarriesLine(fill, angle, strip), c.carried) << c.name;
    EXPECT_FALSE(periodCarriesLine(RimPeriodFill(), angle, strip));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RimPeriodCarries,
    ::testing::Values(CarryCase{"along_x_by_x", 0.0, 32, 0, false, true},
                      CarryCase{"along_x_back", 0.0, -64, 0, false, true},
                      CarryCase{"along_x_by_y", 0.0, 0, 40, false, false},
                      CarryCase{"along_x_one_cell_left", 0.0, 32, 0, true, false},
                      CarryCase{"tilted_within_half_a_cell", std::asin(0.4 / 32), 32, 0, false, true},
                      CarryCase{"tilted_beyond_half_a_cell", std::asin(0.6 / 32), 32, 0, false, false},
                      CarryCase{"tilted_beyond_over_three_periods", std::asin(0.4 / 32), 96, 0, false, false},
                      CarryCase{"along_y_by_y", -std::acos(-1.0) / 2, 0, 40, false, true},
                      CarryCase{"along_y_by_x", -std::acos(-1.0) / 2, 32, 0, false, false}),
    [](const ::testing::TestParamInfo<CarryCase>& i) { return std::string(i.param.name); });

} // namespace
