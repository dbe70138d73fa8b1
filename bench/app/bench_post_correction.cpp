// The post-corrections as batch applies them to a whole 12 MP 8-bit RGB photo (hue/saturation
// also to CMYK and Lab ones): each adjustment alone, in samples per second.

#include "app/BatchRetouchThread.h"
#include "app/PostCorrection.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace Orvex;
using namespace Orvex::Document;

namespace {

constexpr int kW = 4000, kH = 3000;

DataStorage::PixelPlane photo(unsigned channels)
{
    DataStorage::PixelPlane plane(channels, DataStorage::ChannelU8, ISize(kW, kH));
    std::mt19937 rng(1);
    std::vector<uint8_t> row(size_t(kW) * 64);
    // Bit id of the mask stands for channel id, so 0x1C selects ids 2, 3 and 4. The test sits in
    // the inner loop's condition, so a channel outside the mask is passed over before channelRW is
    // called for it.
    for (int id = 1; id <= 12; ++id)
        for (int y = 0; y < kH && (channels & (1u << id)); y += 64) {
            for (auto& v : row)
                v = uint8_t(rng());
            // The rectangle is given by its edges. 3000 is no multiple of 64, so the last strip
            // runs from 2944 to 3000 and uses only 56 of the 64 lines in the buffer.
            const IRect r(0, y, kW, std::min(kH, y + 64));
            DataStorage::setData(*plane.channelRW(DataStorage::ChannelId(id)), r, row.data(), unsigned(kW));
        }
    return plane;
}

void run(benchmark::State& state, const Adjustment& adjustment, unsigned channels = 0x1Cu)
{
    const DataStorage::PixelPlane source = photo(channels);
    // Shared by all iterations, so whatever the first call leaves in it is there for the later
    // ones.
    PrecalcHolder cache;
    for (auto _ : state) {
        // The correction changes the plane it is given, so each iteration starts from a new copy;
        // otherwise the second would correct the first one's result. Making the copy is part of
        // the measured time.
        DataStorage::PixelPlane plane(source);
        BatchRetouchThread::applyCorrection(adjustment, plane, cache);
        benchmark::DoNotOptimize(plane.channelMask(0x1FFEu));
    }
    // Samples are pixels times channels: 36 million an iteration for three channels, 48 million
    // for the four of the CMYK case.
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH * source.channelCount());
}

void BM_BrightnessContrast(benchmark::State& state)
{
    Adjustment_BrightnessContrast a;
    a.brightness = 20;
    a.contrast = 15;
    run(state, a);
}

void BM_HueSaturation(benchmark::State& state)
{
    Adjustment_HueSaturation a;
    a.params.ranges[0].saturation = -0.4f;
    run(state, a);
}

void BM_HueSaturationCmyk(benchmark::State& state)
{
    Adjustment_HueSaturation a;
    a.params.ranges[0].saturation = -0.4f;
    run(state, a, 0x1E0u);
}

void BM_HueSaturationLab(benchmark::State& state)
{
    Adjustment_HueSaturation a;
    a.params.ranges[0].saturation = -0.4f;
    run(state, a, 0xE00u);
}

void BM_Sepia(benchmark::State& state)
{
    // Takes ownership of the returned object and frees it once run, which only borrows it, is
    // done.
    std::unique_ptr<Adjustment_BlackAndWhite> a(PostCorrection::newSepia());
    run(state, *a);
}

void BM_Vignette(benchmark::State& state)
{
    Adjustment_Vignette a;
    a.params.amount = 60;
    run(state, a);
}

} // namespace

BENCHMARK(BM_BrightnessContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HueSaturation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HueSaturationCmyk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HueSaturationLab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sepia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vignette)->Unit(benchmark::kMillisecond);
