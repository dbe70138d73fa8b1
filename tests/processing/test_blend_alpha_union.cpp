// The SSE2 loop of the alpha blend at opacity 1 (the union r = (a + b) − a·b of two coverages):
// every member against the formula on random blocks, the whole 8-bit square of source pairs
// against the alpha blend's scalar loop, the exact halves where the two part, and samples outside
// 0…1.

#include "kernel_test_support.h"

#include "processing/AlphaBlendSSE2.h"
#include "processing/DataProcessing_alpha_blend.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// Fixture for tests that call the SSE2 loop directly. The check sits in SetUp, so below level 1
// the test body is skipped and the loop is never entered.
class AlphaUnionSse2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (simdLevel() < 1)
            GTEST_SKIP() << "no SSE2";
    }
};

// Works in float in a fixed order: sum, product, then their difference. Writing it as a + b·(1 −
// a) is equal on paper but rounds differently, which can move a result across a half. The rounding
// argument does not touch the sources, which are widened with HalfUp.
template <typename D, typename A, typename B> D unionModel(A a, B b, Rounding r)
{
    const float x = conv<float>(a, Rounding::HalfUp);
    const float y = conv<float>(b, Rounding::HalfUp);
    const float sum = x + y;
    const float prod = x * y;
    const float u = sum - prod;
    if constexpr (std::is_same_v<D, float>)
        return r == Rounding::HalfUp ? u + 0.0f : u;
    else
        return conv<D>(u, r);
}

// Runs the loop on 16 equal pairs in 16-byte aligned buffers and returns the first result; the
// other 15 are not compared.
template <int D, int S1, int S2> S<D> unionOne(S<S1> a, S<S2> b)
{
    alignas(16) S<D> d[16];
    alignas(16) S<S1> x[16];
    alignas(16) S<S2> y[16];
    for (int i = 0; i < 16; ++i)
        x[i] = a, y[i] = b;
    const ISize size(16, 1);
    alphaUnionSSE2<D, S1, S2>(&size, 16, d, x, y);
    return d[0];
}

template <int D, int S1, int S2> void checkMember(std::mt19937& rng)
{
    TileBuffer<S<S1>> a;
    TileBuffer<S<S2>> b;
    for (Range range : {Range::Nominal, Range::Wide}) {
        fillRandom(a, rng, range);
        fillRandom(b, rng, range);
        for (const Block& blk : testBlocks()) {
            // The loop is called directly, with no scalar loop beside it to finish a tail, so only
            // widths divisible by 16 are compared.
            if (blk.w % 16 != 0)
                continue;
            const std::string what = kernelName<D, S1, S2>("alphaUnion") + (range == Range::Wide ? " wide" : "");
            if (!checkBlock<S<D>>(
                    blk, what,
                    [](S<D>* d, const S<S1>* x, const S<S2>* y, const ISize* sz) {
                        alphaUnionSSE2<D, S1, S2>(sz, 16, d, x, y);
                    },
                    [](int i, const S<S1>* x, const S<S2>* y) {
                        // SSE2 float-to-integer conversion rounds halves to the even neighbour by
                        // default, so the model has to do the same.
                        return unionModel<S<D>>(x[i], y[i], Rounding::NearestEven);
                    },
                    a, b))
                return;
        }
    }
}

TEST_F(AlphaUnionSse2, EveryMemberMatchesTheFormula)
{
    std::mt19937 rng(106);
    forEachIndex<27>([&](auto index) {
        // The index is carried by its type, which makes i a constant fit for template arguments;
        // 27 = 3³ covers three sample types in each of three positions.
        constexpr int i = decltype(index)::value;
        checkMember<comboCode(i, 0, 3), comboCode(i, 1, 3), comboCode(i, 2, 3)>(rng);
    });
}

// The loop and the alpha blend's own scalar loop over every pair of 8-bit sources, 4096 pairs a
// block. Returns the pairs where they differ.
template <int D> std::vector<std::pair<int, int>> differingPairs()
{
    std::vector<std::pair<int, int>> out;
    DataProcessing_alpha_blend<D, ChannelU8, ChannelU8> scalar;
    for (int block = 0; block < 16; ++block) {
        alignas(16) static uint8_t a[4096], b[4096];
        alignas(16) static S<D> viaSse2[4096], viaScalar[4096];
        for (int i = 0; i < 4096; ++i) {
            const int pair = block * 4096 + i;
            // The high byte of the pair number is a, the low byte b. Pair 1738 = 6·256 + 202 is
            // therefore (6, 202), found in block 0.
            a[i] = uint8_t(pair >> 8);
            b[i] = uint8_t(pair & 255);
        }
        const ISize size(4096, 1);
        alphaUnionSSE2<D, ChannelU8, ChannelU8>(&size, 16, viaSse2, a, b);
        {
            // The cap covers both creation and run of the kernel, and the braces lift it again
            // before the next block.
            SimdCap cap(0);
            DataProcessing_alpha_blend<D, ChannelU8, ChannelU8> k;
            k.mode = 2;
            k.process(viaScalar, a, b, &size, 0);
        }
        for (int i = 0; i < 4096; ++i)
            if (!sameSample(viaSse2[i], viaScalar[i]))
                out.emplace_back(a[i], b[i]);
    }
    return out;
}

