// The Morvane run on planes and brush coverages nobody paints on purpose: tiny and thin planes,
// coverage over everything, over all but one pixel, on every other pixel or on the border row
// only, and float samples that are NaN, infinite or negative around the painted area.

#include "foundation/JobsPool.h"
#include "restore/jobs/MorvaneRun.h"
#include "storage/ChannelId.h"
#include "test_odd_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::MorvaneRun;

namespace {

constexpr unsigned kRGB = (1u << ChannelIds::Red) | (1u << ChannelIds::Green) | (1u << ChannelIds::Blue);

// A named brush shape. The test receives the plane's size as well, so one shape scales to each of
// the sizes tried.
struct Coverage
{
    const char* name;
    std::function<bool(int x, int y, int w, int h)> painted;
};

// On tiny planes the shapes degenerate. At 1 x 1, allButOne leaves out the only pixel and paints
// nothing, while corner still paints one because its extent is at least 1. At 48 x 36, corner is
// columns 36..47 and rows 27..35.
const Coverage kCoverages[] = {
    {"whole", [](int, int, int, int) { return true; }},
    {"allButOne", [](int x, int y, int w, int h) { return x != w / 2 || y != h / 2; }},
    {"everyOther", [](int x, int y, int, int) { return (x + y) % 2 == 0; }},
    {"topRow", [](int, int y, int, int) { return y == 0; }},
    {"corner", [](int x, int y, int w, int h) { return x >= w - std::max(1, w / 4) && y >= h - std::max(1, h / 4); }},
    {"centre", [](int x, int y, int w, int h) { return std::abs(x - w / 2) <= w / 6 && std::abs(y - h / 2) <= h / 6; }},
};

float oddSample(int x, int y, int c)
{
    return float(retouch_test::oddSampleOr(x, y, c, 0.2 + 0.01 * ((x + 2 * y + c) % 50)));
}

// Only for 32-bit float channels: the row stride assumes 4 bytes per sample.
std::vector<float> channelSamples(const PixelPlane& plane, ChannelId id)
{
    const DataChannel& c = *plane.channel(id);
    std::vector<float> v(std::size_t(c.width()) * c.height());
    getData(c, c.rect(), v.data(), unsigned(c.width() * 4));
    return v;
}

// Compares the bits because == is false for two equal NaNs and true for 0 and -0, either of which
// would spoil the check for untouched samples.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// Inside the blend region every sample ends a number in 0..1; outside it every sample keeps its bits.
TEST(MorvaneRunOddInputs, SolvedSamplesAreNumbersInRangeAndTheRestKeepsItsBits)
{
    // Planes one pixel wide or high leave pixels with neighbours along one axis only, and at 1 x 1
    // with none.
    const ISize sizes[] = {ISize(1, 1), ISize(1, 40), ISize(40, 1), ISize(2, 2), ISize(48, 36)};
    const int saved = Orvex::parallelChunkLimit;
    for (const int threads : {1, 2, 15}) {
        Orvex::parallelChunkLimit = threads;
        for (const ISize& size : sizes)
            for (const Coverage& cov : kCoverages) {
                SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << " " << cov.name << " threads "
                                                  << threads);
                const int w = size.width, h = size.height;
                PixelPlane plane(kRGB, ChannelF32, size);
                DataChannel coverage(size, ChannelU16);
                std::vector<std::uint16_t> painted(std::size_t(w) * h, 0);
                IRect bounds;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (cov.painted(x, y, w, h)) {
                            painted[std::size_t(y) * w + x] = 40000;
                            // Grows the box by one-pixel rectangles with exclusive right and
                            // bottom edges. For topRow at 48 x 36 it ends as (0, 0, 48, 1), and
                            // the blend region is then (0, 0, 48, 3).
                            bounds = bounds.united(IRect(x, y, x + 1, y + 1));
                        }
                setData(coverage, coverage.rect(), painted.data(), unsigned(w * 2));
                std::vector<std::vector<float>> before;
                for (int c = 0; c < 3; ++c) {
                    std::vector<float> v(std::size_t(w) * h);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            v[std::size_t(y) * w + x] = oddSample(x, y, c);
                    setData(*plane.channelRW(ChannelIds::Red + c), plane.rect(), v.data(), unsigned(w * 4));
                    before.push_back(v);
                }
                RectRegion strokes, dirty;
                // The box is empty when no pixel was painted, and the run must succeed then too.
                strokes.add(bounds);
                const IRect region = MorvaneRun::blendRegion(strokes, size);
                ASSERT_TRUE(MorvaneRun(plane, kRGB, coverage, strokes, dirty, nullptr).evalMorvaneRun());
                for (int c = 0; c < 3; ++c) {
                    const std::vector<float> got = channelSamples(plane, ChannelIds::Red + c);
                    // Counting gives one failure message per channel instead of one per pixel.
                    int outOfRange = 0, changedOutside = 0;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const std::size_t i = std::size_t(y) * w + x;
                            // Written as a negated range test so that NaN counts as out of range:
                            // both comparisons are false for it, whereas asking for < 0 or > 1
                            // would let it through. This covers the region's unpainted pixels too,
                            // so odd samples there have to be replaced by numbers.
                            if (region.contains(x, y))
                                outOfRange += !(got[i] >= 0.0f && got[i] <= 1.0f);
                            else
                                changedOutside += !sameBits(got[i], before[c][i]);
                        }
                    EXPECT_EQ(outOfRange, 0) << "channel " << c;
                    EXPECT_EQ(changedOutside, 0) << "channel " << c;
                }
            }
    }
    Orvex::parallelChunkLimit = saved;
}
