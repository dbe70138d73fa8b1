/*
 * Checks the 2:1 reductions, nearest and bicubic resampling and alpha weighting of DataChannel
 * against reference results worked out here sample by sample. A typical test fills a source
 * channel, runs the routine under test into a second channel, then reads both back through
 * readElement and compares them with a plain formula. The references share no code with the
 * routines, so each rule for blocks, borders and rounding is written out again in the helpers. The
 * halving tests compare bit for bit, while the bicubic ones allow a small tolerance. Destinations
 * are often preset to a known value, which shows whether samples outside the work area were left
 * alone.
 */
#include "algorithms/resampling/Halve.h"
#include "algorithms/resampling/Resample.h"
#include "algorithms/resampling/detail/ResampleAlpha.h"

#include "../storage/test_channel_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

using Orvex::DataStorage::testing::readElement;
using Orvex::DataStorage::testing::writeElement;

// Any T other than the three named ones ends up as ChannelF64, so a new sample type needs its own
// branch here.
template <typename T>
constexpr ChannelType typeOf()
{
    if constexpr (std::is_same_v<T, uint8_t>) return ChannelU8;
    else if constexpr (std::is_same_v<T, uint16_t>) return ChannelU16;
    else if constexpr (std::is_same_v<T, float>) return ChannelF32;
    else return ChannelF64;
}

// Random samples tile by tile; every third tile uniform so both paths run.
template <typename T>
void randomFill(DataChannel& c, unsigned seed, double scale = 1.0)
{
    // One generator runs through the tiles in index order, so a given seed and channel size give
    // the same content again. The scale applies to floating types only; a negative one gives
    // values from the scale up to 0.
    std::mt19937 rng(seed);
    for (int n = 0; n < c.tileCount(); ++n) {
        auto sample = [&]() -> T {
            if constexpr (std::is_integral_v<T>)
                return T(rng());
            else
                return T(std::uniform_real_distribution<double>(0, 1)(rng) * scale);
        };
        // Tiles 1, 4, 7 and so on are filled over their whole rectangle with one value, which lets
        // the channel hold them as uniform tiles.
        if (n % 3 == 1) {
            const T v = sample();
            c.fillRect(c.tileRect(n), &v);
            continue;
        }
        // All 4096 samples of the 64 x 64 tile are written, also in tiles that reach past the
        // channel's right or bottom edge.
        TileReadWrite w(&c, n, 0);
        for (int i = 0; i < 4096; ++i) {
            const T v = sample();
            std::memcpy(w.data() + i * sizeof(T), &v, sizeof(T));
        }
    }
}

// Independent 2:1 rules.
template <typename T>
T boxOf(const std::vector<T>& s)
{
    // Integers are averaged with halves rounded up: a block sum of 6 gives (6 + 2) / 4 = 2 for a
    // mean of 1.5. The int sum holds four 16-bit samples, at most 262140, where T itself would
    // overflow.
    if constexpr (std::is_integral_v<T>) {
        int sum = 0;
        for (T v : s)
            sum += v;
        return s.size() == 4 ? T((sum + 2) / 4) : s.size() == 2 ? T((sum + 1) / 2) : s[0];
    } else {
        // The order of the additions and the constant of type T matter, because the caller
        // compares bits and floating-point sums depend on their grouping.
        if (s.size() == 4)
            return (((s[0] + s[1]) + s[2]) + s[3]) * T(0.25);
        return s.size() == 2 ? (s[0] + s[1]) * T(0.5) : s[0];
    }
}

// Low 32 bits of the value cut towards zero, as one input to the hash in pickOf. Negative values
// wrap in two's complement: -1.5 becomes -1 and then 0xFFFFFFFF.
template <typename T>
uint32_t low32(T v)
{
    const double d = double(v);
    // The limits lie just inside the int64_t range, since converting a larger double is undefined.
    // The negated test also sends NaN to 0, as NaN fails both comparisons.
    if (!(d > -9.2e18 && d < 9.2e18))
        return 0;
    return uint32_t(uint64_t(int64_t(d)));
}

// Picks one sample of the block by a hash of all its values, so the result is always an existing
// sample and never a mixture. Bits 16 and 17 of the hash form the index for four samples, bit 16
// alone for a pair. The start value gives 0x29 & 3 = 1, and 8-bit and 16-bit samples cannot reach
// those bits, so integer types always yield the second entry: top right of a block, right or lower
// one of a pair.
template <typename T>
T pickOf(const std::vector<T>& s)
{
    if (s.size() == 1)
        return s[0];
    uint32_t h = 0x29e2c0u;
    for (T v : s)
        h ^= low32(v);
    return s[(h >> 16) & (s.size() == 4 ? 3u : 1u)];
}

