// The scene graph's compositing on a 24 MP (6000 x 4000) RGB 8-bit document of 10 layers: a
// background, a normal layer with a mask, multiply, screen, overlay and soft light layers, a
// clipping group of two, an isolated group and a layer with Blend If.
//   Full/<ours|vips>/threads:N   the whole composite from scratch (ours: a new graph each time;
//                                vips: vips_composite of the same layers, the mask applied
//                                beforehand, group opacity and Blend If in the pipeline, the
//                                clipped layer in "atop" mode)
//   OneTileEdit/ours/<MP>        one 64 x 64 tile of a layer painted, then re-validation up to the
//                                view pyramid (24 MP with 10 layers, 100 MP with 3 layers)
//   FitView/ours                 a 1920 x 1080 fit view drawn from the view pyramid of a finished
//                                composite: the level the view scale asks for, reduced on demand
//                                from level 0 and read whole
//   FitView/recomposite          every layer re-composited for that view: the worker computes the
//                                level the zoom asks for and feeds the pyramid
//   Sparse/Full/threads:N        24 MP: an opaque background under 8 layers of document-sized
//                                planes that hold text-sized blocks (320 x 96, off the tile grid)
//                                and are clear elsewhere, as layers drawn in the document are
//   Sparse/OneTileEdit/threads:N one tile inside one of those blocks painted, then re-validation
// Times are manual (the setup of each iteration is not counted); items are pixels of the document.

// Before any Qt header: glib names a member "signals".
#ifdef ORVEX_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "document/compositing/BlendModes.h"
#include "document/compositing/LayerCombiner.h"
#include "document/compositing/LayerCombinerFilter.h"
#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "foundation/JobsPool.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"
#include "storage/TileReader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
namespace SG = Orvex::Document::Detail;

namespace {

using Clock = std::chrono::steady_clock;

void ensureApp()
{
    static int argc = 1;
    static char name[] = "bench_compositing";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication app(argc, argv);
        QLoggingCategory::setFilterRules(QStringLiteral("lib.*.debug=false"));
    }
}

// Fills a channel with a cheap pseudo-random pattern (a different one per seed).
void fill(DataChannel& c, uint32_t seed, uint8_t lo = 0)
{
    std::vector<uint8_t> row(size_t(c.width()));
    uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < c.height(); ++y) {
        for (uint8_t& v : row) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            v = uint8_t(lo + (s >> 24) % (256 - lo));
        }
        setData(c, IRect(0, y, c.width(), y + 1), row.data(), unsigned(row.size()));
    }
}

LayerCombiner::ptr_t blend(int mode, float opacity = 1.0f)
{
    LayerCombiner::ptr_t c(new LayerCombiner());
    c->SetMode(mode);
    c->SetOpacity(opacity);
    return c;
}

struct Doc
{
    DocumentData::ptr_t doc;
    std::vector<uint32_t> ids;
};

RasterLayer::ptr_t layer(int w, int h, uint32_t seed, bool opaque)
{
    PixelPlane::ptr_t p(new PixelPlane(0x201cu, ChannelU8, ISize(w, h)));
    for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue})
        fill(*p->channelRW(id), seed + id);
    if (opaque)
        p->channelRW(ChannelIds::Alpha)->fillRectMax(IRect(0, 0, w, h));
    else
        fill(*p->channelRW(ChannelIds::Alpha), seed + 99, 96);
    RasterLayer::ptr_t l(new RasterLayer());
    l->SetPlane(p);
    l->SetChannels(0x201cu);
    l->SetCombiner(blend(ModeNormal));
    l->CalcBounds(nullptr);
    return l;
}

// Layer 9's Blend If range on its own pixels.
const LayerCombinerFilter::sRange kBlendIf = {30, 90, 200, 250};

