// Multiply and inverted-multiply kernels: classification, hand-checked values, and every type
// combination against an independent model, scalar and SSE2, including an exhaustive 8-bit check.

#include "kernel_models.h"

#include "processing/DataProcessing_invert_mul.h"
#include "processing/DataProcessing_mul.h"
#include "processing/InvertMulSSE2.h"
#include "processing/MulSSE2.h"
#include "processing/ProcessingFactories.h"

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// The SimdCap covers just the construction of K and ends with this function, so the choice between
// the scalar and SSE2 path must be settled in the constructor. Building the kernel elsewhere and
// passing it in would make the flag useless.
template <class K> K makeKernel(bool simd)
{
    SimdCap cap(simd ? -1 : 0);
    return K();
}

// A and B are deduced from the arguments, so the caller must pass values that already have the
// channel element types. A bare literal such as 200 would make tiles of int. mulOne and invMulOne
// exist to do that conversion in their parameter lists.
template <class K, typename D, typename A, typename B> D runOne(bool simd, A a, B b)
{
    K k = makeKernel<K>(simd);
    TileBuffer<D> d;
    TileBuffer<A> s1;
    TileBuffer<B> s2;
    for (int i = 0; i < 4096; ++i)
        s1[i] = a, s2[i] = b;
    // One element is enough for the scalar loop, while the SSE2 form needs a full group of 16 in
    // the row.
    const ISize size(simd ? 16 : 1, 1);
    k.process(d.tile, s1.tile, s2.tile, &size, 0);
    return d[0];
}

template <int T1, int T2, int T3> S<T1> mulOne(bool simd, S<T2> a, S<T3> b)
{
    return runOne<DataProcessing_mul<T1, T2, T3>, S<T1>>(simd, a, b);
}
template <int T1, int T2, int T3> S<T1> invMulOne(bool simd, S<T2> a, S<T3> b)
{
    return runOne<DataProcessing_invert_mul<T1, T2, T3>, S<T1>>(simd, a, b);
}

// Takes the kernel as a class template, because each of the 27 type combinations needs its own
// instance. Both paths run on the same random block, and each is compared with the model using the
// rounding that belongs to that path and block.
template <template <int, int, int> class K, class Model> void checkAllCombinations(const char* family, Model model)
{
    std::mt19937 rng(77);
    forEachIndex<27>([&](auto idx) {
        constexpr int T1 = comboCode(idx.value, 0, 3), T2 = comboCode(idx.value, 1, 3), T3 = comboCode(idx.value, 2, 3);
        using D = S<T1>;
        using A = S<T2>;
        using B = S<T3>;
        forRandomBlocks<A, B>(rng, [&](const Block& blk, TileBuffer<A>& a, TileBuffer<B>& b) {
            for (bool simd : {false, true}) {
                auto k = makeKernel<K<T1, T2, T3>>(simd);
                const Rounding r = blockRounding(simd, blk);
                const std::string what = kernelName<T1, T2, T3>(family) + (simd ? " sse2" : " scalar");
                if (!checkBlock<D>(
                        blk, what, [&](D* d, const A* x, const B* y, const ISize* size) { k.process(d, x, y, size, 0); },
                        [&](int i, const A* x, const B* y) { return model.template operator()<T1, T2, T3>(x[i], y[i], r); },
                        a, b))
                    return false;
            }
            return true;
        });
    });
}

// A function template cannot be handed over as an argument without choosing an instance, so this
// object and the next wrap the models and leave the choice of types to checkAllCombinations.
struct MulModel {
    template <int T1, int T2, int T3> S<T1> operator()(S<T2> a, S<T3> b, Rounding r) const
    {
        return mulModel<T1, T2, T3>(a, b, r);
    }
};
struct InvertMulModel {
    template <int T1, int T2, int T3> S<T1> operator()(S<T2> a, S<T3> b, Rounding r) const
    {
        return invertMulModel<T1, T2, T3>(a, b, r);
    }
};

} // namespace