// Halves S of a random source and checks the whole destination, inside and outside the target
// rectangle. S.left and S.top must be even, because the reference takes the block of destination
// (X, Y) to start at source (2X, 2Y).
template <typename T>
void expectHalved(bool box, const ISize& size, const IRect& S, double scale = 1.0)
{
    DataChannel src(size, typeOf<T>());
    randomFill<T>(src, 77u + unsigned(S.left), scale);
    const ISize half((size.width + 1) / 2, (size.height + 1) / 2);
    DataChannel dst(half, typeOf<T>());
    const T sentinel = T(3);
    dst.fillRect(dst.rect(), &sentinel);
    // The far edges round up so that an odd last column or row gets a destination sample of its
    // own: S from (64, 128) to (199, 133) gives D from (32, 64) to (100, 67).
    const IRect D(S.left / 2, S.top / 2, (S.right + 1) / 2, (S.bottom + 1) / 2);
    ASSERT_TRUE(box ? downsample2xBox(dst, src, D, S, nullptr) : downsample2x(dst, src, D, S, nullptr));
    for (int Y = 0; Y < half.height; ++Y)
        for (int X = 0; X < half.width; ++X) {
            T want = sentinel;
            if (D.contains(X, Y)) {
                std::vector<T> s;  // TL, TR, BL, BR of the block, or the pair, or the corner
                const int x = 2 * X, y = 2 * Y;
                // The block ends at S, not at the channel. With S = (0, 0, 3, 3), destination
                // column 1 has only source column 2, although the channel goes on to the right.
                const bool right = x + 1 < S.right, below = y + 1 < S.bottom;
                s.push_back(readElement<T>(src, x, y));
                if (right)
                    s.push_back(readElement<T>(src, x + 1, y));
                if (below)
                    s.push_back(readElement<T>(src, x, y + 1));
                if (right && below)
                    s.push_back(readElement<T>(src, x + 1, y + 1));
                want = box ? boxOf(s) : pickOf(s);
            }
            // Comparing bytes instead of values also tells 0.0 from -0.0 and demands the exact
            // rounding of the reference.
            const T got = readElement<T>(dst, X, Y);
            ASSERT_EQ(std::memcmp(&got, &want, sizeof(T)), 0)
                << (box ? "box" : "pick") << " type " << typeOf<T>() << " at (" << X << ", " << Y << ") got "
                << double(got) << " want " << double(want);
        }
}

template <typename T>
void halvedAllRects(bool box)
{
    const ISize size(203, 133);
    // The rectangles cover the whole channel with odd edges, a start on a tile corner, a start
    // inside a tile, a piece smaller than one tile, and a small area across the tile corner at
    // (128, 64). All of them start at even coordinates, as expectHalved needs.
    for (const IRect& S : {IRect(0, 0, 203, 133), IRect(64, 128, 199, 133), IRect(2, 4, 131, 67), IRect(0, 0, 3, 3),
                           IRect(126, 62, 130, 66)})
        expectHalved<T>(box, size, S);
}

}  // namespace

TEST(HalveTest, BoxMatchesBruteForceIncludingOddEdges)
{
    halvedAllRects<uint8_t>(true);
    halvedAllRects<uint16_t>(true);
    halvedAllRects<float>(true);
    halvedAllRects<double>(true);
}

TEST(HalveTest, PickMatchesBruteForceIncludingOddEdges)
{
    halvedAllRects<uint8_t>(false);
    halvedAllRects<uint16_t>(false);
    halvedAllRects<float>(false);
    halvedAllRects<double>(false);
    // Large and negative floats make the hash choose other samples.
    expectHalved<float>(false, ISize(130, 70), IRect(0, 0, 129, 69), 3e5);
    // The integer types and floats below 1 only ever give index 1. Magnitudes above 65535 change
    // bit 16 and up, so these two runs are the ones that reach the other samples.
    expectHalved<double>(false, ISize(130, 70), IRect(0, 0, 129, 69), -7e6);
}

