// The GPU widget as Qt sees it: paint events blit the device's front buffer (a frame asks Qt to
// paint only what it changed), GPU work from another thread is refused, and the cursor stack of
// the view tools.
#include "viewport_test_support.h"

#include "gpu/decoration/Decoration.h"
#include "gpu/viewport/DrawItems.h"
#include "storage/DataChannel.h"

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

namespace {

// A 300 x 200 RGBA plane of the channel type: the RGB pattern, opaque.
DataStorage::PixelPlane rgbaPlane(int type, int width, int height, bool erased)
{
    using namespace DataStorage;
    PixelPlane plane(0x201Cu, ChannelType(type), ISize(width, height));
    for (ChannelIdIterator it(0x201Cu); !it.atEnd(); ++it) {
        std::vector<uint16_t> wide(size_t(width) * size_t(height));
        std::vector<uint8_t> narrow(wide.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t c = GpuTest::patternRGB(x, y);
                const int v = erased ? 0
                              : *it == ChannelIds::Alpha ? 255
                              : int((c >> (*it == ChannelIds::Red ? 16 : *it == ChannelIds::Green ? 8 : 0)) & 255);
                wide[size_t(y) * size_t(width) + size_t(x)] = uint16_t(v * 257);
                narrow[size_t(y) * size_t(width) + size_t(x)] = uint8_t(v);
            }
        const void* data = type == ChannelU16 ? static_cast<const void*>(wide.data()) : narrow.data();
        setData(*plane.channelRW(*it), plane.rect(), data, unsigned(width));
    }
    return plane;
}

}  // namespace

// Eraser dabs inside one 128-texel node, a frame after each (two published before one frame
// once), at zoom 1, 1.5 (smooth magnification), 4 and 64, on 8- and 16-bit documents: the window
// shows what a full repaint shows, and each paint covers about the dab's view area (its texels,
// one texel more when magnified smoothly, and a pixel), not the node's.
TEST(GPUWidget, DabsInsideANodePaintOnlyTheirTexels)
{
    GpuTest::resetGpuState();
    for (const int type : {int(DataStorage::ChannelU8), int(DataStorage::ChannelU16)}) {
        SCOPED_TRACE(type);
        auto pyramid = std::make_unique<DataStorage::DataPyramid>(rgbaPlane(type, 300, 200, false));
        pyramid->flushUpdates();
        GpuTest::ViewportScene scene(200, 150);
        scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
        PaintRegions paints(&scene.widget());
        const DPoint pivot(200.5, 80.5);  // inside the node of texels (128, 0) to (256, 128)
        for (const double zoom : {1.0, 1.5, 4.0, 64.0}) {
            SCOPED_TRACE(zoom);
            scene.viewport().setPivotZoom(pivot, DPoint(zoom, zoom), false);
            showFrames(scene);
            const int side = zoom == 64 ? 1 : 3;
            const int reach = zoom == 1.5 ? 1 : 0;
            // The view pixels a box of texels reaches, a pixel around.
            auto most = [&](const IRect& t) {
                return (std::ceil((t.width() + 2 * reach) * zoom) + 3) * (std::ceil((t.height() + 2 * reach) * zoom) + 3);
            };
            const DataStorage::PixelPlane dab = rgbaPlane(type, side, side, true);
            // Dabs at view offsets from the pivot, each a frame; the last two share one (and the
            // node waits to be drawn over the box of both).
            const QPoint offsets[] = {{-60, -40}, {0, 0}, {30, 20}, {-20, 35}, {50, -30}};
            IRect box;
            for (size_t i = 0; i < std::size(offsets); ++i) {
                const IPoint at(int(std::floor(pivot.x + offsets[i].x() / zoom)),
                                int(std::floor(pivot.y + offsets[i].y() / zoom)));
                ASSERT_TRUE(IRect(128, 0, 256, 128).contains(IRect(at.x, at.y, at.x + side, at.y + side)));
                pyramid->copyFromPlane(dab, 0x201Cu, dab.rect(), at);
                pyramid->flushUpdates();
                const IRect texels(at.x, at.y, at.x + side, at.y + side);
                box = box.isEmpty() ? texels : box.united(texels);
                if (i == 3)
                    continue;
                paints.regions.clear();
                showFrames(scene);
                double painted = 0;
                for (const QRegion& r : paints.regions)
                    for (const QRect& q : r)
                        painted += double(q.width()) * q.height();
                // At least the dab's pixels inside the view.
                const DPoint a = scene.viewport().imageToViewport(DPoint(at.x, at.y));
                const DPoint b = scene.viewport().imageToViewport(DPoint(at.x + side, at.y + side));
                const double w = std::min(200.0, std::floor(b.x)) - std::max(0.0, std::ceil(a.x));
                const double h = std::min(150.0, std::floor(b.y)) - std::max(0.0, std::ceil(a.y));
                EXPECT_GE(painted, std::max(0.0, w) * std::max(0.0, h)) << i;
                EXPECT_GT(w * h, 0) << i;
                EXPECT_LE(painted, most(box)) << i;
                box = IRect();
                EXPECT_TRUE(onScreen(scene.widget()) == scene.device()->frontBuffer().convertToFormat(QImage::Format_RGB32))
                    << i;
            }
            const QImage shown = onScreen(scene.widget());
            EXPECT_TRUE(shown == fullRepaint(scene));
            // And what textures loaded afresh from the document show.
            scene.viewport().baseItem()->Reload(0);
            EXPECT_TRUE(shown == fullRepaint(scene));
            // The last dab shows the checker pattern, not the image's colour.
            const IPoint last(int(std::floor(pivot.x + 50 / zoom)), int(std::floor(pivot.y - 30 / zoom)));
            const DPoint v = scene.viewport().imageToViewport(DPoint(last.x + side / 2.0, last.y + side / 2.0));
            const QRgb seen = shown.pixel(int(v.x), int(v.y)) & 0xFFFFFF;
            EXPECT_NE(seen, GpuTest::patternRGB(last.x + side / 2, last.y + side / 2));
            EXPECT_TRUE(qRed(seen) == qGreen(seen) && qGreen(seen) == qBlue(seen)) << std::hex << seen;
        }
    }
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
