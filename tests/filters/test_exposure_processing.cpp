// The exposure renderer against its formula written here in double precision: exposure in
// stops of e^0.31, the shadow offset curve and its inverse, the gamma, truncated integers, on
// grey and RGB planes of 8-bit, 16-bit, float and double samples; the planes it leaves alone;
// its progress and cancel over rectangles of tiles.

#include "cancel_progress.h"
#include "engine_test_support.h"

#include "document/layers/PrecalcHolder.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/panels/ExposureProcessing.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EngineTest;

namespace {

// Neither side is a multiple of 64, so a plane ends in partial 64 x 64 blocks on the right and at
// the bottom.
constexpr int W = 150, H = 70;

// The curve in double precision: the quadratic toe C + Bx + Ax^2 meets the line x + m at the knee
// o with the same value and slope; a negative offset applies the inverse.
double exposed(double exposition, double offset, double gamma, double v)
{
    // One unit of exposure multiplies by e^0.31 = 1.363, so an 8-bit 100 becomes 136.3.
    double x = v * std::exp(0.31 * exposition);
    // C is what black is lifted to by a positive offset, and the threshold below which a negative
    // one gives black. At 0.5 it is 1.033 x 0.7071 = 0.7304, or 186.3 of 255.
    const double d = std::fabs(offset), C = ((1 - 2 * d) * 1.16 + 2 * d * 1.033) * std::sqrt(d);
    const double m = 0.568 * d, o = (1 - m) * std::cbrt(2 * d) * 1.2;
    // Equal slope at the knee gives B + 2Ao = 1, hence A; putting that into C + Bo + Ao^2 = o + m
    // gives B. With offset 0 the knee is at 0 and both would divide by zero, so they are set to 0;
    // the last branch below then subtracts m = 0 and leaves x as it is.
    const double B = o > 0 ? (o + m - C) * 2 / o - 1 : 0, A = o > 0 ? (1 - B) / (2 * o) : 0;
    if (offset > 0)
        x = x < o ? A * x * x + B * x + C : x + m;
    else if (x <= C)
        return 0;
    else if (x < m + o)
        x = B * B - 4 * A * (C - x) < 0 ? 0 : (std::sqrt(B * B - 4 * A * (C - x)) - B) / (2 * A);
    else
        x -= m;
    // The inner clamp comes before the power because a negative base with a fractional exponent
    // gives NaN. Gamma 2 takes 64 / 255 = 0.251 to 0.501, or 127.7 of 255.
    return std::clamp(std::pow(std::clamp(x, 0.0, 1.0), 1 / gamma), 0.0, 1.0);
}

ExposureParams params(float exposition, float offset, float gamma)
{
    ExposureParams p;
    p.exposition = exposition;
    p.offset = offset;
    p.gamma = gamma;
    return p;
}

// Gives a repeatable pattern that differs between channels, since the id shifts it. The function
// returned keeps its own copy of type and can outlive this call.
Value ramp(int type)
{
    return [type](ChannelId id, int x, int y) {
        // u stays below 1, so an 8-bit sample is floor(u x 256), at most 255. The small 1e-9 would
        // turn u = 0 into -1, which the max() brings back to 0. Channel 1 at (1, 0) has u = 148 /
        // 4099 = 0.0361 and gets 9.
        const double u = std::fmod((x * 131 + y * 29 + id * 17) / 4099.0, 1.0);
        return type == kF32 || type == kF64 ? u : std::max(0.0, std::floor(u * (topOf(type) + 1) - 1e-9));
    };
}


} // namespace

TEST(ExposureProcessing, FollowsTheFormulaOnGreyAndRgb)
{
    // The cases move one value at a time first, then mix all three; with two models and four
    // sample types they make 72 runs.
    const struct
    {
        float exposition, offset, gamma;
    } cases[] = {{0, 0, 1}, {1, 0, 1}, {-2.5f, 0, 1}, {0, 0, 2}, {0, 0.5f, 1}, {0, -0.5f, 1}, {0.8f, 0.12f, 1.7f},
                 {-0.4f, -0.22f, 0.45f}, {4, 0.03f, 9.99f}};
    for (unsigned model : {kGrey, kRgb})
        for (int type : {kU8, kU16, kF32, kF64})
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message() << "model " << model << " type " << type << " exposition "
                                                << c.exposition << " offset " << c.offset << " gamma " << c.gamma);
                // The render below works in place, so the input is built a second time from the
                // same ramp to compare against.
                const PixelPlane before = planeOf(model | kAlpha, type, W, H, ramp(type));
                PixelPlane plane = planeOf(model | kAlpha, type, W, H, ramp(type));
                ApplyExposure(plane, plane, params(c.exposition, c.offset, c.gamma), RectRegion(IRect(0, 0, W, H)),
                              nullptr);
                const double top = topOf(type);
                const bool floating = type == kF32 || type == kF64;
                // Walks the colour channels alone; the alpha plane added to the mask is checked
                // for equality after the loop.
                for (ChannelIdIterator it(model); !it.atEnd(); ++it) {
                    const auto in = samplesOf(before, *it), got = samplesOf(plane, *it);
                    for (size_t i = 0; i < in.size(); ++i) {
                        // The formula works on 0..1, so samples are divided by the top value and
                        // the result scaled back. It is not yet truncated; the integer check does
                        // that.
                        const double want = top * exposed(c.exposition, c.offset, c.gamma, in[i] / top);
                        // Single precision against double: truncation may land one unit either side.
                        if (floating)
                            ASSERT_NEAR(got[i], want, 2e-5) << i;
                        else
                            ASSERT_LE(std::fabs(got[i] - std::floor(want)), 1.0) << i;
                    }
                }
                EXPECT_EQ(samplesOf(plane, ChannelId(13)), samplesOf(before, ChannelId(13)));
            }
}

