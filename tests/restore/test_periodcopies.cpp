/*
 * Checks the search for repeating patterns around a hole, using pictures whose periods are known
 * because they are drawn here. Each picture is a ramp that restarts along one or both axes, or
 * plain noise, with a disc masked out in the middle. The finder must return the drawn periods and,
 * for the hole pixels, flat indices of pixels to copy from; each index is turned back into a
 * position and compared with the drawing. A second test passes input that cannot be searched and
 * expects an empty result.
 */
#include "restore/engines/core_v3/detail/PeriodCopies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using Orvex::ns_Pentimore_v3::findPeriodCopies;
using Orvex::ns_Pentimore_v3::PeriodCopies;
using Orvex::ns_Pentimore_v3::rimRepeats;

namespace {

struct PeriodCase
{
    const char* name;
    int px, py;       // the drawn periods (0: none along that axis)
    bool noise;       // a picture of noise only, which repeats nowhere
};

// GoogleTest finds this overload by argument type and prints the name on failure in place of the
// raw bytes of the struct.
void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

// The picture's value at (x, y): ramps that restart every period, so that one shift alone matches.
int drawn(const PeriodCase& c, int x, int y)
{
    // A hash of the position, computed in unsigned arithmetic so that overflow wraps. The shift by
    // 24 leaves a value from 0 to 255.
    if (c.noise) {
        const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
        return int((h ^ (h >> 13)) * 2654435761u >> 24);
    }
    // The horizontal ramp stays below 200 and the vertical one below 50, so their sum fits a byte.
    // With a period of 36, x = 37 is one step into the second ramp and gives 200 / 36 = 5, the
    // same as x = 1.
    const int u = c.px ? (x % c.px) * 200 / c.px : 0, v = c.py ? (y % c.py) * 50 / c.py : 0;
    return u + v;
}

struct Picture
{
    static constexpr int kW = 480, kH = 400;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(kW) * kH);
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(std::size_t(kW) * kH, 0);

    explicit Picture(const PeriodCase& c)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::uint32_t g = std::uint32_t(drawn(c, x, y));
                // The three lower bytes all come from one value, so two pixels are equal exactly
                // when the drawing gives them the same value.
                pixels[std::size_t(y) * kW + x] = 0xff000000u | g << 16 | (255 - g) << 8 | g / 2;
                // The hole is a disc of radius 90 about (240, 200). It is wider than the periods
                // drawn, so a pixel near its middle may need a shift of several periods: with 36
                // it takes three, 108 pixels, to get out.
                const int dx = x - 240, dy = y - 200;
                mask[std::size_t(y) * kW + x] = dx * dx + dy * dy <= 90 * 90 ? 255 : 0;
            }
    }
};

class PeriodCopiesOf : public ::testing::TestWithParam<PeriodCase>
{
};

// The periods found are the drawn ones, and every copy takes a pixel a whole number of them away
// that the drawing gives the same value as the hole pixel, from outside the hole.
TEST_P(PeriodCopiesOf, APictureFindsItsDrawnPeriodsAndCopiesAlike)
{
    const PeriodCase& c = GetParam();
    const Picture p(c);
    const int reach = 2;
    const PeriodCopies copies =
        findPeriodCopies(p.pixels.data(), Picture::kW, p.mask.data(), 0, Picture::kW, Picture::kH, reach);
    EXPECT_EQ(rimRepeats(p.pixels.data(), Picture::kW, p.mask.data(), 0, Picture::kW, Picture::kH),
              c.px || c.py);
    EXPECT_EQ(copies.periodX, c.px);
    EXPECT_EQ(copies.periodY, c.py);
    if (copies.empty()) {
        // A result without periods, as for noise, must not carry leftover indices either.
        EXPECT_TRUE(copies.source.empty());
        return;
    }
    int copied = 0;
    for (int y = 0; y < Picture::kH; ++y)
        for (int x = 0; x < Picture::kW; ++x) {
            const std::size_t i = std::size_t(y) * Picture::kW + x;
            const int from = copies.source[i];
            if (!p.mask[i]) {
                EXPECT_EQ(from, -1);
                continue;
            }
            ASSERT_GE(from, 0) << x << "," << y;
            ++copied;
            // The index is y * width + x: 96240 stands for row 200 and column 240.
            const int sx = from % Picture::kW, sy = from / Picture::kW;
            const int dx = sx - x, dy = sy - y;
            EXPECT_TRUE(dx == 0 || dy == 0);
            // With a period, the shift must be a multiple of it, and a negative shift such as -108
            // for 36 leaves remainder 0 too. Without one, the remainder by 1 is 0 and is compared
            // with the shift itself, which forces the shift to be 0.
            EXPECT_EQ(dx % (c.px ? c.px : 1), c.px ? 0 : dx);
            EXPECT_EQ(dy % (c.py ? c.py : 1), c.py ? 0 : dy);
            EXPECT_EQ(drawn(c, sx, sy), drawn(c, x, y));
            // The source needs clear surroundings as well: with a reach of 2 the 5 x 5 block
            // around it must not touch the hole.
            for (int v = sy - reach; v <= sy + reach; ++v)
                for (int u = sx - reach; u <= sx + reach; ++u)
                    ASSERT_EQ(p.mask[std::size_t(v) * Picture::kW + u], 0) << "copied beside the hole";
        }
    EXPECT_GT(copied, 0);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PeriodCopiesOf,
                         ::testing::Values(PeriodCase{"columns_of_36", 36, 0, false},
                                           PeriodCase{"columns_of_150", 150, 0, false},
                                           PeriodCase{"rows_of_44", 0, 44, false},
                                           PeriodCase{"grid_of_60_by_52", 60, 52, false},
                                           PeriodCase{"noise", 0, 0, true}),
                         [](const ::testing::TestParamInfo<PeriodCase>& i) { return std::string(i.param.name); });

// Input the finder cannot read gives no copies rather than reading past it.
TEST(PeriodCopies, UnreadableInputGivesNone)
{
    const PeriodCase c{"columns_of_36", 36, 0, false};
    const Picture p(c);
    EXPECT_TRUE(findPeriodCopies(nullptr, Picture::kW, p.mask.data(), 0, Picture::kW, Picture::kH, 2).empty());
    EXPECT_TRUE(findPeriodCopies(p.pixels.data(), Picture::kW, nullptr, 0, Picture::kW, Picture::kH, 2).empty());
    // A 3 x 3 picture is smaller than the 5 x 5 block that a reach of 2 asks for.
    EXPECT_TRUE(findPeriodCopies(p.pixels.data(), 3, p.mask.data(), 0, 3, 3, 2).empty());
    // The stride is one less than the width, so rows would overlap.
    EXPECT_TRUE(findPeriodCopies(p.pixels.data(), Picture::kW - 1, p.mask.data(), 0, Picture::kW, Picture::kH, 2).empty());
    EXPECT_FALSE(rimRepeats(p.pixels.data(), Picture::kW, p.mask.data(), 0, 0, 0));
}

} // namespace
