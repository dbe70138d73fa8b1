// Three-factor multiply kernels: classification, hand-checked values, all 81 combinations
// against an independent model (scalar and SSE2), and every 8-bit triple through the SSE2 form.

#include "kernel_models.h"

#include "processing/DataProcessing_mul3.h"
#include "processing/Mul3SSE2.h"
#include "processing/ProcessingFactories.h"

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// The kernel is built while the SimdCap is alive, and the cap is gone before the caller gets to
// process. The flag can therefore only act on what the constructor decides, and the object has to
// be created here, inside the scope of the cap.
template <int T1, int T2, int T3, int T4> DataProcessing_mul3<T1, T2, T3, T4> makeKernel(bool simd)
{
    SimdCap cap(simd ? -1 : 0);
    return DataProcessing_mul3<T1, T2, T3, T4>();
}

// Runs one triple through a kernel and returns the first output element. Only S<T1>, S<T2> and so
// on appear in the signature, so callers must spell out all four channel codes; in return, plain
// literals convert to the right element type.
template <int T1, int T2, int T3, int T4> S<T1> runOne(bool simd, S<T2> a, S<T3> b, S<T4> c)
{
    auto k = makeKernel<T1, T2, T3, T4>(simd);
    TileBuffer<S<T1>> d;
    TileBuffer<S<T2>> s1;
    TileBuffer<S<T3>> s2;
    TileBuffer<S<T4>> s3;
    // The whole tile is filled, not just the element that is read back, so a kernel that works on
    // a group of 16 finds the same triple in each position.
    for (int i = 0; i < 4096; ++i)
        s1[i] = a, s2[i] = b, s3[i] = c;
    // The SSE2 form works on groups of 16 elements, so it needs a block 16 wide to do anything.
    // The scalar run gets by with a single element.
    const ISize size(simd ? 16 : 1, 1);
    k.process(d.tile, s1.tile, s2.tile, s3.tile, &size, 0);
    return d[0];
}

} // namespace

TEST(Mul3Kernel, HandCheckedValues)
{
    for (bool simd : {false, true}) {
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(simd, 255, 255, 255)), 255);
        // 128³ = 2097152, and (2097152 + 32258) / 65025 = 32.7, which truncates to 32.
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(simd, 128, 128, 128)), 32);
        // 255·1·128 = 32640. Adding 32258 gives 64898, still below 65025, so the quotient is 0
        // although 32640 / 65025 is slightly above one half.
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(simd, 255, 1, 128)),
                  0);  // 0.502 rounds down with 32258
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(simd, 255, 255, 127)), 127);
        EXPECT_EQ((runOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(simd, 65535, 32768, 32768)), 16384);
        // 32768 × 32896 / 65535 rounds to 16448, and 16448 × 300 / 65535 = 75.29 gives 75.
        // Multiplying sources 2 and 3 first would give 151 and then 75.501, which rounds to 76, so
        // this triple fixes the order.
        EXPECT_EQ((runOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(simd, 32768, 32896, 300)),
                  75);  // source 1 × source 2 first
        // Worked in 16 bits: 200 widens to 51400, times 32768 gives 25700, times the widened 100
        // (25700) gives 10078, and 10078 / 257 = 39.2 gives 39.
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU16, ChannelU8>(simd, 200, 32768, 100)), 39);
        // With two full 8-bit sources the result depends on the 16-bit one alone. This line and
        // the next hold the step from 0 to 1 between 129 and 130, one later than plain nearest
        // rounding of x / 257 would put it.
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(simd, 255, 255, 129)), 0);
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(simd, 255, 255, 130)), 1);
        // The product is rounded to 8 bits before it is widened: 32 × 257 = 8224. Scaling the
        // unrounded 32.25 would give about 8289. The float case below shows the same early
        // rounding, as 32 / 255.
        EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(simd, 128, 128, 128)), 32 * 257);
        EXPECT_EQ((runOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(simd, 128, 128, 128)), 32 * k8());
        EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelF32, ChannelU8>(simd, 0.5f, 1.0f, 255)), 128);
        EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(simd, 0.5f, 0.5f, 0.5f)), 8192);
        // With float sources and a float destination nothing is clamped: 2 × 3 × 0.5 stays 3.
        EXPECT_EQ((runOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(simd, 2.0f, 3.0f, 0.5f)), 3.0f);
    }
    // Exact halves and out-of-range floats: the scalar loop adds one half, the SSE2 form rounds to
    // even and (for 8 bits) saturates to int16 before keeping the low byte.
    const float y16_5 = 16.5f / 255.0f;
    // The cases below are only ties if the float product is exactly 16.5. Should y16_5 round
    // differently, this stops the test here instead of letting the tie checks fail with a
    // misleading message.
    ASSERT_EQ(y16_5 * 255.0f, 16.5f);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelF32>(false, 255, 255, y16_5)), 17);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelF32>(true, 255, 255, y16_5)), 16);
    // 200 × 255 = 51000 = 199 × 256 + 56, so the scalar low byte is 56. The SSE2 form first
    // saturates to 32767 (0x7FFF), whose low byte is 255.
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelF32>(false, 255, 255, 200.0f)), 56);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelF32>(true, 255, 255, 200.0f)), 255);
    // The product is -0.005, or -1.275 on the 8-bit scale. SSE2 rounds that to -1, low byte 255;
    // the scalar loop adds one half and truncates -0.775 to 0.
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelF32, ChannelF32>(true, -1.0f, 0.5f, 0.01f)), 255);
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelF32, ChannelF32>(false, -1.0f, 0.5f, 0.01f)), 0);
    EXPECT_EQ((runOne<ChannelF32, ChannelF32, ChannelU8, ChannelU8>(true, -1.0f / 255, 255, 255)), 1.0f);
    EXPECT_EQ((runOne<ChannelF32, ChannelF32, ChannelU8, ChannelU8>(false, -1.0f / 255, 255, 255)), 0.0f);
    // -65535 keeps the low 16 bits 1. In the scalar loop the added half makes it -65534.5, which
    // truncates to -65534 and leaves 2. There is no saturation into 16 bits, so 2.0 wraps as well:
    // 131070 - 65536 = 65534.
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(true, -1.0f, 1.0f, 1.0f)), 1);
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(false, -1.0f, 1.0f, 1.0f)), 2);
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(false, 2.0f, 1.0f, 1.0f)), 65534);
    // 0 × infinity is NaN, and it has to reach a float destination unchanged.
    EXPECT_TRUE(std::isnan(runOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(
        true, 0.0f, std::numeric_limits<float>::infinity(), 1.0f)));
}

