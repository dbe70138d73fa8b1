// The generic blend kernel block by block: opacity state, hand-checked values of every
// destination type from the formulas, and every one of the 81 instances in every case on random
// blocks (odd widths, tails, misaligned starts) against the model, scalar and SSE2 path each.

#include "test_blend_models.h"

#include "processing/DataProcessing_blend.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace BlendTest;

namespace {

// Alpha 1 always has the type of colour 1, which leaves four free types and so 3⁴ = 81 instances.
template <int D, int X1, int X2, int A2> using Blend = DataProcessing_blend<D, X1, X1, X2, A2>;

// The cap ends when this function returns, before process is called. The tests therefore rely on
// the kernel choosing its loop at construction and keeping it.
template <int D, int X1, int X2, int A2> std::unique_ptr<Blend<D, X1, X2, A2>> makeBlend(bool simd, float op)
{
    SimdCap cap(simd ? -1 : 0);
    auto k = std::make_unique<Blend<D, X1, X2, A2>>();
    k->setOpacity(op);
    return k;
}

bool haveSse2()
{
    return simdLevel() >= 1;
}

// Case `mode` on one row of 16 equal elements: the SSE2 path when simd, else the scalar loop.
// All 16 results must agree; returns the first.
template <int D, int X1, int X2, int A2>
S<D> blendOne(int mode, float op, S<X1> x1, S<X1> a1, S<X2> x2, S<A2> a2, bool simd = false)
{
    // Sixteen elements and 16-byte alignment let the same buffers serve either path.
    alignas(16) S<D> d[16];
    alignas(16) S<X1> u[16], b[16];
    alignas(16) S<X2> v[16];
    alignas(16) S<A2> m[16];
    for (int i = 0; i < 16; ++i)
        u[i] = x1, b[i] = a1, v[i] = x2, m[i] = a2, d[i] = sentinel<S<D>>();
    auto k = makeBlend<D, X1, X2, A2>(simd, op);
    // The case is set by hand, bypassing classify. It has to be set before each process call,
    // because process puts it back to OverOpacity when it is done.
    k->mode = mode;
    const ISize size(16, 1);
    k->process(d, u, b, v, m, &size, 0);
    EXPECT_EQ(k->mode, OverOpacity) << "process leaves the case reset";
    // With equal inputs a differing lane means that the vector code treats some positions
    // differently, which the returned first element alone would hide.
    for (int i = 1; i < 16; ++i)
        EXPECT_TRUE(sameSample(d[i], d[0])) << "lane " << i;
    return d[0];
}

TEST(BlendKernel, OpacityIsClampedIntoTheOpacityType)
{
    Blend<ChannelU8, ChannelU8, ChannelU8, ChannelU8> k8;
    EXPECT_TRUE(k8.classifiesEveryTile());
    k8.setOpacity(0.5f);
    EXPECT_EQ(k8.opacity, 0.5f);
    // 0.5·255 = 127.5 rounds up to 128.
    EXPECT_EQ(k8.workOpacity, 128);
    // The answer is true at an effective opacity of 0 or full and false in between; it follows the
    // clamped value, so 1.7 and −0.2 count as the two ends.
    EXPECT_FALSE(k8.classifiesEveryTile());
    k8.setOpacity(1.7f);
    EXPECT_EQ(k8.opacity, 1.7f);  // kept unclamped
    EXPECT_EQ(k8.workOpacity, 255);
    EXPECT_TRUE(k8.classifiesEveryTile());
    k8.setOpacity(-0.2f);
    EXPECT_EQ(k8.workOpacity, 0);
    EXPECT_TRUE(k8.classifiesEveryTile());

    Blend<ChannelF32, ChannelF32, ChannelU8, ChannelU16> k16;  // a 16-bit mask makes the opacity 16-bit
    k16.setOpacity(0.5f);
    EXPECT_EQ(k16.workOpacity, 32768);
    Blend<ChannelU8, ChannelF32, ChannelF32, ChannelF32> kf;
    kf.setOpacity(0.25f);
    EXPECT_EQ(kf.workOpacity, 0.25f);
    EXPECT_FALSE(kf.classifiesEveryTile());
    kf.setOpacity(1.0f);
    EXPECT_TRUE(kf.classifiesEveryTile());
    Blend<ChannelU16, ChannelF32, ChannelF32, ChannelU8> kmixed;  // float and 8-bit sources: 8-bit
    kmixed.setOpacity(0.5f);
    EXPECT_EQ(kmixed.workOpacity, 128);
}

// Compares classify with the model's blendClassify, both for the returned result and for the case
// it leaves in the kernel.
TEST(BlendKernel, ClassifyFollowsTheAlphas)
{
    // Every combination of uniform a1 and a2 values at three opacities, on two instances whose
    // alphas have different types.
    auto run = [](auto kernel, auto a1Values, auto a2Values) {
        using K = std::remove_pointer_t<decltype(kernel)>;
        for (float op : {0.0f, 0.4f, 1.0f}) {
            K k;
            k.setOpacity(op);
            for (bool x1u : {false, true})
                for (bool x2u : {false, true})
                    for (int i = -1; i < int(a1Values.size()); ++i)
                        for (int j = -1; j < int(a2Values.size()); ++j) {
                            // For the colours only their being uniform matters to the model, so
                            // one value of each is enough. They borrow the alpha's type, which
                            // holds because the instances passed to run have matching colour and
                            // alpha types on each side.
                            const auto x1 = a1Values[0];
                            const auto x2 = a2Values[0];
                            using A1 = std::decay_t<decltype(a1Values[0])>;
                            using A2 = std::decay_t<decltype(a2Values[0])>;
                            const std::optional<A1> a1 = i < 0 ? std::nullopt : std::optional<A1>(a1Values[i]);
                            const std::optional<A2> a2 = j < 0 ? std::nullopt : std::optional<A2>(a2Values[j]);
                            // The kernel is reused for all combinations at one opacity, so the
                            // case is cleared to keep an earlier call from supplying the expected
                            // value.
                            k.mode = 0;
                            const int got = k.classify(x1u ? &x1 : nullptr, a1 ? &*a1 : nullptr,
                                                       x2u ? static_cast<const void*>(&x2) : nullptr,
                                                       a2 ? &*a2 : nullptr);
                            const Classified want =
                                blendClassify<sampleTypeCode<A1>, sampleTypeCode<A2>, sampleTypeCode<A2>>(
                                    op, x1u, a1, x2u, a2);
                            EXPECT_EQ(got, want.result) << "op " << op << " a1 " << i << " a2 " << j;
                            // For other results the case is not compared, so classify is free to
                            // leave anything there.
                            if (got == 0 || got == -1) {
                                EXPECT_EQ(k.mode, want.mode) << "op " << op << " a1 " << i << " a2 " << j;
                            }
                        }
        }
    };
    // Each list starts with zero, full and a middle value. The last entries probe the edges: 1 and
    // 65534 must not pass for zero or full, while −0.0 compares equal to zero.
    const std::vector<uint8_t> a8 = {0, 255, 128, 1};
    const std::vector<uint16_t> a16 = {0, 65535, 30000, 65534};
    const std::vector<float> af = {0.0f, 1.0f, 0.5f, -0.0f};
    run(static_cast<Blend<ChannelU8, ChannelU8, ChannelU8, ChannelU8>*>(nullptr), a8, a8);
    run(static_cast<Blend<ChannelU16, ChannelU16, ChannelF32, ChannelF32>*>(nullptr), a16, af);
    run(static_cast<Blend<ChannelF32, ChannelF32, ChannelU16, ChannelU16>*>(nullptr), af, a16);
}

// ---- hand-checked values, worked out on paper ----

TEST(BlendKernel, EightBitDestinationValues)
{
    // Instance 1.
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(Lerp, 1.0f, 0, 255, 255, 128)), 128);
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(Lerp, 1.0f, 7, 255, 200, 255)), 200);
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(Lerp, 1.0f, 7, 255, 200, 0)), 7);
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(LerpConst, 0.5f, 0, 255, 255, 255)),
              128);  // w = 128
    // With both alphas 0 there is nothing to divide by, so the colour underneath is kept.
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 10, 0, 200, 0)), 10);  // u = 0
    // Alpha 1 is 0, so the layer is all there is and its colour comes through unmixed.
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 10, 0, 200, 255)), 200);
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(OverOpacity, 0.5f, 0, 255, 255, 255)), 128);
    // A union alpha of 0 writes x1 in 8 bits.
    EXPECT_EQ((blendOne<ChannelU8, ChannelU16, ChannelU8, ChannelU8>(Over, 1.0f, 65535, 0, 9, 0)), 255);
    // 128 in 16 bits is only 128/257 ≈ 0.498 of an 8-bit step, so it goes to 0.
    EXPECT_EQ((blendOne<ChannelU8, ChannelU16, ChannelU8, ChannelU8>(Over, 1.0f, 128, 0, 9, 0)), 0);
    EXPECT_EQ((blendOne<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(Over, 1.0f, 1.0f, 0.0f, 9, 0)), 255);
    EXPECT_EQ((blendOne<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(Over, 1.0f, 0.5f, 0.0f, 9, 0)), 128);
    // Instance 20 (float x1, 8-bit x2, 16-bit mask): LerpOpacity runs in 16 bits.
    EXPECT_EQ((blendOne<ChannelU8, ChannelF32, ChannelU8, ChannelU16>(LerpOpacity, 1.0f, 1.0f, 1.0f, 0, 65535)), 0);
}

