// The hue range strip of the hue/saturation panel, driven by the mouse (QTest input, offscreen):
// a handle pushes its neighbours 0.01 ahead and wraps past the end, the core moves all four,
// presses outside grab nothing, an inactive strip ignores clicks and draws nothing, a drag
// reports once at its end, and a move after a release outside the strip ends the drag.

#include "gui/colour/HueSaturationSlider.h"
#include "widget_test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

using Orvex::GUI::HueSaturationSlider;

namespace {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_hue_range_strip";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

// A strip 200 pixels wide, so a pixel is 0.005 of the circle; the default handles at 0.2, 0.3,
// 0.5 and 0.7 (pixels 40, 60, 100, 140).
struct Strip
{
    HueSaturationSlider w;
    Strip()
    {
        ensureApp();
        w.resize(200, 8);
        w.show();
    }
    void drag(const std::vector<int>& xs)
    {
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(xs.front(), 4));
        for (size_t i = 1; i < xs.size(); ++i)
            held(xs[i]);
    }
    void held(int x) { WidgetTest::moveWithButtons(&w, QPoint(x, 4), Qt::LeftButton); }
    void release(int x) { QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(x, 4)); }
};

void expectPositions(const HueSaturationSlider& w, const std::array<float, 4>& want, const char* what)
{
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(w.positions()[i], want[i], 1e-5) << what << ", handle " << i;
}

struct DragCase
{
    const char* what;
    std::vector<int> xs;
    int handle, segment;
    std::array<float, 4> after;
};

} // namespace

TEST(HueRangeStrip, DragsPushWrapAndShiftAsTheirZoneSays)
{
    const DragCase cases[] = {
        // inner right 0.5 -> 0.75 pushes the outer right from 0.7 to 0.76
        {"inner right pushes", {100, 150}, 2, -1, {0.2f, 0.3f, 0.75f, 0.76f}},
        // on to 0.995: the outer right is pushed past 1 and wraps to 0.005
        {"pushed past the end wraps", {100, 150, 199}, 2, -1, {0.2f, 0.3f, 0.995f, 0.005f}},
        // the outer left dragged right pushes the inner left, which pushes on the inner right
        {"outer left pushes two", {40, 98}, 0, -1, {0.49f, 0.5f, 0.51f, 0.7f}},
        // the core 0.4 -> 0.6 -> 0.85: every handle moves alike, each wrapping alone
        {"core shifts all", {80, 120, 170}, -1, 1, {0.65f, 0.75f, 0.95f, 0.15f}},
        // the left side zone dragged left: the outer left leads, the inner left follows
        {"side zone left", {50, 30}, -1, 0, {0.1f, 0.2f, 0.5f, 0.7f}},
        // outside the range (0.7 round to 0.2) nothing is grabbed and nothing moves
        {"outside grabs nothing", {180, 20}, -1, -1, {0.2f, 0.3f, 0.5f, 0.7f}},
    };
    for (const DragCase& c : cases) {
        Strip s;
        s.drag({c.xs.front()});
        EXPECT_EQ(s.w.grabbedHandle(), c.handle) << c.what;
        EXPECT_EQ(s.w.grabbedSegment(), c.segment) << c.what;
        for (size_t i = 1; i < c.xs.size(); ++i)
            s.held(c.xs[i]);
        expectPositions(s.w, c.after, c.what);
        s.release(c.xs.back());
        EXPECT_EQ(s.w.grabbedHandle(), -1) << c.what;
        EXPECT_EQ(s.w.grabbedSegment(), -1) << c.what;
    }
}

