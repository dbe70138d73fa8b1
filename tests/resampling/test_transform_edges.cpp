// The matrix resamplers at their edges: quarter turns and mirrors copy samples exactly, scales
// from 1/64 to 64 follow the point-wise rule, tiny sources and destinations, rectangles that cut
// tiles at the plane's edges, and 1 to 5 channels with and without transparency.
#include "algorithms/resampling/BilinearTransform.h"
#include "algorithms/resampling/NearestTransform.h"
#include "algorithms/resampling/PlaneTransform.h"
#include "algorithms/resampling/SupersampledTransform.h"
#include "foundation/JobsPool.h"
#include "simd/SimdLevel.h"

#include "transform_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace ResamplingTest;
namespace ds = Orvex::DataStorage;

namespace {

const Family kFamilies[] = {Family::Nearest, Family::Bilinear, Family::Bicubic};

int modeOf(Family f)
{
    return f == Family::Nearest    ? ds::eInterpolationNearest
           : f == Family::Bilinear ? ds::eInterpolationBilinear
                                   : ds::eInterpolationBicubic;
}

template <typename T>
bool runChannel(Family f, const DataChannel& src, DataChannel& dst, const IRect& dstRect, const DAffineTransform& t,
                T fill)
{
    const IRect srcRect(0, 0, src.width(), src.height());
    switch (f) {
    case Family::Nearest:
        return ds::nearestTransform<T>(src, dst, srcRect, dstRect, t, nullptr, fill);
    case Family::Bilinear:
        return ds::bilinearTransform<T>(src, dst, srcRect, dstRect, t, nullptr, fill);
    default:
        return ds::supersampledTransform<T>(src, dst, srcRect, dstRect, t, nullptr, fill, true);
    }
}

// An exact symmetry of the pixel grid of a w x h source: destination pixel (x, y) takes source
// pixel (a x + b y + c, d x + e y + f), all integers.
struct GridMap
{
    const char* name;
    int a, b, c, d, e, f; // c in units of w - 1, f in units of h - 1
    bool swaps;
};

const GridMap kGridMaps[] = {
    {"identity", 1, 0, 0, 0, 1, 0, false},
    {"rotate 90", 0, 1, 0, -1, 0, 1, true},
    {"rotate 180", -1, 0, 1, 0, -1, 1, false},
    {"rotate 270", 0, -1, 1, 1, 0, 0, true},
    {"mirror x", -1, 0, 1, 0, 1, 0, false},
    {"mirror y", 1, 0, 0, 0, -1, 1, false},
    {"transpose", 0, 1, 0, 1, 0, 0, true},
};

// The destination-to-source matrix of the map: pixel centres go to pixel centres.
DAffineTransform matrixOf(const GridMap& g, int w, int h)
{
    const double tx = g.c * (w - 1) + 0.5 - 0.5 * (g.a + g.b);
    const double ty = g.f * (h - 1) + 0.5 - 0.5 * (g.d + g.e);
    return DAffineTransform(g.a, g.d, 0, g.b, g.e, 0, tx, ty, 1);
}

const unsigned kMasks[] = {1u << kRed, 0x0cu, 0x1cu, 0x3cu, 0x7cu, 0x04u | (1u << 13), kRGBA, 0x7cu | (1u << 13)};

template <typename T>
class TransformEdges : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(TransformEdges, SampleTypes);

// Quarter turns, half turns and mirrors of opaque sources, tile-sized and tiny, copy every sample
// in every mode and in every channel layout.
TYPED_TEST(TransformEdges, GridSymmetriesCopyExactly)
{
    using T = TypeParam;
    std::mt19937 rng(41);
    const ISize sizes[] = {ISize(1, 1), ISize(1, 7), ISize(5, 1), ISize(3, 2), ISize(65, 130), ISize(64, 70)};
    for (unsigned mask : kMasks)
        for (const ISize& s : sizes)
            for (const GridMap& g : kGridMaps)
                for (Family f : kFamilies) {
                    const int w = s.width, h = s.height;
                    SCOPED_TRACE(std::string(g.name) + ", " + nameOf(f) + ", " + std::to_string(w) + "x" +
                                 std::to_string(h) + ", mask " + std::to_string(mask));
                    PixelPlane src = randomPlane<T>(mask, w, h, rng);
                    if (mask & (1u << kAlpha))
                        writeChannel(src, kAlpha, std::vector<T>(size_t(w) * h, T(maxOf<T>())));
                    const int dw = g.swaps ? h : w, dh = g.swaps ? w : h;
                    PixelPlane dst = randomPlane<T>(mask, dw, dh, rng);
                    const DAffineTransform t = matrixOf(g, w, h);
                    ASSERT_TRUE(ds::transformPlane(src, dst, dst.rect(), t, modeOf(f), nullptr));
                    const auto in = contents<T>(src, mask), out = contents<T>(dst, mask);
                    for (size_t k = 0; k < in.size(); ++k)
                        for (int y = 0; y < dh; ++y)
                            for (int x = 0; x < dw; ++x) {
                                const int i = g.a * x + g.b * y + g.c * (w - 1);
                                const int j = g.d * x + g.e * y + g.f * (h - 1);
                                ASSERT_EQ(out[k][size_t(y) * dw + x], in[k][size_t(j) * w + i])
                                    << "channel " << k << " at " << x << "," << y;
                            }
                }
}


// Compares a channel with the point-wise reference over the whole destination.
template <typename T>
void expectReference(Family f, const DAffineTransform& t, const std::vector<T>& src, int w, int h,
                     const std::vector<T>& out, int dw, int dh, double fill)
{
    const Reference ref(f, t, src, w, h);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const Expectation e = ref.at<T>(x, y, fill);
            if (e.unsure)
                continue;
            const double got = double(out[size_t(y) * dw + x]);
            if (e.exact)
                ASSERT_EQ(got, e.value) << x << "," << y;
            else
                ASSERT_NEAR(got, e.value, 2 * tolerance<T>()) << x << "," << y;
        }
}

