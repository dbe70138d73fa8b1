// Screen, multiply and darken kernels on 16-bit operands, one 64 × 64 tile worked over and over
// (the editor's case: the tile stays in the cache), passed as one row of 4096 elements as the
// runner passes full tiles. Items are kernel elements.
//
// mode16/<mode>_u16_tile/scalar: a kernel made without SSE2; /sse2: made with it.

#include "processing/SeparableModes.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelType.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int TileElements = 4096;

struct U16Operands
{
    U16Operands()
    {
        std::mt19937 rng(29);
        for (auto* v : {&x1, &a1, &x2, &a2}) {
            v->resize(TileElements);
            for (auto& s : *v)
                s = uint16_t(300 + rng() % 64900);  // alphas clear of 0 and full: nothing is settled early
        }
        dst.resize(TileElements);
    }
    std::vector<uint16_t> x1, a1, x2, a2, dst;
};

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int);

void kernel16(benchmark::State& state, Factory create, bool simd)
{
    static U16Operands p;
    setSimdLevelOverride(simd ? -1 : 0);
    auto k = create(ChannelU16, ChannelU16, ChannelU16, ChannelU16);
    setSimdLevelOverride(-1);
    k->setOpacity(0.8f);
    const ISize row(TileElements, 1);
    for (auto _ : state) {
        k->process(p.dst.data(), p.x1.data(), p.a1.data(), p.x2.data(), p.a2.data(), &row, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(TileElements));
}

#define ORVEX_BENCH_MODE16_(name, stem)                                                                               \
    BENCHMARK_CAPTURE(kernel16, name##_u16_tile/scalar, create##stem##Processing, false)                             \
        ->Name("mode16/" #name "_u16_tile/scalar");                                                                   \
    BENCHMARK_CAPTURE(kernel16, name##_u16_tile/sse2, create##stem##Processing, true)                                \
        ->Name("mode16/" #name "_u16_tile/sse2");

ORVEX_BENCH_MODE16_(screen, Screen)
ORVEX_BENCH_MODE16_(multiply, Multiply)
ORVEX_BENCH_MODE16_(darken, Darken)

#undef ORVEX_BENCH_MODE16_

} // namespace