TEST(ExposureProcessing, KnownSamples)
{
    // exposition, offset, gamma, 8-bit input, output
    const struct
    {
        // Worked rows: offset 0.5 lifts 0 to C x 255 = 186.3, stored as 186. The other way, 186 /
        // 255 = 0.7294 lies just under C = 0.7304, so offset -0.5 takes it to 0.
        float exposition, offset, gamma;
        int in, out;
    } cases[] = {
        {0, 0, 1, 0, 0},       {0, 0, 1, 255, 255},    {0, 0, 1, 77, 77},      {1, 0, 1, 100, 136},
        {1, 0, 1, 200, 255},   {0, 0, 2, 64, 127},     {0, 0.5f, 1, 0, 186},   {0, -0.5f, 1, 186, 0},
        {0, -0.5f, 1, 150, 0}, {-20, 0, 1, 255, 0},    {20, 0, 1, 1, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exposition << " " << c.offset << " " << c.gamma << " " << c.in);
        // The plane is filled with one value, so looking at its first sample is enough.
        PixelPlane grey = planeOf(kGrey, kU8, 3, 2, [&](ChannelId, int, int) { return double(c.in); });
        ApplyExposure(grey, grey, params(c.exposition, c.offset, c.gamma), RectRegion(IRect(0, 0, 3, 2)), nullptr);
        EXPECT_EQ(samplesOf(grey, ChannelId(1))[0], c.out);
    }
    // Just above the black threshold of offset -0.5 (C = 1.033 x sqrt(0.5)) something is left.
    PixelPlane grey = planeOf(kGrey, kU8, 1, 1, [](ChannelId, int, int) { return 200.0; });
    ApplyExposure(grey, grey, params(0, -0.5f, 1), RectRegion(IRect(0, 0, 1, 1)), nullptr);
    // By the formula 200 / 255 = 0.784 goes to about 0.333, or 84; the check asks no more than
    // that it is not black.
    EXPECT_GT(samplesOf(grey, ChannelId(1))[0], 0);
    // Float samples outside 0..1, and a NaN, come out clamped.
    for (int type : {kF32, kF64}) {
        // A NaN that came through would fail the comparison below, as it equals nothing, not even
        // itself.
        const double in[] = {1.5, -0.25, std::numeric_limits<double>::quiet_NaN()}, out[] = {1, 0, 0};
        PixelPlane f = planeOf(kGrey, type, 3, 1, [&](ChannelId, int x, int) { return in[x]; });
        ApplyExposure(f, f, params(0, 0, 1), RectRegion(IRect(0, 0, 3, 1)), nullptr);
        EXPECT_EQ(samplesOf(f, ChannelId(1)), std::vector<double>(out, out + 3)) << type;
    }
}

TEST(ExposureProcessing, LeavesOtherPlanesAndChannelsAlone)
{
    // Strong values, so that a channel written by mistake would differ clearly from its input.
    const ExposureParams bright = params(2, 0.1f, 1.4f);
    const RectRegion all(IRect(0, 0, W, H));
    // CMYK, Lab, and RGB with a further colour channel: nothing written.
    for (unsigned mask : {kCmyk, kLab | kAlpha, kRgb | (1u << 12), kGrey | kRgb}) {
        const PixelPlane before = planeOf(mask, kU8, W, H, ramp(kU8));
        PixelPlane plane = planeOf(mask, kU8, W, H, ramp(kU8));
        ApplyExposure(plane, plane, bright, all, nullptr);
        for (ChannelIdIterator it(mask); !it.atEnd(); ++it)
            EXPECT_EQ(samplesOf(plane, *it), samplesOf(before, *it)) << mask << " channel " << *it;
    }
    // Between planes only the colour channels of the region are written.
    const PixelPlane source = planeOf(kRgb | kAlpha, kU16, W, H, ramp(kU16));
    // A constant target tells the written samples apart: with offset 0.1 even black comes out near
    // half of the range, far from 7.
    PixelPlane target = planeOf(kRgb | kAlpha, kU16, W, H, [](ChannelId, int, int) { return 7.0; });
    // The region is half open: columns 10 to 89 and rows 5 to 59 are written, as the loop below
    // expects.
    ApplyExposure(source, target, bright, RectRegion(IRect(10, 5, 90, 60)), nullptr);
    const auto in = samplesOf(source, ChannelId(3)), got = samplesOf(target, ChannelId(3));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y * W + x);
            if (x >= 10 && x < 90 && y >= 5 && y < 60)
                ASSERT_LE(std::fabs(got[i] - std::floor(65535 * exposed(2, 0.1, 1.4, in[i] / 65535))), 1.0) << i;
            else
                ASSERT_EQ(got[i], 7.0) << i;
        }
    EXPECT_EQ(samplesOf(target, ChannelId(13)), std::vector<double>(size_t(W * H), 7.0));
}

