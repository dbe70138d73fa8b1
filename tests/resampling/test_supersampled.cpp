/*
 * Runs the supersampled plane transform on seeded random or hand-built planes of 8-bit, 16-bit and
 * float samples and checks the written channels. Expected values come from an integer pixel
 * mapping, from a double-precision bicubic of the block-averaged source, or from a snapshot taken
 * before the call. Matrices map destination to source, and pixel centres lie at x + 0.5, so
 * scaling(2, 2) shrinks by two. Each test seeds its own generator, so adding or moving a random
 * plane within a test changes the data of the planes drawn after it.
 */
#include "algorithms/resampling/SupersampledTransform.h"

#include "resampling_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace ResamplingTest;
namespace ds = Orvex::DataStorage;
using ds::ProgressData;

namespace {

// T is always named by the caller, so a test can hand over planes of another type than T and
// expect a refusal. Leaving out the fill passes null, which stands for the maximum value in a
// destination without transparency.
template <typename T>
bool run(const PixelPlane& src, PixelPlane& dst, const IRect& rect, const DAffineTransform& t,
         ProgressData* progress = nullptr, const T* fill = nullptr)
{
    return ds::transformPlaneSupersampled<T>(src, dst, rect, t, progress, fill);
}

template <typename T>
class Resampling : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(Resampling, SampleTypes);

// ---- Exact copies: identity, integer shifts and flips put every sample on a source centre.

struct PermutationCase
{
    const char* name;
    // Destination to source: translation(5, -7) makes destination pixel (0, 0) read source pixel
    // (5, -7).
    DAffineTransform t;
    // Source pixel read by destination pixel (x, y).
    std::function<void(int x, int y, int& sx, int& sy)> source;
};

// Pairs each matrix with the integer mapping it must amount to. The mapping may return positions
// outside the source; the caller does the bounds check and expects fill there.
std::vector<PermutationCase> permutationCases(int srcW, int srcH)
{
    auto shift = [](int dx, int dy) {
        return [dx, dy](int x, int y, int& sx, int& sy) { sx = x + dx; sy = y + dy; };
    };
    // A flip has to land on pixel centres: with srcW = 200, destination x = 0 has its centre at
    // 0.5, maps to 200 - 0.5 = 199.5, and that is the centre of source pixel 199, or srcW - 1 - x.
    // The shifted flip gives 190 - 0.5 = 189.5, so pixel 189, or srcW - 11 - x.
    return {
        {"identity", DAffineTransform(), shift(0, 0)},
        {"shift 5,-7", DAffineTransform::translation(5, -7), shift(5, -7)},
        {"shift -70,3", DAffineTransform::translation(-70, 3), shift(-70, 3)},
        {"shift 64,64", DAffineTransform::translation(64, 64), shift(64, 64)},
        {"shift -1,130", DAffineTransform::translation(-1, 130), shift(-1, 130)},
        {"flip x", DAffineTransform(-1, 0, 0, 0, 1, 0, srcW, 0, 1),
         [srcW](int x, int y, int& sx, int& sy) { sx = srcW - 1 - x; sy = y; }},
        {"flip y", DAffineTransform(1, 0, 0, 0, -1, 0, 0, srcH, 1),
         [srcH](int x, int y, int& sx, int& sy) { sx = x; sy = srcH - 1 - y; }},
        {"flip both, shifted", DAffineTransform(-1, 0, 0, 0, -1, 0, srcW - 10, srcH + 20, 1),
         [srcW, srcH](int x, int y, int& sx, int& sy) { sx = srcW - 11 - x; sy = srcH + 19 - y; }},
    };
}

// Compares with plain equality, float included, since an opaque source sampled on its centres
// needs no rounding. With the shift of -70, column 69 reads source -1 and is outside, while column
// 70 reads source column 0.
TYPED_TEST(Resampling, ExactCopiesWithFillOutsideTheSource)
{
    using T = TypeParam;
    std::mt19937 rng(11);
    const int srcW = 200, srcH = 150, dstW = 190, dstH = 140;
    const PixelPlane src = randomPlane<T>(kRGB, srcW, srcH, rng, 140);
    std::vector<std::vector<T>> srcData;
    for (int id = 2; id <= 4; ++id)
        srcData.push_back(readChannel<T>(src, id));
    // The three fills differ from each other and from the former content (51, 127, 0 against 85
    // for 8 bits), so a swapped channel or an untouched pixel can't pass for the right one.
    const T fill[3] = {T(maxOf<T>() / 5), T(maxOf<T>() / 2), T(0)};
    const T former = T(maxOf<T>() / 3);

    for (const PermutationCase& c : permutationCases(srcW, srcH)) {
        // The two layouts treat pixels outside the source differently: without transparency they
        // take the fill, with it they keep their former colour and get transparency 0.
        for (bool withAlpha : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withAlpha ? ", destination with transparency" : ""));
            PixelPlane dst = filledPlane<T>(withAlpha ? kRGBA : kRGB, dstW, dstH, former);
            ASSERT_TRUE(run<T>(src, dst, dst.rect(), c.t, nullptr, fill));
            std::vector<T> alpha = withAlpha ? readChannel<T>(dst, kAlpha) : std::vector<T>();
            for (int k = 0; k < 3; ++k) {
                const std::vector<T> out = readChannel<T>(dst, 2 + k);
                // Stops a channel after about three mismatches, since one wrong matrix would
                // otherwise report thousands of pixels.
                int bad = 0;
                for (int y = 0; y < dstH && bad < 3; ++y) {
                    for (int x = 0; x < dstW && bad < 3; ++x) {
                        int sx, sy;
                        c.source(x, y, sx, sy);
                        const bool in = sx >= 0 && sy >= 0 && sx < srcW && sy < srcH;
                        const T expected = in ? srcData[k][size_t(sy) * srcW + sx] : withAlpha ? former : fill[k];
                        const T got = out[size_t(y) * dstW + x];
                        if (got != expected) {
                            ADD_FAILURE() << "channel " << k << " at " << x << "," << y << ": " << double(got)
                                          << " != " << double(expected);
                            ++bad;
                        }
                        // Transparency doesn't depend on the colour channel, so it is checked in
                        // the first pass alone. The source has no transparency channel and counts
                        // as opaque, hence the maximum inside.
                        if (withAlpha && k == 0 && alpha[size_t(y) * dstW + x] != (in ? T(maxOf<T>()) : T(0))) {
                            ADD_FAILURE() << "transparency at " << x << "," << y;
                            ++bad;
                        }
                    }
                }
            }
        }
    }
}

