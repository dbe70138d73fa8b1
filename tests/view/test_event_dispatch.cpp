// Input routing of the image window: wheel zoom and scroll about the pointer, the space-key hand
// with the held and suppressed states it leaves to the current tool, viewport bits, keys to the
// filter, and a window without an image.
#include "recording_tool.h"
#include "view_test_support.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabletEvent>
#include <QTest>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::pointStaysUnder;
using ViewTest::RecordingTool;
using ViewTest::ShownWindow;

namespace {
class DispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = std::make_unique<ShownWindow>(400, 300);
        s->setImage(2000, 1500);
        s->window().SetImagePivotZoom(DPoint(1000, 750), 1.0);
        s->window().setTool(&tool);
    }
    void TearDown() override { s->window().setTool(nullptr); }
    ImageWindow& w() { return s->window(); }
    std::unique_ptr<ShownWindow> s;
    RecordingTool tool{1, false};
};

class KeyFilter : public AbstractFilter
{
public:
    void keyPressEvent(int key, Qt::KeyboardModifiers, bool, bool* handled, int) override
    {
        keys << key;
        *handled = true;
    }
    QList<int> keys;
};
} // namespace

TEST_F(DispatchTest, AltWheelStepsTheZoomAboutThePointer)
{
    struct Case
    {
        double from;
        int delta;
        double to;
    };
    const Case cases[] = {{1.0, 120, 1.25}, {1.0, -120, 0.66}, {64.0, 120, 64.0}, {0.66, 120, 1.0}, {2.0, -120, 1.75}};
    for (const Case& c : cases) {
        w().SetImagePivotZoom(DPoint(1000, 750), c.from, false);
        const QPoint at(90, 210);
        const DPoint under = w().viewportToImage(DPoint(at.x(), at.y()));
        s->wheel(at, c.delta, Qt::AltModifier);
        EXPECT_DOUBLE_EQ(w().imageZoom(), c.to) << c.from << " " << c.delta;
        EXPECT_TRUE(pointStaysUnder(w(), at, under, 0.5 / c.to + 1e-6)) << c.from << " " << c.delta;
    }
    EXPECT_EQ(tool.count("wheel"), 5);  // the tool saw each turn first and left it
}

