// The curve editor: tables built from 0, 1, 2 and many points against their formulas, points
// placed, moved and removed by the setters and by the mouse (QTest input, offscreen) with the
// end points kept and the drag limits, the end-point moves, and drawn (pencil) tables, also
// when the area is wider than a drawn table.

#include "gui/colour/CurvesWidget.h"
#include "widget_test_support.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using Orvex::GUI::CurvePoint;
using Orvex::GUI::CurvesWidget;

namespace {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_curves_widget";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: from the exit handlers its destructor would touch Qt's per-thread data
    // after it is gone (see tests/filters/filter_test_support.cpp).
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// A widget whose curve area is 256 x 256 with one current curve.
struct Editor
{
    CurvesWidget w;
    int index = 0;
    Editor()
    {
        w.resize(256 + 2 * w.frameWidth(), 256 + 2 * w.frameWidth());
        index = w.addCurve(Qt::black, true);
        w.show();
    }
    const CurvesWidget::Curve& curve() const { return w.curveAt(index); }
    std::vector<std::pair<float, float>> points() const
    {
        std::vector<std::pair<float, float>> p;
        for (const CurvePoint& q : curve().points)
            p.emplace_back(q.x, q.y);
        return p;
    }
    QPoint at(float x, float y) const { return w.widgetPoint(int(x * 255), int(y * 255)); }
};

class CurvesWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureApp(); }
};

} // namespace

