// The interpolation kernels called directly: by a per-element mask, by a mask scaled by an
// opacity, and by one weight per tile. Hand-checked values for each working type, the float
// conversions at their edges, and the working-type rules that tell the families apart.

#include "kernel_models.h"

#include "processing/DataProcessing_ipol3.h"
#include "processing/detail/SimdDispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <tuple>
#include <vector>

using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One element of a 16-wide row of uniform operands (all 16 must agree).
template <typename D, class Call> D firstOf(TileBuffer<D>& d, Call&& call)
{
    // All 16 elements get the same operands, so a result that depends on an element's position in
    // a vector shows up as a disagreement, and one value can then stand for the row.
    const ISize size(16, 1);
    call(&size);
    for (int i = 1; i < 16; ++i)
        EXPECT_TRUE(sameSample(d[i], d[0])) << i;
    return d[0];
}

// firstOf for call(size, dst, sources...) on source tiles that each hold one value throughout.
template <int D, class Call, typename... T> S<D> onUniformTiles(Call&& call, T... v)
{
    // The tuple gives each source its own element type. std::apply unpacks it, and the fold
    // assigns v to the tiles pairwise, in the order the sources were passed.
    TileBuffer<S<D>> d;
    std::tuple<TileBuffer<T>...> tiles;
    return std::apply(
        [&](auto&... t) {
            for (int i = 0; i < 4096; ++i)
                ((t[i] = v), ...);
            return firstOf(d, [&](const ISize* size) { call(size, d.tile, t.tile...); });
        },
        tiles);
}

template <int D, int A, int B, int M> S<D> byMask(S<A> a, S<B> b, S<M> m)
{
    // The kernel function is a template argument of the thunk, which is handed the size first and
    // then the destination, a, b and the mask.
    return onUniformTiles<D>(
        [](const ISize* size, auto... p) { sse2KernelThunk<&lerpByMaskSSE2<D, A, B, M>>(size, p...); }, a, b, m);
}

template <int D, int A, int B, int M>
S<D> byMaskConst(Sse2ScalarT<workingSampleType({A, B, M})> o, S<A> a, S<B> b, S<M> m)
{
    return onUniformTiles<D>(
        [o](const ISize* size, auto... p) { sse2KernelThunk<&lerpByMaskConstSSE2<D, A, B, M>>(size, o, p...); }, a, b,
        m);
}

template <int D, int A, int B, int W> S<D> byWeight(S<W> w, S<A> a, S<B> b)
{
    // The call reports whether the SIMD form took the work, and a refusal fails the test; the
    // destination would then hold no result worth comparing.
    return onUniformTiles<D>(
        [w](const ISize* size, auto... p) { EXPECT_TRUE((tryLerpRowsSimd<D, A, B, W>(kernelSimdAvailable(), size, w, p...))); }, a, b);
}

// The float nearest to k / full, checked to scale back to exactly k.
float scaledTo(float k, float fullScale)
{
    // The quotient is rounded, so multiplying back might miss k by one step. The tie cases below
    // need an exact half such as 2.5, hence the check.
    const float v = k / fullScale;
    EXPECT_EQ(v * fullScale, k) << k;
    return v;
}

} // namespace