// Scales from 1/64 to 64 along each axis, on sources from one pixel to a few tiles, through the
// channel and plane forms: every destination pixel against the reference.
TYPED_TEST(TransformEdges, ScalesAcrossTheRangeFollowTheReference)
{
    using T = TypeParam;
    std::mt19937 rng(43);
    const ISize sizes[] = {ISize(1, 1), ISize(2, 2), ISize(3, 5), ISize(7, 1), ISize(130, 70)};
    const double factors[] = {1.0 / 64, 1.0 / 8, 0.5, 1.0, 2.0, 3.0, 8.0, 64.0};
    const T fill = T(maxOf<T>() * 0.375);
    for (const ISize& s : sizes)
        for (double fx : factors)
            for (double fy : {1.0 / 64, 1.0, 2.0, 64.0})
                for (Family f : kFamilies) {
                    SCOPED_TRACE(std::string(nameOf(f)) + ", " + std::to_string(s.width) + "x" +
                                 std::to_string(s.height) + ", scale " + std::to_string(fx) + " x " +
                                 std::to_string(fy));
                    const PixelPlane src = randomPlane<T>(1u << kRed, s.width, s.height, rng);
                    // Destination to source: a source pixel spans 1/f destination pixels.
                    const DAffineTransform t = DAffineTransform::scaling(1 / fx, 1 / fy);
                    const int dw = std::min(200, std::max(1, int(std::ceil(s.width * fx)) + 2));
                    const int dh = std::min(200, std::max(1, int(std::ceil(s.height * fy)) + 2));
                    PixelPlane dst = randomPlane<T>(1u << kRed, dw, dh, rng);
                    ASSERT_TRUE(runChannel<T>(f, *src.channel(kRed), *dst.channelRW(kRed), dst.rect(), t, fill));
                    expectReference<T>(f, t, readChannel<T>(src, kRed), s.width, s.height,
                                       readChannel<T>(dst, kRed), dw, dh, double(fill));
                    // The plane form of the same mode on a two-channel plane.
                    const PixelPlane two = randomPlane<T>(0x0cu, s.width, s.height, rng);
                    PixelPlane out = randomPlane<T>(0x0cu, dw, dh, rng);
                    const T fills[2] = {fill, T(0)};
                    ASSERT_TRUE(ds::transformPlane(two, out, out.rect(), t, modeOf(f), nullptr, fills));
                    const auto in = contents<T>(two, 0x0cu), got = contents<T>(out, 0x0cu);
                    for (size_t k = 0; k < 2; ++k)
                        expectReference<T>(f, t, in[k], s.width, s.height, got[k], dw, dh, double(fills[k]));
                }
}

