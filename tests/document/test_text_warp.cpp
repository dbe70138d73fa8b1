// The text warp: the style maps and the distortion layers against the closed forms of their
// geometry (arcs, keystones, flags) written out here, the path walk's subdivision against the true
// arc, and the inverse warp as a round trip.

#include "document/text/TextWarp.h"
#include "document/text/WarpStyles.h"

#include <QPainterPath>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex::Document;

namespace {

// Each style test sends points through mapStyle, which calls the style map directly, and compares
// the result with a formula computed on the spot. The later tests build a WarpSettings with
// settings() and go through TextWarpMap, WarpPath or the inverse functions, where the distortions
// and the cutting of edges also take part. There MapPoint, which maps a single point without any
// cutting, gives the expected ends for the path walk and the forward half of the round trip.
// Coordinates have y pointing down, and u and v stand for x and y divided by the half width and
// half height of the box.
constexpr double kPi = 3.14159265358979323846;

// A 200 x 100 box centred at (0, 0).
const WarpBoxF kBox{0.0f, 0.0f, 100.0f, 50.0f};

WarpPointF mapStyle(int32_t style, bool horizontal, int32_t bend, float x, float y, WarpBoxF box = kBox)
{
    return MapWarpStyle(style, box, horizontal, bend, WarpPointF{x, y});
}

TEST(WarpStyles, KeysRoundTripAndUnknownKeysReadAsNone)
{
    // The round trip also shows that the keys differ from each other: if two ids shared a key, one
    // of them would come back as the other.
    for (int32_t id = 0; id < kWarpStyleCount; ++id)
        EXPECT_EQ(WarpStyleFromKey(QString::fromLatin1(WarpStyleKey(id))), id);
    // The loop above would pass with any set of distinct names, so these literals pin the actual
    // spelling.
    EXPECT_STREQ(WarpStyleKey(warpTwist), "warpTwist");
    EXPECT_STREQ(WarpStyleKey(warpShellLower), "warpShellLower");
    EXPECT_EQ(WarpStyleFromKey(QStringLiteral("warpSpiral")), warpNone);
    EXPECT_EQ(WarpStyleFromKey(QString()), warpNone);
    EXPECT_STREQ(WarpStyleKey(99), "warpNone");
}

TEST(WarpStyles, ZeroBendAndUnknownStylesLeavePointsAlone)
{
    const WarpPointF pts[] = {{-100, -50}, {0, 0}, {37.5f, 12.25f}, {100, 50}, {-250, 80}};
    // The range goes one past the valid ids 1 to 15 at the top and two below them, so -1, 0 and 16
    // are tried as well.
    for (int32_t style = -1; style <= 16; ++style)
        for (bool horizontal : {true, false})
            for (const WarpPointF& p : pts) {
                // Just one cause of standing still is tested at a time: a valid style gets bend 0,
                // while an id outside 1 to 15 gets bend 60, so there the id alone must stop the
                // warp.
                const int32_t bend = (style >= 1 && style <= 15) ? 0 : 60;
                const WarpPointF r = mapStyle(style, horizontal, bend, p.x, p.y);
                // The comparison is exact, so a map that computes its way back to nearly the same
                // point fails. This includes (-250, 80), which lies outside the box.
                EXPECT_EQ(r.x, p.x) << style;
                EXPECT_EQ(r.y, p.y) << style;
            }
}

TEST(WarpStyles, ArcPutsRowsOnConcentricCircles)
{
    // Bend 50: g = pi/4, R = hw / sin g; the circles share the centre (0, yB + R cos g).
    const double g = kPi / 4, R = 100.0 / std::sin(g);
    // In numbers, R = 141.42 and cy = 150. The bottom row y = 50 gets radius 141.42 and the top
    // row y = -50 gets 241.42.
    const double cy = 50.0 + R * std::cos(g);
    for (float y : {-50.0f, -10.0f, 25.0f, 50.0f})
        for (float x : {-100.0f, -40.0f, 0.0f, 70.0f, 100.0f}) {
            const WarpPointF r = mapStyle(warpArc, true, 50, x, y);
            const double rho = (50.0 - y) + R;
            EXPECT_NEAR(std::hypot(r.x, r.y - cy), rho, 1e-3) << x << "," << y;
            // The angle is measured from straight up, hence x first and cy - r.y second in atan2.
            // It grows linearly with x, from -g at the left edge to g at the right, and is the
            // same for each row.
            EXPECT_NEAR(std::atan2(r.x, cy - r.y), x / 100.0 * g, 1e-5);
        }
    // the bottom corners stay, the bottom centre rises by R (1 - cos g)
    WarpPointF c = mapStyle(warpArc, true, 50, -100, 50);
    EXPECT_NEAR(c.x, -100, 1e-3);
    EXPECT_NEAR(c.y, 50, 1e-3);
    c = mapStyle(warpArc, true, 50, 100, 50);
    EXPECT_NEAR(c.x, 100, 1e-3);
    EXPECT_NEAR(c.y, 50, 1e-3);
    c = mapStyle(warpArc, true, 50, 0, 50);
    EXPECT_NEAR(c.x, 0, 1e-4);
    EXPECT_NEAR(c.y, 50 - R * (1 - std::cos(g)), 1e-3);
}

// An edge is sampled by a, which runs from -1 to 1 along it whatever the orientation: a = 0.6 is x
// = 60 on a horizontal edge and y = 30 on a vertical one.
TEST(WarpStyles, FixedEdgesStayForTheirStyles)
{
    struct Case
    {
        int32_t style;
        bool horizontal;
        float edge;  // the fixed coordinate: y for horizontal, x for vertical
    };
    const Case cases[] = {
        {warpArcLower, true, -50},   {warpArcUpper, true, 50},   {warpShellLower, true, -50},
        {warpShellUpper, true, 50},  {warpArcLower, false, -100}, {warpArcUpper, false, 100},
        {warpShellLower, false, -100}, {warpShellUpper, false, 100},
    };
    for (const Case& c : cases)
        for (int32_t bend : {-100, -35, 40, 100})
            for (float a : {-1.0f, -0.3f, 0.0f, 0.6f, 1.0f}) {
                const float x = c.horizontal ? a * 100 : c.edge;
                const float y = c.horizontal ? c.edge : a * 50;
                const WarpPointF r = mapStyle(c.style, c.horizontal, bend, x, y);
                EXPECT_NEAR(r.x, x, 2e-3) << c.style << " bend " << bend << " a " << a;
                EXPECT_NEAR(r.y, y, 2e-3) << c.style << " bend " << bend << " a " << a;
            }
}

// The sweep takes rows a quarter unit apart, both edges included, because a root or division in a
// shell formula can fail on a single row that a few sample points would miss. ASSERT ends the test
// at the first such row instead of reporting thousands.
TEST(WarpStyles, ShellsStayFiniteOverTheWholeBox)
{
    for (int32_t style : {warpShellLower, warpShellUpper})
        for (int32_t bend = -100; bend <= 100; bend += 5)
            for (int i = 0; i <= 400; ++i) {
                const float y = -50.0f + 100.0f * i / 400.0f;
                const WarpPointF r = mapStyle(style, true, bend, 30.0f, y);
                ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y)) << style << " " << bend << " " << y;
            }
}

