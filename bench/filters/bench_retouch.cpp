// The retouching road against its goals on a 24 MP 8-bit RGB photo: a spot click from the
// hand-over to the committed undo step; a pen stroke of 200 move events followed live (the GUI
// thread's time per event); an eraser stroke on 2560 x 1600 in 8 and 16 bits; undo and redo of a
// retouch and of a brush stroke at 1 MP and 24 MP.

#include "document/data/DocumentData.h"
#include "document/layers/RasterLayer.h"
#include "document/metadata/MetaData.h"
#include "document/workspace/WorkSpace.h"
#include "filters/retouch/Pentimore.h"
#include "restore/shared/RetouchToolOptions.h"
#include "storage/ChannelId.h"
#include "storage/ChannelType.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointF>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::Filters;
using namespace Orvex::DataStorage;

namespace {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench_filters";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\ndefault.debug=false\nlib.restore.info=false"));
}

// A textured photo (gradients and a fine pattern) with dark spots on a grid of 200 pixels, in 8
// bits or with its samples widened to 16.
DocumentData::ptr_t makePhoto(int width, int height, int type = ChannelU8)
{
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU8, ISize(width, height)));
    std::vector<uint8_t> row(size_t(width) * 64);
    const int ids[3] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue};
    for (int c = 0; c < 3; ++c)
        for (int y0 = 0; y0 < height; y0 += 64) {
            const int rows = std::min(64, height - y0);
            for (int dy = 0; dy < rows; ++dy) {
                const int y = y0 + dy;
                for (int x = 0; x < width; ++x) {
                    int v = 60 + (x * (c + 1)) / 97 % 120 + ((x ^ y) & 7);
                    const int sx = x % 200 - 100, sy = y % 200 - 100;
                    if (sx * sx + sy * sy < 36)
                        v = 15;
                    row[size_t(dy) * size_t(width) + size_t(x)] = uint8_t(v);
                }
            }
            setData(*plane->channelRW(ids[c]), IRect(0, y0, width, y0 + rows), row.data(), unsigned(width));
        }
    plane->channelRW(ChannelIds::Alpha)->fillRectMax(IRect(0, 0, width, height));
    if (type != ChannelU8) {
        PixelPlane::ptr_t wide(new PixelPlane(0x201Cu, ChannelType(type), ISize(width, height)));
        for (ChannelIdIterator it(0x201Cu); !it.atEnd(); ++it)
            wide->setChannel(*it, DataChannel(*plane->channel(*it), type));
        plane = wide;
    }
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(plane);
    layer->SetChannels(0x201C);
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetSize(width, height);
    doc->SetMetaData(MetaData::ptr_t(new MetaData()));
    Layer::ptr_t l(layer);
    doc->ActiveLayersForEdit().layerIds = {doc->AddLayer(l, 0, 0, 0)};
    return doc;
}

struct Bench
{
    explicit Bench(int width, int height, int type = ChannelU8)
        : ws((ensureApp(), new WorkSpace())), filter(new Pentimore())
    {
        ensureApp();
        sDocumentSnapshots s;
        s.entries.push_back({makePhoto(width, height, type), QString()});
        ws->SetDocument(s, QString(), true);
        filter->showErrors = false;
        ws->SetFilter(WorkSpaceFilter::ptr_t(filter.get()));
    }
    ~Bench()
    {
        waitIdle();
        ws->SetFilter(nullptr);
    }
    void waitIdle()
    {
        QCoreApplication::processEvents();
        while (filter->IsRunning()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(100);
        }
        QCoreApplication::processEvents();
    }
    void spotClick(int x, int y)
    {
        filter->setTaskKind(eTaskSpot);
        PenEvent e;
        e.point = DPoint(x, y);
        filter->PostJob(e);
        waitIdle();
    }
    WorkSpace::ptr_t ws;
    Pentimore::ptr_t filter;
};

