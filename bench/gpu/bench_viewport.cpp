// Viewport frames on the software device. A 1920 x 1080 view of a synthetic 24 MP photo
// (6000 x 4000) at fit zoom: a whole frame with its textures loaded, against QPainter::drawImage
// with smooth scaling drawing the same 128 x 128 tiles of the same pyramid level into a QImage;
// the first frame of the view (uploading every node); the frame after one changed 64 x 64
// tile, whose pixel count shows that only the tile's node is drawn again; and a 16-bit
// 2560 x 1600 document at 6400 %: its frame, a changed tile, a retouching-overlay dab and a pen
// outline ring moved by the pointer, around the view and across a 3494 x 2106 one, and so a
// brush tip drawn as a path outline and a square tip's outline; a paint event of a settled
// 2154 x 1346 view; and a frame of a 3840 x 2160 view through its paint event, which covers only
// what changed.
#include "algorithms/pyramid/DataPyramid.h"
#include "gpu/context/D3D.h"
#include "gpu/decoration/Decoration.h"
#include "gpu/decoration/PathSet.h"
#include "gpu/soft/SoftRenderDevice.h"
#include "gpu/viewport/DrawItems.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "foundation/RectRegion.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

namespace {

constexpr int kPhotoW = 6000, kPhotoH = 4000, kViewW = 1920, kViewH = 1080;

QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "bench_gpu";
    static char* argv[] = {arg0, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

// A photo-like plane: smooth gradients with some texture.
std::unique_ptr<DataPyramid> photo()
{
    PixelPlane plane(0x1Cu, ChannelU8, ISize(kPhotoW, kPhotoH));
    std::vector<uint8_t> row(size_t(kPhotoW) * 64);
    for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue}) {
        DataChannel* c = plane.channelRW(id);
        for (int y0 = 0; y0 < kPhotoH; y0 += 64) {
            const int rows = std::min(64, kPhotoH - y0);
            for (int j = 0; j < rows; ++j)
                for (int x = 0; x < kPhotoW; ++x) {
                    const int y = y0 + j;
                    const unsigned v = id == ChannelIds::Red ? x * 255 / kPhotoW
                                       : id == ChannelIds::Green ? y * 255 / kPhotoH
                                                                 : ((x ^ y) & 63) + 96;
                    row[size_t(j) * kPhotoW + size_t(x)] = uint8_t(v);
                }
            setData(*c, IRect(0, y0, kPhotoW, y0 + rows), row.data(), unsigned(kPhotoW));
        }
    }
    auto p = std::make_unique<DataPyramid>(plane);
    p->flushUpdates();
    return p;
}

struct Scene
{
    std::unique_ptr<DataPyramid> pyramid;
    GPUWidget widget;
    FastViewport viewport;

    Scene() : Scene(photo(), kViewW, kViewH) { viewport.fitImage(false); }
    Scene(std::unique_ptr<DataPyramid> source, int viewW, int viewH) : pyramid(std::move(source))
    {
        widget.resize(viewW, viewH);
        widget.show();
        (void)QTest::qWaitForWindowExposed(&widget);
        viewport.setWidget(&widget);
        viewport.setViewportRect(IRect(0, 0, viewW, viewH));
        viewport.show();
        viewport.connectSource(pyramid.get(), DPoint(), 0);
    }
    ~Scene()
    {
        viewport.disconnectAll();
        viewport.setWidget(nullptr);
    }
    SoftRenderDevice* device() { return dynamic_cast<SoftRenderDevice*>(widget.context()->device()); }
    void settle()
    {
        for (int i = 0; i < 50; ++i) {
            widget.RenderFrame();
            if (!viewport.timerRunning())
                break;
        }
    }
    void fullFrame()
    {
        viewport.OnScreenChanged();  // the next test pass redraws the whole viewport
        widget.RenderFrame();
    }
};

Scene& scene()
{
    app();
    static Scene s;
    static bool settled = (s.settle(), true);
    (void)settled;
    return s;
}