// A clear source pixel leaves the destination colour alone and sets its transparency to 0; the
// others copy colour and transparency, even where they are barely opaque.
TYPED_TEST(Resampling, IdentityCopiesTransparencyAndSkipsClearPixels)
{
    using T = TypeParam;
    std::mt19937 rng(5);
    const int w = 150, h = 100;
    PixelPlane src = randomPlane<T>(kRGBA, w, h, rng);
    std::vector<T> a = readChannel<T>(src, kAlpha);
    // Forces a third of the pixels clear. The random values may hold further zeros, which is why
    // the check below tests a[i] and not the index.
    for (size_t i = 0; i < a.size(); i += 3)
        a[i] = 0;
    writeChannel(src, kAlpha, a);
    const T former = T(maxOf<T>() / 7);
    PixelPlane dst = filledPlane<T>(kRGBA, w, h, former);
    ASSERT_TRUE(run<T>(src, dst, dst.rect(), DAffineTransform()));

    const std::vector<T> outA = readChannel<T>(dst, kAlpha);
    for (int id = 2; id <= 4; ++id) {
        const std::vector<T> in = readChannel<T>(src, id), out = readChannel<T>(dst, id);
        for (size_t i = 0; i < in.size(); ++i) {
            if (a[i] == 0) {
                // The former colour must survive, which shows that the colour of a clear pixel is
                // neither copied nor replaced by a fill.
                ASSERT_EQ(out[i], former) << i;
                ASSERT_EQ(outA[i], T(0)) << i;
            } else {
                // Dividing by the weight again leaves at most float error in float samples.
                ASSERT_NEAR(double(out[i]), double(in[i]), std::is_floating_point<T>::value ? 1e-6 : 0.0) << i;
                ASSERT_NEAR(double(outA[i]), double(a[i]), std::is_floating_point<T>::value ? 1e-6 : 0.0) << i;
            }
        }
    }
}

// ---- Reductions by whole blocks read the block averages at (U - 0.5) / g: a block's average
// stands at the centre of its first pixel, so a shrink by g reads (g - 1) / (2g) of a step onward.

