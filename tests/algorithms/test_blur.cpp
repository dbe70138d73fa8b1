/*
 * Checks the blur code against references computed in other ways: a triple box in double, a true
 * Gaussian, rounding rules written out by hand, and the portable passes for the vector and chained
 * ones. Test images are row-major vectors; helpers copy them into a channel, a blur runs, and the
 * result is copied back and compared by tolerance, by bits or by tile pointer. Small guard objects
 * switch the SIMD level, pass chaining and banding for a scope and put fixed values back, so runs
 * under different settings must stay inside their own blocks. Other tests cover cancelling,
 * refused arguments, weighting by transparency and premultiplying.
 */
#include "algorithms/blur/BoxBlurPass.h"
#include "algorithms/blur/BoxPassChain.h"
#include "algorithms/blur/detail/BoxChainStep.h"
#include "algorithms/blur/detail/BlurDirection.h"
#include "algorithms/blur/detail/BlurLines.h"
#include "algorithms/blur/GaussianBlur.h"
#include "algorithms/blur/PlaneGaussianBlur.h"
#include "algorithms/resampling/PremultiplyChannel.h"
#include "foundation/CpuFeatures.h"
#include "foundation/ProgressData.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/UniformTileCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace ds = Orvex::DataStorage;
using Orvex::IRect;
using Orvex::ISize;

namespace {

using Image = std::vector<double>;  // row-major, channel-sized

// The buffer and the row stride both count one byte per sample, so this fits 8-bit channels only.
// readWords and channelBytes do the same for wider samples.
std::vector<uint8_t> readBytes(const ds::DataChannel& c)
{
    std::vector<uint8_t> v(size_t(c.width()) * size_t(c.height()));
    ds::getData(c, c.rect(), v.data(), unsigned(c.width()));
    return v;
}

// v must hold width times height samples in row-major order, as nothing here checks its size.
void writeBytes(ds::DataChannel& c, const std::vector<uint8_t>& v)
{
    ds::setData(c, c.rect(), v.data(), unsigned(c.width()));
}

// The standard fixes the output of mt19937 for a given seed, so a failing pixel can be reproduced
// from the seed. The conversion keeps the low eight bits of each draw.
std::vector<uint8_t> noise(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(w) * size_t(h));
    for (auto& x : v)
        x = uint8_t(rng());
    return v;
}

// A smooth pattern with noise on top: values near every rounding boundary occur.
std::vector<uint8_t> texture(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The wave runs from 27.5 to 227.5 and the noise adds -30 to 29, so sums can get near
            // -2.5 or 256.5. The clamp keeps the conversion to uint8_t defined. The remainder
            // becomes a double before 30 is taken off, since the unsigned difference would wrap.
            const double base = 127.5 + 100.0 * std::sin(x * 0.05) * std::cos(y * 0.07);
            v[size_t(y) * size_t(w) + size_t(x)] = uint8_t(std::clamp(base + double(rng() % 60) - 30.0, 0.0, 255.0));
        }
    return v;
}

// One extended box pass in double along a line: J on the 2r + 1 outer taps, G more on the 2r - 1
// inner taps, end samples repeated.
std::vector<double> boxLine(const std::vector<double>& x, const ds::BoxParams& p)
{
    const int n = int(x.size()), r = p.radius;
    std::vector<double> y(x.size());
    // Indexes past either end read the end sample: on a line of 5 samples, -2 reads sample 0 and 7
    // reads sample 4. This is what gives the oracle its edge rule.
    auto at = [&](int i) { return x[size_t(std::clamp(i, 0, n - 1))]; };
    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int i = -r; i <= r; ++i)
            s += double(p.outer) * at(j + i);
        // For a radius of 1 this loop runs once, for the centre tap alone.
        for (int i = -(r - 1); i <= r - 1; ++i)
            s += double(p.innerOnly) * at(j + i);
        y[size_t(j)] = s;
    }
    return y;
}

// The blur of the bounds area of img (channel-sized), three passes per axis, in double.
Image tripleBox(const std::vector<double>& img, int w, const IRect& b, const ds::BoxParams& px,
                const ds::BoxParams& py)
{
    // Starting from a copy leaves the pixels outside b as they were in img, so callers may index
    // the result with channel coordinates.
    Image out(img);
    // Only samples inside b enter the lines, so boxLine repeats the edge of the bounds and not
    // what lies beyond them in the channel. Columns go first and rows second; the two directions
    // are independent linear steps, so in double the order changes no more than the last digits.
    for (int x = b.left; x < b.right; ++x) {
        std::vector<double> col;
        for (int y = b.top; y < b.bottom; ++y)
            col.push_back(out[size_t(y) * size_t(w) + size_t(x)]);
        for (int k = 0; k < 3; ++k)
            col = boxLine(col, py);
        for (int y = b.top; y < b.bottom; ++y)
            out[size_t(y) * size_t(w) + size_t(x)] = col[size_t(y - b.top)];
    }
    // The rows are read from out, which already holds the blurred columns, so this second loop
    // must come after the first has finished.
    for (int y = b.top; y < b.bottom; ++y) {
        std::vector<double> row(out.begin() + y * w + b.left, out.begin() + y * w + b.right);
        for (int k = 0; k < 3; ++k)
            row = boxLine(row, px);
        std::copy(row.begin(), row.end(), out.begin() + y * w + b.left);
    }
    return out;
}

std::vector<double> toDouble(const std::vector<uint8_t>& v) { return std::vector<double>(v.begin(), v.end()); }

// Every output pixel within 0.5 (plus float drift) of the oracle, and nearly all exactly rounded.
void expectMatchesOracle(const std::vector<uint8_t>& got, const Image& oracle, int w, const IRect& r,
                         const char* what)
{
    // A failed ASSERT returns from this helper only, so the calling test carries on with its next
    // statement and the count check at the end is skipped.
    int exact = 0, total = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const double o = oracle[size_t(y) * size_t(w) + size_t(x)];
            const int g = got[size_t(y) * size_t(w) + size_t(x)];
            // Correct rounding alone puts a byte up to 0.5 from the exact value, so 0.55 leaves
            // 0.05 for the drift of float running sums.
            ASSERT_LE(std::fabs(g - o), 0.55) << what << " at (" << x << ", " << y << "): got " << g << ", oracle " << o;
            // Oracle values are not negative here, so floor(o + 0.5) is rounding half up: 127.5
            // counts as exact when the byte is 128.
            exact += g == int(std::floor(o + 0.5));
            ++total;
        }
    // One pixel in a thousand may have drifted across a rounding boundary. The division is between
    // integers: 30000 pixels allow 30 misses, and fewer than 1000 pixels allow none.
    EXPECT_GE(exact, total - total / 1000) << what;
}

// A progress record that cancels itself from inside a step, so a test can stop a blur at a
// repeatable point without a second thread.
class CancelAfter : public ds::ProgressData
{
public:
    // With 20, left_ reaches 0 in the twentieth call of step() and that call cancels. A count of 0
    // or less cancels in the first call.
    explicit CancelAfter(int steps) : left_(steps) {}
    using ds::ProgressData::step;
    // The base class counts the step before the flag is raised, so the step that cancels is itself
    // recorded. Later calls find left_ below zero and cancel again, which changes nothing for the
    // test.
    void step() override
    {
        ds::ProgressData::step();
        if (--left_ <= 0)
            Cancel();
    }

private:
    // Calls of step() still to come before the cancel; it goes on falling below zero afterwards.
    int left_;
};

// Caps the SIMD level for a scope. The destructor sets -1 and not the level found on entry, so an
// inner guard would also lift the cap of an outer one. Level 0 makes ds::hasSSE() false, which one
// test below asserts.
struct SimdCap
{
    explicit SimdCap(int level) { ds::setSimdLevelOverride(level); }
    ~SimdCap() { ds::setSimdLevelOverride(-1); }
};

// Turns the chaining of passes off for a scope. Leaving it turns chaining on whatever was set
// before, so these guards must not be nested either.
struct PassByPass
{
    PassByPass() { ds::setBoxPassChaining(false); }
    ~PassByPass() { ds::setBoxPassChaining(true); }
};

// Every two-direction blur in bands, however small its intermediate.
struct AlwaysBanded
{
    AlwaysBanded() { ds::setBandedBlurMinBytes(0); }
    // Sets -1 on leaving, not the value found on entry.
    ~AlwaysBanded() { ds::setBandedBlurMinBytes(-1); }
};

// Types other than the 8-bit and 16-bit ones count as four bytes, which is right for the float
// channels used here.
size_t sampleBytes(ds::ChannelType type) { return type == ds::ChannelU8 ? 1 : type == ds::ChannelU16 ? 2 : 4; }

// Hands back raw bytes, so two float channels compare by bits: 0.0 and -0.0 count as different,
// and a difference in the last digit shows.
std::vector<char> channelBytes(const ds::DataChannel& c)
{
    const size_t bytes = sampleBytes(c.type());
    std::vector<char> v(size_t(c.width()) * size_t(c.height()) * bytes);
    ds::getData(c, c.rect(), v.data(), unsigned(size_t(c.width()) * bytes));
    return v;
}

// Noise of the channel's type (floats a little beyond 0..1), with a uniform block where asked.
void fillNoise(ds::DataChannel& c, unsigned seed, const IRect& block)
{
    // The noise is written first and the block filled over it, so the block wins where they
    // overlap. Both depend only on the arguments, which lets a test build the same channel again
    // from its seed.
    std::mt19937 rng(seed);
    const size_t n = size_t(c.width()) * size_t(c.height());
    if (c.type() == ds::ChannelF32) {
        // Values below 0 and above 1 are wanted: they show whether a float blur cuts off what an
        // integer one would have to clamp.
        std::uniform_real_distribution<float> value(-0.25f, 1.25f);
        std::vector<float> v(n);
        for (float& x : v)
            x = value(rng);
        ds::setData(c, c.rect(), v.data(), unsigned(c.width()) * 4u);
    } else if (c.type() == ds::ChannelU16) {
        std::vector<uint16_t> v(n);
        for (uint16_t& x : v)
            x = uint16_t(rng());
        ds::setData(c, c.rect(), v.data(), unsigned(c.width()) * 2u);
    } else {
        writeBytes(c, noise(c.width(), c.height(), seed));
    }
    // One 32-bit word serves the three types because fillRect takes the element by address. On a
    // little-endian machine the first one or two bytes of 200 are the value 200 as uint8_t or
    // uint16_t, and 0x3f000000 holds the bits of 0.5f.
    const uint32_t level = c.type() == ds::ChannelF32 ? 0x3f000000u : 200u;  // 0.5f, 200
    // Callers pass an empty rectangle when they want noise alone.
    if (!block.isEmpty())
        c.fillRect(block, &level);
}

} // namespace

