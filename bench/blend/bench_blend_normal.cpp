// Normal blend of a four-channel layer (three colours and alpha) over a 4096 × 4096 backdrop, the
// way compositing runs it: the blend kernel once per colour channel and the alpha blend for the
// result alpha, through the runners. Backdrop alpha varies per pixel; the layer's alpha is either
// uniform (opacity 0.6 folded into it: the constant-alpha case) or a per-pixel mask at opacity
// 0.6. Destinations u8, u16 and f32 with sources of the same type.
//
// Cases <case>/scalar and <case>/sse2 (the kernel run channel by channel; for u8 "sse2" is the
// SIMD form the processor takes, AVX2 where it has it), <case>/ours (the colour channels in one
// walk: runProcessing5Channels, then the alpha walk), <case>/fused (the colour channels and the
// alpha in one walk, as compositing runs them: runBlendAndTransparency), <case>/fused_in_place (u8:
// the same walk writing over the backdrop, as compositing runs every layer but the lowest and as
// pixman composites; the destination lines are then in the cache already and need no read for
// ownership), items = pixels. The *_tiles cases walk
// the image tile by tile and do all four channels of a tile before the next, as a tiled
// compositor would, with the reference pixman (OVER of a8r8g8b8 with an a8 or solid mask,
// premultiplied) composited per 64 × 64 tile the same way; <case>/pixman runs it over the whole
// image in one call. <case>/pixman composites in place (the twin of fused_in_place);
// <case>/pixman_separate copies the backdrop into a result of its own (SRC) and composites onto
// that, piece by piece: the work of the cases that keep the backdrop and write elsewhere. The u8 *_tiles_1k cases do the same on a 1024 × 1024 image, whose operands
// stay in the last-level cache. normal_u8_const_kernel/sse2 and /avx2 time the colour kernel
// alone (blendChannelsU8, three channels of one tile held in the first caches, no runner): what
// the *_tiles cases spend beyond it goes to the tile walk.

#include "document/compositing/BlendTransparencyWalk.h"
#include "foundation/CpuFeatures.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "processing/blend/NormalBlendChannelsU8.h"
#include "simd/SimdLevel.h"
#include "storage/DataChannel.h"

#include <benchmark/benchmark.h>

#if defined(ORVEX_HAVE_PIXMAN)
#include <pixman.h>
#endif

#include <array>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int Side = 4096;
constexpr int SmallSide = 1024;

// Random samples; alphas stay clear of 0 and full so that no tile is settled without work.
template <typename T> void fillRandom(DataChannel& c, unsigned seed, bool alpha, int side)
{
    std::mt19937 rng(seed);
    std::vector<T> v(size_t(side) * size_t(side));
    if constexpr (std::is_same_v<T, float>) {
        std::uniform_real_distribution<float> d(alpha ? 0.02f : 0.0f, alpha ? 0.98f : 1.0f);
        for (auto& x : v)
            x = d(rng);
    } else {
        const int full = std::is_same_v<T, uint8_t> ? 255 : 65535;
        std::uniform_int_distribution<int> d(alpha ? full / 50 : 0, alpha ? full - full / 50 : full);
        for (auto& x : v)
            x = T(d(rng));
    }
    setData(c, c.rect(), v.data(), unsigned(size_t(side) * sizeof(T)));
}

DataChannel::ptr_t channel(int type, unsigned seed, bool alpha, int side)
{
    DataChannel::ptr_t c(new DataChannel(ISize(side, side), type));
    if (type == ChannelU8)
        fillRandom<uint8_t>(*c, seed, alpha, side);
    else if (type == ChannelU16)
        fillRandom<uint16_t>(*c, seed, alpha, side);
    else
        fillRandom<float>(*c, seed, alpha, side);
    return c;
}

// Backdrop and layer (colour channels 0…2, alpha 3), the layer's uniform alpha, and the result.
struct Planes
{
    std::array<DataChannel::ptr_t, 4> back, layer, dst;
    DataChannel::ptr_t uniformAlpha;
};

