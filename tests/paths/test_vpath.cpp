// VPath: building, bounds (checked against QPainterPath's own bounding box), the painter-path
// cache with its stamps, moving and mapping, and the structural checks.
#include "algorithms/paths/VPath.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <limits>
#include <random>

using Orvex::DAffineTransform;
using Orvex::DPoint;
using Orvex::DRect;
using Orvex::DataStorage::VPath;
using Orvex::DataStorage::VPathPoint;

namespace {

constexpr double kEps = VPath::kTolerance;
const double kInf = std::numeric_limits<double>::infinity();

std::vector<int> kinds(const VPath& p)
{
    std::vector<int> k;
    for (const VPathPoint& q : p.points)
        k.push_back(q.kind);
    return k;
}

TEST(VPath, BuildingAbsorbsDegenerateInput)
{
    VPath p;
    p.MoveTo(1, 1);
    p.MoveTo(2, 3); // a trailing move is replaced
    EXPECT_EQ(p.points.size(), 1u);
    EXPECT_EQ(p.points[0].x, 2);
    EXPECT_EQ(p.subpathStart, 0);

    p.LineTo(2 + 5e-7, 3); // the current point within the tolerance
    EXPECT_EQ(p.points.size(), 1u);
    p.CurveTo(DPoint(2, 3), DPoint(2, 3 + 1e-7), DPoint(2, 3)); // zero extent
    EXPECT_EQ(p.points.size(), 1u);

    // A quadratic becomes the cubic with control points (2c + p) / 3 and (2c + e) / 3.
    p.QuadTo(DPoint(5, 9), DPoint(8, 3));
    ASSERT_EQ(kinds(p), (std::vector<int>{VPathPoint::MoveTo, VPathPoint::CurveTo, VPathPoint::CurveData,
                                          VPathPoint::CurveData}));
    EXPECT_DOUBLE_EQ(p.points[1].x, (2 * 5 + 2) / 3.0);
    EXPECT_DOUBLE_EQ(p.points[1].y, (2 * 9 + 3) / 3.0);
    EXPECT_DOUBLE_EQ(p.points[2].x, (2 * 5 + 8) / 3.0);
    EXPECT_DOUBLE_EQ(p.points[2].y, (2 * 9 + 3) / 3.0);

    // A closed subpath that asks for a move: the next line starts a new subpath at the last point.
    p.SetRequireMove(true);
    p.LineTo(20, 20);
    ASSERT_EQ(p.points.size(), 6u);
    EXPECT_EQ(p.points[4].kind, VPathPoint::MoveTo);
    EXPECT_EQ(p.points[4].x, 8);
    EXPECT_EQ(p.subpathStart, 4);

    p.Clear();
    EXPECT_TRUE(p.points.empty());
    EXPECT_EQ(p.GetBounds(), DRect(0, 0, 0, 0));
}

TEST(VPath, ConvexFlagOfTrianglesAndRectangles)
{
    VPath t;
    t.MoveTo(0, 0);
    t.LineTo(10, 0);
    t.LineTo(0, 10);
    EXPECT_FALSE(t.isConvex());
    t.LineTo(0, 0);
    EXPECT_TRUE(t.isConvex());
    t.LineTo(5, 5);
    EXPECT_FALSE(t.isConvex());

    VPath r;
    r.MoveTo(0, 0);
    for (DPoint q : {DPoint(10, 0), DPoint(10, 10), DPoint(0, 10), DPoint(0, 0)})
        r.LineTo(q.x, q.y);
    EXPECT_FALSE(r.isConvex());
    r.SetConvex(true);
    EXPECT_TRUE(r.isConvex());
    r.LineTo(0 + 1e-7, 0); // no point added: the flag stays
    EXPECT_TRUE(r.isConvex());
}

// Bounds against QPainterPath::boundingRect, which Qt computes from the curves' extremes too.
TEST(VPath, BoundsAreTheTightBoxOfTheCurves)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-50, 150);
    for (int n = 0; n < 200; ++n) {
        VPath p;
        p.MoveTo(u(rng), u(rng));
        for (int s = 0; s < 4; ++s) {
            if (rng() % 3 == 0)
                p.LineTo(u(rng), u(rng));
            else
                p.CurveTo(DPoint(u(rng), u(rng)), DPoint(u(rng), u(rng)), DPoint(u(rng), u(rng)));
        }
        if (n % 2)
            p.MoveTo(u(rng), u(rng)), p.LineTo(u(rng), u(rng));
        const DRect b = p.GetBounds();
        const QRectF q = p.GetCache().path.boundingRect();
        ASSERT_NEAR(b.left, q.left(), 1e-9);
        ASSERT_NEAR(b.top, q.top(), 1e-9);
        ASSERT_NEAR(b.right, q.right(), 1e-9);
        ASSERT_NEAR(b.bottom, q.bottom(), 1e-9);
    }

    VPath arch;
    arch.MoveTo(0, 0);
    arch.CurveTo(DPoint(0, 10), DPoint(10, 10), DPoint(10, 0));
    EXPECT_EQ(arch.GetBounds(), DRect(0, 0, 10, 7.5));
}