void BM_ViewportFrameFitZoom(benchmark::State& state)
{
    Scene& s = scene();
    uint64_t pixels = 0;
    for (auto _ : state) {
        s.device()->resetCounters();
        s.fullFrame();
        pixels = s.device()->pixelsWritten();
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = double(pixels);
    state.counters["span_pixels"] = double(s.device()->fastPathPixels());
    state.counters["zoom"] = s.viewport.zoomFactor();
}

// The same tiles of the same level, drawn by QPainter with smooth scaling into a 1920 x 1080 image.
void BM_QPainterSmoothTiles(benchmark::State& state)
{
    Scene& s = scene();
    auto* item = static_cast<VirtualImage*>(s.viewport.baseItem());
    cTextureGrid& grid = item->grid();
    const DataPyramid::Level& level = s.pyramid->level(grid.levelIndex());
    struct Tile
    {
        QImage image;
        QRectF target;
    };
    std::vector<Tile> tiles;
    const PixelFormat bgra = PixelFormat::bgra8();
    for (int r = 0; r < grid.nodes().rows(); ++r)
        for (int c = 0; c < grid.nodes().columns(); ++c) {
            const cTextureGrid::sNodeInfo& n = grid.nodes()(r, c);
            if (n.viewBox.isEmpty())
                continue;
            const int x0 = (grid.nodeRange().left + c) * 128, y0 = (grid.nodeRange().top + r) * 128;
            QImage img(n.dataWidth, n.dataHeight, QImage::Format_RGB32);
            level.getData(IRect(x0, y0, x0 + n.dataWidth, y0 + n.dataHeight), img.bits(), int(img.bytesPerLine()), bgra);
            tiles.push_back(Tile{img, QRectF(QPointF(n.corners[0][0], n.corners[0][1]),
                                             QPointF(n.corners[2][0], n.corners[2][1]))});
        }
    QImage target(kViewW, kViewH, QImage::Format_RGB32);
    for (auto _ : state) {
        target.fill(0xFF888888u);
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (const Tile& t : tiles)
            p.drawImage(t.target, t.image);
        p.end();
        benchmark::ClobberMemory();
    }
    state.counters["tiles"] = double(tiles.size());
}

// The first frame of the view: every visible node uploaded and drawn.
void BM_ViewportFirstFrame(benchmark::State& state)
{
    Scene& s = scene();
    auto* item = static_cast<VirtualImage*>(s.viewport.baseItem());
    for (auto _ : state) {
        item->Reload(0);
        item->grid().setBatchSize(-1);
        s.fullFrame();
    }
    state.counters["nodes"] = double(item->grid().loads());
}

// One changed tile at zoom 1 (the photo covers the view: no frame, no strips): the frame after the
// update draws only the 128 x 128 node that holds the tile.
void BM_ViewportOneTileUpdate(benchmark::State& state)
{
    Scene& s = scene();
    s.viewport.setPivotZoom(DPoint(kPhotoW / 2.0, kPhotoH / 2.0), DPoint(1, 1), false);
    s.settle();
    const PixelPlane patch(0x1Cu, ChannelU8, ISize(64, 64));
    uint64_t pixels = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const IPoint at(64 * (40 + round % 8), 64 * 30);
        ++round;
        s.pyramid->copyFromPlane(patch, 0x1Cu, IRect(0, 0, 64, 64), at);
        s.device()->resetCounters();
        state.ResumeTiming();
        s.pyramid->flushUpdates();
        s.widget.RenderFrame();
        pixels = s.device()->pixelsWritten();
    }
    state.counters["pixels"] = double(pixels);
    s.viewport.fitImage(false);
    s.settle();
}

// ---- A 16-bit 2560 x 1600 document with transparency at 6400 % (what an eraser dab asks of the
// view), against 8 bits. Tiles with transparency over the checker pattern take the general pixel
// path, not the span loop (span_pixels).

constexpr int kW = 2560, kH = 1600, kDeepViewW = 1600, kDeepViewH = 1000;

std::unique_ptr<DataPyramid> deepPhoto(int type)
{
    PixelPlane plane(0x201Cu, ChannelType(type), ISize(kW, kH));
    const int es = type == ChannelU16 ? 2 : 1;
    std::vector<uint8_t> row(size_t(kW) * 64 * size_t(es));
    for (ChannelIdIterator it(0x201Cu); !it.atEnd(); ++it)
        for (int y = 0; y < kH; y += 64) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = *it == ChannelIds::Alpha ? 255 : uint8_t((i * 7 + size_t(y) * 3 + size_t(*it) * 50) & 255);
            setData(*plane.channelRW(*it), IRect(0, y, kW, std::min(kH, y + 64)), row.data(), unsigned(kW));
        }
    auto p = std::make_unique<DataPyramid>(plane);
    p->flushUpdates();
    return p;
}