// `inPlace`: a set of its own, whose backdrop the in-place cases overwrite.
Planes& planes(int type, int side, bool inPlace)
{
    static std::map<std::tuple<int, int, bool>, Planes> cache;
    auto it = cache.find({type, side, inPlace});
    if (it == cache.end()) {
        Planes p;
        for (int i = 0; i < 4; ++i) {
            p.back[size_t(i)] = channel(type, 10 + unsigned(i), i == 3, side);
            p.layer[size_t(i)] = channel(type, 20 + unsigned(i), i == 3, side);
            p.dst[size_t(i)] = new DataChannel(ISize(side, side), type);
        }
        p.uniformAlpha = new DataChannel(ISize(side, side), type);
        const float one = 1.0f;
        const uint16_t full16 = 65535;
        const uint8_t full8 = 255;
        p.uniformAlpha->fillRect(p.uniformAlpha->rect(), type == ChannelU8    ? static_cast<const void*>(&full8)
                                                         : type == ChannelU16 ? static_cast<const void*>(&full16)
                                                                              : &one);
        it = cache.emplace(std::make_tuple(type, side, inPlace), std::move(p)).first;
    }
    return it->second;
}

enum class Alpha { Constant, Mask };

struct Kernels
{
    BaseDataProcessing::ptr_t colour, alpha;
};

Kernels makeKernels(int type, bool simd)
{
    Kernels k;
    setSimdLevelOverride(simd ? -1 : 0);
    checkedCreateBlendProcessing(k.colour, type, type, type, type, type);
    k.alpha = createAlphaBlendProcessing(type, type, type);
    setSimdLevelOverride(-1);
    k.colour->setOpacity(0.6f);
    k.alpha->setOpacity(0.6f);
    return k;
}

// FusedInPlace: as Fused with the backdrop as the destination, as compositing runs every layer
// but the lowest (and as pixman composites).
enum class Walk { PerChannel, Shared, Fused, FusedInPlace };

// The colour channels of a walk that takes them together.
struct ColourChannels
{
    DataChannel* dst[3];
    const DataChannel* under[3];
    const DataChannel* over[3];
};

ColourChannels colourChannels(Planes& p, bool inPlace)
{
    ColourChannels s;
    for (size_t c = 0; c < 3; ++c) {
        s.dst[c] = inPlace ? p.back[c].get() : p.dst[c].get();
        s.under[c] = p.back[c].get();
        s.over[c] = p.layer[c].get();
    }
    return s;
}

// The four channels over `area`.
void blendLayer(Kernels& k, Planes& p, Alpha alpha, Walk walk, const RectRegion& area)
{
    const DataChannel* layerAlpha = alpha == Alpha::Constant ? p.uniformAlpha.get() : p.layer[3].get();
    if (walk == Walk::Fused || walk == Walk::FusedInPlace) {
        const bool inPlace = walk == Walk::FusedInPlace;
        const ColourChannels s = colourChannels(p, inPlace);
        Document::runBlendAndTransparency({*k.colour, 3, s.dst, s.under, p.back[3].get(), s.over, {}, layerAlpha, {},
                                           *k.alpha, inPlace ? p.back[3].get() : p.dst[3].get()},
                                          area);
        return;
    }
    // The area copied only by the walks that take it: the fused ones pay no copy per tile.
    ProcessingTarget t;
    t.area = area;
    if (walk == Walk::Shared) {
        const ColourChannels s = colourChannels(p, false);
        runProcessing5Channels(*k.colour, area, 3, s.dst, s.under, {p.back[3].get(), {}}, s.over, {},
                               {layerAlpha, {}});
    } else {
        for (int c = 0; c < 3; ++c) {
            t.channel = p.dst[size_t(c)].get();
            runProcessing5(*k.colour, t, {p.back[size_t(c)].get(), {}}, {p.back[3].get(), {}},
                           {p.layer[size_t(c)].get(), {}}, {layerAlpha, {}});
        }
    }
    t.channel = p.dst[3].get();
    runProcessing3(*k.alpha, t, {p.back[3].get(), {}}, {layerAlpha, {}});
}