TEST(MultiplyKernel, HandCheckedValues)
{
    for (bool simd : {false, true}) {
        // 200 × 100 = 20000, and (20000 + 127) / 255 = 78.9, which truncates to 78.
        EXPECT_EQ((mulOne<ChannelU8, ChannelU8, ChannelU8>(simd, 200, 100)), 78);
        EXPECT_EQ((mulOne<ChannelU8, ChannelU8, ChannelU8>(simd, 255, 255)), 255);
        EXPECT_EQ((mulOne<ChannelU8, ChannelU8, ChannelU8>(simd, 128, 128)), 64);
        EXPECT_EQ((mulOne<ChannelU8, ChannelU8, ChannelU8>(simd, 1, 1)), 0);
        EXPECT_EQ((mulOne<ChannelU8, ChannelU8, ChannelU16>(simd, 200, 32768)), 100);  // 51400 × 32768 → 25700 → 100
        EXPECT_EQ((mulOne<ChannelU8, ChannelF32, ChannelU8>(simd, 0.5f, 255)), 128);  // 0.5 → 128 in 8 bits
        EXPECT_EQ((mulOne<ChannelU16, ChannelF32, ChannelF32>(simd, 0.5f, 0.5f)), 16384);
        // 256 × 256 = 65536 is just above 65535, so the result is 1; a division by 65536 or a
        // truncation could not be told apart here, but a lost carry could.
        EXPECT_EQ((mulOne<ChannelU16, ChannelU16, ChannelU16>(simd, 256, 256)), 1);
        // Rounded in 8 bits first: 128 × 128 gives 64, widened to 64 × 257 = 16448.
        EXPECT_EQ((mulOne<ChannelU16, ChannelU8, ChannelU8>(simd, 128, 128)), 16448);
        EXPECT_EQ((mulOne<ChannelU8, ChannelU16, ChannelU8>(simd, 65535, 255)), 255);
        // 200 × (255 - 100) = 31000, and 31000 / 255 = 121.57 rounds to 122. The 16-bit
        // destination below widens the same 122 to 122 × 257 = 31354.
        EXPECT_EQ((invMulOne<ChannelU8, ChannelU8, ChannelU8>(simd, 200, 100)), 122);
        EXPECT_EQ((invMulOne<ChannelU8, ChannelU8, ChannelU8>(simd, 255, 128)), 127);
        EXPECT_EQ((invMulOne<ChannelU16, ChannelU16, ChannelU16>(simd, 65535, 32768)), 32767);
        // Worked in 16 bits: 65535 - 32768 = 32767, and 32767 / 257 = 127.498 gives 127.
        EXPECT_EQ((invMulOne<ChannelU8, ChannelU8, ChannelU16>(simd, 255, 32768)), 127);
        EXPECT_EQ((invMulOne<ChannelU16, ChannelU8, ChannelU8>(simd, 200, 100)), 31354);
        EXPECT_EQ((invMulOne<ChannelF32, ChannelF32, ChannelF32>(simd, 0.5f, 0.25f)), 0.375f);
        EXPECT_EQ((invMulOne<ChannelU8, ChannelF32, ChannelF32>(simd, 0.5f, 0.5f)), 64);
    }
    // 1 − 0.25 → 191 in 8 bits, 255 × 191 → 191, stored as 191 / 255.
    EXPECT_EQ((invMulOne<ChannelF32, ChannelU8, ChannelF32>(false, 255, 0.25f)), 191 * k8());
    // Float operands at exact halves: the scalar loop adds one half, the SSE2 form rounds to even.
    EXPECT_EQ((mulOne<ChannelU8, ChannelU8, ChannelF32>(false, 255, 0.5f / 255)), 1);
    EXPECT_EQ((mulOne<ChannelU8, ChannelU8, ChannelF32>(true, 255, 0.5f / 255)), 0);
    // 1.5 × 255 = 382.5. Half-up gives 383 and a low byte of 127; rounding to even gives 382 and
    // 126.
    EXPECT_EQ((mulOne<ChannelU8, ChannelU8, ChannelF32>(false, 255, 1.5f)), 127);
    EXPECT_EQ((mulOne<ChannelU8, ChannelU8, ChannelF32>(true, 255, 1.5f)), 126);
    EXPECT_EQ((mulOne<ChannelU8, ChannelU8, ChannelF32>(true, 255, std::nanf(""))), 0);
    // The order of complement and conversion shows here. The scalar loop forms 1 - 0.5 first, and
    // 127.5 rounds up to 128. The SSE2 form converts 0.5 to 128 first and then takes 255 - 128 =
    // 127.
    EXPECT_EQ((invMulOne<ChannelU8, ChannelU8, ChannelF32>(false, 255, 0.5f)), 128);
    EXPECT_EQ((invMulOne<ChannelU8, ChannelU8, ChannelF32>(true, 255, 0.5f)), 127);
    // The same order decides NaN: SSE2 converts it to 0, whose complement is 255, so source 1
    // comes through as 66. In the scalar loop 1 - NaN is still NaN and ends as 0.
    EXPECT_EQ((invMulOne<ChannelU8, ChannelU8, ChannelF32>(true, 66, std::nanf(""))), 66);
    EXPECT_EQ((invMulOne<ChannelU8, ChannelU8, ChannelF32>(false, 66, std::nanf(""))), 0);
    // −0 × 0.5 keeps its sign on both paths.
    EXPECT_TRUE(std::signbit(mulOne<ChannelF32, ChannelF32, ChannelF32>(false, -0.0f, 0.5f)));
    EXPECT_TRUE(std::signbit(mulOne<ChannelF32, ChannelF32, ChannelF32>(true, -0.0f, 0.5f)));
}