// A rectangle that cuts tiles on every side, or reaches past the plane, writes the pixels of the
// whole-plane run inside it and nothing outside, in the channel and the plane forms.
TYPED_TEST(TransformEdges, PartialRectanglesWriteTheirShareOfTheWholeRun)
{
    using T = TypeParam;
    std::mt19937 rng(47);
    const int w = 150, h = 140, dw = 131, dh = 129;
    const PixelPlane src = randomPlane<T>(kRGBA, w, h, rng, 70);
    const DAffineTransform cases[] = {rotation(33, 1.0, DPoint(60, 60), DPoint(75, 70)),
                                      rotation(-20, 2.7, DPoint(60, 60), DPoint(75, 70)),
                                      DAffineTransform::scaling(0.37, 0.5), DAffineTransform::translation(-3.25, 9)};
    const IRect rects[] = {IRect(63, 1, 65, 128), IRect(0, 0, 1, 1), IRect(130, 128, 131, 129), IRect(-10, 60, 200, 61),
                           IRect(64, 64, 128, 128), IRect(5, -40, 6, 400), IRect(127, 63, 129, 66)};
    for (const DAffineTransform& t : cases)
        for (Family f : kFamilies) {
            PixelPlane whole = randomPlane<T>(kRGBA, dw, dh, rng);
            const PixelPlane start = whole;
            ASSERT_TRUE(ds::transformPlane(src, whole, whole.rect(), t, modeOf(f), nullptr));
            const auto all = contents<T>(whole, kRGBA), before = contents<T>(start, kRGBA);
            for (const IRect& r : rects) {
                SCOPED_TRACE(std::string(nameOf(f)) + " " + std::to_string(t.m[0]) + " rect " + std::to_string(r.left) + "," +
                             std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom));
                PixelPlane part = start;
                ASSERT_TRUE(ds::transformPlane(src, part, r, t, modeOf(f), nullptr));
                const auto got = contents<T>(part, kRGBA);
                for (size_t k = 0; k < got.size(); ++k)
                    for (int y = 0; y < dh; ++y)
                        for (int x = 0; x < dw; ++x) {
                            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                            const size_t o = size_t(y) * dw + x;
                            // Interpolated positions are rounded to float relative to the block
                            // read for the tile's part, so a cut part may round differently.
                            if (inside && f != Family::Nearest)
                                ASSERT_NEAR(double(got[k][o]), double(all[k][o]), 2 * tolerance<T>())
                                    << "channel " << k << " at " << x << "," << y;
                            else
                                ASSERT_EQ(got[k][o], inside ? all[k][o] : before[k][o])
                                    << "channel " << k << " at " << x << "," << y;
                        }
                // The channel form on the red channel alone.
                PixelPlane one = randomPlane<T>(1u << kRed, dw, dh, rng);
                PixelPlane oneWhole = one;
                ASSERT_TRUE(runChannel<T>(f, *src.channel(kRed), *oneWhole.channelRW(kRed), oneWhole.rect(), t, T(0)));
                const std::vector<T> b1 = readChannel<T>(one, kRed), a1 = readChannel<T>(oneWhole, kRed);
                ASSERT_TRUE(runChannel<T>(f, *src.channel(kRed), *one.channelRW(kRed), r, t, T(0)));
                const std::vector<T> g1 = readChannel<T>(one, kRed);
                for (int y = 0; y < dh; ++y)
                    for (int x = 0; x < dw; ++x) {
                        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                        const size_t o = size_t(y) * dw + x;
                        if (inside && f != Family::Nearest)
                            ASSERT_NEAR(double(g1[o]), double(a1[o]), 2 * tolerance<T>()) << x << "," << y;
                        else
                            ASSERT_EQ(g1[o], inside ? a1[o] : b1[o]) << "channel form at " << x << "," << y;
                    }
            }
        }
}

