// Inversion and inverted-multiply kernels: every inversion pair against the complement formula,
// and the hand-checked values of both families, where a float meets an integer scale too.

#include "kernel_models.h"

#include "processing/DataProcessing_invert_mul.h"
#include "processing/detail/SimdDispatch.h"

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// full − s in the source's type, then to the destination type with the kernels' rounding.
template <typename D, typename Src> D invertModel(Src s)
{
    // Complementing before converting matters for 16-bit to 8-bit: 32767 becomes 32768 = 127 × 257
    // + 129, and a remainder below 130 is dropped, giving 127.
    return conv<D>(inv(s), Rounding::NearestEven);
}

// One entry point for all nine pairs: those that invertTakesNoStep names are called directly, the
// others through the thunk. The choice is made at compile time, so only the matching call is
// instantiated.
template <int D, int Src> void runInvert(const ISize* size, S<D>* dst, const S<Src>* src)
{
    if constexpr (invertTakesNoStep(D, Src))
        invertSSE2<D, Src>(size, dst, src);
    else
        sse2KernelThunk<&invertSSE2<D, Src>>(size, dst, src);
}

// Fills the whole source tile with s and inverts one row of 16, so any of the 16 results would do;
// element 5 is read.
template <int D, int Src> S<D> invertOne(S<Src> s)
{
    TileBuffer<S<D>> d;
    TileBuffer<S<Src>> a;
    for (int i = 0; i < 4096; ++i)
        a[i] = s;
    const ISize size(16, 1);
    runInvert<D, Src>(&size, d.tile, a.tile);
    return d[5];
}

template <int D, int X, int M> S<D> invertMulOne(S<X> x, S<M> m)
{
    TileBuffer<S<D>> d;
    TileBuffer<S<X>> a;
    TileBuffer<S<M>> b;
    for (int i = 0; i < 4096; ++i)
        a[i] = x, b[i] = m;
    const ISize size(16, 1);
    sse2KernelThunk<&invertMulSSE2<D, X, M>>(&size, d.tile, a.tile, b.tile);
    return d[9];
}

// The scalar loop of the inverted multiply, for the cases where the two paths part.
template <int D, int X, int M> S<D> invertMulScalar(S<X> x, S<M> m)
{
    // The cap must stand before the kernel is built and outlive process, so that neither step sees
    // SIMD. The block is a single element, which is why only slot 0 is filled.
    SimdCap cap(0);
    DataProcessing_invert_mul<D, X, M> k;
    TileBuffer<S<D>> d;
    TileBuffer<S<X>> a;
    TileBuffer<S<M>> b;
    a[0] = x, b[0] = m;
    const ISize size(1, 1);
    k.process(d.tile, a.tile, b.tile, &size, 0);
    return d[0];
}

} // namespace

TEST(InvertKernel, EveryPairIsTheComplement)
{
    // A fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 rng(4030);
    forEachIndex<9>([&](auto idx) {
        constexpr int D = comboCode(idx.value, 0, 2), Src = comboCode(idx.value, 1, 2);
        using Dst = S<D>;
        using T = S<Src>;
        for (Range range : {Range::Nominal, Range::Wide}) {
            for (const Block& blk : testBlocks()) {
                // runInvert calls the SSE2 kernels without the scalar loop beside them, so only
                // blocks with at least one row and a width in whole sixteens qualify: 32 is run,
                // 24 is skipped.
                if (blk.w < 16 || blk.w % 16 != 0 || blk.h < 1)
                    continue;
                TileBuffer<T> a(blk.misalign);
                fillRandom(a, rng, range);
                const std::string what = kernelName<D, Src>("invertSSE2");
                // A mismatch leaves only the lambda for this pair; the lambda returns nothing, so
                // it cannot stop the remaining pairs.
                if (!checkBlock<Dst>(
                        blk, what, [](Dst* d, const T* s, const ISize* size) { runInvert<D, Src>(size, d, s); },
                        [](int i, const T* s) { return invertModel<Dst>(s[i]); }, a))
                    return;
            }
        }
    });
}

