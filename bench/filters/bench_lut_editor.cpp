// The LUT editor's background work: the colour wheel of a model (721 x 721 conversions), the
// scatter of the largest source it keeps (2^20 pixels after reduction) and one preview run, a
// 25-node cube applied to the visible part of a sample (1024 x 768, tetrahedral and trilinear).
// items_processed counts conversions or pixels.

#include "filters/adjustments/lut/LutApply.h"
#include "filters/adjustments/lutedit/PolarColorModel.h"
#include "filters/adjustments/lutedit/PolarGrid.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;

namespace {

void BM_Wheel(benchmark::State& state)
{
    const PolarColorModel model;
    // The image is kept across iterations, so drawWheel receives the previous result from the
    // second run on.
    QImage out;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.drawWheel(int(state.range(0)), 350, 10, PolarGrid::kColourRadius, out, nullptr));
    state.SetItemsProcessed(state.iterations() * 721 * 721);
}
BENCHMARK(BM_Wheel)->Name("lutedit_wheel/ours")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Scatter(benchmark::State& state)
{
    const PolarColorModel model;
    QImage source(1024, 1024, QImage::Format_RGB32);
    uint32_t seed = 99;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same picture in
            // every run.
            seed = seed * 1664525u + 1013904223u;
            // The shift drops the low eight bits, which repeat soonest in such a generator, and
            // leaves 24 bits for red, green and blue.
            source.setPixel(x, y, seed >> 8);
        }
    QImage out;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            model.drawScatter(int(state.range(0)), 350, 10, PolarGrid::kColourRadius, out, source, nullptr));
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_Scatter)->Name("lutedit_scatter/ours")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewRun(benchmark::State& state)
{
    const int w = 4000, h = 3000;
    PixelPlane source(0x1Cu, ChannelU8, ISize(w, h));
    std::vector<uint8_t> v(size_t(w) * size_t(h));
    for (int c = 0; c < 3; ++c) {
        // This makes slow ramps: 16 pixels raise the value by 3, 4 or 5 depending on the channel,
        // wrapping at 256. Pixel 100 of the first channel gets 300 >> 4 = 18.
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = uint8_t((i * (c + 3)) >> 4);
        setData(*source.channelRW(ChannelId(2 + c)), source.rect(), v.data(), unsigned(w));
    }
    cLUT_1D3_3D lut;
    lut.enabledParts = 2;
    lut.resize3D(25);
    // Changes the values present after resize3D, so it must follow it: 0 becomes 0.05 and 1
    // becomes 0.95.
    for (float& x : lut.grid.values())
        x = x * 0.9f + 0.05f;
    lut.gridActive = true;
    // The corners give 2048 - 1024 = 1024 by 1728 - 960 = 768 pixels, the figure used for the item
    // count.
    const RectRegion visible(IRect(1024, 960, 2048, 1728));
    PixelPlane result = source;
    // Argument 0 runs the tetrahedral and 1 the trilinear interpolation. Output goes to result, so
    // the iterations read the same source.
    for (auto _ : state)
        applyLutTable(result, source, visible, lut, state.range(0) != 0);
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_PreviewRun)->Name("lutedit_preview_run/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