// Empty destinations and rectangles of no area: true, nothing written.
TYPED_TEST(TransformEdges, EmptyRectanglesWriteNothing)
{
    using T = TypeParam;
    std::mt19937 rng(53);
    const PixelPlane src = randomPlane<T>(kRGBA, 20, 20, rng);
    const IRect rects[] = {IRect(0, 0, 0, 10), IRect(3, 3, 3, 3), IRect(5, 0, 4, 10), IRect(0, 10, 10, 0),
                           IRect(-5, -5, 0, 0), IRect(40, 0, 50, 10)};
    for (Family f : kFamilies)
        for (const IRect& r : rects) {
            PixelPlane dst = randomPlane<T>(kRGBA, 30, 20, rng);
            const auto before = contents<T>(dst, kRGBA);
            EXPECT_TRUE(ds::transformPlane(src, dst, r, DAffineTransform::scaling(0.5, 0.5), modeOf(f), nullptr));
            EXPECT_EQ(contents<T>(dst, kRGBA), before);
            EXPECT_TRUE(runChannel<T>(f, *src.channel(kRed), *dst.channelRW(kRed), r, DAffineTransform(), T(0)));
            EXPECT_EQ(contents<T>(dst, kRGBA), before);
        }
}

// Finite matrices at the edge of the usable: enormous shrinks and enlargements, positions past
// the int range, nearly singular maps and perspectives whose horizon crosses the destination.
// Each form either refuses or finishes; twice the same call gives the same bytes, and pixels
// mapped past the int range keep the fill value.
TYPED_TEST(TransformEdges, ExtremeFiniteMatricesStayDefined)
{
    using T = TypeParam;
    std::mt19937 rng(59);
    const PixelPlane src = randomPlane<T>(kRGBA, 70, 66, rng);
    DAffineTransform horizon = DAffineTransform::translation(2, 3);
    horizon.m[2] = 0.02; // w = 0 along x = -50 / ... crosses the destination
    horizon.m[8] = -0.5;
    DAffineTransform behind = DAffineTransform::translation(10, 10);
    behind.m[8] = -1; // every w negative
    struct Case
    {
        const char* name;
        DAffineTransform t;
        bool reachesNothing;
    };
    const Case cases[] = {
        {"shrink 1e9", DAffineTransform::scaling(1e9, 1e9), false},
        {"shrink 3e9 x", DAffineTransform::scaling(3e9, 1), false},
        {"shrink 1e300", DAffineTransform::scaling(1e300, 1e300), false},
        {"enlarge 1e9", DAffineTransform::scaling(1e-9, 1e-9), false},
        {"enlarge 1e-300", DAffineTransform(1e-300, 0, 0, 0, 1e-300, 0, 3, 3, 1), false},
        {"shift 3e9", DAffineTransform::translation(3e9, 0), true},
        {"shift -1e15", DAffineTransform::translation(-1e15, 5), true},
        {"shift 1e300", DAffineTransform::translation(1e300, -1e300), true},
        {"near singular", DAffineTransform(1, 1, 0, 1, 1 + 1e-12, 0, 0, 0, 1), false},
        {"horizon", horizon, false},
        {"behind", behind, false},
        {"skew 1e6", DAffineTransform(1, 1e6, 0, 0, 1, 0, 0, 0, 1), false},
    };
    const T fill = T(maxOf<T>() * 0.5);
    const T fills[4] = {fill, fill, fill, fill};
    for (const Case& c : cases)
        for (Family f : kFamilies) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(f));
            for (unsigned mask : {kRGB, kRGBA}) {
                PixelPlane a = randomPlane<T>(mask, 67, 65, rng);
                PixelPlane b = a;
                const bool ra = ds::transformPlane(src, a, a.rect(), c.t, modeOf(f), nullptr, fills);
                const bool rb = ds::transformPlane(src, b, b.rect(), c.t, modeOf(f), nullptr, fills);
                EXPECT_EQ(ra, rb);
                EXPECT_EQ(contents<T>(a, mask), contents<T>(b, mask));
                if (c.reachesNothing && ra && mask == kRGB)
                    for (const auto& channel : contents<T>(a, mask))
                        EXPECT_EQ(channel, std::vector<T>(channel.size(), fill));
            }
            PixelPlane one = randomPlane<T>(1u << kRed, 67, 65, rng);
            PixelPlane two = one;
            const bool r1 = runChannel<T>(f, *src.channel(kRed), *one.channelRW(kRed), one.rect(), c.t, fill);
            const bool r2 = runChannel<T>(f, *src.channel(kRed), *two.channelRW(kRed), two.rect(), c.t, fill);
            EXPECT_EQ(r1, r2);
            EXPECT_EQ(readChannel<T>(one, kRed), readChannel<T>(two, kRed));
            if (c.reachesNothing && r1)
                EXPECT_EQ(readChannel<T>(one, kRed), std::vector<T>(size_t(67) * 65, fill));
        }
}

