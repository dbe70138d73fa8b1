/*
 * Checks the in-place block reductions against plain loops that average the same samples. The
 * reductions overwrite their input, so the tests copy it first and compute expectations from the
 * copy. The two layouts differ: the interleaved functions leave results at the source row stride,
 * while reduceBlocks packs them at the reduced width. Typed tests cover the averages with and
 * without alpha weights; the wide tests cover large sums, exact truncation at two processor
 * levels, and arguments that must change nothing.
 */
#include "algorithms/resampling/detail/BlockReduce.h"
#include "simd/SimdLevel.h"

#include "resampling_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

using namespace ResamplingTest;
namespace ds = Orvex::DataStorage;

namespace {

template <typename T>
class BlockReduce : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(BlockReduce, SampleTypes);

struct Shape { int bx, by, w, h, c; };
// The first shape divides evenly. 10 x 7 in blocks of 3 x 2 leaves a single column and a single
// row over, and the last shape has a block larger than its image, so its one block is partial in
// both directions.
const Shape kShapes[] = {{2, 2, 10, 8, 3}, {3, 2, 10, 7, 3}, {1, 4, 9, 13, 2}, {5, 1, 23, 3, 1}, {4, 4, 3, 2, 4}};

// Channel k of an interleaved buffer as its own image.
template <typename T>
std::vector<T> plane(const std::vector<T>& buf, int w, int h, int c, int k)
{
    std::vector<T> v(size_t(w) * h);
    // Pixel i starts at i * c: with 3 channels, channel 2 of pixel 1 is buf[5].
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = buf[i * c + k];
    return v;
}

TYPED_TEST(BlockReduce, PartialBlocksAverageWhatTheyHold)
{
    using T = TypeParam;
    std::mt19937 rng(7);
    // Kept across the shapes, so a call also meets scratch left over from a different size.
    std::vector<ds::BlockSum<T>> scratch;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(::testing::Message() << s.bx << "x" << s.by << " over " << s.w << "x" << s.h);
        std::vector<T> buf(size_t(s.w) * s.h * s.c);
        for (auto& e : buf)
            e = randomSample<T>(rng);
        const std::vector<T> original = buf;
        ds::reduceBlocksInterleaved<T>(s.bx, s.by, s.w, s.h, buf.data(), scratch, s.c);
        for (int k = 0; k < s.c; ++k) {
            const Grid g = blockAverage(plane(original, s.w, s.h, s.c, k), s.w, s.h, s.bx, s.by);
            // Reduced rows are still s.w pixels apart, not g.w. Integer results must match
            // exactly, because the reference truncates the same way.
            for (int j = 0; j < g.h; ++j)
                for (int i = 0; i < g.w; ++i)
                    ASSERT_NEAR(double(buf[(size_t(j) * s.w + i) * s.c + k]), g.v[size_t(j) * g.w + i],
                                std::is_floating_point<T>::value ? 1e-6 : 0.0)
                        << i << "," << j << " channel " << k;
        }
    }
}

TYPED_TEST(BlockReduce, AlphaWeightedAverageIgnoresClearSamples)
{
    using T = TypeParam;
    std::mt19937 rng(9);
    std::vector<float> sums, weights;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(::testing::Message() << s.bx << "x" << s.by << " over " << s.w << "x" << s.h);
        std::vector<T> buf(size_t(s.w) * s.h * s.c), alpha(size_t(s.w) * s.h);
        for (auto& e : buf)
            e = randomSample<T>(rng);
        // Every fourth sample is clear, which mixes clear and weighted samples within blocks.
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = i % 4 == 0 ? T(0) : randomSample<T>(rng);
        // One block fully clear.
        for (int y = 0; y < std::min(s.by, s.h); ++y)
            for (int x = 0; x < std::min(s.bx, s.w); ++x)
                alpha[size_t(y) * s.w + x] = 0;
        const std::vector<T> original = buf, originalAlpha = alpha;
        ds::reduceBlocksInterleavedAlphaWeighted<T>(s.bx, s.by, s.w, s.h, buf.data(), sums, alpha.data(), weights,
                                                    s.c);
        // The weights are input only; the reduction must not shrink them along with the colours.
        EXPECT_EQ(alpha, originalAlpha);
        const int W = (s.w + s.bx - 1) / s.bx, H = (s.h + s.by - 1) / s.by;
        for (int k = 0; k < s.c; ++k)
            for (int j = 0; j < H; ++j)
                for (int i = 0; i < W; ++i) {
                    double sum = 0, weight = 0;
                    for (int y = j * s.by; y < std::min(s.h, (j + 1) * s.by); ++y)
                        for (int x = i * s.bx; x < std::min(s.w, (i + 1) * s.bx); ++x) {
                            const double a = double(originalAlpha[size_t(y) * s.w + x]) / maxOf<T>();
                            sum += a * double(original[(size_t(y) * s.w + x) * s.c + k]);
                            weight += a;
                        }
                    // Samples 100 at full alpha and 200 at alpha 0 give 100, not 150. Below the
                    // threshold the division is skipped, which avoids 0 / 0 in the clear block.
                    // Even the smallest 16-bit alpha, 1 / 65535 or about 1.53e-5, lies above 1e-5,
                    // so for integers only wholly clear blocks take that path.
                    const double expected = clampSample<T>(weight < 1e-5 ? sum : sum / weight);
                    // Integers may differ by one step: the sums under test are float, and a mean
                    // near a half can round the other way than in double.
                    ASSERT_NEAR(double(buf[(size_t(j) * s.w + i) * s.c + k]), expected,
                                std::is_floating_point<T>::value ? 1e-5 : 1.0)
                        << i << "," << j << " channel " << k;
                }
        // The clear block has no weight: its value is 0, not an average of the hidden colours.
        for (int k = 0; k < s.c; ++k)
            EXPECT_EQ(buf[size_t(k)], T(0));
    }
}