TEST(InvertKernel, EveryIntegerSourceValue)
{
    // All 65536 16-bit values (and all 256 8-bit ones) through one row of 4096, 16 rows at a time.
    TileBuffer<uint16_t> s16;
    TileBuffer<uint8_t> d8;
    TileBuffer<uint16_t> d16;
    TileBuffer<float> df;
    for (int base = 0; base < 65536; base += 4096) {
        for (int i = 0; i < 4096; ++i)
            s16[i] = uint16_t(base + i);
        const ISize row(4096, 1);
        runInvert<ChannelU8, ChannelU16>(&row, d8.tile, s16.tile);
        runInvert<ChannelU16, ChannelU16>(&row, d16.tile, s16.tile);
        runInvert<ChannelF32, ChannelU16>(&row, df.tile, s16.tile);
        for (int i = 0; i < 4096; ++i) {
            const unsigned v = 65535u - unsigned(base + i);
            // Integer form of the 16-bit to 8-bit rounding: a remainder of 130 or more goes up. v
            // = 129 gives 256/257 = 0, v = 130 gives 257/257 = 1.
            ASSERT_EQ(d8[i], (v + 127) / 257) << base + i;
            ASSERT_EQ(d16[i], v) << base + i;
            // The comparison is exact, so the expected value has to be formed by the same single
            // multiplication by k16().
            ASSERT_EQ(df[i], float(v) * k16()) << base + i;
        }
    }
    TileBuffer<uint8_t> s8;
    // The cast wraps, so the tile repeats the 256 byte values sixteen times and checking the first
    // 256 results covers them all.
    for (int i = 0; i < 4096; ++i)
        s8[i] = uint8_t(i);
    const ISize row(4096, 1);
    runInvert<ChannelU8, ChannelU8>(&row, d8.tile, s8.tile);
    runInvert<ChannelU16, ChannelU8>(&row, d16.tile, s8.tile);
    runInvert<ChannelF32, ChannelU8>(&row, df.tile, s8.tile);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(d8[i], 255 - i);
        // Factor 257 maps 255 to 65535, so both ends of the 16-bit scale are reached exactly.
        EXPECT_EQ(d16[i], (255 - i) * 257);
        EXPECT_EQ(df[i], float(255 - i) * k8());
    }
}

TEST(InvertKernel, HandCheckedValues)
{
    EXPECT_EQ((invertOne<ChannelU8, ChannelU8>(0)), 255);
    EXPECT_EQ((invertOne<ChannelU8, ChannelU8>(100)), 155);
    EXPECT_EQ((invertOne<ChannelU16, ChannelU8>(1)), 65278);
    EXPECT_EQ((invertOne<ChannelU16, ChannelU8>(255)), 0);
    EXPECT_EQ((invertOne<ChannelU16, ChannelU16>(32768)), 32767);
    EXPECT_EQ((invertOne<ChannelU8, ChannelU16>(0)), 255);
    EXPECT_EQ((invertOne<ChannelU8, ChannelU16>(65535)), 0);
    // The complements of 32767 and 32768 are 32768 and 32767, with remainders 129 and 128 over 127
    // × 257. Both stay below 130, so neighbours on either side of the middle give 127.
    EXPECT_EQ((invertOne<ChannelU8, ChannelU16>(32767)), 127);
    EXPECT_EQ((invertOne<ChannelU8, ChannelU16>(32768)), 127);
    EXPECT_EQ((invertOne<ChannelU8, ChannelU16>(128)), 254);
    // A float source: 1 − s in single precision, then rounded to nearest with halves to even.
    EXPECT_EQ((invertOne<ChannelU8, ChannelF32>(0.0f)), 255);
    EXPECT_EQ((invertOne<ChannelU8, ChannelF32>(1.0f)), 0);
    EXPECT_EQ((invertOne<ChannelU8, ChannelF32>(0.5f)), 128);
    EXPECT_EQ((invertOne<ChannelU8, ChannelF32>(0.5f / 255)), 254);  // 254.5 goes to the even neighbour
    // 1.003 × 255 = 255.77 rounds to 256, whose low byte is 0. Negative results wrap alike in the
    // next two lines: −128 is stored as 128 and −255 as 1.
    EXPECT_EQ((invertOne<ChannelU8, ChannelF32>(-0.003f)), 0);       // 256 wraps
    EXPECT_EQ((invertOne<ChannelU8, ChannelF32>(1.5f)), 128);        // −127.5 → −128
    EXPECT_EQ((invertOne<ChannelU8, ChannelF32>(2.0f)), 1);          // −255
    EXPECT_EQ((invertOne<ChannelU8, ChannelF32>(-128.0f)), 255);     // 32895 saturates at 32767
    // The SSE2 conversion gives the most negative integer for NaN and infinity; saturated to 16
    // bits that is −32768, with a low byte of 0.
    EXPECT_EQ((invertOne<ChannelU8, ChannelF32>(std::nanf(""))), 0);
    EXPECT_EQ((invertOne<ChannelU8, ChannelF32>(std::numeric_limits<float>::infinity())), 0);
    // 1.5 × 65535 = 98302.5 goes to the even 98302, and less 65536 that is 32766. The next line
    // wraps too, without the saturation of the 8-bit path: 129 × 65535 is −129 modulo 65536, or
    // 65407.
    EXPECT_EQ((invertOne<ChannelU16, ChannelF32>(-0.5f)), 32766);
    EXPECT_EQ((invertOne<ChannelU16, ChannelF32>(-128.0f)), 65407);
    EXPECT_EQ((invertOne<ChannelF32, ChannelU8>(0)), 1.0f);
    EXPECT_EQ((invertOne<ChannelF32, ChannelU8>(255)), 0.0f);
    // 127 · k8() in single precision lands one float above the nearest one to 127/255, so a kernel
    // that divided would fail here.
    EXPECT_EQ((invertOne<ChannelF32, ChannelU8>(128)), 0.49803925f);
    EXPECT_EQ((invertOne<ChannelF32, ChannelU16>(32768)), 0.49999237f);
    EXPECT_EQ((invertOne<ChannelF32, ChannelF32>(0.25f)), 0.75f);
    EXPECT_EQ((invertOne<ChannelF32, ChannelF32>(3.0f)), -2.0f);
}