// Checks the box parameters by their two defining properties, the sum of the taps and their
// variance, with two cases worked out by hand. In a BoxParams, inner is the full weight of an
// inner tap, while innerOnly is what it has on top of outer.
TEST(GaussBoxSizes, ExamplesAndVariance)
{
    // Three passes share the variance 1, so each needs 1/3. Radius 1 has one outer tap on either
    // side at distance 1: 2 * outer = 1/3 gives outer = 1/6, and the centre keeps 1 - 2/6 = 2/3.
    const ds::BoxParams one = ds::gaussBoxSizes(1.0f, 3);
    EXPECT_EQ(one.radius, 1);
    EXPECT_NEAR(one.outer, 1.0 / 6, 1e-6);
    EXPECT_NEAR(one.inner, 2.0 / 3, 1e-6);

    // Each pass needs a variance of 4/3. The taps at distance 2 give 2 * 4 * 0.1 = 0.8 and those
    // at distance 1 give 2 * 0.8/3 = 0.533, together 1.333; the weights add up to 2 * 0.1 + 3 *
    // 0.8/3 = 1.
    const ds::BoxParams two = ds::gaussBoxSizes(2.0f, 3);
    EXPECT_EQ(two.radius, 2);
    EXPECT_NEAR(two.outer, 0.1, 1e-6);
    EXPECT_NEAR(two.inner, 0.8 / 3, 1e-6);

    // Sigma 0 still has a radius of 1, but the centre tap is 1 and the outer taps are 0, so a pass
    // copies its input. Later tests use these parameters to run a direction that only converts and
    // transposes.
    const ds::BoxParams zero = ds::gaussBoxSizes(0.0f, 3);
    EXPECT_EQ(zero.radius, 1);
    EXPECT_EQ(zero.innerOnly, 1.0f);
    EXPECT_EQ(zero.outer, 0.0f);
    EXPECT_TRUE(zero.zero);

    // n passes of the tap distribution have the Gaussian's variance, and the taps sum to 1.
    for (float sigma : {0.3f, 1.0f, 2.5f, 7.0f, 10.0f, 33.3f, 150.0f}) {
        const ds::BoxParams p = ds::gaussBoxSizes(sigma, 3);
        double sum = 0, var = 0;
        for (int i = -p.radius; i <= p.radius; ++i) {
            const double t = p.outer + (std::abs(i) <= p.radius - 1 ? p.innerOnly : 0.0f);
            sum += t;
            var += t * i * i;
        }
        // Variances add when filters follow one another, so three passes must reach sigma squared.
        // The tolerance grows with sigma squared, and the fixed 1e-5 keeps it usable at sigma 0.3.
        EXPECT_NEAR(sum, 1.0, 1e-5) << sigma;
        EXPECT_NEAR(3 * var, double(sigma) * sigma, 1e-4 * sigma * sigma + 1e-5) << sigma;
        // Both margins are integer divisions by 64, the tile side, plus one. A radius of 100 gives
        // 100 / 64 + 1 = 2 for one pass and 300 / 64 + 1 = 5 for three; multiplying before
        // dividing matters, as 3 * (100 / 64) + 1 would be 4.
        EXPECT_EQ(p.onePassMargin, p.radius / 64 + 1);
        EXPECT_EQ(p.allPassesMargin, 3 * p.radius / 64 + 1);
        EXPECT_FALSE(p.zero);
    }
}