TEST_F(AlphaUnionSse2, EightBitPairsAgreeWithTheScalarLoopExceptAtHalves)
{
    // 255·r is a + b − a·b/255. A half would need 2·a·b to be an odd multiple of 255, but 2·a·b is
    // even, so the nearest miss is 1/510, far more than the float error.
    EXPECT_TRUE(differingPairs<ChannelU8>().empty());  // no pair lands on a half of 255
    EXPECT_TRUE(differingPairs<ChannelF32>().empty());
    // Into 16 bits, the pairs whose 65535·r is a half with an even lower neighbour: the loop stores
    // that neighbour, the scalar loop the one above.
    const auto diff = differingPairs<ChannelU16>();
    // The halves here come from float rounding: near full scale one float step of r is worth about
    // 0.004 in 65535·r. For (6, 202) the exact value is 257·208 − 257·1212/255 ≈ 52234.494. The
    // count therefore depends on the order of the float operations.
    EXPECT_EQ(diff.size(), 61u);
    EXPECT_NE(std::find(diff.begin(), diff.end(), std::make_pair(6, 202)), diff.end());
    EXPECT_EQ((unionOne<ChannelU16, ChannelU8, ChannelU8>(6, 202)), 52234);
}

TEST_F(AlphaUnionSse2, WorkedValues)
{
    for (int v = 0; v < 256; v += 5) {
        EXPECT_EQ((unionOne<ChannelU8, ChannelU8, ChannelU8>(0, uint8_t(v))), v);
        EXPECT_EQ((unionOne<ChannelU8, ChannelU8, ChannelU8>(uint8_t(v), 255)), 255);
    }
    EXPECT_EQ((unionOne<ChannelU8, ChannelU8, ChannelU8>(128, 128)), 192);
    EXPECT_EQ((unionOne<ChannelU8, ChannelU8, ChannelU8>(64, 64)), 112);
    for (int v = 0; v < 65536; v += 997) {
        EXPECT_EQ((unionOne<ChannelU16, ChannelU16, ChannelU16>(0, uint16_t(v))), v);
        EXPECT_EQ((unionOne<ChannelU16, ChannelU16, ChannelU16>(uint16_t(v), 65535)), 65535);
    }
    EXPECT_EQ((unionOne<ChannelU16, ChannelU8, ChannelU8>(1, 0)), 257);
    EXPECT_EQ((unionOne<ChannelU8, ChannelF32, ChannelF32>(1.5f, 0.5f)), 63);      // 319, low 8 bits
    EXPECT_EQ((unionOne<ChannelU16, ChannelF32, ChannelF32>(1.5f, 0.5f)), 16383);  // 81919, low 16 bits
    EXPECT_EQ((unionOne<ChannelF32, ChannelF32, ChannelF32>(1.5f, 0.5f)), 1.25f);
    // 200·255 = 51000 is cut to 32767, whose low byte is 255; without the saturation the low byte
    // would be 56.
    EXPECT_EQ((unionOne<ChannelU8, ChannelF32, ChannelF32>(200.0f, 0.0f)), 255);  // saturated to int16 first
    EXPECT_EQ((unionOne<ChannelU8, ChannelF32, ChannelF32>(-0.5f, 0.0f)), 128);   // −127.5 to the even −128
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // SSE2 converts NaN to the integer 0x80000000, and what is kept of it after narrowing is 0 in
    // both integer types.
    EXPECT_EQ((unionOne<ChannelU8, ChannelF32, ChannelF32>(nan, 0.2f)), 0);
    EXPECT_EQ((unionOne<ChannelU16, ChannelF32, ChannelU8>(nan, 7)), 0);
    EXPECT_TRUE(std::isnan((unionOne<ChannelF32, ChannelF32, ChannelF32>(0.2f, nan))));
}

TEST_F(AlphaUnionSse2, WritesOnlyTheGivenWidth)
{
    TileBuffer<uint8_t> a, b, d;
    std::mt19937 rng(3);
    fillRandom(a, rng, Range::Nominal);
    fillRandom(b, rng, Range::Nominal);
    for (auto& v : d.storage)
        v = 0x5A;
    const ISize size(48, 3);
    alphaUnionSSE2<ChannelU8, ChannelU8, ChannelU8>(&size, 16, d.tile, a.tile, b.tile);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t want = (y < 3 && x < 48) ? unionModel<uint8_t>(a[y * 64 + x], b[y * 64 + x], Rounding::NearestEven)
                                                   : 0x5A;
            ASSERT_EQ(d[y * 64 + x], want) << x << "," << y;
        }
    // The whole storage is compared, so a write outside the tile shows up too. Width −16 still
    // divides by 16 and must count as empty.
    const std::vector<uint8_t> before = d.storage;
    for (ISize empty : {ISize(16, 0), ISize(0, 2), ISize(-16, 2)}) {
        alphaUnionSSE2<ChannelU8, ChannelU8, ChannelU8>(&empty, 16, d.tile, a.tile, b.tile);
        EXPECT_EQ(d.storage, before);
    }
}

} // namespace
