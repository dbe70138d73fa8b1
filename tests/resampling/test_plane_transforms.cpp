// Whole-plane resampling through the interpolation-mode dispatch: every mode against the
// point-wise reference, transparency weighting, the SSE2 row kernels against their portable twins,
// and what the dispatch refuses.
#include "algorithms/resampling/BilinearPlaneTransform.h"
#include "algorithms/resampling/NearestTransform.h"
#include "algorithms/resampling/PlaneTransform.h"
#include "algorithms/resampling/detail/BilinearRows.h"
#include "algorithms/resampling/detail/Interleave.h"
#include "foundation/CpuFeatures.h"
#include "simd/SimdLevel.h"

#include "transform_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace ResamplingTest;
namespace ds = Orvex::DataStorage;
using ds::ProgressData;

namespace {

// Translates the reference's filter family into the mode number the dispatch takes, so that one
// loop variable drives both the code under test and its expected values. Any family other than
// Nearest and Bilinear ends up as bicubic, so a new family would need a branch of its own here.
int modeOf(Family f)
{
    return f == Family::Nearest    ? ds::eInterpolationNearest
           : f == Family::Bilinear ? ds::eInterpolationBilinear
                                   : ds::eInterpolationBicubic;
}

// An empty fixture that only carries the sample type: GoogleTest runs each TYPED_TEST below once
// for uint8_t, uint16_t and float, while the plain TESTs run once.
template <typename T>
class PlaneTransforms : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(PlaneTransforms, SampleTypes);

// An opaque source onto a destination without transparency: each colour channel follows the
// channel rule with its own fill value, in every mode.
TYPED_TEST(PlaneTransforms, EveryModeMatchesThePointwiseReference)
{
    using T = TypeParam;
    const int srcW = 120, srcH = 100, dstW = 150, dstH = 140;
    std::mt19937 rng(23);
    const PixelPlane src = randomPlane<T>(kRGB, srcW, srcH, rng, 70);
    // Three different values, a quarter, zero and full scale, so a fill taken from the wrong
    // channel shows. For 8 bits the quarter is 63.75, cut to 63.
    const T fill[3] = {T(maxOf<T>() * 0.25), T(0), T(maxOf<T>())};
    for (Family f : {Family::Nearest, Family::Bilinear, Family::Bicubic})
        for (const TransformCase& c : transformCases()) {
            SCOPED_TRACE(std::string(nameOf(f)) + ", " + c.name);
            // The destination starts as noise, so a pixel that the transform should have filled
            // but skipped does not match the reference by luck.
            PixelPlane dst = randomPlane<T>(kRGB, dstW, dstH, rng);
            ASSERT_TRUE(ds::transformPlane(src, dst, dst.rect(), c.t, modeOf(f), nullptr, fill));
            for (int k = 0; k < 3; ++k) {
                // The reference works on one channel at a time, from the same source samples and
                // the same map as the plane call.
                const Reference ref(f, c.t, readChannel<T>(src, kRed + k), srcW, srcH);
                const std::vector<T> out = readChannel<T>(dst, kRed + k);
                for (int y = 0; y < dstH; ++y)
                    for (int x = 0; x < dstW; ++x) {
                        const Expectation e = ref.at<T>(x, y, double(fill[k]));
                        // The reference declines to judge some positions, and these are skipped.
                        // The others are compared either for equality, where it calls its value
                        // exact, or within twice the type's tolerance.
                        if (e.unsure)
                            continue;
                        const double got = double(out[size_t(y) * dstW + x]);
                        if (e.exact)
                            ASSERT_EQ(got, e.value) << x << "," << y << " channel " << k;
                        else
                            ASSERT_NEAR(got, e.value, 2 * tolerance<T>()) << x << "," << y << " channel " << k;
                    }
            }
        }
}

TEST(PlaneTransforms, EveryOtherModeIsNearest)
{
    std::mt19937 rng(29);
    const PixelPlane src = randomPlane<uint8_t>(kRGBA, 90, 80, rng);
    const DAffineTransform t = rotation(25, 0.8, DPoint(50, 50), DPoint(45, 40));
    PixelPlane expected(kRGBA, ds::ChannelU8, ISize(100, 100));
    // The expected plane comes from the nearest transform itself, not from the dispatch, so the
    // loop tests only how mode numbers are routed: zero, negative and far too large values all
    // succeed and give these same samples.
    ASSERT_TRUE(ds::transformPlaneNearest<uint8_t>(src, expected, expected.rect(), t, nullptr, nullptr));
    for (int mode : {0, 3, -1, 1000}) {
        PixelPlane dst(kRGBA, ds::ChannelU8, ISize(100, 100));
        ASSERT_TRUE(ds::transformPlane(src, dst, dst.rect(), t, mode, nullptr));
        EXPECT_EQ(contents<uint8_t>(dst, kRGBA), contents<uint8_t>(expected, kRGBA)) << mode;
    }
}

// Source transparency in 0..max: the nearest mode copies colour and transparency of reached
// pixels with any transparency; the bilinear mode weights the taps by it.
TYPED_TEST(PlaneTransforms, TransparencyIsCarriedAndWeights)
{
    using T = TypeParam;
    const int srcW = 90, srcH = 80, dstW = 100, dstH = 100;
    const double M = maxOf<T>();
    std::mt19937 rng(31);
    PixelPlane src = randomPlane<T>(kRGBA, srcW, srcH, rng);
    // Every seventh sample becomes fully transparent. A row of 90 is 12 * 7 + 6 samples, so the
    // zeros move one column to the right with each row and form diagonals instead of columns.
    std::vector<T> alpha = readChannel<T>(src, kAlpha);
    for (size_t i = 0; i < alpha.size(); i += 7)
        alpha[i] = T(0);
    writeChannel(src, kAlpha, alpha);
    const Grid a = gridOf(alpha, srcW, srcH);
    std::vector<Grid> colour;
    for (int k = 0; k < 3; ++k)
        colour.push_back(gridOf(readChannel<T>(src, kRed + k), srcW, srcH));
    // A rotation, an uneven scaling and a slanted map with an offset, so the taps fall at varied
    // fractions on both axes.
    const DAffineTransform cases[] = {rotation(30, 1.0, DPoint(50, 50), DPoint(45, 40)),
                                      DAffineTransform::scaling(0.6, 0.7),
                                      DAffineTransform(1, 0.2, 0, 0.3, 1, 0, -5, 0, 1)};
    for (const DAffineTransform& t : cases) {
        PixelPlane nearest = randomPlane<T>(kRGBA, dstW, dstH, rng);
        // The nearest mode leaves the colour of unreached pixels as it was, so the old contents
        // are needed as expected values.
        const auto before = contents<T>(nearest, kRGBA);
        PixelPlane bilinear(kRGBA, typeOf<T>(), ISize(dstW, dstH));
        ASSERT_TRUE(ds::transformPlane(src, nearest, nearest.rect(), t, ds::eInterpolationNearest, nullptr));
        ASSERT_TRUE(ds::transformPlane(src, bilinear, bilinear.rect(), t, ds::eInterpolationBilinear, nullptr));
        const auto n = contents<T>(nearest, kRGBA), b = contents<T>(bilinear, kRGBA);
        for (int y = 0; y < dstH; ++y)
            for (int x = 0; x < dstW; ++x) {
                const size_t o = size_t(y) * dstW + x;
                // The map leads from destination to source and is applied to pixel centres. Under
                // scaling(0.6, 0.7) destination column 10 gives 10.5 * 0.6 = 6.3; less the half
                // pixel this is 5.8, so nearest takes sample 6, and bilinear blends samples 5 and
                // 6 with 0.8 on the latter.
                const DPoint s = mapPoint(t, x + 0.5, y + 0.5);
                const int i = int(roundHalfAway(s.x - 0.5)), j = int(roundHalfAway(s.y - 0.5));
                // Reached means inside the source and not fully transparent. A transparent sample
                // is treated like a position outside.
                const bool reached = i >= 0 && j >= 0 && i < srcW && j < srcH && a.at(i, j) > 0;
                // Within 1e-6 of a half, a tiny rounding difference decides which neighbour is
                // taken, so such positions are not compared. For c = 5.4999995 the distance to the
                // tie is 5e-7 and the pixel is skipped.
                auto nearTie = [](double c) { return std::fabs(std::fabs(c - std::floor(c)) - 0.5) < 1e-6; };
                if (!nearTie(s.x - 0.5) && !nearTie(s.y - 0.5)) {
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(double(n[k][o]), reached ? colour[k].at(i, j) : double(before[k][o]))
                            << x << "," << y;
                    // Unlike the colours, the transparency of an unreached pixel is written: it
                    // becomes 0 whatever the destination held.
                    ASSERT_EQ(double(n[3][o]), reached ? a.at(i, j) : 0.0);
                }

                // Bilinear, away from the source's border (no coverage).
                const double fx = s.x - 0.5, fy = s.y - 0.5;
                // Keeps all four taps inside the source. With 90 columns fx may reach 88, so the
                // right tap is at most column 89, the last one.
                if (fx < 1 || fy < 1 || fx > srcW - 2 || fy > srcH - 2)
                    continue;
                const int ci = int(std::floor(fx)), cj = int(std::floor(fy));
                const double tx = fx - ci, ty = fy - cj;
                // Each weight is the tap's bilinear share times its transparency as a fraction of
                // full scale. The shares alone add up to 1, so total below is the interpolated
                // transparency itself.
                const double w[4] = {(1 - tx) * (1 - ty) * a.at(ci, cj) / M, tx * (1 - ty) * a.at(ci + 1, cj) / M,
                                     (1 - tx) * ty * a.at(ci, cj + 1) / M, tx * ty * a.at(ci + 1, cj + 1) / M};
                const double total = w[0] + w[1] + w[2] + w[3];
                // With almost no visible weight the colour is close to 0 / 0 and has no dependable
                // value.
                if (total < 1e-3)
                    continue;
                ASSERT_NEAR(double(b[3][o]), clampSample<T>(std::min(1.0, total) * M), 2 * tolerance<T>());
                for (int k = 0; k < 3; ++k) {
                    const Grid& c = colour[k];
                    // Dividing by total keeps hidden colours out. Two taps of equal share, one
                    // opaque with colour 200 and one transparent with colour 0, give 0.5 * 200 /
                    // 0.5 = 200; an unweighted blend would darken this to 100.
                    const double v = (w[0] * c.at(ci, cj) + w[1] * c.at(ci + 1, cj) + w[2] * c.at(ci, cj + 1) +
                                      w[3] * c.at(ci + 1, cj + 1)) /
                                     total;
                    // A small total weight magnifies the float error of the division.
                    const double tol = 2 * tolerance<T>() * std::max(1.0, 0.05 / total);
                    // At a total of 0.005 the allowance is ten times the usual one; from 0.05
                    // upwards it is not widened.
                    ASSERT_NEAR(double(b[k][o]), clampSample<T>(v), tol) << x << "," << y;
                }
            }
    }
}

// The SSE2 row kernels of the opaque fast paths give the bytes of their portable twins.
TEST(PlaneTransforms, Sse2RowKernelsEqualThePortableOnes)
{
    // Without SSE2 both runs below would take the portable path and the comparison would prove
    // nothing.
    if (ds::simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(37);
    const unsigned fourColours = 0x3cu; // ids 2..5
    const DAffineTransform cases[] = {
        rotation(15, 1 / 0.7, DPoint(200, 200), DPoint(150, 140)),
        rotation(-40, 0.45, DPoint(200, 200), DPoint(150, 140)),
        DAffineTransform::scaling(3, 3),
        DAffineTransform::scaling(2.5, 1.2),
        DAffineTransform(1, 0.2, 0, 0.3, 1, 0, -5, 0, 1),
        DAffineTransform::translation(10.25, -3.75),
    };
    for (unsigned mask : {kRGB, kRGBA, fourColours}) {
        // Full transparency counts as none: the fast paths run on a plane with transparency too.
        PixelPlane src = randomPlane<uint8_t>(mask, 300, 280, rng, 100);
        if (mask & (1u << kAlpha))
            writeChannel(src, kAlpha, std::vector<uint8_t>(300 * 280, 255));
        for (int mode : {ds::eInterpolationBilinear, ds::eInterpolationBicubic})
            for (const DAffineTransform& t : cases) {
                PixelPlane portable(mask, ds::ChannelU8, ISize(400, 400)), sse2(mask, ds::ChannelU8, ISize(400, 400));
                // Level 0 forces the portable rows and -1 removes the override again. The reset
                // has to come before the second transform, or both planes would be made by the
                // same code; it also keeps the forced level from reaching later iterations and
                // tests.
                ds::setSimdLevelOverride(0);
                ASSERT_TRUE(ds::transformPlane(src, portable, portable.rect(), t, mode, nullptr));
                ds::setSimdLevelOverride(-1);
                ASSERT_TRUE(ds::transformPlane(src, sse2, sse2.rect(), t, mode, nullptr));
                // Compared for equality and not within a tolerance: the fast rows must round
                // exactly like the portable ones in every channel of the mask.
                EXPECT_EQ(contents<uint8_t>(sse2, mask), contents<uint8_t>(portable, mask))
                    << "mode " << mode << " mask " << mask << " m00 " << t.m[0];
            }
    }
}

// Rotations at many angles and scales, source sides on and off the 64-pixel tiles and destination
// rectangles starting and ending inside tiles: the SSE2 path (rows in chunks, cells and weights
// first) writes the portable path's bytes everywhere, the border tiles included.
TEST(PlaneTransforms, Sse2RotationsEqualThePortableOnes)
{
    if (ds::simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(53);
    const unsigned fourColours = 0x3cu; // ids 2..5
    // One source is exactly one tile, the next is one pixel over a whole number of tiles on both
    // axes (2 * 64 + 1 and 4 * 64 + 1), and the last ends well inside a tile.
    const ISize sides[] = {ISize(64, 64), ISize(129, 257), ISize(333, 190)};
    const double angles[] = {-75, -30, 3, 15, 45, 90, 171};
    const double scales[] = {1 / 0.7, 1.0, 0.55, 1.9};
    // Besides the full plane, one rectangle starts in the last column of a tile and ends at column
    // 195, three columns into another. The other starts exactly on a tile row and ends at column
    // 66, two columns into its second tile.
    const IRect rects[] = {IRect(0, 0, 300, 300), IRect(63, 1, 65 + 130, 1 + 67), IRect(5, 64, 5 + 61, 64 + 131)};
    for (unsigned mask : {kRGB, kRGBA, fourColours})
        for (const ISize& side : sides) {
            PixelPlane src = randomPlane<uint8_t>(mask, side.width, side.height, rng);
            // Opaque transparency, so that the planes with an alpha channel take the opaque path
            // too.
            if (mask & (1u << kAlpha))
                writeChannel(src, kAlpha, std::vector<uint8_t>(size_t(side.width) * size_t(side.height), 255));
            for (double angle : angles)
                for (double k : scales)
                    for (const IRect& rect : rects) {
                        const DAffineTransform t =
                            rotation(angle, k, DPoint(150, 150), DPoint(side.width / 2.0, side.height / 2.0));
                        PixelPlane portable(mask, ds::ChannelU8, ISize(300, 300)), sse2(mask, ds::ChannelU8, ISize(300, 300));
                        ds::setSimdLevelOverride(0);
                        // Calls the bilinear transform directly, since the subject here is its two
                        // row paths and not the choice of mode.
                        ASSERT_TRUE(ds::transformPlaneBilinear<uint8_t>(src, portable, rect, t, nullptr, nullptr));
                        ds::setSimdLevelOverride(-1);
                        ASSERT_TRUE(ds::transformPlaneBilinear<uint8_t>(src, sse2, rect, t, nullptr, nullptr));
                        // Whole planes are compared, not just rect, so a write outside the
                        // rectangle by one path alone is found as well.
                        ASSERT_EQ(contents<uint8_t>(sse2, mask), contents<uint8_t>(portable, mask))
                            << "mask " << mask << ", source " << side.width << " x " << side.height << ", angle "
                            << angle << ", scale " << k << ", rect at " << rect.left << "," << rect.top;
                    }
        }
}

// Rotated tiles far inside a large opaque source, where only the columns their taps reach are
// read: every angle's slant, both directions, enlarged and reduced, against the pointwise rule.
TEST(PlaneTransforms, RotatedTilesInsideTheSourceMatchThePointwiseReference)
{
    std::mt19937 rng(59);
    const int srcW = 420, srcH = 400, side = 200;
    const PixelPlane src = randomPlane<uint8_t>(kRGB, srcW, srcH, rng, 70);
    const uint8_t fill[3] = {0, 0, 0};
    // The angles 44 and 46 lie on either side of the diagonal, where a destination row stops
    // advancing mainly along source columns and starts advancing mainly along source rows. Those
    // beyond 90 walk the source backwards.
    for (double angle : {-89.0, -60.0, -30.0, -7.0, 1.0, 15.0, 44.0, 46.0, 75.0, 135.0, 200.0, 300.0})
        for (double k : {0.8, 1.0, 1.3}) {
            // Rotates about the centres of both planes. A corner of the 200-pixel square is about
            // 141 from its centre; even stretched by 1.3 that is 184, still short of the 200 from
            // the source's centre to its nearest edge. The taps therefore stay inside and no fill
            // is blended in.
            const DAffineTransform t = rotation(angle, k, DPoint(side / 2.0, side / 2.0), DPoint(srcW / 2.0, srcH / 2.0));
            PixelPlane dst(kRGB, ds::ChannelU8, ISize(side, side));
            ASSERT_TRUE(ds::transformPlane(src, dst, dst.rect(), t, ds::eInterpolationBilinear, nullptr, fill));
            for (int c = 0; c < 3; ++c) {
                const Reference ref(Family::Bilinear, t, readChannel<uint8_t>(src, kRed + c), srcW, srcH);
                const std::vector<uint8_t> out = readChannel<uint8_t>(dst, kRed + c);
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x) {
                        const Expectation e = ref.at<uint8_t>(x, y, 0.0);
                        if (e.unsure)
                            continue;
                        // The tolerance applies to every judged pixel here, including those the
                        // reference calls exact.
                        ASSERT_NEAR(double(out[size_t(y) * side + x]), e.value, 2 * tolerance<uint8_t>())
                            << "angle " << angle << ", scale " << k << ", channel " << c << " at " << x << "," << y;
                    }
            }
        }
}

// The SSE2 and AVX2 rows themselves on blocks narrow and wide (row lengths in bytes on both sides
// of 15 bits, where the cell addresses take another form), packed and padded three-channel pixels
// and four channels, positions running off the block on every side (clamped cells), lengths that
// end in groups of eight, four and single pixels: the portable row's bytes.
TEST(PlaneTransforms, SimdRowsOnNarrowAndWideBlocks)
{
    if (ds::simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(41);
    struct Case
    {
        int w, h;
        double x, y, dx, dy;
        int count;
    };
    // The last block has 27000 bytes a row at three bytes a pixel and 36000 at four, so it lies on
    // both sides of 32768 depending on the layout. It is walked from right to left, from 8990.4
    // down to about 1.6. The counts leave remainders after groups of eight: 97 leaves 1, 90 leaves
    // 2, 1053 and 1045 leave 5, which is a group of four and a single pixel.
    const Case cases[] = {
        {300, 40, 3.7, 2.2, 0.61, 0.27, 97},       // inside
        {300, 40, -5.3, 39.6, 3.9, -0.45, 90},     // off the left, bottom and right
        {12000, 5, 1.25, 0.4, 11.37, 0.031, 1053}, // wide: 36000 bytes a row
        {9000, 4, 8990.4, 3.9, -8.61, -0.004, 1045},
    };
    // The AVX2 row joins the list only where the processor has it, because calling it elsewhere
    // would stop the program with an illegal instruction.
    std::vector<std::pair<const char*, ds::Detail::BilinearRowKernel<uint8_t>>> kernels = {
        {"SSE2", ds::Detail::bilinearRowSSE2}};
    if (Orvex::cpuHasAVX2())
        kernels.emplace_back("AVX2", ds::Detail::bilinearRowAVX2);
    for (const auto& [name, kernel] : kernels)
        for (const Case& c : cases)
            for (int layout : {3, 4, 34}) {  // 34: three channels padded to four bytes
                // n is the number of channels blended and written, bytes the distance between
                // pixels in the kernel's input. They differ only for layout 34.
                const int n = layout == 4 ? 4 : 3, bytes = layout == 3 ? 3 : 4;
                const size_t pixels = size_t(c.w) * size_t(c.h);
                // The same pixels are stored twice: without padding for the portable row, and in
                // the layout under test for the kernel. The four spare bytes keep a four-byte load
                // at the last three-byte pixel inside the vector.
                std::vector<uint8_t> packed(pixels * size_t(n) + 4), buffer(pixels * size_t(bytes) + 4);
                for (size_t i = 0; i < pixels; ++i)
                    for (int k = 0; k < bytes; ++k) {
                        // In layout 34 the padding byte is random and goes into buffer only, so a
                        // kernel that lets it leak into a channel differs from the portable row.
                        const uint8_t v = uint8_t(rng());
                        buffer[i * size_t(bytes) + size_t(k)] = v;
                        if (k < n)
                            packed[i * size_t(n) + size_t(k)] = v;
                    }
                std::vector<uint8_t> portable(size_t(c.count) * size_t(n)), fast(portable.size());
                ds::Detail::BilinearRow<uint8_t> row;
                // The stride counts pixels, not bytes: it is the block's width in every layout.
                row.stride = size_t(c.w);
                row.n = n;
                row.w = c.w;
                row.h = c.h;
                row.x = c.x;
                row.y = c.y;
                row.dx = c.dx;
                row.dy = c.dy;
                row.count = c.count;
                // The output is planar: channel k occupies count values starting at k * count. The
                // failure message relies on this to turn an index back into channel and pixel.
                for (int k = 0; k < n; ++k)
                    row.out[k] = portable.data() + size_t(k) * size_t(c.count);
                row.colour = packed.data();
                ds::Detail::bilinearRowScalar<uint8_t>(row);
                // The same row description is used again, so both runs share position, step and
                // count. Just the output pointers, the input and the pixel size change.
                for (int k = 0; k < n; ++k)
                    row.out[k] = fast.data() + size_t(k) * size_t(c.count);
                row.colour = buffer.data();
                // Padded pixels need their size of 4 stated; 0 is passed where a pixel takes
                // exactly n bytes.
                row.pixel = layout == 34 ? 4 : 0;
                kernel(row);
                for (size_t i = 0; i < portable.size(); ++i)
                    ASSERT_EQ(fast[i], portable[i]) << name << ", block " << c.w << " x " << c.h << ", layout " << layout
                                                    << ", channel " << i / size_t(c.count) << ", pixel " << i % size_t(c.count);
            }
}

// Planar rows interleaved into pixels: every length around the 16-pixel blocks, and nothing
// written past the slack of one pixel.
TEST(PlaneTransforms, InterleavedRowsEqualThePortableOnes)
{
    if (ds::simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(43);
    std::vector<uint8_t> planes[4];
    for (auto& p : planes) {
        p.resize(80);
        for (auto& v : p)
            v = uint8_t(rng());
    }
    // The rows start at different offsets, so the loads cannot count on alignment. The furthest
    // byte of a row is 7 + 69 = 76, within the 80 available.
    const uint8_t* rows[4] = {planes[0].data() + 1, planes[1].data() + 3, planes[2].data(), planes[3].data() + 7};
    for (int n : {3, 4})
        for (int count = 0; count <= 70; ++count) {
            // Eight bytes of 0xA5 follow the pixels and reveal writes beyond them.
            std::vector<uint8_t> portable(size_t(count) * n + 8, 0xA5), sse2(portable.size(), 0xA5);
            ds::Detail::interleaveRowScalar(rows, n, count, portable.data());
            ds::Detail::interleaveRowSSE2(rows, n, count, sse2.data());
            // Byte i belongs to channel i % n of pixel i / n: with three channels, byte 7 is
            // channel 1 of pixel 2.
            for (int i = 0; i < count * n; ++i)
                ASSERT_EQ(sse2[size_t(i)], rows[i % n][i / n]) << n << " " << count << " " << i;
            // The check starts one byte after the pixels, because the byte directly behind them
            // may be overwritten. With five pixels of three channels that is byte 15, while bytes
            // 16 to 22 must still hold 0xA5.
            for (size_t i = size_t(count) * n + 1; i < sse2.size(); ++i)
                ASSERT_EQ(sse2[i], 0xA5) << n << " " << count;
            EXPECT_TRUE(std::equal(portable.begin(), portable.begin() + count * n, sse2.begin()));
        }
}

TEST(PlaneTransforms, DispatchRefusalsAndEmptyRectangles)
{
    std::mt19937 rng(41);
    PixelPlane mixed(kRGB, ds::ChannelU8, ISize(40, 40));
    // Replaces one 8-bit channel with a 16-bit one, so the source's channels no longer share a
    // sample type and no single typed transform fits the plane.
    mixed.removeChannel(3);
    mixed.addChannel(3, ds::ChannelU16);
    PixelPlane dst = randomPlane<uint8_t>(kRGB, 40, 40, rng);
    const auto before = contents<uint8_t>(dst, kRGB);
    for (int mode : {0, 1, 2}) {
        // A refusal must come before any progress stage is opened: neither steps nor depth may
        // have changed, and the destination keeps its contents.
        ProgressData progress;
        EXPECT_FALSE(ds::transformPlane(mixed, dst, dst.rect(), DAffineTransform(), mode, &progress));
        EXPECT_EQ(contents<uint8_t>(dst, kRGB), before);
        EXPECT_EQ(progress.stepCount(), 0);
        EXPECT_EQ(progress.levelDepth(), 0);
    }

    // The plane onto itself, a singular or non-finite map, another type on the destination: refused
    // in every mode, nothing written.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PixelPlane self = randomPlane<uint8_t>(kRGBA, 40, 40, rng);
    const auto selfBefore = contents<uint8_t>(self, kRGBA);
    PixelPlane wide(kRGB, ds::ChannelU16, ISize(40, 40));
    const auto wideBefore = contents<uint16_t>(wide, kRGB);
    const PixelPlane rgb = randomPlane<uint8_t>(kRGB, 40, 40, rng);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // The calls in this loop each break one rule: source and destination are the same plane, a
        // scale of 0 leaves the map without an inverse, one matrix entry is not a number, or the
        // sample types differ under an otherwise harmless identity map.
        EXPECT_FALSE(ds::transformPlane(self, self, self.rect(), DAffineTransform::scaling(2, 2), mode, nullptr));
        EXPECT_FALSE(ds::transformPlane(rgb, dst, dst.rect(), DAffineTransform::scaling(0, 1), mode, nullptr));
        EXPECT_FALSE(
            ds::transformPlane(rgb, dst, dst.rect(), DAffineTransform(1, 0, 0, 0, 1, 0, nan, 0, 1), mode, nullptr));
        EXPECT_FALSE(ds::transformPlane(rgb, wide, wide.rect(), DAffineTransform(), mode, nullptr));
        EXPECT_EQ(contents<uint8_t>(self, kRGBA), selfBefore);
        EXPECT_EQ(contents<uint8_t>(dst, kRGB), before);
        EXPECT_EQ(contents<uint16_t>(wide, kRGB), wideBefore);
    }

    // Empty or outside rectangles: true, nothing written; a null fill means the full value.
    const PixelPlane src = randomPlane<uint8_t>(kRGB, 40, 40, rng);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // One rectangle has no width, one lies right of the 40-pixel plane, and one ends at 0, 0,
        // which is exclusive and so touches the plane without containing a pixel. The source is
        // random, so a stray copy would change dst.
        for (const IRect& r : {IRect(5, 5, 5, 30), IRect(50, 0, 90, 40), IRect(-30, -30, 0, 0)}) {
            EXPECT_TRUE(ds::transformPlane(src, dst, r, DAffineTransform(), mode, nullptr));
            EXPECT_EQ(contents<uint8_t>(dst, kRGB), before);
        }
        // Starts as noise, so the 255 expected below must really have been written.
        PixelPlane away = randomPlane<uint8_t>(kRGB, 40, 40, rng);
        // A shift of 500 puts every sampling position outside the 40-pixel source. No fill is
        // passed, so each pixel must become 255 in every channel and mode.
        ASSERT_TRUE(ds::transformPlane(src, away, away.rect(), DAffineTransform::translation(500, 0), mode, nullptr));
        for (const auto& channel : contents<uint8_t>(away, kRGB))
            for (uint8_t v : channel)
                ASSERT_EQ(v, 255);
    }
}

} // namespace
