// The GPU widget as Qt sees it: paint events blit the device's front buffer (a frame asks Qt to
// paint only what it changed), GPU work from another thread is refused, and the cursor stack of
// the view tools.
#include "viewport_test_support.h"

#include "gpu/decoration/Decoration.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::GPU;

TEST(GPUWidget, PaintEventsShowTheFrontBuffer)
{
    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(60, 40);
    GpuTest::ViewportScene scene(80, 50);
    scene.viewport().connectSource(p.get(), DPoint(), 0);
    const QImage front = scene.settle();
    const QImage shown = scene.widget().grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), front.size());
    EXPECT_EQ(shown, front);
    EXPECT_EQ(shown.pixel(10 + 5, 5 + 7) & 0xFFFFFF, GpuTest::patternRGB(5, 7));
}

namespace {

// The regions of the paint events a widget receives.
class PaintRegions : public QObject
{
public:
    explicit PaintRegions(QWidget* w) { w->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(e)->region());
        return false;
    }
};

// What the window shows: the backing store Qt flushed, not a fresh paint.
QImage onScreen(QWidget& w)
{
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Frames the way the editor runs them (the widget's posted request, then Qt's paint of what
// changed) until the viewport has nothing left to draw.
void showFrames(GpuTest::ViewportScene& scene)
{
    for (int i = 0; i < 20; ++i) {
        scene.widget().RequestUpdate();
        for (int j = 0; j < 3; ++j)
            QCoreApplication::sendPostedEvents();
        if (!scene.viewport().timerRunning())
            break;
    }
}

// The whole view drawn again and painted whole, as the window shows it.
QImage fullRepaint(GpuTest::ViewportScene& scene)
{
    scene.viewport().OnScreenChanged();
    scene.widget().repaint();
    return onScreen(scene.widget());
}

}  // namespace

// A run of partial frames shows on screen exactly what a full repaint shows, while each paint
// covers only what changed: squares moved inside the view, across its edge and two at once (a region of
// several rectangles), a changed tile, a resize between paints, and a paint of another area
// that runs the waiting frame.
TEST(GPUWidget, PartialPaintsShowWhatAFullRepaintShows)
{
    GpuTest::resetGpuState();
    auto pyramid = GpuTest::patternPyramid(300, 200);
    pyramid->flushUpdates();
    GpuTest::ViewportScene scene(300, 200);
    ASSERT_EQ(scene.widget().devicePixelRatioF(), 1.0);
    scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
    scene.settle();
    Decoration a, b;
    for (Decoration* d : {&a, &b}) {
        d->Reset(2, 1.0f, true, 2);
        d->SetColor(Qt::red);
        d->AddArea(0, 0, 20, 20, true, true, -1);
        d->Refresh();
        scene.viewport().connectDecoration(d);
    }
    a.SetTransform(DAffineTransform::translation(1, 1));
    b.SetTransform(DAffineTransform::translation(250, 150));
    showFrames(scene);
    PaintRegions paints(&scene.widget());
    const DataStorage::PixelPlane patch =
        GpuTest::makePlane(0x1Cu, 64, 64, [](int id, int, int) { return uint8_t(id * 40); });
    struct Step
    {
        const char* what;
        DPoint a, b;
        bool tile;
        QSize resize;
    };
    const Step steps[] = {
        {"one square moves", {0, 1}, {250, 150}, false, {}},
        {"both squares move", {2, 3}, {244, 147}, false, {}},
        {"across the right and bottom edges", {2, 3}, {290, 190}, false, {}},
        {"across the left and top edges", {-10, -12}, {290, 190}, false, {}},
        {"a changed tile", {-10, -12}, {290, 190}, true, {}},
        {"after a resize", {60, 50}, {200, 120}, false, {260, 230}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.resize.isEmpty()) {
            scene.widget().resize(step.resize);
            scene.viewport().setViewportRect(IRect(0, 0, step.resize.width(), step.resize.height()));
            showFrames(scene);
        }
        paints.regions.clear();
        a.SetTransform(DAffineTransform::translation(step.a.x, step.a.y));
        b.SetTransform(DAffineTransform::translation(step.b.x, step.b.y));
        if (step.tile) {
            pyramid->copyFromPlane(patch, 0x1Cu, IRect(0, 0, 64, 64), IPoint(128, 64));
            pyramid->flushUpdates();
        }
        showFrames(scene);
        const QImage shown = onScreen(scene.widget());
        ASSERT_FALSE(paints.regions.empty());
        QRegion painted;
        for (const QRegion& r : paints.regions)
            painted += r;
        EXPECT_FALSE((QRegion(scene.widget().rect()) - painted).isEmpty()) << "only what changed is painted";
        if (std::string(step.what) == "both squares move") {
            EXPECT_GE(painted.rectCount(), 2);
        }
        const QSize size = scene.widget().size();
        ASSERT_EQ(shown.size(), size);
        if (step.resize.isEmpty()) {
            // The image's own pattern beside a square, red inside it, the new tile's colour.
            const int x = int(step.b.x) - 10, y = int(step.b.y) + 5;
            EXPECT_EQ(shown.pixel(x, y) & 0xFFFFFF, GpuTest::patternRGB(x, y));
            EXPECT_EQ(shown.pixel(std::min(299, int(step.b.x) + 5), std::min(199, int(step.b.y) + 5)) & 0xFFFFFF,
                      0xFF0000u);
            EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
            if (step.tile) {
                EXPECT_EQ(shown.pixel(150, 90) & 0xFFFFFF, 0x5078A0u);
            }
        }
        EXPECT_TRUE(shown == scene.device()->frontBuffer().convertToFormat(QImage::Format_RGB32));
    }
    // A paint Qt asks for in one corner runs the waiting frame; what the frame changed elsewhere
    // is painted next.
    b.SetTransform(DAffineTransform::translation(150, 150));
    scene.widget().RequestUpdate();
    scene.widget().repaint(QRect(0, 0, 8, 8));
    for (int j = 0; j < 3; ++j)
        QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(onScreen(scene.widget()) == scene.device()->frontBuffer().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(onScreen(scene.widget()).pixel(155, 155) & 0xFFFFFF, 0xFF0000u);
    const QImage shown = onScreen(scene.widget());
    EXPECT_TRUE(shown == fullRepaint(scene));
    scene.viewport().disconnectDecoration(&a);
    scene.viewport().disconnectDecoration(&b);
}

// The widget paints every pixel itself (Qt does not fill it first): without a device it shows
// its background colour around the message.
TEST(GPUWidget, WithoutADeviceTheBackgroundFillsTheWidget)
{
    GpuTest::resetGpuState();
    GPUWidget w;
    w.resize(90, 60);
    ASSERT_FALSE(w.IsGPUValid());
    const QImage shown = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(90, 60));
    for (const QPoint& p : {QPoint(0, 59), QPoint(89, 59), QPoint(45, 58), QPoint(89, 30)})
        EXPECT_EQ(shown.pixel(p) & 0xFFFFFF, 0x0000FFu) << p.x() << "," << p.y();
}

TEST(GPUWidget, OtherThreadsAreRefused)
{
    GpuTest::resetGpuState();
    GpuTest::ShownWidget shown(20, 20);
    GpuTest::MessageCapture capture;
    bool made = true;
    std::unique_ptr<QThread> t(QThread::create([&] { made = shown.widget().MakeCurrent(); }));
    t->start();
    t->wait();
    EXPECT_FALSE(made);
    EXPECT_TRUE(capture.contains(QStringLiteral("Attempt call GPU function from other thread")));
    EXPECT_TRUE(shown.widget().MakeCurrent());
    shown.widget().DoneCurrent();
}

TEST(GPUWidget, CursorStackRestoresWhatWasSet)
{
    GpuTest::resetGpuState();
    GpuTest::ShownWidget shown(20, 20);
    GPUWidget& w = shown.widget();
    w.PushCursor();
    w.SetViewCursor(QCursor(Qt::CrossCursor));
    w.PushCursor();
    w.SetBlankCursor();
    EXPECT_EQ(w.cursor().shape(), Qt::BitmapCursor) << "a transparent cursor while the device draws";
    w.RestoreCursor();
    EXPECT_EQ(w.cursor().shape(), Qt::CrossCursor);
    w.PopCursor();
    w.PopCursor();
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor) << "back to no cursor of its own";
    w.PopCursor();  // an empty stack: nothing
}
