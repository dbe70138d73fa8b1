// Path geometry: flattening (points on the curve, chords within the tolerance), the inside test
// against QPainterPath::contains, length, anchors and painter-path mapping against QTransform.
#include "algorithms/paths/PathGeometry.h"
#include "algorithms/paths/VPath.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <limits>
#include <random>

using Orvex::DAffineTransform;
using Orvex::DPoint;
using Orvex::DataStorage::VPath;
using Polylines = std::vector<VPath::Polyline>;

namespace {

DPoint bezier(const DPoint p[4], double t)
{
    const double s = 1 - t;
    return DPoint(s * s * s * p[0].x + 3 * s * s * t * p[1].x + 3 * s * t * t * p[2].x + t * t * t * p[3].x,
                  s * s * s * p[0].y + 3 * s * s * t * p[1].y + 3 * s * t * t * p[2].y + t * t * t * p[3].y);
}

// Distance from q to the curve, by dense sampling refined around the best sample.
double distanceToCurve(const DPoint p[4], const DPoint& q, double* at = nullptr)
{
    double best = 1e300, bestT = 0;
    for (int i = 0; i <= 4000; ++i) {
        const DPoint b = bezier(p, i / 4000.0);
        const double d = std::hypot(b.x - q.x, b.y - q.y);
        if (d < best)
            best = d, bestT = i / 4000.0;
    }
    double lo = std::max(0.0, bestT - 1 / 4000.0), hi = std::min(1.0, bestT + 1 / 4000.0);
    for (int k = 0; k < 60; ++k) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        const DPoint pa = bezier(p, a), pb = bezier(p, b);
        if (std::hypot(pa.x - q.x, pa.y - q.y) < std::hypot(pb.x - q.x, pb.y - q.y))
            hi = b;
        else
            lo = a;
    }
    const DPoint m = bezier(p, (lo + hi) / 2);
    if (at)
        *at = (lo + hi) / 2;
    return std::min(best, std::hypot(m.x - q.x, m.y - q.y));
}

TEST(PathGeometry, FlattenedCurvesLieOnTheCurveWithinTheTolerance)
{
    const DPoint arch[4] = {DPoint(0, 0), DPoint(0, 100), DPoint(100, 100), DPoint(100, 0)};
    for (double tolerance : {0.5, 0.1, 2.0}) {
        VPath p;
        p.MoveTo(arch[0].x, arch[0].y);
        p.CurveTo(arch[1], arch[2], arch[3]);
        Polylines out;
        p.Flatten(out, -1, tolerance);
        ASSERT_EQ(out.size(), 1u);
        const VPath::Polyline& l = out[0];
        ASSERT_GE(l.size(), 5u);
        EXPECT_EQ(l.front(), arch[0]);
        EXPECT_EQ(l.back(), arch[3]);
        double lastT = -1;
        for (size_t i = 0; i < l.size(); ++i) {
            double t;
            ASSERT_LT(distanceToCurve(arch, l[i], &t), 1e-9) << i;
            ASSERT_GT(t, lastT); // from the start of the curve to its end
            lastT = t;
            if (i == 0)
                continue;
            // The chord's middle stays near the curve.
            const DPoint m((l[i].x + l[i - 1].x) / 2, (l[i].y + l[i - 1].y) / 2);
            ASSERT_LT(distanceToCurve(arch, m), tolerance) << i;
        }
    }
    // A huge tolerance leaves the end point alone after the start.
    VPath p;
    p.MoveTo(0, 0);
    p.CurveTo(arch[1], arch[2], arch[3]);
    Polylines out;
    p.Flatten(out, -1, 1e9);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (VPath::Polyline{arch[0], arch[3]}));
}

TEST(PathGeometry, FlattenSubpathsLimitsAndMapping)
{
    VPath p;
    p.MoveTo(7, 7); // a lone move gives nothing
    p.MoveTo(0, 0);
    p.LineTo(1, 0);
    p.LineTo(2, 0);
    p.LineTo(3, 0);
    p.LineTo(4, 0);
    p.MoveTo(10, 10);
    p.CurveTo(DPoint(10, 10), DPoint(20, 20), DPoint(20, 20)); // straight: its end only
    p.MoveTo(50, 50);
    Polylines out;
    p.Flatten(out, -1, 0.5);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 5u);
    EXPECT_EQ(out[1], (VPath::Polyline{DPoint(10, 10), DPoint(20, 20)}));

    p.Flatten(out, 3, 0.5);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (VPath::Polyline{DPoint(0, 0), DPoint(1, 0), DPoint(2, 0)}));

    const DAffineTransform m(2, 0, 0, 0, 3, 0, 1, 1, 1);
    p.Flatten(out, m, -1, 0.5);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0][4], DPoint(9, 1));
    EXPECT_EQ(out[1][1], DPoint(41, 61));
}

