// Overlay, hard light and soft light on u8 operands, scalar against SSE2 against pixman's
// operator of the same name, on 64 × 64 tiles (each passed as one row of 4096 elements, as the
// runners pass a whole tile; 64 tiles per iteration) and on one 4096² plane worked tile by tile.
// Items are elements: one colour channel of one pixel; pixman's items are a8r8g8b8 pixels × 3
// (three colour channels and alpha), the same colour elements. Color dodge is beside the other
// dodge and burn modes (bench_shade_modes.cpp).
//
// Linear dodge has no pixman twin (pixman's ADD is a saturating add of premultiplied pixels, not
// this compositing formula), so it is measured against the bytes it moves: four planes read and
// one written, beside memcpy moving as many bytes (2.5 planes read and written). Both report
// bytes moved; their ratio is the share of memcpy's bandwidth.
//
// Cases mode/<mode>_u8/{scalar,sse2,pixman} (tiles), mode/<mode>_u8_plane/...;
// mode/linear_dodge_u8_plane/{scalar,sse2,memcpy}. Linear dodge's sse2 cases run its eight-lane
// AVX rows where the processor has AVX (the same bytes), as kernels made with SSE2 do.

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
#include <cstring>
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
    // x1, a1, x2 and a2 read, dst written: five bytes an element.
    state.SetBytesProcessed(state.iterations() * int64_t(tiles) * TileElements * 5);
}

// memcpy moving the linear dodge's bytes of a 4096² plane: 2.5 planes read and 2.5 written.
void memcpyPlane(benchmark::State& state)
{
    constexpr size_t Elements = size_t(4096) * TileElements;
    constexpr size_t Bytes = Elements * 5 / 2;
    static std::vector<uint8_t> from(Bytes, 7), to(Bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), Bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Elements));
    state.SetBytesProcessed(state.iterations() * int64_t(Bytes) * 2);
}

struct ModeCase
{
    const char* name;
    Factory create;
};
const ModeCase modeCases[] = {
    {"overlay", createOverlayProcessing},         {"hard_light", createHardLightProcessing},
    {"soft_light", createSoftLightProcessing},    {"linear_dodge", createPlusProcessing},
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
    benchmark::RegisterBenchmark("mode/linear_dodge_u8_plane/memcpy", memcpyPlane);
#if defined(ORVEX_HAVE_PIXMAN)
    for (const PixmanCase& c : pixmanCases)
        for (bool tiles : {true, false}) {
            const std::string name = std::string("mode/") + c.name + (tiles ? "_u8" : "_u8_plane") + "/pixman";
            benchmark::RegisterBenchmark(name.c_str(), pixmanOp, c.op, tiles);
        }
#endif
    return 0;
}
const int registered = registerAll();

} // namespace
