// How well a line lies along the edges beyond a rim: on a tilted plane of tone, every cell's
// gradient is the plane's, so the share across the line is cos² of the angle between the plane's
// gradient and the line's normal, whatever the line's own direction.

#include "restore/engines/core/detail/EdgeAlignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 120, kH = 100;
constexpr std::uint8_t kHole = 4, kBlind = 1;
constexpr double kPi = 3.14159265358979323846;

std::vector<float> plane(double gradientDeg)
{
    const double gx = std::cos(gradientDeg * kPi / 180), gy = std::sin(gradientDeg * kPi / 180);
    std::vector<float> lum(std::size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            lum[std::size_t(y) * kW + x] = float(100 + 2 * (gx * x + gy * y));
    return lum;
}

} // namespace

TEST(EdgeAlignment, ATiltedPlaneGivesTheSquaredCosineToTheLinesNormal)
{
    struct Case
    {
        double gradientDeg, lineDeg;
    };
    const Case cases[] = {{90, 0}, {0, 0}, {45, 0}, {30, 120}, {200, 10}, {135, 45}};
    const std::vector<std::uint8_t> marks(std::size_t(kW) * kH, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gradient " << c.gradientDeg << ", line " << c.lineDeg);
        const double dx = std::cos(c.lineDeg * kPi / 180), dy = std::sin(c.lineDeg * kPi / 180);
        // The normal (-dy, dx) against the gradient's direction.
        const double cosine = std::cos((c.gradientDeg - c.lineDeg - 90) * kPi / 180);
        const double got = edgeAlignment(kW, kH, plane(c.gradientDeg), marks, kHole, kBlind, 60, 50, dx, dy, 2, 30, 6);
        EXPECT_NEAR(got, cosine * cosine, 1e-4);
    }
}

TEST(EdgeAlignment, HoleAndBlindCellsAndTheStepsToThemAreLeftOut)
{
    // A plane whose gradient lies across a horizontal line everywhere but in a hole and a blind
    // stripe, where the tone steps along the line instead: they and the steps into them must not
    // count.
    std::vector<float> lum = plane(90);
    std::vector<std::uint8_t> marks(std::size_t(kW) * kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if ((x >= 70 && x < 76) || (x >= 84 && x < 88)) {
                marks[std::size_t(y) * kW + x] = x < 76 ? kHole : kBlind;
                lum[std::size_t(y) * kW + x] = float(255 * (x % 2));
            }
    EXPECT_NEAR(edgeAlignment(kW, kH, lum, marks, kHole, kBlind, 60, 50, 1, 0, 2, 40, 6), 1.0, 1e-6);
    // Nothing but flat tone: no edge to lie along.
    const std::vector<float> flat(std::size_t(kW) * kH, 50.f);
    EXPECT_EQ(edgeAlignment(kW, kH, flat, marks, kHole, kBlind, 60, 50, 1, 0, 2, 40, 6), -1.0);
}