TEST_F(DispatchTest, PlainWheelScrollsTwentyViewportPixelsCtrlSideways)
{
    w().SetImageZoom(2.0);
    const DPoint p = w().imagePivot();
    s->wheel(QPoint(100, 100), -120);
    EXPECT_DOUBLE_EQ(w().imagePivot().y, p.y + 10);  // 20 viewport pixels at zoom 2
    EXPECT_DOUBLE_EQ(w().imagePivot().x, p.x);
    s->wheel(QPoint(100, 100), 120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(w().imagePivot().x, p.x - 10);
    tool.consumeWheel = true;  // a tool that takes the wheel keeps the view
    const DPoint q = w().imagePivot();
    s->wheel(QPoint(100, 100), -120);
    EXPECT_EQ(w().imagePivot(), q);
}

TEST_F(DispatchTest, ToolsGetViewportPositionsButtonsAndModifiers)
{
    s->press(QPoint(37, 41), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(tool.lastPos, QPoint(37, 41));
    EXPECT_EQ(tool.lastButtons, Qt::LeftButton);
    EXPECT_EQ(tool.lastModifiers, Qt::ShiftModifier);
    s->move(QPoint(60, 70));
    EXPECT_EQ(tool.lastPos, QPoint(60, 70));
    s->release(QPoint(61, 72));
    EXPECT_EQ(tool.count("release 61,72"), 1);
}

TEST_F(DispatchTest, SpacePansWithTheHandAndTheToolKeepsItsPicture)
{
    const DPoint p = w().imagePivot();
    s->move(QPoint(200, 150));
    s->key(Qt::Key_Space, true);
    ASSERT_TRUE(w().isSecondaryEngaged());
    EXPECT_EQ(w().secondaryTool(), &w().handTool());
    EXPECT_FALSE(tool.isActive());
    s->key(Qt::Key_Space, true, Qt::NoModifier, true);  // repeats are swallowed
    tool.log.clear();
    s->press(QPoint(200, 150));
    s->move(QPoint(150, 130));
    EXPECT_EQ(tool.count("press"), 0);
    EXPECT_EQ(tool.count("move"), 0);
    EXPECT_DOUBLE_EQ(w().imagePivot().x, p.x + 50);
    EXPECT_DOUBLE_EQ(w().imagePivot().y, p.y + 20);
    // Space goes up while the button is still down: the tool never saw the press.
    s->key(Qt::Key_Space, false);
    EXPECT_FALSE(w().isSecondaryEngaged());
    EXPECT_TRUE(tool.isActive());
    EXPECT_EQ(w().suppressedButtons(), Qt::LeftButton);
    s->move(QPoint(140, 130));
    EXPECT_EQ(tool.lastButtons, Qt::NoButton);  // the left button is suppressed for the tool
    s->release(QPoint(140, 130));
    EXPECT_EQ(tool.count("release"), 0);  // and its release is swallowed
    EXPECT_EQ(w().suppressedButtons(), Qt::NoButton);
    s->press(QPoint(140, 130));
    EXPECT_EQ(tool.count("press"), 1);
    s->release(QPoint(140, 130));
}

TEST_F(DispatchTest, SpaceIsRefusedWhileTheToolDrawsWithTheLeftButton)
{
    s->press(QPoint(100, 100));
    s->key(Qt::Key_Space, true);
    EXPECT_FALSE(w().isSecondaryEngaged());
    s->release(QPoint(100, 100));
    tool.space = true;  // a tool that lets space through even while drawing
    s->press(QPoint(100, 100));
    s->key(Qt::Key_Space, true);
    EXPECT_TRUE(w().isSecondaryEngaged());
    EXPECT_TRUE(w().handTool().dragging());  // the drag under way continues as a pan
    s->key(Qt::Key_Space, false);
    s->release(QPoint(100, 100));
}

TEST_F(DispatchTest, ShiftHeldAcrossThePanStaysHeldForTheToolUntilItsNextPress)
{
    s->key(Qt::Key_Shift, true, Qt::ShiftModifier);
    s->key(Qt::Key_Space, true, Qt::ShiftModifier);
    s->key(Qt::Key_Shift, false);  // released during the pan
    s->key(Qt::Key_Space, false);
    EXPECT_EQ(w().heldModifiers(), Qt::ShiftModifier);
    s->move(QPoint(50, 50));
    EXPECT_EQ(tool.lastModifiers, Qt::ShiftModifier);  // the tool still believes Shift held
    tool.log.clear();
    s->key(Qt::Key_Shift, true, Qt::ShiftModifier);  // swallowed: the tool never saw it go up
    EXPECT_EQ(tool.count("key"), 0);
    EXPECT_EQ(w().heldModifiers(), Qt::NoModifier);
}

TEST_F(DispatchTest, ToolsWithoutTheViewportBitGetNothingAndKeysFallToTheFilter)
{
    KeyFilter filter;
    w().setFilter(&filter);
    RecordingTool other(2, true);  // works on the second viewport only
    w().setTool(&other);
    s->press(QPoint(10, 10));
    s->release(QPoint(10, 10));
    s->key(Qt::Key_A, true);
    EXPECT_EQ(other.count("press"), 0);
    EXPECT_EQ(other.count("key"), 0);
    EXPECT_EQ(filter.keys, QList<int>({Qt::Key_A}));
    RecordingTool taker(1, true);
    w().setTool(&taker);
    s->key(Qt::Key_B, true);
    EXPECT_EQ(taker.count("key"), 1);
    EXPECT_EQ(filter.keys.size(), 1);  // the tool consumed it
    w().setIgnoreKeys(true);
    s->key(Qt::Key_C, true);
    EXPECT_EQ(taker.count("key"), 1);
    w().setIgnoreKeys(false);
    w().setTool(nullptr);
    w().setFilter(nullptr);
    w().setTool(&tool);
}

TEST(EventDispatch, WindowWithoutAnImageTakesNoViewChangeFromInput)
{
    ShownWindow s(400, 300);
    RecordingTool tool(1, false);
    s.window().setTool(&tool);
    s.wheel(QPoint(100, 100), 120, Qt::AltModifier);
    s.wheel(QPoint(100, 100), -120);
    s.key(Qt::Key_Space, true);
    s.press(QPoint(100, 100));
    s.move(QPoint(50, 50));
    s.release(QPoint(50, 50));
    s.key(Qt::Key_Space, false);
    EXPECT_DOUBLE_EQ(s.window().imageZoom(), 1.0);
    EXPECT_EQ(s.window().imagePivot(), DPoint(0, 0));
    EXPECT_FALSE(s.window().isSecondaryEngaged());
    s.window().setTool(nullptr);
}

namespace {
void sendTablet(QObject* to, QEvent::Type type, const QPointF& local, const QPointF& global, double pressure,
                int xTilt)
{
    QTabletEvent e(type, local, global, QTabletEvent::Stylus, QTabletEvent::Pen, pressure, xTilt, 0, 0.0, 0.0, 0,
                   Qt::NoModifier, 1, type == QEvent::TabletPress ? Qt::LeftButton : Qt::NoButton,
                   type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(to, &e);
}
} // namespace

TEST_F(DispatchTest, AFreshTabletRecordGoesWithTheMousePressThatFollowsIt)
{
    const QPoint at(100, 100);
    const QPointF local = s->toWidget(at);
    const QPointF global = s->gpu().mapToGlobal(s->toWidget(at));
    sendTablet(&s->gpu(), QEvent::TabletPress, local, global, 0.7, 25);
    s->press(at);
    ASSERT_TRUE(tool.hadTablet);
    EXPECT_FLOAT_EQ(tool.lastTablet.pressure, 0.7f);
    EXPECT_EQ(tool.lastTablet.xTilt, 25);
    EXPECT_EQ(tool.lastTablet.pointerType, int(QTabletEvent::Pen));
    s->release(at);
    // A record older than 150 ms is not used: the default state while the pen is near, else none.
    sendTablet(&s->gpu(), QEvent::TabletPress, local, global, 0.3, 0);
    QTest::qWait(200);
    s->press(at);
    EXPECT_FALSE(tool.hadTablet);
    s->release(at);
    sendTablet(qApp, QEvent::TabletEnterProximity, QPointF(), QPointF(), 0, 0);
    s->press(at);
    ASSERT_TRUE(tool.hadTablet);
    EXPECT_FLOAT_EQ(tool.lastTablet.pressure, 1.0f);  // the default state
    EXPECT_EQ(tool.lastTablet.xTilt, 60);
    s->release(at);
    sendTablet(qApp, QEvent::TabletLeaveProximity, QPointF(), QPointF(), 0, 0);
    s->press(at);
    EXPECT_FALSE(tool.hadTablet);
    s->release(at);
}

TEST_F(DispatchTest, MovingOverTheImageTakesTheFocusUnlessAWidgetProtectsIt)
{
    auto* box = new QWidget(&w());  // a panel of the same window with a text field
    auto* edit = new QLineEdit(box);
    box->setGeometry(0, 0, 60, 20);
    box->show();
    QApplication::setActiveWindow(&w());
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    box->setProperty("_ProtectFocus_", 1);
    s->move(QPoint(200, 150));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    box->setProperty("_ProtectFocus_", 0);
    s->move(QPoint(2, 150));  // the outer tenth of the image area never takes it
    EXPECT_EQ(QApplication::focusWidget(), edit);
    s->move(QPoint(200, 150));
    EXPECT_EQ(QApplication::focusWidget(), &s->gpu());
    delete box;
}

TEST_F(DispatchTest, MovesThatAnOpenPopupGrabsReachTheToolAsViewportMoves)
{
    // A popup menu open beside the pointer receives every move; those over the image still
    // reach the tool, in viewport pixels, unless the left button is held.
    QWidget popup(nullptr, Qt::Popup);
    popup.setGeometry(QRect(s->gpu().mapToGlobal(s->toWidget(QPoint(300, 200))), QSize(60, 60)));
    popup.show();
    QApplication::processEvents();
    EXPECT_EQ(w().openPopups(), 1);
    tool.log.clear();
    const QPoint over = s->gpu().mapToGlobal(s->toWidget(QPoint(80, 70)));
    QMouseEvent move(QEvent::MouseMove, popup.mapFromGlobal(over), over, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&popup, &move);
    EXPECT_EQ(tool.count("move"), 1);
    EXPECT_EQ(tool.lastPos, QPoint(80, 70));
    QMouseEvent drag(QEvent::MouseMove, popup.mapFromGlobal(over), over, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&popup, &drag);
    EXPECT_EQ(tool.count("move"), 1);
    popup.hide();
    QApplication::processEvents();
    EXPECT_EQ(w().openPopups(), 0);
    QApplication::sendEvent(&popup, &move);
    EXPECT_EQ(tool.count("move"), 1);  // no popup open: the window ignores moves of other objects
}
