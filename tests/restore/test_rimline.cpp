// The structure line found at a reduced hole's rim and filled across it first: a painted dark
// band across a disc-shaped hole is found (its angle and offset are the painted ones) and the
// hole cells along it take the band's colour, away from it the ground's.

#include "restore/engines/core/detail/RimLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr std::uint8_t kHole = 4, kBlind = 1;
constexpr int kW = 240, kH = 180;
constexpr double kPi = 3.14159265358979323846;

struct Case
{
    const char* name;
    double normalDeg; // the band's normal angle
    double offset;    // x cos + y sin of the band's centre line
    bool band;
};

struct Picture
{
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3);
    std::vector<std::uint8_t> marks = std::vector<std::uint8_t>(std::size_t(kW) * kH, 0);
};

double distanceToLine(const Case& c, int x, int y)
{
    const double a = c.normalDeg * kPi / 180.0;
    return x * std::cos(a) + y * std::sin(a) - c.offset;
}

// A light ground with, where asked, a band six cells wide; a disc hole of radius 50 in the middle.
Picture paint(const Case& c)
{
    Picture p;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool dark = c.band && std::fabs(distanceToLine(c, x, y)) <= 3.0;
            for (int k = 0; k < 3; ++k)
                p.image[(std::size_t(y) * kW + x) * 3 + k] = dark ? 40 : 200;
            if (std::hypot(x - kW / 2.0, y - kH / 2.0) <= 50.0)
                p.marks[std::size_t(y) * kW + x] = kHole;
        }
    return p;
}

} // namespace

TEST(RimLine, FindsTheBandAcrossTheHoleAndFillsAlongIt)
{
    const Case cases[] = {
        {"slanted", 113.0, 30.0, true},
        {"steep", 160.0, -40.0, true},
        {"level", 90.0, 95.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p = paint(c);
        const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 0);
        ASSERT_TRUE(fill.found);
        // The normal angle is taken modulo pi; the offset then may change sign.
        double deg = fill.angle * 180.0 / kPi, off = fill.offset;
        if (std::fabs(deg - c.normalDeg) > 90.0) {
            deg += deg < c.normalDeg ? 180.0 : -180.0;
            off = -off;
        }
        EXPECT_NEAR(deg, c.normalDeg, 3.0);
        // The line found is one of the band's edges as the blur before the edges spreads them.
        EXPECT_NEAR(off, c.offset, 10.0);
        ASSERT_FALSE(fill.copies.empty());
        // Filled cells: on the band's centre line dark, two band widths off it light; all known.
        int onBand = 0, offBand = 0;
        for (const auto& cp : fill.copies) {
            const int x = cp.first % kW, y = cp.first / kW;
            const double d = std::fabs(distanceToLine(c, x, y));
            const int v = p.image[std::size_t(cp.first) * 3];
            EXPECT_EQ(p.marks[std::size_t(cp.first)], 0);
            if (d <= 1.0) {
                ++onBand;
                EXPECT_LT(v, 80) << x << "," << y;
            } else if (d >= 12.0) {
                ++offBand;
                EXPECT_GT(v, 160) << x << "," << y;
            }
        }
        EXPECT_GT(onBand, 50);
        EXPECT_GT(offBand, 50);
    }
}

TEST(RimLine, AGroundWithoutStructureFindsNoLineAndLeavesTheHole)
{
    Picture p = paint({"flat", 0.0, 0.0, false});
    const std::vector<std::uint8_t> marks = p.marks;
    const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 0);
    EXPECT_FALSE(fill.found);
    EXPECT_TRUE(fill.copies.empty());
    EXPECT_EQ(p.marks, marks);
}