TEST(LerpByMaskKernel, EightBitDestinations)
{
    EXPECT_EQ((byMask<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0, 255, 128)), 128);
    EXPECT_EQ((byMask<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0, 255, 127)), 127);
    // Mask 0 and full mask return a and b as the working type holds them.
    EXPECT_EQ((byMask<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(0.5f, 9, 0)), 128);
    EXPECT_EQ((byMask<ChannelU8, ChannelF32, ChannelU16, ChannelU8>(0.5f, 9, 0)),
              127);  // 32768 on the 16-bit scale, then 127
    // Sources of 8 and 16 bits mix on the 16-bit scale; 77 becomes 77 · 257 = 19789 and narrows
    // back to 77 without loss.
    EXPECT_EQ((byMask<ChannelU8, ChannelU8, ChannelU16, ChannelU16>(77, 4000, 0)), 77);
    EXPECT_EQ((byMask<ChannelU8, ChannelF32, ChannelF32, ChannelU8>(0.0f, 0.2f, 255)), 51);
    EXPECT_EQ((byMask<ChannelU8, ChannelU8, ChannelU16, ChannelU8>(5, 1285, 100)), 5);  // equal sources stay put
    // A 16-bit mask on the 8-bit scale.
    EXPECT_EQ((byMask<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(0, 255, 128)), 0);
    // The mask narrows as (m + 127) / 257: 130 gives exactly 1, while 128 gives 255 / 257 = 0. At
    // the top, 65407 gives 254 and 65408 gives 255.
    EXPECT_EQ((byMask<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(0, 255, 130)), 1);
    EXPECT_EQ((byMask<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(0, 255, 65407)), 254);
    EXPECT_EQ((byMask<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(0, 255, 65408)), 255);
    EXPECT_EQ((byMask<ChannelU8, ChannelU8, ChannelU8, ChannelF32>(0, 255, 0.5f)), 128);
    // The mix is 32768 on the 16-bit scale, and (32768 + 127) / 257 truncates to 127.
    EXPECT_EQ((byMask<ChannelU8, ChannelU8, ChannelU16, ChannelF32>(0, 65535, 0.5f)), 127);  // mask 32768
    // Floats on the 8-bit scale wrap after a clamp to int16.
    const std::pair<float, uint8_t> to8[] = {{1.5f, 126},   {2.0f, 254}, {-1.0f / 255, 255},
                                            {128.5f, 255}, {1e6f, 255}, {1e9f, 0}, {kNaN, 0},
                                            {kInf, 0},     {-200.0f, 0}};
    // 1.5 · 255 = 382.5 rounds to the even 382, whose low byte is 126. 128.5 and 1e6 are held at
    // 32767, low byte 255. 1e9 and NaN do not fit int32, where the SSE2 conversion returns the
    // lowest int32; the clamp makes that -32768, low byte 0.
    for (auto [v, want] : to8)
        EXPECT_EQ((byMask<ChannelU8, ChannelU8, ChannelF32, ChannelU8>(0, v, 255)), want) << v;
    // On the 16-bit scale the low 16 bits, no clamp.
    EXPECT_EQ((byMask<ChannelU16, ChannelU16, ChannelF32, ChannelU8>(0, 1.5f, 255)), 32766);
    // -1 on the 16-bit scale keeps its low 16 bits, 65535.
    EXPECT_EQ((byMask<ChannelU16, ChannelU16, ChannelF32, ChannelU8>(0, -1.0f / 65535, 255)), 65535);
    // Float scale: the unselected NaN source still poisons the product with 0.
    EXPECT_EQ((byMask<ChannelU8, ChannelF32, ChannelF32, ChannelF32>(0.2f, kNaN, 0.0f)), 0);
}