// The 10-layer tree (or only its first `count` layers).
Doc makeDoc(int w, int h, int count)
{
    Doc d;
    d.doc = DocumentData::ptr_t(new DocumentData());
    d.doc->SetChannelSet(0x201cu);
    d.doc->SetSampleType(ChannelU8);
    d.doc->SetSize(w, h);
    auto add = [&](RasterLayer::ptr_t l, uint32_t parent = 0) {
        Layer::ptr_t p = l;
        d.ids.push_back(d.doc->AddLayer(p, parent, 0, 0));
    };
    const int modes[] = {ModeNormal, ModeNormal, ModeMultiply, ModeScreen, ModeOverlay, ModeSoftLight,
                         ModeNormal, ModeMultiply, ModeNormal, ModeNormal};
    for (int i = 0; i < count; ++i) {
        RasterLayer::ptr_t l = layer(w, h, uint32_t(i * 17 + 3), i == 0);
        l->SetCombiner(blend(modes[i], i == 0 ? 1.0f : 0.8f));
        if (i == 1) {
            DataChannel::ptr_t m(new DataChannel(ISize(w, h), ChannelU8));
            fill(*m, 1234);
            l->SetMask(m);
            l->SetMaskPosition(0, 0);
            l->SetChannels(l->GetChannels() | Layer::ChannelMaskApplied);
            l->UpdateMaskBounds(nullptr);
        }
        if (i == 7)
            l->SetFlags(l->GetFlags() | Layer::FlagClipped);
        if (i == 9) {
            LayerCombinerFilter::ptr_t f(new LayerCombinerFilter());
            f->ThisLayer = kBlendIf;
            l->SetCombinerFilter(f);
        }
        if (i == 8) {
            Layer::ptr_t g(new LayerGroup());
            g->SetCombiner(blend(ModeNormal, 0.9f));
            g->SetChannels(0x201cu);
            const uint32_t gid = d.doc->AddLayer(g, 0, 0, 0);
            add(l, gid);
        } else {
            add(l);
        }
    }
    return d;
}

class Threads
{
public:
    explicit Threads(int n) : saved_(parallelChunkLimit)
    {
        if (n > 0)
            parallelChunkLimit = n;
    }
    ~Threads() { parallelChunkLimit = saved_; }

private:
    int saved_;
};

int allThreads()
{
    return std::min(16, int(std::thread::hardware_concurrency()));
}

void paintTile(Doc& d, int layerIndex, int tx, int ty, uint8_t value)
{
    auto* l = static_cast<RasterLayer*>(d.doc->FindLayer(d.ids[size_t(layerIndex)]).get());
    PixelPlane::ptr_t plane(new PixelPlane(l->GetPixelPlane()));
    TileWriter w(plane->channelRW(ChannelIds::Red));
    w.switchTo(tx, ty);
    std::memset(w.data(), value, size_t(TileElements));
    l->SetPlane(plane);
}

constexpr int W24 = 6000, H24 = 4000;

// The sparse tree: the background, then layers clear but for a block each (modes of the tree above).
constexpr int kSparseLayers = 8;
constexpr int kBlockW = 320, kBlockH = 96;

IPoint sparseBlock(int i)
{
    return IPoint(211 + i * 643, 157 + i * 431);
}

Doc makeSparseDoc()
{
    Doc d;
    d.doc = DocumentData::ptr_t(new DocumentData());
    d.doc->SetChannelSet(0x201cu);
    d.doc->SetSampleType(ChannelU8);
    d.doc->SetSize(W24, H24);
    Layer::ptr_t bg = layer(W24, H24, 3, true);
    d.ids.push_back(d.doc->AddLayer(bg, 0, 0, 0));
    const int modes[] = {ModeNormal, ModeMultiply, ModeScreen, ModeOverlay, ModeSoftLight};
    for (int i = 0; i < kSparseLayers; ++i) {
        RasterLayer::ptr_t block = layer(kBlockW, kBlockH, uint32_t(i * 17 + 20), false);
        PixelPlane::ptr_t p(new PixelPlane(0x201cu, ChannelU8, ISize(W24, H24)));
        p->copyRect(block->GetPixelPlane(), IRect(0, 0, kBlockW, kBlockH), sparseBlock(i));
        RasterLayer::ptr_t l(new RasterLayer());
        l->SetPlane(p);
        l->SetChannels(0x201cu);
        l->SetCombiner(blend(modes[i % 5], 0.8f));
        l->CalcBounds(nullptr);
        Layer::ptr_t base = l;
        d.ids.push_back(d.doc->AddLayer(base, 0, 0, 0));
    }
    return d;
}

