// Masked interpolation kernels: opacity state, classification, hand-checked values and all 81
// combinations in each of the three paths against an independent model, scalar and SSE2.

#include "kernel_models.h"

#include "processing/DataProcessing_ipol3.h"
#include "processing/LerpByMaskSSE2.h"
#include "processing/ProcessingFactories.h"
#include "processing/detail/SimdDispatch.h"

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// The cap ends with this function, before the caller runs process. The tests that expect different
// scalar and SSE2 results therefore rely on the kernel settling its path while it is built here.
template <int T1, int T2, int T3, int T4> DataProcessing_ipol3<T1, T2, T3, T4> makeKernel(bool simd, float op)
{
    SimdCap cap(simd ? -1 : 0);
    DataProcessing_ipol3<T1, T2, T3, T4> k;
    k.setOpacity(op);
    return k;
}

// Runs one set of operands through a chosen path and mode and returns the first result. The tiles
// are filled uniformly, so mode 2, which takes one mask value for the whole block, sees the same
// weight as the others.
template <int T1, int T2, int T3, int T4>
S<T1> runOne(bool simd, int mode, float op, S<T2> a, S<T3> b, S<T4> m)
{
    auto k = makeKernel<T1, T2, T3, T4>(simd, op);
    TileBuffer<S<T1>> d;
    TileBuffer<S<T2>> s1;
    TileBuffer<S<T3>> s2;
    TileBuffer<S<T4>> mk;
    for (int i = 0; i < 4096; ++i)
        s1[i] = a, s2[i] = b, mk[i] = m;
    // A width of 16 is enough for the vector loop; the scalar run needs just one element.
    const ISize size(simd ? 16 : 1, 1);
    // Set by hand in place of a classify call. It has to be set right before process, which uses
    // the mode once and puts it back to 0, as the check below confirms.
    k.mode = mode;
    k.process(d.tile, s1.tile, s2.tile, mk.tile, &size, 0);
    EXPECT_EQ(k.mode, 0);
    return d[0];
}

} // namespace

TEST(Ipol3Kernel, OpacityIsQuantisedToTheWorkingType)
{
    DataProcessing_ipol3<ChannelU8, ChannelU8, ChannelU8, ChannelU8> k8;
    EXPECT_EQ(k8.opacity, 1.0f);
    EXPECT_EQ(k8.workOpacity, 255);
    EXPECT_TRUE(k8.classifiesEveryTile());
    // 0.5 × 255 = 127.5 goes up to 128. A partial opacity is also where classifiesEveryTile turns
    // false; it holds at both ends, 0 and 255.
    k8.setOpacity(0.5f);
    EXPECT_EQ(k8.workOpacity, 128);
    EXPECT_FALSE(k8.classifiesEveryTile());
    k8.setOpacity(-0.2f);
    EXPECT_EQ(k8.workOpacity, 0);
    EXPECT_TRUE(k8.classifiesEveryTile());
    // The opacity field keeps the value as given and only workOpacity is clamped, so the two may
    // disagree.
    k8.setOpacity(2.0f);
    EXPECT_EQ(k8.opacity, 2.0f);
    EXPECT_EQ(k8.workOpacity, 255);
    k8.setOpacity(std::nanf(""));
    EXPECT_EQ(k8.workOpacity, 0);

    DataProcessing_ipol3<ChannelF32, ChannelU8, ChannelU8, ChannelU16> k16;  // a 16-bit mask makes the opacity 16-bit
    EXPECT_EQ(k16.workOpacity, 65535);
    k16.setOpacity(0.5f);
    EXPECT_EQ(k16.workOpacity, 32768);
    k16.setOpacity(-1.0f);
    EXPECT_EQ(k16.workOpacity, 0);

    DataProcessing_ipol3<ChannelU8, ChannelF32, ChannelF32, ChannelF32> kf;  // the destination does not take part
    EXPECT_EQ(kf.workOpacity, 1.0f);
    kf.setOpacity(0.25f);
    EXPECT_EQ(kf.workOpacity, 0.25f);
    EXPECT_FALSE(kf.classifiesEveryTile());
    // A float working type lets NaN through, while the 8-bit one turned it into 0. NaN equals
    // neither 0 nor 1, so classifiesEveryTile is false.
    kf.setOpacity(std::nanf(""));
    EXPECT_TRUE(std::isnan(kf.workOpacity));
    EXPECT_FALSE(kf.classifiesEveryTile());
    DataProcessing_ipol3<ChannelU8, ChannelF32, ChannelF32, ChannelU8>
        kmixed;  // 8-bit mask with float sources: 8-bit opacity
    kmixed.setOpacity(0.5f);
    EXPECT_EQ(kmixed.workOpacity, 128);

    // The range runs one past each end on purpose: indices outside 0 to 3 must yield 0.
    for (int i = -1; i <= 4; ++i)
        EXPECT_EQ((DataProcessing_ipol3<ChannelU16, ChannelU8, ChannelF32, ChannelU16>().argumentType(i)),
                  i == 0   ? ChannelU16
                  : i == 1 ? ChannelU8
                  : i == 2 ? ChannelF32
                  : i == 3 ? ChannelU16
                           : 0);
}