TEST(BlendKernel, SixteenBitDestinationValues)
{
    EXPECT_EQ((blendOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(Lerp, 1.0f, 0, 255, 255, 128)),
              32896);  // instance 28
    // (1000·35535 + 60000·30000)/65535 = 28008.47.
    EXPECT_EQ((blendOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(Lerp, 1.0f, 1000, 65535, 60000, 30000)),
              28008);  // instance 41
    // Over is x1 + (x2 − x1)·a2/u with u = a1 + a2 − a1·a2. The alphas are about 0.5 and 0.25, so
    // u = 0.625 and the layer's share is 0.4: 1000 + 59000·0.4 = 24600.
    EXPECT_EQ((blendOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(Over, 1.0f, 1000, 32768, 60000, 16384)), 24600);
    // The opacity halves the layer alpha to 0.125 before the union, so u = 0.5625 and the share is
    // 2/9: 1000 + 13111 = 14111.
    EXPECT_EQ((blendOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(OverOpacity, 0.5f, 1000, 32768, 60000, 16384)),
              14111);
    // The quotient is not cut to 8 bits on the way: the colour is about 140.03 and 140.03·257
    // gives 35988, where 140·257 would give 35980.
    EXPECT_EQ((blendOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 100, 128, 200, 64)),
              35988);  // instance 28
    EXPECT_EQ((blendOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(OverOpacity, 0.5f, 100, 128, 200, 64)), 31414);
    EXPECT_EQ((blendOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(OverConst, 0.5f, 100, 128, 200, 64)),
              31414);  // K = 32 × k8
    EXPECT_EQ((blendOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 200, 0, 9, 0)), 51400);
    EXPECT_EQ((blendOne<ChannelU16, ChannelF32, ChannelU8, ChannelU8>(Over, 1.0f, 0.25f, 0.0f, 9, 0)),
              16384);  // instance 46
    EXPECT_EQ((blendOne<ChannelU16, ChannelF32, ChannelU8, ChannelU8>(Over, 1.0f, 1.0f, 0.0f, 9, 0)), 65535);
    // Instance 29: LerpOpacity in 16 bits, LerpConst in 8 bits (multiples of 257).
    EXPECT_EQ((blendOne<ChannelU16, ChannelU8, ChannelU8, ChannelU16>(LerpOpacity, 0.5f, 0, 255, 255, 65535)), 32768);
    EXPECT_EQ((blendOne<ChannelU16, ChannelU8, ChannelU8, ChannelU16>(LerpConst, 0.5f, 0, 255, 255, 65535)), 32639);
    // Instance 47.
    EXPECT_EQ((blendOne<ChannelU16, ChannelF32, ChannelU8, ChannelU16>(LerpOpacity, 0.5f, 0.5f, 1.0f, 255, 65535)),
              49152);
    // 49087 is 191·257, an 8-bit result widened, against 49152 from the 16-bit mix of the same
    // inputs.
    EXPECT_EQ((blendOne<ChannelU16, ChannelF32, ChannelU8, ChannelU16>(LerpConst, 0.5f, 0.5f, 1.0f, 255, 65535)),
              49087);
    // The layer's weight is 32768, which leaves 65535 − 32768 = 32767 for the white underneath.
    EXPECT_EQ((blendOne<ChannelU16, ChannelF32, ChannelU8, ChannelU16>(LerpOpacity, 0.5f, 1.0f, 1.0f, 0, 65535)),
              32767);
    // Instance 52: LerpOpacity converts the float colours to 8 bits, LerpConst mixes floats.
    EXPECT_EQ((blendOne<ChannelU16, ChannelF32, ChannelF32, ChannelU8>(LerpOpacity, 0.5f, 0.2f, 1.0f, 0.8f, 255)),
              32896);
    // The weight is still 128/255, but the colours stay float: 0.2 + 0.6·0.50196 = 0.50118, times
    // 65535 is 32845.
    EXPECT_EQ((blendOne<ChannelU16, ChannelF32, ChannelF32, ChannelU8>(LerpConst, 0.5f, 0.2f, 1.0f, 0.8f, 255)), 32845);
}