// A new graph's full composite of d, timed per iteration.
void timeFullComposites(benchmark::State& state, const Doc& d)
{
    for (auto _ : state) {
        auto sg = std::make_unique<SG::cSceneGraph>(3, false);
        const auto t0 = Clock::now();
        sg->Update(d.doc.get(), 0, {}, 1);
        sg->Validate(int(SG::eSGFullSync));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(sg->CompositePlane(0).size());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        sg->StopWorker();
    }
    const IRect r(0, 0, d.doc->GetSize().width, d.doc->GetSize().height);
    state.SetItemsProcessed(int64_t(state.iterations()) * r.width() * r.height());
    state.counters["MP/s"] = benchmark::Counter(double(r.width()) * r.height() / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Iteration n paints tile tileOf(n) of layer li; the re-validation after it is timed.
template <class TileOf> void timeTileEdits(benchmark::State& state, Doc& d, int li, TileOf tileOf)
{
    SG::cSceneGraph sg(3, false);
    sg.Update(d.doc.get(), 0, {}, 1);
    sg.Validate(int(SG::eSGFullSync));
    int n = 0;
    for (auto _ : state) {
        const IPoint t = tileOf(n);
        paintTile(d, li, t.x, t.y, uint8_t(n++));
        const auto t0 = Clock::now();
        sg.InvalidateLayerRegion(d.ids[size_t(li)], 0x201cu, RectRegion(IRect(t.x * 64, t.y * 64, t.x * 64 + 64, t.y * 64 + 64)));
        sg.Validate(int(SG::eSGFullSync));
        const auto t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    sg.StopWorker();
}

void BM_SparseFull(benchmark::State& state)
{
    ensureApp();
    Threads limit(int(state.range(0)));
    timeFullComposites(state, makeSparseDoc());
}

void BM_SparseTileEdit(benchmark::State& state)
{
    ensureApp();
    Threads limit(int(state.range(0)));
    Doc d = makeSparseDoc();
    const int li = 1 + kSparseLayers / 2;
    const IPoint at = sparseBlock(li - 1);
    // A tile wholly inside the block.
    timeTileEdits(state, d, li, [&](int) { return IPoint(at.x / 64 + 1, at.y / 64 + 1); });
}

void BM_FullOurs(benchmark::State& state)
{
    ensureApp();
    Threads limit(int(state.range(0)));
    timeFullComposites(state, makeDoc(W24, H24, 10));
}

void BM_OneTileEdit(benchmark::State& state)
{
    ensureApp();
    const bool large = state.range(0) == 100;
    Doc d = large ? makeDoc(10000, 10000, 3) : makeDoc(W24, H24, 10);
    timeTileEdits(state, d, large ? 2 : 4, [](int n) { return IPoint(10 + (n % 20), 10 + (n / 20) % 20); });
}

class FitViewport : public IViewportGeometry
{
public:
    DRect visibleImageRect(bool) const override { return DRect(0, 0, W24, H24); }
    double zoomFactor() const override { return 1920.0 / W24; }
};

void BM_FitViewPyramid(benchmark::State& state)
{
    ensureApp();
    Doc d = makeDoc(W24, H24, 10);
    SG::cSceneGraph sg(3, false);
    sg.Update(d.doc.get(), 0, {}, 1);
    sg.Validate(int(SG::eSGFullSync));
    const PixelFormat f(0x201cu, ChannelU8);
    std::vector<uint8_t> out;
    int level = 0;
    for (auto _ : state) {
        // What the view holds after a full composite: level 0 shared, every other level pending.
        DataPyramid view(sg.CompositePlane(0));
        const auto t0 = Clock::now();
        double scale = 1920.0 / W24;
        level = view.levelForScale(scale);
        const DataPyramid::Level& l = view.level(level);
        out.resize(size_t(l.size().width) * size_t(l.size().height) * 4);
        l.getData(l.rect(), out.data(), l.size().width * 4, f);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(out.data());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["level"] = level;
    sg.StopWorker();
}

void BM_FitView(benchmark::State& state)
{
    ensureApp();
    Doc d = makeDoc(W24, H24, 10);
    SG::cSceneGraph sg(3, false);
    FitViewport view;
    sg.SetMainViewport(&view);
    sg.Update(d.doc.get(), 0, {}, 1);
    sg.Validate(int(SG::eSGFullSync));
    int validated = 0;
    QObject::connect(&sg, &SG::ISceneGraph::Validated, [&] { ++validated; });
    for (auto _ : state) {
        const int before = validated;
        const auto t0 = Clock::now();
        sg.InvalidateLayerById(d.ids[0], 0x201cu);
        sg.Validate(int(SG::eSGViewLevel));
        while (validated == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const auto t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["level"] = sg.ViewPyramid()->currentLevel();
    sg.SetMainViewport(nullptr);
    sg.StopWorker();
}

#ifdef ORVEX_HAVE_VIPS
// The same layers as interleaved RGBA images, the mask already in alpha; the group's opacity and
// the Blend If weights are applied in the timed pipeline.
void BM_FullVips(benchmark::State& state)
{
    ensureApp();
    static const bool started = vips_init("bench_compositing") == 0;
    if (!started) {
        state.SkipWithError("vips_init failed");
        return;
    }
    const int threads = int(state.range(0));
    vips_concurrency_set(threads);
    Doc d = makeDoc(W24, H24, 10);
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<VipsImage*> images;
    const PixelFormat f(0x201cu, ChannelU8);
    for (size_t i = 0; i < d.ids.size(); ++i) {
        const Layer* L = d.doc->FindLayer(d.ids[i]).get();
        const PixelPlane& p = L->GetPixelPlane();
        std::vector<uint8_t> b(size_t(W24) * H24 * 4);
        tGetData(p, p.rect(), b.data(), W24 * 4, f);
        if (i == 1 && L->GetMask()) {
            std::vector<uint8_t> m(size_t(W24) * H24);
            getData(*L->GetMask(), IRect(0, 0, W24, H24), m.data(), W24);
            for (size_t k = 0; k < m.size(); ++k)
                b[k * 4 + 3] = uint8_t((b[k * 4 + 3] * m[k] + 127) / 255);
        }
        buffers.push_back(std::move(b));
        VipsImage* v = vips_image_new_from_memory(buffers.back().data(), buffers.back().size(), W24, H24, 4,
                                                  VIPS_FORMAT_UCHAR);
        VipsImage* c = nullptr;
        vips_copy(v, &c, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
        g_object_unref(v);
        images.push_back(c);
    }
    std::vector<int> modes = {VIPS_BLEND_MODE_OVER,     VIPS_BLEND_MODE_MULTIPLY,   VIPS_BLEND_MODE_SCREEN,
                              VIPS_BLEND_MODE_OVERLAY,  VIPS_BLEND_MODE_SOFT_LIGHT, VIPS_BLEND_MODE_OVER,
                              VIPS_BLEND_MODE_ATOP,     VIPS_BLEND_MODE_OVER,       VIPS_BLEND_MODE_OVER};
    // Layer 9's Blend If weight as a table over its luma (the composite's own ramp).
    const LayerCombinerFilter::sRange& range = kBlendIf;
    uint8_t ramp[256];
    for (int v = 0; v < 256; ++v) {
        int w = 255;
        if (v < range.MinBeg || v > range.MaxEnd)
            w = 0;
        else if (v <= range.MinEnd)
            w = (v - range.MinBeg) * 255 / (range.MinEnd - range.MinBeg);
        else if (v >= range.MaxBeg)
            w = 255 - (v - range.MaxBeg) * 255 / (range.MaxEnd - range.MaxBeg);
        ramp[v] = uint8_t(w);
    }
    VipsImage* lut = vips_image_new_from_memory_copy(ramp, sizeof(ramp), 256, 1, 1, VIPS_FORMAT_UCHAR);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The same work as ours inside the timed pipeline: the group's 0.9 opacity on layer 8's
        // alpha, and layer 9's alpha weighted by the ramp of its luma.
        std::vector<VipsImage*> temps;
        auto keep = [&](VipsImage* v) {
            temps.push_back(v);
            return v;
        };
        std::vector<VipsImage*> work = images;
        double scale[4] = {1, 1, 1, 0.9}, offset[4] = {0, 0, 0, 0};
        VipsImage *t = nullptr, *rgb = nullptr, *alpha = nullptr, *luma = nullptr, *luma8 = nullptr, *w = nullptr;
        vips_linear(images[8], &t, scale, offset, 4, nullptr);
        work[8] = keep(t);
        vips_extract_band(images[9], &rgb, 0, "n", 3, nullptr);
        vips_extract_band(images[9], &alpha, 3, nullptr);
        VipsImage* matrix = keep(vips_image_new_matrixv(3, 1, 0.299, 0.587, 0.114));
        vips_recomb(keep(rgb), &luma, matrix, nullptr);
        vips_cast_uchar(keep(luma), &luma8, nullptr);
        vips_maplut(keep(luma8), &w, lut, nullptr);
        VipsImage *aw = nullptr, *a = nullptr, *l9 = nullptr;
        vips_multiply(keep(alpha), keep(w), &aw, nullptr);
        vips_linear1(keep(aw), &a, 1.0 / 255.0, 0.0, nullptr);
        vips_bandjoin2(rgb, keep(a), &l9, nullptr);
        work[9] = keep(l9);
        VipsImage* out = nullptr;
        if (vips_composite(work.data(), &out, int(work.size()), modes.data(), nullptr) != 0) {
            state.SkipWithError("vips_composite failed");
            break;
        }
        VipsImage* u8 = nullptr;
        vips_cast_uchar(out, &u8, nullptr);
        size_t size = 0;
        void* mem = vips_image_write_to_memory(u8, &size);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(mem);
        g_free(mem);
        g_object_unref(u8);
        g_object_unref(out);
        for (VipsImage* v : temps)
            g_object_unref(v);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    g_object_unref(lut);
    for (VipsImage* v : images)
        g_object_unref(v);
    state.SetItemsProcessed(int64_t(state.iterations()) * W24 * H24);
    state.counters["MP/s"] = benchmark::Counter(double(W24) * H24 / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullVips)->Name("Full/vips")->ArgName("threads")->Arg(1)->Arg(allThreads())->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

BENCHMARK(BM_FullOurs)->Name("Full/ours")->ArgName("threads")->Arg(1)->Arg(allThreads())->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneTileEdit)->Name("OneTileEdit/ours")->ArgName("MP")->Arg(24)->Arg(100)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_SparseFull)->Name("Sparse/Full")->ArgName("threads")->Arg(1)->Arg(allThreads())->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SparseTileEdit)->Name("Sparse/OneTileEdit")->ArgName("threads")->Arg(1)->Arg(allThreads())
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_FitViewPyramid)->Name("FitView/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FitView)->Name("FitView/recomposite")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
