// Alpha blend kernels: opacity state, classification, hand-checked values and every type
// combination and path against an independent model of the formula, scalar and SSE2.

#include "kernel_models.h"

#include "foundation/CpuFeatures.h"
#include "processing/AlphaBlendAvx2.h"
#include "processing/AlphaBlendSSE2.h"
#include "processing/AlphaBlendUniformU8.h"
#include "processing/DataProcessing_alpha_blend.h"
#include "processing/ProcessingFactories.h"
#include "processing/detail/SimdDispatch.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <utility>
#include <vector>

using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// The kernel takes its SIMD choice while it is constructed: cap is a local, gone once this
// function returns, and process runs later in the caller. Building k before cap, or moving the cap
// to the caller, would change which path the tests exercise. Opacity goes through setOpacity, so
// the kernel works with the clamped value.
template <int T1, int T2, int T3>
DataProcessing_alpha_blend<T1, T2, T3> makeKernel(bool simd, float op)
{
    SimdCap cap(simd ? -1 : 0);
    DataProcessing_alpha_blend<T1, T2, T3> k;
    k.setOpacity(op);
    return k;
}

// One kernel run on a block in mode m.
template <int T1, int T2, int T3>
S<T1> runOne(bool simd, int m, float op, S<T2> a, S<T3> b, int width)
{
    auto k = makeKernel<T1, T2, T3>(simd, op);
    TileBuffer<S<T1>> d;
    TileBuffer<S<T2>> s1;
    TileBuffer<S<T3>> s2;
    // Both tiles are filled whole, so source 2 really is uniform, as modes 1 and 3 assume,
    // whatever the width.
    for (int i = 0; i < 4096; ++i)
        s1[i] = a, s2[i] = b;
    const ISize size(width, 1);
    k.mode = m;
    k.process(d.tile, s1.tile, s2.tile, &size, 0);
    // process puts mode back to 0 when it is done. A kernel that is run again therefore needs its
    // mode set, or classify called, before each run.
    EXPECT_EQ(k.mode, 0);
    return d[0];
}

} // namespace

// opacity keeps the number as it was set, while workOpacity holds it clamped to 0…1.
// classifiesEveryTile follows the clamped value: 1.5 counts as 1 and −0.2 as 0, and at both ends
// it is true, because there opacity alone can make the result equal to one of the sources.
TEST(AlphaBlendKernel, OpacityStateFollowsClamp)
{
    DataProcessing_alpha_blend<ChannelU8, ChannelU8, ChannelU8> k;
    EXPECT_EQ(k.opacity, 1.0f);
    EXPECT_EQ(k.workOpacity, 1.0f);
    EXPECT_TRUE(k.classifiesEveryTile());
    EXPECT_FALSE(k.complement);
    k.setOpacity(1.5f);
    EXPECT_EQ(k.opacity, 1.5f);
    EXPECT_EQ(k.workOpacity, 1.0f);
    EXPECT_TRUE(k.classifiesEveryTile());
    k.setOpacity(0.5f);
    EXPECT_FALSE(k.classifiesEveryTile());
    k.setOpacity(-0.2f);
    EXPECT_EQ(k.opacity, -0.2f);
    EXPECT_EQ(k.workOpacity, 0.0f);
    EXPECT_TRUE(k.classifiesEveryTile());
    // Index 0 is the destination, 1 and 2 are the sources. An index outside that range, on either
    // side, gives 0.
    for (int i = -1; i <= 4; ++i)
        EXPECT_EQ(k.argumentType(i), (i >= 0 && i < 3) ? ChannelU8 : 0) << i;
    DataProcessing_alpha_blend<ChannelF32, ChannelU16, ChannelU8> mixed;
    EXPECT_EQ(mixed.argumentType(0), ChannelF32);
    EXPECT_EQ(mixed.argumentType(1), ChannelU16);
    EXPECT_EQ(mixed.argumentType(2), ChannelU8);
}

