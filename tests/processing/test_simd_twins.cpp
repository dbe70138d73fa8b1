// Every separable blend mode's fast forms (SSE2, the fused 8-bit rows and their AVX twins) against
// the same mode's kernel made without SIMD, bit for bit: an element's value must not depend on
// the width of the block it comes in or on where that block starts in its tile row (a document
// crop moves pixels to other positions and so to other block widths). Blocks of every width 1…40
// at several columns, whole tiles and whole tiles passed as one row, 8-bit, 16-bit, float and
// mixed operands, with and without the complement flag; then the exact halves that the fast
// forms rounded to even where the scalar store rounds them up, against the formula worked here.

#include "kernel_test_support.h"
#include "separable_twin_modes.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

template <int D, int X1, int X2, int A2> void checkTwins(const SeparableMode& m, std::mt19937& rng)
{
    static const std::vector<Block> blocks = twinBlocks();
    TileBuffer<S<X1>> x1, a1;
    TileBuffer<S<X2>> x2;
    TileBuffer<S<A2>> a2;
    fillAllRandom(rng, Range::Nominal, x1, a1, x2, a2);
    for (bool complement : {false, true})
        for (float opacity : {1.0f, 0.6f}) {
            auto plain = madeTwin(m, false, D, X1, X2, A2, opacity, complement);
            auto fast = madeTwin(m, true, D, X1, X2, A2, opacity, complement);
            ASSERT_TRUE(plain && fast) << m.name;
            TileBuffer<S<D>> want;
            const ISize whole(64, 64);
            plain->process(want.tile, x1.tile, a1.tile, x2.tile, a2.tile, &whole, 0);
            for (const Block& b : blocks) {
                TileBuffer<S<D>> got;
                const int at = b.y * 64 + b.x;
                const ISize size(b.w, b.h);
                fast->process(got.tile + at, x1.tile + at, a1.tile + at, x2.tile + at, a2.tile + at, &size, 0);
                const std::string diff = firstTwinDifference(b, got, want, x1, a1, x2, a2);
                if (!diff.empty()) {
                    ADD_FAILURE() << twinLabel<D, X1, X2, A2>(m, complement, opacity) << " " << diff;
                    return;
                }
            }
        }
}

template <int D, int X1, int X2, int A2> void checkEveryMode(std::mt19937& rng)
{
    for (const SeparableMode& m : separableModes)
        checkTwins<D, X1, X2, A2>(m, rng);
}

TEST(SimdTwins, FastFormsStoreThePlainKernelsValuesAtEveryWidthAndColumn)
{
    std::mt19937 rng(5959);
    checkEveryMode<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(rng);
    checkEveryMode<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(rng);
    checkEveryMode<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(rng);
    checkEveryMode<ChannelU16, ChannelU8, ChannelU16, ChannelF32>(rng);
    checkEveryMode<ChannelU8, ChannelU16, ChannelF32, ChannelU8>(rng);
    checkEveryMode<ChannelU16, ChannelF32, ChannelU8, ChannelU16>(rng);
    checkEveryMode<ChannelF32, ChannelU16, ChannelU16, ChannelU8>(rng);
    checkEveryMode<ChannelU8, ChannelF32, ChannelF32, ChannelF32>(rng);
}

// Screen where max × c / ar is exactly a half: trunc(v + 0.5) in single precision, at every column
// of a 64-wide row (the SSE2 blocks) and of a 17-wide one (the scalar loop), with the flag clear
// and set. The value is worked here from the screen formula with the float constants.
template <typename T> struct HalfCase
{
    T x1, a1, x2, a2;
    bool complement;
};

template <int C> void checkScreenHalf(const HalfCase<S<C>>& c)
{
    using T = S<C>;
    const float max = float(full<T>());
    const float k = C == ChannelU8 ? float(1.0 / 255.0) : float(1.0 / 65535.0);
    const auto n = [&](T v) { return float(c.complement ? inv(v) : v) * k; };
    const float ab = float(c.a1) * k, as = float(c.a2) * k;
    const float ar = (as + ab) - as * ab;
    const float cs = n(c.x2) * as, cb = n(c.x1) * ab;
    const float scaled = ((cs + cb) - cs * cb) / ar * max;
    ASSERT_EQ(scaled - std::floor(scaled), 0.5f) << "the case must be an exact half";
    ASSERT_EQ(std::fmod(std::floor(scaled), 2.0f), 0.0f) << "halves to even must round down here";
    const T r = T(scaled + 0.5f);
    const T want = c.complement ? inv(r) : r;
    for (int width : {64, 17}) {
        TileBuffer<T> x1, a1, x2, a2, dst;
        for (int i = 0; i < 4096; ++i) {
            x1[i] = c.x1, a1[i] = c.a1, x2[i] = c.x2, a2[i] = c.a2;
            dst[i] = sentinel<T>();
        }
        auto kern = createScreenProcessing(C, C, C, C);
        kern->complement = c.complement;
        const ISize size(width, 2);
        kern->process(dst.tile, x1.tile, a1.tile, x2.tile, a2.tile, &size, 0);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(dst[i], i % 64 < width ? want : sentinel<T>())
                << typeName<C>() << " width " << width << " element " << i << " complement " << c.complement;
    }
}

TEST(SimdTwins, ScreenRoundsExactHalvesUpAtEveryColumn)
{
    const HalfCase<uint16_t> cases16[] = {{42919, 59024, 27883, 62636, false}, {22616, 59024, 37652, 62636, true}};
    for (const auto& c : cases16)
        checkScreenHalf<ChannelU16>(c);
    // All 8-bit: the fused rows (and their AVX twins) round as the scalar store.
    const HalfCase<uint8_t> cases8[] = {{0, 42, 43, 238, false}, {255, 42, 212, 238, true}};
    for (const auto& c : cases8)
        checkScreenHalf<ChannelU8>(c);
}

} // namespace