TEST(Mul3Kernel, SseFormsAtTheEdgesOfEachWorkingType)
{
    // 8-bit working type into 8 bits: one rounding of the whole product with the addend 32258.
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(true, 255, 255, 1)), 1);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(true, 255, 255, 128)), 128);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(true, 1, 1, 1)), 0);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(true, 0, 255, 255)), 0);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(true, 255, 255, 65535)), 255);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(true, 255, 255, 257)), 1);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(true, 128, 128, 65535)), 64);
    // A float source on the 8-bit scale, against the scalar loop's half-up rounding.
    struct Case {
        float f;
        uint8_t sse2, scalar;
    };
    // Scaled by 255, 1.5 becomes 382.5: SSE2 rounds to 382 and keeps 126, the scalar loop reaches
    // 383 and keeps 127. For NaN, infinity and 1e10 the SSE2 conversion yields the integer
    // 0x80000000, which saturates to -32768 in int16 and leaves a low byte of 0, not the 255 that
    // 200.0 gets.
    const Case floats8[] = {{0.5f, 128, 128}, {-0.003f, 255, 0}, {-1.0f, 1, 2}, {1.5f, 126, 127}, {200.0f, 255, 56},
                            {std::nanf(""), 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}, {1e10f, 0, 0}};
    for (const Case& c : floats8) {
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelF32>(true, 255, 255, c.f)), c.sse2) << c.f;
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelF32>(false, 255, 255, c.f)), c.scalar) << c.f;
    }
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelF32, ChannelF32>(true, 0.5f, 0.5f, 0.5f)), 32);
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelF32, ChannelF32>(true, 1.0f, 1.0f, 1.0f)), 255);

    // Into 16 bits: the smallest 8-bit product that shows is 32767 (7·31·151), 32766 does not.
    EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(true, 255, 255, 255)), 65535);
    // The product is rounded to an 8-bit step and then widened, so the smallest nonzero 16-bit
    // result is 257. 32767 + 32258 is exactly 65025, which is why one less gives 0.
    EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(true, 7, 31, 151)), 257);
    EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(true, 6, 43, 127)), 0);
    EXPECT_EQ((runOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(true, 65535, 65535, 65535)), 65535);
    EXPECT_EQ((runOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(true, 32768, 32768, 65535)), 16384);
    EXPECT_EQ((runOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(true, 1, 1, 65535)), 0);
    EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU16, ChannelU16>(true, 255, 65535, 65535)), 65535);
    // 0.5 × 65535 = 32767.5 is a tie, and the even neighbour is 32768.
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelU16, ChannelU16>(true, 0.5f, 65535, 65535)), 32768);
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelU16, ChannelU16>(true, -0.00001f, 65535, 65535)), 65535);
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelU16, ChannelU16>(false, -0.00001f, 65535, 65535)), 0);
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelU16, ChannelU16>(true, 2.0f, 65535, 65535)), 65534);
    // 200 × 65535 = 13107000, whose low 16 bits are 65336. Unlike the 8-bit conversion, this one
    // wraps without saturating first.
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelU16, ChannelU16>(true, 200.0f, 65535, 65535)), 65336);
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelU16, ChannelU16>(true, std::nanf(""), 65535, 65535)), 0);
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(true, 1.0f, 1.0f, 1.0f)), 65535);
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(true, 2.0f, 1.0f, 1.0f)), 65534);

    // Into float: one multiplication by k8 or k16.
    const float q32 = runOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(true, 128, 128, 128);
    uint32_t bits;
    // Comparing the bit pattern pins the last bit of 32 × k8, so an extra rounding step on the way
    // to float would show up.
    std::memcpy(&bits, &q32, 4);
    EXPECT_EQ(bits, 0x3E008081u);
    EXPECT_EQ((runOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(true, 255, 255, 128)), 0.50196081f);
    EXPECT_EQ((runOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(true, 255, 255, 255)), 1.0f);
    EXPECT_EQ((runOne<ChannelF32, ChannelU16, ChannelU16, ChannelU16>(true, 32768, 32768, 32768)), 0.12500191f);
    EXPECT_EQ((runOne<ChannelF32, ChannelU16, ChannelU16, ChannelU16>(true, 65535, 65535, 65535)), 1.0f);
    // 200.0 is converted to the 8-bit scale first and saturates to a low byte of 255, so the float
    // result is 1.0 and not 200.
    EXPECT_EQ((runOne<ChannelF32, ChannelF32, ChannelU8, ChannelU8>(true, 200.0f, 255, 255)), 1.0f);
    EXPECT_TRUE(std::signbit(runOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(true, -0.0f, 1.0f, 1.0f)));
}