// Result 1 means that source 1 is the answer (opacity 0, source 1 full or source 2 zero), and 2
// that source 2 is. −1 appears where both sources are uniform but neither is the answer, and 0
// where elements must be computed. Mode 1 goes with a uniform source 2, mode 2 with opacity 1,
// mode 3 with a zero source 1 over a uniform source 2, mode 4 with a zero source 1 over a varying
// one, and mode 0 with the rest.
TEST(AlphaBlendKernel, ClassifyChoosesThePath)
{
    struct Case {
        float op;
        int u1, u2;  // -1: not uniform
        int result, mode;
    };
    const Case cases[] = {
        {0.0f, -1, -1, 1, 0},    {0.0f, 0, 200, 1, 0},   {0.5f, 255, -1, 1, 0},  {0.5f, 255, 0, 1, 0},
        {0.5f, 0, 200, -1, 3},   {1.0f, 0, 200, 2, 0},   {0.5f, 0, 0, 2, 0},     {0.5f, 0, -1, 0, 4},
        {1.0f, -1, -1, 0, 2},    {0.5f, -1, -1, 0, 0},   {0.5f, -1, 0, 1, 0},    {1.0f, -1, 255, 2, 0},
        {0.5f, -1, 255, 0, 1},   {0.5f, 100, 255, -1, 1}, {0.5f, 100, -1, 0, 0}, {1.0f, 100, -1, 0, 2},
        {0.3f, -1, 128, 0, 1},
    };
    for (const Case& c : cases) {
        // A new kernel for each case, so that the mode checked comes from this classify call and
        // not from the case before.
        DataProcessing_alpha_blend<ChannelU8, ChannelU8, ChannelU8> k;
        k.setOpacity(c.op);
        // For −1 the cast gives 255, but that value is not used: classify gets a null pointer,
        // which is how a source that is not uniform is passed.
        const uint8_t v1 = uint8_t(c.u1), v2 = uint8_t(c.u2);
        const int r = k.classify(c.u1 < 0 ? nullptr : &v1, c.u2 < 0 ? nullptr : &v2);
        EXPECT_EQ(r, c.result) << c.op << " " << c.u1 << " " << c.u2;
        EXPECT_EQ(k.mode, c.mode) << c.op << " " << c.u1 << " " << c.u2;
    }
    // Full and zero are judged in each source's own type; float equality is exact.
    DataProcessing_alpha_blend<ChannelU8, ChannelU16, ChannelF32> k;
    k.setOpacity(0.5f);
    const uint16_t zero16 = 0, full16 = 65535;
    // nearlyFull is the largest float below 1. A comparison with any tolerance would take it for
    // full and return 2 at opacity 1, where 0 with mode 1 is expected.
    const float f = 1.0f, nearlyFull = 0.99999994f;
    EXPECT_EQ(k.classify(&full16, nullptr), 1);
    EXPECT_EQ(k.classify(&zero16, &f), -1);
    EXPECT_EQ(k.mode, 3);
    k.setOpacity(1.0f);
    EXPECT_EQ(k.classify(nullptr, &f), 2);
    EXPECT_EQ(k.classify(nullptr, &nearlyFull), 0);
    EXPECT_EQ(k.mode, 1);
}