TEST(Ipol3Kernel, ClassifyTable)
{
    // The result is 1 for zero weight, 2 when opacity and mask are both full, −1 when both sources
    // and the mask are uniform, and 0 otherwise. Zero weight takes precedence: opacity 0 with
    // three uniform inputs gives 1, not −1. The mode is 2 for a uniform mask of partial weight;
    // without a uniform mask it is 1 at full opacity and 0 below.
    struct Case {
        float op;
        int u1, u2, um;  // -1: not uniform
        int result, mode;
    };
    const Case cases[] = {
        {0.0f, -1, -1, -1, 1, 0},  {0.0f, 3, 4, 255, 1, 0},  {0.5f, -1, -1, 0, 1, 0},  {1.0f, -1, -1, 0, 1, 0},
        {1.0f, -1, -1, 255, 2, 0}, {0.5f, -1, -1, 255, 0, 2}, {0.5f, 7, 9, 255, -1, 2}, {1.0f, 7, 9, 100, -1, 2},
        {1.0f, 7, -1, 100, 0, 2},  {1.0f, -1, -1, -1, 0, 1},  {0.5f, -1, -1, -1, 0, 0}, {1.0f, 7, 9, -1, 0, 1},
        {0.5f, 7, 9, -1, 0, 0},
    };
    for (const Case& c : cases) {
        // A new kernel for each case, because classify leaves its mode behind until the next
        // process.
        DataProcessing_ipol3<ChannelU8, ChannelU8, ChannelU8, ChannelU8> k;
        k.setOpacity(c.op);
        const uint8_t v1 = uint8_t(c.u1), v2 = uint8_t(c.u2), vm = uint8_t(c.um);
        // A null pointer tells classify that the tile is not uniform. The −1 entries were cast to
        // 255 above, but that value is never passed on.
        const int r = k.classify(c.u1 < 0 ? nullptr : &v1, c.u2 < 0 ? nullptr : &v2, c.um < 0 ? nullptr : &vm);
        EXPECT_EQ(r, c.result) << c.op << " " << c.u1 << " " << c.u2 << " " << c.um;
        EXPECT_EQ(k.mode, c.mode) << c.op << " " << c.u1 << " " << c.u2 << " " << c.um;
    }
    // A second process after one classify runs in the general mode.
    DataProcessing_ipol3<ChannelU8, ChannelU8, ChannelU8, ChannelU8> k;
    const uint8_t m = 100;
    k.classify(nullptr, nullptr, &m);
    EXPECT_EQ(k.mode, 2);
    TileBuffer<uint8_t> d, a, b, mk;
    // An empty block suffices: the mode falls back to 0 even if no sample is written.
    const ISize zero(0, 0);
    k.process(d.tile, a.tile, b.tile, mk.tile, &zero, 0);
    EXPECT_EQ(k.mode, 0);
    // Full is judged in the mask's own type, float equality exact.
    DataProcessing_ipol3<ChannelU8, ChannelU8, ChannelU8, ChannelF32> kf;
    // 0.99999994f is the largest float below one. It must count as a partial weight, with result 0
    // and mode 2, although it would round to full on an integer scale.
    const float one = 1.0f, almost = 0.99999994f;
    EXPECT_EQ(kf.classify(nullptr, nullptr, &one), 2);
    EXPECT_EQ(kf.classify(nullptr, nullptr, &almost), 0);
    EXPECT_EQ(kf.mode, 2);
}

