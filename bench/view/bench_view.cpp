// The image window's GUI-thread costs on a 24 MP view (6000 x 4000 at zoom 1 in 1600 x 1000):
// one pointer move routed to the current tool (a pen stroke follows the pointer live only while
// this stays far below a few milliseconds), an event of another object passing the window's
// application-wide filter, point snapping against guide lists of growing length, the pixel grid
// at zoom 8, and eyedropper picks of 3 x 3 and 11 x 11 pixels from the composite pyramid.
#include "algorithms/pyramid/DataPyramid.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "view/ImageWindow.h"
#include "view/SnapContext.h"
#include "view/tools/EyeDropperTool.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QThread>

#include <memory>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::DataView;

namespace {

// QApplication keeps referring to argc and argv after its constructor returns, so they are static
// like the application itself.
QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "bench_view";
    static char* argv[] = {arg0, nullptr};
    // Must happen before the QApplication is constructed, which is when Qt picks its platform
    // plugin. A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

std::unique_ptr<DataPyramid> photo()
{
    PixelPlane plane(0x1Cu, ChannelU8, ISize(6000, 4000));
    std::vector<uint8_t> row(6000 * 64);
    // Fills each channel in strips of 64 rows through one reused buffer. As 4000 is not a multiple
    // of 64, the last strip starts at 3968 and is cut to 32 rows; the channel id shifts the
    // pattern so that channels differ.
    for (ChannelIdIterator it(0x1Cu); !it.atEnd(); ++it)
        for (int y = 0; y < 4000; y += 64) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t((i * 7 + size_t(y) * 3 + size_t(*it) * 50) & 255);
            setData(*plane.channelRW(*it), IRect(0, y, 6000, std::min(4000, y + 64)), row.data(), 6000);
        }
    return std::make_unique<DataPyramid>(plane);
}

// A shown window with the photo; kept for the whole run.
struct Scene
{
    Scene()
    {
        // Widgets need a live QApplication. Creating it inside this constructor also makes its
        // static finish construction before the scene's, so it is destroyed after the scene.
        app();
        window = std::make_unique<ImageWindow>();
        window->resize(1620, 1020);
        window->show();
        // Gives the window up to 20 rounds of event handling to become visible, then goes on
        // regardless.
        for (int i = 0; i < 20 && !window->isVisible(); ++i)
            QApplication::processEvents();
        pyramid = photo();
        window->mainViewport()->connectSource(pyramid.get(), DPoint(0, 0), 0);
        QApplication::processEvents();
        window->SetImagePivotZoom(DPoint(3000, 2000), 1.0);
    }
    // The viewport was connected with a raw pointer, and pyramid, declared last, is destroyed
    // before window. Disconnecting here, ahead of both, keeps the window from holding a dangling
    // source.
    ~Scene() { window->mainViewport()->disconnectSource(pyramid.get()); }
    std::unique_ptr<ImageWindow> window;
    std::unique_ptr<DataPyramid> pyramid;
};

// Built on the first call, which the benchmarks make ahead of their timed loops. They all share
// this one window, so each must undo the tool, guides, grid or zoom it sets.
Scene& scene()
{
    static Scene s;
    return s;
}

class CountingTool : public QObject, public AbstractTool
{
public:
    void UpdateCursor(int) override {}
    void mouseMoveEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers, bool* handled, int,
                        const TabletState*) override
    {
        // Counted so that the reported "moves" shows whether the events really reached the tool.
        ++moves;
        *handled = true;
    }
    long moves = 0;
};

void BM_PointerMoveToTool(benchmark::State& state)
{
    Scene& s = scene();
    CountingTool tool;
    s.window->setTool(&tool);
    GPU::GPUWidget* gpu = s.window->gpuWidget();
    int i = 0;
    for (auto _ : state) {
        // x cycles through 100 to 355, so consecutive moves never repeat a position.
        const QPoint local(100 + (i++ & 255), 300);
        QMouseEvent e(QEvent::MouseMove, local, gpu->mapToGlobal(local), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers synchronously, so the whole routing falls inside the timed iteration.
        QApplication::sendEvent(gpu, &e);
    }
    // The tool lives on this stack frame, so the window must let go of it before the function
    // returns.
    s.window->setTool(nullptr);
    state.counters["moves"] = double(tool.moves);
}
BENCHMARK(BM_PointerMoveToTool);

void BM_ForeignEventThroughTheFilter(benchmark::State& state)
{
    // Called only so that the window, and with it its filter, exists; the event goes to an
    // unrelated plain QObject.
    scene();
    QObject other;
    QEvent e(QEvent::User);
    for (auto _ : state)
        QApplication::sendEvent(&other, &e);
}
BENCHMARK(BM_ForeignEventThroughTheFilter);

void BM_SnapPointGuides(benchmark::State& state)
{
    Scene& s = scene();
    SnapContext* c = s.window->snapContext();
    std::vector<GuideRec> guides;
    for (int i = 0; i < state.range(0); ++i) {
        GuideRec g;
        // Cycles through 90, 0 and 30 degrees. Positions wrap within x 2300 to 3699 and y 1500 to
        // 2399: guide 40 lands at (2380, 1820). The points snapped below, x 2500 to 3011 and y
        // 1700 to 1955, stay inside that area.
        g.angle = i % 3 == 0 ? 90.f : i % 3 == 1 ? 0.f : 30.f;
        g.x = 2300 + (i * 37) % 1400;
        g.y = 1500 + (i * 53) % 900;
        guides.push_back(g);
    }
    c->setGuides(guides);
    c->setGuidesVisible(true);
    int locked[2];
    int i = 0;
    for (auto _ : state) {
        const DPoint p(2500 + (i & 511), 1700 + (i & 255));
        ++i;
        benchmark::DoNotOptimize(c->snapPoint(p, locked, 0x1ff));
    }
    c->setGuides({});
    c->setGuidesVisible(false);
}
BENCHMARK(BM_SnapPointGuides)->Arg(10)->Arg(100)->Arg(1000);

void BM_PixelGridAtZoom8(benchmark::State& state)
{
    Scene& s = scene();
    SnapContext* c = s.window->snapContext();
    s.window->SetImageZoom(8.0);
    c->setPixelGridVisible(true);
    for (auto _ : state)
        c->drawPixelGrid(0);
    // Read while the zoom is still 8 and the grid still on, so the count belongs to the state that
    // was timed.
    state.counters["segments"] = double(c->pixelGridSegments(0).size() / 2);
    c->setPixelGridVisible(false);
    s.window->SetImageZoom(1.0);
}
BENCHMARK(BM_PixelGridAtZoom8);

void BM_EyedropperPick(benchmark::State& state)
{
    Scene& s = scene();
    EyeDropperTool eye;
    s.window->setTool(&eye);
    eye.setSource(s.pyramid.get());
    const int size = int(state.range(0));
    int i = 0;
    for (auto _ : state) {
        ColorExchange c(2);
        // x runs from 1000 to 2023 at y 2000, so even an 11 x 11 pick stays well inside the 6000 x
        // 4000 photo. The ColorExchange built for each pick is part of the measured time.
        benchmark::DoNotOptimize(eye.pickColor(IPoint(1000 + (i++ & 1023), 2000), c, size));
    }
    s.window->setTool(nullptr);
}
BENCHMARK(BM_EyedropperPick)->Arg(3)->Arg(11);

} // namespace