// The values follow a + w − a·w on samples scaled to 0…1, with w = opacity · b. For 8-bit 128 and
// 128 at opacity 1 that is 256 − 128·128/255 = 191.75, so 192. For 100 and 200 at 0.5, w is 100
// and the result 200 − 39.2 = 160.8, so 161.
TEST(AlphaBlendKernel, HandCheckedValues)
{
    // Scalar path (1×1 block) and SSE2 path (16-wide block).
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(false, 2, 1.0f, 128, 128, 1)), 192);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(true, 2, 1.0f, 128, 128, 16)), 192);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(false, 0, 0.5f, 100, 200, 1)), 161);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(true, 0, 0.5f, 100, 200, 16)), 161);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(false, 3, 0.5f, 0, 200, 1)), 100);
    // 65536 − 32768·32768/65535 = 49151.75, which rounds to 49152.
    EXPECT_EQ((runOne<ChannelU16, ChannelU16, ChannelU16>(false, 2, 1.0f, 32768, 32768, 1)), 49152);
    EXPECT_EQ((runOne<ChannelF32, ChannelF32, ChannelF32>(false, 2, 1.0f, 0.5f, 0.5f, 1)), 0.75f);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU16>(false, 3, 0.5f, 0, 65535, 1)), 127);
    // y = 108.5 exactly: the scalar loop adds one half, the SSE2 form rounds to even.
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(false, 0, 0.7f, 0, 155, 1)), 109);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(true, 0, 0.7f, 0, 155, 16)), 108);
    // Mode 1 weights once per block (rounded to the alpha's type), the SSE2 form per element.
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(false, 1, 0.7f, 9, 119, 1)), 90);
    // The unrounded weight 0.7 · 119 = 83.3 gives 92.3 − 2.94 = 89.36, so 89. The scalar 90 comes
    // from a weight already rounded up to 84: 93 − 2.96 = 90.04.
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(true, 1, 0.7f, 9, 119, 16)), 89);
    EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8>(false, 1, 0.7f, 1, 184, 1)), 33280);
    // In 8-bit steps the weight is 128.8 here and 129 in the scalar loop. On the 16-bit scale the
    // difference shows fully: 129.295 · 257 = 33229 against 129.494 · 257 = 33280.
    EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8>(true, 1, 0.7f, 1, 184, 16)), 33229);
    // Mode 4: 0.7 × 255 = 178.5 gives o8 179 (scalar) or 178 (SSE2).
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(false, 4, 0.7f, 0, 72, 1)), 51);
    // 178 · 72 / 255 = 50.26 gives 50, while the scalar 179 · 72 / 255 = 50.54 gives 51.
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(true, 4, 0.7f, 0, 72, 16)), 50);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(true, 4, 0.5f, 0, 200, 16)), 100);
    // The 8-bit result before rounding is 160.784. It is rounded once, on the destination's scale:
    // 160.784 · 257 = 41321.6, so 41322 and not 161 · 257.
    EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8>(true, 0, 0.5f, 100, 200, 16)), 41322);
    EXPECT_EQ((runOne<ChannelF32, ChannelF32, ChannelF32>(true, 0, 0.5f, 0.25f, 0.5f, 16)), 0.4375f);
    // Out-of-range floats wrap instead of clamping.
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelF32>(true, 2, 1.0f, 2.0f, 0.5f, 16)), 126);
    // 2 + 0.5 − 1 = 1.5, and 1.5 · 255 = 382.5. Half-up gives 383 and low byte 127, nearest-even
    // gives 382 and low byte 126.
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelF32>(false, 2, 1.0f, 2.0f, 0.5f, 1)), 127);
    // −0.003 · 255 = −0.765 rounds to −1, whose low byte is 255. The scalar loop adds one half
    // first and truncates −0.265 to 0.
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelF32>(true, 0, 0.5f, -0.003f, 0.0f, 16)), 255);
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelF32>(false, 0, 0.5f, -0.003f, 0.0f, 1)), 0);
    // SSE2 converts NaN to the integer 0x80000000, whose low byte is 0. A float destination has no
    // such conversion and keeps the NaN.
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelF32>(true, 0, 0.5f, std::nanf(""), 0.5f, 16)), 0);
    EXPECT_TRUE(std::isnan(runOne<ChannelF32, ChannelF32, ChannelF32>(true, 0, 0.5f, std::nanf(""), 0.5f, 16)));
    // Opacity 1.7 behaves as 1: 8-bit 0 under 255 gives 255, not the wrapped 126.
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8>(true, 0, 1.7f, 0, 255, 16)), 255);
}

