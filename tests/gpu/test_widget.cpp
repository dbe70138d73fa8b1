// The GPU widget as Qt sees it: paint events blit the device's front buffer, GPU work from another
// thread is refused, and the cursor stack of the view tools.
#include "viewport_test_support.h"

#include <QThread>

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
