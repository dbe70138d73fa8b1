// The processing factory on a cached transform against the work it enables: converting one
// 64x64 tile of 8-bit RGB (sRGB to a second RGB profile) through the processing it returns.
#include "cmm/engine/Processing.h"
#include "cmm/engine/Profile.h"
#include "cmm/manager/ColorSettings.h"
#include "cmm/manager/DefCMMProcessing.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ProcessingFactory.h"
#include "foundation/SettingsMap.h"
#include "storage/PixelFormat.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Orvex::CMM;
using namespace Orvex::DataStorage;

namespace {

// Counted in pixels, as Process takes it: 4096 pixels are 12288 bytes of RGB in src and in dst.
constexpr int kTile = 64 * 64;

// Operands shared by the three benchmarks. The settings are declared first, so they are destroyed
// after the profiles.
struct World {
    World()
    {
        // The store is set before the manager and its sRGB profile are first asked for.
        setColorSettingsStore(&settings);
        manager = cManagerCMM_Profile::instance();
        srgb = manager->profile(QStringLiteral("*sRGB"));
        // another RGB profile object: a real conversion, matrix-shaper to matrix-shaper
        other = cProfile::createSRGB();
        std::mt19937 rng(5);
        src.resize(size_t(kTile) * 3);
        for (quint8 &b : src)
            b = quint8(rng());
        dst.resize(src.size());
    }
    Orvex::SettingsMap settings;
    cManagerCMM_Profile *manager;
    cProfile::ptr_t srgb, other;
    std::vector<quint8> src, dst;
    const PixelFormat rgb8{0x1Cu, ChannelU8};
};

// Built on the first call, which each benchmark makes ahead of its timed loop. The object stays at
// one address, so the pointer to its settings remains good.
World &world()
{
    static World w;
    return w;
}

// Times a repeated request for the same formats and profiles, including the making and release of
// the returned processing object, but no pixel conversion.
void BM_CreateColorProcessingCached(benchmark::State &state)
{
    World &w = world();
    benchmark::DoNotOptimize(CreateColorProcessing(w.rgb8, w.srgb, w.rgb8, w.other)); // fills the cache
    for (auto _ : state) {
        cProcessing::ptr_t p = CreateColorProcessing(w.rgb8, w.srgb, w.rgb8, w.other);
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_CreateColorProcessingCached)->Name("CreateColorProcessing/cached");

// The processing is created once outside the loop, so only the conversion of the tile is timed.
void BM_ConvertTile(benchmark::State &state)
{
    World &w = world();
    const cProcessing::ptr_t p = CreateColorProcessing(w.rgb8, w.srgb, w.rgb8, w.other);
    for (auto _ : state) {
        p->Process(w.src.data(), w.dst.data(), kTile);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTile);
}
BENCHMARK(BM_ConvertTile)->Name("ConvertTile64/rgb8_fixed");

void BM_ConvertTileDynamic(benchmark::State &state)
{
    World &w = world();
    const cProcessing::ptr_t fixed = CreateColorProcessing(w.rgb8, w.srgb, w.rgb8, w.other);
    // Wraps the very transform the factory's processing uses, so the two tile benchmarks differ in
    // the processing class around it and not in the colour maths.
    const cDefCMMProcessing p(fixed->xform());
    for (auto _ : state) {
        p.Process(w.src.data(), w.dst.data(), kTile);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTile);
}
BENCHMARK(BM_ConvertTileDynamic)->Name("ConvertTile64/rgb8_runtime");

} // namespace