// An element stays 1 only if no 0 lies within n places of it. The row's ends do not count as
// zeros, so a run of ones that touches an end is not shortened there.
TEST(BitRowShrink, ClearsAroundGapsButNotAtRowEnds)
{
    struct Case
    {
        std::vector<uint8_t> src;
        int n;
        std::vector<uint8_t> want;
    };
    // In the first case the zeros at 0 and 9 with n = 2 clear 0 to 2 and 7 to 9, leaving 3 to 6.
    // In the second the gap at 5 and 6 with n = 1 clears 4 to 7. The third has no zero and stays
    // whole, and in the fourth n exceeds the row, so one zero clears it all.
    const std::vector<Case> cases = {
        {{0, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 2, {0, 0, 0, 1, 1, 1, 1, 0, 0, 0}},
        {{1, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 1, {1, 1, 1, 1, 0, 0, 0, 0, 1, 1}},
        {{1, 1, 1, 1, 1, 1}, 3, {1, 1, 1, 1, 1, 1}},
        {{1, 1, 0, 1, 1}, 5, {0, 0, 0, 0, 0}},
        {{0, 1, 0}, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The output starts at 7, a value no expected row contains, so an element the function
        // fails to write shows up as a difference.
        std::vector<uint8_t> got(c.src.size(), 7);
        ds::bitRowShrink(got.data(), c.src.data(), int(c.src.size()), c.n);
        EXPECT_EQ(got, c.want);
    }
}

// The four- and eight-lane passes must equal the scalar pass bit for bit, with odd lane counts,
// row ranges that start and end off the groups of four, radii beyond the block, rings shorter
// than the block, both output layouts.
TEST(BoxBlurPass, FastFormsEqualScalar)
{
    if (!ds::hasSSE())
        GTEST_SKIP() << "no SSE2";
    // The four-lane form runs wherever the test is not skipped; the eight-lane form joins only if
    // the processor reports AVX, as calling it elsewhere would hit an illegal instruction.
    std::vector<std::pair<const char*, ds::BoxBlurPassFn>> forms = {{"sse", ds::boxBlurPass4}};
    if (Orvex::cpuHasAVX())
        forms.emplace_back("avx", ds::boxBlurPass8);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    struct Case
    {
        float sigma;
        int rows, ring, lanes, begin, end;
    };
    // The columns are sigma, rows, ring, lanes, begin and end. Where ring is 128 and rows is 130
    // or 300, the rows share 128 stored lines; sigma 40 on 45 rows makes the window reach past
    // both ends of the column.
    const std::vector<Case> cases = {{1.0f, 64, 64, 64, 0, 64},    {2.0f, 67, 67, 37, 3, 66},
                                     {10.0f, 130, 130, 1, 5, 127}, {10.0f, 9, 9, 63, 1, 9},
                                     {40.0f, 45, 45, 13, 0, 45},   {0.0f, 33, 33, 5, 2, 31},
                                     {5.5f, 200, 200, 64, 61, 139}, {3.0f, 300, 128, 29, 70, 135},
                                     {1.0f, 130, 128, 44, 1, 130},  {2.0f, 70, 70, 12, 0, 67}};
    for (const auto& [formName, fast] : forms) {
        for (const Case& c : cases) {
            const ds::BoxParams p = ds::gaussBoxSizes(c.sigma, 3);
            // Each row holds 64 floats, or 256 bytes, so n * 4 is a multiple of the 64-byte
            // alignment, as aligned_alloc requires.
            const size_t n = size_t(64) * size_t(std::max(c.rows, 64));
            float* in = static_cast<float*>(std::aligned_alloc(64, n * 4));
            float* outA = static_cast<float*>(std::aligned_alloc(64, n * 4));
            float* outB = static_cast<float*>(std::aligned_alloc(64, n * 4));
            // One running sum per lane for each form. The passes change them as they go, so the
            // two forms need arrays of their own.
            alignas(16) float sumsA[64], sumsB[64];
            for (size_t i = 0; i < n; ++i)
                in[i] = value(rng);
            const ds::LineRing input{in, c.rows, c.ring, 64, 0};
            for (bool transposed : {false, true}) {
                // Both outputs get the same filler before each layout, so results left from the
                // layout before cannot pass for new ones. Only the rows and lanes asked for are
                // compared.
                std::fill(outA, outA + n, -1.0f);
                std::fill(outB, outB + n, -1.0f);
                // Transposed: one tile of 64 lanes by the rows computed, as the driver stores them.
                const ds::LineRing a = transposed ? ds::LineRing{outA, 64, 64, c.end - c.begin, c.begin}
                                                  : ds::LineRing{outA, c.rows, c.rows, 64, 0};
                const ds::LineRing b = transposed ? ds::LineRing{outB, 64, 64, c.end - c.begin, c.begin}
                                                  : ds::LineRing{outB, c.rows, c.rows, 64, 0};
                // The starting sums are computed once, for all 64 lanes, and copied. Both forms
                // thus start from identical bits, and a mismatch must come from the passes
                // themselves.
                ds::boxBlurInit(input, sumsA, p, c.begin, 64);
                std::copy(sumsA, sumsA + 64, sumsB);
                // In two calls, as the driver splits a column at tile rows.
                const int mid = (c.begin + c.end) / 2 + 1;
                // Rows 61 to 139 give mid = 101, so the calls cover 61 to 100 and 101 to 138. The
                // second call goes on from the sums the first left behind, so a form that stored
                // them wrongly differs from row 101 on.
                const int cut = std::min(mid, c.end);
                for (auto [lo, hi] : {std::pair{c.begin, cut}, std::pair{cut, c.end}}) {
                    ds::boxBlurPass(input, a, sumsA, p, lo, hi, c.lanes, transposed);
                    fast(input, b, sumsB, p, lo, hi, c.lanes, transposed);
                }
                for (int j = c.begin; j < c.end; ++j)
                    for (int l = 0; l < c.lanes; ++l) {
                        // Transposed, a lane's samples lie side by side, end - begin of them,
                        // starting with row begin. Otherwise the lanes of one row lie side by
                        // side, 64 to a row.
                        const size_t i = transposed ? size_t(l) * size_t(c.end - c.begin) + size_t(j - c.begin)
                                                    : size_t(j) * 64 + size_t(l);
                        // Comparing bytes instead of floats also catches a zero of the other sign,
                        // which == would accept.
                        ASSERT_EQ(std::memcmp(&outA[i], &outB[i], 4), 0)
                            << formName << " sigma " << c.sigma << " row " << j << " lane " << l
                            << " transposed " << transposed
                            << ": scalar " << outA[i] << " fast " << outB[i] << " input " << input.row(j)[l];
                    }
            }
            std::free(in);
            std::free(outA);
            std::free(outB);
        }
    }
}

// The fused steps of three passes in step (four and eight lanes) against the same chain pass by
// pass in portable code, bit for bit: columns from one row to past the rings, lane counts off the
// groups of four, eight and sixteen, radii from 1 to past a tile, the column cut at tile rows.
TEST(BoxPassChain, FusedStepsEqualPassByPass)
{
    if (!ds::hasSSE())
        GTEST_SKIP() << "no SSE2";
    std::vector<std::pair<const char*, ds::BoxChainStepFn>> forms = {{"sse", ds::boxChainStep4}};
    if (Orvex::cpuHasAVX())
        forms.emplace_back("avx", ds::boxChainStep8);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-0.25f, 255.0f);
    for (float sigma : {1.0f, 2.0f, 3.0f, 5.0f, 10.0f, 70.0f})
        for (int rows : {1, 5, 40, 131, 300})
            for (int lanes : {1, 4, 10, 13, 24, 64}) {
                // Fresh noise is drawn for each combination of sigma, rows and lanes; the
                // reference and the fused forms then read the same input.
                const ds::BoxParams p = ds::gaussBoxSizes(sigma, 3);
                const int ring = ds::BoxPassChain::ringRows(p, rows);
                // Rounds the size up to a multiple of 64 bytes for aligned_alloc and pairs the
                // memory with std::free, so the blocks are released even when an assertion leaves
                // the test early.
                auto block = [](size_t n) {
                    return std::unique_ptr<float, void (*)(void*)>(
                        static_cast<float*>(std::aligned_alloc(64, ((n * 4 + 63) / 64) * 64)), std::free);
                };
                // Two rings, because three passes have two intermediate results between them; each
                // has ring rows of 64 lanes. The sums hold 64 lanes for each of the three passes.
                auto in = block(size_t(rows) * 64), rings = block(size_t(2) * size_t(ring) * 64);
                auto sums = block(3 * 64), want = block(size_t(rows) * 64), got = block(size_t(rows) * 64);
                for (size_t i = 0; i < size_t(rows) * 64; ++i)
                    in.get()[i] = value(rng);
                const ds::LineRing input{in.get(), rows, rows, 64, 0};
                // Runs a whole column through the chain. With a null step the passes go one at a
                // time through pass; otherwise step does the fused work. The rings and sums are
                // shared between runs, so one chain must be finished before the next is built.
                auto run = [&](ds::BoxBlurPassFn pass, ds::BoxChainStepFn step, float* out) {
                    std::fill(out, out + size_t(rows) * 64, -7.0f);
                    ds::BoxPassChain chain(p, rows, lanes, rings.get(), sums.get(), pass, step);
                    // advance takes the row to reach, not a number of rows: 131 rows go as 64,
                    // 128, 131. The chain has to carry its sums and rings across these calls.
                    for (int j = 0; j < rows; j += 64)
                        chain.advance(input, ds::LineRing{out, rows, rows, rows, 0}, std::min(j + 64, rows));
                };
                run(ds::boxBlurPass, nullptr, want.get());
                for (const auto& [name, step] : forms) {
                    // The eight-lane step also gets the four-lane pass as its single-pass
                    // function, so what is compared here is the mix of the two.
                    run(ds::boxBlurPass4, step, got.get());
                    for (int l = 0; l < lanes; ++l)
                        for (int j = 0; j < rows; ++j) {
                            // The output is stored lane by lane with rows samples each, matching
                            // the LineRing passed to advance.
                            const size_t i = size_t(l) * size_t(rows) + size_t(j);
                            ASSERT_EQ(std::memcmp(&want.get()[i], &got.get()[i], 4), 0)
                                << name << " sigma " << sigma << " rows " << rows << " lanes " << lanes << " lane "
                                << l << " row " << j << ": " << want.get()[i] << " vs " << got.get()[i];
                        }
                }
            }
}

// The line conversions at both ends of a direction, SSE2 and AVX2 forms against the scalar form and a
// rounding rule written out here: every sample and weight pair, and floats at every rounding
// boundary, far outside the byte range, infinite and NaN, with normalising values around the
// 1e-6 floor, in lines whose lengths leave tails of every size.
TEST(BlurLines, SseFormsEqualScalarAndTheRoundingRule)
{
    if (!ds::hasSSE())
        GTEST_SKIP() << "no SSE2";
    // 65536 entries cover each pair of a sample and a weight once: the low byte of the index is
    // the sample and the high byte the weight, so index 0x1234 pairs sample 52 with weight 18.
    std::vector<uint8_t> samples(65536), weights(65536);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = uint8_t(i & 255);
        weights[i] = uint8_t(i >> 8);
    }
    // Without AVX2 the third set of lines is neither filled nor compared.
    const bool avx2 = Orvex::cpuHasAVX2();
    const uint8_t* const weightLines[] = {nullptr, weights.data()};
    for (const uint8_t* w : weightLines) {
        std::vector<float> a(samples.size()), b(samples.size()), c(samples.size());
        ds::loadLine8(samples.data(), w, a.data(), int(a.size()));
        ds::loadLine8Sse2(samples.data(), w, b.data(), int(b.size()));
        // Lines of 1 to 70 samples, so that the eight-wide part and the tail meet everywhere.
        for (size_t at = 0, len = 1; avx2 && at < samples.size(); at += len, len = len % 70 + 1)
            ds::loadLine8Avx2(samples.data() + at, w ? w + at : nullptr, c.data() + at,
                              int(std::min(len, samples.size() - at)));
        for (size_t i = 0; i < a.size(); ++i) {
            // The factor is about 1/255. The weight is scaled first and the sample multiplied
            // after; grouping the product differently can change the last bit, and the byte
            // comparison would then fail.
            const float expected = w ? float(samples[i]) * (float(w[i]) * 0.003921569f) : float(samples[i]);
            ASSERT_EQ(std::memcmp(&a[i], &expected, 4), 0) << i;
            ASSERT_EQ(std::memcmp(&b[i], &expected, 4), 0) << i;
            if (avx2) {
                ASSERT_EQ(std::memcmp(&c[i], &expected, 4), 0) << "avx2, " << i;
            }
        }
    }

    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The values sit where rounding or conversion turns. For example 0.49999997f + 0.5f rounds to
    // 1.0f in float and so stores 1, while 2147483520 is the largest float below 2^31, beyond
    // which the conversion to int32_t has no valid result.
    std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 0.49999997f, -0.49999997f, 0.50000006f, -0.50000006f,
                                 254.5f, 255.49998f, 255.5f, 256.0f, -255.5f, -256.5f, 2147483520.0f,
                                 2147483648.0f, -2147483648.0f, -2147483904.0f, 1e30f, -1e30f, inf, -inf, nan,
                                 -nan, 1e-45f, -1e-45f, 8388607.5f, -8388607.5f, 16777215.0f};
    for (int k = -20000; k <= 20000; ++k)
        values.push_back(float(k) / 32.0f);  // every half, quarter, ... from -625 to 625
    std::mt19937 rng(41);
    for (int k = 0; k < 200000; ++k) {
        // Odd k take the 32 bits as a float of whatever kind, NaN and infinities included. Even k
        // scale a fraction between -0.5 and 0.5 by 2^0 to 2^39, which puts many values inside the
        // byte range and others far outside it.
        const uint32_t bits = rng();
        float f;
        std::memcpy(&f, &bits, 4);
        values.push_back(k & 1 ? f : std::ldexp(float(rng() % 100000) / 100000.0f - 0.5f, int(rng() % 40)));
    }
    std::vector<float> norms(values.size());
    // Values on either side of the threshold of 1e-6 in both signs, with zeros, NaN and infinity.
    // The comparison is strict, so 1e-6f itself does not divide while 1.0000001e-6f does.
    const float specials[] = {1e-6f, -1e-6f, 1.0000001e-6f, -1.0000001e-6f, 9.999999e-7f, 0.0f, -0.0f, nan, inf};
    for (size_t i = 0; i < norms.size(); ++i)
        norms[i] = i % 3 == 0 ? specials[rng() % 9] : std::ldexp(float(rng() % 100000) / 50000.0f - 1.0f, int(rng() % 30) - 20);

    // The storing rule in plain scalar form: divide if the norm is large enough, round half away
    // from zero, then clamp or keep the low byte. It works in float on purpose, since double would
    // round values next to a half differently from the code under test.
    auto rule = [](float v, const float* q, bool clamp) {
        // A NaN norm fails this comparison, so the value stays undivided; an infinite norm passes
        // it, and a finite value becomes zero.
        if (q && std::fabs(*q) > 1e-6f)
            v /= *q;
        // Adding a half with the sign of v and then cutting off the fraction rounds away from
        // zero: 2.5 becomes 3 and -0.5 becomes -1.
        const float h = v < 0.0f ? v - 0.5f : v + 0.5f;
        // NaN and values outside the range become the smallest int32_t, which is what the SSE
        // conversion yields and what keeps the cast defined. As a result 1e30 stores 0 even with
        // clamp, not 255.
        const int32_t i = h >= -2147483648.0f && h < 2147483648.0f ? int32_t(h) : std::numeric_limits<int32_t>::min();
        // Without clamp the low eight bits remain: 256 stores 0 and -1 stores 255. With clamp they
        // store 255 and 0.
        return clamp ? uint8_t(std::min(std::max(i, 0), 255)) : uint8_t(uint32_t(i) & 255u);
    };
    for (bool clamp : {false, true})
        for (bool normalise : {false, true}) {
            std::vector<uint8_t> a(values.size()), b(values.size()), c(values.size());
            // Lines of 1 to 70 values, so that the sixteen- and thirty-two-wide parts and the tail
            // meet everywhere.
            for (size_t at = 0, len = 1; at < values.size(); at += len, len = len % 70 + 1) {
                // len runs from 1 to 70 and starts over; the last line is cut to what is left, so
                // the lines cover the values without a gap or an overlap.
                const int n = int(std::min(len, values.size() - at));
                const float* q = normalise ? norms.data() + at : nullptr;
                ds::storeLine8(values.data() + at, q, a.data() + at, n, clamp);
                ds::storeLine8Sse2(values.data() + at, q, b.data() + at, n, clamp);
                if (avx2)
                    ds::storeLine8Avx2(values.data() + at, q, c.data() + at, n, clamp);
            }
            // The comparison runs over the whole array and not line by line, so a form that writes
            // past its line into the next is caught unless the next line overwrites it.
            for (size_t i = 0; i < values.size(); ++i) {
                const uint8_t expected = rule(values[i], normalise ? &norms[i] : nullptr, clamp);
                ASSERT_EQ(a[i], expected) << "scalar, value " << values[i] << " clamp " << clamp << " norm " << normalise;
                ASSERT_EQ(b[i], expected) << "sse2, value " << values[i] << " clamp " << clamp << " norm " << normalise;
                if (avx2) {
                    ASSERT_EQ(c[i], expected) << "avx2, value " << values[i] << " clamp " << clamp << " norm " << normalise;
                }
            }
        }
}

