// Snapping: distances, tie rules, suppressed axes, point lists and rectangles, grid and guides;
// the guide record's text form and clipping.
#include "view_test_support.h"

#include "gpu/viewport/FastViewport.h"
#include "view/SnapContext.h"

#include <QCoreApplication>

#include <cmath>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::guide;
using ViewTest::ShownWindow;

namespace {
// The nine lowest bits of the kinds mask, all set, to ask for many target kinds in one call.
constexpr int kAll = 0x1ff;

// The outcome of one snapPoint call. The correction is an offset to add to the point, not the
// snapped position; locked holds x at index 0 and y at index 1, and 1 means that axis caught a
// target.
struct Snapped
{
    DPoint correction;
    int locked[2] = {0, 0};
};

Snapped snap(SnapContext& c, const DPoint& p, int kinds)
{
    // A new result for each call, so a lock left by an earlier snap cannot pass for a catch.
    Snapped s;
    s.correction = c.snapPoint(p, s.locked, kinds);
    return s;
}


// The 1000 x 800 image puts the edge targets at x 0 and 1000 and at y 0 and 800; the expected
// corrections below are measured from these. Each test gets its own window, so guides, grid and
// origin do not carry over.
class SnapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = std::make_unique<ShownWindow>(400, 300);
        s->setImage(1000, 800);
    }
    SnapContext& ctx() { return *s->window().snapContext(); }
    std::unique_ptr<ShownWindow> s;
};
} // namespace

TEST_F(SnapTest, CatchesWithinFiveScreenPixelsOfTheImageEdge)
{
    s->window().SetImageZoom(2.0);
    struct Case
    {
        double x;
        bool caught;
    };
    // At zoom 2 five screen pixels are 2.5 image pixels.
    for (const Case& c : {Case{2.5, true}, Case{2.505, false}, Case{-2.5, true}, Case{1000 + 2.4, true}}) {
        // The limit itself counts: 2.5 * 2 is exactly 5 screen pixels and catches, 2.505 * 2 =
        // 5.01 does not. Points outside the image catch too. y 400 is far from both horizontal
        // edges, so the y axis must stay free.
        const Snapped r = snap(ctx(), DPoint(c.x, 400), SnapKind::Image);
        EXPECT_EQ(r.locked[0], c.caught ? 1 : 0) << c.x;
        // The candidate edge is the one on the point's half of the image: for 1002.4 it is 1000, a
        // correction of -2.4.
        const double target = c.x > 500 ? 1000 : 0;
        EXPECT_DOUBLE_EQ(r.correction.x, c.caught ? target - c.x : 0.0) << c.x;
        EXPECT_EQ(r.locked[1], 0);
        EXPECT_EQ(r.correction.y, 0.0);
    }
}

TEST_F(SnapTest, SuppressedAxisNeverSnaps)
{
    // Both axes are within reach of the corner at 0, 0, so only the NoX flag can keep x free; y
    // must still snap by -3.
    const Snapped r = snap(ctx(), DPoint(2, 3), SnapKind::Image | SnapKind::NoX);
    EXPECT_EQ(r.locked[0], 0);
    EXPECT_EQ(r.correction.x, 0.0);
    EXPECT_EQ(r.locked[1], 1);
    EXPECT_DOUBLE_EQ(r.correction.y, -3.0);
}

TEST_F(SnapTest, EqualCatchesWidenTheMarkerOverBothLines)
{
    // Two rectangles share the left edge x = 100; the marker spans both in y.
    ctx().setSnapRects({SnapRect{100, 10, 200, 20}, SnapRect{100, 500, 150, 600}});
    s->window().SetImagePivot(DPoint(200, 300), false);
    // The point's y of 300 lies between the two rectangles, beside neither, so an edge catches
    // along its whole line. Both edges are 3 away, and the tie must extend the marker instead of
    // replacing it.
    const Snapped r = snap(ctx(), DPoint(103, 300), SnapKind::Rects);
    ASSERT_EQ(r.locked[0], 1);
    EXPECT_DOUBLE_EQ(r.correction.x, -3.0);
    const std::vector<DPoint>& m = ctx().markerSegments();
    // Two points are a single segment: one marker from y 10 of the first rectangle to y 600 of the
    // second, not one for each.
    ASSERT_EQ(m.size(), 2u);
    // Marker points are in viewport pixels, so the image positions are converted before comparing.
    const DPoint top = s->window().imageToViewport(DPoint(100, 10));
    const DPoint bottom = s->window().imageToViewport(DPoint(100, 600));
    EXPECT_DOUBLE_EQ(m[0].x, top.x);
    EXPECT_DOUBLE_EQ(m[0].y, top.y);
    EXPECT_DOUBLE_EQ(m[1].y, bottom.y);
    EXPECT_TRUE(ctx().snapMarker().hasVisibleShapes());
    ctx().hideSnapMarker();
    EXPECT_FALSE(ctx().snapMarker().hasVisibleShapes());
}