TEST(BlendKernel, FloatDestinationValues)
{
    EXPECT_NEAR((blendOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(Lerp, 1.0f, 0, 255, 255, 128)), 0.50196081f,
                3e-8f);  // instance 55
    // This is 28008/65535: the mix is rounded in 16 bits before it becomes a float. The unrounded
    // value would differ by about 7e-6, far outside the tolerance.
    EXPECT_NEAR((blendOne<ChannelF32, ChannelU16, ChannelU16, ChannelU16>(Lerp, 1.0f, 1000, 65535, 60000, 30000)),
                0.42737469f, 3e-8f);
    // Over, unlike Lerp above, is not rounded to 16 bits first: 24600/65535 would be 0.37537194,
    // and the tolerance tells the two apart.
    EXPECT_NEAR((blendOne<ChannelF32, ChannelU16, ChannelU16, ChannelU16>(Over, 1.0f, 1000, 32768, 60000, 16384)),
                0.37537304f, 3e-8f);
    EXPECT_EQ((blendOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(Lerp, 1.0f, 0.2f, 1.0f, 0.8f, 0.5f)),
              0.5f);  // instance 81
    // u = 0.625 and the layer's share is 0.4, so the result is 0.4 + 0.5·0.4 = 0.6.
    EXPECT_NEAR((blendOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(Over, 1.0f, 0.4f, 0.5f, 0.9f, 0.25f)),
                0.60000002f, 3e-8f);
    // The layer alpha drops to 0.125, u to 0.5625 and the share to 2/9, hence 0.4 + 0.5·2/9.
    EXPECT_NEAR((blendOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(OverOpacity, 0.5f, 0.4f, 0.5f, 0.9f, 0.25f)),
                0.51111108f, 3e-8f);
    EXPECT_NEAR((blendOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(OverConst, 0.5f, 0.4f, 0.5f, 0.9f, 0.25f)),
                0.51111108f, 3e-8f);
    EXPECT_NEAR((blendOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 100, 128, 200, 64)), 0.54914278f,
                3e-8f);
    EXPECT_NEAR((blendOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 200, 0, 9, 0)), 0.78431380f, 3e-8f);
    EXPECT_NEAR((blendOne<ChannelF32, ChannelU16, ChannelU8, ChannelU8>(Over, 1.0f, 40000, 0, 9, 0)), 0.61036086f,
                3e-8f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The union alpha is 0, so x1 is passed through without arithmetic and the NaN survives.
    EXPECT_TRUE(
        std::isnan((blendOne<ChannelF32, ChannelF32, ChannelU8, ChannelU8>(Over, 1.0f, nan, 0.0f, 9, 0))));  // copied
    EXPECT_NEAR((blendOne<ChannelF32, ChannelF32, ChannelU8, ChannelU8>(Lerp, 1.0f, 0.3f, 1.0f, 9, 0)), 0.30196080f,
                3e-8f);  // 77 × k8
    // Instance 74.
    EXPECT_NEAR((blendOne<ChannelF32, ChannelF32, ChannelU8, ChannelU16>(LerpOpacity, 0.5f, 0.5f, 1.0f, 255, 65535)),
                0.75001144f, 3e-8f);
    // The two results are 49152/65535 for LerpOpacity and 191/255 for LerpConst, so the working
    // precision shows even in a float destination.
    EXPECT_NEAR((blendOne<ChannelF32, ChannelF32, ChannelU8, ChannelU16>(LerpConst, 0.5f, 0.5f, 1.0f, 255, 65535)),
                0.74901962f, 3e-8f);
    // Instance 79.
    EXPECT_NEAR((blendOne<ChannelF32, ChannelF32, ChannelF32, ChannelU8>(LerpOpacity, 0.5f, 0.2f, 1.0f, 0.8f, 255)),
                0.50196081f, 3e-8f);
    EXPECT_NEAR((blendOne<ChannelF32, ChannelF32, ChannelF32, ChannelU8>(LerpConst, 0.5f, 0.2f, 1.0f, 0.8f, 255)),
                0.50117648f, 3e-8f);
}