TEST(HalveTest, KnownBlocksAndContract)
{
    // The source rows are 1 2 9, then 2 2 7, then 5 7 4, so a 3 x 3 area holds one full block, a
    // vertical pair, a horizontal pair and a single corner.
    DataChannel src(ISize(3, 3), ChannelU8), dst(ISize(2, 2), ChannelU8);
    const uint8_t v[9] = {1, 2, 9, 2, 2, 7, 5, 7, 4};
    for (int i = 0; i < 9; ++i)
        writeElement<uint8_t>(src, i % 3, i / 3, v[i]);
    ASSERT_TRUE(downsample2xBox(dst, src, IRect(0, 0, 2, 2), IRect(0, 0, 3, 3), nullptr));
    EXPECT_EQ(readElement<uint8_t>(dst, 0, 0), 2);  // (1 + 2 + 2 + 2 + 2) >> 2
    EXPECT_EQ(readElement<uint8_t>(dst, 1, 0), 8);  // vertical pair (9, 7)
    EXPECT_EQ(readElement<uint8_t>(dst, 0, 1), 6);  // horizontal pair (5, 7)
    EXPECT_EQ(readElement<uint8_t>(dst, 1, 1), 4);  // corner
    ASSERT_TRUE(downsample2x(dst, src, IRect(0, 0, 2, 2), IRect(0, 0, 3, 3), nullptr));
    // Three samples of this block are 2, so this value only rules out the top left one; the pair
    // below is what tells the positions apart.
    EXPECT_EQ(readElement<uint8_t>(dst, 0, 0), 2);  // top right
    EXPECT_EQ(readElement<uint8_t>(dst, 1, 0), 7);  // bottom of the pair

    // The destination rectangle has to be exactly the source's size halved and rounded up. For 3 x
    // 3 that is 2 x 2, so 1 x 2 and 2 x 1 are refused, and the check at the end expects the target
    // to be still uniform.
    DataChannel untouched(ISize(2, 2), ChannelU8);
    EXPECT_FALSE(downsample2xBox(untouched, src, IRect(0, 0, 1, 2), IRect(0, 0, 3, 3), nullptr));
    EXPECT_FALSE(downsample2x(untouched, src, IRect(0, 0, 2, 1), IRect(0, 0, 3, 3), nullptr));
    DataChannel wrongType(ISize(2, 2), ChannelF64);
    EXPECT_FALSE(downsample2xBox(wrongType, src, IRect(0, 0, 2, 2), IRect(0, 0, 3, 3), nullptr));
    // The sizes fit here, 4 x 4 to 2 x 2, so the refusal comes from the channel kind alone.
    DataChannel user(ISize(4, 4), 3), userDst(ISize(2, 2), 3);
    EXPECT_FALSE(downsample2x(userDst, user, IRect(0, 0, 2, 2), IRect(0, 0, 4, 4), nullptr));
    EXPECT_TRUE(untouched.isUniformAll(nullptr));
}

TEST(HalveTest, UniformTileReducesWithoutReadingAndCancelStops)
{
    DataChannel src(ISize(256, 256), ChannelU16), dst(ISize(128, 128), ChannelU16);
    const uint16_t v = 4242;
    src.fillRect(src.rect(), &v);
    ProgressData progress;
    ASSERT_TRUE(downsample2xBox(dst, src, dst.rect(), src.rect(), &progress));
    uint16_t out = 0;
    EXPECT_TRUE(dst.isUniformAll(&out));
    EXPECT_EQ(out, 4242);
    // Depth 0 and value 1.0 together show that the stages opened by the call were closed again and
    // that the progress ran to its end.
    EXPECT_EQ(progress.levelDepth(), 0);
    EXPECT_DOUBLE_EQ(progress.value(), 1.0);

    ProgressData cancel;
    // Cancelling before the call does not prevent all work: one tile is still finished before
    // false is returned, so a cancelled destination holds a mix of new and old tiles.
    cancel.Cancel();
    DataChannel d2(ISize(128, 128), ChannelU16);
    EXPECT_FALSE(downsample2x(d2, src, d2.rect(), src.rect(), &cancel));
    EXPECT_EQ(cancel.levelDepth(), 0);  // the sub-stage is closed on the way out
    EXPECT_EQ(readElement<uint16_t>(d2, 0, 0), 4242);  // the first tile stays written
    EXPECT_EQ(readElement<uint16_t>(d2, 127, 127), 0);
}