TEST(VPath, BoundsOfThinPathsKeepAWidth)
{
    VPath dot;
    dot.MoveTo(5, 5);
    EXPECT_EQ(dot.GetBounds(), DRect(5, 5, std::nextafter(5.0, kInf), std::nextafter(5.0, kInf)));

    VPath horizontal;
    horizontal.MoveTo(0, 0);
    horizontal.LineTo(10, 0);
    EXPECT_EQ(horizontal.GetBounds(), DRect(0, 0, 10, kEps));

    VPath vertical;
    vertical.MoveTo(3, 1);
    vertical.LineTo(3 + 1e-7, 9);
    EXPECT_EQ(vertical.GetBounds(), DRect(3, 1, 3 + kEps, 9));

    // A curve with its controls on its ends counts as a straight segment.
    VPath straight;
    straight.MoveTo(0, 0);
    straight.CurveTo(DPoint(0, 0), DPoint(4, 4), DPoint(4, 4));
    EXPECT_EQ(straight.GetBounds(), DRect(0, 0, 4, 4));
}

TEST(VPath, CacheStampsFollowTheContent)
{
    VPath p;
    p.MoveTo(0, 0);
    p.LineTo(10, 0);
    p.LineTo(10, 10);
    p.SetWindingFill(true);
    const int32_t first = p.GetCache().stamp;
    EXPECT_GT(first, 0);
    EXPECT_EQ(p.GetCache().stamp, first); // kept while nothing changes
    EXPECT_EQ(p.GetCache().path.fillRule(), Qt::WindingFill);

    // A copy shares the cache; changing the copy leaves the original's cache alone.
    VPath copy(p);
    EXPECT_NE(copy.tag(), p.tag());
    EXPECT_EQ(&copy.GetCache(), &p.GetCache());
    copy.Translate(DPoint(3, 4));
    EXPECT_NE(copy.GetCache().stamp, first);
    EXPECT_EQ(p.GetCache().stamp, first);
    EXPECT_EQ(p.GetCache().path.elementAt(1).x, 10);
    EXPECT_EQ(copy.GetCache().path.elementAt(1).x, 13);
    EXPECT_EQ(copy.GetBounds(), DRect(3, 4, 13, 14));

    p.SetOperation(VPath::OpSubtract); // the set's result must be rebuilt
    EXPECT_EQ(p.cache.get(), nullptr);
    const int32_t again = p.GetCache().stamp;
    EXPECT_GT(again, first);
    p.SetOperation(VPath::OpSubtract);
    EXPECT_EQ(p.GetCache().stamp, again);
    p.LineTo(0, 10);
    EXPECT_EQ(p.cache.get(), nullptr);
}