// Pins inputs where the two loops are meant to disagree. These are the reason the model takes a
// path argument: a change that makes both loops agree here has altered the rounding of one of
// them.
TEST(BlendKernel, PathsPartOnlyAtExactHalves)
{
    if (!haveSse2())
        GTEST_SKIP() << "no SSE2";
    // 8-bit Over: v = 84.5 exactly; the scalar loop goes up, the SSE2 loop to the even 84.
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 127, 82, 64, 102, false)), 85);
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 127, 82, 64, 102, true)), 84);
    // 16-bit Over: t = 46918.5.
    EXPECT_EQ((blendOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 106, 72, 229, 81, false)), 46919);
    EXPECT_EQ((blendOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 106, 72, 229, 81, true)), 46918);
    // OverConst into 8 bits: y = 64.5.
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(OverConst, 1.0f, 192, 128, 1, 128, false)), 65);
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(OverConst, 1.0f, 192, 128, 1, 128, true)), 64);
    // OverOpacity into 8 bits: y = 0.5.
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(OverOpacity, 0.5f, 0, 255, 1, 255, false)), 1);
    EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(OverOpacity, 0.5f, 0, 255, 1, 255, true)), 0);
    // Float destination: the SSE2 quotient is capped at 1.
    EXPECT_EQ((blendOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 255, 1, 255, 4, false)), 1.0000001f);
    EXPECT_EQ((blendOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(Over, 1.0f, 255, 1, 255, 4, true)), 1.0f);
}