// The blur against a triple-box convolution in double over the bounds, with bounds and output
// off the tile grid, a source that is also the destination, and the rest left alone.
TEST(GaussianBlur, MatchesTripleBoxOracle)
{
    struct Case
    {
        const char* what;
        int w, h;
        IRect bounds, output;
        float sx, sy;
        bool inPlace;
        bool uniformDestination = false;  // shared tiles that whole-tile writes replace
    };
    // The rectangles are bounds, then output. Bounds decide which samples the blur may read and
    // where edges are repeated; output decides which pixels it writes.
    const std::vector<Case> cases = {
        {"whole channel", 200, 150, IRect(0, 0, 200, 150), IRect(0, 0, 200, 150), 2.0f, 2.0f, false},
        {"uniform destination", 200, 150, IRect(0, 0, 200, 150), IRect(0, 0, 200, 150), 1.0f, 1.0f, false, true},
        {"uniform destination, part", 300, 200, IRect(0, 0, 300, 200), IRect(30, 64, 256, 190), 1.0f, 3.0f, false,
         true},
        {"unaligned bounds and output", 300, 260, IRect(5, 7, 290, 250), IRect(40, 33, 200, 180), 3.3f, 5.1f, false},
        {"in place", 300, 260, IRect(0, 0, 300, 260), IRect(70, 90, 171, 203), 4.0f, 1.5f, true},
        {"large sigma", 257, 190, IRect(0, 0, 257, 190), IRect(0, 0, 257, 190), 25.0f, 12.0f, false},
        {"radius beyond a tile", 400, 90, IRect(0, 0, 400, 90), IRect(100, 10, 300, 80), 60.0f, 0.7f, false},
        {"radius beyond the channel", 150, 120, IRect(0, 0, 150, 120), IRect(0, 0, 150, 120), 100.0f, 70.0f, false},
        {"only x", 130, 70, IRect(0, 0, 130, 70), IRect(0, 0, 130, 70), 3.0f, 0.0f, false},
        {"only y", 130, 70, IRect(0, 0, 130, 70), IRect(0, 0, 130, 70), 0.0f, 3.0f, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> src = texture(c.w, c.h, 3);
        ds::DataChannel source(ISize(c.w, c.h), ds::ChannelU8);
        writeBytes(source, src);
        ds::DataChannel other(ISize(c.w, c.h), ds::ChannelU8);
        // Noise in the destination makes a stray write visible, which a channel of zeros could
        // hide.
        std::vector<uint8_t> before = noise(c.w, c.h, 9);
        if (c.uniformDestination) {
            // fillRect rather than writeBytes, so that the channel refers to shared uniform tiles.
            // The vector is set to the same 77 because it later says what the untouched pixels
            // must hold.
            std::fill(before.begin(), before.end(), uint8_t(77));
            other.fillRect(other.rect(), &before[0]);
        } else {
            writeBytes(other, before);
        }
        ds::DataChannel& dst = c.inPlace ? source : other;

        ASSERT_TRUE(ds::gaussianBlur(source, dst, c.sx, c.sy, c.output, c.bounds, nullptr, true)) << c.what;

        ds::BoxParams px, py;
        ds::gaussBoxParams(c.sx, c.sy, 3, px, py);
        // The oracle starts from the vector src and not from the source channel, which in the
        // in-place case has been overwritten by now.
        const Image oracle = tripleBox(toDouble(src), c.w, c.bounds, px, py);
        const std::vector<uint8_t> got = readBytes(dst);
        const IRect out = c.output.intersected(c.bounds);
        expectMatchesOracle(got, oracle, c.w, out, c.what);
        // Outside the output an in-place blur must leave the source's own pixels; otherwise the
        // destination keeps what it held before the call.
        const std::vector<uint8_t>& untouched = c.inPlace ? src : before;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                if (out.contains(x, y))
                    continue;
                ASSERT_EQ(got[size_t(y) * size_t(c.w) + size_t(x)], untouched[size_t(y) * size_t(c.w) + size_t(x)])
                    << c.what << " changed (" << x << ", " << y << ") outside the output";
            }
    }
}

// Against the true Gaussian: three boxes approximate it within a few levels. A straight step
// edge (worst 1-D error of three boxes about 1 % of the step: tolerance 3 levels of 255) and a
// bright 20-pixel square, narrower than two sigmas at sigma 12, where the kernels' shapes differ
// most (2.3 % of full scale from the kernels themselves: tolerance 6.5 levels).
TEST(GaussianBlur, ApproximatesTheGaussian)
{
    const int w = 256, h = 256;
    std::vector<uint8_t> src(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The step has its corner at (128, 100) and the square covers 40 to 59 on both axes.
            // They are far enough apart for each to be measured without the other.
            const bool step = x >= 128 && y >= 100;
            const bool square = x >= 40 && x < 60 && y >= 40 && y < 60;
            src[size_t(y) * size_t(w) + size_t(x)] = step || square ? 255 : 0;
        }
    for (float sigma : {6.0f, 12.0f}) {
        ds::DataChannel s(ISize(w, h), ds::ChannelU8), d(ISize(w, h), ds::ChannelU8);
        writeBytes(s, src);
        ASSERT_TRUE(ds::gaussianBlur(s, d, sigma, sigma, s.rect(), s.rect(), nullptr, true));
        const std::vector<uint8_t> got = readBytes(d);
        // The kernel is cut off at four sigmas, 48 pixels at sigma 12. The taps are then divided
        // by their sum, so the cut does not darken the reference.
        const int k = int(std::ceil(4 * sigma));
        std::vector<double> taps(size_t(2 * k + 1));
        double total = 0;
        for (int i = -k; i <= k; ++i)
            total += taps[size_t(i + k)] = std::exp(-0.5 * i * i / (double(sigma) * sigma));
        for (double& t : taps)
            t /= total;
        // Sums the full two-dimensional kernel for one pixel, with coordinates clamped to the
        // image as the blur repeats its edges. It is slow, so it is evaluated only around the step
        // and the square.
        auto gaussian = [&](int x, int y) {
            double g = 0;
            for (int j = -k; j <= k; ++j)
                for (int i = -k; i <= k; ++i) {
                    const int sx = std::clamp(x + i, 0, w - 1), sy = std::clamp(y + j, 0, h - 1);
                    g += taps[size_t(j + k)] * taps[size_t(i + k)] * src[size_t(sy) * size_t(w) + size_t(sx)];
                }
            return g;
        };
        // Row 200 lies 100 rows below the step's corner, beyond the kernel's reach of 48, so the
        // edge there is purely one-dimensional. For the square, the last pixel checked is 79, and
        // 79 + 48 = 127 stops one short of the step.
        double edge = 0, corner = 0;
        for (int x = 100; x < 156; ++x)  // across the step, far from its corner and the square
            edge = std::max(edge, std::fabs(gaussian(x, 200) - got[size_t(200 * w + x)]));
        for (int y = 20; y < 80; ++y)
            for (int x = 20; x < 80; ++x)
                corner = std::max(corner, std::fabs(gaussian(x, y) - got[size_t(y * w + x)]));
        EXPECT_LE(edge, 3.0) << "sigma " << sigma;
        EXPECT_LE(corner, 6.5) << "sigma " << sigma;
    }
}

// A 255 area inside 0: tiles deep inside either area come out as the shared uniform tiles, and
// the band between is computed like everywhere else.
TEST(GaussianBlur, UniformTilesStayUniform)
{
    // The channel is 10 by 10 tiles and the white area covers tiles 2 to 7 on both axes. Sigma 9
    // reaches less than one tile, so white tiles from 3 inwards and the black border tiles 0 and 9
    // see a single value only.
    const int side = 640;
    ds::DataChannel s(ISize(side, side), ds::ChannelU8), d(ISize(side, side), ds::ChannelU8);
    const uint8_t full = 255;
    s.fillRect(IRect(128, 128, 512, 512), &full);
    const float sigma = 9.0f;
    ASSERT_TRUE(ds::gaussianBlur(s, d, sigma, sigma, s.rect(), s.rect(), nullptr, true));

    ds::BoxParams p, q;
    ds::gaussBoxParams(sigma, sigma, 3, p, q);
    const Image oracle = tripleBox(toDouble(readBytes(s)), side, s.rect(), p, q);
    expectMatchesOracle(readBytes(d), oracle, side, s.rect(), "mask");

    auto& cache = ds::UniformTileCache::instance();
    const uint8_t zero = 0;
    // The cache keeps a reference of its own, so the raw pointer stays valid after the temporary
    // TileRef is gone.
    const ds::Tile* white = cache.uniformTile(1, &full).get();
    const ds::Tile* black = cache.uniformTile(1, &zero).get();
    for (int t : {3, 4, 5})
        for (int u : {3, 4, 5})
            EXPECT_EQ(d.tileAt(d.tileNumber(t, u)), white) << "tile " << t << ", " << u;
    // Tile pointers are compared, not pixels: a tile computed sample by sample could hold the
    // right zeros and would still fail here.
    for (int t = 0; t < 10; ++t) {
        EXPECT_EQ(d.tileAt(d.tileNumber(t, 0)), black) << "tile " << t << ", 0";
        EXPECT_EQ(d.tileAt(d.tileNumber(t, 9)), black) << "tile " << t << ", 9";
    }
}

