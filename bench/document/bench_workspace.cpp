// The document's editing road on a 1 MP (1024 x 1024) and a 100 MP (10000 x 10000) RGBA 8-bit
// document: commit, undo and redo of an edit that wrote one 64 x 64 tile (in all four channels),
// the heap the undo tree keeps for 100 such edits against the bytes those tiles hold, and
// duplicating the layer of the large document against a memcpy of its pixels.
//
// Commit, undo and redo are timed alone (manual time), from cold caches; the edit before them is
// not. Counters:
// "heap/tiles" is the heap growth over the 100 edits divided by the bytes of the tiles they wrote;
// "peakRSS_MB" the process's peak resident size.

#include "document/core/DeferredRelease.h"
#include "document/workspace/WorkSpace.h"
#include "storage/ChannelId.h"
#include "storage/TileReader.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;

namespace {

using Clock = std::chrono::steady_clock;

using BenchDocument::ensureApp;

const int kChannels[4] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha};

// An RGBA document of one raster layer with distinct content in every tile.
WorkSpace::ptr_t makeWorkspace(int side)
{
    ensureApp();
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetSize(side, side);
    doc->SetMetaData(MetaData::ptr_t(new MetaData()));
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU8, ISize(side, side)));
    for (int id : kChannels) {
        DataChannel& c = *plane->channelRW(id);
        TileWriter w(&c);
        for (int ty = 0; ty < c.sizeInTiles().height; ++ty)
            for (int tx = 0; tx < c.sizeInTiles().width; ++tx) {
                w.switchTo(tx, ty);
                uint8_t* p = w.data();
                for (int i = 0; i < 4096; ++i)
                    p[i] = uint8_t(i * 7 + tx * 13 + ty * 31 + id);
            }
    }
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(plane);
    layer->SetChannels(0x201C);
    Layer::ptr_t l(layer);
    doc->AddLayer(l, 0, 0, 0);
    WorkSpace::ptr_t ws(new WorkSpace(2, 0));
    sDocumentSnapshots s;
    s.entries.push_back({doc, QString()});
    ws->SetDocument(s, QString(), true);
    return ws;
}

// One edit: a transaction that writes one tile of every channel of layer 1 (left open).
void editOneTile(WorkSpace& ws, std::mt19937& rng, int side)
{
    const int tiles = (side + 63) / 64;
    const int tx = int(rng() % unsigned(tiles)), ty = int(rng() % unsigned(tiles));
    ws.BeginTransaction("Brush", "", TransactionSingleCommand);
    PixelPlane* plane = ws.EditRasterPlane(1);
    for (int id : kChannels) {
        TileWriter w(plane->channelRW(id));
        w.switchTo(tx, ty);
        std::memset(w.data(), int(rng() & 0xFF), 4096);
    }
}

// The large document's edit copies tile tables far bigger than the caches, so the operations
// after it start cold. The second argument 1 times both sizes from cold caches, so that the ratio
// shows what grows with the document rather than what the untimed edit evicted.
bool g_cold = false;

void evictCaches()
{
    static std::vector<uint8_t> buffer(48u << 20);
    static uint8_t round = 0;
    std::memset(buffer.data(), ++round, buffer.size());
    benchmark::ClobberMemory();
}