TEST_F(SnapTest, FourPointListsThatFormARectangleOfferItsEdgesAndCentres)
{
    const std::vector<DPoint> rect = {DPoint(100, 100), DPoint(300, 100), DPoint(300, 200), DPoint(100, 200)};
    // The same four corners with the second and third swapped, so the list no longer runs round
    // the outline: its first step is the diagonal to 300, 200. Such a list counts as loose points.
    const std::vector<DPoint> shuffled = {DPoint(100, 100), DPoint(300, 200), DPoint(300, 100), DPoint(100, 200)};
    struct Case
    {
        const std::vector<DPoint>* points;
        DPoint p;
        int kinds;
        int lockedX;
        double correctionX;
    };
    // Loose points still catch on one axis alone: 102, 150 is 50 away from the nearest corner in y
    // but only 2 in x. The centre line at (100 + 300) / 2 = 200 needs both a list in outline order
    // and the CentreLines flag.
    const Case cases[] = {
        {&rect, DPoint(102, 150), SnapKind::Points, 1, -2},             // on the left edge, midway
        {&shuffled, DPoint(102, 150), SnapKind::Points, 1, -2},         // each point's own x
        {&shuffled, DPoint(198, 150), SnapKind::Points | SnapKind::CentreLines, 0, 0},  // no centre then
        {&rect, DPoint(198, 150), SnapKind::Points | SnapKind::CentreLines, 1, 2},  // centre line x = 200
        {&rect, DPoint(198, 150), SnapKind::Points, 0, 0},
        {&shuffled, DPoint(297, 103), SnapKind::Points, 1, 3},  // next to a point
    };
    for (const Case& c : cases) {
        // Setting points replaces the earlier list. If the first case's rectangle stayed, the
        // third case would find its centre line.
        ctx().setSnapPoints(*c.points);
        const Snapped r = snap(ctx(), c.p, c.kinds);
        EXPECT_EQ(r.locked[0], c.lockedX) << c.p.x << "," << c.p.y << " kinds " << c.kinds;
        EXPECT_DOUBLE_EQ(r.correction.x, c.correctionX) << c.p.x << "," << c.p.y;
    }
}

TEST_F(SnapTest, GridLinesAtTheSubdivisionStepFromTheOrigin)
{
    SnapContext::GridSettings g;  // 100 pixels in 4 parts: every 25
    ctx().setGrid(g);
    EXPECT_FALSE(snap(ctx(), DPoint(52, 77), SnapKind::Grid).locked[0]);  // grid hidden
    ctx().setGridVisible(true);
    // The nearest lines are x 50 and y 75, each 2 below the point.
    Snapped r = snap(ctx(), DPoint(52, 77), SnapKind::Grid);
    EXPECT_DOUBLE_EQ(r.correction.x, -2.0);
    EXPECT_DOUBLE_EQ(r.correction.y, -2.0);
    ctx().setOrigin(IPoint(10, 0));
    r = snap(ctx(), DPoint(52, 77), SnapKind::Grid);  // lines at 35, 60: nothing within 5
    EXPECT_EQ(r.locked[0], 0);
    // Lines continue below the origin: 10 - 25 = -15. The nearest line has to be found by
    // rounding, as cutting (-13 - 10) / 25 = -0.92 towards zero would pick the line at 10, 23
    // pixels away.
    r = snap(ctx(), DPoint(-13, 77), SnapKind::Grid);  // left of the origin: -15
    EXPECT_DOUBLE_EQ(r.correction.x, -2.0);
}