TEST(MultiplyKernel, ClassifyTable)
{
    DataProcessing_mul<ChannelU8, ChannelU8, ChannelU8> mul;
    DataProcessing_invert_mul<ChannelU8, ChannelU8, ChannelU8> imul;
    const uint8_t zero = 0, full = 255, some = 77;
    EXPECT_EQ(mul.classify(&zero, nullptr), 1);
    EXPECT_EQ(mul.classify(&zero, &zero), 1);
    EXPECT_EQ(mul.classify(nullptr, &zero), 2);
    EXPECT_EQ(mul.classify(&some, &zero), 2);
    EXPECT_EQ(mul.classify(&some, &full), -1);
    EXPECT_EQ(mul.classify(&full, nullptr), 0);  // no shortcut for a full source
    EXPECT_EQ(mul.classify(nullptr, nullptr), 0);
    // For the inverted form the answer 1 covers two cases in which the result equals source 1:
    // source 1 is zero, or source 2 is zero and its complement is full, which holds even when
    // source 1 is null.
    EXPECT_EQ(imul.classify(&zero, nullptr), 1);
    EXPECT_EQ(imul.classify(nullptr, &zero), 1);
    // A full source 2 has a zero complement, so the result does not depend on source 1. That is
    // why -1 is expected although source 1 is null, while any other value of source 2 gives 0
    // there.
    EXPECT_EQ(imul.classify(nullptr, &full), -1);
    EXPECT_EQ(imul.classify(&some, &some), -1);
    EXPECT_EQ(imul.classify(nullptr, &some), 0);
    EXPECT_EQ(imul.classify(&some, nullptr), 0);
    // Zero is tested in each source's own type; float tests are exact.
    DataProcessing_invert_mul<ChannelU8, ChannelF32, ChannelF32> fm;
    const float f0 = 0.0f, fneg0 = -0.0f, f1 = 1.0f, fn = std::nanf("");
    EXPECT_EQ(fm.classify(&fneg0, nullptr), 1);
    EXPECT_EQ(fm.classify(nullptr, &f1), -1);
    EXPECT_EQ(fm.classify(nullptr, &f0), 1);
    // NaN is not equal to zero, so it gets no shortcut, and with source 2 null the answer is 0.
    EXPECT_EQ(fm.classify(&fn, nullptr), 0);
    for (int i = -1; i <= 3; ++i) {
        EXPECT_EQ((DataProcessing_mul<ChannelU8, ChannelU16, ChannelF32>().argumentType(i)), i == 0   ? ChannelU8
                                                                                             : i == 1 ? ChannelU16
                                                                                             : i == 2 ? ChannelF32
                                                                                                      : 0);
    }
}