void normalBlend(benchmark::State& state, int type, Alpha alpha, bool simd, Walk walk, bool tiles, int side)
{
    Planes& p = planes(type, side, walk == Walk::FusedInPlace);
    Kernels k = makeKernels(type, simd);
    const RectRegion whole(IRect(0, 0, side, side));
    std::vector<RectRegion> tileAreas;
    if (tiles)
        for (int y = 0; y < side; y += 64)
            for (int x = 0; x < side; x += 64)
                tileAreas.emplace_back(IRect(x, y, x + 64, y + 64));
    for (auto _ : state) {
        if (tiles) {
            for (const RectRegion& a : tileAreas)
                blendLayer(k, p, alpha, walk, a);
        } else {
            blendLayer(k, p, alpha, walk, whole);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

#if defined(ORVEX_HAVE_PIXMAN)
// dst: the backdrop the in-place twin composites over; back and out: the separate twin's backdrop
// (never written) and result.
struct PixmanImages
{
    std::vector<uint32_t> src, dst, back, out;
    std::vector<uint8_t> mask;
    pixman_image_t* srcImage = nullptr;
    pixman_image_t* dstImage = nullptr;
    pixman_image_t* backImage = nullptr;
    pixman_image_t* outImage = nullptr;
    pixman_image_t* maskImage = nullptr;
    pixman_image_t* solid = nullptr;

    explicit PixmanImages(int side)
        : src(size_t(side) * size_t(side)), dst(src.size()), out(src.size()), mask(src.size())
    {
        std::mt19937 rng(5);
        for (size_t i = 0; i < src.size(); ++i) {
            // Premultiplied: no colour above its alpha.
            const uint32_t a = 5 + rng() % 246;
            uint32_t px = a << 24;
            for (int s = 0; s < 24; s += 8)
                px |= (rng() % (a + 1)) << s;
            src[i] = px;
            const uint32_t b = 5 + rng() % 246;
            dst[i] = (b << 24) | ((rng() % (b + 1)) << 16) | ((rng() % (b + 1)) << 8) | (rng() % (b + 1));
            mask[i] = uint8_t(rng());
        }
        back = dst;
        srcImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, src.data(), side * 4);
        dstImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, dst.data(), side * 4);
        backImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, back.data(), side * 4);
        outImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, out.data(), side * 4);
        maskImage = pixman_image_create_bits(PIXMAN_a8, side, side, reinterpret_cast<uint32_t*>(mask.data()), side);
        const pixman_color_t opacity = {0, 0, 0, 0x9999};  // 0.6
        solid = pixman_image_create_solid_fill(&opacity);
    }
    ~PixmanImages()
    {
        for (auto* i : {srcImage, dstImage, backImage, outImage, maskImage, solid})
            pixman_image_unref(i);
    }
};

PixmanImages& pixmanImages(int side)
{
    static std::map<int, std::unique_ptr<PixmanImages>> cache;
    auto& images = cache[side];
    if (!images)
        images = std::make_unique<PixmanImages>(side);
    return *images;
}

