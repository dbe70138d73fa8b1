#include "restore/shared/HiddenColours.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Orvex::DataStorage;

namespace {

// An 8-bit RGB plane with transparency: an opaque disc over half the side on transparency, the
// shape of a run's source rectangle across a shape's edge. One cover and one put back a pass.
void runCover(benchmark::State& state, int side)
{
    const unsigned ids = 0x1Cu | channelBit(ChannelIds::Alpha);
    PixelPlane plane(ids, ChannelU8, ISize(side, side));
    std::vector<std::uint8_t> pixels(std::size_t(side) * side * 4);
    const int r = side / 4;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * side + x) * 4];
            const bool in = (x - side / 2) * (x - side / 2) + (y - side / 2) * (y - side / 2) <= r * r;
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = std::uint8_t(x + y);
            p[3] = in ? 255 : 0;
        }
    tSetData(plane, plane.rect(), pixels.data(), 0, PixelFormat(ids, ChannelU8));
    HiddenColours hidden;
    for (auto _ : state) {
        hidden.cover(plane, plane.rect());
        hidden.putBack(plane);
        hidden.clear();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_HiddenColours512(benchmark::State& state) { runCover(state, 512); }
void BM_HiddenColours2048(benchmark::State& state) { runCover(state, 2048); }

} // namespace

BENCHMARK(BM_HiddenColours512)->Name("HiddenColours/cover+putBack/512x512")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HiddenColours2048)->Name("HiddenColours/cover+putBack/2048x2048")->Unit(benchmark::kMillisecond);