TEST(WarpStyles, FlagAndWaveFormulas)
{
    // flag, bend 100, centre line at u = -0.5
    WarpPointF r = mapStyle(warpFlag, true, 100, -50, 0);
    EXPECT_NEAR(r.x, -50, 1e-6);
    EXPECT_NEAR(r.y, -1.2 * 50, 1e-3);
    // In the vertical flag y drives the shift and x receives it. Its amplitude is 1.15 half widths
    // against 1.2 half heights above, so neither case can be had from the other by swapping the
    // axes.
    r = mapStyle(warpFlag, false, 100, 0, -25);
    EXPECT_NEAR(r.x, -1.15 * 100, 1e-3);
    EXPECT_NEAR(r.y, -25, 1e-6);
    r = mapStyle(warpFlag, true, 100, 0, 0);
    EXPECT_NEAR(r.y, 0, 1e-4);
    // wave: the left edge centre does not move
    for (bool horizontal : {true, false})
        for (int32_t bend : {-70, 30, 100}) {
            // For the vertical wave the matching point is the centre of the top edge, (0, -50),
            // since the wave then starts there.
            r = mapStyle(warpWave, horizontal, bend, horizontal ? -100.0f : 0.0f, horizontal ? 0.0f : -50.0f);
            EXPECT_NEAR(r.x, horizontal ? -100 : 0, 1e-4);
            EXPECT_NEAR(r.y, horizontal ? 0 : -50, 1e-4);
        }
}