// In place: OVER onto the backdrop. Separate (the work of our cases that keep the backdrop and
// write the result elsewhere): the backdrop copied into the result (SRC), then OVER onto that,
// piece by piece.
void pixmanOver(benchmark::State& state, Alpha alpha, bool tiles, int side, bool separate)
{
    PixmanImages& im = pixmanImages(side);
    pixman_image_t* mask = alpha == Alpha::Constant ? im.solid : im.maskImage;
    pixman_image_t* dst = separate ? im.outImage : im.dstImage;
    auto piece = [&](int x, int y, int w, int h) {
        if (separate)
            pixman_image_composite32(PIXMAN_OP_SRC, im.backImage, nullptr, dst, x, y, 0, 0, x, y, w, h);
        pixman_image_composite32(PIXMAN_OP_OVER, im.srcImage, mask, dst, x, y, x, y, x, y, w, h);
    };
    for (auto _ : state) {
        if (tiles) {
            for (int y = 0; y < side; y += 64)
                for (int x = 0; x < side; x += 64)
                    piece(x, y, 64, 64);
        } else {
            piece(0, 0, side, side);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
#endif

// Three colour channels of one tile, the alpha underneath and the constant layer alpha 0.6.
void channelsKernel(benchmark::State& state, ChannelsForm form)
{
    if (form == ChannelsForm::Avx2 && !cpuHasAVX2()) {
        state.SkipWithError("no AVX2");
        return;
    }
    constexpr size_t Tile = 4096;
    std::mt19937 rng(3);
    std::vector<uint8_t> buf(10 * Tile);
    for (auto& b : buf)
        b = uint8_t(5 + rng() % 246);
    uint8_t* dst[3] = {&buf[0], &buf[Tile], &buf[2 * Tile]};
    const uint8_t* x1[3] = {&buf[3 * Tile], &buf[4 * Tile], &buf[5 * Tile]};
    const uint8_t* x2[3] = {&buf[6 * Tile], &buf[7 * Tile], &buf[8 * Tile]};
    const ISize size(int(Tile), 1);
    for (auto _ : state) {
        blendChannelsU8(form, ChannelsLayerAlpha::Constant, 0.6f, 3, &size, dst, x1, &buf[9 * Tile], x2, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Tile));
}

const bool registered = [] {
    benchmark::RegisterBenchmark("normal_u8_const_kernel/sse2",
                                 [](benchmark::State& s) { channelsKernel(s, ChannelsForm::Sse2); });
    benchmark::RegisterBenchmark("normal_u8_const_kernel/avx2",
                                 [](benchmark::State& s) { channelsKernel(s, ChannelsForm::Avx2); });
    const struct {
        int type;
        const char* name;
    } types[] = {{ChannelU8, "u8"}, {ChannelU16, "u16"}, {ChannelF32, "f32"}};
    const struct
    {
        bool tiles;
        int side;
        const char* suffix;
    } layouts[] = {{false, Side, ""}, {true, Side, "_tiles"}, {true, SmallSide, "_tiles_1k"}};
    for (const auto& l : layouts)
        for (const auto& t : types)
            for (Alpha alpha : {Alpha::Constant, Alpha::Mask}) {
                if (l.tiles && t.type != ChannelU8)
                    continue;
                const std::string base =
                    std::string("normal_") + t.name + (alpha == Alpha::Constant ? "_const" : "_mask") + l.suffix;
                const struct
                {
                    const char* name;
                    bool simd;
                    Walk walk;
                } forms[] = {{"/scalar", false, Walk::PerChannel},
                             {"/sse2", true, Walk::PerChannel},
                             {"/ours", true, Walk::Shared},
                             {"/fused", true, Walk::Fused},
                             {"/fused_in_place", true, Walk::FusedInPlace}};
                const bool tiles = l.tiles;
                const int side = l.side;
                for (const auto& f : forms) {
                    if (f.walk == Walk::FusedInPlace && t.type != ChannelU8)
                        continue;
                    const int type = t.type;
                    const bool simd = f.simd;
                    const Walk walk = f.walk;
                    benchmark::RegisterBenchmark((base + f.name).c_str(),
                                                 [type, alpha, simd, walk, tiles, side](benchmark::State& s) {
                                                     normalBlend(s, type, alpha, simd, walk, tiles, side);
                                                 })
                        ->Unit(benchmark::kMillisecond);
                }
#if defined(ORVEX_HAVE_PIXMAN)
                if (t.type == ChannelU8)
                    for (const bool separate : {false, true})
                        benchmark::RegisterBenchmark((base + (separate ? "/pixman_separate" : "/pixman")).c_str(),
                                                     [alpha, tiles, side, separate](benchmark::State& s) {
                                                         pixmanOver(s, alpha, tiles, side, separate);
                                                     })
                            ->Unit(benchmark::kMillisecond);
#endif
            }
    return true;
}();

} // namespace

