// The blend modes' row loop in its SSE2 form, through multiply given an SSE2 formula here: which
// blocks take that form, and that it gives the scalar form's values except for the rounding of
// exact halves into integer destinations.

#include "kernel_test_support.h"

#include "processing/SeparableModes.h"
#include "processing/detail/SeparableFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// Multiply's numerator on four lanes, in the order of its scalar formula.
struct MultiplyLanes
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 ps = _mm_mul_ps(cs, as), pb = _mm_mul_ps(cb, ab);
        const __m128 sides = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, ab), ps), _mm_mul_ps(_mm_sub_ps(one, as), pb));
        return _mm_add_ps(sides, _mm_mul_ps(ps, pb));
    }
};

// A numerator of 0 everywhere: the elements the SSE2 form computed become 0.
struct ZeroLanes
{
    static constexpr bool available = true;
    static __m128 compose(__m128, __m128, __m128, __m128) { return _mm_setzero_ps(); }
};

template <class SimdFn, int D, int X1, int X2, int A2>
using Kernel = DataProcessing_combiner_fn<internalFuncMultiply, SimdFn, D, X1, X1, X2, A2>;

class SeparableFrameSse2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (simdLevel() < 1)
            GTEST_SKIP() << "no SSE2";
    }
};

// Runs kernel k over a block of fresh copies of the tiles; the destination starts at 77.
template <int D, typename K, typename C1, typename C2, typename M>
std::vector<S<D>> runOn(K& k, const ISize& size, int misalign, const TileBuffer<C1>& x1, const TileBuffer<C1>& a1,
                        const TileBuffer<C2>& x2, const TileBuffer<M>& a2)
{
    TileBuffer<S<D>> d(misalign);
    std::fill(d.storage.begin(), d.storage.end(), S<D>(77));
    auto copy = [misalign](const auto& from) {
        using T = std::remove_reference_t<decltype(from.storage[0])>;
        TileBuffer<std::remove_const_t<T>> b(misalign);
        std::copy(from.tile, from.tile + 4096, b.tile);
        return b;
    };
    auto u = copy(x1);
    auto ua = copy(a1);
    auto v = copy(x2);
    auto va = copy(a2);
    k.process(d.tile, u.tile, ua.tile, v.tile, va.tile, &size, 0);
    return std::vector<S<D>>(d.tile, d.tile + 4096);
}

TEST_F(SeparableFrameSse2, TakesWidthsOfSixteenFromKernelsMadeWithSse2)
{
    TileBuffer<uint8_t> x1, a1, x2, a2;
    std::mt19937 rng(7);
    fillAllRandom(rng, Range::Nominal, x1, x2);
    std::fill(a1.storage.begin(), a1.storage.end(), uint8_t(255));
    std::fill(a2.storage.begin(), a2.storage.end(), uint8_t(255));
    Kernel<ZeroLanes, ChannelU8, ChannelU8, ChannelU8, ChannelU8> marked;
    DataProcessing_multiply<ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8> plain;
    for (ISize size : {ISize(16, 3), ISize(32, 64), ISize(64, 64), ISize(4096, 1)}) {
        const auto got = runOn<ChannelU8>(marked, size, 0, x1, a1, x2, a2);
        for (int i = 0; i < size.height * 64 && i < 4096; ++i) {
            if (i % 64 < size.width || size.width == 4096) {
                ASSERT_EQ(got[i], 0) << size.width << "x" << size.height << " element " << i;
            }
        }
    }
    // Other widths, and kernels made without SSE2, keep the scalar formula.
    for (ISize size : {ISize(17, 3), ISize(1, 1), ISize(63, 2), ISize(15, 64)})
        EXPECT_EQ((runOn<ChannelU8>(marked, size, 0, x1, a1, x2, a2)),
                  (runOn<ChannelU8>(plain, size, 0, x1, a1, x2, a2)))
            << size.width;
    SimdCap cap(0);
    Kernel<ZeroLanes, ChannelU8, ChannelU8, ChannelU8, ChannelU8> scalarMade;
    const ISize whole(64, 64);
    EXPECT_EQ((runOn<ChannelU8>(scalarMade, whole, 0, x1, a1, x2, a2)),
              (runOn<ChannelU8>(plain, whole, 0, x1, a1, x2, a2)));
}