// One to five colour channels of an opaque plane, through every mode and the shared transform
// cases (rotations, reductions, skew, perspective): each channel follows the point-wise reference
// with its own fill value, whatever path the channel count takes.
TYPED_TEST(TransformEdges, EveryChannelCountFollowsTheReference)
{
    using T = TypeParam;
    std::mt19937 rng(67);
    const int srcW = 120, srcH = 100, dstW = 131, dstH = 97;
    const unsigned masks[] = {0x04u, 0x0cu, 0x1cu, 0x3cu, 0x7cu};
    for (unsigned mask : masks) {
        const PixelPlane src = randomPlane<T>(mask, srcW, srcH, rng, 70);
        const auto in = contents<T>(src, mask);
        std::vector<T> fill(in.size());
        for (size_t k = 0; k < fill.size(); ++k)
            fill[k] = T(maxOf<T>() * double(k) / 4);
        for (Family f : kFamilies)
            for (const TransformCase& c : transformCases()) {
                SCOPED_TRACE(std::string(nameOf(f)) + ", " + c.name + ", " + std::to_string(in.size()) +
                             " channels");
                PixelPlane dst = randomPlane<T>(mask, dstW, dstH, rng);
                ASSERT_TRUE(ds::transformPlane(src, dst, dst.rect(), c.t, modeOf(f), nullptr, fill.data()));
                const auto out = contents<T>(dst, mask);
                for (size_t k = 0; k < in.size(); ++k) {
                    SCOPED_TRACE("channel " + std::to_string(k));
                    expectReference<T>(f, c.t, in[k], srcW, srcH, out[k], dstW, dstH, double(fill[k]));
                }
            }
    }
}

// The same bytes whatever the number of chunks the job pool cuts the tiles into.
TYPED_TEST(TransformEdges, ChunkCountsGiveTheSameBytes)
{
    using T = TypeParam;
    std::mt19937 rng(71);
    const PixelPlane src = randomPlane<T>(kRGBA, 300, 260, rng, 100);
    const DAffineTransform t = rotation(23, 1.7, DPoint(150, 140), DPoint(150, 130));
    const int saved = Orvex::parallelChunkLimit;
    for (Family f : kFamilies) {
        SCOPED_TRACE(nameOf(f));
        std::vector<std::vector<std::vector<T>>> planes;
        std::vector<std::vector<T>> channels;
        for (int limit : {1, 3, 7, saved}) {
            Orvex::parallelChunkLimit = limit;
            PixelPlane dst(kRGBA, typeOf<T>(), ISize(290, 270));
            const bool done = ds::transformPlane(src, dst, dst.rect(), t, modeOf(f), nullptr);
            PixelPlane one(1u << kRed, typeOf<T>(), ISize(290, 270));
            const bool doneChannel =
                runChannel<T>(f, *src.channel(kRed), *one.channelRW(kRed), one.rect(), t, T(maxOf<T>() / 3));
            Orvex::parallelChunkLimit = saved;
            ASSERT_TRUE(done && doneChannel);
            planes.push_back(contents<T>(dst, kRGBA));
            channels.push_back(readChannel<T>(one, kRed));
        }
        for (size_t i = 1; i < planes.size(); ++i) {
            EXPECT_EQ(planes[i], planes[0]) << "run " << i;
            EXPECT_EQ(channels[i], channels[0]) << "run " << i;
        }
    }
}