TEST(ExposureProcessing, ProgressAndCancelByTiles)
{
    // The rectangles count as three steps of work, and the order in which they are added is the
    // order in which they have to be done.
    RectRegion region;
    const IRect rects[] = {IRect(0, 0, 64, 64), IRect(64, 0, 128, 64), IRect(0, 64, 64, 70)};
    for (const IRect& r : rects)
        region.add(r);
    // The first count is never reached and gives a full run, the second stops after two
    // rectangles, and 0 is cancelled before the renderer starts.
    for (int cancelAfter : {1 << 20, 2, 0}) {
        SCOPED_TRACE(cancelAfter);
        const PixelPlane before = planeOf(kRgb, kU8, W, H, ramp(kU8));
        PixelPlane plane = planeOf(kRgb, kU8, W, H, ramp(kU8));
        CancelAfter progress(cancelAfter);
        if (cancelAfter == 0)
            progress.Cancel();
        ApplyExposure(plane, plane, params(1.5f, 0, 1), region, &progress);
        // Checked for the cancelled runs too: a level opened on the progress has to be closed on
        // each way out.
        EXPECT_EQ(progress.levelDepth(), 0);
        if (cancelAfter > 2) {
            EXPECT_NEAR(progress.value(), 1.0, 1e-9);
        }
        // Every channel of a tile is done with that tile; the tile during which it was cancelled too.
        const int done = cancelAfter > 2 ? 3 : cancelAfter;
        for (ChannelId id : {ChannelId(2), ChannelId(3), ChannelId(4)})
            for (int i = 0; i < 3; ++i) {
                // b takes its size from a, which is declared first; both are packed, with the
                // rectangle's width as row length.
                std::vector<uint8_t> a(size_t(rects[i].width() * rects[i].height())), b(a.size());
                getData(*plane.channel(id), rects[i], a.data(), unsigned(rects[i].width()));
                getData(*before.channel(id), rects[i], b.data(), unsigned(rects[i].width()));
                // Compares change with position in the list: for two finished rectangles, 0 and 1
                // must differ from the input and 2 must be untouched.
                EXPECT_EQ(a != b, i < done) << "channel " << id << " rectangle " << i;
            }
    }
}

TEST(ExposureProcessing, AdjustmentHandsItsValuesToTheRenderer)
{
    Adjustment_Exposure e;
    e.exposition = 0.6f;
    e.offset = -0.08f;
    e.gamma = 1.9f;
    ChannelRegions regions;
    regions.add(kRgb | kAlpha, IRect(0, 0, W, H));
    // Stays unrendered. Without it, a renderer that did nothing would pass, since the other two
    // planes would still match.
    const PixelPlane source = planeOf(kRgb | kAlpha, kF32, W, H, ramp(kF32));
    PixelPlane viaEngine = planeOf(kRgb | kAlpha, kF32, W, H, ramp(kF32));
    PixelPlane direct = planeOf(kRgb | kAlpha, kF32, W, H, ramp(kF32));
    PrecalcHolder holder;
    e.Apply(viaEngine, viaEngine, regions, 0, nullptr, holder);
    ExposureParams p;
    p.readFrom(e);
    // Takes the same values and the same holder by the direct way, so the float samples can be
    // compared exactly.
    applyExposure(direct, direct, p, regions.colorRegion(), holder, nullptr);
    for (ChannelIdIterator it(kRgb | kAlpha); !it.atEnd(); ++it)
        EXPECT_EQ(samplesOf(viaEngine, *it), samplesOf(direct, *it)) << *it;
    EXPECT_NE(samplesOf(viaEngine, ChannelId(2)), samplesOf(source, ChannelId(2)));
    EXPECT_TRUE(holder.isEmpty()) << "the renderer keeps nothing in the holder";
}