TEST(GaussianBlur, SseAndScalarGiveTheSameChannel)
{
    if (!ds::hasSSE())
        GTEST_SKIP() << "no SSE2";
    const int w = 333, h = 211;
    ds::DataChannel s(ISize(w, h), ds::ChannelU8);
    writeBytes(s, noise(w, h, 17));
    const uint8_t v = 90;
    // The block covers 4 by 2 whole tiles, so the run meets uniform tiles and noise side by side.
    // The bounds start and end inside tiles, and the output asked for is larger than the bounds.
    s.fillRect(IRect(0, 0, 256, 128), &v);
    ds::DataChannel a(ISize(w, h), ds::ChannelU8), b(ISize(w, h), ds::ChannelU8);
    const IRect bounds(3, 1, 330, 209);
    {
        SimdCap cap(0);
        // If the cap had no effect, both runs would use the same code and agree whatever it did.
        ASSERT_FALSE(ds::hasSSE());
        ASSERT_TRUE(ds::gaussianBlur(s, a, 7.5f, 2.25f, s.rect(), bounds, nullptr, false));
    }
    ASSERT_TRUE(ds::gaussianBlur(s, b, 7.5f, 2.25f, s.rect(), bounds, nullptr, false));
    const std::vector<uint8_t> pa = readBytes(a), pb = readBytes(b);
    // Comparing in a loop instead of as whole vectors gives the coordinates of the first
    // difference.
    for (size_t i = 0; i < pa.size(); ++i)
        ASSERT_EQ(pa[i], pb[i]) << "first difference at (" << i % w << ", " << i / w << ")";
}

// The fastest passes this processor runs against the portable ones, bit for bit, on noise planes
// of sizes on and off the tile grid (a single tile, one past it, thin strips), bounds and output
// rectangles that start inside tiles, sigmas of one to five and uneven pairs, 8-bit, 16-bit and
// float.
TEST(GaussianBlur, FastestFormsGiveThePortableChannel)
{
    struct Case
    {
        int w, h;
        float sx, sy;
        IRect bounds, output;
    };
    const std::vector<Case> cases = {
        {64, 64, 1.0f, 1.0f, IRect(0, 0, 64, 64), IRect(0, 0, 64, 64)},
        {65, 63, 2.0f, 2.0f, IRect(0, 0, 65, 63), IRect(0, 0, 65, 63)},
        {129, 200, 3.0f, 3.0f, IRect(1, 2, 128, 199), IRect(0, 0, 129, 200)},
        {257, 131, 5.0f, 5.0f, IRect(0, 0, 257, 131), IRect(60, 3, 200, 130)},
        {3, 300, 1.0f, 2.0f, IRect(0, 0, 3, 300), IRect(0, 0, 3, 300)},
        {300, 5, 2.5f, 0.8f, IRect(0, 0, 300, 5), IRect(0, 0, 300, 5)},
        {193, 77, 0.6f, 1.5f, IRect(63, 1, 190, 76), IRect(0, 0, 193, 77)},
    };
    std::mt19937 rng(41);
    for (const Case& c : cases)
        for (ds::ChannelType type : {ds::ChannelU8, ds::ChannelU16, ds::ChannelF32})
            for (bool clamp : {false, true}) {
                // A case runs for three sample types with and without clamp, six source channels
                // in all.
                ds::DataChannel s(ISize(c.w, c.h), type);
                if (type == ds::ChannelU8) {
                    writeBytes(s, noise(c.w, c.h, unsigned(rng())));
                } else if (type == ds::ChannelU16) {
                    // Its own generator: the 8-bit and float cases keep their samples.
                    std::mt19937 words(unsigned(c.w * 1000 + c.h) + unsigned(clamp));
                    std::vector<uint16_t> v(size_t(c.w) * size_t(c.h));
                    for (uint16_t& x : v)
                        x = uint16_t(words());
                    ds::setData(s, s.rect(), v.data(), unsigned(c.w) * sizeof(uint16_t));
                } else {
                    std::uniform_real_distribution<float> value(-0.25f, 1.25f);
                    std::vector<float> v(size_t(c.w) * size_t(c.h));
                    for (float& x : v)
                        x = value(rng);
                    ds::setData(s, s.rect(), v.data(), unsigned(c.w) * sizeof(float));
                }
                // New channels start as zeros, so the comparison also covers the pixels outside
                // the output: both runs must leave them alone.
                ds::DataChannel portable(s.size(), type), fastest(s.size(), type);
                {
                    // The cap ends with this block. The second run below has to stay outside it,
                    // or it would be portable too.
                    SimdCap cap(0);
                    ASSERT_TRUE(ds::gaussianBlur(s, portable, c.sx, c.sy, c.output, c.bounds, nullptr, clamp));
                }
                ASSERT_TRUE(ds::gaussianBlur(s, fastest, c.sx, c.sy, c.output, c.bounds, nullptr, clamp));
                const size_t bytes = type == ds::ChannelU8 ? 1 : type == ds::ChannelU16 ? 2 : sizeof(float);
                std::vector<char> a(size_t(c.w) * size_t(c.h) * bytes), b(a.size());
                ds::getData(portable, portable.rect(), a.data(), unsigned(size_t(c.w) * bytes));
                ds::getData(fastest, fastest.rect(), b.data(), unsigned(size_t(c.w) * bytes));
                // Steps by whole samples so that the message can name the pixel; the comparison
                // itself is by bits, floats included.
                for (size_t i = 0; i < a.size(); i += bytes)
                    ASSERT_EQ(std::memcmp(&a[i], &b[i], bytes), 0)
                        << c.w << " x " << c.h << " sigma " << c.sx << ", " << c.sy << " type " << int(type)
                        << " clamp " << clamp << " at (" << (i / bytes) % size_t(c.w) << ", "
                        << (i / bytes) / size_t(c.w) << ")";
            }
}

// The passes in step against the passes one after the other, both in portable code, and the fastest
// forms in step: the same bytes. Sigmas where the radius grows by one, radii at and past the
// longest the chain takes (36 at three passes) and around 30, single samples, single rows and
// columns, widths off the vector and tile widths, bounds and outputs inside tiles, uniform blocks
// that make some columns go pass by pass, 8-bit, 16-bit and float, clamped and not, in place,
// weighted; the two directions one after the other and in bands.
TEST(GaussianBlur, ChainedPassesGiveThePassByPassChannel)
{
    struct Case
    {
        int w, h;
        float sx, sy;
        IRect bounds, output, uniform;
    };
    // The rectangles are bounds, output and the block to fill uniformly, where IRect() asks for no
    // block.
    const std::vector<Case> cases = {
        {1, 1, 1.0f, 1.0f, IRect(0, 0, 1, 1), IRect(0, 0, 1, 1), IRect()},
        {1, 150, 2.0f, 3.0f, IRect(0, 0, 1, 150), IRect(0, 0, 1, 150), IRect()},
        {150, 1, 5.0f, 1.0f, IRect(0, 0, 150, 1), IRect(0, 0, 150, 1), IRect()},
        {2, 3, 3.0f, 5.0f, IRect(0, 0, 2, 3), IRect(0, 0, 2, 3), IRect()},
        {64, 64, 1.0f, 1.0f, IRect(0, 0, 64, 64), IRect(0, 0, 64, 64), IRect()},
        {67, 131, 1.5f, 2.0f, IRect(0, 0, 67, 131), IRect(0, 0, 67, 131), IRect()},
        {203, 197, 3.0f, 2.5f, IRect(5, 3, 199, 190), IRect(9, 60, 150, 197), IRect()},
        {300, 260, 5.0f, 5.0f, IRect(0, 0, 300, 260), IRect(0, 0, 300, 260), IRect(0, 0, 300, 200)},
        {261, 333, 10.0f, 0.7f, IRect(0, 0, 261, 333), IRect(0, 0, 261, 333), IRect(64, 0, 192, 333)},
        {90, 300, 1.0f, 20.0f, IRect(0, 0, 90, 300), IRect(0, 0, 90, 300), IRect()},  // 3 (r + 1) = 63
        {77, 300, 1.0f, 30.0f, IRect(0, 0, 77, 300), IRect(0, 0, 77, 300), IRect()},
        {77, 300, 31.0f, 1.0f, IRect(0, 0, 77, 300), IRect(0, 0, 77, 300), IRect()},
        {77, 300, 1.0f, 36.2f, IRect(0, 0, 77, 300), IRect(0, 0, 77, 300), IRect()},
        {77, 300, 37.2f, 1.0f, IRect(0, 0, 77, 300), IRect(0, 0, 77, 300), IRect()},
        {70, 400, 21.2f, 21.2f, IRect(0, 0, 70, 400), IRect(0, 0, 70, 400), IRect()},  // 3 (r + 1) = 66
        {300, 300, 79.0f, 2.0f, IRect(0, 0, 300, 300), IRect(0, 0, 300, 300), IRect()},
        {300, 90, 79.0f, 80.0f, IRect(0, 0, 300, 90), IRect(0, 0, 300, 90), IRect()},
        {600, 70, 90.0f, 1.0f, IRect(0, 0, 600, 70), IRect(100, 0, 500, 70), IRect()},
    };
    // Small intermediates go column by column unless made to go in bands: both.
    for (bool banded : {false, true}) {
        SCOPED_TRACE(banded ? "in bands" : "direction by direction");
        // A guard held by pointer, because it is wanted in one of the two rounds only. It is
        // destroyed at the end of the round, which sets the banding back.
        std::unique_ptr<AlwaysBanded> bands(banded ? new AlwaysBanded : nullptr);
        // Seeded anew in each round, so both rounds blur the same images with the same clamp
        // flags.
        std::mt19937 seeds(61);
        for (const Case& c : cases)
            for (ds::ChannelType type : {ds::ChannelU8, ds::ChannelU16, ds::ChannelF32}) {
                const bool clamp = (seeds() & 1) != 0;
                ds::DataChannel s(ISize(c.w, c.h), type);
                fillNoise(s, unsigned(seeds()), c.uniform);
                ds::DataChannel plain(s.size(), type), portable(s.size(), type), fastest(s.size(), type);
                {
                    // The reference run: portable code with the passes one after the other. The
                    // next run changes only the chaining and the third lifts the SIMD cap as well,
                    // so a failure of the second points at the chain and one of the third alone at
                    // the vector code.
                    SimdCap cap(0);
                    PassByPass off;
                    ASSERT_TRUE(ds::gaussianBlur(s, plain, c.sx, c.sy, c.output, c.bounds, nullptr, clamp));
                }
                {
                    SimdCap cap(0);
                    ASSERT_TRUE(ds::gaussianBlur(s, portable, c.sx, c.sy, c.output, c.bounds, nullptr, clamp));
                }
                ASSERT_TRUE(ds::gaussianBlur(s, fastest, c.sx, c.sy, c.output, c.bounds, nullptr, clamp));
                // In place: the second direction writes bands of the channel the first still reads.
                ds::DataChannel same(s.size(), type), plainSame(s.size(), type);
                // Each in-place run overwrites its input, so both start from a separate copy of s.
                same.copyRect(s, s.rect(), s.rect().topLeft());
                plainSame.copyRect(s, s.rect(), s.rect().topLeft());
                ASSERT_TRUE(ds::gaussianBlur(same, same, c.sx, c.sy, c.output, c.bounds, nullptr, clamp));
                {
                    PassByPass off;
                    ASSERT_TRUE(ds::gaussianBlur(plainSame, plainSame, c.sx, c.sy, c.output, c.bounds, nullptr, clamp));
                }
                EXPECT_EQ(channelBytes(same), channelBytes(plainSame))
                    << "in place, " << c.w << " x " << c.h << " sigma " << c.sx << ", " << c.sy << " type " << int(type);
                const std::vector<char> want = channelBytes(plain);
                const char* what = "portable";
                // The portable result is checked first, and the label changes at the end of the
                // loop body to match.
                for (const ds::DataChannel* got : {&portable, &fastest}) {
                    const std::vector<char> b = channelBytes(*got);
                    ASSERT_EQ(b.size(), want.size());
                    const size_t bytes = sampleBytes(type);
                    for (size_t i = 0; i < b.size(); i += bytes)
                        ASSERT_EQ(std::memcmp(&want[i], &b[i], bytes), 0)
                            << what << ", " << c.w << " x " << c.h << " sigma " << c.sx << ", " << c.sy << " type "
                            << int(type) << " clamp " << clamp << " at (" << (i / bytes) % size_t(c.w) << ", "
                            << (i / bytes) / size_t(c.w) << ")";
                    what = "fastest";
                }
            }

        // Weighted loading and the normalising division: the alpha-normalised plane blur.
        namespace ids = ds::ChannelIds;
        const unsigned ra = ds::channelBit(ids::Red) | ds::channelBit(ids::Alpha);
        for (ds::ChannelType type : {ds::ChannelU8, ds::ChannelU16, ds::ChannelF32}) {
            ds::PixelPlane src(ra, type, ISize(141, 99));
            fillNoise(*src.channelRW(ids::Red), 3, IRect());
            // The block makes the alpha uniform in the first tile column only. It must not be
            // uniform over the whole plane, since that would turn the weighting off and leave
            // nothing to test here.
            fillNoise(*src.channelRW(ids::Alpha), 4, IRect(0, 0, 64, 99));
            ds::PixelPlane plain(ra, type, src.size()), chained(ra, type, src.size());
            {
                PassByPass off;
                ASSERT_TRUE(ds::gaussianBlur(src, plain, 2.0f, 3.0f, src.rect(), ra, src.rect(), nullptr, true, true));
            }
            ASSERT_TRUE(ds::gaussianBlur(src, chained, 2.0f, 3.0f, src.rect(), ra, src.rect(), nullptr, true, true));
            for (ds::ChannelId id : {ids::Red, ids::Alpha})
                EXPECT_EQ(channelBytes(*chained.channel(id)), channelBytes(*plain.channel(id)))
                    << "channel " << id << " type " << int(type);
        }
    }
}