TEST(WarpStyles, TwistKeepsCentreAndEdgesAndRotatesInside)
{
    for (int32_t bend : {-100, 45, 100}) {
        // Apart from the centre, each point has |u| = 1 or |v| = 1, which makes one factor of the
        // angle below zero.
        for (const WarpPointF& p : {WarpPointF{0, 0}, WarpPointF{-100, 20}, WarpPointF{100, -10}, WarpPointF{30, -50},
                                    WarpPointF{-60, 50}}) {
            const WarpPointF r = mapStyle(warpTwist, true, bend, p.x, p.y);
            EXPECT_NEAR(r.x, p.x, 1e-4);
            EXPECT_NEAR(r.y, p.y, 1e-4);
        }
        // inside, a rotation about the centre by (1 - |v|) (bend / 200) (1 - |u|) pi / 2
        const double u = 0.25, v = -0.5;
        // At bend 100 this is 0.5 * 0.5 * 0.75 * pi / 2 = 0.295 rad, which takes (25, -25) to
        // about (31.2, -16.7). The rotation acts on x and y in box units, not on u and v, so
        // distances from the centre are kept although the box is not square.
        const double phi = (1 - std::fabs(v)) * (bend / 200.0) * (1 - std::fabs(u)) * kPi / 2;
        const double x = 25, y = -25;
        const WarpPointF r = mapStyle(warpTwist, false, bend, float(x), float(y));
        EXPECT_NEAR(r.x, std::cos(phi) * x - std::sin(phi) * y, 1e-3);
        EXPECT_NEAR(r.y, std::sin(phi) * x + std::cos(phi) * y, 1e-3);
    }
}

TEST(WarpStyles, SqueezeVerticalIsHorizontalWithBendNegated)
{
    for (int32_t bend : {-80, -20, 35, 100})
        for (float x : {-100.0f, -33.0f, 12.0f, 90.0f})
            for (float y : {-50.0f, -5.0f, 44.0f}) {
                const WarpPointF a = mapStyle(warpSqueeze, false, bend, x, y);
                const WarpPointF b = mapStyle(warpSqueeze, true, -bend, x, y);
                EXPECT_FLOAT_EQ(a.x, b.x);
                EXPECT_FLOAT_EQ(a.y, b.y);
            }
}

// --- distortion layers and the path walk --------------------------------------------------

const QRectF kTextBox(-100, -50, 200, 100);

// Orientation 0 is horizontal and 1 vertical. Bend and both distortions are percentages, so 50
// means one half.
WarpSettings settings(int32_t style, int32_t orientation, int32_t bend, int32_t hd, int32_t vd)
{
    WarpSettings s;
    s.style = style;
    s.orientation = orientation;
    s.bend = bend;
    s.horizontalDistortion = hd;
    s.verticalDistortion = vd;
    return s;
}