TEST(LerpByMaskKernel, SixteenBitDestinations)
{
    // An 8-bit result is widened by 257: 128 · 257 = 32896.
    EXPECT_EQ((byMask<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(0, 255, 128)), 32896);
    EXPECT_EQ((byMask<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(255, 0, 1)), 65278);
    EXPECT_EQ((byMask<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(0, 255, 1)), 257);
    // With 8-bit sources the mask is narrowed first, so the results move in steps of 257: 385
    // becomes 512 / 257 = 1 and gives 257, and 32768 becomes 127 and gives 32639.
    const std::pair<uint16_t, uint16_t> mask16[] = {{128, 0}, {129, 0}, {385, 257}, {32768, 32639}, {65535, 65535}};
    for (auto [m, want] : mask16)
        EXPECT_EQ((byMask<ChannelU16, ChannelU8, ChannelU8, ChannelU16>(0, 255, m)), want) << m;
    EXPECT_EQ((byMask<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(0, 65535, 32768)), 32768);
    EXPECT_EQ((byMask<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(65535, 0, 1)), 65534);
    EXPECT_EQ((byMask<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(0, 65535, 1)), 1);
    EXPECT_EQ((byMask<ChannelU16, ChannelU8, ChannelU16, ChannelU16>(128, 9, 0)), 32896);
    // 125 / 255 · 0.5 is 16062.5 on the 16-bit scale, a tie that goes to the even 16062.
    EXPECT_EQ((byMask<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(0.0f, 125.0f / 255, 0.5f)), 16062);
    EXPECT_EQ((byMask<ChannelU16, ChannelF32, ChannelF32, ChannelU8>(0.3f, 0.7f, 0)), 19660);  // 19660.5 exactly
    // 1e6 · 65535 is beyond int32; the conversion returns the lowest int32, whose low 16 bits are
    // 0.
    EXPECT_EQ((byMask<ChannelU16, ChannelF32, ChannelF32, ChannelU8>(1000000.0f, 0.0f, 255)), 0);
    // float → 8 bits in the member (u16, u8, f32, u8) with a = 0 and a full mask.
    EXPECT_EQ((byMask<ChannelU16, ChannelU8, ChannelF32, ChannelU8>(0, 1.5f, 255)), 32382);
    // 200 · 255 = 51000 is held at 32767, whose low byte 255 widens to 65535. The next case is
    // held at -32768, low byte 0.
    EXPECT_EQ((byMask<ChannelU16, ChannelU8, ChannelF32, ChannelU8>(0, 200.0f, 255)), 65535);
    EXPECT_EQ((byMask<ChannelU16, ChannelU8, ChannelF32, ChannelU8>(0, -200.0f, 255)), 0);
    // Ties go to even: 2.5 becomes 2 and 3.5 becomes 4, widened to 514 and 1028.
    EXPECT_EQ((byMask<ChannelU16, ChannelU8, ChannelF32, ChannelU8>(0, scaledTo(2.5f, 255), 255)), 514);
    EXPECT_EQ((byMask<ChannelU16, ChannelU8, ChannelF32, ChannelU8>(0, scaledTo(3.5f, 255), 255)), 1028);
    // float → 16 bits in (u16, u16, f32, f32) with a = 0 and m = 1.
    EXPECT_EQ((byMask<ChannelU16, ChannelU16, ChannelF32, ChannelF32>(0, 1.5f, 1.0f)), 32766);
    EXPECT_EQ((byMask<ChannelU16, ChannelU16, ChannelF32, ChannelF32>(0, scaledTo(2.5f, 65535), 1.0f)), 2);
    EXPECT_EQ((byMask<ChannelU16, ChannelU16, ChannelF32, ChannelF32>(0, scaledTo(3.5f, 65535), 1.0f)), 4);
    // A NaN mask: 0 on the float scale, the first source on the integer scales.
    EXPECT_EQ((byMask<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.25f, kNaN)), 0);
    // Converting a NaN to an integer leaves zero in the low bits, which makes the weight 0 and
    // keeps the first source.
    EXPECT_EQ((byMask<ChannelU16, ChannelU16, ChannelU16, ChannelF32>(1234, 60000, kNaN)), 1234);
    EXPECT_EQ((byMask<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(1.5f, 1.5f, 0.3f)), 32766);
    // 2.0 · 65535 = 131070 wraps to 65534, so the float scale does not clamp at full either.
    EXPECT_EQ((byMask<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(2.0f, 0.0f, 0.0f)), 65534);
}