// Zero and negative sigmas both mean no blur along that axis. The output rectangle is copied from
// the source, the rest of the destination keeps its pixels, and copying a channel onto itself
// changes nothing.
TEST(GaussianBlur, ZeroSigmasCopyTheOutputRectangle)
{
    const int w = 100, h = 80;
    const std::vector<uint8_t> src = noise(w, h, 1), before = noise(w, h, 2);
    ds::DataChannel s(ISize(w, h), ds::ChannelU8), d(ISize(w, h), ds::ChannelU8);
    writeBytes(s, src);
    writeBytes(d, before);
    const IRect out(10, 20, 70, 50);
    ASSERT_TRUE(ds::gaussianBlur(s, d, 0.0f, -1.0f, out, s.rect(), nullptr, true));
    const std::vector<uint8_t> got = readBytes(d);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(got[size_t(y * w + x)], out.contains(x, y) ? src[size_t(y * w + x)] : before[size_t(y * w + x)]);
    ASSERT_TRUE(ds::gaussianBlur(s, s, 0.0f, 0.0f, out, s.rect(), nullptr, true));
    EXPECT_EQ(readBytes(s), src);
}

// A normalising channel: values above 255 are clamped with the flag and wrap without it;
// values of magnitude up to 1e-6 leave the result undivided, in uniform tiles as elsewhere.
TEST(GaussianBlur, NormalisingChannelAndClamp)
{
    // The source is 255 throughout, so blurring leaves it at 255 and a result differs from that
    // only through the division and the storing rule.
    const int w = 300, h = 200;
    ds::DataChannel s(ISize(w, h), ds::ChannelU8);
    const uint8_t full = 255;
    s.fillRect(s.rect(), &full);
    ds::DataChannel norm(ISize(w, h), ds::ChannelF32);
    const float half = 0.5f, tiny = 1e-7f;
    // The halves meet at column 150, inside the third tile column. The norm thus has uniform tiles
    // of either value and mixed tiles between them, and both ways of handling a tile are met.
    norm.fillRect(IRect(0, 0, 150, 200), &half);
    norm.fillRect(IRect(150, 0, 300, 200), &tiny);
    {
        // The access object lives in a block of its own, so the tile is let go before the blur
        // reads the channel. Samples sit at y * 64 + x inside the tile.
        ds::DataChannel::TileReadWrite t(&norm, norm.tileNumber(0, 0));
        reinterpret_cast<float*>(t.data())[5 * 64 + 7] = 1e-6f;  // (7, 5): undivided too
        reinterpret_cast<float*>(t.data())[6 * 64 + 7] = 2.0f;   // (7, 6): halves
    }
    for (bool clamp : {true, false}) {
        ds::BoxParams px, py;
        ds::gaussBoxParams(2.0f, 2.0f, 3, px, py);
        // Tile counts rounded up: 300 by 200 pixels give 5 by 4 tiles.
        const IRect tiles(0, 0, (w + 63) / 64, (h + 63) / 64);
        ds::GaussianBlurWorkspace ws(ISize(w, h), tiles);
        // Width and height are swapped because the first direction stores its result transposed;
        // the second turns it back.
        ds::DataChannel inter(ISize(h, w), ds::ChannelF32);
        ds::DataChannel d(ISize(w, h), ds::ChannelU8);
        ASSERT_TRUE(ds::blurChannelTwoPass(s, d, nullptr, &norm, inter, px, py, ws, s.rect(), s.rect(), nullptr, clamp));
        const std::vector<uint8_t> got = readBytes(d);
        // 255 / 0.5 = 510, which clamps to 255 or keeps its low byte, 510 - 256 = 254.
        EXPECT_EQ(got[size_t(100 * w + 100)], clamp ? 255 : 254);  // 510
        // The norm here is 1e-7, below the threshold. Dividing by it would give 2.55e9, which does
        // not fit an int32_t.
        EXPECT_EQ(got[size_t(100 * w + 250)], 255);                 // undivided
        EXPECT_EQ(got[size_t(5 * w + 7)], 255);
        EXPECT_EQ(got[size_t(6 * w + 7)], 128);                     // 127.5 rounds up
    }
}