TYPED_TEST(Resampling, WholeBlockReductionsInterpolateTheBlockAverages)
{
    using T = TypeParam;
    struct Case { int bx, by, srcW, srcH; };
    // Every source size is a whole multiple of its block, for example 195 / 3 = 65 and 136 / 4 =
    // 34, so no partial block at the right or bottom edge enters the averages.
    const Case cases[] = {{2, 2, 192, 130}, {3, 1, 195, 70}, {4, 4, 256, 136}, {1, 2, 70, 140}};
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bx << "x" << c.by);
        const PixelPlane src = randomPlane<T>(kRGB, c.srcW, c.srcH, rng, 150);
        const int dw = c.srcW / c.bx, dh = c.srcH / c.by;
        PixelPlane dst(kRGB, typeOf<T>(), ISize(dw, dh));
        ASSERT_TRUE(run<T>(src, dst, dst.rect(), DAffineTransform::scaling(c.bx, c.by)));
        for (int id = 2; id <= 4; ++id) {
            const Grid g = blockAverage(readChannel<T>(src, id), c.srcW, c.srcH, c.bx, c.by);
            const std::vector<T> out = readChannel<T>(dst, id);
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                    // Centre of the destination pixel in source coordinates. For bx = 4 and x = 0,
                    // u is 2 and sx is 1.5 / 4 = 0.375; for bx = 2, u is 1 and sx is 0.25. An axis
                    // with block 1 gives a whole number.
                    const double u = c.bx * (x + 0.5), v = c.by * (y + 0.5);
                    const double sx = c.bx > 1 || c.by > 1 ? (u - 0.5) / c.bx : u - 0.5;
                    const double sy = c.bx > 1 || c.by > 1 ? (v - 0.5) / c.by : v - 0.5;
                    // The reference is clamped because bicubic weights are partly negative and can
                    // overshoot the sample range next to strong contrasts.
                    ASSERT_NEAR(double(out[size_t(y) * dw + x]), clampSample<T>(g.bicubic(sx, sy)), tolerance<T>())
                        << x << "," << y << " channel " << id;
                }
        }
    }
}

// ---- General transforms against a double-precision bicubic of the (block-averaged) source.

struct BicubicCase
{
    const char* name;
    DAffineTransform t;
    int bx, by;       // block sizes the transform must use
    double footprint; // source extent of one destination pixel, for the coverage-1 test
};

TYPED_TEST(Resampling, TransformsMatchBicubicReference)
{
    using T = TypeParam;
    const int srcW = 150, srcH = 120, dstW = 140, dstH = 130;
    // With these two terms w = 1 + 0.0004 x - 0.0002 y, which stays between about 0.97 and 1.06
    // over the destination, so the horizon is far away.
    DAffineTransform persp = DAffineTransform::translation(3, 2);
    persp.m[2] = 4e-4;
    persp.m[5] = -2e-4;
    // The blocks are the whole part of the reduction along each axis: 1.9 gives 1, 2.5 gives 2 and
    // 3.2 gives 3, and the bicubic covers the remaining step, such as 2.5 / 2 = 1.25. The
    // perspective cases expect no block averaging, even at a reduction of 2.5.
    const BicubicCase cases[] = {
        {"enlarge 2", DAffineTransform::scaling(0.5, 0.5), 1, 1, 1},
        {"reduce 1.5", DAffineTransform::scaling(1.5, 1.5), 1, 1, 1.5},
        {"reduce 1.9", DAffineTransform::scaling(1.9, 1.3), 1, 1, 1.9},
        {"reduce 2.5", DAffineTransform::scaling(2.5, 2.5), 2, 2, 2.5},
        {"reduce 3.2 x 1", DAffineTransform::scaling(3.2, 1.0), 3, 1, 3.2},
        {"rotate 30", rotation(30, 1.0, DPoint(70, 65), DPoint(75, 60)), 1, 1, 1},
        {"rotate 20, reduce 2.2", rotation(20, 2.2, DPoint(35, 30), DPoint(75, 60)), 2, 2, 2.2},
        {"shear", DAffineTransform(1, 0.2, 0, 0.3, 1, 0, -5, 0, 1), 1, 1, 1.05},
        {"perspective", persp, 1, 1, 1},
        {"perspective reduce 2.5", DAffineTransform(2.5, 0, 1e-4, 0, 2.5, 0, 0, 0, 1), 1, 1, 1},
    };
    std::mt19937 rng(17);
    const PixelPlane src = randomPlane<T>(kRGB, srcW, srcH, rng, 90);
    for (const BicubicCase& c : cases) {
        SCOPED_TRACE(c.name);
        PixelPlane dst(kRGB, typeOf<T>(), ISize(dstW, dstH));
        ASSERT_TRUE(run<T>(src, dst, dst.rect(), c.t));
        for (int id = 2; id <= 4; ++id) {
            // With blocks of 1 x 1 this is the source itself, so one reference serves both kinds
            // of case.
            const Grid g = blockAverage(readChannel<T>(src, id), srcW, srcH, c.bx, c.by);
            const std::vector<T> out = readChannel<T>(dst, id);
            int compared = 0;
            for (int y = 0; y < dstH; ++y) {
                for (int x = 0; x < dstW; ++x) {
                    const DPoint s = mapPoint(c.t, x + 0.5, y + 0.5);
                    // Pixels whose footprint crosses the source edge are skipped, because fill is
                    // mixed into them. At a reduction of 2.5, e is 1.251, so positions from 1.251
                    // to 148.749 across are compared.
                    const double e = c.footprint / 2 + 1e-3;
                    if (s.x < e || s.y < e || s.x > srcW - e || s.y > srcH - e)
                        continue;
                    const double expected = clampSample<T>(g.bicubic((s.x - 0.5) / c.bx, (s.y - 0.5) / c.by));
                    const double got = double(out[size_t(y) * dstW + x]);
                    ASSERT_NEAR(got, expected, tolerance<T>()) << x << "," << y << " channel " << id;
                    ++compared;
                }
            }
            // Keeps the skip above from emptying the test: a wrong matrix or margin that left few
            // pixels would otherwise pass unnoticed.
            EXPECT_GT(compared, 1000);
        }
    }
}