TEST(TextWarp, DistortionsAloneAreKeystonesAndRowScales)
{
    struct Case
    {
        int32_t orientation, hd, vd;
    };
    // With an identity style map (flag, bend 0) the layers have closed forms.
    const Case cases[] = {{0, 0, 50}, {0, 0, -30}, {0, 40, 0}, {1, 40, 0}, {1, 0, 60}};
    // Each case sets a single distortion, so the order in which the two are applied plays no part
    // in the expected values.
    for (const Case& c : cases) {
        // The identity comes from a real style at bend 0 because warpNone would not do: it
        // switches the distortions off as well, as InactiveSettingsLeaveThePathUnchanged shows.
        const TextWarpMap map(settings(warpFlag, c.orientation, 0, c.hd, c.vd), kTextBox);
        for (double x : {-100.0, -20.0, 65.0, 100.0})
            for (double y : {-50.0, 10.0, 50.0}) {
                const double u = x / 100, v = y / 50;
                double ex = x, ey = y;
                // As x = 100 u and y = 50 v, both branches come to the same numbers: with hd 40 at
                // (100, 50) either one gives ey = 70. A single distortion over an identity style
                // therefore does not depend on the orientation.
                if (c.orientation == 0) {
                    ex = x + c.vd / 100.0 * 100 * u * v;          // keystone across the rows
                    ey = y * (1 + c.hd / 100.0 * u);              // each column scaled about the centre line
                } else {
                    ey = y + c.hd / 100.0 * 50 * u * v;           // keystone along the columns
                    ex = x * (1 + c.vd / 100.0 * v);              // each row scaled about the centre line
                }
                const QPointF r = map.MapPoint(QPointF(x, y));
                EXPECT_NEAR(r.x(), ex, 1e-3) << c.orientation << " " << c.hd << " " << c.vd << " at " << x << "," << y;
                EXPECT_NEAR(r.y(), ey, 1e-3) << c.orientation << " " << c.hd << " " << c.vd << " at " << x << "," << y;
            }
    }
    // vertical distortion 50: the top edge narrows and the bottom widens by hw / 2 at the corners
    const TextWarpMap map(settings(warpFlag, 0, 0, 0, 50), kTextBox);
    // Here u v = 1, so x = -100 + 0.5 * 100 = -50. At the bottom corner u v = -1 gives -150.
    EXPECT_NEAR(map.MapPoint(QPointF(-100, -50)).x(), -50, 1e-3);
    EXPECT_NEAR(map.MapPoint(QPointF(-100, 50)).x(), -150, 1e-3);
}

TEST(TextWarp, InactiveSettingsLeaveThePathUnchanged)
{
    QPainterPath path;
    path.moveTo(-80, -40);
    path.lineTo(90, -30);
    path.cubicTo(95, 0, 40, 45, -10, 40);
    path.closeSubpath();
    // Four ways to be inactive: no style despite a bend and distortions, two real styles with all
    // amounts zero, and an unknown style id with a bend.
    for (const WarpSettings& s : {settings(warpNone, 0, 50, 20, 20), settings(warpArc, 0, 0, 0, 0),
                                  settings(warpTwist, 1, 0, 0, 0), settings(17, 0, 80, 0, 0)}) {
        // WarpPath rewrites its argument in place, so each case works on a copy and the original
        // serves as the expected result.
        QPainterPath p = path;
        WarpPath(p, s, kTextBox);
        ASSERT_EQ(p.elementCount(), path.elementCount());
        for (int i = 0; i < p.elementCount(); ++i) {
            EXPECT_EQ(p.elementAt(i).x, path.elementAt(i).x);
            EXPECT_EQ(p.elementAt(i).y, path.elementAt(i).y);
            EXPECT_EQ(p.elementAt(i).type, path.elementAt(i).type);
        }
    }
}