TEST(ResampleNearestTest, UpsamplingCopiesAndOutsideKeepsValue)
{
    DataChannel one(ISize(1, 1), ChannelU8), four(ISize(4, 4), ChannelU8);
    writeElement<uint8_t>(one, 0, 0, 77);
    ASSERT_TRUE(resampleRect(four, one, four.rect(), one.rect(), nullptr));
    uint8_t v = 0;
    EXPECT_TRUE(four.isUniformAll(&v));
    EXPECT_EQ(v, 77);

    DataChannel row(ISize(32, 1), ChannelF32), wide(ISize(64, 1), ChannelF32);
    for (int x = 0; x < 32; ++x)
        writeElement<float>(row, x, 0, float(x));
    ASSERT_TRUE(resampleRect(wide, row, wide.rect(), row.rect(), nullptr));
    // The sample position is (x + 0.5) / 2 - 0.5, rounded to the nearest: x = 1 gives 0.25 and
    // reads sample 0, x = 2 gives 0.75 and reads sample 1. Each source sample therefore appears
    // twice.
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(readElement<float>(wide, x, 0), float(x / 2));

    // Source rectangle beyond the channel: destination samples without a source keep their value.
    DataChannel src(ISize(100, 90), ChannelU16), dst(ISize(150, 150), ChannelU16);
    randomFill<uint16_t>(src, 5);
    const uint16_t keep = 9;
    dst.fillRect(dst.rect(), &keep);
    // Both rectangles reach outside their channels. Destination column 10 maps to offset 18.63,
    // rounded to 19, hence source column -1 and no write; column 11 maps to 19.57, rounded to 20,
    // hence source column 0.
    const IRect D(-10, 7, 140, 149), S(-20, -5, 120, 80);
    ASSERT_TRUE(resampleRect(dst, src, D, S, nullptr));
    const float fx = float(S.width()) / D.width(), fy = float(S.height()) / D.height();
    // Halves round away from zero, and the arithmetic stays in float so that positions near a half
    // fall on the same side as in the routine. The offset is rounded before S.left is added;
    // rounding the sum would treat negative positions differently.
    auto r = [](float v) { return int(v >= 0 ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f)); };
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 150; ++x) {
            uint16_t want = keep;
            const int sx = S.left + r((float(x - D.left) + 0.5f) * fx - 0.5f);
            const int sy = S.top + r((float(y - D.top) + 0.5f) * fy - 0.5f);
            if (D.contains(x, y) && sx >= 0 && sx < 100 && sy >= 0 && sy < 80)
                want = readElement<uint16_t>(src, sx, sy);
            ASSERT_EQ(readElement<uint16_t>(dst, x, y), want) << x << "," << y;
        }
}

namespace {

// Keys cubic, a = -0.75, as the textbook piecewise polynomial in double.
double keys(double t)
{
    // The weight is 1 at distance 0 and 0 at distances 1 and 2, so a position exactly on a sample
    // returns that sample. Halfway between two samples the four weights are -0.09375, 0.59375,
    // 0.59375 and -0.09375, which sum to 1; the negative ones cause the overshoot tested further
    // down.
    const double a = -0.75;
    t = std::fabs(t);
    if (t <= 1)
        return (a + 2) * t * t * t - (a + 3) * t * t + 1;
    if (t < 2)
        return a * t * t * t - 5 * a * t * t + 8 * a * t - 4 * a;
    return 0;
}

// The bicubic sample of a whole-channel resample at destination (x, y), borders clamped.
template <typename Sample>
double keysAt(Sample sample, ISize src, ISize dst, int x, int y)
{
    auto axis = [](int k, int s, int d, int& index, double w[4]) {
        // Positions before the first sample's centre are moved onto it, but those past the last
        // one are not. From 8 to 31 samples, x = 0 gives -0.37 and becomes 0, while x = 30 stays
        // at 7.37 and reads samples 6, 7, 7, 7 after the index clamp.
        double p = std::max(0.0, (k + 0.5) * double(float(s) / float(d)) - 0.5);
        index = int(p);
        const double f = p - index;
        // Tap i stands at index - 1 + i, so its distance from the position is f - (i - 1); the
        // first tap lies 1 + f away.
        for (int i = 0; i < 4; ++i)
            w[i] = keys(f - (i - 1));
    };
    int ix, iy;
    double wx[4], wy[4];
    axis(x, src.width, dst.width, ix, wx);
    axis(y, src.height, dst.height, iy, wy);
    double sum = 0;
    // The kernel covers four samples per axis whatever the scale, so a strong reduction skips
    // source samples instead of averaging them. The result is not clamped here; callers clamp it
    // where the value range matters.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            sum += wx[i] * wy[j] *
                   sample(std::clamp(ix - 1 + i, 0, src.width - 1), std::clamp(iy - 1 + j, 0, src.height - 1));
    return sum;
}

}  // namespace

