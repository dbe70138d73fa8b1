#include "algorithms/resampling/detail/TransformBounds.h"
#include "foundation/DRect.h"
#include "foundation/ProjectiveFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace ds = Orvex::DataStorage;
using Orvex::DAffineTransform;
using Orvex::DPoint;
using Orvex::IRect;

TEST(TransformBounds, IsProjectiveTolerance)
{
    DAffineTransform t;
    EXPECT_FALSE(t.isProjective());
    t.m[8] = 1.0000005;
    EXPECT_FALSE(t.isProjective());
    t = DAffineTransform();
    t.m[5] = 2e-6;
    EXPECT_TRUE(t.isProjective());
}

TEST(TransformBounds, AffineExamples)
{
    const DAffineTransform id;
    EXPECT_EQ(ds::mappedRectBounds(IRect(0, 0, 10, 10), IRect(), id, id), IRect(0, 0, 11, 11));
    const DAffineTransform s = DAffineTransform::scaling(2, 2);
    EXPECT_EQ(ds::mappedRectBounds(IRect(1, 1, 3, 3), IRect(), s, s.inverted()), IRect(2, 2, 7, 7));
    // A mirror: corners 0 and 2 come out swapped and are put in order.
    const DAffineTransform m(-1, 0, 0, 0, 1, 0, 100, 0, 1);
    EXPECT_EQ(ds::mappedRectBounds(IRect(10, 0, 20, 5), IRect(), m, m.inverted()), IRect(80, 0, 91, 6));
}

// For any affine map, and for projective maps that keep the rectangle convex: the outward-rounded
// bounds of the four mapped corners, written independently.
TEST(TransformBounds, CornerBoundsOfConvexImages)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-2.0, 2.0), small(-1e-4, 1e-4);
    for (int k = 0; k < 200; ++k) {
        DAffineTransform t(u(rng), u(rng), k % 2 ? small(rng) : 0.0, u(rng), u(rng), k % 2 ? small(rng) : 0.0,
                           50 * u(rng), 50 * u(rng), 1.0);
        const IRect r(int(20 * u(rng)), int(20 * u(rng)), 0, 0);
        const IRect rect(r.left, r.top, r.left + 1 + int(rng() % 80), r.top + 1 + int(rng() % 80));
        const DPoint c[4] = {t.map(DPoint(rect.left, rect.top)), t.map(DPoint(rect.right, rect.top)),
                             t.map(DPoint(rect.right, rect.bottom)), t.map(DPoint(rect.left, rect.bottom))};
        ASSERT_TRUE(Orvex::isConvexQuad(c));
        double l = c[0].x, tp = c[0].y, rr = c[0].x, b = c[0].y;
        for (const DPoint& p : c) {
            l = std::min(l, p.x);
            tp = std::min(tp, p.y);
            rr = std::max(rr, p.x);
            b = std::max(b, p.y);
        }
        // Exclusive edges sit one representable step above the largest coordinate.
        const double inf = std::numeric_limits<double>::infinity();
        const IRect want(int(std::floor(l)), int(std::floor(tp)), int(std::ceil(std::nextafter(rr, inf))),
                         int(std::ceil(std::nextafter(b, inf))));
        EXPECT_EQ(ds::mappedRectBounds(rect, IRect(), t, t.inverted()), want) << k;
    }
}

// A corner beyond the vanishing line folds the image: the answer is ProjectedAABB's, limited by
// the clip.
TEST(TransformBounds, FoldedProjectiveUsesProjectedBounds)
{
    // w = 1 - x / 50 vanishes at x = 50, inside the rectangle.
    const DAffineTransform t(1, 0, -0.02, 0, 1, 0, 0, 0, 1);
    const IRect rect(0, 0, 100, 20), clip(0, 0, 200, 200);
    const DPoint c[4] = {t.map(DPoint(0, 0)), t.map(DPoint(100, 0)), t.map(DPoint(100, 20)), t.map(DPoint(0, 20))};
    ASSERT_FALSE(Orvex::isConvexQuad(c));
    Orvex::DRect out;
    Orvex::ProjectedAABB(t, t.inverted(), Orvex::DRect(0, 0, 100, 20), Orvex::DRect(0, 0, 200, 200), out);
    const IRect want(int(std::floor(out.left)), int(std::floor(out.top)), int(std::ceil(out.right)),
                     int(std::ceil(out.bottom)));
    const IRect got = ds::mappedRectBounds(rect, clip, t, t.inverted());
    EXPECT_EQ(got, want);
    EXPECT_FALSE(got.isEmpty());
    EXPECT_TRUE(IRect(0, 0, 201, 201).contains(got));
}

// Rectangles mapped far away or through NaN must not overflow the int conversion.
TEST(TransformBounds, HugeAndNonFiniteCoordinatesStayDefined)
{
    const IRect rect(0, 0, 64, 64);
    const DAffineTransform shift(1, 0, 0, 0, 1, 0, 1e300, -1e300, 1);
    const IRect far = ds::mappedRectBounds(rect, IRect(), shift, shift.inverted());
    EXPECT_EQ(far.left, 1 << 30);
    EXPECT_EQ(far.top, -(1 << 30));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DAffineTransform broken(nan, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_TRUE(ds::mappedRectBounds(rect, IRect(0, 0, 100, 100), broken, broken).isEmpty());
}
