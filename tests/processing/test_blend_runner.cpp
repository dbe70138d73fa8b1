// The normal blend run over whole channels by runProcessing5: tiles that are random, uniformly
// zero, full or mid-valued in every source (the shared uniform tiles that classification settles),
// edge tiles narrower than 16-multiples, opacity 0, partial and full, and the destination as its
// own backdrop. Every element is checked against the model of its block's classification.

#include "runner_test_channels.h"
#include "test_blend_models.h"

#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace BlendTest;

namespace {

using namespace KernelTest::RunnerChannels;

// Tile kinds: 0 random, 1 zero, 2 full, 3 a mid value. Each source has its own pattern over the
// 64 tiles, so that every combination of a1 and a2 kinds meets random and uniform colours.
inline int tileKind(int source, int tile)
{
    switch (source) {
    case 0: return (tile / 16) % 2 ? 3 : 0;  // x1
    case 1: return tile % 4;                 // a1
    case 2: return (tile / 32) % 2 ? 3 : 0;  // x2
    default: return (tile / 4) % 4;          // a2
    }
}

template <typename T> T midValue()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 100;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 30000;
    else
        return 0.3f;
}

template <int C> HostChannel<S<C>> makeChannel(int source, std::mt19937& rng)
{
    return makeHostChannel<C>([source](int n) { return source < 0 ? 0 : tileKind(source, n); }, midValue<S<C>>(), rng);
}

// The destination read as its own backdrop still counts as uniform at its block's
// classification (one block per tile here). Only instances whose shortcut results convert exactly (no float colour into an integer
// destination), so the storage's own conversion of copied blocks needs no model here.
template <int D, int X1, int X2, int A2> void runScenes(std::mt19937& rng, bool inPlace)
{
    using Dst = S<D>;
    auto x1 = makeChannel<X1>(0, rng);
    auto a1 = makeChannel<X1>(1, rng);
    auto x2 = makeChannel<X2>(2, rng);
    auto a2 = makeChannel<A2>(3, rng);
    for (bool simd : {false, true}) {
        if (simd && simdLevel() < 1)
            continue;
        for (float op : {0.0f, 0.45f, 1.0f}) {
            BaseDataProcessing::ptr_t k;
            {
                SimdCap cap(simd ? -1 : 0);
                checkedCreateBlendProcessing(k, D, X1, X1, X2, A2);
            }
            ASSERT_TRUE(k);
            k->setOpacity(op);
            DataChannel::ptr_t dst;
            if constexpr (D == X1) {
                if (inPlace)
                    dst = new DataChannel(*x1.channel);
            }
            if (!dst)
                dst = new DataChannel(ISize(W, H), D);
            ProcessingTarget target;
            target.channel = dst.get();
            target.area = RectRegion(IRect(0, 0, W, H));
            const ProcessingSource s1{inPlace ? dst.get() : x1.channel.get(), IPoint(0, 0)};
            runProcessing5(*k, target, s1, {a1.channel.get(), IPoint(0, 0)}, {x2.channel.get(), IPoint(0, 0)},
                           {a2.channel.get(), IPoint(0, 0)});
            const std::vector<Dst> got = readBack<Dst>(*dst);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const Classified c =
                        blendClassify<X1, X2, A2>(op, x1.isUniform(x, y), a1.uniform(x, y), x2.isUniform(x, y),
                                                  a2.uniform(x, y));
                    const int tileX = x / 64 * 64, tileY = y / 64 * 64;
                    const int blockW = std::min(64, W - tileX);
                    const Path path = simd && c.result == 0 && blockW % 16 == 0 ? Path::Sse2 : Path::Scalar;
                    Dst want;
                    if (c.result == 1)
                        want = conv<Dst>(x1.at(x, y), Rounding::HalfUp);
                    else if (c.result == 3)
                        want = conv<Dst>(x2.at(x, y), Rounding::HalfUp);
                    else
                        want = blendElement<D, X1, X2, A2>(c.mode, op, x1.at(x, y), a1.at(x, y), x2.at(x, y),
                                                           a2.at(x, y), a2.at(tileX, tileY), path);
                    const Dst g = got[size_t(y) * W + x];
                    if (!sameSample(g, want)) {
                        ADD_FAILURE() << "blend<" << typeName<D>() << "," << typeName<X1>() << "," << typeName<X2>()
                                      << "," << typeName<A2>() << "> op " << op << (simd ? " sse2" : " scalar")
                                      << (inPlace ? " in place" : "") << " at (" << x << "," << y << ") classified "
                                      << c.result << "/" << c.mode << " got " << show(g) << " want " << show(want)
                                      << " inputs " << show(x1.at(x, y)) << " " << show(a1.at(x, y)) << " "
                                      << show(x2.at(x, y)) << " " << show(a2.at(x, y));
                        return;
                    }
                }
        }
    }
}