TEST(BlockReduceWide, LargeSixteenBitBlocksDoNotOverflow)
{
    // 300 x 300 samples of 65535 sum beyond 32 bits.
    const int side = 300;
    std::vector<uint16_t> buf(size_t(side) * side, 65535);
    std::vector<ds::BlockSum<uint16_t>> scratch;
    // The sum is 90000 * 65535 = 5898150000. Wrapped at 32 bits it would be 1603182704, and the
    // mean would come out as 17813.
    ds::reduceBlocksInterleaved<uint16_t>(side, side, side, side, buf.data(), scratch, 1);
    EXPECT_EQ(buf[0], 65535);
}

// Truncating averages of integer blocks at the ends of the range: every block's sum a multiple
// of its count, or one below, or the largest possible, over block sizes small and large.
template <typename T>
void checkExactMeans(int bx, int by)
{
    SCOPED_TRACE(::testing::Message() << sizeof(T) * 8 << " bits, " << bx << "x" << by);
    // One sample more than two blocks each way, so partial blocks occur too: a block width of 2
    // gives 5 columns, split 2 + 2 + 1.
    const int w = bx * 2 + 1, h = by * 2 + 1;
    const uint64_t max = std::numeric_limits<T>::max();
    std::mt19937 rng(bx * 131 + by);
    for (int pattern = 0; pattern < 3; ++pattern) {
        std::vector<T> buf(size_t(w) * h);
        for (auto& e : buf)
            e = pattern == 0 ? T(max) : pattern == 1 ? T(max - 1) : T(rng() % (max + 1));
        // For 2 x 2 blocks of 8 bits the sum is 4 * 254 - 1 = 1015, and 1015 / 4 truncates to 253.
        // A division that errs slightly upwards would give 254.
        if (pattern == 1)
            buf[0] = T(max - 2); // the first block's sum one below a multiple of its count
        const std::vector<T> original = buf;
        std::vector<ds::BlockSum<T>> scratch;
        ds::reduceBlocks<T>(bx, by, w, h, buf.data(), scratch);
        const int W = (w + bx - 1) / bx, H = (h + by - 1) / by;
        for (int j = 0; j < H; ++j)
            for (int i = 0; i < W; ++i) {
                uint64_t sum = 0, n = 0;
                for (int y = j * by; y < std::min(h, (j + 1) * by); ++y)
                    for (int x = i * bx; x < std::min(w, (i + 1) * bx); ++x, ++n)
                        sum += original[size_t(y) * w + x];
                // Here the results are packed, with rows W apart, unlike in the interleaved tests.
                ASSERT_EQ(uint64_t(buf[size_t(j) * W + i]), sum / n) << i << "," << j << " pattern " << pattern;
            }
    }
}

// Both the portable and the SSE2 column sums (processor level capped at 0, then uncapped).
TEST(BlockReduceWide, IntegerMeansAreExactTruncations)
{
    for (int level : {0, -1}) {
        SCOPED_TRACE(level);
        ds::setSimdLevelOverride(level);
        // Full blocks hold 4, 9, 81, 256, 255 and 4200 samples, so the divisors include powers of
        // two and others.
        for (const auto& b : std::vector<std::pair<int, int>>{{2, 2}, {3, 3}, {9, 9}, {16, 16}, {255, 1}, {60, 70}}) {
            checkExactMeans<uint8_t>(b.first, b.second);
            checkExactMeans<uint16_t>(b.first, b.second);
        }
    }
    // The override outlives this test, so the cap must be lifted for whatever runs next. A failed
    // ASSERT in checkExactMeans returns only from that helper and still reaches this line.
    ds::setSimdLevelOverride(-1);
}

TEST(BlockReduceWide, UnusableSizesLeaveTheBufferAlone)
{
    std::vector<uint8_t> buf = {1, 2, 3, 4};
    std::vector<ds::BlockSum<uint8_t>> scratch;
    // One bad argument per call, in turn a zero block width, a negative image width and no
    // channels, so no rejection can hide behind another.
    ds::reduceBlocksInterleaved<uint8_t>(0, 2, 2, 2, buf.data(), scratch, 1);
    ds::reduceBlocksInterleaved<uint8_t>(2, 2, -2, 2, buf.data(), scratch, 1);
    ds::reduceBlocksInterleaved<uint8_t>(2, 2, 2, 2, buf.data(), scratch, 0);
    EXPECT_EQ(buf, (std::vector<uint8_t>{1, 2, 3, 4}));
}

} // namespace
