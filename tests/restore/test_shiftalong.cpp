#include "restore/engines/core/detail/ShiftAlong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Orvex::DataStorage::shiftRunsAlong;

namespace {

constexpr int kW = 64, kH = 64, kX = 32, kY = 32, kR = 8;
constexpr double kDegrees = 8.0, kCoherence = 0.5;

// Grey stripes whose isophotes run at `angle` degrees (image axes, y down), period 12 px.
std::vector<std::uint8_t> stripes(double angle)
{
    const double a = angle * M_PI / 180.0, nx = -std::sin(a), ny = std::cos(a);
    std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double v = 128.0 + 80.0 * std::sin(2.0 * M_PI * (x * nx + y * ny) / 12.0);
            for (int k = 0; k < 3; ++k)
                rgb[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(std::lround(v));
        }
    return rgb;
}

std::vector<std::uint8_t> allKnown() { return std::vector<std::uint8_t>(std::size_t(kW) * kH, 1); }

} // namespace

// The oracle is the stripes' own direction: a shift along them keeps every band in place.
struct AlongCase
{
    const char* name;
    double stripeAngle;
    int dx, dy;
    bool along;
};

class ShiftAlongStripes : public ::testing::TestWithParam<AlongCase>
{
};

TEST_P(ShiftAlongStripes, FollowsTheIsophotes)
{
    const AlongCase& c = GetParam();
    const std::vector<std::uint8_t> image = stripes(c.stripeAngle), known = allKnown();
    EXPECT_EQ(shiftRunsAlong(image.data(), known.data(), kW, kH, kX, kY, kR, c.dx, c.dy, kDegrees, kCoherence), c.along)
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftAlongStripes,
    ::testing::Values(AlongCase{"level bands, shift along", 0.0, -233, -6, true},
                      AlongCase{"level bands, shift along the other way", 0.0, 233, 6, true},
                      AlongCase{"level bands, shift 10 degrees up", 0.0, -371, 65, false},
                      AlongCase{"level bands, shift across", 0.0, 3, -210, false},
                      AlongCase{"bands at 30 degrees, shift at 33", 30.0, 100, 65, true},
                      AlongCase{"bands at 30 degrees, shift level", 30.0, 100, 0, false},
                      AlongCase{"upright bands, shift down", 90.0, 2, 120, true},
                      AlongCase{"upright bands, shift level", 90.0, 120, 2, false}),
    [](const ::testing::TestParamInfo<AlongCase>& info) { return "Case" + std::to_string(info.index); });

// Only the known pixels count: the unknown part of the square may hold anything.
TEST(ShiftAlong, UnknownPixelsDoNotCount)
{
    std::vector<std::uint8_t> image = stripes(0.0);
    const std::vector<std::uint8_t> upright = stripes(90.0);
    std::vector<std::uint8_t> known = allKnown();
    for (int y = kY - kR; y <= kY + kR; ++y)
        for (int x = kX; x <= kX + kR; ++x) {
            known[std::size_t(y) * kW + x] = 0;
            for (int k = 0; k < 3; ++k)
                image[(std::size_t(y) * kW + x) * 3 + k] = upright[(std::size_t(y) * kW + x) * 3 + k];
        }
    EXPECT_TRUE(shiftRunsAlong(image.data(), known.data(), kW, kH, kX, kY, kR, -200, -3, kDegrees, kCoherence));
    EXPECT_FALSE(shiftRunsAlong(image.data(), known.data(), kW, kH, kX, kY, kR, 3, -200, kDegrees, kCoherence));
}

// No direction to follow: a flat square, and a checkerboard whose gradients point both ways.
TEST(ShiftAlong, NoStructureNoDirection)
{
    const std::vector<std::uint8_t> flat(std::size_t(kW) * kH * 3, 90), known = allKnown();
    EXPECT_FALSE(shiftRunsAlong(flat.data(), known.data(), kW, kH, kX, kY, kR, -200, 0, kDegrees, kCoherence));
    std::vector<std::uint8_t> board(std::size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k)
                board[(std::size_t(y) * kW + x) * 3 + k] = ((x / 4 + y / 4) & 1) ? 200 : 40;
    EXPECT_FALSE(shiftRunsAlong(board.data(), known.data(), kW, kH, kX, kY, kR, -200, 0, kDegrees, kCoherence));
    EXPECT_FALSE(shiftRunsAlong(board.data(), known.data(), kW, kH, kX, kY, kR, 0, -200, kDegrees, kCoherence));
}

// A stem wider than the square, read from the middle of its flat inside: at the square's own
// radius nothing shows a direction; twice as wide the reading reaches its edges and follows them.
// The oracle is the stem's drawn direction.
struct StemCase
{
    const char* name;
    double stemAngle;
    int reach; // the reading's radius, in squares' radii
    int dx, dy;
    bool along;
};

class ShiftAlongWideStem : public ::testing::TestWithParam<StemCase>
{
};

namespace {

// A green stem 26 px wide through (kX, kY), its isophotes at `angle` degrees, softened edges.
std::vector<std::uint8_t> wideStem(double angle)
{
    const double a = angle * M_PI / 180.0, nx = -std::sin(a), ny = std::cos(a);
    std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double across = std::fabs((x - kX) * nx + (y - kY) * ny);
            const double t = std::clamp(13.5 - across, 0.0, 1.0);
            const double colour[3] = {40 + 30 * t, 90 + 110 * t, 50 + 40 * t};
            for (int k = 0; k < 3; ++k)
                rgb[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(std::lround(colour[k]));
        }
    return rgb;
}

} // namespace

TEST_P(ShiftAlongWideStem, ReadsTheEdgesOnlyWhenItReachesThem)
{
    const StemCase& c = GetParam();
    const std::vector<std::uint8_t> image = wideStem(c.stemAngle), known = allKnown();
    EXPECT_EQ(shiftRunsAlong(image.data(), known.data(), kW, kH, kX, kY, c.reach * kR, c.dx, c.dy, 6.0, kCoherence),
              c.along)
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftAlongWideStem,
    ::testing::Values(StemCase{"inside only, shift along", 18.0, 1, 194, 63, false},
                      StemCase{"edges, shift along", 18.0, 2, 194, 63, true},
                      StemCase{"edges, shift along the other way", 18.0, 2, -194, -63, true},
                      StemCase{"edges, shift 10 degrees off", 18.0, 2, 200, 30, false},
                      StemCase{"level stem, shift lifting it 65 px over 371", 0.0, 2, -371, 65, false},
                      StemCase{"level stem, shift along", 0.0, 2, -371, 4, true}),
    [](const ::testing::TestParamInfo<StemCase>& info) { return "Case" + std::to_string(info.index); });