// The result is the number of the first source that points to a zero. A null pointer is skipped,
// not taken as zero. Without a zero the answer is -1 if all three values are given, and 0 as soon
// as one is null. A float -0 counts as zero.
TEST(Mul3Kernel, ClassifyPrefersTheFirstZeroSource)
{
    DataProcessing_mul3<ChannelU8, ChannelU8, ChannelU16, ChannelF32> k;
    const uint8_t z8 = 0, v8 = 9;
    const uint16_t z16 = 0, f16 = 65535;
    const float zf = -0.0f, ff = 1.0f;
    EXPECT_EQ(k.classify(&z8, &z16, &zf), 1);
    EXPECT_EQ(k.classify(nullptr, &z16, &zf), 2);
    EXPECT_EQ(k.classify(&v8, &f16, &zf), 3);
    EXPECT_EQ(k.classify(&v8, &f16, &ff), -1);
    EXPECT_EQ(k.classify(nullptr, &f16, &ff), 0);
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr), 0);
    // Index 0 is the destination and 1 to 3 are the sources; the loop runs one past both ends,
    // where the answer must be 0.
    for (int i = -1; i <= 4; ++i)
        EXPECT_EQ(k.argumentType(i), i == 0 || i == 1 ? ChannelU8 : i == 2 ? ChannelU16 : i == 3 ? ChannelF32 : 0) << i;
}

TEST(Mul3Kernel, AllCombinationsMatchTheModel)
{
    std::mt19937 rng(31);
    // 81 is 3⁴, one index for each choice of three channel types in four places. The index arrives
    // as a type carrying its value, so comboCode can be evaluated at compile time and used as a
    // template argument.
    forEachIndex<81>([&](auto idx) {
        constexpr int T1 = comboCode(idx.value, 0, 4), T2 = comboCode(idx.value, 1, 4);
        constexpr int T3 = comboCode(idx.value, 2, 4), T4 = comboCode(idx.value, 3, 4);
        using D = S<T1>;
        using A = S<T2>;
        using B = S<T3>;
        using C = S<T4>;
        forRandomBlocks<A, B, C>(rng, [&](const Block& blk, TileBuffer<A>& a, TileBuffer<B>& b, TileBuffer<C>& c) {
            for (bool simd : {false, true}) {
                auto k = makeKernel<T1, T2, T3, T4>(simd);
                // The rounding the model must imitate depends on the block as well as on the flag,
                // so it is worked out anew for each block.
                const Rounding r = blockRounding(simd, blk);
                const std::string what = kernelName<T1, T2, T3, T4>("mul3") + (simd ? " sse2" : " scalar");
                if (!checkBlock<D>(
                        blk, what,
                        [&](D* d, const A* x, const B* y, const C* z, const ISize* size) {
                            k.process(d, x, y, z, size, 0);
                        },
                        [&](int i, const A* x, const B* y, const C* z) {
                            return mul3Model<T1, T2, T3, T4>(x[i], y[i], z[i], r);
                        },
                        a, b, c))
                    return false;
            }
            return true;
        });
    });
}