TEST_F(SnapTest, GuidesSnapWhenOnAndTheExcludedAngleNever)
{
    // The arguments are x, y and angle: a vertical guide at x 120, a horizontal one at y 250, and
    // one with the angle 777, which is left out of snapping and drawing.
    ctx().setGuides({guide(120, 0, 90), guide(0, 250, 0), guide(300, 0, 777)});
    EXPECT_FALSE(ctx().hasTargets(SnapKind::Guides, s->window().mainViewport()));  // guides off
    ctx().setGuidesVisible(true);
    EXPECT_TRUE(ctx().hasTargets(SnapKind::Guides, s->window().mainViewport()));
    Snapped r = snap(ctx(), DPoint(123, 248), SnapKind::Guides);
    EXPECT_DOUBLE_EQ(r.correction.x, -3.0);
    EXPECT_DOUBLE_EQ(r.correction.y, 2.0);
    // x 301 is one pixel from the third guide's x 300 and far from the other two, so only its
    // angle can be the reason for no catch.
    r = snap(ctx(), DPoint(301, 600), SnapKind::Guides);
    EXPECT_EQ(r.locked[0], 0);
    // Two points for each of the two remaining guides.
    EXPECT_EQ(ctx().guideSegments().size(), 4u);  // the excluded guide is not drawn
}

TEST_F(SnapTest, SlantedGuideSnapsToTheFootOfThePerpendicular)
{
    ctx().setGuides({guide(200, 200, 45)});
    ctx().setGuidesVisible(true);
    // The guide is the line y = x, so the foot is the mean of both coordinates, (203 + 200) / 2 =
    // 201.5. The distance is 3 / sqrt(2), about 2.12 pixels. Reaching the foot moves the point in
    // both directions, so both axes lock.
    Snapped r = snap(ctx(), DPoint(203, 200), SnapKind::Guides);
    EXPECT_EQ(r.locked[0], 1);
    EXPECT_EQ(r.locked[1], 1);
    EXPECT_NEAR(r.correction.x, -1.5, 1e-9);  // foot (201.5, 201.5)
    EXPECT_NEAR(r.correction.y, 1.5, 1e-9);
    r = snap(ctx(), DPoint(210, 200), SnapKind::Guides);  // 7.07 pixels away
    EXPECT_EQ(r.locked[0], 0);
}

TEST_F(SnapTest, RectangleSnapKeepsTheClosestCornerPerAxis)
{
    int locked[2];
    // Corners x 3 and 998 (2 from the right edge), y 4 and 700.
    const DPoint c = ctx().snapRect(3, 4, 998, 700, locked, SnapKind::Image);
    EXPECT_DOUBLE_EQ(c.x, 2.0);
    EXPECT_DOUBLE_EQ(c.y, -4.0);
    EXPECT_EQ(locked[0], 1);
    EXPECT_EQ(locked[1], 1);
}

TEST_F(SnapTest, NothingSnapsWhileSnappingIsOff)
{
    ctx().setSnappingOn(false);
    // Every mask here includes the image edges, which are a target as soon as snapping is on, so
    // only the switch can make the answer false.
    for (int kinds : {SnapKind::Image, SnapKind::Grid | SnapKind::Image, kAll})
        EXPECT_FALSE(ctx().hasTargets(kinds, s->window().mainViewport()));
    ctx().setSnappingOn(true);
    EXPECT_TRUE(ctx().hasTargets(SnapKind::Image, s->window().mainViewport()));
    // No points were set, so this kind has nothing to offer even with snapping on.
    EXPECT_FALSE(ctx().hasTargets(SnapKind::Points, s->window().mainViewport()));
}