// Every combination, every path, random blocks of every shape: the scalar loops equal the model
// with half-up rounding, the SSE2 forms the model with nearest-even rounding, and for samples in
// 0…1 the two paths stay within the documented distance.
TEST(AlphaBlendKernel, AllCombinationsMatchTheModel)
{
    std::mt19937 rng(1234);
    const float opacities[] = {0.5f, 0.7f, 0.3f, 0.25f, 1.0f};
    // 27 is 3 · 3 · 3: one index for each choice of destination, source 1 and source 2 type. The
    // types must be constants, so the index arrives as a type and not as a run-time number.
    forEachIndex<27>([&](auto idx) {
        constexpr int T1 = comboCode(idx.value, 0, 3), T2 = comboCode(idx.value, 1, 3), T3 = comboCode(idx.value, 2, 3);
        using D = S<T1>;
        using A = S<T2>;
        using B = S<T3>;
        for (int m = 0; m <= 4; ++m) {
            for (float op : opacities) {
                // Pairs mode 2 with opacity 1 and the other modes with the four opacities below 1.
                // Mode 2 leaves the opacity out of the formula, so with any other value the model
                // and the kernel would be computing different things.
                if ((m == 2) != (op == 1.0f))
                    continue;
                const bool ok = forRandomBlocks<A, B>(rng, [&](const Block& blk, TileBuffer<A>& a, TileBuffer<B>& b) {
                    for (bool simd : {false, true}) {
                        auto k = makeKernel<T1, T2, T3>(simd, op);
                        // Mode 3 has no SSE2 form.
                        const Rounding r = blockRounding(simd && m != 3, blk);
                        const std::string what = kernelName<T1, T2, T3>("alpha_blend") + " mode " + std::to_string(m) +
                                                 " op " + std::to_string(op) + (simd ? " sse2" : " scalar");
                        if (!checkBlock<D>(
                                blk, what,
                                [&](D* d, const A* x, const B* y, const ISize* size) {
                                    // Set inside the run because process resets it to 0. Set once
                                    // outside, a second run of the same kernel would take the
                                    // general path.
                                    k.mode = m;
                                    k.process(d, x, y, size, 0);
                                },
                                [&](int i, const A* x, const B* y) {
                                    // The model gets the block's first source 2 sample beside the
                                    // current one, since a path that treats source 2 as uniform
                                    // weights it once for the block.
                                    return alphaModel<T1, T2, T3>(m, op, x[i], y[i], y[0], r);
                                },
                                a, b))
                            return false;
                    }
                    return true;
                });
                // One mismatch ends this type combination, which keeps a broken kernel from
                // flooding the log with failures.
                if (!ok)
                    return;
            }
        }
    });
}

TEST(AlphaBlendKernel, PathsAgreeWithinOneStepForNominalSamples)
{
    std::mt19937 rng(99);
    forEachIndex<27>([&](auto idx) {
        constexpr int T1 = comboCode(idx.value, 0, 3), T2 = comboCode(idx.value, 1, 3), T3 = comboCode(idx.value, 2, 3);
        using D = S<T1>;
        TileBuffer<S<T2>> a;
        TileBuffer<S<T3>> b;
        fillRandom(a, rng, Range::Nominal);
        fillRandom(b, rng, Range::Nominal);
        // Mode 3 is left out: it has no SSE2 form, so both kernels would run the same loop.
        for (int m : {0, 1, 2, 4}) {
            const float op = m == 2 ? 1.0f : 0.7f;
            if (m == 1)  // a uniform source 2
                std::fill(b.tile, b.tile + 4096, b[0]);
            auto scalar = makeKernel<T1, T2, T3>(false, op);
            auto sse = makeKernel<T1, T2, T3>(true, op);
            TileBuffer<D> ds, dv;
            const ISize size(4096, 1);
            scalar.mode = m;
            scalar.process(ds.tile, a.tile, b.tile, &size, 0);
            sse.mode = m;
            sse.process(dv.tile, a.tile, b.tile, &size, 0);
            // One step of the destination; a mode-1 weight quantised to 8 bits can move a 16-bit or
            // float destination by one 8-bit step.
            double bound = std::is_same_v<D, float> ? 0.0 : 1.0;
            // Modes 1 and 4 round a weight or the opacity to source 2's type, so the bound is one
            // step of that type seen in the destination: 257 for 8 bits in a 16-bit destination
            // (65535 / 255), 1/255 in a float one. A float source 2 keeps the tighter bound.
            if (m == 1 || m == 4) {
                if constexpr (T3 == ChannelU8)
                    bound = std::is_same_v<D, uint16_t> ? 257.0 : (std::is_same_v<D, float> ? 1.0 / 255 : 1.0);
                else if constexpr (T3 == ChannelU16)
                    bound = std::is_same_v<D, float> ? 1.0 / 65535 : 1.0;
            }
            for (int i = 0; i < 4096; ++i) {
                const double diff = std::fabs(double(ds[i]) - double(dv[i]));
                // The factor absorbs rounding in bounds such as 1/255. With a bound of 0, the 1e-7
                // admits one float step just below 1 (about 6e-8) but not two.
                if (diff > bound * 1.0001 + 1e-7) {
                    ADD_FAILURE() << "alpha_blend<" << typeName<T1>() << "," << typeName<T2>() << "," << typeName<T3>()
                                  << "> mode " << m << " element " << i << " scalar " << show(ds[i]) << " sse2 "
                                  << show(dv[i]) << " inputs " << show(a[i]) << " " << show(b[i]);
                    return;
                }
            }
        }
    });
}

