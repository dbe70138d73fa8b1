// The full search's table of lit margins: over random pictures with random holes (mask strides
// wider than the picture, boxes cut by every border), each bound holds the margin measured
// straight from its box and stays within three steps of it, and a box without a known pixel has
// none.

#include "restore/engines/core_v3/detail/LitMargins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Orvex::ns_Pentimore_v3;

namespace {

constexpr std::uint8_t kKnown = 1;

struct Picture
{
    int width, height, pixelStride, maskStride;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> mask;
};

Picture randomPicture(int width, int height, double holeShare, std::mt19937& random)
{
    Picture p{width, height, width + 3, width + 5, {}, {}};
    p.pixels.resize(std::size_t(p.pixelStride) * std::size_t(height));
    p.mask.resize(std::size_t(p.maskStride) * std::size_t(height));
    std::uniform_int_distribution<std::uint32_t> colour(0, 0xffffff);
    std::bernoulli_distribution hole(holeShare);
    for (std::uint32_t& v : p.pixels)
        v = 0xff000000u | colour(random);
    for (std::uint8_t& m : p.mask)
        m = hole(random) ? 0 : kKnown;
    return p;
}

// The brightest known luma of the box less the mean, the luma taken from its weights; -1 when
// the box holds no known pixel.
double marginOf(const Picture& p, int x, int y, int half)
{
    double brightest = 0.0, sum = 0.0;
    int n = 0;
    for (int v = std::max(y - half, 0); v <= std::min(y + half, p.height - 1); ++v)
        for (int u = std::max(x - half, 0); u <= std::min(x + half, p.width - 1); ++u) {
            if (p.mask[std::size_t(v) * std::size_t(p.maskStride) + std::size_t(u)] != kKnown)
                continue;
            const std::uint32_t c = p.pixels[std::size_t(v) * std::size_t(p.pixelStride) + std::size_t(u)];
            const double luma = 0.299 * double((c >> 16) & 0xff) + 0.587 * double((c >> 8) & 0xff) +
                                0.114 * double(c & 0xff);
            brightest = std::max(brightest, luma);
            sum += luma;
            ++n;
        }
    return n == 0 ? -1.0 : brightest - sum / n;
}

} // namespace

TEST(LitMargins, BoundsHoldTheMarginOfEveryBox)
{
    struct Case
    {
        int width, height, half;
        double holeShare;
    } const cases[] = {
        {23, 17, 2, 0.3}, // boxes cut by every border
        {3, 2, 2, 0.0},   // smaller than one box
        {40, 9, 1, 0.8},  // mostly hole: many boxes without a known pixel
        {1, 30, 2, 0.5},  // a single column
    };
    std::mt19937 random(417);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " half " << c.half);
        const Picture p = randomPicture(c.width, c.height, c.holeShare, random);
        LitMargins margins;
        EXPECT_FALSE(margins.built());
        margins.build(p.pixels.data(), p.pixelStride, p.mask.data(), p.maskStride, kKnown, p.width, p.height,
                      c.half);
        ASSERT_TRUE(margins.built());
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const double margin = marginOf(p, x, y, c.half);
                if (margin < 0.0) {
                    EXPECT_FALSE(margins.mayExceed(x, y, 0.0)) << x << ", " << y;
                    continue;
                }
                // Just under the margin it may be exceeded; three steps above it, it is not.
                EXPECT_TRUE(margins.mayExceed(x, y, margin - 1e-6)) << x << ", " << y;
                EXPECT_FALSE(margins.mayExceed(x, y, margin + 3.0 / 64.0)) << x << ", " << y;
            }
        margins.clear();
        EXPECT_FALSE(margins.built());
    }
}