TEST(GuideRec, TextFormRoundTripsAndWrapsTheAngle)
{
    EXPECT_EQ(guide(120, 45.5, 90).toString(), "120:45.5:90");
    // Numbers are written with six significant digits, and toString leaves the angle as it is.
    EXPECT_EQ(guide(1234567, 0.5, -90).toString(), "1.23457e+06:0.5:-90");
    struct Case
    {
        const char* text;
        bool ok;
        double x, y;
        float angle;
    };
    // Empty fields are skipped, so 10::20:30 still has three; two or four fields are refused.
    // Angles are turned by 360 into range: 540 - 360 = 180 and -270 + 360 = 90.
    const Case cases[] = {{"10::20:30", true, 10, 20, 30}, {"10:20", false, 0, 0, 0}, {"1:2:540", true, 1, 2, 180},
                          {"1:2:-270", true, 1, 2, 90},    {"a:2:3", false, 0, 0, 0}, {"1:2:3:4", false, 0, 0, 0}};
    for (const Case& c : cases) {
        GuideRec g;
        EXPECT_EQ(g.fromString(c.text), c.ok) << c.text;
        // Values are compared only after success, since a failed parse may already have stored
        // some fields.
        if (c.ok) {
            EXPECT_EQ(g.x, c.x) << c.text;
            EXPECT_EQ(g.y, c.y) << c.text;
            EXPECT_FLOAT_EQ(g.angle, c.angle) << c.text;
        }
    }
    // A huge angle is turned back in one step (360 at a time would never end); no number is no angle.
    for (const char* huge : {"1:2:1e30", "1:2:-3e38"}) {
        GuideRec g;
        EXPECT_TRUE(g.fromString(huge)) << huge;
        EXPECT_GE(g.angle, -180.f) << huge;
        EXPECT_LE(g.angle, 180.f) << huge;
    }
    // 1e300 is a valid double but is beyond the range of a float, which the angle is, so it is
    // refused like inf.
    for (const char* notANumber : {"1:2:inf", "1:2:nan", "1:2:1e300"}) {
        GuideRec g;
        EXPECT_FALSE(g.fromString(notANumber)) << notANumber;
    }
    GuideRec partial;
    EXPECT_FALSE(partial.fromString("7:x:1"));
    EXPECT_EQ(partial.x, 7.0);  // fields before the failure keep their values
}

TEST(GuideRec, ClippingToTheVisibleRectangle)
{
    struct Case
    {
        GuideRec g;
        // The ends in the order they must come back. A miss is reported as two equal points at 0,
        // 0.
        DPoint a, b;
    };
    // The area is 0 to 100 on both axes. Since y grows downwards, 45 degrees runs from top left to
    // bottom right, and 135 through 50, 0 follows x + y = 50 down to 0, 50.
    const Case cases[] = {
        {guide(30, 0, 90), DPoint(30, 0), DPoint(30, 100)},
        {guide(0, 60, 180), DPoint(0, 60), DPoint(100, 60)},
        {guide(130, 0, 90), DPoint(0, 0), DPoint(0, 0)},  // misses
        {guide(50, 50, 45), DPoint(0, 0), DPoint(100, 100)},
        {guide(50, 0, 135), DPoint(50, 0), DPoint(0, 50)},
    };
    for (const Case& c : cases) {
        DPoint a, b;
        SnapContext::clipGuide(c.g, 0, 0, 100, 100, a, b);
        EXPECT_NEAR(a.x, c.a.x, 1e-9) << c.g.toString().toStdString();
        EXPECT_NEAR(a.y, c.a.y, 1e-9) << c.g.toString().toStdString();
        EXPECT_NEAR(b.x, c.b.x, 1e-9) << c.g.toString().toStdString();
        EXPECT_NEAR(b.y, c.b.y, 1e-9) << c.g.toString().toStdString();
    }
}

TEST(PixelsPerUnit, UnitsAtZoomAndResolution)
{
    // The arguments are zoom, unit, dots per inch and the extent that percent refers to.
    EXPECT_DOUBLE_EQ(pixelsPerUnit(2, 0, 300, 0), 2);
    EXPECT_DOUBLE_EQ(pixelsPerUnit(1, 1, 300, 0), 300);
    // Millimetres: 254 / 25.4 = 10; centimetres on the next line: 254 / 2.54 = 100.
    EXPECT_DOUBLE_EQ(pixelsPerUnit(1, 2, 254, 0), 10);
    EXPECT_DOUBLE_EQ(pixelsPerUnit(1, 3, 254, 0), 100);
    EXPECT_DOUBLE_EQ(pixelsPerUnit(1, 4, 72, 0), 1);
    EXPECT_DOUBLE_EQ(pixelsPerUnit(1, 5, 72, 0), 12);
    // One percent of 400 is 4 pixels. With no extent, or with an unknown unit such as 9, the
    // result falls back to 1.
    EXPECT_DOUBLE_EQ(pixelsPerUnit(1, 6, 72, 400), 4);
    EXPECT_DOUBLE_EQ(pixelsPerUnit(1, 6, 72, 0), 1);
    EXPECT_DOUBLE_EQ(pixelsPerUnit(1, 9, 72, 0), 1);
}