TEST(Ipol3Kernel, HandCheckedValues)
{
    for (bool simd : {false, true}) {
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(simd, 1, 1.0f, 0, 255, 128)), 128);
        // Opacity and mask are multiplied first: 128 × 128 / 255 = 64.25, so the weight is 64.
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(simd, 0, 0.5f, 0, 255, 128)), 64);
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(simd, 0, 0.5f, 0, 255, 255)), 128);
        // 10 + 190 × 128 / 255 = 105.37. At full opacity the general mode and the uniform-mask
        // mode on the next line must agree.
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(simd, 0, 1.0f, 10, 200, 128)), 105);
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(simd, 2, 1.0f, 10, 200, 128)), 105);
        // 8-bit sources, 16-bit mask, full opacity: mixed in 8 bits, 129 → 0 and 130 → 1.
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(simd, 1, 1.0f, 0, 255, 129)), 0);
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(simd, 1, 1.0f, 0, 255, 130)), 1);
        EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU16>(simd, 1, 1.0f, 100, 200, 129)), 100);
        // Just below full opacity the same operands mix in 16 bits (weight 129, not 0).
        EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8, ChannelU16>(simd, 0, 65534.0f / 65535, 100, 200, 129)),
                  25751);
        // In mode 1 the 8-bit sources mix in 8 bits, where mask 129 becomes weight 0 and leaves
        // 100 × 257 = 25700. The 16-bit mix above adds 25700 × 129 / 65535 = 50.6 to that, hence
        // 25751.
        EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8, ChannelU16>(simd, 1, 1.0f, 100, 200, 129)), 25700);
        EXPECT_EQ((runOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(simd, 1, 1.0f, 0, 65535, 32768)), 32768);
        // The mix gives 32768 in 16 bits, which is 127 × 257 + 129; the remainder is below 130, so
        // the 8-bit result is 127 and not 128.
        EXPECT_EQ((runOne<ChannelU8, ChannelU16, ChannelU16, ChannelU16>(simd, 0, 32768.0f / 65535, 0, 65535, 65535)),
                  127);
        EXPECT_EQ((runOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(simd, 0, 1.0f, 0.25f, 0.75f, 0.5f)), 0.5f);
        EXPECT_EQ((runOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(simd, 1, 1.0f, 0.0f, 1.0f, 2.0f)),
                  2.0f);  // no clamp
        // The mix, 15.02, is rounded to 15 in 8 bits before the conversion to float, so the
        // destination type adds no precision.
        EXPECT_EQ((runOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(simd, 1, 1.0f, 10, 20, 128)), 15 * k8());
    }
    // Float source into 8-bit mixing: 1.5 wraps, −0.5 wraps, NaN becomes 0 (scalar rounding).
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(false, 1, 1.0f, 1.5f, 0, 0)), 127);
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(false, 1, 1.0f, -0.5f, 0, 0)), 129);
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(false, 1, 1.0f, std::nanf(""), 0, 0)), 0);
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(true, 1, 1.0f, 1.5f, 0, 0)), 126);
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(true, 1, 1.0f, -0.5f, 0, 0)), 128);
    // 128.5 × 255 = 32767.5 rounds to 32768, which saturates at 32767 in 16 bits; the low byte of
    // that is 255.
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(true, 1, 1.0f, 128.5f, 0, 0)), 255);
    // An exact half on the 8-bit scale: 0.5/255 → 1 (scalar) or 0 (SSE2).
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelF32, ChannelU8>(false, 1, 1.0f, 0, 0.5f / 255, 255)), 1);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelF32, ChannelU8>(true, 1, 1.0f, 0, 0.5f / 255, 255)), 0);
    // Float scale, 16-bit destination: 16062.5 rounds to 16063 or 16062.
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(false, 1, 1.0f, 0.0f, 125.0f / 255, 0.5f)),
              16063);
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(true, 1, 1.0f, 0.0f, 125.0f / 255, 0.5f)), 16062);
}