// Goal: under 150 ms from the press to the committed undo step.
void BM_SpotClick24MP(benchmark::State& state)
{
    Bench b(6000, 4000);
    b.filter->toolOptions.spotSize = 40;
    int i = 0;
    for (auto _ : state) {
        const int cx = 100 + 200 * (7 + i % 20), cy = 100 + 200 * (5 + (i / 20) % 10);
        b.spotClick(cx, cy);
        ++i;
    }
    state.counters["undoSteps"] = double(b.ws->GetUndoTree().CurrentNode()->active + 1);
}
BENCHMARK(BM_SpotClick24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Goal: every event handled within 8 ms on the GUI thread, nothing dropped. The GUI thread's part
// is the hand-over plus the partial results it copies into the layer meanwhile.
void BM_PenStroke200Moves24MP(benchmark::State& state)
{
    Bench b(6000, 4000);
    Pentimore& f = *b.filter;
    f.setTaskKind(eTaskStrokePen);
    f.setStrokeValue(kStrokeSelection);
    f.penSize = 40;
    double worstMs = 0, sumMs = 0;
    int events = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        auto post = [&](int kind, double x, double y, double px) {
            PenEvent e;
            e.kind = kind;
            e.point = DPoint(x, y);
            e.data = QPointF(px, y);
            t.start();
            f.PostJob(e);
            QCoreApplication::processEvents();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            worstMs = std::max(worstMs, ms);
            sumMs += ms;
            ++events;
            // The pointer reports about every 2 ms.
            QThread::usleep(2000);
        };
        post(PenPress, 1000, 2000, 1000);
        double last = 1000;
        for (int k = 1; k <= 200; ++k) {
            const double x = 1000 + 15.0 * k;
            post(k == 200 ? PenRelease : PenMove, x, 2000, last);
            last = x;
        }
        b.waitIdle();
    }
    state.counters["worstEventMs"] = worstMs;
    state.counters["meanEventMs"] = sumMs / std::max(1, events);
}
BENCHMARK(BM_PenStroke200Moves24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The eraser over a marked stroke of a 2560 x 1600 photo in 8 and in 16 bits: the GUI thread's
// time per event (the reported stalls came with a 16-bit document) and the whole stroke.
void BM_EraserStroke2560x1600(benchmark::State& state)
{
    Bench b(2560, 1600, int(state.range(0)));
    Pentimore& f = *b.filter;
    f.setTaskKind(eTaskStrokePen);
    f.penSize = 40;
    double worstMs = 0, sumMs = 0;
    int events = 0;
    auto stroke = [&](uint8_t value, bool timed) {
        f.setStrokeValue(value);
        QElapsedTimer t;
        auto post = [&](int kind, double x) {
            PenEvent e;
            e.kind = kind;
            e.point = DPoint(x, 800);
            e.data = QPointF(x - 10, 800);
            t.start();
            f.PostJob(e);
            QCoreApplication::processEvents();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (timed) {
                worstMs = std::max(worstMs, ms);
                sumMs += ms;
                ++events;
            }
            QThread::usleep(2000);
        };
        post(PenPress, 300);
        for (int k = 1; k <= 100; ++k)
            post(k == 100 ? PenRelease : PenMove, 300 + 20.0 * k);
        b.waitIdle();
    };
    for (auto _ : state) {
        state.PauseTiming();
        stroke(kStrokeSelection, false);
        state.ResumeTiming();
        stroke(kStrokeUnmarked, true);
    }
    state.counters["worstEventMs"] = worstMs;
    state.counters["meanEventMs"] = sumMs / std::max(1, events);
}
BENCHMARK(BM_EraserStroke2560x1600)->Arg(ChannelU8)->Arg(ChannelU16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Goal: undo and redo under 5 ms whatever the size (1 MP within 1.5x of 24 MP).
void BM_UndoRedoRetouch(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    Bench b(width, height);
    b.filter->toolOptions.spotSize = 40;
    b.spotClick(300, 300);
    for (auto _ : state) {
        b.ws->Undo();
        b.ws->Redo();
    }
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height) + " undo+redo");
}
BENCHMARK(BM_UndoRedoRetouch)->Args({1200, 800})->Args({6000, 4000})->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same for a selection-brush stroke: undo and redo bring other marks, which reach the stroke
// map and its overlays tile by tile (the stroke's tiles, whatever the size).
void BM_UndoRedoStroke(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    Bench b(width, height);
    Pentimore& f = *b.filter;
    f.setTaskKind(eTaskStrokePen);
    f.setStrokeValue(kStrokeSelection);
    f.penSize = 40;
    auto post = [&](int kind, double x, double px) {
        PenEvent e;
        e.kind = kind;
        e.point = DPoint(x, 400);
        e.data = QPointF(px, 400);
        f.PostJob(e);
        QCoreApplication::processEvents();
    };
    post(PenPress, 300, 300);
    for (int k = 1; k <= 20; ++k)
        post(k == 20 ? PenRelease : PenMove, 300 + 20.0 * k, 300 + 20.0 * (k - 1));
    b.waitIdle();
    for (auto _ : state) {
        b.ws->Undo();
        b.ws->Redo();
    }
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height) + " undo+redo");
}
BENCHMARK(BM_UndoRedoStroke)->Args({1200, 800})->Args({6000, 4000})->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