// ---- Transparency

// Squares of 8: clear ones carry a loud colour that must never show.
template <typename T>
PixelPlane checkerPlane(int w, int h, const T colour[3], const T loud[3])
{
    PixelPlane p(kRGBA, typeOf<T>(), ISize(w, h));
    std::vector<T> a(size_t(w) * h);
    std::vector<std::vector<T>> c(3, std::vector<T>(a.size()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The square at the origin is clear. Pixel (8, 0) gives 1 + 0 and is opaque; pixel (8,
            // 8) gives 1 + 1 and is clear again.
            const bool clear = ((x / 8) + (y / 8)) % 2 == 0;
            const size_t i = size_t(y) * w + x;
            a[i] = clear ? T(0) : T(maxOf<T>());
            for (int k = 0; k < 3; ++k)
                c[k][i] = clear ? loud[k] : colour[k];
        }
    writeChannel(p, kAlpha, a);
    for (int k = 0; k < 3; ++k)
        writeChannel(p, 2 + k, c[k]);
    return p;
}

// All opaque pixels share one colour, so whatever mix of them a destination pixel reads, its
// colour must come out the same. A deviation means that clear pixels were weighted in.
TYPED_TEST(Resampling, ClearSourcePixelsLendNoColour)
{
    using T = TypeParam;
    const double M = maxOf<T>();
    const T colour[3] = {T(0.08 * M), T(0.78 * M), T(0.12 * M)};
    const T loud[3] = {T(M), T(0), T(M)};
    const int w = 160, h = 120;
    const PixelPlane src = checkerPlane<T>(w, h, colour, loud);
    // Covers whole-block reduction, enlargement, rotation and uneven reduction. In the last one,
    // blocks 3 pixels wide straddle the squares (pixels 6 to 8, for example), so clear and opaque
    // pixels meet within a single average.
    const DAffineTransform cases[] = {DAffineTransform::scaling(2, 2), DAffineTransform::scaling(0.6, 0.6),
                                      rotation(20, 1.3, DPoint(60, 50), DPoint(80, 60)),
                                      DAffineTransform::scaling(3.5, 2.5)};
    for (const DAffineTransform& t : cases) {
        PixelPlane dst(kRGBA, typeOf<T>(), ISize(120, 100));
        ASSERT_TRUE(run<T>(src, dst, dst.rect(), t));
        const std::vector<T> alpha = readChannel<T>(dst, kAlpha);
        int seen = 0;
        for (int k = 0; k < 3; ++k) {
            const std::vector<T> out = readChannel<T>(dst, 2 + k);
            for (size_t i = 0; i < out.size(); ++i) {
                // Where almost nothing opaque was read, the colour results from dividing by a tiny
                // weight, which magnifies rounding. Fully clear pixels drop out here as well.
                if (double(alpha[i]) < 0.02 * M)
                    continue;
                ASSERT_NEAR(double(out[i]), double(colour[k]), std::is_floating_point<T>::value ? 1e-4 : 1.0)
                    << "pixel " << i << " channel " << k << " transform " << t.m[0];
                ++seen;
            }
        }
        // Counts samples over all three channels, so that the threshold on transparency can't
        // leave the comparison nearly empty.
        EXPECT_GT(seen, 1000);
    }

    // 2 x 2 blocks never straddle the 8-pixel squares: transparency is the bicubic of the block
    // averages read a quarter of a step onward, exactly the source's inside each square.
    PixelPlane dst(kRGBA, typeOf<T>(), ISize(w / 2, h / 2));
    ASSERT_TRUE(run<T>(src, dst, dst.rect(), DAffineTransform::scaling(2, 2)));
    const Grid ga = blockAverage(readChannel<T>(src, kAlpha), w, h, 2, 2);
    const std::vector<T> alpha = readChannel<T>(dst, kAlpha);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            const double want = clampSample<T>(ga.bicubic(x + 0.25, y + 0.25));
            const size_t i = size_t(y) * (w / 2) + x;
            // The squares are 4 pixels wide in the reduced image. For x = 5 the taps are columns 4
            // to 7, all in one square, so the interpolation sees a constant and must return it
            // exactly.
            if (x % 4 == 1 && y % 4 == 1)
                ASSERT_EQ(double(alpha[i]), ga.v[i]) << x << "," << y;
            ASSERT_NEAR(double(alpha[i]), want, tolerance<T>()) << x << "," << y;
        }
}

// Here the missing opacity is made up with the fill, so clear squares must show the fill and not
// the loud colour stored in them.
TYPED_TEST(Resampling, DestinationWithoutTransparencyGetsSourceOverFill)
{
    using T = TypeParam;
    const double M = maxOf<T>();
    const T colour[3] = {T(0.25 * M), T(0.5 * M), T(0)};
    const T loud[3] = {T(M), T(0), T(M)};
    const PixelPlane src = checkerPlane<T>(128, 96, colour, loud);
    // Differs from the loud colour in each channel, so a leak of that colour can't be mistaken for
    // fill.
    const T fill[3] = {T(0), T(M), T(0.4 * M)};
    PixelPlane dst(kRGB, typeOf<T>(), ISize(64, 48));
    ASSERT_TRUE(run<T>(src, dst, dst.rect(), DAffineTransform::scaling(2, 2), nullptr, fill));
    for (int k = 0; k < 3; ++k) {
        const std::vector<T> out = readChannel<T>(dst, 2 + k);
        // The taps of column x (x - 1 .. x + 2 of the reduced image, read at x + 0.25) stay in
        // one 4-pixel square when x mod 4 is 1; likewise rows.
        for (int y = 1; y < 48; y += 4)
            for (int x = 1; x < 64; x += 4) {
                // The 8-pixel squares shrink to 4. At (5, 1) the sum is 1 + 0, so the source
                // colour is expected; at (1, 1) it is 0 and the fill is.
                const bool clear = ((x / 4) + (y / 4)) % 2 == 0;
                ASSERT_EQ(out[size_t(y) * 64 + x], clear ? fill[k] : colour[k]) << x << "," << y;
            }
    }

    // A fifth-opaque black over the default fill (the maximum) leaves four fifths of it.
    PixelPlane semi = filledPlane<T>(kRGBA, 100, 70, T(0));
    writeChannel(semi, kAlpha, std::vector<T>(100 * 70, T(M == 1.0 ? 0.2f : float(M / 5))));
    PixelPlane over(kRGB, typeOf<T>(), ISize(100, 70));
    // The quarter-pixel shift makes the transform interpolate, while the constant source keeps the
    // expected value simple: 0.8 x 255 = 204 for 8 bits.
    ASSERT_TRUE(run<T>(semi, over, over.rect(), DAffineTransform::translation(0.25, 0)));
    const std::vector<T> out = readChannel<T>(over, kRed);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 99; ++x)
            ASSERT_NEAR(double(out[size_t(y) * 100 + x]), clampSample<T>(0.8 * M), tolerance<T>()) << x << "," << y;
}