// Weighted: each sample times weight / 255, divided by the blurred weight: an alpha-normalised
// blur in which transparent pixels lend no colour.
TEST(GaussianBlur, WeightedBlurNormalisedByBlurredWeight)
{
    const int w = 150, h = 130;
    const std::vector<uint8_t> src = texture(w, h, 8);
    // Weights are 0 left of column 40 and then climb by 4 per column up to 255. The y % 17 makes
    // them differ between rows, so a mix-up of the axes shows.
    std::vector<uint8_t> weight(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            weight[size_t(y * w + x)] = x < 40 ? 0 : uint8_t(std::min(255, (x - 40) * 4 + y % 17));
    ds::DataChannel s(ISize(w, h), ds::ChannelU8), wt(ISize(w, h), ds::ChannelU8);
    writeBytes(s, src);
    writeBytes(wt, weight);

    ds::BoxParams px, py;
    ds::gaussBoxParams(3.0f, 2.0f, 3, px, py);
    // sw and ww are numerator and denominator of the weighted mean. They are blurred separately
    // and divided afterwards, as the blur does with its norm channel.
    std::vector<double> sw(src.size()), ww(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        sw[i] = src[i] * (weight[i] / 255.0);
        ww[i] = weight[i] / 255.0;
    }
    const Image num = tripleBox(sw, w, s.rect(), px, py), den = tripleBox(ww, w, s.rect(), px, py);
    // The norm comes from the oracle's own blurred weight, so this test judges the weighting and
    // the division without depending on a second blur by the code under test.
    ds::DataChannel norm(ISize(w, h), ds::ChannelF32);
    std::vector<float> nf(den.begin(), den.end());
    ds::setData(norm, norm.rect(), nf.data(), unsigned(w * 4));

    ds::GaussianBlurWorkspace ws(ISize(w, h), IRect(0, 0, 3, 3));
    ds::DataChannel inter(ISize(h, w), ds::ChannelF32), d(ISize(w, h), ds::ChannelU8);
    ASSERT_TRUE(ds::blurChannelTwoPass(s, d, &wt, &norm, inter, px, py, ws, s.rect(), s.rect(), nullptr, true));
    // Where the blurred weight is at most 1e-6 the oracle leaves the sum undivided, following the
    // threshold of the storing rule.
    Image oracle(src.size());
    for (size_t i = 0; i < src.size(); ++i)
        oracle[i] = std::fabs(den[i]) > 1e-6 ? std::min(num[i] / den[i], 255.0) : num[i];
    // The float weight products differ from the double ones by a few ulps.
    const std::vector<uint8_t> got = readBytes(d);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_LE(std::fabs(got[size_t(y * w + x)] - oracle[size_t(y * w + x)]), 0.6) << x << ", " << y;
}

// Strides are in bytes, hence the factor of sizeof(uint16_t); the channel must be a 16-bit one.
std::vector<uint16_t> readWords(const ds::DataChannel& c)
{
    std::vector<uint16_t> v(size_t(c.width()) * size_t(c.height()));
    ds::getData(c, c.rect(), v.data(), unsigned(c.width()) * sizeof(uint16_t));
    return v;
}

void writeWords(ds::DataChannel& c, const std::vector<uint16_t>& v)
{
    ds::setData(c, c.rect(), v.data(), unsigned(c.width()) * sizeof(uint16_t));
}

// 16-bit channels on their own strips: raw samples against the triple-box formula in double
// (rounded half away from zero and clamped), with and without weighting by a 16-bit
// transparency, a uniform 40000 block that stays shared, and the storing rule at the range ends.
TEST(GaussianBlur, SixteenBitMatchesTripleBoxOracle)
{
    const int w = 200, h = 150;
    std::mt19937 rng(23);
    std::vector<uint16_t> src(size_t(w) * size_t(h)), weight(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            // The wave spans 2767.5 to 62767.5 and the noise adds -4000 to 3999, so the sum can
            // leave the 16-bit range at both ends and is clamped before the conversion.
            const double base = 32767.5 + 30000.0 * std::sin(x * 0.05) * std::cos(y * 0.07);
            src[i] = uint16_t(std::clamp(base + double(rng() % 8000) - 4000.0, 0.0, 65535.0));
            // No weight left of column 50, then 700 per column up to full weight from column 144
            // on. Pixels without coverage, a ramp and fully covered pixels thus occur in one
            // image.
            weight[i] = x < 50 ? 0 : uint16_t(std::min(65535, (x - 50) * 700 + int(rng() % 300)));
        }
    ds::DataChannel s(ISize(w, h), ds::ChannelU16), wt(ISize(w, h), ds::ChannelU16);
    writeWords(s, src);
    writeWords(wt, weight);
    ds::BoxParams px, py;
    ds::gaussBoxParams(3.0f, 2.0f, 3, px, py);

    // Used for the unweighted result. At least 97 in 100 samples must be rounded exactly, a looser
    // share than for bytes because the same relative float error is a larger part of one level.
    auto expectNear = [&](const std::vector<uint16_t>& got, const Image& oracle, double tol, const char* what) {
        int exact = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            // The oracle is clamped too, since the blur was run with clamp on.
            const double o = std::clamp(oracle[i], 0.0, 65535.0);
            ASSERT_LE(std::fabs(got[i] - o), tol) << what << " at " << i % size_t(w) << ", " << i / size_t(w);
            exact += got[i] == uint16_t(std::floor(o + 0.5));
        }
        EXPECT_GE(exact, int(got.size()) * 97 / 100) << what;  // float drift moves some across a half
    };

    // Unweighted through the entry: float running sums of 16-bit values drift by up to a few 1e-2.
    ds::DataChannel d(ISize(w, h), ds::ChannelU16);
    ASSERT_TRUE(ds::gaussianBlur(s, d, 3.0f, 2.0f, s.rect(), s.rect(), nullptr, true));
    expectNear(readWords(d), tripleBox(std::vector<double>(src.begin(), src.end()), w, s.rect(), px, py), 0.55,
               "unweighted");

    // Weighted: samples times weight / 65535, divided by the blurred weight.
    std::vector<double> sw(src.size()), ww(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        sw[i] = src[i] * (weight[i] / 65535.0);
        ww[i] = weight[i] / 65535.0;
    }
    const Image num = tripleBox(sw, w, s.rect(), px, py), den = tripleBox(ww, w, s.rect(), px, py);
    ds::DataChannel norm(ISize(w, h), ds::ChannelF32);
    std::vector<float> nf(den.begin(), den.end());
    ds::setData(norm, norm.rect(), nf.data(), unsigned(w * 4));
    // 200 by 150 pixels make 4 by 3 tiles.
    ds::GaussianBlurWorkspace ws(ISize(w, h), IRect(0, 0, 4, 3));
    ds::DataChannel inter(ISize(h, w), ds::ChannelF32), dw(ISize(w, h), ds::ChannelU16);
    ASSERT_TRUE(ds::blurChannelTwoPass(s, dw, &wt, &norm, inter, px, py, ws, s.rect(), s.rect(), nullptr, true));
    Image oracle(src.size());
    for (size_t i = 0; i < src.size(); ++i)
        oracle[i] = std::fabs(den[i]) > 1e-6 ? num[i] / den[i] : num[i];
    // Where the blurred weight is small the quotient magnifies the float error.
    const std::vector<uint16_t> got = readWords(dw);
    // The tolerance is 0.65 at full weight and grows to 1.6 at a weight of 0.05. Weights between
    // 1e-6 and 0.05 are not checked, as the quotient is too sensitive there. At 1e-6 or less the
    // undivided sum is below 0.07 and must store 0.
    for (size_t i = 0; i < got.size(); ++i) {
        if (den[i] > 0.05) {
            ASSERT_LE(std::fabs(got[i] - std::clamp(oracle[i], 0.0, 65535.0)), 0.6 + 0.05 / den[i])
                << "weighted at " << i % size_t(w) << ", " << i / size_t(w);
        } else if (den[i] <= 1e-6) {
            ASSERT_EQ(got[i], 0) << "no coverage at " << i % size_t(w) << ", " << i / size_t(w);
        }
    }

    // A uniform 40000 block deeper than the reach stays shared; nothing else changes it.
    ds::DataChannel u(ISize(320, 320), ds::ChannelU16);
    const uint16_t level = 40000;
    u.fillRect(u.rect(), &level);
    // Source and destination are the same channel, and the whole of it is uniform, so even the
    // border tiles, whose edges are repeated, must remain the shared tile.
    ASSERT_TRUE(ds::gaussianBlur(u, u, 4.0f, 4.0f, u.rect(), u.rect(), nullptr, true));
    const ds::Tile* shared = ds::UniformTileCache::instance().uniformTile(2, &level).get();
    for (int n = 0; n < u.tileCount(); ++n)
        EXPECT_EQ(u.tileAt(n), shared) << "tile " << n;
}

// The storing rule of 16-bit results: 65535.6 stores 65535 and -0.6 stores 0 with clamp;
// without, 65536 wraps to 0. A weight of 32768 on 65535 loads as 32768.
TEST(GaussianBlur, SixteenBitStoringAndWeightedLoading)
{
    const int w = 70, h = 70;
    ds::DataChannel f(ISize(w, h), ds::ChannelF32);
    // Adding a half takes 65535.6 past 65536, -0.6 to -1.1 and 2.5 to 3.0; cutting off the
    // fraction leaves 65536, -1 and 3. Clamped these store 65535, 0 and 3, wrapped 0, 65535 and 3.
    const float hi = 65535.6f, lo = -0.6f, wrap = 65536.0f, edge = 2.5f;
    f.fillRect(IRect(0, 0, w, 20), &hi);
    f.fillRect(IRect(0, 20, w, 40), &lo);
    f.fillRect(IRect(0, 40, w, h), &wrap);
    {
        // One odd sample makes tile 0 non-uniform, so its samples go through the storing code one
        // by one.
        ds::DataChannel::TileReadWrite t(&f, 0);
        reinterpret_cast<float*>(t.data())[5] = edge;  // (5, 0): a computed sample rounding up
    }
    struct Case
    {
        bool clamp;
        uint16_t hi, lo, wrap, edge;
    };
    for (const Case& c : {Case{true, 65535, 0, 65535, 3}, Case{false, 0, 65535, 0, 3}}) {
        // A zero sigma along both axes of the axis pass: a straight transposed copy.
        ds::GaussianBlurWorkspace ws(f.size(), IRect(0, 0, 2, 2));
        ds::BlurDirectionArgs a;
        // The parameters for sigma 0 copy their input, which leaves the conversion to 16 bits as
        // the only thing that can change a value.
        a.params = ds::gaussBoxSizes(0.0f, 3);
        a.workspace = &ws;
        a.work = f.rect();
        a.outClip = f.rect();
        a.input = &f;
        ds::DataChannel out(f.size(), ds::ChannelU16);
        a.output = &out;
        a.clamp = c.clamp;
        ASSERT_TRUE(ds::boxBlurAxisPass(a));
        const std::vector<uint16_t> got = readWords(out);  // transposed: (x, y) at (y, x)
        // The result is transposed, so row 30, column 10 holds the source pixel (30, 10), in the
        // band filled with hi. Columns 30 and 50 of that row fall in the bands of lo and wrap, and
        // row 5, column 0 is the single sample.
        EXPECT_EQ(got[size_t(30 * w + 10)], c.hi) << c.clamp;
        EXPECT_EQ(got[size_t(30 * w + 30)], c.lo) << c.clamp;
        EXPECT_EQ(got[size_t(30 * w + 50)], c.wrap) << c.clamp;
        EXPECT_EQ(got[size_t(5 * w + 0)], c.edge) << c.clamp;
    }

    ds::DataChannel s(ISize(w, h), ds::ChannelU16), wt(ISize(w, h), ds::ChannelU16);
    const uint16_t full = 65535, half = 32768;
    s.fillRect(s.rect(), &full);
    wt.fillRect(wt.rect(), &half);
    {
        ds::DataChannel::TileReadWrite t(&s, 0);
        reinterpret_cast<uint16_t*>(t.data())[0] = 65534;  // not uniform: loaded sample by sample
    }
    ds::GaussianBlurWorkspace ws(s.size(), IRect(0, 0, 2, 2));
    ds::DataChannel inter(s.size(), ds::ChannelF32);
    ds::BlurDirectionArgs a;
    a.params = ds::gaussBoxSizes(0.0f, 3);
    a.workspace = &ws;
    a.work = s.rect();
    // The output is a float channel, so the weighted samples can be read before a norm divides
    // them or rounding hides an error.
    a.outClip = inter.rect();
    a.input = &s;
    a.weight = &wt;
    a.output = &inter;
    ASSERT_TRUE(ds::boxBlurAxisPass(a));
    std::vector<float> v(size_t(w) * size_t(h));
    ds::getData(inter, inter.rect(), v.data(), unsigned(w) * sizeof(float));
    // 65535 * (32768 / 65535) = 32768. This pixel lies in tile 0, which the one differing sample
    // keeps from being uniform.
    EXPECT_FLOAT_EQ(v[size_t(10 * w + 10)], 32768.0f);
    EXPECT_FLOAT_EQ(v[size_t(69 * w + 69)], 32768.0f);  // a uniform tile
}