TEST(LerpByMaskKernel, SixteenBitMixesAreExact)
{
    // The carry between the low halves of the two products and the rounded division of their sum,
    // at the largest sums, on both sides of each carry, and on random triples.
    std::mt19937 rng(57);
    std::vector<std::array<uint16_t, 3>> cases = {{65535, 65535, 0},     {65535, 65535, 65535}, {65535, 65535, 32768},
                                                  {65535, 0, 1},         {0, 65535, 65534},     {65535, 65534, 1},
                                                  {65534, 65535, 65534}, {32768, 32767, 32768}, {1, 65535, 32767},
                                                  {65535, 1, 32768},     {0, 1, 32767},         {0, 1, 32768}};
    // Twelve chosen triples, then random ones up to 12288, which makes three full tiles. The total
    // has to stay a multiple of 4096, because the loop below reads whole tiles from the list.
    while (cases.size() < 3 * 4096)
        cases.push_back({uint16_t(rng()), uint16_t(rng()), uint16_t(rng())});
    TileBuffer<uint16_t> a, b, m, d;
    const ISize size(4096, 1);
    for (size_t t = 0; t < cases.size(); t += 4096) {
        for (int i = 0; i < 4096; ++i)
            a[i] = cases[t + i][0], b[i] = cases[t + i][1], m[i] = cases[t + i][2];
        lerpByMaskSSE2<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(&size, 16, d.tile, a.tile, b.tile, m.tile);
        // Adding 32767 before the division rounds to nearest: the quotient steps up from a
        // remainder of 32768, and with the odd divisor 65535 no ties exist. The 64-bit products
        // keep the expected value clear of int overflow.
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(d[i], (uint64_t(a[i]) * (65535 - m[i]) + uint64_t(b[i]) * m[i] + 32767) / 65535)
                << a[i] << " " << b[i] << " by " << m[i];
    }
}

TEST(LerpByMaskKernel, FloatDestinations)
{
    EXPECT_EQ((byMask<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(255, 0, 0)), 1.0f);
    EXPECT_EQ((byMask<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(0, 255, 128)), 0.50196081f);
    // The mix is rounded on the 8-bit scale before it becomes a float: (10 · 127 + 20 · 128 + 127)
    // / 255 = 15, and 15 / 255 = 0.0588, not the 15.02 / 255 of a float mix.
    EXPECT_EQ((byMask<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(10, 20, 128)), 0.058823533f);
    EXPECT_EQ((byMask<ChannelF32, ChannelU16, ChannelU16, ChannelU16>(0, 65535, 32768)), 0.50000763f);
    EXPECT_EQ((byMask<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(0.0f, 1.0f, 0.5f)), 0.5f);
    // A float mask is not limited to 1: 0 · (1 − 2) + 1 · 2 = 2.
    EXPECT_EQ((byMask<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(0.0f, 1.0f, 2.0f)), 2.0f);
    EXPECT_EQ((byMask<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(1.0f, 3.0f, 0.25f)), 1.5f);
    // Both products are -0 and so is their sum. EXPECT_EQ treats the two zeros as equal, so the
    // sign bit is tested instead.
    EXPECT_TRUE(std::signbit(byMask<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(-0.0f, -0.0f, 0.0f)));
    // Float operands on the 8-bit scale.
    const std::pair<float, float> to8[] = {{1.0f, 255},           {scaledTo(0.5f, 255), 0}, {scaledTo(2.5f, 255), 2},
                                           {1.002f, 0},           {-0.003f, 255},           {200.0f, 255},
                                           {-200.0f, 0},          {kNaN, 0}};
    // 1.002 · 255 rounds to 256 and wraps to 0, and -0.003 · 255 rounds to -1 and wraps to 255.
    // Slightly out of range therefore lands at the opposite end.
    for (auto [v, want] : to8)
        EXPECT_EQ((byMask<ChannelF32, ChannelU8, ChannelF32, ChannelU8>(0, v, 255)), want * k8()) << v;
    // 1.002 scales to 65666, which keeps 65666 − 65536 = 130; -0.003 scales to -197, which becomes
    // 65339.
    const std::pair<float, float> to16[] = {{1.0f, 65535}, {1.002f, 130}, {-0.003f, 65339}, {kNaN, 0}};
    for (auto [v, want] : to16)
        EXPECT_EQ((byMask<ChannelF32, ChannelU16, ChannelF32, ChannelU16>(0, v, 65535)), want * k16()) << v;
}