TEST(TextWarp, LineAcrossAnArcFollowsTheArc)
{
    const double g = kPi / 4, R = 100.0 / std::sin(g);
    const double cy = 50.0 + R * std::cos(g);
    // The row y = 10 lands on radius 40 + 141.42 = 181.42. A single chord from end to end would
    // sag by rho (1 - cos g), about 53 units, so the line has to be cut.
    const double y0 = 10.0, rho = (50.0 - y0) + R;
    QPainterPath path;
    path.moveTo(-100, y0);
    path.lineTo(100, y0);
    WarpPath(path, settings(warpArc, 0, 50, 0, 0), kTextBox);
    ASSERT_GT(path.elementCount(), 8);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        EXPECT_TRUE(i == 0 ? e.isMoveTo() : e.isLineTo());
        EXPECT_NEAR(std::hypot(e.x, e.y - cy), rho, 2e-3) << i;  // every vertex on the arc
        if (i > 0) {
            const QPainterPath::Element p = path.elementAt(i - 1);
            for (double f : {0.25, 0.5, 0.75}) {
                const double x = p.x + f * (e.x - p.x), y = p.y + f * (e.y - p.y);
                // Points of a chord lie inside the circle, so the gap is checked on one side only.
                EXPECT_LE(rho - std::hypot(x, y - cy), 0.5) << i;  // chords within half a unit
            }
        }
    }
    // end points are the arc images of the line's ends
    const QPainterPath::Element first = path.elementAt(0);
    const QPainterPath::Element last = path.elementAt(path.elementCount() - 1);
    EXPECT_NEAR(first.x, -rho * std::sin(g), 2e-3);
    EXPECT_NEAR(last.x, rho * std::sin(g), 2e-3);
    EXPECT_NEAR(last.y, cy - rho * std::cos(g), 2e-3);
}

// Boxes far beyond any page: the walk ends with a bounded number of pieces, and the ends of
// every edge still land where the style map puts the box corners.
TEST(TextWarp, HugeBoxesAreCutIntoABoundedNumberOfPieces)
{
    const struct
    {
        double side;
        int32_t style, bend;
    } cases[] = {{1e6, warpArc, 50}, {1e9, warpArc, 100}, {1e9, warpFlag, -100}, {3e7, warpBulge, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " style " << c.style);
        const QRectF box(0, 0, c.side, c.side);
        const WarpSettings s = settings(c.style, 0, c.bend, 0, 0);
        QPainterPath lines;
        lines.addRect(box);
        WarpPath(lines, s, box);
        QPainterPath curve;
        curve.moveTo(0, 0);
        curve.cubicTo(QPointF(c.side / 3, c.side), QPointF(2 * c.side / 3, 0), QPointF(c.side, c.side));
        WarpPath(curve, s, box);
        // A rectangle is one move and four lines, each allowed 4096 pieces. The single cubic below
        // stores three elements per piece after its move.
        EXPECT_LE(lines.elementCount(), 4 * 4096 + 1);
        EXPECT_LE(curve.elementCount(), 3 * 4096 + 1);
        const TextWarpMap map(s, box);
        const QPointF corner = map.MapPoint(QPointF(c.side, c.side));
        const QPointF end = curve.elementAt(curve.elementCount() - 1);
        // The tolerance grows with the box: 1 unit for side 1e6, 1000 units for side 1e9.
        EXPECT_NEAR(end.x(), corner.x(), c.side * 1e-6);
        EXPECT_NEAR(end.y(), corner.y(), c.side * 1e-6);
    }
}

TEST(TextWarp, CurvesStayCubicPiecesOnTheWarp)
{
    QPainterPath path;
    path.moveTo(-90, 0);
    path.cubicTo(-30, -45, 30, 45, 90, 0);
    const WarpSettings s = settings(warpBulge, 0, 80, 0, 0);
    WarpPath(path, s, kTextBox);
    // One move plus three elements per cubic; the loop below relies on this when it reads i + 1
    // and i + 2. More than four elements means that the curve was really cut.
    ASSERT_EQ((path.elementCount() - 1) % 3, 0);
    ASSERT_GT(path.elementCount(), 4);
    EXPECT_TRUE(path.elementAt(0).isMoveTo());
    for (int i = 1; i < path.elementCount(); i += 3) {
        EXPECT_TRUE(path.elementAt(i).isCurveTo());
        // QPainterPath stores a cubic as a CurveTo element for the first control point, followed
        // by two data elements for the second control point and the end.
        EXPECT_EQ(path.elementAt(i + 1).type, QPainterPath::CurveToDataElement);
        EXPECT_EQ(path.elementAt(i + 2).type, QPainterPath::CurveToDataElement);
    }
    // the end points are the warp of the original ends
    const TextWarpMap map(s, kTextBox);
    const QPointF end = map.MapPoint(QPointF(90, 0));
    EXPECT_NEAR(path.elementAt(path.elementCount() - 1).x, end.x(), 1e-4);
    EXPECT_NEAR(path.elementAt(path.elementCount() - 1).y, end.y(), 1e-4);
}

