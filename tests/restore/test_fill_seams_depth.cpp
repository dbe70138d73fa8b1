// The seam blend of a large fill reaches planes deeper than its 8-bit matching image at their own
// precision. The ground fades softly from a light top to a darker bottom under a little grain; the
// hole's upper half is copied from the band above it and its lower half from the band below, so
// the two pieces meet in a step of tone the blend spreads into a fade over the hole. The same
// scene at 8 bits is the oracle: a 16-bit plane takes its result times 257 to within half an 8-bit
// level, a float one divided by 255, and both take the levels between the 8-bit ones.

#include "restore/engines/core_v3/detail/FillSeams.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "test_core_v3_support.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::ns_Pentimore_v3::FillSeams;
using Orvex::ns_Pentimore_v3::PixelPair;

namespace {

constexpr int kW = 240, kH = 200;
constexpr int kX0 = 40, kX1 = 200, kY0 = 50, kY1 = 150, kMid = 100; // hole [kX0, kX1) x [kY0, kY1)
const ChannelId kRgb[3] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue};

bool inHole(int x, int y) { return x >= kX0 && x < kX1 && y >= kY0 && y < kY1; }

// The ground's 8-bit sample of channel c (0 red): 118 at the top to 100 at the bottom, grain of
// +-2 from a hash, the channels a few levels apart.
int ground(int x, int y, int c)
{
    const double t = std::clamp((y - 40.0) / 120.0, 0.0, 1.0);
    const unsigned hash = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (unsigned(c) * 83492791u);
    return int(std::lround(118.0 - 18.0 * t)) + int(hash % 5u) - 2 + 3 * c;
}

// The pixel each hole pixel is copied from: the band above for the upper half, below for the lower.
PixelPair pairAt(int x, int y) { return PixelPair{x, y < kMid ? y - kY0 : y + (kY1 - kMid), x, y}; }

// The sample as laid: the ground outside the hole, the copied pixel's inside.
int laid(int x, int y, int c)
{
    if (!inHole(x, y))
        return ground(x, y, c);
    const PixelPair p = pairAt(x, y);
    return ground(p.sx, p.sy, c);
}

struct Scene
{
    QImage image{kW, kH, QImage::Format_RGB32};
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(std::size_t(kW) * kH, 0);
    std::vector<PixelPair> pairs;

    Scene()
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                image.setPixel(x, y, qRgb(laid(x, y, 0), laid(x, y, 1), laid(x, y, 2)));
                if (inHole(x, y)) {
                    mask[std::size_t(y) * kW + x] = 255;
                    pairs.push_back(pairAt(x, y));
                }
            }
    }
};

// The laid scene on a plane of the given depth: 8-bit samples v, 16-bit v * 257, float v / 255;
// a float plane holds 1.5 along its left edge, beyond what the image shows.
PixelPlane laidPlane(ChannelType type)
{
    PixelPlane plane(0x1cu, type, ISize(kW, kH));
    for (int c = 0; c < 3; ++c) {
        DataChannel& ch = *plane.channelRW(kRgb[c]);
        std::vector<std::uint8_t> u8;
        std::vector<std::uint16_t> u16;
        std::vector<float> f32;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int v = laid(x, y, c);
                u8.push_back(std::uint8_t(v));
                u16.push_back(std::uint16_t(v * 257));
                f32.push_back(x < 8 ? 1.5f : float(v) / 255.0f);
            }
        if (type == ChannelU8)
            core_v3_test::setChannelData(ch, u8);
        else if (type == ChannelU16)
            core_v3_test::setChannelData(ch, u16);
        else
            core_v3_test::setChannelData(ch, f32);
    }
    return plane;
}

// Every sample of the three channels, in levels of the plane's own full scale over 8 bits.
std::vector<double> samples(const PixelPlane& plane)
{
    std::vector<double> out;
    for (ChannelId id : kRgb) {
        const DataChannel& ch = *plane.channel(id);
        if (ch.type() == ChannelU8)
            for (std::uint8_t v : core_v3_test::channelData<std::uint8_t>(ch))
                out.push_back(v);
        else if (ch.type() == ChannelU16)
            for (std::uint16_t v : core_v3_test::channelData<std::uint16_t>(ch))
                out.push_back(v / 257.0);
        else
            for (float v : core_v3_test::channelData<float>(ch))
                out.push_back(double(v) * 255.0);
    }
    return out;
}

PixelPlane blended(const FillSeams& seams, ChannelType type)
{
    PixelPlane plane = laidPlane(type);
    EXPECT_TRUE(seams.apply(plane, IPoint(0, 0), nullptr));
    return plane;
}

struct DepthCase
{
    const char* name;
    ChannelType type;
    double tolerance; // how far from the 8-bit result, in 8-bit levels
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class FillSeamsDepth : public ::testing::TestWithParam<DepthCase>
{
};

TEST_P(FillSeamsDepth, DeepPlanesTakeTheBlendBetweenTheEightBitLevels)
{
    const Scene scene;
    FillSeams seams(scene.image, scene.mask.data(), scene.pairs);
    ASSERT_TRUE(seams.blend({}));
    const std::vector<double> eight = samples(blended(seams, ChannelU8));
    const std::vector<double> before = samples(laidPlane(GetParam().type));
    const std::vector<double> deep = samples(blended(seams, GetParam().type));
    ASSERT_EQ(deep.size(), eight.size());
    long long moved = 0, between = 0, off = 0;
    for (std::size_t i = 0; i < deep.size(); ++i) {
        const std::size_t p = i % (std::size_t(kW) * kH);
        if (!inHole(int(p % kW), int(p / kW))) {
            // Outside the hole every sample stays, bit for bit (1.5 included).
            EXPECT_EQ(deep[i], before[i]) << "sample " << i << " outside the hole changed";
            continue;
        }
        off += std::abs(deep[i] - eight[i]) > GetParam().tolerance;
        if (deep[i] == before[i])
            continue;
        ++moved;
        between += std::abs(deep[i] - std::round(deep[i])) > 0.02;
    }
    EXPECT_EQ(off, 0) << "samples off the 8-bit blend";
    ASSERT_GT(moved, 3 * 1000) << "the blend hardly moved the fill: no seam to test";
    EXPECT_GT(between, moved / 2) << "the change comes in whole 8-bit levels";
}

INSTANTIATE_TEST_SUITE_P(Depths, FillSeamsDepth,
                         ::testing::Values(DepthCase{"U16", ChannelU16, 0.51}, DepthCase{"F32", ChannelF32, 0.51}),
                         [](const ::testing::TestParamInfo<DepthCase>& i) { return std::string(i.param.name); });

} // namespace