// An opaque transparency channel must give the very same samples as none, without tolerance, even
// for float and even where the source edge is mixed with fill.
TYPED_TEST(Resampling, FullTransparencyActsAsNone)
{
    using T = TypeParam;
    std::mt19937 rng(23);
    const PixelPlane plain = randomPlane<T>(kRGB, 130, 100, rng);
    PixelPlane withAlpha = plain;
    withAlpha.addChannel(kAlpha, typeOf<T>());
    writeChannel(withAlpha, kAlpha, std::vector<T>(130 * 100, T(maxOf<T>())));
    // The reduced and turned destination reaches beyond the source at its corners, so interior,
    // edge and fill pixels are all compared.
    const DAffineTransform t = rotation(33, 1.4, DPoint(50, 50), DPoint(65, 50));
    PixelPlane a(kRGB, typeOf<T>(), ISize(100, 100)), b(kRGB, typeOf<T>(), ISize(100, 100));
    ASSERT_TRUE(run<T>(plain, a, a.rect(), t));
    ASSERT_TRUE(run<T>(withAlpha, b, b.rect(), t));
    for (int id = 2; id <= 4; ++id)
        EXPECT_EQ(readChannel<T>(a, id), readChannel<T>(b, id));
}

// The opacity at the source edge is the share of the pixel's footprint that lies inside the
// source.
TYPED_TEST(Resampling, FootprintHalfOutsideGetsHalfOpacity)
{
    using T = TypeParam;
    std::mt19937 rng(29);
    const int w = 100, h = 80;
    const PixelPlane src = randomPlane<T>(kRGB, w, h, rng);
    struct Case { double shift, opacity; };
    // With a shift of -0.5 the centre of column 0 maps to 0.0 and its footprint runs from -0.5 to
    // 0.5, half of it inside. With -0.25 it runs from -0.25 to 0.75, which gives 0.75, and with
    // -0.75 a quarter remains.
    for (const Case& c : {Case{-0.5, 0.5}, Case{-0.25, 0.75}, Case{-0.75, 0.25}}) {
        PixelPlane dst(kRGBA, typeOf<T>(), ISize(w, h));
        ASSERT_TRUE(run<T>(src, dst, dst.rect(), DAffineTransform::translation(c.shift, 0)));
        const std::vector<T> alpha = readChannel<T>(dst, kAlpha);
        for (int y = 0; y < h; ++y) {
            ASSERT_EQ(double(alpha[size_t(y) * w]), clampSample<T>(c.opacity * maxOf<T>())) << y;
            // Column 1 and the last column lie wholly inside under all three shifts, so partial
            // opacity must not spread beyond the first column.
            ASSERT_EQ(double(alpha[size_t(y) * w + 1]), maxOf<T>()) << y;
            ASSERT_EQ(double(alpha[size_t(y) * w + w - 1]), maxOf<T>()) << y;
        }
    }
}