TEST(InvertMulKernel, HandCheckedValues)
{
    // 200 × 155 / 255 = 121.57, rounded to 122.
    EXPECT_EQ((invertMulOne<ChannelU8, ChannelU8, ChannelU8>(200, 100)), 122);
    EXPECT_EQ((invertMulOne<ChannelU8, ChannelU8, ChannelU8>(255, 0)), 255);
    EXPECT_EQ((invertMulOne<ChannelU8, ChannelU8, ChannelU8>(255, 255)), 0);
    EXPECT_EQ((invertMulOne<ChannelU8, ChannelU8, ChannelU8>(255, 128)), 127);
    EXPECT_EQ((invertMulOne<ChannelU8, ChannelU8, ChannelU8>(128, 128)), 64);
    EXPECT_EQ((invertMulOne<ChannelU16, ChannelU16, ChannelU16>(65535, 32768)), 32767);
    EXPECT_EQ((invertMulOne<ChannelU16, ChannelU16, ChannelU16>(32768, 32768)), 16384);
    EXPECT_EQ((invertMulOne<ChannelU8, ChannelU8, ChannelU16>(255, 32768)), 127);
    // The product is rounded in 8 bits before it is widened: 122 × 257 = 31354. Widening the
    // unrounded 121.57 would give 31243.
    EXPECT_EQ((invertMulOne<ChannelU16, ChannelU8, ChannelU8>(200, 100)), 31354);
    EXPECT_EQ((invertMulOne<ChannelF32, ChannelU8, ChannelU8>(255, 0)), 1.0f);
    EXPECT_EQ((invertMulOne<ChannelF32, ChannelF32, ChannelF32>(0.5f, 0.25f)), 0.375f);
    EXPECT_EQ((invertMulOne<ChannelU8, ChannelF32, ChannelF32>(0.5f, 0.5f)), 64);
    // −0 products keep their sign.
    EXPECT_TRUE(std::signbit(invertMulOne<ChannelF32, ChannelF32, ChannelF32>(-0.0f, 0.5f)));
    // Here the sign comes from the complement: 1 − 2 = −1, and 0 × −1 = −0. An equality check
    // could not tell this from +0, hence signbit.
    EXPECT_TRUE(std::signbit(invertMulOne<ChannelF32, ChannelF32, ChannelF32>(0.0f, 2.0f)));
}

// A float mask is converted to the integer scale first and complemented there; the scalar loop
// converts 1 − m by adding one half. Where the two part, each keeps its own rule.
TEST(InvertMulKernel, FloatMaskOnAnIntegerScale)
{
    struct Case {
        uint8_t x;
        float m;
        uint8_t sse2, scalar;
    };
    // With mask 0.5, SSE2 rounds 127.5 to 128 and complements to 127, while the scalar loop
    // truncates 127.5 + 0.5 to 128. With 1000, SSE2 saturates to a low byte of 255, complement 0;
    // the scalar −254744 wraps to 232, and 254 × 232 / 255 gives 231. NaN converts to 0 before the
    // complement in SSE2, so x survives, but after it in the scalar loop, so the result is 0.
    const Case cases[] = {
        {255, 0.5f, 127, 128},
        {209, 1.5f / 255, 207, 208},
        {254, 1000.0f, 0, 231},
        {66, std::nanf(""), 66, 0},
        {100, 0.0f, 100, 100},
        {100, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((invertMulOne<ChannelU8, ChannelU8, ChannelF32>(c.x, c.m)), c.sse2) << int(c.x) << " " << c.m;
        EXPECT_EQ((invertMulScalar<ChannelU8, ChannelU8, ChannelF32>(c.x, c.m)), c.scalar) << int(c.x) << " " << c.m;
    }
}