TEST(AlphaBlendKernel, SseFormIgnoresAlignment)
{
    // The same values through aligned (streaming) and misaligned rows.
    std::mt19937 rng(5);
    TileBuffer<uint8_t> a0(0), b0(0), a1(1), b1(3);
    fillRandom(a0, rng, Range::Nominal);
    fillRandom(b0, rng, Range::Nominal);
    // The samples must be equal element by element, so that the address is the one thing that
    // differs between the two runs.
    std::copy(a0.tile, a0.tile + 4096, a1.tile);
    std::copy(b0.tile, b0.tile + 4096, b1.tile);
    TileBuffer<float> d0(0), d1(2);
    const ISize size(48, 64);
    alphaBlendSSE2<ChannelF32, ChannelU8, ChannelU8>(&size, 16, 0.6f, d0.tile, a0.tile, b0.tile);
    alphaBlendSSE2<ChannelF32, ChannelU8, ChannelU8>(&size, 16, 0.6f, d1.tile, a1.tile, b1.tile);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_TRUE(sameSample(d0[y * 64 + x], d1[y * 64 + x])) << x << "," << y;
}

// The 8-bit AVX2 form against the SSE2 form: every pair of alphas at opacities in range, beyond it
// and NaN, whole tiles and blocks whose last 16 columns go to the SSE2 form, misaligned rows.
TEST(AlphaBlendKernel, Avx2FormGivesTheSse2Bytes)
{
    // The AVX2 form is called directly below, without a dispatcher to hold it back, and would stop
    // the program on a processor that lacks those instructions.
    if (!Orvex::cpuHasAVX2())
        GTEST_SKIP() << "no AVX2";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float op : {1.0f, 0.6f, 0.5f, 0.3333333f, 1.0f / 255, 0.0f, 1.5f, -0.25f, nan}) {
        // Sixteen tiles of 4096 count through all 65536 pairs, a from the high byte and b from the
        // low one. Tile 1, element 5 is 4101, so a = 16 and b = 5.
        for (int tile = 0; tile < 16; ++tile) {
            TileBuffer<uint8_t> a(1), b(2), want, got(3);
            for (int e = 0; e < 4096; ++e) {
                a[e] = uint8_t((tile * 4096 + e) >> 8);
                b[e] = uint8_t(e);
            }
            // Only the whole-tile size meets every pair. The narrower blocks leave columns of each
            // 64-element row out, and those are not compared.
            for (const ISize size : {ISize(4096, 1), ISize(48, 64), ISize(16, 3)}) {
                alphaBlendSSE2<ChannelU8, ChannelU8, ChannelU8>(&size, 16, op, want.tile, a.tile, b.tile);
                alphaBlendU8Avx2(&size, op, got.tile, a.tile, b.tile);
                for (int y = 0; y < size.height; ++y)
                    for (int x = 0; x < size.width; ++x)
                        ASSERT_EQ(got[y * 64 + x], want[y * 64 + x])
                            << "op " << op << " a " << int(a[y * 64 + x]) << " b " << int(b[y * 64 + x]);
            }
        }
    }
}

