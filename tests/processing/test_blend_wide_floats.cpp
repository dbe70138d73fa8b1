// Float operands outside 0…1 (negative, above one, NaN, infinities, subnormals) through every
// separable mode's fast forms and the same kernel made without SIMD, into 8-bit, 16-bit and float
// destinations, at full, partial, out-of-range and NaN opacity. What such an element receives
// differs between the forms by design; its neighbours and the area outside the block must not.
// Built with the sanitizers, this also catches a float-to-integer conversion of an unrepresentable
// value or a read past the block.

#include "kernel_test_support.h"
#include "separable_twin_modes.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// Denormals and the extremes the random filler leaves out.
template <typename T> void sprinkleExtremes(TileBuffer<T>& b, std::mt19937& rng)
{
    if constexpr (std::is_same_v<T, float>) {
        const float odd[] = {std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::min() / 4, -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
        for (int i = 0; i < 400; ++i)
            b[std::uniform_int_distribution<int>(0, 4095)(rng)] = odd[i % 6];
    }
}

// Whether a sample is one the fast and the plain forms must treat alike: integers always, floats
// within 0…1 and not subnormal (the multiply forms of some modes round subnormal products apart).
template <typename T> bool nominal(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return v >= 0.0f && v <= 1.0f && (v == 0.0f || v >= std::numeric_limits<float>::min());
    else
        return true;
}

// The first element that differs between the forms and must not: outside the block any change,
// inside it one whose own operands are nominal (all of them when the opacity is NaN are not).
template <typename D, typename X1, typename X2, typename A2>
std::string firstNeighbourDifference(const Block& b, bool nanOpacity, const TileBuffer<D>& got,
                                     const TileBuffer<D>& want, const TileBuffer<X1>& x1, const TileBuffer<X1>& a1,
                                     const TileBuffer<X2>& x2, const TileBuffer<A2>& a2)
{
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int i = y * 64 + x;
            const bool inside = x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
            const bool bound =
                !inside || (!nanOpacity && nominal(x1[i]) && nominal(a1[i]) && nominal(x2[i]) && nominal(a2[i]));
            if (bound && !sameSample(got[i], want[i]))
                return "block (" + std::to_string(b.x) + "," + std::to_string(b.y) + ") " + std::to_string(b.w) + "x" +
                       std::to_string(b.h) + " element (" + std::to_string(x) + "," + std::to_string(y) + "): x1 " +
                       show(x1[i]) + " a1 " + show(a1[i]) + " x2 " + show(x2[i]) + " a2 " + show(a2[i]) + " fast " +
                       show(got[i]) + " plain " + show(want[i]);
        }
    return {};
}

// Wide operands in every lane around nominal ones: a NaN, infinity or out-of-range value in one
// element must not change what its neighbours in the same SIMD group receive, nor reach outside
// the block. Elements whose own operands are nominal must match the plain kernel bit for bit.
template <int D, int X1, int X2, int A2> void checkWide(const SeparableMode& m, std::mt19937& rng)
{
    TileBuffer<S<X1>> x1, a1;
    TileBuffer<S<X2>> x2;
    TileBuffer<S<A2>> a2;
    fillAllRandom(rng, Range::Wide, x1, a1, x2, a2);
    sprinkleExtremes(x1, rng), sprinkleExtremes(a1, rng), sprinkleExtremes(x2, rng), sprinkleExtremes(a2, rng);
    const Block blocks[] = {{0, 0, 64, 64, 0}, {0, 9, 32, 2, 0}, {16, 40, 48, 5, 0}, {3, 5, 17, 3, 0}, {1, 20, 1, 7, 0}};
    for (bool complement : {false, true})
        for (float opacity : {1.0f, 0.6f, 1.5f, -0.25f, std::numeric_limits<float>::quiet_NaN()}) {
            auto plain = madeTwin(m, false, D, X1, X2, A2, opacity, complement);
            auto fast = madeTwin(m, true, D, X1, X2, A2, opacity, complement);
            ASSERT_TRUE(plain && fast) << m.name;
            for (const Block& b : blocks) {
                TileBuffer<S<D>> want, got;
                for (int i = 0; i < 4096; ++i)
                    want[i] = got[i] = sentinel<S<D>>();
                const int at = b.y * 64 + b.x;
                const ISize size(b.w, b.h);
                plain->process(want.tile + at, x1.tile + at, a1.tile + at, x2.tile + at, a2.tile + at, &size, 0);
                fast->process(got.tile + at, x1.tile + at, a1.tile + at, x2.tile + at, a2.tile + at, &size, 0);
                const std::string diff =
                    firstNeighbourDifference(b, std::isnan(opacity), got, want, x1, a1, x2, a2);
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
        checkWide<D, X1, X2, A2>(m, rng);
}

TEST(BlendWideFloats, OutOfRangeFloatsLeaveTheirNeighboursAndTheAreaOutsideAlone)
{
    std::mt19937 rng(6161);
    checkEveryMode<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(rng);
    checkEveryMode<ChannelU8, ChannelF32, ChannelF32, ChannelF32>(rng);
    checkEveryMode<ChannelU16, ChannelF32, ChannelF32, ChannelF32>(rng);
    checkEveryMode<ChannelF32, ChannelU8, ChannelF32, ChannelU8>(rng);
    checkEveryMode<ChannelU8, ChannelF32, ChannelU8, ChannelF32>(rng);
    checkEveryMode<ChannelU16, ChannelU16, ChannelF32, ChannelU16>(rng);
    checkEveryMode<ChannelF32, ChannelF32, ChannelU16, ChannelF32>(rng);
}

} // namespace
