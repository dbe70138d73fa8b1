// Over kernels into float tiles: every member against an independent model of the per-element
// rule, on tiles that mix groups of all-zero alphas, partly zero alphas, full colours and wide
// floats, and the hand-checked cases of the rule.

#include "kernel_test_support.h"

#include "processing/detail/SimdDispatch.h"

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

template <typename T> float fraction(T v)
{
    return conv<float>(v, Rounding::NearestEven);
}

// The rule, element by element: R = (A1 + A2) − A1·A2; x1 where R is zero; N / R where
// N = (X1·A1)·(1 − A2) + X2·A2 is below R; 1.0 otherwise.
template <typename C1, typename C2, typename M> float overModel(C1 x1, C1 a1, C2 x2, M a2)
{
    const float b = fraction(a1), s = fraction(a2);
    const float sum = b + s;
    const float prod = b * s;
    const float r = sum - prod;
    if (r == 0.0f)
        return fraction(x1);
    const float p = fraction(x1) * b;
    const float t = 1.0f - s;
    const float n = p * t + fraction(x2) * s;
    return n < r ? n / r : 1.0f;
}

template <int X1, int X2, int A2> float runOver(S<X1> x1, S<X1> a1, S<X2> x2, S<A2> a2)
{
    TileBuffer<float> d;
    TileBuffer<S<X1>> u, ua;
    TileBuffer<S<X2>> v;
    TileBuffer<S<A2>> va;
    for (int i = 0; i < 4096; ++i)
        u[i] = x1, ua[i] = a1, v[i] = x2, va[i] = a2;
    const ISize size(16, 1);
    sse2KernelThunk<&blendOverSSE2<ChannelF32, X1, X2, A2>>(&size, d.tile, u.tile, ua.tile, v.tile, va.tile);
    for (int i = 1; i < 16; ++i)
        EXPECT_TRUE(sameSample(d[i], d[0]));
    return d[0];
}

// Fills the operands group by group: all alphas zero, some alphas zero, full colours with random
// alphas, or random samples (wide floats included).
template <typename C1, typename C2, typename M>
void fillGroups(std::mt19937& rng, TileBuffer<C1>& x1, TileBuffer<C1>& a1, TileBuffer<C2>& x2, TileBuffer<M>& a2)
{
    for (int g = 0; g < 4096; g += 16) {
        const int kind = std::uniform_int_distribution<int>(0, 5)(rng);
        for (int i = g; i < g + 16; ++i) {
            x1[i] = randomSample<C1>(rng, Range::Wide);
            a1[i] = randomSample<C1>(rng, Range::Wide);
            x2[i] = randomSample<C2>(rng, Range::Wide);
            a2[i] = randomSample<M>(rng, Range::Wide);
            const bool zero = kind == 0 || (kind == 1 && std::uniform_int_distribution<int>(0, 2)(rng) == 0);
            if (zero) {
                a1[i] = C1(0);
                a2[i] = std::uniform_int_distribution<int>(0, 1)(rng) ? M(0) : M(-0.0f);
            }
            if (kind == 2)
                x1[i] = full<C1>(), x2[i] = full<C2>();
        }
    }
}

} // namespace

TEST(OverKernel, EveryMemberFollowsTheRule)
{
    std::mt19937 rng(4020);
    int members = 0;
    forEachIndex<27>([&](auto idx) {
        constexpr int X1 = comboCode(idx.value, 0, 3), X2 = comboCode(idx.value, 1, 3), A2 = comboCode(idx.value, 2, 3);
        {
            ++members;
            using C1 = S<X1>;
            using C2 = S<X2>;
            using M = S<A2>;
            for (const Block& blk : testBlocks()) {
                if (blk.w < 16 || blk.w % 16 != 0 || blk.h < 1)
                    continue;
                TileBuffer<C1> x1(blk.misalign), a1(blk.misalign);
                TileBuffer<C2> x2(blk.misalign);
                TileBuffer<M> a2(blk.misalign);
                fillGroups(rng, x1, a1, x2, a2);
                const std::string what = kernelName<ChannelF32, X1, X2, A2>("blendOverSSE2");
                if (!checkBlock<float>(
                        blk, what,
                        [](float* d, const C1* u, const C1* ua, const C2* v, const M* va, const ISize* size) {
                            sse2KernelThunk<&blendOverSSE2<ChannelF32, X1, X2, A2>>(size, d, u, ua, v, va);
                        },
                        [](int i, const C1* u, const C1* ua, const C2* v, const M* va) {
                            return overModel(u[i], ua[i], v[i], va[i]);
                        },
                        x1, a1, x2, a2))
                    return;
            }
        }
    });
    EXPECT_EQ(members, 27);
}