// The view at 6400 % on the middle of the document, settled.
std::unique_ptr<Scene> deepScene(int type, int viewW = kDeepViewW, int viewH = kDeepViewH)
{
    app();
    auto s = std::make_unique<Scene>(deepPhoto(type), viewW, viewH);
    s->viewport.setPivotZoom(DPoint(kW / 2.0, kH / 2.0), DPoint(64, 64), false);
    s->settle();
    return s;
}

void BM_DeepFrameAtZoom64(benchmark::State& state)
{
    const std::unique_ptr<Scene> scene = deepScene(int(state.range(0)));
    Scene& s = *scene;
    for (auto _ : state) {
        s.device()->resetCounters();
        s.viewport.OnScreenChanged();
        s.widget.RenderFrame();
    }
    state.counters["pixels"] = double(s.device()->pixelsWritten());
    state.counters["span_pixels"] = double(s.device()->fastPathPixels());
}

void BM_DeepTileUpdateAtZoom64(benchmark::State& state)
{
    const std::unique_ptr<Scene> scene = deepScene(int(state.range(0)));
    Scene& s = *scene;
    const PixelPlane patch(0x201Cu, ChannelType(int(state.range(0))), ISize(64, 64));
    for (auto _ : state) {
        s.pyramid->copyFromPlane(patch, 0x201Cu, IRect(0, 0, 64, 64), IPoint(1280, 768));
        s.pyramid->flushUpdates();
        s.settle();
    }
}

// The retouching overlay (an indexed stroke map over the document, kind 2) changed by one dab.
void BM_DeepOverlayDabAtZoom64(benchmark::State& state)
{
    const std::unique_ptr<Scene> scene = deepScene(int(state.range(0)));
    Scene& s = *scene;
    const uint32_t colors[5] = {0, 0xFFFF0000u, 0, 0, 0xFFFF0000u};
    DataPalette::ptr_t palette(new DataPalette(colors, 5));
    DataPyramid overlay(palette, ISize(kW, kH), ProfilePtr());
    s.viewport.connectSource(&overlay, DPoint(), 2, 0.5f);
    s.settle();
    DataChannel map(ISize(kW, kH), ChannelU8);
    int round = 0;
    for (auto _ : state) {
        const uint8_t v = uint8_t(1 + (round++ & 1));
        const IRect dab(1270, 790, 1290, 810);
        map.fillRect(dab, &v);
        overlay.copyFromChannel(map, ChannelIds::Indexed, RectRegion(dab), IPoint(0, 0));
        overlay.flushUpdates();
        s.settle();
    }
    s.viewport.disconnectSource(&overlay);
}

// The outline of a 50-pixel pen at 6400 %, in contrast ink.
void makePenRing(Decoration& ring)
{
    ring.Reset(9, 1.0f, true, 4);
    ring.BeginUpdate();
    ring.AddPie(DPoint(0, 0), 50 * 64 / 2.0, 1, 0, 2 * M_PI, false, true, 3);
    ring.EndUpdate();
}

// A pen tool's outline ring (an unfilled circle of a 50-pixel pen, 3200 view pixels across at
// 6400 %, all around the view) following the pointer one pixel per frame, no stroke: what the
// view draws again for a pointer move (pixels; view_pixels is the whole view).
void BM_PenRingMoveAtZoom64(benchmark::State& state)
{
    const std::unique_ptr<Scene> scene = deepScene(int(state.range(0)));
    Scene& s = *scene;
    Decoration ring;
    makePenRing(ring);
    ring.SetTransform(DAffineTransform::translation(kDeepViewW / 2.0, kDeepViewH / 2.0));
    s.viewport.connectDecoration(&ring);
    s.settle();
    int round = 0;
    for (auto _ : state) {
        s.device()->resetCounters();
        ring.SetTransform(DAffineTransform::translation(kDeepViewW / 2.0 + (round++ & 1), kDeepViewH / 2.0));
        s.settle();
    }
    state.counters["pixels"] = double(s.device()->pixelsWritten());
    state.counters["view_pixels"] = double(kDeepViewW) * kDeepViewH;
    s.viewport.disconnectDecoration(&ring);
}

