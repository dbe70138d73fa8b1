// The contrast and comparing modes (linear light, vivid light, pin light, hard mix, difference,
// exclusion, subtract, divide) on u8 operands, against pixman's difference and exclusion.
//
// Items are pixels: three colour channels of an RGB layer over an RGB backdrop, so a pixel costs
// three kernel elements. The argument is the side of the area: 4096 (a 4096 × 4096 plane, each
// of its 64 × 64 tiles passed as one row of 4096 elements, as the runner passes whole tiles) or
// 64 (one tile worked over and over, in cache: the size the editor's tiles have).
//
// mode/<mode>_u8/scalar: a kernel made without SSE2; /sse2: made with it (the four comparing
// modes run their SSE2 formula, the light modes only the SSE2 read and store loops);
// /pixman: pixman's operator on premultiplied a8r8g8b8 over the same number of pixels.

#include "detail_pixman_pair.h"

#include "processing/SeparableModes.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelType.h"

#include <benchmark/benchmark.h>

#if defined(ORVEX_HAVE_PIXMAN)
#include <pixman.h>
#endif

#include <memory>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int TileElements = 4096;
constexpr int Channels = 3;

struct Planes
{
    explicit Planes(int side)
        : tiles(side == 64 ? 1 : (side / 64) * (side / 64))
    {
        std::mt19937 rng(11);
        for (auto* v : {&x1, &a1, &x2, &a2}) {
            v->resize(size_t(tiles) * TileElements * Channels);
            for (auto& s : *v)
                s = uint8_t(5 + rng() % 246);  // alphas clear of 0 and full: nothing is settled early
        }
        dst.resize(x1.size());
    }
    int tiles;
    std::vector<uint8_t> x1, a1, x2, a2, dst;
};

Planes& planes(int side)
{
    static std::unique_ptr<Planes> tile, plane;
    auto& p = side == 64 ? tile : plane;
    if (!p)
        p = std::make_unique<Planes>(side);
    return *p;
}

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int);

// The kernel takes its SIMD choice when it is made.
void mode(benchmark::State& state, Factory create, bool simd)
{
    setSimdLevelOverride(simd ? -1 : 0);
    auto k = create(ChannelU8, ChannelU8, ChannelU8, ChannelU8);
    setSimdLevelOverride(-1);
    k->setOpacity(0.8f);
    const int side = int(state.range(0));
    Planes& p = planes(side);
    const ISize row(TileElements, 1);
    for (auto _ : state) {
        for (int t = 0; t < p.tiles * Channels; ++t) {
            const size_t o = size_t(t) * TileElements;
            k->process(&p.dst[o], &p.x1[o], &p.a1[o], &p.x2[o], &p.a2[o], &row, t);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(p.tiles) * TileElements);
}

#define ORVEX_MODE_BENCH_(name, factory)                                                                              \
    BENCHMARK_CAPTURE(mode, name##_u8 / scalar, factory, false)                                                       \
        ->Name("mode/" #name "_u8/scalar")                                                                            \
        ->Arg(4096)                                                                                                   \
        ->Arg(64);                                                                                                    \
    BENCHMARK_CAPTURE(mode, name##_u8 / sse2, factory, true)->Name("mode/" #name "_u8/sse2")->Arg(4096)->Arg(64);

ORVEX_MODE_BENCH_(difference, createDifferenceProcessing)
ORVEX_MODE_BENCH_(exclusion, createExclusionProcessing)
ORVEX_MODE_BENCH_(subtract, createSubtractProcessing)
ORVEX_MODE_BENCH_(divide, createDivideProcessing)
ORVEX_MODE_BENCH_(linear_light, createLinearLightProcessing)
ORVEX_MODE_BENCH_(vivid_light, createVividLightProcessing)
ORVEX_MODE_BENCH_(pin_light, createPinLightProcessing)
ORVEX_MODE_BENCH_(hard_mix, createHardMixProcessing)
#undef ORVEX_MODE_BENCH_

#if defined(ORVEX_HAVE_PIXMAN)
using BlendBench::PixmanPair;

void pixmanOp(benchmark::State& state, pixman_op_t op)
{
    const int side = int(state.range(0));
    static std::unique_ptr<PixmanPair> tile, plane;
    auto& p = side == 64 ? tile : plane;
    if (!p)
        p = std::make_unique<PixmanPair>(side);
    for (auto _ : state) {
        pixman_image_composite32(op, p->srcImage, nullptr, p->dstImage, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}

BENCHMARK_CAPTURE(pixmanOp, difference, PIXMAN_OP_DIFFERENCE)->Name("mode/difference_u8/pixman")->Arg(4096)->Arg(64);
BENCHMARK_CAPTURE(pixmanOp, exclusion, PIXMAN_OP_EXCLUSION)->Name("mode/exclusion_u8/pixman")->Arg(4096)->Arg(64);
#endif

} // namespace