template <int... C> struct Codes
{
};

// Runs `fast` and a twin made without SSE2 over the same random tiles, opacities, complement flags
// and blocks, and checks each element with same(got, want).
template <int D, int X1, int X2, int A2, class Fast, class Same>
void compareWithScalarTwin(std::mt19937& rng, Range range, Fast& fast, Same&& same)
{
    TileBuffer<S<X1>> x1, a1;
    TileBuffer<S<X2>> x2;
    TileBuffer<S<A2>> a2;
    fillAllRandom(rng, range, x1, a1, x2, a2);
    for (int i = 0; i < 4096; i += 7)
        a1[i] = S<X1>(0), a2[i] = S<A2>(0);  // lanes that keep the backdrop
    // The twin runs every stage one element at a time.
    std::optional<DataProcessing_multiply<D, X1, X1, X2, A2>> scalarMade;
    {
        SimdCap cap(0);
        scalarMade.emplace();
    }
    auto& plain = *scalarMade;
    for (float opacity : {1.0f, 0.6f})
        for (bool complement : {false, true}) {
            for (auto* k : {static_cast<BlendModeKernelBase*>(&fast), static_cast<BlendModeKernelBase*>(&plain)}) {
                k->setOpacity(opacity);
                k->complement = complement;
            }
            struct Case { ISize size; int misalign; };
            for (Case c : {Case{ISize(4096, 1), 0}, Case{ISize(64, 64), 0}, Case{ISize(48, 64), 3},
                           Case{ISize(37, 5), 1}}) {
                const auto got = runOn<D>(fast, c.size, c.misalign, x1, a1, x2, a2);
                const auto want = runOn<D>(plain, c.size, c.misalign, x1, a1, x2, a2);
                for (int i = 0; i < 4096; ++i)
                    ASSERT_TRUE(same(got[i], want[i]))
                        << kernelName<D, X1, X2, A2>("multiply") << " opacity " << opacity << " complement "
                        << complement << " width " << c.size.width << " element " << i << ": got " << show(got[i])
                        << " want " << show(want[i]) << " x1 " << show(x1[i]) << " a1 " << show(a1[i]) << " x2 "
                        << show(x2[i]) << " a2 " << show(a2[i]);
            }
        }
}

template <int D, int X1, int X2, int A2> void checkSse2Formula(std::mt19937& rng, Codes<D, X1, X2, A2>)
{
    Kernel<MultiplyLanes, D, X1, X2, A2> lanes;
    compareWithScalarTwin<D, X1, X2, A2>(rng, Range::Nominal, lanes, [](S<D> got, S<D> want) {
        // Halves round to even in the SSE2 form and up in the scalar one.
        const double apart = std::fabs(double(got) - double(want));
        return apart <= (std::is_same_v<S<D>, float> ? 0.0 : 1.0);
    });
}

template <int D, int X1, int X2, int A2> void checkSse2Stages(std::mt19937& rng, Codes<D, X1, X2, A2>)
{
    Kernel<Simd::VoidFn, D, X1, X2, A2> made;
    compareWithScalarTwin<D, X1, X2, A2>(rng, Range::Wide, made, [](S<D> got, S<D> want) {
        return std::memcmp(&got, &want, sizeof got) == 0;
    });
}

// The type combinations both comparisons run: one type throughout, and mixes.
template <class F> void forEachCombination(F&& f)
{
    f(Codes<ChannelU8, ChannelU8, ChannelU8, ChannelU8>{});
    f(Codes<ChannelU16, ChannelU16, ChannelU16, ChannelU16>{});
    f(Codes<ChannelF32, ChannelF32, ChannelF32, ChannelF32>{});
    f(Codes<ChannelU8, ChannelU16, ChannelF32, ChannelU8>{});
    f(Codes<ChannelU16, ChannelF32, ChannelU8, ChannelU16>{});
    f(Codes<ChannelF32, ChannelU8, ChannelU16, ChannelF32>{});
    f(Codes<ChannelU8, ChannelF32, ChannelF32, ChannelF32>{});
    f(Codes<ChannelU16, ChannelF32, ChannelF32, ChannelF32>{});
}

TEST_F(SeparableFrameSse2, GivesTheScalarValuesButForHalves)
{
    std::mt19937 rng(31);
    forEachCombination([&rng](auto codes) { checkSse2Formula(rng, codes); });
}

