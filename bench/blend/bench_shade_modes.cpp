// Darken, lighten, multiply, screen, color burn, linear burn and color dodge kernels on 8-bit
// operands, on a 4096 × 4096 plane (4096 tiles, each passed as one row of 4096 elements, as the
// runner passes full tiles) and on one 64 × 64 tile worked over and over (the editor's case: the
// tile stays in the cache). Items are pixels: an RGB layer over an RGB backdrop costs three kernel
// elements per pixel.
//
// mode/<mode>_u8[_tile]/scalar: a kernel made without SSE2; /sse2: made with it; /pixman: pixman's
// operator of the same name on premultiplied a8r8g8b8 over the same number of pixels.

#include "detail_pixman_pair.h"
#include "detail_u8_operands.h"
#include "processing/SeparableModes.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelType.h"

#include <benchmark/benchmark.h>

#if defined(ORVEX_HAVE_PIXMAN)
#include <pixman.h>
#endif

#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

using BlendBench::TileElements;
constexpr int PlaneTiles = 4096;  // 4096 × 4096 elements

using Operands = BlendBench::U8Operands;

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int);

void kernel(benchmark::State& state, Factory create, bool simd, bool plane)
{
    static Operands big(PlaneTiles), small(1);
    Operands& p = plane ? big : small;
    const int tiles = plane ? PlaneTiles : 1;
    setSimdLevelOverride(simd ? -1 : 0);
    auto k = create(ChannelU8, ChannelU8, ChannelU8, ChannelU8);
    setSimdLevelOverride(-1);
    k->setOpacity(0.8f);
    const ISize row(TileElements, 1);
    for (auto _ : state) {
        for (int t = 0; t < tiles; ++t) {
            const size_t o = size_t(t) * TileElements;
            k->process(&p.dst[o], &p.x1[o], &p.a1[o], &p.x2[o], &p.a2[o], &row, t);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(tiles) * TileElements / 3);
}

#define ORVEX_BENCH_MODE_(name, stem)                                                                                 \
    BENCHMARK_CAPTURE(kernel, name##_u8/scalar, create##stem##Processing, false, true)                                \
        ->Name("mode/" #name "_u8/scalar");                                                                           \
    BENCHMARK_CAPTURE(kernel, name##_u8/sse2, create##stem##Processing, true, true)->Name("mode/" #name "_u8/sse2");   \
    BENCHMARK_CAPTURE(kernel, name##_u8_tile/scalar, create##stem##Processing, false, false)                          \
        ->Name("mode/" #name "_u8_tile/scalar");                                                                      \
    BENCHMARK_CAPTURE(kernel, name##_u8_tile/sse2, create##stem##Processing, true, false)                             \
        ->Name("mode/" #name "_u8_tile/sse2");

ORVEX_BENCH_MODE_(darken, Darken)
ORVEX_BENCH_MODE_(lighten, Lighten)
ORVEX_BENCH_MODE_(multiply, Multiply)
ORVEX_BENCH_MODE_(screen, Screen)
ORVEX_BENCH_MODE_(color_burn, ColorBurn)
ORVEX_BENCH_MODE_(linear_burn, LinearBurn)
ORVEX_BENCH_MODE_(color_dodge, ColorDodge)
#undef ORVEX_BENCH_MODE_

#if defined(ORVEX_HAVE_PIXMAN)
using BlendBench::PixmanPair;

void pixmanOp(benchmark::State& state, pixman_op_t op, bool plane)
{
    static PixmanPair big(4096), small(64);
    PixmanPair& p = plane ? big : small;
    for (auto _ : state) {
        pixman_image_composite32(op, p.srcImage, nullptr, p.dstImage, 0, 0, 0, 0, 0, 0, p.side, p.side);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(p.side) * p.side);
}

#define ORVEX_BENCH_PIXMAN_(name, op)                                                                                 \
    BENCHMARK_CAPTURE(pixmanOp, name, op, true)->Name("mode/" #name "_u8/pixman");                                    \
    BENCHMARK_CAPTURE(pixmanOp, name##_tile, op, false)->Name("mode/" #name "_u8_tile/pixman");

ORVEX_BENCH_PIXMAN_(darken, PIXMAN_OP_DARKEN)
ORVEX_BENCH_PIXMAN_(lighten, PIXMAN_OP_LIGHTEN)
ORVEX_BENCH_PIXMAN_(multiply, PIXMAN_OP_MULTIPLY)
ORVEX_BENCH_PIXMAN_(screen, PIXMAN_OP_SCREEN)
ORVEX_BENCH_PIXMAN_(color_burn, PIXMAN_OP_COLOR_BURN)
ORVEX_BENCH_PIXMAN_(color_dodge, PIXMAN_OP_COLOR_DODGE)
#undef ORVEX_BENCH_PIXMAN_
#endif

} // namespace
