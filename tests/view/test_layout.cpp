// The image-window layout: where the viewport, bars and rulers go, and the progress widget's rules.
#include "view_test_support.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/ImageWindowLayout.h"
#include "view/Ruler.h"
#include "view/SnapContext.h"

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::ShownWindow;

// ShownWindow's sizes turn out to be those of the viewport, so the window's own size is built up
// from them: 400, a one-pixel frame on each side, and the scroll bar's size hint.
TEST(ImageWindowLayout, ViewportIsTheWindowLessFrameBarAndInfoBar)
{
    ShownWindow s(400, 300);
    ImageWindowLayout* l = s.window().windowLayout();
    const int vw = l->verticalScrollBar()->sizeHint().width();
    const int hb = l->horizontalScrollBar()->sizeHint().height();
    EXPECT_EQ(s.window().width(), 400 + 2 + vw);
    EXPECT_EQ(s.gpu().geometry(), QRect(1, 1, 400, 300));
    EXPECT_EQ(s.window().mainViewport()->viewportSize(), ISize(400, 300));
    EXPECT_EQ(l->verticalScrollBar()->geometry().left(), s.window().width() - 1 - vw);
    // QRect::bottom() is top + height - 1, so height - 2 is the last row above the one-pixel
    // frame.
    EXPECT_EQ(l->horizontalScrollBar()->geometry().bottom(), s.window().height() - 2);
    EXPECT_EQ(l->zoomBox()->geometry().left(), 1);
    EXPECT_EQ(l->zoomBox()->width(), 60);
    EXPECT_EQ(l->horizontalScrollBar()->geometry().top(), s.window().height() - 1 - hb);
    // An inverted rectangle moves nothing.
    const QRect before = s.gpu().geometry();
    // These corners give a width and height of 10 - 50 + 1 = -39, which the layout must ignore
    // rather than pass on.
    l->setGeometry(QRect(QPoint(50, 50), QPoint(10, 10)));
    EXPECT_EQ(s.gpu().geometry(), before);
}

// A window that shows no image, made larger, paints its background over the new room: the
// viewport got its new size only after the widget's frame, and nothing drew the frame again,
// so the new room stayed black.
TEST(ImageWindowLayout, AWindowWithoutImagePaintsTheRoomItGains)
{
    ShownWindow s(200, 150);
    // Reads the pixels from the screen, so it sees what was really shown; RGB32 makes alpha
    // opaque, so whole pixel values compare.
    const auto onScreen = [&s] {
        return s.gpu().screen()->grabWindow(s.gpu().winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    QImage shown = onScreen();
    ASSERT_FALSE(shown.isNull());
    const QRgb background = shown.pixel(100, 75);
    const struct
    {
        int width, height;
    } sizes[] = {{420, 310}, {260, 400}, {500, 180}};
    // Each size gains room in at least one direction over the one before: both, then height only,
    // then width only.
    for (const auto& size : sizes) {
        const QSize before = s.gpu().size();
        // Adding only the difference keeps the frame and bars out of the sum: 200x150 to 420x310
        // adds 220x160 to the window.
        s.window().resize(s.window().size() + QSize(size.width, size.height) - before);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.gpu().size() == QSize(size.width, size.height); }, 5000));
        // Three pixels in from the far corner always falls in the gained room, for example (257,
        // 397) after a height of 310.
        const QPoint far(size.width - 3, size.height - 3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen().pixel(far) == background; }, 5000))
            << size.width << "x" << size.height << ": " << std::hex << onScreen().pixel(far) << " not "
            << background;
    }
}

TEST(ImageWindowLayout, RulersTakeTheirThicknessFromTheImageArea)
{
    ShownWindow s(400, 300);
    SnapContext* c = s.window().snapContext();
    const int t = c->rulerThickness();
    EXPECT_EQ(t, 13);
    c->setRulersVisible(true);
    EXPECT_EQ(s.gpu().geometry(), QRect(1 + t, 1 + t, 400 - t, 300 - t));
    EXPECT_TRUE(c->horizontalRuler()->isVisible());
    // This QRect takes two inclusive corners: (13, 1) to (399, 13) is 387 wide and 13 high,
    // starting one pixel left of the viewport at 14.
    EXPECT_EQ(c->horizontalRuler()->geometry(), QRect(QPoint(1 - 1 + t, 1), QPoint(400 + 1 - 2, 1 - 1 + t)));
    EXPECT_EQ(c->verticalRuler()->geometry().topLeft(), QPoint(1, 1 + t - 1));
    c->setRulersVisible(false);
    EXPECT_EQ(s.gpu().geometry(), QRect(1, 1, 400, 300));
    EXPECT_FALSE(c->horizontalRuler()->isVisible());
}
