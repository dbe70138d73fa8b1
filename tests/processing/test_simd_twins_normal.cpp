// The normal blend's SSE2 source-over with a 16-bit destination against the same kernel made
// without SIMD, bit for bit: a document crop moves a pixel between a block's SIMD body and its
// scalar tail, and the stored colour must not move with it. The three source-over cases classify
// can leave, blocks of every width 1…40 at several columns, whole tiles and whole tiles passed as
// one row, every source type combination, opacity 1 and 0.6.

#include "kernel_test_support.h"

#include "processing/DataProcessing_blend.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelType.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

template <int D, int X1, int X2, int A2> using Blend = DataProcessing_blend<D, X1, X1, X2, A2>;

template <int D, int X1, int X2, int A2> std::unique_ptr<Blend<D, X1, X2, A2>> made(bool simd, float opacity)
{
    setSimdLevelOverride(simd ? -1 : 0);
    auto k = std::make_unique<Blend<D, X1, X2, A2>>();
    setSimdLevelOverride(-1);
    k->setOpacity(opacity);
    return k;
}

// The source-over cases, set as classify leaves them (process resets the case after each call).
// OverConst reads the block's first mask sample as the uniform mask's value.
using Blend16 = Blend<ChannelU16, ChannelU16, ChannelU16, ChannelU16>;
constexpr int kCases[] = {Blend16::OverOpacity, Blend16::OverConst, Blend16::Over};

template <int D, int X1, int X2, int A2> void checkTwins(std::mt19937& rng)
{
    static const std::vector<Block> blocks = twinBlocks();
    TileBuffer<S<X1>> x1, a1;
    TileBuffer<S<X2>> x2;
    TileBuffer<S<A2>> a2;
    fillAllRandom(rng, Range::Nominal, x1, a1, x2, a2);
    for (float opacity : {1.0f, 0.6f})
        for (int mode : kCases) {
            auto plain = made<D, X1, X2, A2>(false, opacity);
            auto fast = made<D, X1, X2, A2>(true, opacity);
            for (const Block& b : blocks) {
                TileBuffer<S<D>> want, got;
                const int at = b.y * 64 + b.x;
                const ISize size(b.w, b.h);
                plain->mode = mode;
                plain->process(want.tile + at, x1.tile + at, a1.tile + at, x2.tile + at, a2.tile + at, &size, 0);
                fast->mode = mode;
                fast->process(got.tile + at, x1.tile + at, a1.tile + at, x2.tile + at, a2.tile + at, &size, 0);
                const std::string diff = firstTwinDifference(b, got, want, x1, a1, x2, a2);
                if (!diff.empty()) {
                    ADD_FAILURE() << "<" << typeName<D>() << "," << typeName<X1>() << "," << typeName<X2>() << ","
                                  << typeName<A2>() << "> case " << mode << " opacity " << opacity << " " << diff;
                    return;
                }
            }
        }
}

template <int D, int X1, int X2> void checkMasks(std::mt19937& rng)
{
    checkTwins<D, X1, X2, ChannelU8>(rng);
    checkTwins<D, X1, X2, ChannelU16>(rng);
    checkTwins<D, X1, X2, ChannelF32>(rng);
}

template <int D, int X1> void checkLayers(std::mt19937& rng)
{
    checkMasks<D, X1, ChannelU8>(rng);
    checkMasks<D, X1, ChannelU16>(rng);
    checkMasks<D, X1, ChannelF32>(rng);
}

TEST(SimdTwinsNormal, SixteenBitSourceOverStoresThePlainKernelsValuesForEverySourceType)
{
    std::mt19937 rng(5960);
    checkLayers<ChannelU16, ChannelU8>(rng);
    checkLayers<ChannelU16, ChannelU16>(rng);
    checkLayers<ChannelU16, ChannelF32>(rng);
}

} // namespace
