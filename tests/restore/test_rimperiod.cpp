#include "restore/engines/core/detail/RimPeriod.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ(rimPeriod(f.w, f.h, f.cells, f.marks, true), c.periodX) << c.name;
    EXPECT_EQ(rimPeriod(f.w, f.h, f.cells, f.marks, false), c.periodY) << c.name;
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

} // namespace