// Planes without pixels on either side: nothing to read or write, and no crash.
TYPED_TEST(TransformEdges, PlanesWithoutPixelsAreHarmless)
{
    using T = TypeParam;
    std::mt19937 rng(73);
    const ISize empties[] = {ISize(0, 0), ISize(0, 7), ISize(9, 0)};
    const DAffineTransform t = rotation(10, 0.5, DPoint(5, 5), DPoint(4, 4));
    for (Family f : kFamilies)
        for (const ISize& e : empties) {
            SCOPED_TRACE(std::string(nameOf(f)) + " " + std::to_string(e.width) + "x" + std::to_string(e.height));
            // An empty source: the destination gets the prepared state (fill, or transparency 0).
            const PixelPlane none(kRGBA, typeOf<T>(), e);
            PixelPlane dst = randomPlane<T>(kRGB, 20, 20, rng);
            const T fill[3] = {T(0), T(maxOf<T>()), T(0)};
            EXPECT_TRUE(ds::transformPlane(none, dst, dst.rect(), t, modeOf(f), nullptr, fill));
            const auto got = contents<T>(dst, kRGB);
            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ(got[k], std::vector<T>(got[k].size(), fill[k])) << k;
            // An empty destination.
            const PixelPlane src = randomPlane<T>(kRGBA, 20, 20, rng);
            PixelPlane empty(kRGBA, typeOf<T>(), e);
            EXPECT_TRUE(ds::transformPlane(src, empty, IRect(0, 0, 10, 10), t, modeOf(f), nullptr));
            PixelPlane one(1u << kRed, typeOf<T>(), e);
            EXPECT_TRUE(runChannel<T>(f, *src.channel(kRed), *one.channelRW(kRed), IRect(0, 0, 10, 10), t, T(0)));
        }
}

// The SIMD rows give the portable rows' bytes for every channel count, the overshooting
// bicubic taps of hard edges included.
TEST(TransformEdgesSimd, EveryChannelCountEqualsThePortableRows)
{
    if (ds::simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(79);
    const DAffineTransform cases[] = {rotation(21, 1 / 1.3, DPoint(100, 100), DPoint(80, 70)),
                                      DAffineTransform::scaling(2.5, 2.5), DAffineTransform::translation(3.5, -2.25)};
    for (unsigned mask : {0x04u, 0x0cu, 0x1cu, 0x3cu, 0x7cu, 0x0cu | (1u << kAlpha)}) {
        PixelPlane src = randomPlane<uint8_t>(mask, 170, 150, rng, 60);
        // Hard edges in red: 7-pixel bands of black and white, so the bicubic taps overshoot.
        std::vector<uint8_t> bands(170 * 150);
        for (size_t i = 0; i < bands.size(); ++i)
            bands[i] = (i % 170) / 7 % 2 ? 255 : 0;
        writeChannel(src, kRed, bands);
        if (mask & (1u << kAlpha))
            writeChannel(src, kAlpha, std::vector<uint8_t>(170 * 150, 255));
        for (int mode : {ds::eInterpolationBilinear, ds::eInterpolationBicubic})
            for (const DAffineTransform& t : cases) {
                PixelPlane portable(mask, ds::ChannelU8, ISize(200, 190)), simd(mask, ds::ChannelU8, ISize(200, 190));
                ds::setSimdLevelOverride(0);
                const bool a = ds::transformPlane(src, portable, portable.rect(), t, mode, nullptr);
                ds::setSimdLevelOverride(-1);
                const bool b = ds::transformPlane(src, simd, simd.rect(), t, mode, nullptr);
                ASSERT_TRUE(a && b);
                EXPECT_EQ(contents<uint8_t>(simd, mask), contents<uint8_t>(portable, mask))
                    << "mode " << mode << " mask " << mask << " m00 " << t.m[0];
            }
    }
}

} // namespace
