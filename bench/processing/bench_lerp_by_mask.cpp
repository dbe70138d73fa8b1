// The 8-bit interpolation by mask alone, on tiles in cache: the scalar loop, the SSE2 form and the
// AVX2 form over the same 64 tiles (whole tiles as one row of 4096, as the kernel objects pass
// them). Masks "random" (every value, no 0 or 255 runs) and "edges" (runs of 0 and 255 with soft
// edges, as a layer's transparency). items_processed counts elements.

#include "foundation/CpuFeatures.h"
#include "processing/LerpByMaskAvx2.h"
#include "processing/detail/LerpRows.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int kTiles = 64, kTile = 4096;
constexpr int U8 = ChannelU8;

struct Operands
{
    std::vector<uint8_t> dst, a, b, m;
};

// 0 then 255 in bands of 480, a ramp of 32 between them.
uint8_t edgeMask(int p)
{
    if (p < 480)
        return 0;
    if (p < 512)
        return uint8_t((p - 480) * 8);
    return p < 992 ? 255 : uint8_t((1023 - p) * 8);
}

Operands makeOperands(bool edges)
{
    std::mt19937 rng(7);
    Operands o{std::vector<uint8_t>(kTiles * kTile), std::vector<uint8_t>(kTiles * kTile),
               std::vector<uint8_t>(kTiles * kTile), std::vector<uint8_t>(kTiles * kTile)};
    for (size_t i = 0; i < o.a.size(); ++i) {
        o.a[i] = uint8_t(rng());
        o.b[i] = uint8_t(rng());
        o.m[i] = edges ? edgeMask(int(i % 1024)) : uint8_t(rng());
    }
    return o;
}

using RowFn = void (*)(const ISize*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*);

void scalarTiles(const ISize* s, uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m)
{
    LerpRows::byMask<U8, U8, U8, U8>(false, s, d, a, b, m);
}
void sse2Tiles(const ISize* s, uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m)
{
    sse2KernelThunk<&lerpByMaskSSE2<U8, U8, U8, U8>>(s, d, a, b, m);
}

void runCase(benchmark::State& state, RowFn fn, bool edges)
{
    if (fn == &lerpByMaskU8Avx2 && !cpuHasAVX2()) {
        state.SkipWithError("no AVX2");
        return;
    }
    Operands o = makeOperands(edges);
    const ISize size(kTile, 1);
    for (auto _ : state) {
        for (int t = 0; t < kTiles; ++t) {
            const size_t off = size_t(t) * kTile;
            fn(&size, o.dst.data() + off, o.a.data() + off, o.b.data() + off, o.m.data() + off);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kTiles) * kTile);
}

[[maybe_unused]] const bool registered = [] {
    const struct
    {
        const char* name;
        RowFn fn;
    } forms[] = {{"scalar", scalarTiles}, {"sse2", sse2Tiles}, {"avx2", lerpByMaskU8Avx2}};
    for (bool edges : {false, true})
        for (const auto& f : forms) {
            const std::string name = std::string("BM_LerpByMaskU8_") + (edges ? "edges" : "random") + "/" + f.name;
            benchmark::RegisterBenchmark(name.c_str(), [fn = f.fn, edges](benchmark::State& s) { runCase(s, fn, edges); });
        }
    return true;
}();

} // namespace
