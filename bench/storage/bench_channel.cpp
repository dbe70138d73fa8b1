// Channel copies and creation: a copy shares the tile table instead of the pixels, so it should
// cost a small fraction of copying the bytes; a new channel refers to the shared zero tile and
// should cost its table only.

#include "storage/DataChannel.h"
#include "storage/TileReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int kCopySide = 16384;

long long residentBytes()
{
    long long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4096;
}

// Every tile private and different, so that the copy cannot profit from runs of one tile.
const DataChannel& sourceChannel()
{
    static const DataChannel* channel = [] {
        auto* c = new DataChannel(ISize(kCopySide, kCopySide), ChannelU8);
        TileWriter w(*c);
        for (int ty = 0; ty < c->sizeInTiles().height; ++ty)
            for (int tx = 0; tx < c->sizeInTiles().width; ++tx) {
                w.switchTo(tx, ty);
                std::memset(w.data(), (tx * 7 + ty) & 0xff, 4096);
                w.data()[4095] ^= 1;
            }
        return c;
    }();
    return *channel;
}

void BM_ChannelCopy(benchmark::State& state)
{
    const DataChannel& source = sourceChannel();
    for (auto _ : state) {
        DataChannel copy(source);
        benchmark::DoNotOptimize(copy.tileAt(0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCopySide) * kCopySide);
    state.counters["tiles"] = double(source.tileCount());
}
BENCHMARK(BM_ChannelCopy)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0));
    std::unique_ptr<uint8_t[]> src(new uint8_t[bytes]);
    std::unique_ptr<uint8_t[]> dst(new uint8_t[bytes]);
    std::memset(src.get(), 1, bytes);
    std::memset(dst.get(), 2, bytes);
    for (auto _ : state) {
        std::memcpy(dst.get(), src.get(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)->Arg(int64_t(kCopySide) * kCopySide)->Unit(benchmark::kMillisecond);

void BM_NewChannel(benchmark::State& state)
{
    // Taken at the first run: later runs reuse the heap that the first one grew.
    static const long long before = residentBytes();
    long long growth = 0;
    for (auto _ : state) {
        DataChannel c(ISize(65536, 65536), ChannelU8);
        benchmark::DoNotOptimize(c.tileAt(0));
        state.PauseTiming();
        growth = std::max(growth, residentBytes() - before);
        state.ResumeTiming();
    }
    state.counters["rss_growth_MiB"] = double(growth) / (1024.0 * 1024.0);
}
BENCHMARK(BM_NewChannel)->Unit(benchmark::kMillisecond);

} // namespace