TEST(LerpByMaskConstKernel, EightBitDestinations)
{
    // The weight is opacity times mask, so a full mask passes the opacity of 128 on unchanged.
    EXPECT_EQ((byMaskConst<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(128, 0, 255, 255)), 128);
    // Weight 128 gives (10 · 127 + 200 · 128 + 127) / 255 = 105; the exact mix is 105.4.
    EXPECT_EQ((byMaskConst<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(255, 10, 200, 128)), 105);
    EXPECT_EQ((byMaskConst<ChannelU8, ChannelU16, ChannelU16, ChannelU16>(32768, 0, 65535, 65535)), 127);
    EXPECT_EQ((byMaskConst<ChannelU8, ChannelF32, ChannelF32, ChannelF32>(1.0f, 0.25f, 0.75f, 0.5f)),
              128);  // 127.5 to even
    // At weight 0 the out-of-range source still goes through the conversion to 8 bits: 382 wraps
    // to 126.
    EXPECT_EQ((byMaskConst<ChannelU8, ChannelF32, ChannelF32, ChannelF32>(0.0f, 1.5f, 0.0f, 0.0f)), 126);
    // Opacity 0 gives a on the working scale; a 16-bit a comes back as (a + 127) / 257.
    const std::pair<uint16_t, uint8_t> a16[] = {{129, 0}, {130, 1}, {65407, 254}, {65408, 255}};
    for (auto [a, want] : a16)
        EXPECT_EQ((byMaskConst<ChannelU8, ChannelU16, ChannelU16, ChannelU16>(0, a, 65535, 65535)), want) << a;
    // The float mask is converted to the 8-bit scale before it meets the opacity: 1.5 becomes 382
    // and wraps to a weight of 126.
    EXPECT_EQ((byMaskConst<ChannelU8, ChannelU8, ChannelU8, ChannelF32>(255, 0, 255, 1.5f)), 126);
    EXPECT_EQ((byMaskConst<ChannelU8, ChannelU8, ChannelU8, ChannelF32>(255, 0, 255, -0.003f)), 255);
    // An 8-bit source with a 16-bit mask works on the 16-bit scale (the mask counts).
    EXPECT_EQ((byMaskConst<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(65535, 0, 255, 32768)), 127);
    // Only the low bits of an integer opacity count.
    EXPECT_EQ((byMaskConst<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(128 + 256, 0, 255, 255)), 128);
    // 32768 + 65536 is larger than 16 bits, and its low 16 bits are 32768 again.
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(32768 + 65536, 0, 65535, 65535)), 32768);
}

TEST(LerpByMaskConstKernel, SixteenBitDestinations)
{
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(32768, 0, 65535, 65535)), 32768);
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(65535, 0, 65535, 32768)), 32768);
    // Two roundings: the weight is (50000 · 40000 + 32767) / 65535 = 30518, then (1000 · 35017 +
    // 60000 · 30518 + 32767) / 65535 = 28475.
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(50000, 1000, 60000, 40000)), 28475);
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(0, 1000, 60000, 40000)), 1000);
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(65535, 1000, 60000, 65535)), 60000);
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(128, 0, 255, 255)), 32896);
    // 100 · 200 gives the weight 78, the mix is (10 · 177 + 20 · 78 + 127) / 255 = 13, and 13 ·
    // 257 = 3341. Widening comes last, so the result stays a multiple of 257.
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(100, 10, 20, 200)), 3341);
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(255, 0, 255, 255)), 65535);
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.0f, 1.0f, 1.0f)), 32768);
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.0f, 1.0f, 0.25f)), 8192);
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(1.0f, 2.0f, 2.0f, 1.0f)), 65534);
    // The NaN passes through the mix, and the conversion to 16 bits turns it into 0.
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(0.5f, kNaN, 0.5f, 0.5f)), 0);
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.2f, 0.6f, 0.5f)), 19660);
    // There is no clamp on this scale: 200 · 65535 = 13107000 leaves 65336 in its low 16 bits.
    // -0.5 gives -32767.5, a tie that goes to the even -32768 and reads as 32768.
    const std::pair<float, uint16_t> mask16[] = {{1.0f, 65535},  {0.5f, 32768},  {1.002f, 130},
                                                 {1.5f, 32766},  {200.0f, 65336}, {-0.003f, 65339},
                                                 {-0.5f, 32768}, {kNaN, 0},       {scaledTo(2.5f, 65535), 2}};
    for (auto [m, want] : mask16)
        EXPECT_EQ((byMaskConst<ChannelU16, ChannelU16, ChannelU16, ChannelF32>(65535, 0, 65535, m)), want) << m;
    // The same masks on the 8-bit scale pass the int16 clamp first, so 200 ends as 255 and -200 as
    // 0. The expected numbers are 8-bit weights; the loop widens them by 257.
    const std::pair<float, int> mask8[] = {{1.0f, 255},   {0.5f, 128},  {1.002f, 0},  {1.5f, 126},
                                           {-0.003f, 255}, {-0.5f, 128}, {200.0f, 255}, {-200.0f, 0},
                                           {kNaN, 0},      {scaledTo(2.5f, 255), 2},    {scaledTo(126.5f, 255), 126}};
    for (auto [m, want] : mask8)
        EXPECT_EQ((byMaskConst<ChannelU16, ChannelU8, ChannelU8, ChannelF32>(255, 0, 255, m)), want * 257) << m;
}