// The same ring crossing a 3494 x 2106 view (its centre 1000 pixels left of the view's middle,
// its arc through the view) while the pointer moves: the view draws again the strips along the
// ring's stroke, not its bounds.
void BM_PenRingCrossingMoveAtZoom64(benchmark::State& state)
{
    constexpr int w = 3494, h = 2106;
    const std::unique_ptr<Scene> scene = deepScene(int(state.range(0)), w, h);
    Scene& s = *scene;
    Decoration ring;
    makePenRing(ring);
    ring.SetTransform(DAffineTransform::translation(w / 2.0 - 1000, h / 2.0));
    s.viewport.connectDecoration(&ring);
    s.settle();
    int round = 0;
    for (auto _ : state) {
        s.device()->resetCounters();
        ring.SetTransform(DAffineTransform::translation(w / 2.0 - 1000 + (round++ & 1), h / 2.0));
        s.settle();
    }
    state.counters["pixels"] = double(s.device()->pixelsWritten());
    state.counters["view_pixels"] = double(w) * h;
    s.viewport.disconnectDecoration(&ring);
}

// A closed polyline as a path set: a custom brush tip's outline.
class TipOutline : public IPathSet
{
public:
    explicit TipOutline(std::vector<DPoint> points) : points_(std::move(points)) {}
    RectT<double> GetBounds(int) const override
    {
        RectT<double> b(points_[0].x, points_[0].y, points_[0].x, points_[0].y);
        for (const DPoint& p : points_)
            b = RectT<double>(std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y));
        return b;
    }
    int pathCount() const override { return 1; }
    void flatten(int, std::vector<Polyline>& out, double, int, const DAffineTransform* t) const override
    {
        out.assign(1, Polyline());
        for (const DPoint& p : points_)
            out[0].push_back(t ? t->map(p) : p);
    }
    bool contains(int, const DPoint&) const override { return false; }

private:
    std::vector<DPoint> points_;
};

// A 50-pixel pen's tip at 6400 % crossing a 3494 x 2106 view while the pointer moves: a wavy
// path outline (argument 0) or a square's outline (1).
void BM_PenTipCrossingMoveAtZoom64(benchmark::State& state)
{
    constexpr int w = 3494, h = 2106;
    const std::unique_ptr<Scene> scene = deepScene(ChannelU16, w, h);
    Scene& s = *scene;
    Decoration tip;
    tip.Reset(9, 1.0f, true, 4);
    tip.BeginUpdate();
    if (state.range(0) == 0) {
        std::vector<DPoint> points;
        for (int i = 0; i <= 360; ++i) {
            const double a = i * M_PI / 180, r = 1500 + 100 * std::sin(7 * a);
            points.emplace_back(r * std::cos(a), r * std::sin(a));
        }
        tip.AddPath(IPathSet::ptr_t(new TipOutline(points)), true, 3);
    } else {
        tip.AddArea(-1600, -1600, 1599, 1599, false, true, 3);
    }
    tip.EndUpdate();
    tip.SetTransform(DAffineTransform::translation(w / 2.0 - 1000, h / 2.0));
    s.viewport.connectDecoration(&tip);
    s.settle();
    int round = 0;
    for (auto _ : state) {
        s.device()->resetCounters();
        tip.SetTransform(DAffineTransform::translation(w / 2.0 - 1000 + (round++ & 1), h / 2.0));
        s.settle();
    }
    state.counters["pixels"] = double(s.device()->pixelsWritten());
    state.counters["view_pixels"] = double(w) * h;
    s.viewport.disconnectDecoration(&tip);
}