// Non-finite points and tolerances that can never be met end in bounded output.
TEST(PathGeometry, HostileCurvesStayBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double tolerance : {0.5, 0.0, -1.0, nan}) {
        for (double bad : {nan, inf, 1e300, 1e9}) {
            VPath p;
            p.MoveTo(0, 0);
            p.CurveTo(DPoint(bad, 0), DPoint(0, bad), DPoint(10, 10));
            p.CurveTo(DPoint(1e7, -1e7), DPoint(-1e7, 1e7), DPoint(0, 0));
            Polylines out;
            p.Flatten(out, -1, tolerance);
            ASSERT_EQ(out.size(), 1u);
            // Each curve ends in at most 2^16 pieces, whatever its size.
            EXPECT_LE(out[0].size(), (2u << 16) + 1) << tolerance << " " << bad;
            (void)p.Contains(DPoint(5, 5));
            if (bad == 1e9)
                EXPECT_GT(p.Length(), 1e9);
            else
                (void)p.Length();
        }
    }
}

QPainterPath painterPathOf(const VPath& p)
{
    return p.GetCache().path;
}

// The inside test against Qt's on a grid of points that avoids the edges' own coordinates.
TEST(PathGeometry, ContainsAgreesWithQPainterPath)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 100);
    for (int n = 0; n < 60; ++n) {
        VPath p;
        p.SetWindingFill(n % 2 == 0);
        for (int s = 0; s < 1 + n % 3; ++s) {
            p.MoveTo(u(rng), u(rng));
            for (int k = 0; k < 4; ++k) {
                if (rng() % 2)
                    p.LineTo(u(rng), u(rng));
                else
                    p.CurveTo(DPoint(u(rng), u(rng)), DPoint(u(rng), u(rng)), DPoint(u(rng), u(rng)));
            }
        }
        const QPainterPath q = painterPathOf(p);
        int mismatches = 0, inside = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                const DPoint pt(x * 2 + 0.37, y * 2 + 0.61);
                const bool expected = q.contains(QPointF(pt.x, pt.y));
                inside += expected;
                mismatches += p.Contains(pt) != expected;
            }
        // Qt flattens curves for its test; points within that error of a curve may differ.
        EXPECT_LE(mismatches, 3) << n << " of " << inside;
    }
}

TEST(PathGeometry, ContainsEdgesVerticesAndFillRules)
{
    VPath square;
    square.MoveTo(0, 0);
    for (DPoint q : {DPoint(10, 0), DPoint(10, 10), DPoint(0, 10), DPoint(0, 0)})
        square.LineTo(q.x, q.y);
    EXPECT_TRUE(square.Contains(DPoint(5, 5)));
    EXPECT_TRUE(square.Contains(DPoint(0, 5)));   // left edge
    EXPECT_FALSE(square.Contains(DPoint(10, 5))); // the box is half-open
    EXPECT_TRUE(square.Contains(DPoint(0, 0)));   // the move point
    EXPECT_FALSE(square.Contains(DPoint(10, 10)));
    EXPECT_FALSE(VPath().Contains(DPoint(0, 0)));

    // Two nested squares of one orientation: the inner area is inside only by winding.
    VPath nested;
    for (double s : {0.0, 3.0}) {
        const double e = 10 - s;
        nested.MoveTo(s, s);
        nested.LineTo(e, s);
        nested.LineTo(e, e);
        nested.LineTo(s, e);
        nested.LineTo(s, s);
    }
    nested.SetWindingFill(true);
    EXPECT_TRUE(nested.Contains(DPoint(5, 5)));
    EXPECT_TRUE(nested.Contains(DPoint(1, 5)));
    nested.SetOddEvenFill(true);
    EXPECT_FALSE(nested.Contains(DPoint(5, 5)));
    EXPECT_TRUE(nested.Contains(DPoint(1, 5)));
}