// A mode without an SSE2 formula reads and stores 16 elements at a time when its kernel was made
// with SSE2; every bit, NaNs and out-of-range floats included, is that of the one-by-one stages.
TEST_F(SeparableFrameSse2, ReadAndStoreStagesGiveTheScalarBits)
{
    std::mt19937 rng(32);
    forEachCombination([&rng](auto codes) { checkSse2Stages(rng, codes); });
}

// 8-bit operands throughout run the fused rows: groups of 16 whose alphas are all 0 keep the
// backdrop (also with the flag), the others agree with the one-by-one form but for halves, on
// misaligned rows too; a NaN opacity makes every result alpha NaN, which the SSE2 form stores as 1.
TEST_F(SeparableFrameSse2, EightBitRowsKeepTheBackdropOfEmptyGroups)
{
    std::mt19937 rng(41);
    TileBuffer<uint8_t> x1, a1, x2, a2;
    fillAllRandom(rng, Range::Nominal, x1, a1, x2, a2);
    auto empty = [](int i) { return (i % 64) / 16 % 2 == 0 && i / 64 % 3 != 2; };
    for (int i = 0; i < 4096; ++i) {
        if (empty(i))
            a1[i] = 0, a2[i] = 0;
        else if (i % 5 == 0)
            a1[i] = 0;  // single lanes that keep the backdrop among others that do not
    }
    std::optional<DataProcessing_overlay<ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8>> plain;
    {
        SimdCap cap(0);
        plain.emplace();
    }
    DataProcessing_overlay<ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8> fast;
    for (int misalign : {0, 5})
        for (bool complement : {false, true}) {
            for (BlendModeKernelBase* k : {static_cast<BlendModeKernelBase*>(&fast),
                                           static_cast<BlendModeKernelBase*>(&*plain)}) {
                k->setOpacity(0.6f);
                k->complement = complement;
            }
            const ISize size(64, 64);
            const auto got = runOn<ChannelU8>(fast, size, misalign, x1, a1, x2, a2);
            const auto want = runOn<ChannelU8>(*plain, size, misalign, x1, a1, x2, a2);
            for (int i = 0; i < 4096; ++i) {
                if (empty(i))
                    ASSERT_EQ(got[i], x1[i]) << "element " << i << " complement " << complement;
                else
                    ASSERT_LE(std::abs(int(got[i]) - int(want[i])), 1) << "element " << i;
            }
            fast.setOpacity(std::numeric_limits<float>::quiet_NaN());
            const auto nan = runOn<ChannelU8>(fast, size, misalign, x1, a1, x2, a2);
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ(nan[i], complement ? 0 : 255) << "element " << i << " NaN opacity";
        }
}

// A zero quotient reaches a float destination as +0 on both paths: screen of −0 colours gives the
// numerator (−0 + −0) − (+0) = −0, which the result alpha 0.75 divides.
TEST_F(SeparableFrameSse2, FloatZeroQuotientIsPositive)
{
    BaseDataProcessing::ptr_t made[2];
    {
        SimdCap cap(0);
        made[0] = createScreenProcessing(ChannelF32, ChannelF32, ChannelF32, ChannelF32);
    }
    made[1] = createScreenProcessing(ChannelF32, ChannelF32, ChannelF32, ChannelF32);
    TileBuffer<float> x1, a1, x2, a2, d;
    std::fill(x1.storage.begin(), x1.storage.end(), -0.0f);
    std::fill(x2.storage.begin(), x2.storage.end(), -0.0f);
    std::fill(a1.storage.begin(), a1.storage.end(), 0.5f);
    std::fill(a2.storage.begin(), a2.storage.end(), 0.5f);
    for (auto& k : made)
        for (int width : {1, 16}) {
            std::fill(d.storage.begin(), d.storage.end(), 7.0f);
            const ISize size(width, 1);
            k->process(d.tile, x1.tile, a1.tile, x2.tile, a2.tile, &size, 0);
            for (int i = 0; i < width; ++i) {
                ASSERT_EQ(d[i], 0.0f) << "width " << width;
                ASSERT_FALSE(std::signbit(d[i])) << "width " << width << " element " << i;
            }
        }
}

} // namespace
