// Blend-mode kernels: the separable modes multiply, screen, overlay and soft light and the
// whole-colour (HSL) compositing kernel, u8 operands, 64 tiles of random samples each passed as
// one row of 4096 elements (as the runners pass a full tile). One pixel = the three colour
// channels of an RGB layer over an RGB backdrop, so items are pixels and each pixel costs three
// kernel elements. The HSL cases time the compositing kernel only (the blended colour plane is
// given); their pixman reference computes the whole non-separable operator.
//
// Cases <mode>_u8/scalar: a kernel made without SSE2; <mode>_u8/sse2: made with it, so the shared
// row loop reads and stores sixteen elements at a time (no mode has an SSE2 formula yet, so the
// formula itself runs scalar in both); <mode>/pixman: pixman's operator of the same name on
// a8r8g8b8, premultiplied, over the same number of pixels, named <mode>_u8/pixman beside ours.

#include "processing/HslBlend.h"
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

constexpr int Tiles = 64;
constexpr int TileElements = 4096;
constexpr int Channels = 3;

struct Planes
{
    Planes()
    {
        std::mt19937 rng(11);
        for (auto* v : {&x1, &a1, &x2, &a2}) {
            v->resize(size_t(Tiles) * TileElements * Channels);
            for (auto& s : *v)
                s = uint8_t(5 + rng() % 246);  // alphas clear of 0 and full: nothing is settled early
        }
        x3.resize(x1.size());
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        for (auto& s : x3)
            s = d(rng);
        dst.resize(x1.size());
    }
    std::vector<uint8_t> x1, a1, x2, a2, dst;
    std::vector<float> x3;
};

Planes& planes()
{
    static Planes p;
    return p;
}

void runTiles(benchmark::State& state, BaseDataProcessing& k, bool six)
{
    Planes& p = planes();
    const ISize row(TileElements, 1);
    for (auto _ : state) {
        for (int t = 0; t < Tiles * Channels; ++t) {
            const size_t o = size_t(t) * TileElements;
            if (six)
                k.process(&p.dst[o], &p.x1[o], &p.a1[o], &p.x2[o], &p.a2[o], &p.x3[o], &row, t);
            else
                k.process(&p.dst[o], &p.x1[o], &p.a1[o], &p.x2[o], &p.a2[o], &row, t);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Tiles) * TileElements);
}

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int);

// The kernel takes its SIMD choice when it is made.
BaseDataProcessing::ptr_t made(Factory create, bool simd)
{
    setSimdLevelOverride(simd ? -1 : 0);
    auto k = create(ChannelU8, ChannelU8, ChannelU8, ChannelU8);
    setSimdLevelOverride(-1);
    k->setOpacity(0.8f);
    return k;
}

void separable(benchmark::State& state, Factory create, bool simd)
{
    runTiles(state, *made(create, simd), false);
}

void hsl(benchmark::State& state, bool simd)
{
    runTiles(state, *made(createHSLProcessing, simd), true);
}

BENCHMARK_CAPTURE(separable, multiply_u8/scalar, createMultiplyProcessing, false);
BENCHMARK_CAPTURE(separable, multiply_u8/sse2, createMultiplyProcessing, true);
BENCHMARK_CAPTURE(separable, screen_u8/scalar, createScreenProcessing, false);
BENCHMARK_CAPTURE(separable, screen_u8/sse2, createScreenProcessing, true);
BENCHMARK_CAPTURE(separable, overlay_u8/scalar, createOverlayProcessing, false);
BENCHMARK_CAPTURE(separable, overlay_u8/sse2, createOverlayProcessing, true);
BENCHMARK_CAPTURE(separable, soft_light_u8/scalar, createSoftLightProcessing, false);
BENCHMARK_CAPTURE(separable, soft_light_u8/sse2, createSoftLightProcessing, true);
BENCHMARK_CAPTURE(hsl, scalar, false)->Name("hsl_composite_u8/scalar");
BENCHMARK_CAPTURE(hsl, sse2, true)->Name("hsl_composite_u8/sse2");

#if defined(ORVEX_HAVE_PIXMAN)
struct PixmanPair
{
    PixmanPair() : src(size_t(Tiles) * TileElements), dst(src.size())
    {
        std::mt19937 rng(5);
        for (size_t i = 0; i < src.size(); ++i) {
            const uint32_t a = 5 + rng() % 246, b = 5 + rng() % 246;
            src[i] = (a << 24) | ((rng() % (a + 1)) << 16) | ((rng() % (a + 1)) << 8) | (rng() % (a + 1));
            dst[i] = (b << 24) | ((rng() % (b + 1)) << 16) | ((rng() % (b + 1)) << 8) | (rng() % (b + 1));
        }
        srcImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, 512, 512, src.data(), 512 * 4);
        dstImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, 512, 512, dst.data(), 512 * 4);
    }
    ~PixmanPair()
    {
        pixman_image_unref(srcImage);
        pixman_image_unref(dstImage);
    }
    std::vector<uint32_t> src, dst;
    pixman_image_t* srcImage;
    pixman_image_t* dstImage;
};

void pixmanOp(benchmark::State& state, pixman_op_t op)
{
    static PixmanPair p;  // 512 × 512 = 64 tiles of pixels
    for (auto _ : state) {
        pixman_image_composite32(op, p.srcImage, nullptr, p.dstImage, 0, 0, 0, 0, 0, 0, 512, 512);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}

BENCHMARK_CAPTURE(pixmanOp, multiply_u8/pixman, PIXMAN_OP_MULTIPLY);
BENCHMARK_CAPTURE(pixmanOp, screen_u8/pixman, PIXMAN_OP_SCREEN);
BENCHMARK_CAPTURE(pixmanOp, overlay_u8/pixman, PIXMAN_OP_OVERLAY);
BENCHMARK_CAPTURE(pixmanOp, soft_light_u8/pixman, PIXMAN_OP_SOFT_LIGHT);
BENCHMARK_CAPTURE(pixmanOp, hsl_hue/pixman, PIXMAN_OP_HSL_HUE);
BENCHMARK_CAPTURE(pixmanOp, hsl_saturation/pixman, PIXMAN_OP_HSL_SATURATION);
BENCHMARK_CAPTURE(pixmanOp, hsl_color/pixman, PIXMAN_OP_HSL_COLOR);
BENCHMARK_CAPTURE(pixmanOp, hsl_luminosity/pixman, PIXMAN_OP_HSL_LUMINOSITY);
#endif

} // namespace