TEST(LerpByMaskConstKernel, FloatDestinations)
{
    EXPECT_EQ((byMaskConst<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(128, 0, 255, 255)), 0.50196081f);
    EXPECT_EQ((byMaskConst<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(255, 10, 200, 128)), 0.41176474f);
    // Opacity 0 leaves the first source, 77 / 255.
    EXPECT_EQ((byMaskConst<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(0, 77, 3, 200)), 0.3019608f);
    EXPECT_EQ((byMaskConst<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(255, 9, 255, 255)), 1.0f);
    EXPECT_EQ((byMaskConst<ChannelF32, ChannelU16, ChannelU16, ChannelU16>(32768, 0, 65535, 65535)), 0.50000763f);
    EXPECT_EQ((byMaskConst<ChannelF32, ChannelU16, ChannelU16, ChannelU16>(50000, 1000, 60000, 40000)), 0.43450063f);
    EXPECT_EQ((byMaskConst<ChannelF32, ChannelU16, ChannelU16, ChannelU16>(0, 12345, 3, 4)), 0.18837263f);
    EXPECT_EQ((byMaskConst<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(1.0f, 0.25f, 0.75f, 0.5f)), 0.5f);
    // A float mask above 1 can be balanced by the opacity: 0.5 · 2 is full weight and gives the
    // second source.
    EXPECT_EQ((byMaskConst<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.2f, 0.6f, 2.0f)), 0.6f);
    // Weight 1.5 extrapolates to 0.8. The result is subject to float rounding, hence the
    // tolerance.
    EXPECT_NEAR((byMaskConst<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.2f, 0.6f, 3.0f)), 0.8f, 1e-7);
    // Infinity times a weight of 0 is NaN, so the kernel must compute both products; a shortcut
    // for opacity 0 would return 0.2 and fail here.
    EXPECT_TRUE(std::isnan(byMaskConst<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(0.0f, 0.2f, kInf, 0.5f)));
    // 0 times a negative mask is a weight of -0. Both products are then -0 and the sum keeps the
    // sign; a weight of +0 would make it +0.
    EXPECT_TRUE(
        std::signbit(byMaskConst<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(0.0f, -0.0f, 0.5f, -0.00001f)));
    // A float source on an integer working scale is quantised.
    EXPECT_EQ((byMaskConst<ChannelF32, ChannelF32, ChannelF32, ChannelU8>(0, 0.25f, 0.9f, 17)), 0.25098041f);
    // 0.25 · 65535 = 16383.75 becomes step 16384, slightly above a quarter. Opacity 0 does not
    // spare the first source this rounding.
    EXPECT_EQ((byMaskConst<ChannelF32, ChannelF32, ChannelF32, ChannelU16>(0, 0.25f, 0.9f, 17)), 0.25000381f);
    const std::pair<float, float> mask8[] = {{1.0f, 1.0f},   {0.5f, 0.50196081f},   {1.002f, 0.0f},
                                             {1.5f, 0.49411768f}, {200.0f, 1.0f}, {-0.003f, 1.0f},
                                             {kNaN, 0.0f},   {scaledTo(2.5f, 255), 0.0078431377f}};
    for (auto [m, want] : mask8)
        EXPECT_EQ((byMaskConst<ChannelF32, ChannelU8, ChannelU8, ChannelF32>(255, 0, 255, m)), want) << m;
    // The wrapped weights of the 16-bit scale, divided by 65535: 1.002 leaves 130, which is
    // 0.00198.
    const std::pair<float, float> mask16[] = {{1.0f, 1.0f},        {0.5f, 0.50000763f}, {1.002f, 0.0019836729f},
                                              {1.5f, 0.49997711f}, {-0.003f, 0.99700922f}, {kNaN, 0.0f}};
    for (auto [m, want] : mask16)
        EXPECT_EQ((byMaskConst<ChannelF32, ChannelU16, ChannelU16, ChannelF32>(65535, 0, 65535, m)), want) << m;
}