// A uniform source 2 (mode 1) goes through a line fitted to the float form's 256 results: for every
// source 2 value at opacities across the range, the kernel's bytes over a whole tile, and the
// rows of each form of line (16-bit and 32-bit lanes), SSE2 and AVX2, over blocks with a last 16
// columns, are the float form's, for every alpha underneath. Results that no line gives are
// refused.
TEST(AlphaBlendKernel, UniformSourceTwoGivesTheFloatFormsBytes)
{
    std::vector<float> ops = {1.0f, 0.6f, 0.5f, 0.3333333f, 1.0f / 255, 1e-4f, 1e-6f, 0.999f};
    for (int j = 2; j < 255; j += 7)
        ops.push_back(float(j) / 255.0f);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> anyOpacity(0.0f, 1.0f);
    for (int i = 0; i < 12; ++i)
        ops.push_back(anyOpacity(rng));
    int fitted = 0, narrow = 0, total = 0;
    // 57 opacities (8 listed, 37 from the steps of 7, 12 random) with 256 source 2 values make
    // 14592 rounds.
    for (float op : ops)
        for (int b = 0; b < 256; ++b) {
            TileBuffer<uint8_t> a(1), s2, want, got(2);
            for (int e = 0; e < 4096; ++e) {
                // 7 is odd, so e · 7 runs through all 256 bytes in any 256 consecutive elements.
                // An even factor would skip alphas and leave entries of results unset.
                a[e] = uint8_t(e * 7 + b);
                s2[e] = uint8_t(b);
            }
            const ISize tile(4096, 1);
            alphaBlendSSE2<ChannelU8, ChannelU8, ChannelU8>(&tile, 16, op, want.tile, a.tile, s2.tile);
            // Compared before any fitting, so the kernel's bytes must be right also for results
            // that no line gives.
            auto k = makeKernel<ChannelU8, ChannelU8, ChannelU8>(true, op);
            k.mode = 1;
            k.process(got.tile, a.tile, s2.tile, &tile, 0);
            for (int e = 0; e < 4096; ++e)
                ASSERT_EQ(got[e], want[e]) << "op " << op << " b " << b << " a " << int(a[e]);

            uint8_t results[256];  // a = e · 7 + b meets every value
            for (int e = 0; e < 4096; ++e)
                results[a[e]] = want[e];
            ++total;
            UniformAlphaLine any;
            if (fitUniformAlphaLine(results, any))
                ++fitted;
            // Each fit is tried by itself, so the wide rows are exercised even where a narrow line
            // exists.
            for (bool (*fit)(const uint8_t*, UniformAlphaLine&) : {&fitNarrowAlphaLine, &fitWideAlphaLine}) {
                UniformAlphaLine line;
                if (!fit(results, line))
                    continue;
                narrow += line.narrow;
                const ISize block(48, 64);
                using Rows = void (*)(const ISize*, const UniformAlphaLine&, uint8_t*, const uint8_t*);
                const std::pair<Rows, const char*> forms[] = {{&uniformAlphaRowsSse2, "sse2"},
                                                              {&uniformAlphaRowsAvx2, "avx2"}};
                for (const auto& [rows, name] : forms) {
                    if (rows == &uniformAlphaRowsAvx2 && !Orvex::cpuHasAVX2())
                        continue;
                    // Clears the bytes of the form before, which are the expected ones. Without
                    // this, rows that wrote nothing would still pass.
                    std::fill(got.tile, got.tile + 4096, uint8_t(0));
                    rows(&block, line, got.tile, a.tile);
                    // want came from one row of 4096, yet the indices agree, because rows in a
                    // tile are 64 elements apart.
                    for (int y = 0; y < 64; ++y)
                        for (int x = 0; x < 48; ++x)
                            ASSERT_EQ(got[y * 64 + x], want[y * 64 + x])
                                << name << ", narrow " << line.narrow << ", op " << op << " b " << b;
                }
            }
        }
    // Refused fits are skipped above, so these counts keep the test from passing with hardly a
    // line tried. Both need more than 13132 of the 14592 rounds.
    EXPECT_GT(fitted, total * 9 / 10);
    EXPECT_GT(narrow, total * 9 / 10);

    uint8_t bent[256];
    // Slope 1 up to 127, then one half: 128 gives 127 and 255 gives 191. No single line rounds to
    // both parts.
    for (int e = 0; e < 256; ++e)
        bent[e] = uint8_t(e < 128 ? e : 127 + (e - 127) / 2);
    UniformAlphaLine line;
    EXPECT_FALSE(fitUniformAlphaLine(bent, line));
}

TEST(AlphaBlendKernel, FactoryMakesEveryCombination)
{
    for (int d : kKernelTypes)
        for (int a : kKernelTypes)
            for (int b : kKernelTypes) {
                auto k = createAlphaBlendProcessing(d, a, b);
                ASSERT_TRUE(k);
                // The returned pointer is the one owner; a higher count would keep the kernel
                // alive after k is gone.
                EXPECT_EQ(k->refCount(), 1);
                EXPECT_EQ(k->opacity, 1.0f);
                EXPECT_TRUE(k->classifiesEveryTile());
                EXPECT_EQ(k->argumentType(0), d);
                EXPECT_EQ(k->argumentType(1), a);
                EXPECT_EQ(k->argumentType(2), b);
            }
}