// Every combination and path against the model; blocks of every shape; nominal and wide floats.
TEST(Ipol3Kernel, AllCombinationsMatchTheModel)
{
    std::mt19937 rng(4242);
    forEachIndex<81>([&](auto idx) {
        constexpr int T1 = comboCode(idx.value, 0, 4), T2 = comboCode(idx.value, 1, 4);
        constexpr int T3 = comboCode(idx.value, 2, 4), T4 = comboCode(idx.value, 3, 4);
        using D = S<T1>;
        using A = S<T2>;
        using B = S<T3>;
        using M = S<T4>;
        using W = Work<A, B, M>;
        for (int mode = 0; mode <= 2; ++mode) {
            // Mode 1 stands for full opacity, so it is run with 1.0. The other two modes take a
            // partial opacity to bring the extra factor into play.
            const float op = mode == 1 ? 1.0f : 0.7f;
            // The model gets the opacity already quantised to the working type of the two sources
            // and the mask; the destination type T1 has no part in it.
            const W o = conv<W>(clamp01(op), Rounding::HalfUp);
            const bool ok = forRandomBlocks<A, B, M>(rng, [&](const Block& blk, TileBuffer<A>& a, TileBuffer<B>& b,
                                                              TileBuffer<M>& m) {
                for (bool simd : {false, true}) {
                    auto k = makeKernel<T1, T2, T3, T4>(simd, op);
                    // The block counts as well as the path, since a kernel built for SSE2 need not
                    // vectorise every shape, and the scalar loop rounds halves differently.
                    const Rounding r = blockRounding(simd, blk);
                    const std::string what = kernelName<T1, T2, T3, T4>("ipol3") + " mode " + std::to_string(mode) +
                                             (simd ? " sse2" : " scalar");
                    if (!checkBlock<D>(
                            blk, what,
                            [&](D* d, const A* x, const B* y, const M* z, const ISize* size) {
                                // Set inside the lambda, because process resets the mode and a
                                // second call would otherwise run in the general mode.
                                k.mode = mode;
                                k.process(d, x, y, z, size, 0);
                            },
                            [&](int i, const A* x, const B* y, const M* z) {
                                // The mask is random even in mode 2, whose weight is that of the
                                // first mask sample; z[0] is therefore passed along with z[i].
                                return ipolModel<T1, T2, T3, T4>(mode, o, x[i], y[i], z[i], z[0], r);
                            },
                            a, b, m))
                        return false;
                }
                return true;
            });
            if (!ok)
                return;
        }
    });
}

TEST(Ipol3Kernel, PathsAgreeWithinOneStepForNominalSamples)
{
    // For samples in 0…1 the two roundings differ only at exact halves: at most one step of the
    // mixing type per converted float operand, seen through the destination type.
    std::mt19937 rng(8);
    // Both kernels read the same tiles, so the samples have to be nominal: wide floats could wrap
    // on one side of a half and not on the other, and no small bound would hold.
    forEachIndex<81>([&](auto idx) {
        constexpr int T1 = comboCode(idx.value, 0, 4), T2 = comboCode(idx.value, 1, 4);
        constexpr int T3 = comboCode(idx.value, 2, 4), T4 = comboCode(idx.value, 3, 4);
        using D = S<T1>;
        TileBuffer<S<T2>> a;
        TileBuffer<S<T3>> b;
        TileBuffer<S<T4>> m;
        fillAllRandom(rng, Range::Nominal, a, b, m);
        for (int mode = 0; mode <= 2; ++mode) {
            const float op = mode == 1 ? 1.0f : 0.6f;
            auto scalar = makeKernel<T1, T2, T3, T4>(false, op);
            auto sse = makeKernel<T1, T2, T3, T4>(true, op);
            TileBuffer<D> ds, dv;
            const ISize size(4096, 1);
            scalar.mode = mode;
            scalar.process(ds.tile, a.tile, b.tile, m.tile, &size, 0);
            sse.mode = mode;
            sse.process(dv.tile, a.tile, b.tile, m.tile, &size, 0);
            // One step of 8-bit mixing, measured in the destination type: 1 in 8 bits, 257 in 16
            // bits, 1/255 in float. The bound allows three such steps, one for each operand that
            // may be a float, so 771 for a 16-bit destination.
            const double step8 = std::is_same_v<D, uint8_t> ? 1 : std::is_same_v<D, uint16_t> ? 257 : 1.0 / 255;
            const double step16 = std::is_same_v<D, float> ? 1.0 / 65535 : 1;
            const double bound = 3 * std::max(step8, step16);
            for (int i = 0; i < 4096; ++i) {
                if (std::fabs(double(ds[i]) - double(dv[i])) > bound) {
                    ADD_FAILURE() << "ipol3 mode " << mode << " element " << i << " scalar " << show(ds[i]) << " sse2 "
                                  << show(dv[i]);
                    return;
                }
            }
        }
    });
}