TEST(OverKernel, HandCheckedValues)
{
    // Both alphas zero: the lower colour as a float.
    EXPECT_EQ((runOver<ChannelU8, ChannelU16, ChannelU8>(255, 0, 1000, 0)), 1.0f);
    EXPECT_EQ((runOver<ChannelU8, ChannelU16, ChannelU8>(128, 0, 1000, 0)), 0.50196081f);
    EXPECT_EQ((runOver<ChannelU16, ChannelU16, ChannelU16>(65535, 0, 7, 0)), 1.0f);
    // −0 counts as a zero alpha; a NaN x1 shows only where the result alpha is zero.
    EXPECT_EQ((runOver<ChannelF32, ChannelF32, ChannelF32>(0.25f, -0.0f, 0.9f, -0.0f)), 0.25f);
    EXPECT_TRUE(std::isnan(runOver<ChannelF32, ChannelF32, ChannelF32>(std::nanf(""), 0.0f, 0.9f, 0.0f)));
    EXPECT_EQ((runOver<ChannelF32, ChannelF32, ChannelF32>(std::nanf(""), 0.5f, 0.9f, 0.5f)), 1.0f);
    // Lower alpha 0: X2·A2 / A2, which is 1.0 exactly for a full 8-bit x2.
    EXPECT_EQ((runOver<ChannelU16, ChannelU8, ChannelU8>(12345, 0, 255, 77)), 1.0f);
    EXPECT_NEAR((runOver<ChannelU16, ChannelU16, ChannelU8>(12345, 0, 30000, 77)), 30000.0f / 65535, 1e-6);
    // Full colours: the quotient would be 1.0000001; the kernel stores 1.0.
    EXPECT_EQ((runOver<ChannelF32, ChannelF32, ChannelF32>(1.0f, 0.5f, 1.0f, 0.2f)), 1.0f);
    // Colours above 1 are limited: R = 0.5, N = 1.0.
    EXPECT_EQ((runOver<ChannelF32, ChannelF32, ChannelF32>(2.0f, 0.5f, 0.3f, 0.0f)), 1.0f);
    // NaN alphas, and a NaN x2 where R is not zero, give 1.0.
    EXPECT_EQ((runOver<ChannelF32, ChannelF32, ChannelF32>(0.5f, std::nanf(""), 0.5f, 0.5f)), 1.0f);
    EXPECT_EQ((runOver<ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.5f, 0.5f, std::nanf(""))), 1.0f);
    EXPECT_EQ((runOver<ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.5f, std::nanf(""), 0.5f)), 1.0f);
    // A plain over: x2 = 0.75 at alpha 0.5 over x1 = 0.25 at alpha 1.
    EXPECT_EQ((runOver<ChannelF32, ChannelF32, ChannelF32>(0.25f, 1.0f, 0.75f, 0.5f)), 0.5f);
    // A full upper alpha gives x2 whatever lies under it.
    EXPECT_EQ((runOver<ChannelU16, ChannelU16, ChannelU8>(100, 40000, 30000, 255)), 30000 * k16());
}

TEST(OverKernel, ZeroAlphaLanesTakeTheLowerColourInsideAMixedGroup)
{
    TileBuffer<float> d;
    TileBuffer<uint16_t> x1, a1;
    TileBuffer<float> x2, a2;
    for (int i = 0; i < 16; ++i) {
        x1[i] = uint16_t(1000 * i);
        a1[i] = i % 3 == 0 ? 0 : 30000;
        x2[i] = 0.75f;
        a2[i] = i % 3 == 0 ? 0.0f : 0.5f;
    }
    const ISize size(16, 1);
    sse2KernelThunk<&blendOverSSE2<ChannelF32, ChannelU16, ChannelF32, ChannelF32>>(&size, d.tile, x1.tile, a1.tile,
                                                                                    x2.tile, a2.tile);
    for (int i = 0; i < 16; ++i) {
        if (i % 3 == 0)
            EXPECT_EQ(d[i], float(1000 * i) * k16()) << i;
        else
            EXPECT_EQ(d[i], overModel(x1[i], a1[i], x2[i], a2[i])) << i;
    }
}
