// Rendering a shapes layer: a 4000 x 3000 ellipse, solid and with a linear gradient (cached after
// the first run, as the panel's buffer manager keeps it), each beside a <case>/qpainter twin that
// fills the same path, antialiased, with the same brush kind (solid colour, linear gradient) into
// one QImage of the full size. items_processed and "MPix/s" count content pixels.

#include "algorithms/gradient/GradientFill.h"
#include "document/layers/ShapesLayer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace Orvex;
using namespace Orvex::Document;

namespace {

constexpr int W = 4000, H = 3000;

void ensureGui()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench_document";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

DataStorage::VPath::ptr_t ellipse()
{
    const double a = W / 2.0, b = H / 2.0, k = 0.5522847498307936;
    DataStorage::VPath::ptr_t p(new DataStorage::VPath);
    p->MoveTo(2 * a, b);
    p->CurveTo(DPoint(2 * a, b + k * b), DPoint(a + k * a, 2 * b), DPoint(a, 2 * b));
    p->CurveTo(DPoint(a - k * a, 2 * b), DPoint(0, b + k * b), DPoint(0, b));
    p->CurveTo(DPoint(0, b - k * b), DPoint(a - k * a, 0), DPoint(a, 0));
    p->CurveTo(DPoint(a + k * a, 0), DPoint(2 * a, b - k * b), DPoint(2 * a, b));
    p->SetWindingFill(true);
    return p;
}

void renderShape(benchmark::State& state, uint32_t fillMode)
{
    ensureGui();
    ShapesLayer::DataPtr d(new ShapesLayer::sDataHolder);
    d->paths->push_back(ellipse());
    d->fill.mode = fillMode;
    d->plane = DataStorage::PixelPlane(0x201C, DataStorage::ChannelU8, ISize(0, 0));
    BufferMgr buffers;
    d->Render(ISize(W, H), &buffers, nullptr);  // the gradient is drawn once and then cached
    for (auto _ : state)
        d->Render(ISize(W, H), &buffers, nullptr);
    state.SetItemsProcessed(state.iterations() * W * H);
    state.counters["MPix/s"] = benchmark::Counter(double(W) * H * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ShapesSolid(benchmark::State& state) { renderShape(state, 1); }
void BM_ShapesGradient(benchmark::State& state) { renderShape(state, 2); }

// The gradient itself: 12 MP drawn into an RGBA 8-bit plane (dithered, smoothstep).
void BM_GradientFillLinear(benchmark::State& state)
{
    DataStorage::PixelPlane plane(0x201C, DataStorage::ChannelU8, ISize(W, H));
    DataStorage::GradientData g;
    DataStorage::GradientParams p;
    p.dither = true;
    p.start = DPoint(0, H / 2.0);
    p.end = DPoint(W, H / 2.0);
    for (auto _ : state)
        DataStorage::drawGradient(plane, g, p, RectRegion(plane.rect()));
    state.counters["MPix/s"] = benchmark::Counter(double(W) * H * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void paintShape(benchmark::State& state, const QBrush& brush)
{
    ensureGui();
    DataStorage::VPaths paths;
    paths.push_back(ellipse());
    const QPainterPath path = paths.GetCache().path;
    QImage image(W, H, QImage::Format_ARGB32);
    for (auto _ : state) {
        image.fill(0);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, brush);
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    state.counters["MPix/s"] = benchmark::Counter(double(W) * H * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ShapesSolidQPainter(benchmark::State& state) { paintShape(state, QBrush(Qt::black)); }

void BM_ShapesGradientQPainter(benchmark::State& state)
{
    QLinearGradient g(0, H / 2.0, W, H / 2.0);
    g.setColorAt(0, Qt::black);
    g.setColorAt(1, Qt::white);
    paintShape(state, QBrush(g));
}

} // namespace

BENCHMARK(BM_ShapesSolid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShapesSolidQPainter)->Name("BM_ShapesSolid/qpainter")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShapesGradient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShapesGradientQPainter)->Name("BM_ShapesGradient/qpainter")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GradientFillLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