// The two families choose their working type differently: by the sources alone, or by all three.
TEST(LerpKernels, TheMaskCountsOnlyWithAnOpacity)
{
    // 8-bit sources with a 16-bit mask: 8-bit mixing at full opacity (129 acts as 0), 16-bit
    // mixing with an opacity (129 is a weight of 129).
    EXPECT_EQ((byMask<ChannelU16, ChannelU8, ChannelU8, ChannelU16>(100, 200, 129)), 25700);
    // Weight 129 adds 25700 · 129 / 65535 = 50.6 to 25700, which rounds to 25751. The line above
    // narrows 129 to 0 and stays at 100 · 257.
    EXPECT_EQ((byMaskConst<ChannelU16, ChannelU8, ChannelU8, ChannelU16>(65535, 100, 200, 129)), 25751);
}

TEST(Ipol3ConstKernel, HandCheckedValues)
{
    // Integer interpolation: weight 0 gives x1, the full weight x2.
    EXPECT_EQ((byWeight<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0, 37, 200)), 37);
    EXPECT_EQ((byWeight<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(255, 37, 200)), 200);
    EXPECT_EQ((byWeight<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(128, 10, 200)), 105);
    EXPECT_EQ((byWeight<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(32768, 0, 65535)), 32768);
    // Full weight returns the second source exactly, and the 8-bit first source leaves no trace.
    EXPECT_EQ((byWeight<ChannelF32, ChannelU8, ChannelU16, ChannelU16>(65535, 9, 1234)), 1234 * k16());
    // A 16-bit weight with 8-bit interpolation: 0…129 act as 0, 65408… as 255.
    const std::pair<uint16_t, uint8_t> w16[] = {{129, 10}, {130, 11}, {65407, 199}, {65408, 200}};
    // 130 acts as weight 1: (10 · 254 + 200 + 127) / 255 = 11. 65407 acts as 254 and gives 199.
    for (auto [w, want] : w16)
        EXPECT_EQ((byWeight<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(w, 10, 200)), want) << w;
    // An integer weight with float interpolation: 255 and 65535 become exactly 1.
    EXPECT_EQ((byWeight<ChannelF32, ChannelF32, ChannelF32, ChannelU8>(255, 7.0f, 0.25f)), 0.25f);
    EXPECT_EQ((byWeight<ChannelF32, ChannelF32, ChannelF32, ChannelU16>(65535, 7.0f, 0.25f)), 0.25f);
    EXPECT_EQ((byWeight<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(0.0f, 0.75f, 0.25f)), 0.75f);
    // As with the mask forms, weight 0 still multiplies the other source, and 0 times infinity is
    // NaN.
    EXPECT_TRUE(std::isnan(byWeight<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(0.0f, 0.75f, kInf)));
    EXPECT_TRUE(std::isnan(byWeight<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(kNaN, 0.75f, 0.25f)));
    EXPECT_EQ((byWeight<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(2.0f, 0.0f, 0.5f)), 1.0f);  // extrapolates
    // Float samples into 8 bits.
    EXPECT_EQ((byWeight<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(0, scaledTo(128.5f, 255), 0)), 128);
    // Together with 128.5 above this shows ties going to even rather than up: 128.5 gives 128 and
    // 129.5 gives 130.
    EXPECT_EQ((byWeight<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(0, scaledTo(129.5f, 255), 0)), 130);
    EXPECT_EQ((byWeight<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(0, 0.5f, 0)), 128);
    EXPECT_EQ((byWeight<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(0, 1.0f, 0)), 255);
    EXPECT_EQ((byWeight<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(0, -1.0f / 255, 0)), 255);
    // 129 · 255 = 32895 is past the int16 limit and is held at 32767, low byte 255.
    EXPECT_EQ((byWeight<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(0, 129.0f, 0)), 255);
    EXPECT_EQ((byWeight<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(0, kNaN, 0)), 0);
    EXPECT_EQ((byWeight<ChannelU16, ChannelF32, ChannelU16, ChannelU16>(0, 0.5f, 0)), 32768);
    EXPECT_EQ((byWeight<ChannelU16, ChannelF32, ChannelU16, ChannelU16>(0, 1.0f, 0)), 65535);
}

