// The set-origin tool dragged from the corner widget, and the pointer-information panel it fills.
#include "view_test_support.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/CornerWidget.h"
#include "view/MouseInfoPanel.h"
#include "view/SnapContext.h"

#include <cmath>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::ShownWindow;

namespace {
class OriginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = std::make_unique<ShownWindow>(400, 300);
        s->setImage(400, 300);
        c = s->window().snapContext();
        c->setRulersVisible(true);
        QApplication::processEvents();
        s->window().SetImagePivotZoom(DPoint(200, 150), 1.0);
    }
    void send(QEvent::Type type, const QPoint& global, Qt::MouseButton b, Qt::MouseButtons held,
              Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget* w = c->cornerWidget();
        QMouseEvent e(type, w->mapFromGlobal(global), global, b, held, m);
        QApplication::sendEvent(w, &e);
    }
    // Drags from the corner to the viewport point and releases there.
    void dragTo(const QPoint& viewportPoint, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, c->cornerWidget()->mapToGlobal(QPoint(3, 3)), Qt::LeftButton, Qt::LeftButton);
        const QPoint g = s->gpu().mapToGlobal(s->toWidget(viewportPoint));
        send(QEvent::MouseMove, g, Qt::NoButton, Qt::LeftButton, m);
        send(QEvent::MouseButtonRelease, g, Qt::LeftButton, Qt::NoButton, m);
    }
    QPoint viewportOf(const DPoint& image)
    {
        const IPoint v = s->window().imageToViewportI(image);
        return QPoint(v.x, v.y);
    }
    std::unique_ptr<ShownWindow> s;
    SnapContext* c = nullptr;
};
} // namespace

TEST_F(OriginTest, ReleaseInsideTheViewportMovesTheOriginToThePointedPixel)
{
    dragTo(viewportOf(DPoint(37, 62)));
    EXPECT_EQ(c->origin(), IPoint(37, 62));
    EXPECT_FALSE(s->window().isSecondaryEngaged());
    EXPECT_FALSE(c->cornerWidget()->pressed());
    MouseInfoPanel* panel = c->infoPanel(false);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());  // emptied on the release
    EXPECT_EQ(panel->widget(), nullptr);
}

TEST_F(OriginTest, CtrlCutsToWholeTensAndAltSkipsSnapping)
{
    dragTo(viewportOf(DPoint(37, 62)), Qt::ControlModifier);
    EXPECT_EQ(c->origin(), IPoint(30, 60));
    // Two pixels from the image's left edge a plain drop snaps to it, Alt keeps the pixel.
    s->window().SetImagePivot(DPoint(0, 0));  // the image's top-left corner in view
    dragTo(viewportOf(DPoint(2, 100)));
    EXPECT_EQ(c->origin(), IPoint(0, 100));
    dragTo(viewportOf(DPoint(2, 100)), Qt::AltModifier);
    EXPECT_EQ(c->origin(), IPoint(2, 100));
}