// A linear ramp sampled at fractions 0 and 1/2 (same size, 2:1 reduction) comes back exactly; at
// other fractions the a = -0.75 kernel bends it, and every sample matches the textbook kernel.
TEST(ResampleBicubicTest, LinearRampAgainstTheKernelFormula)
{
    struct Case { ISize src, dst; bool exactRamp; } cases[] = {
        {{100, 90}, {230, 170}, false}, {{300, 200}, {128, 77}, false}, {{64, 70}, {64, 70}, true},
        {{200, 130}, {100, 65}, true}};
    for (const Case& c : cases) {
        DataChannel src(c.src, ChannelF32), dst(c.dst, ChannelF32);
        // The ramp stays between 0.1 and 0.9, well away from the limits of 0 and 1, so the
        // comparison below can use the unclamped reference.
        auto ramp = [&](double x, double y) { return 0.1 + 0.5 * x / c.src.width + 0.3 * y / c.src.height; };
        for (int y = 0; y < c.src.height; ++y)
            for (int x = 0; x < c.src.width; ++x)
                writeElement<float>(src, x, y, float(ramp(x, y)));
        ASSERT_TRUE(resampleRectBicubic(dst, src, dst.rect(), src.rect(), nullptr));
        // The taps are built only for their edge flag. Flagged columns and rows are left out of
        // the exact ramp check, as samples repeated at a border no longer follow the ramp.
        std::vector<BicubicTap> cols, rows;
        buildBicubicTaps(cols, c.src.width, c.dst.width);
        buildBicubicTaps(rows, c.src.height, c.dst.height);
        auto sample = [&](int x, int y) { return double(readElement<float>(src, x, y)); };
        for (int y = 0; y < c.dst.height; ++y)
            for (int x = 0; x < c.dst.width; ++x) {
                const float got = readElement<float>(dst, x, y);
                ASSERT_NEAR(got, keysAt(sample, c.src, c.dst, x, y), 2e-6) << x << "," << y;
                if (c.exactRamp && !cols[size_t(x)].edge && !rows[size_t(y)].edge) {
                    const double px = (x + 0.5) * c.src.width / c.dst.width - 0.5;
                    const double py = (y + 0.5) * c.src.height / c.dst.height - 0.5;
                    ASSERT_NEAR(got, ramp(px, py), 2e-6) << x << "," << y;
                }
            }
    }

    // The 8-bit instance rounds the same sums.
    DataChannel src8(ISize(256, 3), ChannelU8), dst8(ISize(600, 7), ChannelU8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 256; ++x)
            writeElement<uint8_t>(src8, x, y, uint8_t(x));
    ASSERT_TRUE(resampleRectBicubic(dst8, src8, dst8.rect(), src8.rect(), nullptr));
    auto s8 = [&](int x, int y) { return double(readElement<uint8_t>(src8, x, y)); };
    for (int x = 0; x < 600; ++x) {
        // Destination row 3 lies at 3.5 * 3 / 7 - 0.5 = 1, the middle source row. The clamp is
        // needed because the kernel can leave 0..255 near the ends of the ramp.
        const double want = std::clamp(keysAt(s8, ISize(256, 3), ISize(600, 7), x, 3), 0.0, 255.0);
        ASSERT_NEAR(readElement<uint8_t>(dst8, x, 3), want, 0.5 + 1e-3) << x;
    }
}