// Through the kernel objects: the SSE2 forms agree with the scalar loops bit for bit whenever
// every operand is an integer, over whole tiles of random samples (mode 1: by mask, mode 0: by
// mask and opacity, mode 2: one weight).
TEST(LerpKernels, IntegerOperandsAgreeWithTheScalarLoopsExactly)
{
    std::mt19937 rng(4050);
    // The index counts through the four type slots with three codes each; comboCode picks out the
    // code of one slot.
    forEachIndex<81>([&](auto idx) {
        constexpr int T1 = comboCode(idx.value, 0, 4), T2 = comboCode(idx.value, 1, 4);
        constexpr int T3 = comboCode(idx.value, 2, 4), T4 = comboCode(idx.value, 3, 4);
        // Combinations with a float in any slot, the destination included, are dropped at compile
        // time, which leaves 2 · 2 · 2 · 2 = 16 of the 81.
        if constexpr (T2 != ChannelF32 && T3 != ChannelF32 && T4 != ChannelF32 && T1 != ChannelF32) {
            TileBuffer<S<T2>> a;
            TileBuffer<S<T3>> b;
            TileBuffer<S<T4>> m;
            // The operands are drawn once per combination, so every mode and opacity, and both
            // runs of each, see the same samples.
            fillAllRandom(rng, Range::Nominal, a, b, m);
            for (int mode = 0; mode <= 2; ++mode) {
                for (float op : {1.0f, 0.3f, 0.7f}) {
                    TileBuffer<S<T1>> ds, dv;
                    const ISize size(4096, 1);
                    {
                        // The cap to the scalar loops lasts until the end of these braces. The
                        // second kernel has to stay outside them, or both runs would take the same
                        // path and the comparison would prove nothing.
                        SimdCap cap(0);
                        DataProcessing_ipol3<T1, T2, T3, T4> k;
                        k.setOpacity(op);
                        // Set by hand after setOpacity, so each mode runs with each opacity
                        // whatever the two would normally imply.
                        k.mode = mode;
                        k.process(ds.tile, a.tile, b.tile, m.tile, &size, 0);
                    }
                    // A separate kernel with the same settings, so nothing the first run left in
                    // its object can reach this one.
                    DataProcessing_ipol3<T1, T2, T3, T4> k;
                    k.setOpacity(op);
                    k.mode = mode;
                    k.process(dv.tile, a.tile, b.tile, m.tile, &size, 0);
                    for (int i = 0; i < 4096; ++i)
                        ASSERT_EQ(ds[i], dv[i]) << "ipol3<" << typeName<T1>() << "," << typeName<T2>() << ","
                                                << typeName<T3>() << "," << typeName<T4>() << "> mode " << mode
                                                << " op " << op << " element " << i << " inputs " << show(a[i]) << " "
                                                << show(b[i]) << " " << show(m[i]);
                }
            }
        }
    });
}
