// Overlay, hard light, soft light, color dodge and plus (add) on u8 operands, scalar against
// SSE2 against pixman's operator of the same name, on 64 × 64 tiles (each passed as one row of
// 4096 elements, as the runners pass a whole tile; 64 tiles per iteration) and on one 4096²
// plane worked tile by tile. Items are elements: one colour channel of one pixel; pixman's items
// are a8r8g8b8 pixels (three colour channels and alpha), so its per-element figure is a third of
// its per-pixel one.
//
// Cases mode/<mode>_u8/scalar and /sse2 (tiles), mode/<mode>_u8_plane/...; mode/<mode>/pixman
// and mode/<mode>_plane/pixman.

#include "detail_pixman_pair.h"
#include "detail_u8_operands.h"
#include "processing/SeparableModes.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelType.h"

#include <benchmark/benchmark.h>

#if defined(ORVEX_HAVE_PIXMAN)
#include <pixman.h>
#endif

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

using BlendBench::TileElements;

using Planes = BlendBench::U8Operands;

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int);

void mode(benchmark::State& state, Factory create, bool simd, int tiles)
{
    static Planes small(64), plane(4096);
    Planes& p = tiles == 64 ? small : plane;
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
    state.SetItemsProcessed(state.iterations() * int64_t(tiles) * TileElements);
}

struct ModeCase
{
    const char* name;
    Factory create;
};
const ModeCase modeCases[] = {
    {"overlay", createOverlayProcessing},         {"hard_light", createHardLightProcessing},
    {"soft_light", createSoftLightProcessing},    {"color_dodge", createColorDodgeProcessing},
    {"add", createPlusProcessing},
};

#if defined(ORVEX_HAVE_PIXMAN)
using BlendBench::PixmanPair;

// Tiles: 64 composites of 64 × 64 pixels; plane: one of 4096 × 4096. Items are pixels × 3, the
// colour elements our kernels are counted in.
void pixmanOp(benchmark::State& state, pixman_op_t op, bool tiles)
{
    static PixmanPair tile(64), plane(4096);
    PixmanPair& p = tiles ? tile : plane;
    const int side = tiles ? 64 : 4096;
    const int reps = tiles ? 64 : 1;
    for (auto _ : state) {
        for (int r = 0; r < reps; ++r)
            pixman_image_composite32(op, p.srcImage, nullptr, p.dstImage, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(reps) * side * side * 3);
}

struct PixmanCase
{
    const char* name;
    pixman_op_t op;
};
const PixmanCase pixmanCases[] = {
    {"overlay", PIXMAN_OP_OVERLAY},         {"hard_light", PIXMAN_OP_HARD_LIGHT}, {"soft_light", PIXMAN_OP_SOFT_LIGHT},
    {"color_dodge", PIXMAN_OP_COLOR_DODGE}, {"add", PIXMAN_OP_ADD},
};
#endif

int registerAll()
{
    for (const ModeCase& c : modeCases)
        for (int tiles : {64, 4096})
            for (bool simd : {false, true}) {
                const std::string name = std::string("mode/") + c.name + (tiles == 64 ? "_u8" : "_u8_plane") +
                                         (simd ? "/sse2" : "/scalar");
                benchmark::RegisterBenchmark(name.c_str(), mode, c.create, simd, tiles);
            }
#if defined(ORVEX_HAVE_PIXMAN)
    for (const PixmanCase& c : pixmanCases)
        for (bool tiles : {true, false}) {
            const std::string name = std::string("mode/") + c.name + (tiles ? "" : "_plane") + "/pixman";
            benchmark::RegisterBenchmark(name.c_str(), pixmanOp, c.op, tiles);
        }
#endif
    return 0;
}
const int registered = registerAll();

} // namespace