TEST(BlendKernel, OutOfRangeOpacityDoesNotWrapTheConstantLayerAlpha)
{
    // An opacity above 1 counts as full: the block's layer alpha is the mask's, as at opacity 1
    // (unclamped, 1.5 × 255 would wrap to 127 and halve the layer's coverage).
    for (bool simd : {false, true}) {
        if (simd && !haveSse2())
            continue;
        // The expected value is the same kernel at opacity 1 on the same path, not a literal, so
        // the test holds whatever way that path rounds.
        EXPECT_EQ((blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(OverConst, 1.5f, 0, 128, 255, 128, simd)),
                  (blendOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(OverConst, 1.0f, 0, 128, 255, 128, simd)));
        EXPECT_EQ(
            (blendOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(OverConst, 1.5f, 0.0f, 0.5f, 1.0f, 0.5f, simd)),
            (blendOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(OverConst, 1.0f, 0.0f, 0.5f, 1.0f, 0.5f, simd)));
    }
}

// ---- every instance, every case, random blocks ----

template <int D, int X1, int X2, int A2> void checkInstance(std::mt19937& rng)
{
    using Dst = S<D>;
    TileBuffer<S<X1>> x1, a1;
    TileBuffer<S<X2>> x2;
    TileBuffer<S<A2>> a2;
    // The same tiles serve both paths and all cases of a range, so a failure on one path can be
    // set against the other on equal data.
    for (Range range : {Range::Nominal, Range::Wide}) {
        fillAllRandom(rng, range, x1, a1, x2, a2);
        for (bool simd : {false, true}) {
            if (simd && !haveSse2())
                continue;
            for (int mode : {0, 1, 2, 3, 4, 5, 9}) {
                // Over and Lerp run at full opacity. The other cases get a fractional one, so that
                // leaving out the opacity would show in the result.
                const float op = mode == Over || mode == Lerp ? 1.0f : (mode == 9 ? 0.35f : 0.6f);
                // One kernel goes through all blocks of a case, so state left over from one block
                // would disturb the next.
                auto k = makeBlend<D, X1, X2, A2>(simd, op);
                for (const Block& b : testBlocks()) {
                    // The model must round as the loop that really runs. A SIMD kernel is expected
                    // to use SSE2 only for widths of 16, 32 and so on, and to fall back to the
                    // scalar loop for the rest of the block sizes.
                    const Path path = simd && b.w >= 2 && b.w % 16 == 0 ? Path::Sse2 : Path::Scalar;
                    const std::string what = kernelName<D, X1, X2, A2>("blend") + " case " + std::to_string(mode) + (path == Path::Sse2 ? " sse2" : " scalar") +
                                             (range == Range::Wide ? " wide" : "");
                    const bool ok = checkBlock<Dst>(
                        b, what,
                        [&](Dst* d, const S<X1>* u, const S<X1>* al, const S<X2>* v, const S<A2>* m, const ISize* sz) {
                            // Set inside the lambda, right before process, since the previous
                            // block's call has reset it.
                            k->mode = mode;
                            k->process(d, u, al, v, m, sz, 0);
                        },
                        [&](int i, const S<X1>* u, const S<X1>* al, const S<X2>* v, const S<A2>* m) {
                            // m[0] goes in beside m[i] because a case with a constant layer alpha
                            // uses one mask value for the whole block, even though the mask here
                            // is random.
                            return blendElement<D, X1, X2, A2>(mode, op, u[i], al[i], v[i], m[i], m[0], path);
                        },
                        x1, a1, x2, a2);
                    if (!ok)
                        return;
                    // The lambda sets the case anew for each block, so a missing reset would not
                    // show in the samples and needs its own check.
                    if (k->mode != 0) {
                        ADD_FAILURE() << what << ": case not reset";
                        return;
                    }
                }
            }
        }
    }
}

TEST(BlendKernel, EveryInstanceAndCaseMatchesTheModel)
{
    // The seed is fixed and the generator is shared by the instances in turn; running one of them
    // alone gives it different data.
    std::mt19937 rng(20240601);
    forEachIndex<81>([&](auto index) {
        constexpr int i = decltype(index)::value;
        checkInstance<comboCode(i, 0, 4), comboCode(i, 1, 4), comboCode(i, 2, 4), comboCode(i, 3, 4)>(rng);
    });
}

} // namespace