// The reach is five screen pixels at every zoom, on both axes and on guides as on the image edge.
TEST_F(SnapTest, TheReachIsFiveScreenPixelsAtEveryZoom)
{
    ctx().setGuidesVisible(true);
    ctx().setGuides({guide(300, 0, 90), guide(0, 200, 0)});
    for (double z : {1.0 / 16, 0.1, 1.0 / 3, 0.66, 1.0, 1.75, 3.0, 12.0, 32.0}) {
        // Centred on the crossing of the two guides, so both stay in view even at zoom 32, where
        // the window shows only 12.5 image pixels across.
        s->window().SetImagePivotZoom(DPoint(300, 200), z, false);
        ctx().guidesChanged(true);
        // Image pixels for five screen pixels, taken from the zoom the window really has: 80 at
        // 1/16, about 0.16 at 32.
        const double reach = 5.0 / s->window().imageZoom();
        struct Case
        {
            DPoint p;
            int kinds;
            double x, y;  // the snapped position, NaN when that axis must not snap
        };
        const double no = std::nan("");
        // y 100 stays clear of the top edge even at the largest reach of 80, so the image cases
        // lock x alone. The factors 0.998 and 1.002 stand for 4.99 and 5.01 screen pixels, just
        // inside and just outside the limit.
        const Case cases[] = {
            {{reach, 100}, SnapKind::Image, 0, no},
            {{reach * 1.002, 100}, SnapKind::Image, no, no},
            {{300 - reach * 0.998, 200 + reach * 0.998}, SnapKind::Guides, 300, 200},
            {{300 + reach * 1.002, 200 - reach * 1.002}, SnapKind::Guides, no, no},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "zoom " << z << " at " << c.p.x << "," << c.p.y);
            const Snapped r = snap(ctx(), c.p, c.kinds);
            EXPECT_EQ(r.locked[0], std::isnan(c.x) ? 0 : 1);
            EXPECT_EQ(r.locked[1], std::isnan(c.y) ? 0 : 1);
            // NaN never equals anything, itself included, so an axis without a target has to be
            // skipped by isnan.
            if (!std::isnan(c.x))
                EXPECT_NEAR(c.p.x + r.correction.x, c.x, 1e-9);
            if (!std::isnan(c.y))
                EXPECT_NEAR(c.p.y + r.correction.y, c.y, 1e-9);
        }
    }
}

// Guides snap only where they are shown; the shown part follows pans and zooms of the window without
// anyone asking for the guides to be clipped again.
TEST_F(SnapTest, GuidesSnapWhereTheViewShowsThemAfterPansAndZooms)
{
    ctx().setGuidesVisible(true);
    s->window().SetImagePivotZoom(DPoint(200, 150), 1.0, false);  // image 0..400 x 0..300 in view
    ctx().setGuides({guide(900, 0, 90), guide(0, 700, 0)});
    struct Case
    {
        DPoint pivot;
        double zoom;
        bool shown;
    };
    // Whether 900, 700 is in view follows from pivot and zoom: at 0.25 the window spans 1600 x
    // 1200 image pixels around 500, 400 and includes it; at 8 it spans 50 x 37.5, x 855 to 905 and
    // y about 671 to 709, and still does.
    const Case cases[] = {{{800, 600}, 1.0, true}, {{200, 150}, 1.0, false}, {{500, 400}, 0.25, true},
                          {{200, 150}, 2.0, false}, {{880, 690}, 8.0, true}};
    for (const Case& c : cases) {
        s->window().SetImagePivotZoom(c.pivot, c.zoom, false);
        // Pending events run first, so anything the window put off when its view changed is done
        // before the snap.
        QCoreApplication::processEvents();
        // Two screen pixels at any zoom, well within the reach of five, so only the guide's
        // visibility decides the outcome.
        const double near = 2.0 / s->window().imageZoom();
        const Snapped r = snap(ctx(), DPoint(900 - near, 700 + near), SnapKind::Guides);
        EXPECT_EQ(r.locked[0], c.shown ? 1 : 0) << c.pivot.x << " zoom " << c.zoom;
        EXPECT_EQ(r.locked[1], c.shown ? 1 : 0) << c.pivot.x << " zoom " << c.zoom;
    }
}