TEST(AlphaBlendKernel, DispatchWrappersTakeOnlyWidthsOfSixteens)
{
    TileBuffer<uint8_t> d, a, b;
    // 7 marks untouched elements. The blend of 0 and 255 gives 255 at opacity 1 and 128 at 0.5, so
    // any write shows.
    for (int i = 0; i < 4096; ++i)
        d[i] = 7, a[i] = 0, b[i] = 255;
    for (int w : {0, 1, 24, 63}) {
        const ISize size(w, 3);
        EXPECT_FALSE((tryAlphaBlendRowsSimd<ChannelU8, ChannelU8, ChannelU8>(kernelSimdAvailable(), &size, 1.0f, d.tile,
                                                                             a.tile, b.tile)))
            << w;
        EXPECT_FALSE((tryScaleRowsSimd<ChannelU8, ChannelU8>(kernelSimdAvailable(), &size, 1.0f, d.tile, b.tile))) << w;
    }
    EXPECT_EQ(d[0], 7);
    {
        // kernelSimdAvailable is asked while the cap is in force, so even the acceptable width 16
        // is refused and the caller is left to its scalar loop.
        SimdCap cap(0);
        const ISize size(16, 1);
        EXPECT_FALSE((tryAlphaBlendRowsSimd<ChannelU8, ChannelU8, ChannelU8>(kernelSimdAvailable(), &size, 1.0f, d.tile,
                                                                             a.tile, b.tile)));
        EXPECT_EQ(d[0], 7);
    }
    // Width 16 from element 8 of two rows; nothing right of it or below is touched.
    const ISize size(16, 2);
    EXPECT_TRUE((tryAlphaBlendRowsSimd<ChannelU8, ChannelU8, ChannelU8>(kernelSimdAvailable(), &size, 0.5f, d.tile + 8,
                                                                        a.tile + 8, b.tile + 8)));
    EXPECT_EQ(d[7], 7);
    // 0.5 · 255 = 127.5 goes to the even 128. The block covers columns 8 to 23 of rows 0 and 1,
    // and the checks after this one sit on its last element and just outside it.
    EXPECT_EQ(d[8], 128);
    EXPECT_EQ(d[64 + 23], 128);
    EXPECT_EQ(d[64 + 24], 7);
    EXPECT_EQ(d[128 + 8], 7);
    TileBuffer<uint16_t> d16;
    const ISize whole(4096, 1);
    EXPECT_TRUE((tryScaleRowsSimd<ChannelU16, ChannelU8>(kernelSimdAvailable(), &whole, 1.0f, d16.tile, b.tile)));
    EXPECT_EQ(d16[4095], 65535);
}

namespace {

// Runs the smallest block the wrapper accepts, and fails if it is refused, since d would then hold
// no result. Element 3 stands for the 16 equal ones.
template <int D, int S1, int A> S<D> blendKernelOne(float op, S<S1> s, S<A> a)
{
    TileBuffer<S<D>> d;
    TileBuffer<S<S1>> ts;
    TileBuffer<S<A>> ta;
    for (int i = 0; i < 4096; ++i)
        ts[i] = s, ta[i] = a;
    const ISize size(16, 1);
    EXPECT_TRUE((tryAlphaBlendRowsSimd<D, S1, A>(kernelSimdAvailable(), &size, op, d.tile, ts.tile, ta.tile)));
    return d[3];
}

template <int D, int A> S<D> scaleKernelOne(float op, S<A> a)
{
    TileBuffer<S<D>> d;
    TileBuffer<S<A>> ta;
    for (int i = 0; i < 4096; ++i)
        ta[i] = a;
    const ISize size(16, 1);
    EXPECT_TRUE((tryScaleRowsSimd<D, A>(kernelSimdAvailable(), &size, op, d.tile, ta.tile)));
    return d[3];
}

} // namespace