TEST(HueRangeStrip, ADragReportsOnceAtItsEndAndNotWithoutAChange)
{
    Strip s;
    QSignalSpy spy(&s.w, &HueSaturationSlider::valueChanged);
    s.drag({100, 110, 120, 130});
    EXPECT_EQ(spy.count(), 0);
    s.release(130);
    EXPECT_EQ(spy.count(), 1);
    // a click without a move reports nothing
    s.drag({130});
    s.release(130);
    EXPECT_EQ(spy.count(), 1);
    // not deferred: every move reports at once
    s.w.setDeferred(false);
    s.drag({130, 135, 140});
    EXPECT_EQ(spy.count(), 3);
    s.release(140);
    EXPECT_EQ(spy.count(), 3);
}

TEST(HueRangeStrip, AMoveAfterAReleaseOutsideEndsTheDrag)
{
    Strip s;
    QSignalSpy spy(&s.w, &HueSaturationSlider::valueChanged);
    s.drag({100, 120});
    // the release happened outside the window: the next move comes without buttons
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 4), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&s.w, &move);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(s.w.grabbedHandle(), -1);
    expectPositions(s.w, {0.2f, 0.3f, 0.6f, 0.7f}, "ended at the last move");
    QTest::mouseMove(&s.w, QPoint(180, 4));
    expectPositions(s.w, {0.2f, 0.3f, 0.6f, 0.7f}, "no longer dragged");
}

TEST(HueRangeStrip, InactiveStripIgnoresClicksAndDrawsNothingAndSameValuesDoNotRepaint)
{
    Strip s;
    QImage active = s.w.grab().toImage();
    // the core between pixels 60 and 100 is the darker grey
    EXPECT_EQ(QColor(active.pixel(80, 4)), QColor(120, 120, 120));
    EXPECT_EQ(QColor(active.pixel(50, 4)), QColor(150, 150, 150));
    EXPECT_NE(QColor(active.pixel(170, 4)), QColor(150, 150, 150));

    s.w.deactivate();
    s.drag({100, 150});
    s.release(150);
    EXPECT_EQ(s.w.grabbedHandle(), -1);
    expectPositions(s.w, {0.2f, 0.3f, 0.5f, 0.7f}, "inactive");
    const QImage inactive = s.w.grab().toImage();
    EXPECT_NE(QColor(inactive.pixel(80, 4)), QColor(120, 120, 120));

    struct Counter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    s.w.activate();
    QApplication::processEvents();
    s.w.installEventFilter(&counter);
    s.w.setPositions(0.2f, 0.3f, 0.5f, 0.7f);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    s.w.setPositions(0.1f, 0.3f, 0.5f, 0.7f);
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
}

// With the button held the strip keeps getting moves when the pointer leaves it, so one move can
// span more than the whole circle. Whatever is dragged, every handle stays on the circle (0..1)
// and the four stay in circular order at least 0.01 apart: their circular gaps add up to one turn.
TEST(HueRangeStrip, DragsFarPastTheEndsKeepEveryHandleOnTheCircleInOrder)
{
    struct FarCase
    {
        const char* what;
        int from;
    };
    const FarCase grabs[] = {
        {"outer left", 40}, {"inner left", 60}, {"inner right", 100}, {"outer right", 140},
        {"left side zone", 50}, {"core", 80}, {"right side zone", 120},
    };
    const int targets[] = {-700, -330, -201, 230, 401, 655, 1200};
    for (const FarCase& g : grabs)
        for (int to : targets) {
            Strip s;
            s.drag({g.from, to});
            const std::array<float, 4> p = s.w.positions();
            double turn = 0;
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_GE(p[i], 0.0f) << g.what << " to " << to << ", handle " << i;
                EXPECT_LE(p[i], 1.0f) << g.what << " to " << to << ", handle " << i;
                double gap = double(p[(i + 1) % 4]) - double(p[i]);
                if (gap <= 0)
                    gap += 1;
                EXPECT_GE(gap, 0.01 - 1e-4) << g.what << " to " << to << ", after handle " << i;
                turn += gap;
            }
            EXPECT_NEAR(turn, 1.0, 1e-4) << g.what << " to " << to;
            s.release(to);
        }
}