// ---- Rectangles, progress and refused input

TYPED_TEST(Resampling, EmptyClippedAndMissingRectangles)
{
    using T = TypeParam;
    std::mt19937 rng(31);
    const PixelPlane src = randomPlane<T>(kRGB, 90, 70, rng);
    PixelPlane dst = randomPlane<T>(kRGBA, 80, 60, rng);
    // Channels come in ascending order: index 0 is red, 1 and 2 are the other colours, and 3 is
    // transparency.
    const auto before = contents<T>(dst, kRGBA);
    ProgressData progress;
    // No width, right before left, starting at the destination's right edge (80), and ending at
    // its left edge (0). Right and bottom are exclusive, so the last two touch no pixel.
    const IRect nothing[] = {IRect(10, 10, 10, 40), IRect(30, 20, 10, 50), IRect(80, 0, 120, 60),
                             IRect(-50, -5, 0, 30)};
    for (const IRect& r : nothing) {
        EXPECT_TRUE(run<T>(src, dst, r, DAffineTransform(), &progress));
        EXPECT_EQ(contents<T>(dst, kRGBA), before);
        // An empty rectangle counts as success, and must neither leave a progress level open nor
        // add steps to the caller's progress.
        EXPECT_EQ(progress.levelDepth(), 0);
        EXPECT_EQ(progress.stepCount(), 0);
    }

    // Clipped to the destination: only the overlap is written.
    ASSERT_TRUE(run<T>(src, dst, IRect(-20, -20, 50, 40), DAffineTransform()));
    const auto after = contents<T>(dst, kRGBA);
    const std::vector<T> srcRed = readChannel<T>(src, kRed);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const size_t i = size_t(y) * 80 + x;
            if (x < 50 && y < 40) {
                // Clipping doesn't move the image: destination (0, 0) still reads source (0, 0),
                // not the pixel for the rectangle's corner. Source rows are 90 wide, destination
                // rows 80.
                ASSERT_EQ(after[0][i], srcRed[size_t(y) * 90 + x]);
                ASSERT_EQ(after[3][i], T(maxOf<T>()));
            } else {
                ASSERT_EQ(after[0][i], before[0][i]);
                ASSERT_EQ(after[3][i], before[3][i]);
            }
        }

    // Mapped wholly off the source: the rectangle is only prepared.
    PixelPlane noAlpha = randomPlane<T>(kRGB, 80, 60, rng);
    const auto plainBefore = contents<T>(noAlpha, kRGB);
    const IRect r(5, 6, 70, 50);
    const DAffineTransform away = DAffineTransform::translation(1e4, 0);
    // Both planes are prepared in their own way. The first already carries the result of the
    // clipped run, so it is compared with that state and not with the original one.
    ASSERT_TRUE(run<T>(src, dst, r, away));
    ASSERT_TRUE(run<T>(src, noAlpha, r, away));
    const auto prepared = contents<T>(dst, kRGBA), filled = contents<T>(noAlpha, kRGB);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const size_t i = size_t(y) * 80 + x;
            const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            ASSERT_EQ(prepared[3][i], in ? T(0) : after[3][i]);
            // The colour stays even inside the rectangle: with transparency present, preparing
            // sets the transparency to 0 and leaves the colours as they were.
            ASSERT_EQ(prepared[1][i], after[1][i]);
            ASSERT_EQ(filled[1][i], in ? T(maxOf<T>()) : plainBefore[1][i]);
        }
}