TEST(Mul3Kernel, EveryEightBitTripleIsExact)
{
    // The division by 65025 (a product by its float reciprocal) over every product that can occur.
    TileBuffer<uint8_t> a, b, c, d;
    const ISize size(4096, 1);
    // Each pass covers 16 pairs (a, b) with all 256 values of c. With ab = 0x1230 and i = 0x5A7, i
    // / 256 is 5, so the pair is 0x1235: a = 0x12, b = 0x35 and c = 0xA7.
    for (int ab = 0; ab < 65536; ab += 16) {
        for (int i = 0; i < 4096; ++i) {
            a[i] = uint8_t((ab + i / 256) >> 8);
            b[i] = uint8_t((ab + i / 256) & 255);
            c[i] = uint8_t(i & 255);
        }
        mul3SSE2<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(&size, 16, d.tile, a.tile, b.tile, c.tile);
        // The largest sum, 255³ + 32258 = 16613633, fits an int and lies below 2²⁴, so a float can
        // also hold each of these integers exactly.
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(d[i], (a[i] * b[i] * c[i] + 32258) / 65025) << int(a[i]) << " " << int(b[i]) << " " << int(c[i]);
    }
}

TEST(Mul3Kernel, FactoryCoversEveryCombination)
{
    for (int i = 0; i < 81; ++i) {
        const int d = comboCode(i, 0, 4), a = comboCode(i, 1, 4), b = comboCode(i, 2, 4), c = comboCode(i, 3, 4);
        auto k = createMul3Processing(d, a, b, c);
        ASSERT_TRUE(k);
        EXPECT_EQ(k->argumentType(0), d);
        EXPECT_EQ(k->argumentType(1), a);
        EXPECT_EQ(k->argumentType(2), b);
        EXPECT_EQ(k->argumentType(3), c);
        EXPECT_EQ(k->argumentType(4), 0);
    }
    // An unsupported type yields an empty result, whether it is a real channel code such as
    // ChannelF64 or a number that is no supported code, and whether it stands for a source or the
    // destination.
    EXPECT_FALSE(createMul3Processing(ChannelU8, ChannelU8, ChannelU8, ChannelF64));
    EXPECT_FALSE(createMul3Processing(1, ChannelU8, ChannelU8, ChannelU8));
}

TEST(Mul3Kernel, PathsAgreeWithinTheRoundingBound)
{
    std::mt19937 rng(22);
    forEachIndex<81>([&](auto idx) {
        constexpr int T1 = comboCode(idx.value, 0, 4), T2 = comboCode(idx.value, 1, 4);
        constexpr int T3 = comboCode(idx.value, 2, 4), T4 = comboCode(idx.value, 3, 4);
        using D = S<T1>;
        using A = S<T2>;
        using B = S<T3>;
        using C = S<T4>;
        TileBuffer<A> a;
        TileBuffer<B> b;
        TileBuffer<C> c;
        // Only nominal values are used, because outside that range the paths may differ by far
        // more than a rounding step: 200.0 gives 56 in one and 255 in the other.
        fillAllRandom(rng, Range::Nominal, a, b, c);
        TileBuffer<D> ds, dv;
        const ISize size(4096, 1);
        makeKernel<T1, T2, T3, T4>(false).process(ds.tile, a.tile, b.tile, c.tile, &size, 0);
        makeKernel<T1, T2, T3, T4>(true).process(dv.tile, a.tile, b.tile, c.tile, &size, 0);
        const double bound = roundingBound<D, Work<A, B, C>, A, B, C>();
        for (int i = 0; i < 4096; ++i) {
            if (std::fabs(double(ds[i]) - double(dv[i])) > bound) {
                ADD_FAILURE() << "mul3<" << typeName<T1>() << "," << typeName<T2>() << "," << typeName<T3>() << ","
                              << typeName<T4>() << "> element " << i << " scalar " << show(ds[i]) << " sse2 "
                              << show(dv[i]);
                // This leaves the lambda, not the test: a combination reports its first mismatch
                // only, and the remaining combinations still run.
                return;
            }
        }
    });
}