// The plane blur weighted by transparency, 8-bit and 16-bit: each colour channel is the
// triple-box blur of colour x alpha divided by the blurred alpha, which becomes the result's
// alpha; the same plane in place gives the same samples. A transparency uniform over the work
// rectangle turns the weighting off and is copied as it stands.
TEST(PlaneGaussianBlur, WeightedByTransparencyMatchesTheFormula)
{
    namespace ids = ds::ChannelIds;
    const int w = 150, h = 130;
    const unsigned rgba = ds::channelBit(ids::Red) | ds::channelBit(ids::Green) | ds::channelBit(ids::Blue) |
                          ds::channelBit(ids::Alpha);
    ds::BoxParams px, py;
    ds::gaussBoxParams(3.0f, 2.0f, 3, px, py);
    for (ds::ChannelType type : {ds::ChannelU8, ds::ChannelU16}) {
        // The value that stands for full coverage; dividing by it brings alpha to the 0 to 1 scale
        // the blur uses for its norm.
        const double full = type == ds::ChannelU8 ? 255.0 : 65535.0;
        const size_t bytes = type == ds::ChannelU8 ? 1 : 2;
        // The conversions cut off fractions, so callers pass whole numbers, rounded beforehand;
        // otherwise the oracle's input and the channel's would differ.
        auto put = [&](ds::DataChannel& c, const std::vector<double>& v) {
            if (bytes == 1)
                writeBytes(c, std::vector<uint8_t>(v.begin(), v.end()));
            else
                writeWords(c, std::vector<uint16_t>(v.begin(), v.end()));
        };
        auto get = [&](const ds::DataChannel& c) {
            if (bytes == 1) {
                const std::vector<uint8_t> b = readBytes(c);
                return std::vector<double>(b.begin(), b.end());
            }
            const std::vector<uint16_t> u = readWords(c);
            return std::vector<double>(u.begin(), u.end());
        };
        ds::PixelPlane src(rgba, type, ISize(w, h));
        std::vector<double> alpha(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                alpha[size_t(y * w + x)] = x < 40 ? 0.0 : std::min(full, std::round((x - 40) * full / 64.0 + y % 9));
        put(*src.channelRW(ids::Alpha), alpha);
        std::vector<std::vector<double>> colour;
        for (ds::ChannelId id : {ids::Red, ids::Green, ids::Blue}) {
            // Seeding by channel id gives the colours different noise, so channels mixed up with
            // one another would not match their oracles.
            const std::vector<uint8_t> t = texture(w, h, unsigned(id));
            std::vector<double> c(t.size());
            for (size_t i = 0; i < t.size(); ++i)
                c[i] = std::round(t[i] * full / 255.0);
            put(*src.channelRW(id), c);
            colour.push_back(c);
        }
        std::vector<double> ww(alpha.size());
        for (size_t i = 0; i < alpha.size(); ++i)
            ww[i] = alpha[i] / full;
        // Blurred once and used twice: as the expected alpha and as the divisor of all three
        // colours.
        const Image den = tripleBox(ww, w, src.rect(), px, py);

        // same is copied from src before either blur runs. The check of src's red channel further
        // down also shows that blurring the copy in place did not reach the original.
        ds::PixelPlane dst(rgba, type, ISize(w, h)), same(src);
        ASSERT_TRUE(ds::gaussianBlur(src, dst, 3.0f, 2.0f, src.rect(), rgba, src.rect(), nullptr, true, true));
        ASSERT_TRUE(ds::gaussianBlur(same, same, 3.0f, 2.0f, same.rect(), rgba, same.rect(), nullptr, true, true));
        const std::vector<double> gotAlpha = get(*dst.channel(ids::Alpha));
        // The blurred alpha is a float blur on the 0..1 scale: its drift grows with the full scale.
        const double alphaTolerance = std::max(0.55, 0.5 + 5e-6 * full);
        for (size_t i = 0; i < alpha.size(); ++i)
            ASSERT_LE(std::fabs(gotAlpha[i] - den[i] * full), alphaTolerance) << "alpha " << type << " at " << i;
        for (int k = 0; k < 3; ++k) {
            // Counts on green and blue following red in the ids, in the order in which the colour
            // vectors were stored above.
            const ds::ChannelId id = ids::Red + k;
            std::vector<double> sw(alpha.size());
            for (size_t i = 0; i < alpha.size(); ++i)
                sw[i] = colour[size_t(k)][i] * ww[i];
            const Image num = tripleBox(sw, w, src.rect(), px, py);
            const std::vector<double> got = get(*dst.channel(id));
            for (size_t i = 0; i < got.size(); ++i) {
                if (den[i] > 0.05) {
                    const double o = std::min(num[i] / den[i], full);
                    // The allowance scales with the sample range and with one over the weight. In
                    // 16 bits it is about 0.73 at full weight and 3.2 at a weight of 0.05; in 8
                    // bits it stays close to 0.6.
                    ASSERT_LE(std::fabs(got[i] - o), 0.6 + 2e-6 * full / den[i])
                        << "channel " << id << " type " << type << " at " << i % size_t(w) << ", " << i / size_t(w);
                } else if (den[i] <= 1e-6) {
                    ASSERT_EQ(got[i], 0.0) << "no coverage at " << i % size_t(w) << ", " << i / size_t(w);
                }
            }
            EXPECT_EQ(get(*same.channel(id)), got) << "in place, channel " << id;
        }
        EXPECT_EQ(get(*same.channel(ids::Alpha)), gotAlpha);
        EXPECT_EQ(get(*src.channel(ids::Red)), colour[0]) << "the source is left alone";

        // A uniform transparency: plain channel blurs, the transparency copied unchanged.
        ds::PixelPlane flat(src), flatOut(rgba, type, ISize(w, h));
        const uint16_t level16 = 40000;
        const uint8_t level8 = 200;
        // fillRect reads one element through the pointer, so the variable must have the width of
        // the channel's samples.
        flat.channelRW(ids::Alpha)->fillRect(flat.rect(), bytes == 1 ? static_cast<const void*>(&level8)
                                                                      : static_cast<const void*>(&level16));
        ASSERT_TRUE(ds::gaussianBlur(flat, flatOut, 3.0f, 2.0f, flat.rect(), rgba, flat.rect(), nullptr, true, true));
        EXPECT_EQ(get(*flatOut.channel(ids::Alpha)), get(*flat.channel(ids::Alpha)));
        ds::DataChannel plain(ISize(w, h), type);
        // The reference is the single-channel blur of the same green samples. Equality is exact,
        // so weighting that was still on and merely came close would not pass.
        ASSERT_TRUE(ds::gaussianBlur(*flat.channel(ids::Green), plain, 3.0f, 2.0f, plain.rect(), plain.rect(), nullptr,
                                     true));
        EXPECT_EQ(get(*flatOut.channel(ids::Green)), get(plain));
    }
}

TEST(GaussianBlur, CancelStopsEarlyAndReportsFalse)
{
    const int w = 640, h = 200;
    ds::DataChannel s(ISize(w, h), ds::ChannelU8), d(ISize(w, h), ds::ChannelU8);
    writeBytes(s, noise(w, h, 4));
    // The channel has 10 by 4 tiles, and the twentieth step falls while the first direction is
    // still running.
    CancelAfter progress(20);
    EXPECT_FALSE(ds::gaussianBlur(s, d, 4.0f, 4.0f, s.rect(), s.rect(), &progress, true));
    EXPECT_TRUE(progress.IsCanceled());
    // Cancelled in the first direction: nothing reached the destination.
    for (uint8_t v : readBytes(d))
        ASSERT_EQ(v, 0);

    // The same destination is used again after the cancelled run, and a full run must bring the
    // progress to 1.
    ds::ProgressData whole;
    EXPECT_TRUE(ds::gaussianBlur(s, d, 4.0f, 4.0f, s.rect(), s.rect(), &whole, true));
    EXPECT_NEAR(whole.value(), 1.0, 1e-9);
}

// Source and destination must have the same sample type: a mix of float and 8-bit is refused in
// either direction, by returning false.
TEST(GaussianBlur, RejectsWhatItCannotBlur)
{
    ds::DataChannel f(ISize(64, 64), ds::ChannelF32), b(ISize(64, 64), ds::ChannelU8);
    EXPECT_FALSE(ds::gaussianBlur(f, b, 2.0f, 2.0f, b.rect(), b.rect(), nullptr, true));
    EXPECT_FALSE(ds::gaussianBlur(b, f, 2.0f, 2.0f, b.rect(), b.rect(), nullptr, true));
    // Bounds beyond the channels are clipped to them: no sample outside is read.
    ds::DataChannel small(ISize(10, 10), ds::ChannelU8), big(ISize(100, 100), ds::ChannelU8);
    // The source is uniform, so a sample taken from outside it would most likely pull a border
    // pixel away from 77. Beyond the 10 by 10 corner the destination must keep its zeros although
    // the output rectangle covers it.
    const uint8_t v = 77;
    small.fillRect(small.rect(), &v);
    EXPECT_TRUE(ds::gaussianBlur(small, big, 3.0f, 3.0f, big.rect(), big.rect(), nullptr, true));
    const std::vector<uint8_t> got = readBytes(big);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(got[size_t(y * 100 + x)], x < 10 && y < 10 ? 77 : 0);
}

// Multiplying by alpha and dividing again must give back the exact byte, since the product is held
// in float. Where alpha is 0 the colour is lost, and the way back leaves the destination as it
// was.
TEST(PremultiplyChannel, RoundTripAndZeroAlphaUntouched)
{
    const int w = 70, h = 66;
    const std::vector<uint8_t> colour = noise(w, h, 12);
    std::vector<float> alpha(size_t(w) * size_t(h));
    // placeholder
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = i % 7 == 0 ? 0.0f : 0.25f + float(i % 5) * 0.15f;
    ds::DataChannel c(ISize(w, h), ds::ChannelU8), a(ISize(w, h), ds::ChannelF32), pm(ISize(w, h), ds::ChannelF32);
    writeBytes(c, colour);
    ds::setData(a, a.rect(), alpha.data(), unsigned(w * 4));
    ds::ProgressData progress;
    ASSERT_TRUE(ds::premultiplyChannel(ds::ChannelU8, c.rect(), &progress, c, a, pm));
    ds::DataChannel back(ISize(w, h), ds::ChannelU8);
    // Fills the destination first, so that pixels skipped for zero alpha can be told from pixels
    // written as 0.
    const uint8_t mark = 201;
    back.fillRect(back.rect(), &mark);
    ASSERT_TRUE(ds::unpremultiplyChannel(ds::ChannelU8, c.rect(), &progress, pm, a, back));
    const std::vector<uint8_t> got = readBytes(back);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], alpha[i] == 0.0f ? mark : colour[i]) << i;
    // The colour type passed must agree with the colour channel, which here is 8-bit.
    EXPECT_FALSE(ds::premultiplyChannel(ds::ChannelU16, c.rect(), nullptr, c, a, pm));  // wrong colour type
    EXPECT_FALSE(ds::premultiplyChannel(7, c.rect(), nullptr, c, a, pm));
}