// The destination is four tiles of 64 pixels in a row. The cancel is set before the call, yet the
// first tile is still finished and the call returns false.
TYPED_TEST(Resampling, CancelStopsAfterTheFirstInterpolatedTile)
{
    using T = TypeParam;
    std::mt19937 rng(37);
    const PixelPlane src = randomPlane<T>(kRGB, 256, 64, rng);
    PixelPlane dst(kRGB, typeOf<T>(), ISize(256, 64));
    ProgressData progress;
    progress.Cancel();
    EXPECT_FALSE(run<T>(src, dst, dst.rect(), DAffineTransform(), &progress));
    // A cancelled run must also close the progress levels it opened, or the caller's later steps
    // would be counted at the wrong depth.
    EXPECT_EQ(progress.levelDepth(), 0);
    const std::vector<T> in = readChannel<T>(src, 3), out = readChannel<T>(dst, 3);
    // Columns from 64 on hold the default fill, which shows that the whole rectangle is prepared
    // before the first tile is interpolated.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(out[size_t(y) * 256 + x], x < 64 ? in[size_t(y) * 256 + x] : T(maxOf<T>())) << x << "," << y;

    // A run with a progress that was not cancelled, over the half-finished plane, must complete it
    // with no trace of the earlier fill.
    ProgressData fresh;
    EXPECT_TRUE(run<T>(src, dst, dst.rect(), DAffineTransform(), &fresh));
    EXPECT_EQ(fresh.levelDepth(), 0);
    EXPECT_EQ(readChannel<T>(dst, 3), in);
}

TYPED_TEST(Resampling, DegenerateTransformsAndMismatchedPlanesAreRefused)
{
    using T = TypeParam;
    std::mt19937 rng(41);
    const PixelPlane src = randomPlane<T>(kRGBA, 70, 50, rng);
    PixelPlane dst = randomPlane<T>(kRGBA, 60, 40, rng);
    const auto before = contents<T>(dst, kRGBA);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // In order: zero scale, proportional rows (1, 2) and (2, 4), all zeros, w = 0 everywhere, then
    // NaN and infinity in different places. The last has finite non-zero scales, but their product
    // 1e-600 underflows to zero in double.
    const DAffineTransform refused[] = {
        DAffineTransform::scaling(0, 0),
        DAffineTransform(1, 2, 0, 2, 4, 0, 5, 5, 1),
        DAffineTransform(0, 0, 0, 0, 0, 0, 0, 0, 0),
        DAffineTransform(1, 0, 0, 0, 1, 0, 0, 0, 0),
        DAffineTransform(1, 0, 0, 0, 1, 0, nan, 0, 1),
        DAffineTransform(inf, 0, 0, 0, 1, 0, 0, 0, 1),
        DAffineTransform(1, 0, nan, 0, 1, 0, 0, 0, 1),
        DAffineTransform::scaling(1e-300, 1e-300),
    };
    ProgressData progress;
    for (const DAffineTransform& t : refused) {
        EXPECT_FALSE(run<T>(src, dst, dst.rect(), t, &progress)) << t.m[0] << " " << t.m[6];
        // The refusal has to come before the rectangle is prepared; a late one would already have
        // cleared the transparency.
        EXPECT_EQ(contents<T>(dst, kRGBA), before);
        EXPECT_EQ(progress.levelDepth(), 0);
    }

    // Another sample type on either side, or the plane onto itself.
    using Other = std::conditional_t<std::is_same<T, uint16_t>::value, uint8_t, uint16_t>;
    PixelPlane otherDst = randomPlane<Other>(kRGB, 60, 40, rng);
    const auto otherBefore = contents<Other>(otherDst, kRGB);
    EXPECT_FALSE(run<T>(src, otherDst, otherDst.rect(), DAffineTransform()));
    EXPECT_EQ(contents<Other>(otherDst, kRGB), otherBefore);
    PixelPlane self = randomPlane<T>(kRGB, 60, 40, rng);
    EXPECT_FALSE(run<T>(self, self, self.rect(), DAffineTransform::scaling(2, 2)));
    // The mask has bits 2 and 3 set, so colour channel 4 is absent from the destination.
    PixelPlane lacking(0x0cu, typeOf<T>(), ISize(60, 40));
    EXPECT_FALSE(run<T>(src, lacking, lacking.rect(), DAffineTransform()));
}