template <class F>
double seconds(F f)
{
    if (g_cold)
        evictCaches();
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_Commit(benchmark::State& state)
{
    const int side = int(state.range(0));
    g_cold = state.range(1) != 0;
    WorkSpace::ptr_t ws = makeWorkspace(side);
    std::mt19937 rng(1);
    for (auto _ : state) {
        editOneTile(*ws, rng, side);
        state.SetIterationTime(seconds([&] { ws->CommitTransaction(); }));
        ws->Undo();  // keeps the history at one step
    }
}

void BM_Undo(benchmark::State& state)
{
    const int side = int(state.range(0));
    g_cold = state.range(1) != 0;
    WorkSpace::ptr_t ws = makeWorkspace(side);
    std::mt19937 rng(2);
    for (auto _ : state) {
        editOneTile(*ws, rng, side);
        ws->CommitTransaction();
        state.SetIterationTime(seconds([&] { ws->Undo(); }));
    }
}

void BM_Redo(benchmark::State& state)
{
    const int side = int(state.range(0));
    g_cold = state.range(1) != 0;
    WorkSpace::ptr_t ws = makeWorkspace(side);
    std::mt19937 rng(3);
    editOneTile(*ws, rng, side);
    ws->CommitTransaction();
    for (auto _ : state) {
        ws->Undo();
        state.SetIterationTime(seconds([&] { ws->Redo(); }));
    }
}

// A commit into a history that already keeps 100 edits.
void BM_CommitWith100Steps(benchmark::State& state)
{
    const int side = int(state.range(0));
    g_cold = state.range(1) != 0;
    WorkSpace::ptr_t ws = makeWorkspace(side);
    std::mt19937 rng(4);
    for (int i = 0; i < 100; ++i) {
        editOneTile(*ws, rng, side);
        ws->CommitTransaction();
    }
    for (auto _ : state) {
        editOneTile(*ws, rng, side);
        state.SetIterationTime(seconds([&] { ws->CommitTransaction(); }));
        ws->Undo();
    }
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double peakRssMB()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_HundredEditsKept(benchmark::State& state)
{
    const int side = int(state.range(0));
    double ratio = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        WorkSpace::ptr_t ws = makeWorkspace(side);
        std::mt19937 rng(5);
        Orvex::Document::Detail::WaitForReleases();
        malloc_trim(0);
        const size_t before = heapInUse();
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            editOneTile(*ws, rng, side);
            ws->CommitTransaction();
        }
        state.PauseTiming();
        Orvex::Document::Detail::WaitForReleases();  // what the history keeps, not what waits to be freed
        const size_t after = heapInUse();
        ratio = double(after - before) / (100.0 * 4 * 4096);
        ws = nullptr;
        state.ResumeTiming();
    }
    state.counters["heap/tiles"] = ratio;
    state.counters["peakRSS_MB"] = peakRssMB();
}

void BM_DuplicateLayer(benchmark::State& state)
{
    const int side = int(state.range(0));
    WorkSpace::ptr_t ws = makeWorkspace(side);
    for (auto _ : state) {
        ws->BeginTransaction("Duplicate Layer", "", TransactionSingleCommand);
        DocumentData* doc = ws->DetachDocument();
        Layer::ptr_t copy(doc->FindLayer(1)->Clone());
        copy->SetId(0);
        doc->AddLayer(copy, 0, 1, 0);
        ws->CommitTransaction();
        state.PauseTiming();
        ws->Undo();
        state.ResumeTiming();
    }
    state.counters["peakRSS_MB"] = peakRssMB();
}

// The reference of the duplication: a memcpy of the layer's pixels (4 bytes per pixel).
void BM_MemcpyPixels(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(0)) * 4;
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Every iteration pays an untimed edit (and the eviction when cold): fixed counts keep the runs
// short.
#define ORVEX_EDIT_BENCH(fn)                                                                                          \
    BENCHMARK(fn)                                                                                                     \
        ->Args({1024, 0})                                                                                             \
        ->Args({10000, 0})                                                                                            \
        ->Args({1024, 1})                                                                                             \
        ->Args({10000, 1})                                                                                            \
        ->Iterations(1500)                                                                                            \
        ->UseManualTime()                                                                                             \
        ->Unit(benchmark::kMicrosecond);
ORVEX_EDIT_BENCH(BM_Commit)
ORVEX_EDIT_BENCH(BM_Undo)
ORVEX_EDIT_BENCH(BM_Redo)
ORVEX_EDIT_BENCH(BM_CommitWith100Steps)
#undef ORVEX_EDIT_BENCH
BENCHMARK(BM_HundredEditsKept)->Arg(1024)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateLayer)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyPixels)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