TEST(ResampleBicubicTest, EdgesOvershootAndAreClamped)
{
    // Samples 0 to 3 keep the channel's initial 0, which makes a hard step from 0 to 255 between
    // samples 3 and 4.
    DataChannel src(ISize(8, 1), ChannelU8), dst(ISize(31, 1), ChannelU8);
    for (int x = 4; x < 8; ++x)
        writeElement<uint8_t>(src, x, 0, 255);
    ASSERT_TRUE(resampleRectBicubic(dst, src, dst.rect(), src.rect(), nullptr));
    auto s8 = [&](int x, int y) { return double(readElement<uint8_t>(src, x, y)); };
    int under = 0, over = 0;
    for (int x = 0; x < 31; ++x) {
        const double k = keysAt(s8, ISize(8, 1), ISize(31, 1), x, 0);
        const int v = readElement<uint8_t>(dst, x, 0);
        // Beyond half a unit outside the range the stored byte must be exactly 0 or 255; a
        // conversion without clamping could wrap to the opposite end. The counters prove that both
        // branches were reached.
        if (k < -0.5) {
            ++under;
            EXPECT_EQ(v, 0) << x;
        } else if (k > 255.5) {
            ++over;
            EXPECT_EQ(v, 255) << x;
        } else {
            EXPECT_NEAR(v, k, 0.5 + 1e-3) << x;
        }
    }
    EXPECT_GT(under, 0);  // the edge does overshoot on both sides
    EXPECT_GT(over, 0);

    DataChannel f(ISize(8, 1), ChannelF32), fd(ISize(31, 1), ChannelF32);
    for (int x = 4; x < 8; ++x)
        writeElement<float>(f, x, 0, 1.0f);
    ASSERT_TRUE(resampleRectBicubic(fd, f, fd.rect(), f.rect(), nullptr));
    auto sf = [&](int x, int y) { return double(readElement<float>(f, x, y)); };
    for (int x = 0; x < 31; ++x)
        EXPECT_NEAR(readElement<float>(fd, x, 0), std::clamp(keysAt(sf, ISize(8, 1), ISize(31, 1), x, 0), 0.0, 1.0), 2e-6) << x;
}