TEST_F(OriginTest, ReleaseOutsideTheViewportKeepsTheOriginAndDoubleClickResetsIt)
{
    c->setOrigin(IPoint(5, 5));
    send(QEvent::MouseButtonPress, c->cornerWidget()->mapToGlobal(QPoint(3, 3)), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, c->cornerWidget()->mapToGlobal(QPoint(4, 4)), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(c->origin(), IPoint(5, 5));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPoint(3, 3), c->cornerWidget()->mapToGlobal(QPoint(3, 3)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c->cornerWidget(), &dbl);
    EXPECT_EQ(c->origin(), IPoint(0, 0));
}

TEST_F(OriginTest, ADragCutShortByTheWindowLeavesNoMarksBehind)
{
    s->window().SetImagePivot(DPoint(0, 0));  // the image's top-left corner in view
    send(QEvent::MouseButtonPress, c->cornerWidget()->mapToGlobal(QPoint(3, 3)), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, s->gpu().mapToGlobal(s->toWidget(viewportOf(DPoint(2, 100)))), Qt::NoButton,
         Qt::LeftButton);
    ASSERT_TRUE(c->snapMarker().hasVisibleShapes());  // caught by the image's left edge
    ASSERT_TRUE(c->infoPanel(false) && c->infoPanel(false)->isVisible());
    s->window().setTool(nullptr);  // ends the window's secondary tool
    EXPECT_FALSE(s->window().isSecondaryEngaged());
    EXPECT_FALSE(c->snapMarker().hasVisibleShapes());
    EXPECT_FALSE(c->infoPanel(false)->isVisible());
    send(QEvent::MouseButtonRelease, c->cornerWidget()->mapToGlobal(QPoint(3, 3)), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(c->origin(), IPoint(0, 0));
}

TEST_F(OriginTest, ThePanelShowsThePointerInTheRulerUnits)
{
    struct Case
    {
        int units;
        DPoint at;
        const char* x;
    };
    // Inches at 72 dpi: image x 36 is half an inch; percent of the 400-pixel width: x 100 is 25 %.
    const Case cases[] = {{1, DPoint(36, 150), "0.5in"}, {6, DPoint(100, 150), "25%"}, {0, DPoint(123, 150), "123px"}};
    for (const Case& k : cases) {
        RulerStyle style = c->rulerStyle();
        style.units = k.units;
        c->setRulerStyle(style);
        send(QEvent::MouseButtonPress, c->cornerWidget()->mapToGlobal(QPoint(3, 3)), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, s->gpu().mapToGlobal(s->toWidget(viewportOf(k.at))), Qt::NoButton, Qt::LeftButton,
             Qt::AltModifier);
        MouseInfoPanel* panel = c->infoPanel(false);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        auto* label = qobject_cast<QLabel*>(panel->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().contains(QString(">%1<").arg(k.x))) << label->text().toStdString();
        send(QEvent::MouseButtonRelease, c->cornerWidget()->mapToGlobal(QPoint(3, 3)), Qt::LeftButton,
             Qt::NoButton);
    }
}

TEST_F(OriginTest, PanelStaysOnTheScreenAndReplacesItsContentLater)
{
    MouseInfoPanel* panel = c->infoPanel(true);
    auto* first = new QLabel("a long text of coordinates");
    panel->setWidget(first);
    QPointer<QLabel> watch(first);
    panel->setWidget(new QLabel("b"));
    EXPECT_FALSE(watch.isNull());  // deleted later, through the event loop
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = panel->widget()->sizeHint();
    // A point near the right edge with the panel above: it moves left to fit and then drops
    // below the point when there is room.
    const QPoint nearRight = s->gpu().mapFromGlobal(QPoint(screen.right() - 3, screen.top() + 200));
    const QPoint placed = panel->placeNear(nearRight, -10);
    EXPECT_LE(placed.x() + size.width(), screen.right() - 1);
    EXPECT_EQ(placed.y(), screen.top() + 205);  // its top 5 pixels below the point
    const QPoint free = panel->placeNear(s->gpu().mapFromGlobal(QPoint(screen.left() + 300, screen.top() + 300)), 12);
    EXPECT_EQ(free, QPoint(screen.left() + 312, screen.top() + 312));
    panel->setWidget(nullptr);
    EXPECT_FALSE(panel->isVisible());
}

// Without snapping the origin is the whole image pixel under the release at any zoom and pan, in or
// outside the image.
TEST_F(OriginTest, TheOriginIsThePixelUnderTheReleaseAtEveryZoom)
{
    c->setSnappingOn(false);
    struct Case
    {
        double zoom;
        DPoint pivot;
        QPoint at;
    };
    const Case cases[] = {{0.25, {200, 150}, {137, 91}}, {1.0 / 3, {190.4, 140.8}, {301, 47}},
                          {0.66, {210.2, 160.7}, {11, 250}}, {2.5, {33.3, 20.1}, {17, 9}},
                          {8, {380.9, 290.2}, {350, 233}},   {32, {100.03, 50.01}, {250, 111}}};
    for (const Case& k : cases) {
        s->window().SetImagePivotZoom(k.pivot, k.zoom);
        QApplication::processEvents();
        const DPoint i = s->window().viewportToImage(DPoint(k.at.x(), k.at.y()));
        dragTo(k.at);
        EXPECT_EQ(c->origin(), IPoint(int(std::lround(i.x)), int(std::lround(i.y))))
            << "zoom " << k.zoom << " image " << i.x << "," << i.y;
    }
    c->setSnappingOn(true);
}

// The read-out is the shortest text of the converted value: no trailing zeros a double's last bit
// put there, and no minus sign on a value that shows as zero.
TEST_F(OriginTest, ThePanelReadsTheShortestTextOfThePointedPosition)
{
    struct Case
    {
        int units;
        double dpi;
        QSize image;
        double zoom;
        DPoint at;  // image point under the pointer
        const char* x;
    };
    const Case cases[] = {
        {1, 100, {400, 300}, 1.0, {29, 150}, "0.29in"},   // 29 / 100 inch
        {1, 100, {400, 300}, 1.0, {57, 150}, "0.57in"},
        {1, 200, {400, 300}, 1.0, {201, 150}, "1.005in"},
        {4, 72, {400, 300}, 1.0, {0, 150}, "0pt"},
        {0, 72, {20, 10}, 4.0, {-0.25, 5}, "0px"},        // a quarter pixel left of the image
        {0, 72, {20, 10}, 4.0, {-0.75, 5}, "-1px"},
    };
    for (const Case& k : cases) {
        s->setImage(k.image.width(), k.image.height());
        s->window().SetImagePivotZoom(DPoint(k.image.width() / 2.0, k.image.height() / 2.0), k.zoom);
        QApplication::processEvents();
        ViewTest::setRulerUnits(*c, k.units, k.dpi);
        const DPoint v = s->window().imageToViewport(k.at);
        const QPoint at(int(std::lround(v.x)), int(std::lround(v.y)));
        ASSERT_NEAR(s->window().viewportToImage(DPoint(at.x(), at.y())).x, k.at.x, 1e-9) << k.x;
        send(QEvent::MouseButtonPress, c->cornerWidget()->mapToGlobal(QPoint(3, 3)), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, s->gpu().mapToGlobal(s->toWidget(at)), Qt::NoButton, Qt::LeftButton,
             Qt::AltModifier);
        MouseInfoPanel* panel = c->infoPanel(false);
        ASSERT_NE(panel, nullptr);
        auto* label = qobject_cast<QLabel*>(panel->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().contains(QString(">%1<").arg(k.x))) << label->text().toStdString();
        send(QEvent::MouseButtonRelease, c->cornerWidget()->mapToGlobal(QPoint(3, 3)), Qt::LeftButton,
             Qt::NoButton);
    }
}