TEST(MultiplyKernel, AllCombinationsMatchTheModel)
{
    checkAllCombinations<DataProcessing_mul>("mul", MulModel());
}

TEST(InvertMultiplyKernel, AllCombinationsMatchTheModel)
{
    checkAllCombinations<DataProcessing_invert_mul>("invert_mul", InvertMulModel());
}

TEST(MultiplyKernel, EveryEightBitPairIsExact)
{
    // All 65536 pairs through both forms against ⌊(a·b + 127) / 255⌋ and its complement form.
    TileBuffer<uint8_t> a, b, d;
    for (int hi = 0; hi < 16; ++hi) {
        for (int i = 0; i < 4096; ++i) {
            // The high byte of the pair number becomes a and the low byte b. Sixteen tiles of 4096
            // make up all 65536 pairs: hi = 3, i = 5 is pair 12293, so a = 48 and b = 5.
            const int pair = hi * 4096 + i;
            a[i] = uint8_t(pair >> 8);
            b[i] = uint8_t(pair & 255);
        }
        const ISize size(4096, 1);
        mulSSE2<ChannelU8, ChannelU8, ChannelU8>(&size, 16, d.tile, a.tile, b.tile);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(d[i], (a[i] * b[i] + 127) / 255) << int(a[i]) << " × " << int(b[i]);
        invertMulSSE2<ChannelU8, ChannelU8, ChannelU8>(&size, 16, d.tile, a.tile, b.tile);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(d[i], (a[i] * (255 - b[i]) + 127) / 255) << int(a[i]) << " × ~" << int(b[i]);
    }
}

TEST(MultiplyKernel, SixteenBitProductsAreExact)
{
    // The add-and-shift division by 65535 at its hardest operands, and random pairs.
    std::mt19937 rng(3);
    TileBuffer<uint16_t> a, b, d;
    // {1, 32767} and {1, 32768} sit on either side of the rounding step: adding 32767 gives 65534,
    // quotient 0, and 65535, quotient 1. {65535, 65535} is the largest product.
    std::vector<std::pair<uint16_t, uint16_t>> pairs = {{65535, 65535}, {65535, 1}, {32768, 32768}, {256, 256},
                                                        {65535, 65534}, {1, 32767}, {1, 32768}, {0, 65535}};
    for (int i = 0; pairs.size() < 4096; ++i)
        pairs.emplace_back(uint16_t(rng()), uint16_t(rng()));
    for (int i = 0; i < 4096; ++i)
        a[i] = pairs[i].first, b[i] = pairs[i].second;
    const ISize size(4096, 1);
    mulSSE2<ChannelU16, ChannelU16, ChannelU16>(&size, 16, d.tile, a.tile, b.tile);
    // The widening comes before the multiplication, because two uint16_t values are promoted to
    // int and 65535 × 65535 does not fit a 32-bit int.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(d[i], (uint64_t(a[i]) * b[i] + 32767) / 65535) << a[i] << " × " << b[i];
}

TEST(MultiplyKernel, FactoryRefusesUnsupportedTypes)
{
    auto k = createMulProcessing(ChannelU8, ChannelU16, ChannelF32);
    ASSERT_TRUE(k);
    // The factory hands over a kernel with a single reference, the one held by k.
    EXPECT_EQ(k->refCount(), 1);
    EXPECT_EQ(k->opacity, 0.0f);
    EXPECT_FALSE(k->classifiesEveryTile());
    EXPECT_EQ(k->argumentType(3), 0);
    EXPECT_EQ(k->argumentType(-1), 0);
    // A refused type gives an empty result instead of a kernel. The three calls put an unsupported
    // code in the destination, in source 1 and in source 2.
    EXPECT_FALSE(createMulProcessing(ChannelF64, ChannelU8, ChannelU8));
    EXPECT_FALSE(createMulProcessing(ChannelU8, 0, ChannelU8));
    EXPECT_FALSE(createInvertMulProcessing(ChannelU8, ChannelU8, 3));
    EXPECT_TRUE(createInvertMulProcessing(ChannelF32, ChannelF32, ChannelU8));
}