TYPED_TEST(Resampling, ExtremeButValidTransformsStayBounded)
{
    using T = TypeParam;
    std::mt19937 rng(43);
    DAffineTransform vanishing; // w = 1 - x / 100 crosses zero inside the destination
    vanishing.m[2] = -0.01;
    // These must be accepted, unlike the refused ones: huge shifts and scales are finite and
    // invertible. In the last, w = 0.5 + 0.002 x + 0.003 y stays positive over the whole
    // destination.
    const DAffineTransform cases[] = {
        DAffineTransform::translation(1e300, -1e300),
        DAffineTransform::scaling(1e9, 1e9),
        DAffineTransform::scaling(1e-9, 1e-9),
        DAffineTransform::scaling(1e6, 0.5),
        vanishing,
        DAffineTransform(1, 0, 0.002, 0, 1, 0.003, 0, 0, 0.5),
    };
    // An opaque source takes the fast path wherever a tile lies inside it.
    for (unsigned mask : {kRGB, kRGBA}) {
        const PixelPlane src = randomPlane<T>(mask, 90, 70, rng);
        for (const DAffineTransform& t : cases) {
            PixelPlane dst(kRGBA, typeOf<T>(), ISize(200, 130));
            EXPECT_TRUE(run<T>(src, dst, dst.rect(), t));
            // A NaN in a float channel fails both comparisons, so this also catches a division by
            // a vanishing w or weight.
            for (const T v : readChannel<T>(dst, kAlpha))
                ASSERT_TRUE(double(v) >= 0 && double(v) <= maxOf<T>());
        }
    }
}

TEST(ResamplingDispatch, SampleTypeSelectsTheInstance)
{
    std::mt19937 rng(47);
    const PixelPlane src16 = randomPlane<uint16_t>(kRGB, 64, 64, rng);
    PixelPlane dst16(kRGB, ds::ChannelU16, ISize(32, 32));
    const uint16_t fill[3] = {1, 2, 3};
    // No sample type is named in this call, so it has to come from the planes, and the fill goes
    // in as an untyped pointer that must hold samples of that same type.
    ASSERT_TRUE(ds::transformPlaneSupersampled(src16, dst16, dst16.rect(), DAffineTransform::scaling(2, 2), nullptr,
                                               static_cast<const void*>(fill)));
    // The 16-bit block averages, read a quarter of a step onward.
    const Grid g = blockAverage(readChannel<uint16_t>(src16, 4), 64, 64, 2, 2);
    const std::vector<uint16_t> out = readChannel<uint16_t>(dst16, 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_NEAR(double(out[size_t(y) * 32 + x]), clampSample<uint16_t>(g.bicubic(x + 0.25, y + 0.25)),
                        tolerance<uint16_t>())
                << x << "," << y;

    // Channel 3 is swapped for a 16-bit one while the rest stay 8-bit. The refusal shows that the
    // type of one channel doesn't speak for the whole plane.
    PixelPlane mixed(kRGB, ds::ChannelU8, ISize(16, 16));
    mixed.removeChannel(3);
    mixed.addChannel(3, ds::ChannelU16);
    PixelPlane dst8(kRGB, ds::ChannelU8, ISize(16, 16));
    EXPECT_FALSE(ds::transformPlaneSupersampled(mixed, dst8, dst8.rect(), DAffineTransform(), nullptr));
}

} // namespace