TEST(PathGeometry, LengthAndAnchors)
{
    VPath p;
    p.MoveTo(0, 0);
    p.LineTo(3, 4);
    p.LineTo(3, 10);
    p.MoveTo(100, 100);
    p.LineTo(200, 100);
    EXPECT_DOUBLE_EQ(p.Length(), 11.0);
    EXPECT_EQ(VPath().Length(), 0.0);

    // A quarter circle of radius 100 by its usual cubic: length within the flattening error.
    VPath arc;
    const double k = 0.5522847498 * 100;
    arc.MoveTo(100, 0);
    arc.CurveTo(DPoint(100, k), DPoint(k, 100), DPoint(0, 100));
    EXPECT_NEAR(arc.Length(), M_PI * 50, 0.1);

    VPath a;
    a.MoveTo(0, 0);
    a.LineTo(1, 0);
    a.CurveTo(DPoint(2, 2), DPoint(3, 3), DPoint(4, 0));
    a.LineTo(5, 5);
    EXPECT_EQ(a.AnchorIndices(), (std::vector<int>{0, 1, 4, 5}));
    EXPECT_EQ(a.AnchorPoints(), (std::vector<DPoint>{DPoint(0, 0), DPoint(1, 0), DPoint(4, 0), DPoint(5, 5)}));
}

TEST(PathGeometry, MapPainterPathAgreesWithQTransform)
{
    QPainterPath src;
    src.setFillRule(Qt::WindingFill);
    src.moveTo(1, 2);
    src.lineTo(10, 3);
    src.cubicTo(12, 8, 4, 9, 2, 6);
    src.moveTo(20, 20);
    src.lineTo(25, 22);

    QPainterPath same;
    Orvex::DataStorage::mapPainterPath(same, src, DAffineTransform());
    EXPECT_EQ(same, src);

    QPainterPath moved;
    Orvex::DataStorage::mapPainterPath(moved, src, DAffineTransform::translation(3, -4));
    EXPECT_EQ(moved, src.translated(3, -4));
    EXPECT_EQ(moved.fillRule(), Qt::WindingFill);

    const DAffineTransform cases[] = {DAffineTransform(0.8, 0.6, 0, -0.6, 0.8, 0, 5, -2, 1),
                                      DAffineTransform(1.2, 0.1, 0.001, 0.2, 0.9, -0.002, 3, 4, 1)};
    for (const DAffineTransform& m : cases) {
        const QTransform qm(m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5], m.m[6], m.m[7], m.m[8]);
        QPainterPath target; // keeps its own (odd-even) rule
        Orvex::DataStorage::mapPainterPath(target, src, m);
        EXPECT_EQ(target.fillRule(), Qt::OddEvenFill);
        ASSERT_EQ(target.elementCount(), src.elementCount());
        for (int i = 0; i < src.elementCount(); ++i) {
            const QPointF e = qm.map(QPointF(src.elementAt(i).x, src.elementAt(i).y));
            EXPECT_NEAR(target.elementAt(i).x, e.x(), 1e-9);
            EXPECT_NEAR(target.elementAt(i).y, e.y(), 1e-9);
            EXPECT_EQ(target.elementAt(i).type, src.elementAt(i).type);
        }
    }
}

TEST(PathGeometry, CrossingCounters)
{
    using Orvex::DataStorage::countCubicCrossings;
    using Orvex::DataStorage::countEdgeCrossing;
    const DPoint q(5, 5);
    EXPECT_EQ(countEdgeCrossing(DPoint(0, 0), DPoint(0, 10), q), 1);
    EXPECT_EQ(countEdgeCrossing(DPoint(0, 10), DPoint(0, 0), q), -1);
    EXPECT_EQ(countEdgeCrossing(DPoint(6, 0), DPoint(6, 10), q), 0); // right of q
    EXPECT_EQ(countEdgeCrossing(DPoint(0, 5), DPoint(0, 10), q), 1); // lower end included
    EXPECT_EQ(countEdgeCrossing(DPoint(0, 0), DPoint(0, 5), q), 0);  // upper end excluded
    EXPECT_EQ(countEdgeCrossing(DPoint(0, 5), DPoint(9, 5), q), 0);  // horizontal
    // An S-curve left of q crossing its row once, and one crossing it three times.
    EXPECT_EQ(countCubicCrossings(DPoint(0, 0), DPoint(4, 3), DPoint(-4, 7), DPoint(0, 10), q), 1);
    EXPECT_EQ(countCubicCrossings(DPoint(0, 0), DPoint(0, 20), DPoint(2, -10), DPoint(2, 10), q), 1);
    EXPECT_EQ(countCubicCrossings(DPoint(0, 0), DPoint(4, 3), DPoint(-4, 7), DPoint(0, 10), DPoint(-9, 5)), 0);
}

} // namespace