TEST(VPath, TransformMapsPointsBoundsAndCache)
{
    VPath p;
    p.MoveTo(1, 2);
    p.CurveTo(DPoint(4, 9), DPoint(8, -3), DPoint(12, 5));
    p.LineTo(3, 7);
    p.SetAuxBytes("shape");
    p.GetBounds();
    const int32_t stamp = p.GetCache().stamp;

    // Below the tolerance nothing moves; a pure translation keeps the side bytes.
    p.Translate(DPoint(1e-7, 0));
    EXPECT_EQ(p.GetCache().stamp, stamp);
    p.Transform(DAffineTransform::translation(2, 1), true);
    EXPECT_EQ(p.auxBytes, QByteArray("shape"));
    EXPECT_EQ(p.points[0].x, 3);

    const DAffineTransform m(0.8, 0.6, 0, -0.6, 0.8, 0, 5, -2, 1);
    const QTransform qm(m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5], m.m[6], m.m[7], m.m[8]);
    const QPainterPath expected = qm.map(p.GetCache().path);
    p.Transform(m, true);
    EXPECT_TRUE(p.auxBytes.isEmpty());
    EXPECT_FALSE(p.flags & VPath::Stale); // bounds already recomputed
    const QPainterPath& got = p.GetCache().path;
    EXPECT_GT(p.GetCache().stamp, stamp);
    ASSERT_EQ(got.elementCount(), expected.elementCount());
    for (int i = 0; i < got.elementCount(); ++i) {
        EXPECT_NEAR(got.elementAt(i).x, expected.elementAt(i).x, 1e-12);
        EXPECT_NEAR(got.elementAt(i).y, expected.elementAt(i).y, 1e-12);
        EXPECT_NEAR(p.points[size_t(i)].x, expected.elementAt(i).x, 1e-12);
    }
    const QRectF qb = expected.boundingRect();
    EXPECT_NEAR(p.GetBounds().left, qb.left(), 1e-9);
    EXPECT_NEAR(p.GetBounds().bottom, qb.bottom(), 1e-9);

    // A perspective map divides by w.
    VPath q;
    q.MoveTo(2, 4);
    q.Transform(DAffineTransform(1, 0, 0, 0, 1, 0, 0, 0, 2), false);
    EXPECT_EQ(q.points[0].x, 1);
    EXPECT_EQ(q.points[0].y, 2);
}

struct ValidityCase
{
    const char* name;
    std::vector<VPathPoint> points;
    bool strictMulti, loose, strictSingle;
};

TEST(VPath, StructuralChecks)
{
    const int M = VPathPoint::MoveTo, L = VPathPoint::LineTo, C = VPathPoint::CurveTo, D = VPathPoint::CurveData;
    const ValidityCase cases[] = {
        {"empty", {}, true, true, true},
        {"one move", {{0, 0, M}}, true, true, true},
        {"open polyline", {{0, 0, M}, {1, 0, L}, {1, 1, L}}, true, true, true},
        {"closed triangle", {{0, 0, M}, {1, 0, L}, {1, 1, L}, {0, 0, L}}, true, true, true},
        {"closed with two on-curve points", {{0, 0, M}, {1, 1, C}, {2, 2, D}, {0, 0, D}}, false, false, false},
        {"starts with a line", {{0, 0, L}, {1, 0, L}}, false, true, false},
        {"two moves in a row", {{0, 0, M}, {1, 0, M}, {2, 0, L}}, false, true, false},
        {"repeated line point", {{0, 0, M}, {1, 0, L}, {1, 0, L}}, false, true, false},
        {"cut-off curve", {{0, 0, M}, {1, 1, C}, {2, 2, D}}, false, true, false},
        {"stray curve data", {{0, 0, M}, {1, 0, L}, {2, 2, D}}, false, true, false},
        {"two subpaths", {{0, 0, M}, {1, 0, L}, {5, 5, M}, {6, 5, L}}, true, true, false},
    };
    for (const ValidityCase& c : cases) {
        VPath p;
        p.points = c.points;
        p.SetStale(true);
        EXPECT_EQ(p.IsValid(true, false), c.strictMulti) << c.name;
        EXPECT_EQ(p.IsValid(false, false), c.loose) << c.name;
        EXPECT_EQ(p.IsValid(true, true), c.strictSingle) << c.name;
    }

    // A damaged subpath start (outside the points) is not closed, and nothing reads past the end.
    VPath damaged;
    damaged.points = {{0, 0, M}, {1, 0, L}, {0, 0, L}};
    damaged.subpathStart = 7;
    EXPECT_FALSE(damaged.IsClosed());
    damaged.subpathStart = -3;
    EXPECT_FALSE(damaged.IsClosed());
}

