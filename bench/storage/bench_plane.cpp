// Plane to interleaved buffer (tGetData) and back (tSetData) for a 4-channel 8192 x 8192 8-bit
// plane of random, non-uniform tiles, on the calling thread alone (…/1thread, one chunk) and on the
// job pool in its default number of chunks (…/pool). The pool's worker count is fixed at first use
// (ORVEX_OVERRIDE_THREADS can lower it), so run the binary under that variable to vary it.

#include "foundation/JobsPool.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int kSide = 8192;

struct Fixture
{
    PixelPlane plane{0x201cu, ChannelU8, ISize(kSide, kSide)};
    std::vector<uint8_t> buffer;

    Fixture() : buffer(size_t(kSide) * kSide * 4)
    {
        std::mt19937 rng(1);
        for (size_t i = 0; i < buffer.size(); i += 4) {
            const uint32_t v = rng();
            std::memcpy(&buffer[i], &v, 4);
        }
        tSetData(plane, plane.rect(), buffer.data(), 0, PixelFormat::bgra8());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_PlaneToInterleaved(benchmark::State& state, unsigned chunks)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        DataStorage::Detail::tGetDataChunked(f.plane, f.plane.rect(), f.buffer.data(), 0, PixelFormat::bgra8(), chunks);
        benchmark::DoNotOptimize(f.buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.buffer.size()));
    state.counters["pool_threads"] = chunks == 1 ? 0 : (JobsPool::exists() ? JobsPool::instance().threadCount() : 0);
}

void BM_InterleavedToPlane(benchmark::State& state, unsigned chunks)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        DataStorage::Detail::tSetDataChunked(f.plane, f.plane.rect(), f.buffer.data(), 0, PixelFormat::bgra8(), chunks);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.buffer.size()));
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_PlaneToInterleaved/1thread", BM_PlaneToInterleaved, 1u)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlaneToInterleaved/pool", BM_PlaneToInterleaved, 0u)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_InterleavedToPlane/1thread", BM_InterleavedToPlane, 1u)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_InterleavedToPlane/pool", BM_InterleavedToPlane, 0u)->UseRealTime()->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