TEST(TextWarp, InversePointRoundTrips)
{
    const QRectF box(0, 0, 300, 120);
    const WarpSettings cases[] = {settings(warpArc, 0, 50, 0, 0),     settings(warpFlag, 0, 60, 0, 0),
                                  settings(warpBulge, 1, -40, 0, 0),  settings(warpTwist, 0, 70, 0, 0),
                                  settings(warpInflate, 0, 30, 20, 0), settings(warpFish, 1, 45, 0, 30)};
    for (const WarpSettings& s : cases) {
        const TextWarpMap map(s, box);
        for (const QPointF& p : {QPointF(150, 60), QPointF(40.5, 30.25), QPointF(260, 95), QPointF(100, 20)}) {
            const QPointF w = map.MapPoint(p);
            // The inverse is approximate, so the way back is held to 0.75 units, not to rounding
            // error.
            const QPointF back = InverseWarpPoint(w, s, box);
            EXPECT_NEAR(back.x(), p.x(), 0.75) << s.style << " at " << p.x() << "," << p.y();
            EXPECT_NEAR(back.y(), p.y(), 0.75) << s.style << " at " << p.x() << "," << p.y();
        }
        // A point that the warped text does not reach gives (-1, -1). With this box starting at
        // (0, 0), that cannot be mistaken for a source point.
        EXPECT_EQ(InverseWarpPoint(QPointF(-500, -500), s, box), QPointF(-1, -1));
    }
    // no warp: the point itself
    EXPECT_EQ(InverseWarpPoint(QPointF(-500, 7), settings(warpNone, 0, 50, 0, 0), box), QPointF(-500, 7));
}

TEST(TextWarp, InverseBoundsCoverTheSourceRectangle)
{
    const QRectF box(0, 0, 300, 120);
    const WarpSettings s = settings(warpArc, 0, 50, 0, 0);
    QPainterPath outline;
    outline.addRect(box);
    WarpPath(outline, s, box);
    const QRectF wb = outline.boundingRect();
    // a rectangle wholly outside the warped outline inverts to nothing
    EXPECT_EQ(InverseWarpBounds(s, box, wb.topLeft(), QRectF(-900, -900, 50, 50)), QRectF(0, 0, 0, 0));
    // the warped image of a text-space rectangle inverts back around it
    const TextWarpMap map(s, box);
    QPainterPath r;
    r.addRect(QRectF(120, 40, 60, 40));
    // The box passed is still that of the whole text, so the rectangle bends as a part of it. With
    // its own bounds it would be warped as a small text by itself.
    WarpPath(r, s, box);
    // InverseWarpBounds takes its rectangle relative to the top left corner of the warped outline,
    // hence the shift by -wb.topLeft().
    const QRectF target = r.boundingRect().translated(-wb.topLeft());
    const QRectF back = InverseWarpBounds(s, box, wb.topLeft(), target);
    // The source spans 120 to 180 by 40 to 80, and each side may fall short by one unit. Reaching
    // further out is allowed, because the target is the upright bounding box of a bent shape and
    // so covers more than its image.
    EXPECT_LE(back.left(), 121.0);
    EXPECT_LE(back.top(), 41.0);
    EXPECT_GE(back.right(), 179.0);
    EXPECT_GE(back.bottom(), 79.0);
    // However far it reaches, the result stays within the text box in x, with one unit of slack on
    // the right.
    EXPECT_GE(back.left(), 0.0);
    EXPECT_LE(back.right(), 301.0);
}

}  // namespace