// Point lists as a damaged file may give them: stray kinds, cut-off curves, a start outside the
// points, coordinates that are not finite. Every query and change must stay inside the points.
TEST(VPath, DamagedPointListsAreSafe)
{
    std::mt19937 rng(29);
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, 1e308, -1e-320};
    for (int n = 0; n < 300; ++n) {
        VPath p;
        const int count = int(rng() % 12);
        for (int i = 0; i < count; ++i) {
            auto coordinate = [&] { return rng() % 9 == 0 ? specials[rng() % 5] : double(int(rng() % 200) - 50); };
            p.points.emplace_back(coordinate(), coordinate(), int32_t(rng() % 6) - 1);
        }
        p.subpathStart = int32_t(rng() % 16) - 2;
        p.SetWindingFill(n % 2 == 0);
        p.SetStale(true);
        (void)p.GetBounds();
        (void)p.GetCache();
        (void)p.IsClosed();
        (void)p.IsValid(true, n % 3 == 0);
        std::vector<VPath::Polyline> lines;
        p.Flatten(lines, n % 5 == 0 ? 3 : -1, 0.5);
        for (const auto& l : lines)
            EXPECT_GE(l.size(), 2u);
        (void)p.Contains(DPoint(10, 10));
        (void)p.Length();
        EXPECT_LE(p.AnchorIndices().size(), p.points.size());
        for (int a : p.AnchorIndices())
            EXPECT_LT(size_t(a), p.points.size());
        p.Transform(DAffineTransform(0.5, 0.1, 0, -0.1, 0.5, 0, 3, 4, 1), true);
        p.Translate(DPoint(1, 1));
        (void)p.GetBounds();
    }
}

} // namespace

TEST(VPath, SetRectGivesOneClosedOutlineOrNothing)
{
    struct Case
    {
        DRect rect;
        std::vector<DPoint> points;
    };
    const double t = 5e-7;  // below the tolerance
    const Case cases[] = {
        {DRect(0, 0, 100, 50), {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}}},
        {DRect(0, 0, 1, 1), {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
        {DRect(3, 4, 3 + t, 20), {{3, 4}, {3 + t, 20}, {3, 4}}},
        {DRect(3, 4, 20, 4 + t), {{3, 4}, {20, 4}, {3, 4 + t}}},
        {DRect(3, 4, 3 + t, 4 + t), {{3, 4}}},
        // A width of exactly the tolerance still counts as no width.
        {DRect(0, 4, VPath::kTolerance, 20), {{0, 4}, {VPath::kTolerance, 20}, {0, 4}}},
    };
    for (const Case& c : cases) {
        VPath p;
        p.MoveTo(7, 7);
        p.LineTo(9, 9);
        p.SetRect(c.rect);
        ASSERT_EQ(p.points.size(), c.points.size()) << c.rect.right;
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_DOUBLE_EQ(p.points[i].x, c.points[i].x);
            EXPECT_DOUBLE_EQ(p.points[i].y, c.points[i].y);
            EXPECT_EQ(p.points[i].kind, i == 0 ? VPathPoint::MoveTo : VPathPoint::LineTo);
        }
        EXPECT_EQ(p.subpathStart, 0);
        EXPECT_TRUE(p.isConvex());
        EXPECT_TRUE(p.flags & VPath::RequireMove);
    }
    // Empty or inverted rectangles leave no points; a later line starts a new subpath at the start.
    for (const DRect& r : {DRect(5, 5, 5, 9), DRect(5, 5, 2, 9), DRect(5, 5, 9, 5), DRect(5, 5, 9, 1)}) {
        VPath p;
        p.MoveTo(1, 1);
        p.LineTo(2, 2);
        p.SetRect(r);
        EXPECT_TRUE(p.isEmpty());
        // The flags stay as they were, set or clear.
        EXPECT_FALSE(p.isConvex());
        EXPECT_FALSE(p.flags & VPath::RequireMove);
        p.MoveTo(1, 1);
        p.SetConvex(true);
        p.SetRequireMove(true);
        p.SetRect(r);
        EXPECT_TRUE(p.isEmpty());
        EXPECT_TRUE(p.isConvex());
        EXPECT_TRUE(p.flags & VPath::RequireMove);
    }
    VPath p;
    p.SetRect(DRect(0, 0, 10, 10));
    p.LineTo(20, 20);
    ASSERT_EQ(p.points.size(), 7u);
    EXPECT_EQ(p.points[5].kind, VPathPoint::MoveTo);
    EXPECT_EQ(p.points[5].x, 0);
}
