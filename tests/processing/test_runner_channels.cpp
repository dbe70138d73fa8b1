// runProcessing5Channels against runProcessing5 run channel by channel: three channel pairs over
// sources whose tiles are random or uniform in different patterns (so that classification settles
// some tiles and not others), edge tiles, layer offsets on and off the tile grid, areas of several
// rectangles, the destination as its own backdrop, and kernels with and without the shared form.
// The result must be identical element for element.

#include "runner_test_channels.h"

#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "processing/SeparableModes.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;
using namespace KernelTest::RunnerChannels;

namespace {

constexpr int Pairs = 3;

// Tile patterns per source (0 random, 1 zero, 2 full, 3 mid), differing between the pairs.
int kindOf(int source, int pair, int tile)
{
    switch (source) {
    case 0: return ((tile + pair) / 8) % 3 == 2 ? 3 : 0;  // x1
    case 1: return tile % 4;                              // a1
    case 2: return ((tile + 2 * pair) / 16) % 2 ? 3 : 0;  // x2
    default: return (tile / 4) % 4;                       // a2
    }
}

struct Scene
{
    std::array<HostChannel<uint8_t>, Pairs> x1, x2;
    HostChannel<uint8_t> a1, a2;
};

Scene makeScene(std::mt19937& rng)
{
    Scene s;
    for (int p = 0; p < Pairs; ++p) {
        s.x1[size_t(p)] = makeHostChannel<ChannelU8>([p](int n) { return kindOf(0, p, n); }, uint8_t(100), rng);
        s.x2[size_t(p)] = makeHostChannel<ChannelU8>([p](int n) { return kindOf(2, p, n); }, uint8_t(60), rng);
    }
    s.a1 = makeHostChannel<ChannelU8>([](int n) { return kindOf(1, 0, n); }, uint8_t(90), rng);
    s.a2 = makeHostChannel<ChannelU8>([](int n) { return kindOf(3, 0, n); }, uint8_t(200), rng);
    return s;
}

using Factory = std::function<BaseDataProcessing::ptr_t()>;

struct Case
{
    const char* name;
    Factory make;
    float opacity;
    IPoint layerOffset;
    bool inPlace;
};

// Destinations: copies of x1 (in place) or fresh channels; both forms start from the same ones.
std::array<DataChannel::ptr_t, Pairs> destinations(const Scene& s, bool inPlace)
{
    std::array<DataChannel::ptr_t, Pairs> d;
    for (size_t p = 0; p < Pairs; ++p)
        d[p] = inPlace ? DataChannel::ptr_t(new DataChannel(*s.x1[p].channel))
                       : DataChannel::ptr_t(new DataChannel(ISize(W, H), ChannelU8));
    return d;
}

void runBoth(const Case& c, const Scene& s, const RectRegion& area)
{
    const BaseDataProcessing::ptr_t k = c.make();
    k->setOpacity(c.opacity);
    auto perChannel = destinations(s, c.inPlace);
    auto shared = destinations(s, c.inPlace);
    for (size_t p = 0; p < Pairs; ++p) {
        ProcessingTarget t;
        t.channel = perChannel[p].get();
        t.area = area;
        const DataChannel* under = c.inPlace ? perChannel[p].get() : s.x1[p].channel.get();
        runProcessing5(*k, t, {under, {}}, {s.a1.channel.get(), {}}, {s.x2[p].channel.get(), c.layerOffset},
                       {s.a2.channel.get(), c.layerOffset});
    }
    DataChannel* dst[Pairs];
    const DataChannel* under[Pairs];
    const DataChannel* over[Pairs];
    for (size_t p = 0; p < Pairs; ++p) {
        dst[p] = shared[p].get();
        under[p] = c.inPlace ? shared[p].get() : s.x1[p].channel.get();
        over[p] = s.x2[p].channel.get();
    }
    runProcessing5Channels(*k, area, Pairs, dst, under, {s.a1.channel.get(), {}}, over, c.layerOffset,
                           {s.a2.channel.get(), c.layerOffset});
    for (size_t p = 0; p < Pairs; ++p) {
        const auto want = readBack<uint8_t>(*perChannel[p]);
        const auto got = readBack<uint8_t>(*shared[p]);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(int(got[size_t(y) * W + x]), int(want[size_t(y) * W + x]))
                    << c.name << " pair " << p << " at " << x << "," << y;
    }
}

BaseDataProcessing::ptr_t normal()
{
    BaseDataProcessing::ptr_t k;
    checkedCreateBlendProcessing(k, ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8);
    return k;
}

BaseDataProcessing::ptr_t multiply()
{
    return checkedCreateMultiplyProcessing(ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8);
}

TEST(RunnerChannels, EqualsTheRunsChannelByChannel)
{
    const Case cases[] = {
        {"normal 0.6", normal, 0.6f, {0, 0}, false},
        {"normal full", normal, 1.0f, {0, 0}, false},
        {"normal 0.8 in place", normal, 0.8f, {0, 0}, true},
        {"normal full in place", normal, 1.0f, {0, 0}, true},
        {"normal zero opacity", normal, 0.0f, {0, 0}, true},
        {"normal tiny opacity", normal, 0.0005f, {0, 0}, true},
        {"normal layer on the grid", normal, 0.7f, {64, -128}, true},
        {"normal layer off the grid", normal, 0.7f, {3, 5}, true},
        {"multiply in place", multiply, 0.6f, {0, 0}, true},
    };
    std::mt19937 rng(31);
    const Scene s = makeScene(rng);
    RectRegion pieces(IRect(10, 7, 300, 200));
    pieces.unite(IRect(320, 130, 502, 492));
    pieces.unite(IRect(0, 256, 128, 384));
    std::array<std::vector<uint8_t>, Pairs> backdrops;
    for (size_t p = 0; p < Pairs; ++p)
        backdrops[p] = readBack<uint8_t>(*s.x1[p].channel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runBoth(c, s, RectRegion(IRect(0, 0, W, H)));
        runBoth(c, s, pieces);
    }
    // The destinations made in place shared their tiles with these until written.
    for (size_t p = 0; p < Pairs; ++p)
        EXPECT_TRUE(readBack<uint8_t>(*s.x1[p].channel) == backdrops[p]) << "pair " << p;
}

} // namespace