// A paint event of a settled 2154 x 1346 view at 6400 %: what the widget costs beyond the frame
// (the blit of its front buffer, and whatever Qt paints first).
// A lasso or path of 100,000 nodes (a wavy ring of about 700 pixels) moved by a pixel per frame:
// argument 0 as a path at zoom 1, wholly in the view; 1 the path at zoom 64, mostly far outside
// it; 2 the same as a polyline shape; 3 the polyline at zoom 1.
void BM_HundredThousandNodesMove(benchmark::State& state)
{
    Scene& s = scene();
    const int mode = int(state.range(0));
    const double zoom = mode == 1 || mode == 2 ? 64.0 : 1.0;
    std::vector<DPoint> points;
    constexpr int kNodes = 100000;
    for (int i = 0; i <= kNodes; ++i) {
        const double a = 2 * M_PI * i / kNodes, r = 300 + 20 * std::sin(a * 400);
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    Decoration d;
    d.Reset(2, 1.0f, true, 4);
    if (mode == 0 || mode == 1)
        d.AddPath(IPathSet::ptr_t(new TipOutline(points)), true, -1);
    else
        d.AddPolyline(points.data(), int(points.size()), true, -1);
    d.Refresh();
    // At zoom 64 the ring's right edge crosses the view's middle.
    const double cx = zoom == 1.0 ? kViewW / 2.0 : kViewW / 2.0 - 300 * zoom;
    s.viewport.connectDecoration(&d);
    int round = 0;
    for (auto _ : state) {
        d.SetTransform(DAffineTransform(zoom, 0, 0, 0, zoom, 0, cx + (round++ & 1), kViewH / 2.0, 1));
        s.widget.RenderFrame();
    }
    s.viewport.disconnectDecoration(&d);
}

void BM_PaintEventOfALargeView(benchmark::State& state)
{
    const std::unique_ptr<Scene> scene = deepScene(ChannelU16, 2154, 1346);
    Scene& s = *scene;
    for (auto _ : state)
        s.widget.repaint();
}

// Paint events a widget receives, and the pixels they cover.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;
    double pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                pixels += double(r.width()) * r.height();
        }
        return false;
    }
};

// A 3840 x 2160 view at 6400 % as the editor runs a frame: the widget's request, the frame and
// Qt's paint event into the backing store, for a pen ring crossing the view moved one pixel
// (argument 0), one changed 64 x 64 tile of the document on either side of a node edge in the
// view (1), or an eraser dab of 12 x 12 pixels inside one node (2). painted_pixels is what the
// paint events covered a frame; view_pixels the whole view.
void BM_PartialPaintAtZoom64(benchmark::State& state)
{
    constexpr int w = 3840, h = 2160;
    const std::unique_ptr<Scene> scene = deepScene(ChannelU16, w, h);
    Scene& s = *scene;
    Decoration ring;
    makePenRing(ring);
    ring.SetTransform(DAffineTransform::translation(w / 2.0 - 1000, h / 2.0));
    if (state.range(0) == 0)
        s.viewport.connectDecoration(&ring);
    s.settle();
    QCoreApplication::sendPostedEvents();
    const PixelPlane patch(0x201Cu, ChannelU16, ISize(64, 64));
    PaintCounter counter(&s.widget);
    s.device()->resetCounters();
    int round = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            ring.SetTransform(DAffineTransform::translation(w / 2.0 - 1000 + (round & 1), h / 2.0));
        } else if (state.range(0) == 1) {
            s.pyramid->copyFromPlane(patch, 0x201Cu, IRect(0, 0, 64, 64), IPoint(1216 + 64 * (round & 1), 768));
            s.pyramid->flushUpdates();
        } else {
            s.pyramid->copyFromPlane(patch, 0x201Cu, IRect(0, 0, 12, 12), IPoint(1284 + 2 * (round & 1), 795));
            s.pyramid->flushUpdates();
        }
        ++round;
        const int before = counter.paints;
        s.widget.RequestUpdate();
        for (int i = 0; i < 4 && counter.paints == before; ++i)
            QCoreApplication::sendPostedEvents();
        if (counter.paints == before) {
            state.SkipWithError("no paint event");
            break;
        }
    }
    state.counters["painted_pixels"] = counter.pixels / std::max(1, counter.paints);
    state.counters["drawn_pixels"] = double(s.device()->pixelsWritten()) / std::max(1, round);
    state.counters["presents"] = double(s.device()->presents()) / std::max(1, round);
    state.counters["view_pixels"] = double(w) * h;
    if (state.range(0) == 0)
        s.viewport.disconnectDecoration(&ring);
}

}  // namespace

BENCHMARK(BM_ViewportFrameFitZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterSmoothTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewportFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ViewportOneTileUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepFrameAtZoom64)->Arg(ChannelU8)->Arg(ChannelU16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeepTileUpdateAtZoom64)->Arg(ChannelU8)->Arg(ChannelU16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeepOverlayDabAtZoom64)->Arg(ChannelU8)->Arg(ChannelU16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PenRingMoveAtZoom64)->Arg(ChannelU16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PenRingCrossingMoveAtZoom64)->Arg(ChannelU16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PenTipCrossingMoveAtZoom64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HundredThousandNodesMove)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaintEventOfALargeView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PartialPaintAtZoom64)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