TEST(Ipol3Kernel, WeightWrappersDeclineNarrowBlocks)
{
    TileBuffer<uint8_t> d, a, b;
    for (int i = 0; i < 4096; ++i)
        d[i] = 7, a[i] = 0, b[i] = 255;
    // None of these widths is a positive multiple of 16. The wrapper must return false and leave
    // the rows alone, which the 7 in d[0] confirms after the loop.
    for (int w : {0, 1, 24, 63}) {
        const ISize size(w, 4);
        EXPECT_FALSE((tryLerpRowsSimd8<ChannelU8, ChannelU8, ChannelU8>(kernelSimdAvailable(), &size, 128, d.tile,
                                                                        a.tile, b.tile)))
            << w;
    }
    EXPECT_EQ(d[0], 7);
    for (int w : {16, 32, 4096}) {
        const ISize size(w, 1);
        EXPECT_TRUE((tryLerpRowsSimd8<ChannelU8, ChannelU8, ChannelU8>(kernelSimdAvailable(), &size, 128, d.tile + 0,
                                                                       a.tile, b.tile)))
            << w;
        // The last column is checked to show that the whole width was written: 0 + 255 × 128 / 255
        // = 128.
        EXPECT_EQ(d[w - 1], 128);
    }
    {
        // Width 16 would be accepted, so it is the cap that makes the wrapper decline here. The
        // null second source requires that it does so before reading any sample.
        SimdCap cap(0);
        const ISize size(16, 1);
        EXPECT_FALSE((tryLerpRowsSimd16<ChannelU8, ChannelU8, ChannelU16>(kernelSimdAvailable(), &size, 1, d.tile,
                                                                          a.tile, nullptr)));
    }
    // A block of width 16 starting at element 8 of its rows.
    std::fill(d.tile, d.tile + 4096, uint8_t(7));
    const ISize size(16, 2);
    EXPECT_TRUE((tryLerpRowsSimd16<ChannelU8, ChannelU8, ChannelU8>(kernelSimdAvailable(), &size, 32768, d.tile + 8,
                                                                    a.tile + 8, b.tile + 8)));
    EXPECT_EQ(d[8], 127);
    // Rows lie 64 elements apart and the block starts at column 8, so its second row ends at 64 +
    // 23. The element after it must keep its 7. Weight 32768 comes out as 127 in 8 bits.
    EXPECT_EQ(d[64 + 23], 127);
    EXPECT_EQ(d[64 + 24], 7);
}

TEST(Ipol3Kernel, FactoryStartsAtFullOpacity)
{
    for (int i = 0; i < 81; ++i) {
        const int d = comboCode(i, 0, 4), a = comboCode(i, 1, 4), b = comboCode(i, 2, 4), m = comboCode(i, 3, 4);
        auto k = createIpol3Processing(d, a, b, m);
        // An assertion and not an expectation, as the following lines dereference the kernel.
        ASSERT_TRUE(k);
        EXPECT_EQ(k->opacity, 1.0f);
        EXPECT_TRUE(k->classifiesEveryTile());
        EXPECT_EQ(k->argumentType(3), m);
    }
    // A channel type outside the three supported ones yields an empty result, which callers can
    // test before use.
    EXPECT_FALSE(createIpol3Processing(ChannelU8, ChannelU8, ChannelU8, ChannelF64));
}