// The kernels take the opacity as passed (the kernel object clamps it before).
TEST(AlphaBlendKernel, SseKernelsUseTheOpacityAsPassed)
{
    EXPECT_EQ((blendKernelOne<ChannelU8, ChannelU8, ChannelU8>(1.0f, 0, 255)), 255);
    EXPECT_EQ((blendKernelOne<ChannelU8, ChannelU8, ChannelU8>(1.5f, 0, 255)), 126);  // 382.5 to even, low byte
    EXPECT_EQ((blendKernelOne<ChannelU8, ChannelU8, ChannelU8>(std::nanf(""), 10, 20)), 0);
    EXPECT_TRUE(std::isnan(blendKernelOne<ChannelF32, ChannelF32, ChannelF32>(std::nanf(""), 0.5f, 0.5f)));
    // −0 + −0 stays −0, and subtracting the product, +0, keeps the sign. A +0 added on the way
    // would lose it.
    EXPECT_TRUE(std::signbit(blendKernelOne<ChannelF32, ChannelF32, ChannelF32>(0.5f, -0.0f, -0.0f)));
    // The alpha union at opacity 1 gives the same values.
    TileBuffer<uint8_t> d, s, a;
    std::mt19937 rng(41);
    fillRandom(s, rng, Range::Nominal);
    fillRandom(a, rng, Range::Nominal);
    TileBuffer<uint8_t> u;
    const ISize row(4096, 1);
    ASSERT_TRUE((tryAlphaBlendRowsSimd<ChannelU8, ChannelU8, ChannelU8>(kernelSimdAvailable(), &row, 1.0f, d.tile,
                                                                        s.tile, a.tile)));
    // The union takes no opacity. Equality over a random tile shows that multiplying by 1 changes
    // no byte.
    sse2KernelThunk<&alphaUnionSSE2<ChannelU8, ChannelU8, ChannelU8>>(&row, u.tile, s.tile, a.tile);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(d[i], u[i]) << i;
}

TEST(AlphaBlendKernel, ScaleKernelRoundsTheOpacityOnceToTheAlphaScale)
{
    // Opacity 1 copies the alpha into the destination's type.
    EXPECT_EQ((scaleKernelOne<ChannelU8, ChannelU8>(1.0f, 77)), 77);
    EXPECT_EQ((scaleKernelOne<ChannelU16, ChannelU8>(1.0f, 77)), 77 * 257);
    EXPECT_EQ((scaleKernelOne<ChannelF32, ChannelU8>(1.0f, 77)), 77 * k8());
    // 32896 is 128 · 257, the exact 16-bit counterpart of 128.
    EXPECT_EQ((scaleKernelOne<ChannelU8, ChannelU16>(1.0f, 32896)), 128);
    EXPECT_EQ((scaleKernelOne<ChannelU8, ChannelU16>(1.0f, 65535)), 255);
    EXPECT_EQ((scaleKernelOne<ChannelF32, ChannelU16>(1.0f, 12345)), 12345 * k16());
    // 0.5 × 255 = 127.5 → 128; 0.7 × 255 = 178.5 → 178; 0.7 × 65535 = 45874.5 → 45874.
    EXPECT_EQ((scaleKernelOne<ChannelU8, ChannelU8>(0.5f, 200)), 100);
    EXPECT_EQ((scaleKernelOne<ChannelU8, ChannelU8>(0.7f, 72)), 50);
    EXPECT_EQ((scaleKernelOne<ChannelU16, ChannelU16>(0.7f, 65535)), 45874);
    // 0.3 · 65535 = 19660.5 is a tie again and goes to the even 19660.
    EXPECT_EQ((scaleKernelOne<ChannelU16, ChannelU16>(0.3f, 65535)), 19660);
    // A float alpha is scaled in float and not clamped.
    EXPECT_EQ((scaleKernelOne<ChannelU8, ChannelF32>(1.0f, 2.0f)), 254);
    // −0.5 · 255 = −127.5 rounds to −128, whose low byte is 128; for 2.0 above, 510 leaves 254.
    EXPECT_EQ((scaleKernelOne<ChannelU8, ChannelF32>(1.0f, -0.5f)), 128);
    EXPECT_EQ((scaleKernelOne<ChannelF32, ChannelF32>(0.5f, 3.0f)), 1.5f);
    // A NaN opacity makes every element 0 with an integer alpha, NaN with float alpha and destination.
    EXPECT_EQ((scaleKernelOne<ChannelU8, ChannelU8>(std::nanf(""), 200)), 0);
    // The opacity becomes an integer on the alpha's scale before it meets the alpha, so the NaN is
    // lost there and even a float destination gets 0.
    EXPECT_EQ((scaleKernelOne<ChannelF32, ChannelU16>(std::nanf(""), 200)), 0.0f);
    EXPECT_TRUE(std::isnan(scaleKernelOne<ChannelF32, ChannelF32>(std::nanf(""), 0.5f)));
}