TEST_F(CurvesWidgetTest, TablesFollowTheirPoints)
{
    Editor e;
    ASSERT_EQ(e.w.areaWidth(), 256);
    ASSERT_EQ(e.curve().table.size(), 256u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(e.curve().table[size_t(i)], i) << "identity at " << i;

    // Two points: flat ends, integer division between.
    e.w.setCurvePoints(e.index, {{0.25f, 0}, {0.75f, 1}});
    const int x0 = int(255 * 0.25f), xl = int(255 * 0.75f);
    for (int i = 0; i < 256; ++i) {
        const int want = i < x0 ? 0 : i >= xl ? 255 : (i - x0) * 255 / (xl - x0);
        ASSERT_EQ(e.curve().table[size_t(i)], want) << i;
    }
    // Collinear points: the natural spline is the line itself.
    e.w.setCurvePoints(e.index, {{0, 0}, {0.4f, 0.4f}, {0.7f, 0.7f}, {1, 1}});
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(e.curve().table[size_t(i)], i, 1) << i;
    // A bend up: above the line everywhere inside, ends fixed, monotone.
    e.w.setCurvePoints(e.index, {{0, 0}, {0.5f, 0.75f}, {1, 1}});
    EXPECT_EQ(e.curve().table[0], 0);
    EXPECT_EQ(e.curve().table[255], 255);
    EXPECT_NEAR(e.curve().table[127], 191, 1);
    for (int i = 1; i < 255; ++i)
        ASSERT_GE(e.curve().table[size_t(i)], i) << i;
    EXPECT_FLOAT_EQ(e.w.valueAt(0.5f), float(e.curve().table[127]) / 255.0f);
}

TEST_F(CurvesWidgetTest, PointsAreCompletedPlacedAndLimited)
{
    Editor e;
    QSignalSpy changed(&e.w, &CurvesWidget::ChangedByMouse);
    // No points and one point are completed to a curve from 0 to 1.
    // Removing an end point leaves one point, which normalising completes.
    struct Case
    {
        std::vector<CurvePoint> in;
        CurvePoint removed;
        std::vector<std::pair<float, float>> out;
    };
    const Case cases[] = {
        {{{0.5f, 0.2f}, {1, 1}}, {1, 2}, {{0, 0}, {0.5f, 0.2f}, {1, 1}}},
        {{{0.2f, 0.3f}, {1, 0.6f}}, {0.2f, -1}, {{0, 0}, {1, 0.6f}}},
        {{{0, 0.4f}, {1, 1}}, {1, 5}, {{0, 0.4f}, {1, 1}}},
    };
    for (const Case& c : cases) {
        e.w.setCurvePoints(e.index, c.in);
        e.w.setPoint(c.removed.x, c.removed.y);
        EXPECT_EQ(e.points(), c.out);
    }
    // Many points are sorted by x.
    e.w.setCurvePoints(e.index, {{0.8f, 0.1f}, {0.2f, 0.9f}, {0, 0.3f}});
    EXPECT_EQ(e.points(), (std::vector<std::pair<float, float>>{{0, 0.3f}, {0.2f, 0.9f}, {0.8f, 0.1f}}));
    // setPoint: y outside 0..1 removes a point at that x, does nothing at a free x.
    e.w.setCurvePoints(e.index, {{0, 0}, {0.5f, 0.5f}, {1, 1}});
    const int before = changed.count();
    e.w.setPoint(0.3f, 1.5f);
    EXPECT_EQ(changed.count(), before);
    e.w.setPoint(0.5f + 0.5f / 256, 1.5f);
    EXPECT_EQ(e.points().size(), 2u);
    // The end points stop 0.01 before their neighbours.
    e.w.setCurvePoints(e.index, {{0, 0}, {0.5f, 0.5f}, {1, 1}});
    EXPECT_FLOAT_EQ(e.w.setBlackInput(0.9f), 0.49f);
    EXPECT_FLOAT_EQ(e.w.setBlackInput(-1), 0.0f);
    EXPECT_FLOAT_EQ(e.w.setWhiteInput(0.2f), 0.51f);
    EXPECT_FLOAT_EQ(e.w.setWhiteInput(3), 1.0f);
}

TEST_F(CurvesWidgetTest, TheMouseAddsDragsAndRemovesInnerPointsOnly)
{
    Editor e;
    QSignalSpy changed(&e.w, &CurvesWidget::ChangedByMouse);
    // A press on the curve adds a point there; a drag moves it.
    QTest::mouseMove(&e.w, e.at(0.5f, 0.5f));
    QTest::mousePress(&e.w, Qt::LeftButton, {}, e.at(0.5f, 0.5f));
    QTest::mouseMove(&e.w, e.at(0.5f, 0.7f));
    QTest::mouseRelease(&e.w, Qt::LeftButton, {}, e.at(0.5f, 0.7f));
    ASSERT_EQ(e.points().size(), 3u);
    EXPECT_NEAR(e.points()[1].first, 0.5f, 2.0f / 255);
    EXPECT_NEAR(e.points()[1].second, 0.7f, 2.0f / 255);
    EXPECT_GT(changed.count(), 0);

    // A right press on the first point does nothing; on the inner point it removes it.
    QTest::mouseMove(&e.w, e.at(0.0f, 0.0f));
    QTest::mouseClick(&e.w, Qt::RightButton, {}, e.at(0.0f, 0.0f));
    EXPECT_EQ(e.points().size(), 3u);
    const QPoint inner = e.w.widgetPoint(int(e.points()[1].first * 255), int(e.points()[1].second * 255));
    QTest::mouseMove(&e.w, inner);
    QTest::mouseClick(&e.w, Qt::RightButton, {}, inner);
    EXPECT_EQ(e.points().size(), 2u);

    // Dragging an inner point out of the area removes it; the end points stay inside it.
    e.w.setCurvePoints(e.index, {{0, 0}, {0.5f, 0.5f}, {1, 1}});
    QTest::mouseMove(&e.w, e.at(0.5f, 0.5f));
    QTest::mousePress(&e.w, Qt::LeftButton, {}, e.at(0.5f, 0.5f));
    QMouseEvent out(QEvent::MouseMove, QPointF(e.w.widgetPoint(128, -20)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&e.w, &out);
    QTest::mouseRelease(&e.w, Qt::LeftButton, {}, e.w.widgetPoint(128, 0));
    EXPECT_EQ(e.points(), (std::vector<std::pair<float, float>>{{0, 0}, {1, 1}}));
    QTest::mouseMove(&e.w, e.at(1, 1));
    QTest::mousePress(&e.w, Qt::LeftButton, {}, e.at(1, 1));
    QMouseEvent far(QEvent::MouseMove, QPointF(e.w.widgetPoint(300, 300)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&e.w, &far);
    QTest::mouseRelease(&e.w, Qt::LeftButton, {}, e.w.widgetPoint(255, 255));
    ASSERT_EQ(e.points().size(), 2u);
    EXPECT_FLOAT_EQ(e.points()[1].first, 1.0f);
}

TEST_F(CurvesWidgetTest, DrawnTablesFitToFewPoints)
{
    std::vector<CurvePoint> p;
    // flat: two points at its height
    ASSERT_TRUE(CurvesWidget::fitPoints(p, std::vector<int>(256, 77), 256));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_FLOAT_EQ(p[0].y, 77.0f / 255);
    EXPECT_FLOAT_EQ(p[1].x, 1.0f);
    // a ramp within two rows after a flat start: its two ends
    std::vector<int> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[size_t(i)] = i < 40 ? 20 : 20 + (i - 40) * 200 / 215 + (i % 3 == 0 ? 1 : 0);
    ASSERT_TRUE(CurvesWidget::fitPoints(p, ramp, 256));
    ASSERT_EQ(p.size(), 2u);
    // the fit starts where the flat run ends
    EXPECT_GE(p[0].x, 39.0f / 255);
    EXPECT_LE(p[0].x, 42.0f / 255);
    EXPECT_FLOAT_EQ(p[1].x, 1.0f);
    // a smooth bend: a few points whose spline stays within height / 25
    std::vector<int> bend(256);
    for (int i = 0; i < 256; ++i)
        bend[size_t(i)] = int(std::lround(255.0 * std::sqrt(i / 255.0)));
    ASSERT_TRUE(CurvesWidget::fitPoints(p, bend, 256));
    EXPECT_GE(p.size(), 3u);
    EXPECT_LE(p.size(), 10u);
    CurvesWidget::Curve c;
    c.points = p;
    std::vector<int> built;
    c.buildTable(built, 256, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_LE(std::abs(built[size_t(i)] - bend[size_t(i)]), 256 / 25) << i;
}

TEST_F(CurvesWidgetTest, DrawnTablesAreSetSmoothedAndSampledBackIntoPoints)
{
    Editor e;
    e.w.setCurveMode(e.index, 1);
    std::vector<float> values(256);
    for (int i = 0; i < 256; ++i)
        values[size_t(i)] = (i / 32) % 2 ? 0.75f : 0.25f;
    e.w.setCurveTable(e.index, values);
    EXPECT_EQ(e.curve().table[0], int(0.25f * 255));
    std::vector<float> back;
    e.w.curveTable(e.index, back);
    EXPECT_NEAR(back[40], 0.75f, 1.0 / 255);
    // Smoothing: the mean of seven neighbours, rounded.
    const std::vector<int> raw = e.curve().table;
    e.w.smoothCurve(e.index);
    long sum = 0;
    for (int j = 29; j <= 35; ++j)
        sum += raw[size_t(j)];
    EXPECT_EQ(e.curve().table[32], int(std::lround(double(sum) / 7)));
    // Back to points: a square wave no spline follows gives eleven samples of the table.
    e.w.setCurveMode(e.index, 0);
    EXPECT_EQ(e.curve().points.size(), 11u);
    // Drawing with the pen writes the rows under the pointer.
    e.w.setCurveMode(e.index, 1);
    QTest::mousePress(&e.w, Qt::LeftButton, {}, e.w.widgetPoint(100, 10));
    QTest::mouseRelease(&e.w, Qt::LeftButton, {}, e.w.widgetPoint(100, 10));
    EXPECT_EQ(e.curve().table[100], 10);
}

// After a resize of the width alone a drawn table keeps its old length, so the area holds
// columns past the table's end. A pen stroke that starts or ends there writes only the
// columns the table has, each on the line between the stroke's two ends.
TEST_F(CurvesWidgetTest, PenStrokesPastTheEndOfANarrowerDrawnTableStayInIt)
{
    struct Stroke
    {
        const char* what;
        QPoint from, to; // in curve pixels
    };
    const Stroke strokes[] = {
        {"from past the end back into the table", {300, 200}, {100, 20}},
        {"from the table out past its end", {120, 30}, {310, 250}},
        {"both ends past the table", {280, 40}, {330, 90}},
    };
    for (const Stroke& s : strokes) {
        Editor e;
        e.w.setCurveMode(e.index, 1);
        e.w.setCurveTable(e.index, std::vector<float>(256, 0.5f));
        const int frame = e.w.frameWidth();
        e.w.resize(400 + 2 * frame, 256 + 2 * frame);
        ASSERT_EQ(e.w.areaWidth(), 400) << s.what;
        const std::vector<int> before = e.curve().table;
        ASSERT_EQ(before.size(), 256u) << s.what;

        QTest::mousePress(&e.w, Qt::LeftButton, {}, e.w.widgetPoint(s.from.x(), s.from.y()));
        WidgetTest::moveWithButtons(&e.w, e.w.widgetPoint(s.to.x(), s.to.y()), Qt::LeftButton);
        QTest::mouseRelease(&e.w, Qt::LeftButton, {}, e.w.widgetPoint(s.to.x(), s.to.y()));

        ASSERT_EQ(e.curve().table.size(), 256u) << s.what;
        // The press draws its own column when the table has it; a move draws only when it
        // ends in the table, and then the line from the previous position.
        const QPoint d = s.to - s.from;
        const int low = std::min(s.from.x(), s.to.x()), high = std::max(s.from.x(), s.to.x());
        for (int x = 0; x < 256; ++x) {
            const bool crossed = s.to.x() < 256 && x >= low && x <= high;
            const float line = float(x - s.from.x()) / float(d.x()) * float(d.y()) + float(s.from.y());
            const int want = crossed ? int(line) : x == s.from.x() ? s.from.y() : before[size_t(x)];
            ASSERT_EQ(e.curve().table[size_t(x)], want) << s.what << ", column " << x;
        }
    }
}

// A press picks the point nearest to it, which on a steep curve may lie on the far side of its
// neighbour's column. Pressing and dragging then moves that point within its neighbours: the
// neighbour keeps its place and the dragged point ends where the drag ends.
TEST_F(CurvesWidgetTest, APressNextToASteepNeighbourDragsThePickedPointOnly)
{
    struct Press
    {
        const char* what;
        std::vector<CurvePoint> points;
        int picked;       // index of the point under the press
        QPoint press, to; // in curve pixels
    };
    const Press presses[] = {
        {"past the right neighbour", {{0, 0}, {0.4f, 0.2f}, {0.41f, 0.8f}, {1, 1}}, 1, {106, 51}, {90, 60}},
        {"past the left neighbour", {{0, 0}, {0.59f, 0.2f}, {0.6f, 0.8f}, {1, 1}}, 2, {149, 204}, {170, 190}},
    };
    for (const Press& c : presses) {
        Editor e;
        e.w.setCurvePoints(e.index, c.points);
        QTest::mouseMove(&e.w, e.w.widgetPoint(c.press.x(), c.press.y()));
        QTest::mousePress(&e.w, Qt::LeftButton, {}, e.w.widgetPoint(c.press.x(), c.press.y()));
        WidgetTest::moveWithButtons(&e.w, e.w.widgetPoint(c.to.x(), c.to.y()), Qt::LeftButton);
        QTest::mouseRelease(&e.w, Qt::LeftButton, {}, e.w.widgetPoint(c.to.x(), c.to.y()));

        ASSERT_EQ(e.points().size(), c.points.size()) << c.what;
        for (size_t i = 0; i < c.points.size(); ++i) {
            const bool dragged = int(i) == c.picked;
            const float wantX = dragged ? float(c.to.x()) / 255 : c.points[i].x;
            const float wantY = dragged ? float(c.to.y()) / 255 : c.points[i].y;
            EXPECT_FLOAT_EQ(e.points()[i].first, wantX) << c.what << ", point " << i;
            EXPECT_FLOAT_EQ(e.points()[i].second, wantY) << c.what << ", point " << i;
        }
    }
}