// Uniform areas beside other values: a destination tile whose own source area is one value still
// reads the kernel's two samples beyond it, so only the kernel formula decides what it holds.
TEST(ResampleBicubicTest, UniformAreasNextToOthersFollowTheKernel)
{
    struct Case { ISize src, dst; } cases[] = {
        {{256, 64}, {512, 128}}, {{256, 64}, {300, 64}}, {{256, 130}, {128, 65}}, {{130, 256}, {260, 400}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.src.width << "x" << c.src.height << " to " << c.dst.width << "x"
                                        << c.dst.height);
        DataChannel src(c.src, ChannelU8), dst(c.dst, ChannelU8);
        // Quadrants of 100, 200, 30 and 250 split at (128, 32 or 128 / 2): whole tiles of one value.
        const int splitX = c.src.width / 2, splitY = c.src.height / 2;
        // With 256 columns enlarged to 512, destination column 252 lies at 125.75 and reads
        // samples 124 to 127, all left of the split. Column 253 lies at 126.25 and already reads
        // sample 128, although it belongs to the destination tile whose own source area is columns
        // 96 to 127. Copying one value into that whole tile would be wrong.
        auto value = [&](int x, int y) { return uint8_t(x < splitX ? (y < splitY ? 100 : 30) : (y < splitY ? 200 : 250)); };
        for (int y = 0; y < c.src.height; ++y)
            for (int x = 0; x < c.src.width; ++x)
                writeElement<uint8_t>(src, x, y, value(x, y));
        ASSERT_TRUE(resampleRectBicubic(dst, src, dst.rect(), src.rect(), nullptr));
        auto s8 = [&](int x, int y) { return double(readElement<uint8_t>(src, x, y)); };
        // Mismatches are counted and checked once, so a wrong tile gives one failure per case
        // instead of thousands.
        int wrong = 0;
        for (int y = 0; y < c.dst.height; ++y)
            for (int x = 0; x < c.dst.width; ++x) {
                const double want = std::clamp(keysAt(s8, c.src, c.dst, x, y), 0.0, 255.0);
                wrong += std::fabs(readElement<uint8_t>(dst, x, y) - want) > 0.5 + 1e-3;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Sources smaller than the kernel and destinations of one row, column or pixel.
TEST(ResampleBicubicTest, TinyRectanglesFollowTheKernel)
{
    // A 1 x 1 source repeats its only sample for every tap, so the weights must sum to 1 to give
    // it back. Reducing 130 samples to 1 lands at 64.5, where the taps 63 to 66 cross a tile
    // border.
    struct Case { ISize src, dst; } cases[] = {
        {{1, 1}, {1, 1}}, {{1, 1}, {7, 3}}, {{5, 1}, {1, 1}}, {{3, 2}, {200, 1}},
        {{130, 70}, {1, 70}}, {{2, 2}, {3, 3}}, {{1, 9}, {4, 2}}, {{70, 130}, {70, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.src.width << "x" << c.src.height << " to " << c.dst.width << "x"
                                          << c.dst.height);
        DataChannel src(c.src, ChannelF32), dst(c.dst, ChannelF32);
        randomFill<float>(src, 11u + unsigned(c.src.width));
        ASSERT_TRUE(resampleRectBicubic(dst, src, dst.rect(), src.rect(), nullptr));
        auto sample = [&](int x, int y) { return double(readElement<float>(src, x, y)); };
        for (int y = 0; y < c.dst.height; ++y)
            for (int x = 0; x < c.dst.width; ++x)
                ASSERT_NEAR(readElement<float>(dst, x, y), std::clamp(keysAt(sample, c.src, c.dst, x, y), 0.0, 1.0),
                            2e-6)
                    << x << "," << y;
    }
}

TEST(AlphaWeightingTest, PremultiplyThenDivideRoundTrips)
{
    const ISize size(150, 70);
    DataChannel colour(size, ChannelU8), alpha(size, ChannelF32), p(size, ChannelF32), back(size, ChannelU8);
    randomFill<uint8_t>(colour, 3);
    std::mt19937 rng(9);
    // Alpha is 0 over exactly the first tile and between 0.05 and 1 elsewhere, so one tile is
    // wholly transparent and no other sample is close to zero.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            writeElement<float>(alpha, x, y, x < 64 && y < 64 ? 0.f : float(0.05 + 0.95 * (rng() % 1000) / 999.0));
    ProgressData progress;
    // The area spans 3 x 2 tiles, and the job has to count each of them as done, hence the 6
    // expected below.
    ProgressData::BeginTileSubStage(&progress, IRect(0, 0, 150, 70));
    {
        AlphaTileJob job(colour, alpha, p, &progress);
        premultiplyByAlpha<uint8_t>(job, IRect(0, 0, 150, 70));
    }
    EXPECT_EQ(progress.doneCount(), 6);
    progress.EndSubStage();
    float z = 1;
    EXPECT_TRUE(p.isTileUniform(0));  // the alpha-0 tile became the shared 0.0 tile
    p.tileValue(0, &z);
    EXPECT_EQ(z, 0.0f);
    for (int y = 0; y < size.height; y += 3)
        for (int x = 64; x < size.width; x += 5)
            ASSERT_FLOAT_EQ(readElement<float>(p, x, y), readElement<uint8_t>(colour, x, y) / 255.0f * readElement<float>(alpha, x, y));

    // Dividing by an alpha of 0 cannot restore a colour, so the preset 123 must survive there.
    // Elsewhere the float error is far below half an 8-bit step, which is why exact equality can
    // be asked for.
    const uint8_t keep = 123;
    back.fillRect(back.rect(), &keep);
    {
        AlphaTileJob job(p, alpha, back, nullptr);
        divideByAlpha<uint8_t>(job, IRect(0, 0, 150, 70));
    }
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            ASSERT_EQ(readElement<uint8_t>(back, x, y), (x < 64 && y < 64) ? keep : readElement<uint8_t>(colour, x, y)) << x << "," << y;

    // 16-bit and a tiny alpha that leaves the sample alone.
    DataChannel c16(ISize(10, 1), ChannelU16), a(ISize(10, 1), ChannelF32), q(ISize(10, 1), ChannelF32);
    DataChannel b16(ISize(10, 1), ChannelU16);
    for (int x = 0; x < 10; ++x) {
        writeElement<uint16_t>(c16, x, 0, uint16_t(x * 6553 + 7));
        // Sample 4 has an alpha that is tiny but not 0, which shows that the division is skipped
        // below some threshold and not just at 0. Its target keeps the preset 999 instead of
        // getting back 4 * 6553 + 7 = 26219.
        writeElement<float>(a, x, 0, x == 4 ? 0.0000005f : 0.3f + 0.07f * x);
    }
    writeElement<uint16_t>(b16, 4, 0, 999);
    {
        AlphaTileJob j1(c16, a, q, nullptr);
        premultiplyByAlpha<uint16_t>(j1, IRect(0, 0, 10, 1));
    }
    {
        AlphaTileJob j2(q, a, b16, nullptr);
        divideByAlpha<uint16_t>(j2, IRect(0, 0, 10, 1));
    }
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(readElement<uint16_t>(b16, x, 0), x == 4 ? 999 : x * 6553 + 7) << x;
}
