// The 8-bit interpolation by mask alone: the scalar loop, the SSE2 form and the AVX2 form over the
// same tiles (whole tiles as one row of 4096, as the kernel objects pass them). Masks "random"
// (every value, no 0 or 255 runs) and "edges" (runs of 0 and 255 with soft edges, as a layer's
// transparency) over 64 tiles in cache; "memory": random masks over 6000 tiles of each operand
// (a 24 MP channel, beyond the caches), each tile its own block visited in shuffled order as the
// compositor meets them. items_processed counts elements.

#include "foundation/CpuFeatures.h"
#include "processing/LerpByMaskAvx2.h"
#include "processing/detail/LerpRows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int kTile = 4096;
constexpr int U8 = ChannelU8;

// Operand tiles of one case; the tile index order is shuffled for the memory case.
struct Operands
{
    std::vector<std::vector<uint8_t>> dst, a, b, m;
    std::vector<int> order;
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

enum class Masks { Random, Edges, Memory };

Operands makeOperands(Masks kind)
{
    const int tiles = kind == Masks::Memory ? 6000 : 64;
    std::mt19937 rng(7);
    Operands o;
    for (int t = 0; t < tiles; ++t) {
        std::vector<uint8_t> a(kTile), b(kTile), m(kTile);
        for (int i = 0; i < kTile; ++i) {
            a[size_t(i)] = uint8_t(rng());
            b[size_t(i)] = uint8_t(rng());
            m[size_t(i)] = kind == Masks::Edges ? edgeMask(i % 1024) : uint8_t(rng());
        }
        o.a.push_back(std::move(a));
        o.b.push_back(std::move(b));
        o.m.push_back(std::move(m));
        o.dst.emplace_back(kTile);
        o.order.push_back(t);
    }
    if (kind == Masks::Memory)
        std::shuffle(o.order.begin(), o.order.end(), rng);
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

void runCase(benchmark::State& state, RowFn fn, Masks kind)
{
    if (fn == &lerpByMaskU8Avx2 && !cpuHasAVX2()) {
        state.SkipWithError("no AVX2");
        return;
    }
    Operands o = makeOperands(kind);
    const ISize size(kTile, 1);
    for (auto _ : state) {
        for (int t : o.order)
            fn(&size, o.dst[size_t(t)].data(), o.a[size_t(t)].data(), o.b[size_t(t)].data(), o.m[size_t(t)].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(o.order.size()) * kTile);
}

[[maybe_unused]] const bool registered = [] {
    const struct
    {
        const char* name;
        RowFn fn;
    } forms[] = {{"scalar", scalarTiles}, {"sse2", sse2Tiles}, {"avx2", lerpByMaskU8Avx2}};
    const struct
    {
        const char* name;
        Masks kind;
    } masks[] = {{"random", Masks::Random}, {"edges", Masks::Edges}, {"memory", Masks::Memory}};
    for (const auto& k : masks)
        for (const auto& f : forms) {
            const std::string name = std::string("BM_LerpByMaskU8_") + k.name + "/" + f.name;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [fn = f.fn, kind = k.kind](benchmark::State& s) { runCase(s, fn, kind); });
        }
    return true;
}();

} // namespace
