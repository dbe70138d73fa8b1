// Merging two 24 MP (6000 x 4000) RGBA 8-bit layers, the upper one with varying transparency, in
// normal mode: the workspace's merge command (one undo step, composited on the job pool) and the
// bare composite of the two layers, against pixman compositing the same pixels (premultiplied
// a8r8g8b8 OVER, on one thread, which is how callers use it) when pixman is installed: <case>/pixman
// beside each case. Counter "MPix/s" is merged pixels per second; items_processed counts merged
// pixels on both sides.

#include "document/workspace/DocumentCompositor.h"
#include "document/workspace/WorkSpace.h"
#include "storage/ChannelId.h"
#include "storage/TileReader.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdint>
#include <vector>

#if defined(ORVEX_HAVE_PIXMAN)
#include <pixman.h>
#endif

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 6000, kH = 4000;

using BenchDocument::ensureApp;

// Sample k of pixel (x, y) of layer `which`; the upper layer's alpha runs over all values.
uint8_t sample(int which, int k, int x, int y)
{
    if (k == 3)
        return which == 0 ? uint8_t(x * 7 + y * 3) : 255;
    return uint8_t(x * (k + 1) + y * (which + 2) + k * 50);
}

RasterLayer::ptr_t makeLayer(int which)
{
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU8, ISize(kW, kH)));
    const int ids[4] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha};
    for (int k = 0; k < 4; ++k) {
        DataChannel& c = *plane->channelRW(ids[k]);
        TileWriter w(&c);
        for (int ty = 0; ty < c.sizeInTiles().height; ++ty)
            for (int tx = 0; tx < c.sizeInTiles().width; ++tx) {
                w.switchTo(tx, ty);
                uint8_t* p = w.data();
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x)
                        p[y * 64 + x] = sample(which, k, tx * 64 + x, ty * 64 + y);
            }
    }
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(plane);
    layer->SetChannels(0x201C);
    return layer;
}

DocumentData::ptr_t makeDocument()
{
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetSize(kW, kH);
    doc->SetChannelSet(0x201C);
    doc->SetMetaData(MetaData::ptr_t(new MetaData()));
    for (int which : {1, 0}) {  // the lower layer first; AddLayer puts each on top
        Layer::ptr_t l(makeLayer(which));
        doc->AddLayer(l, 0, 0, 0);
    }
    return doc;
}

void setCounters(benchmark::State& state)
{
    state.counters["MPix/s"] = benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

void BM_MergeTwoLayers(benchmark::State& state)
{
    ensureApp();
    WorkSpace::ptr_t ws(new WorkSpace(2, 0));
    sDocumentSnapshots s;
    s.entries.push_back({makeDocument(), QString()});
    ws->SetDocument(s, QString(), true);
    ActiveLayers record;
    record.layerIds = {2, 1};
    for (auto _ : state) {
        ws->BeginTransaction("Merge Layers", "", 9);
        ws->MergeLayers(record, true, false);
        ws->CommitTransaction();
        state.PauseTiming();
        ws->Undo();
        state.ResumeTiming();
    }
    setCounters(state);
}

void BM_CompositeTwoLayers(benchmark::State& state)
{
    ensureApp();
    const DocumentData::ptr_t doc = makeDocument();
    for (auto _ : state) {
        PixelPlane out;
        Orvex::Document::Detail::CompositeDocument(*doc, out, nullptr);
        benchmark::DoNotOptimize(out.width());
    }
    setCounters(state);
}

#if defined(ORVEX_HAVE_PIXMAN)
void BM_PixmanOver(benchmark::State& state)
{
    std::vector<uint32_t> src(size_t(kW) * kH), dst(size_t(kW) * kH), base(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            auto pack = [&](int which) {
                const uint32_t a = sample(which, 3, x, y);
                auto pre = [&](int k) { return (uint32_t(sample(which, k, x, y)) * a + 127) / 255; };
                return (a << 24) | (pre(0) << 16) | (pre(1) << 8) | pre(2);
            };
            src[size_t(y) * kW + size_t(x)] = pack(0);
            base[size_t(y) * kW + size_t(x)] = pack(1);
        }
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.data(), kW * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.data(), kW * 4);
    for (auto _ : state) {
        state.PauseTiming();
        dst = base;
        state.ResumeTiming();
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    setCounters(state);
}
BENCHMARK(BM_PixmanOver)->Name("BM_MergeTwoLayers/pixman")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanOver)->Name("BM_CompositeTwoLayers/pixman")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK(BM_MergeTwoLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeTwoLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