TEST(MultiplyKernel, SseFormsWriteOnlyWholeGroupsOfTheBlock)
{
    TileBuffer<float> d;
    TileBuffer<uint8_t> a, b;
    // -1 serves as the mark of an untouched element: full sources produce 1.0, so a write by
    // either kernel cannot be mistaken for it.
    for (int i = 0; i < 4096; ++i)
        d[i] = -1.0f, a[i] = 255, b[i] = 255;
    // A height of zero or below and a width of zero or below must all leave the destination alone.
    // In each of these sizes the other dimension is positive, so each limit is tested by itself.
    for (const ISize size : {ISize(16, 0), ISize(16, -1), ISize(0, 5), ISize(-16, 5)}) {
        mulSSE2<ChannelF32, ChannelU8, ChannelU8>(&size, 16, d.tile, a.tile, b.tile);
        invertMulSSE2<ChannelF32, ChannelU8, ChannelU8>(&size, 16, d.tile, a.tile, b.tile);
    }
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(d[i], -1.0f) << i;
    // Width 48 over two rows: columns 0…47 of rows 0 and 1, nothing else.
    const ISize size(48, 2);
    mulSSE2<ChannelF32, ChannelU8, ChannelU8>(&size, 16, d.tile, a.tile, b.tile);
    // Rows are 64 elements apart whatever the block width. Column 48 of row 0 (i = 48) must keep
    // -1, while i = 64, the start of row 1, must be written; i = 128 starts row 2 and is out
    // again.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(d[i], (i % 64 < 48 && i < 128) ? 1.0f : -1.0f) << i;
}

TEST(MultiplyKernel, PathsAgreeWithinTheRoundingBound)
{
    std::mt19937 rng(21);
    forEachIndex<27>([&](auto idx) {
        constexpr int T1 = comboCode(idx.value, 0, 3), T2 = comboCode(idx.value, 1, 3), T3 = comboCode(idx.value, 2, 3);
        using D = S<T1>;
        using A = S<T2>;
        using B = S<T3>;
        TileBuffer<A> a;
        TileBuffer<B> b;
        // Nominal inputs keep wrapped and saturated conversions out of the comparison; those
        // differ by more than a rounding bound can cover.
        fillRandom(a, rng, Range::Nominal);
        fillRandom(b, rng, Range::Nominal);
        const double bound = roundingBound<D, Work<A, B>, A, B>();
        // Both operations share the inputs and the bound, which depends on the types alone.
        for (bool invert : {false, true}) {
            TileBuffer<D> ds, dv;
            const ISize size(4096, 1);
            if (invert) {
                makeKernel<DataProcessing_invert_mul<T1, T2, T3>>(false).process(ds.tile, a.tile, b.tile, &size, 0);
                makeKernel<DataProcessing_invert_mul<T1, T2, T3>>(true).process(dv.tile, a.tile, b.tile, &size, 0);
            } else {
                makeKernel<DataProcessing_mul<T1, T2, T3>>(false).process(ds.tile, a.tile, b.tile, &size, 0);
                makeKernel<DataProcessing_mul<T1, T2, T3>>(true).process(dv.tile, a.tile, b.tile, &size, 0);
            }
            for (int i = 0; i < 4096; ++i) {
                if (std::fabs(double(ds[i]) - double(dv[i])) > bound) {
                    ADD_FAILURE() << (invert ? "invert_mul<" : "mul<") << typeName<T1>() << "," << typeName<T2>()
                                  << "," << typeName<T3>() << "> element " << i << " scalar " << show(ds[i])
                                  << " sse2 " << show(dv[i]) << " inputs " << show(a[i]) << " " << show(b[i]);
                    // Ends this type combination at its first mismatch. The plain product runs
                    // first, so when it fails the inverted one is not tried for these types, but
                    // the other combinations go on.
                    return;
                }
            }
        }
    });
}