TEST(BlendRunner, SharedUniformAndEdgeTilesFollowTheClassification)
{
    std::mt19937 rng(77);
    runScenes<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(rng, false);
    runScenes<ChannelU16, ChannelU8, ChannelU16, ChannelF32>(rng, false);
    runScenes<ChannelU8, ChannelU16, ChannelU8, ChannelU16>(rng, false);
    runScenes<ChannelF32, ChannelU16, ChannelU8, ChannelU8>(rng, false);
    runScenes<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(rng, false);
    runScenes<ChannelF32, ChannelF32, ChannelF32, ChannelU8>(rng, false);
}

TEST(BlendRunner, DestinationMayBeItsOwnBackdrop)
{
    std::mt19937 rng(78);
    runScenes<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(rng, true);
    runScenes<ChannelF32, ChannelF32, ChannelU8, ChannelU16>(rng, true);
}

TEST(BlendRunner, OpacityZeroKeepsTheBackdropWhateverTheAlphas)
{
    std::mt19937 rng(79);
    auto x1 = makeChannel<ChannelU16>(-1, rng);
    auto a1 = makeChannel<ChannelU16>(1, rng);
    auto x2 = makeChannel<ChannelU8>(-1, rng);
    auto a2 = makeChannel<ChannelU8>(3, rng);
    BaseDataProcessing::ptr_t k;
    checkedCreateBlendProcessing(k, ChannelU8, ChannelU16, ChannelU16, ChannelU8, ChannelU8);
    k->setOpacity(0.0f);
    DataChannel::ptr_t dst(new DataChannel(ISize(W, H), ChannelU8));
    ProcessingTarget target;
    target.channel = dst.get();
    target.area = RectRegion(IRect(0, 0, W, H));
    runProcessing5(*k, target, {x1.channel.get(), {}}, {a1.channel.get(), {}}, {x2.channel.get(), {}},
                   {a2.channel.get(), {}});
    const auto got = readBack<uint8_t>(*dst);
    for (int i = 0; i < W * H; ++i)
        if (got[size_t(i)] != (x1.px[size_t(i)] + 127) / 257) {
            ADD_FAILURE() << "element " << i << " got " << unsigned(got[size_t(i)]) << " from " << x1.px[size_t(i)];
            break;
        }
}

TEST(BlendRunner, MismatchedChannelTypeEndsWithTheSystemMessage)
{
    BaseDataProcessing::ptr_t k;
    checkedCreateBlendProcessing(k, ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8);
    DataChannel::ptr_t d(new DataChannel(ISize(64, 64), ChannelU8));
    DataChannel::ptr_t c8(new DataChannel(ISize(64, 64), ChannelU8));
    DataChannel::ptr_t c16(new DataChannel(ISize(64, 64), ChannelU16));
    ProcessingTarget target;
    target.channel = d.get();
    target.area = RectRegion(IRect(0, 0, 64, 64));
    EXPECT_DEATH(runProcessing5(*k, target, {c8.get(), {}}, {c8.get(), {}}, {c16.get(), {}}, {c8.get(), {}}),
                 "Different type of argument3 \\( DataChannel: -2, Function: -1 \\)");
}

} // namespace
