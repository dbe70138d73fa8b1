/*
 * Tests the matrix, least-squares, projective-transform and rectangle code, which build on one
 * another. Small cases are compared with hand-computed numbers, and random ones with formulas
 * written out separately from the code under test. Solver failures must be reported through the
 * return value with the output left alone, whereas the bounds function clears its output and logs
 * a critical message. That message is observed by temporarily replacing Qt's message handler.
 */
#include "foundation/AffineTransform.h"
#include "foundation/DRect.h"
#include "foundation/MatrixDynamic.h"
#include "foundation/ProjectiveFit.h"
#include "foundation/QRDecomposition.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using Orvex::DAffineTransform;
using Orvex::DPoint;
using Orvex::DRect;
using Orvex::MatrixDynamic;
using Orvex::QRDecomposition;

namespace {

// Gives the next representable double above v. Rectangles here have exclusive right and bottom
// edges, so a box that must contain x = 10 ends at nextUp(10).
double nextUp(double v)
{
    return std::nextafter(v, std::numeric_limits<double>::infinity());
}

// Collects critical messages sent through Qt's handler during its lifetime.
class MessageCapture
{
public:
    MessageCapture()
    {
        // The list is static because Qt takes a plain function pointer that carries no object.
        // Captures therefore share it, and building a new one empties it.
        s_messages.clear();
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    // Puts the former handler back, so nested captures must end in reverse order of their
    // creation.
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    const std::vector<std::string>& messages() const { return s_messages; }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Messages of other levels are dropped, not passed on to the previous handler.
        if (type == QtCriticalMsg)
            s_messages.push_back(text.toStdString());
    }
    static inline std::vector<std::string> s_messages;
    QtMessageHandler m_previous;
};

// The projective map written out independently of tAffineTransform.
DPoint homography(const double h[8], const DPoint& p)
{
    // The ninth coefficient is fixed at 1. The caller must keep w away from zero for the points it
    // maps.
    const double w = h[6] * p.x + h[7] * p.y + 1.0;
    return DPoint((h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w);
}

} // namespace

TEST(MatrixDynamic, StorageAndProduct)
{
    MatrixDynamic<double> empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.data(), nullptr);

    // Mind the order: the constructor takes columns then rows, but element access takes row then
    // column.
    MatrixDynamic<double> a(3, 2);  // 3 columns, 2 rows, zeros
    for (double v : a.elements())
        EXPECT_EQ(v, 0.0);
    a(1, 2) = 7.0;
    // Storage runs row by row, so row 1, column 2 of a three-column matrix is element 5.
    EXPECT_EQ(a.data()[1 * 3 + 2], 7.0);
    EXPECT_EQ(a.row(1), a.data() + 3);

    MatrixDynamic<double> copy = a;
    copy(0, 0) = 1.0;
    EXPECT_EQ(a(0, 0), 0.0);
    // After a copy or a move, data() must point into the new object's own elements, not at those
    // of its source.
    EXPECT_EQ(copy.data(), &copy(0, 0));
    MatrixDynamic<double> moved = std::move(copy);
    EXPECT_EQ(moved(1, 2), 7.0);
    EXPECT_EQ(moved.data(), &moved(0, 0));

    MatrixDynamic<double> b(2, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            b(r, c) = r * 2 + c + 1;  // [1 2; 3 4; 5 6]
    MatrixDynamic<double> x(3, 2);
    const double xv[] = {1, 0, 2, 0, 1, -1};
    for (int i = 0; i < 6; ++i)
        x.data()[i] = xv[i];
    // Rows of the left operand meet columns of the right: p(0, 0) = 1 * 1 + 0 * 3 + 2 * 5 = 11 and
    // p(1, 0) = 3 - 5 = -2. The result takes its rows from x and its columns from b.
    const MatrixDynamic<double> p = x * b;  // [1 0 2; 0 1 -1] x b
    ASSERT_EQ(p.columns(), 2);
    ASSERT_EQ(p.rows(), 2);
    EXPECT_EQ(p(0, 0), 11.0);
    EXPECT_EQ(p(0, 1), 14.0);
    EXPECT_EQ(p(1, 0), -2.0);
    EXPECT_EQ(p(1, 1), -2.0);
    try {
        (void)(x * x);
        // x has three columns but two rows, so it cannot multiply itself. Reaching this line means
        // the shape check did not throw; the handler also pins the message text.
        FAIL();
    } catch (const Orvex::MatrixError& e) {
        EXPECT_STREQ(e.what(), "Matrix operator* error");
    }
    EXPECT_THROW(MatrixDynamic<float>(-1, 3), std::invalid_argument);
    MatrixDynamic<unsigned char> mask(5, 4);
    EXPECT_EQ(mask.size(), 20u);
}

TEST(MatrixDynamic, TimesATwoVector)
{
    MatrixDynamic<double> m(2, 2);
    const double e[] = {2, -1, 0.5, 3};
    for (int i = 0; i < 4; ++i)
        m.data()[i] = e[i];
    // The vector is treated as a column: the first result is 2 * 4 - 10 = -2, the second 0.5 * 4 +
    // 30 = 32.
    const std::array<double, 2> v = m * std::array<double, 2>{4, 10};
    EXPECT_EQ(v[0], 2 * 4 - 1 * 10.0);
    EXPECT_EQ(v[1], 0.5 * 4 + 3 * 10.0);
    // A 2 x 3 matrix uses its first four elements; other shapes, and a single row, throw.
    MatrixDynamic<double> tall(2, 3);
    // The top two rows form an identity, so the vector must come back unchanged and the third row
    // must play no part.
    tall(1, 1) = 1;
    tall(0, 0) = 1;
    EXPECT_EQ((tall * std::array<double, 2>{7, 9}), (std::array<double, 2>{7, 9}));
    for (const auto& bad : {MatrixDynamic<double>(3, 2), MatrixDynamic<double>(2, 1), MatrixDynamic<double>()})
        EXPECT_THROW((void)(bad * std::array<double, 2>{1, 1}), Orvex::MatrixError);
}

TEST(QRDecomposition, LeastSquaresMatchesNormalEquations)
{
    // Fit y = c0 + c1 t to noisy points; compare with the closed-form normal-equation solution.
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 0.1);
    const int m = 20;
    // One row per sample and one column per unknown: ones for c0, t for c1.
    MatrixDynamic<double> a(2, m);
    std::vector<double> b(m);
    double st = 0, sy = 0, stt = 0, sty = 0;
    for (int i = 0; i < m; ++i) {
        const double t = i * 0.5;
        a(i, 0) = 1.0;
        a(i, 1) = t;
        b[i] = 3.0 - 2.0 * t + noise(rng);
        st += t; sy += b[i]; stt += t * t; sty += t * b[i];
    }
    // Determinant of the 2 x 2 normal equations. It is non-zero because the t values differ.
    const double det = m * stt - st * st;
    const double c1 = (m * sty - st * sy) / det;
    const double c0 = (sy - c1 * st) / m;
    const QRDecomposition qr(a);
    ASSERT_TRUE(qr.isFullRank());
    const std::vector<double> x = qr.solve(b);
    // The result keeps the length of b, 20 here, although there are two unknowns; the coefficients
    // are its first two entries.
    ASSERT_EQ(x.size(), size_t(m));
    EXPECT_NEAR(x[0], c0, 1e-12);
    EXPECT_NEAR(x[1], c1, 1e-12);

    // A right-hand side whose length differs from the row count yields an empty vector instead of
    // an exception.
    EXPECT_TRUE(qr.solve(std::vector<double>(m - 1)).empty());

    MatrixDynamic<double> singular(2, 3);
    singular(0, 1) = 1;
    singular(1, 1) = 2;  // column 0 is zero
    const QRDecomposition sq(singular);
    EXPECT_FALSE(sq.isFullRank());
    EXPECT_TRUE(sq.solve(std::vector<double>(3, 1.0)).empty());

    // Three unknowns with two equations cannot have full column rank, even though the rows are
    // independent.
    MatrixDynamic<double> wide(3, 2);
    wide(0, 0) = wide(1, 1) = 1;
    EXPECT_FALSE(QRDecomposition(wide).isFullRank());
}

TEST(ProjectiveFit, NamedCases)
{
    const DPoint unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    DAffineTransform t;
    // Spoils the starting transform, to show that a successful solve overwrites it.
    t.m[0] = 9;
    ASSERT_TRUE(Orvex::solveProjective(t, unit, unit));
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(t.m[i], identity[i], 1e-12) << i;

    const DPoint doubled[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // The destination comes before the source: this maps the unit square onto the doubled one,
    // hence the scale of 2 rather than 0.5.
    ASSERT_TRUE(Orvex::solveProjective(t, doubled, unit));
    const double scale[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(t.m[i], scale[i], 1e-12) << i;

    const DPoint collapsed[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    // Nine distinct values make any partial write by a failing solve visible.
    DAffineTransform untouched(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const DAffineTransform before = untouched;
    EXPECT_FALSE(Orvex::solveProjective(untouched, unit, collapsed));
    EXPECT_EQ(untouched, before);

    // Three collinear points, inexactly representable: rounding keeps R's diagonal non-zero.
    const DPoint collinear[4] = {{0, 0}, {0.1, 0.3}, {0.2, 0.6}, {5, 1}};
    // Since rounding hides the exact zero, comparing with zero is not enough to detect this case.
    // It must be refused whether the degenerate points are the source or the destination.
    EXPECT_FALSE(Orvex::solveProjective(untouched, unit, collinear));
    EXPECT_FALSE(Orvex::solveProjective(untouched, collinear, unit));
    const DPoint repeated[4] = {{0, 0}, {1, 0}, {1, 0}, {0, 1}};
    EXPECT_FALSE(Orvex::solveProjective(untouched, unit, repeated));
    EXPECT_EQ(untouched, before);

    // Large pixel coordinates are not mistaken for degenerate ones.
    const DPoint big[4] = {{0, 0}, {40000, 0}, {40000, 30000}, {0, 30000}};
    const DPoint bigDst[4] = {{100, 50}, {39000, 900}, {41000, 29000}, {-300, 31000}};
    // A fixed threshold could confuse large coordinates with rounding noise, so this well-shaped
    // quad in the tens of thousands must still solve.
    ASSERT_TRUE(Orvex::solveProjective(t, bigDst, big));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(t.map(big[i]).x, bigDst[i].x, 1e-6);
        EXPECT_NEAR(t.map(big[i]).y, bigDst[i].y, 1e-6);
    }
}

TEST(ProjectiveFit, RecoversRandomHomographiesExactlyAtTheFourPoints)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    std::uniform_real_distribution<double> persp(-0.001, 0.001);
    for (int iter = 0; iter < 200; ++iter) {
        // The ranges keep w positive: corners move by at most 8, so w is at least 1 - 0.001 * (408
        // + 308) = 0.284 and no source point comes near the pole.
        const double h[8] = {1 + jitter(rng), jitter(rng), 50 * jitter(rng), jitter(rng), 1 + jitter(rng),
                             50 * jitter(rng), persp(rng), persp(rng)};
        DPoint src[4] = {{0, 0}, {400, 0}, {400, 300}, {0, 300}};
        for (DPoint& p : src) {
            p.x += 40 * jitter(rng);
            p.y += 40 * jitter(rng);
        }
        DPoint dst[4];
        for (int i = 0; i < 4; ++i)
            dst[i] = homography(h, src[i]);
        DAffineTransform t;
        ASSERT_TRUE(Orvex::solveProjective(t, dst, src));
        for (int i = 0; i < 4; ++i) {
            const DPoint got = t.map(src[i]);
            EXPECT_NEAR(got.x, dst[i].x, 1e-8);
            EXPECT_NEAR(got.y, dst[i].y, 1e-8);
        }
        // and it is the homography itself, so other points agree too
        const DPoint mid(200, 150);
        // Four pairs with no three points in line determine all eight coefficients, so agreement
        // extends beyond the fitted corners.
        EXPECT_NEAR(t.map(mid).x, homography(h, mid).x, 1e-7);
        EXPECT_NEAR(t.map(mid).y, homography(h, mid).y, 1e-7);
    }
}

TEST(ProjectiveFit, ConvexQuads)
{
    EXPECT_TRUE(Orvex::isConvexQuad({0, 0}, {4, 0}, {4, 3}, {0, 3}));
    // Corners are taken in the order given, and the turns must not change sign. Here they go 12,
    // -12, -12, 12, so the outline crosses itself.
    EXPECT_FALSE(Orvex::isConvexQuad({0, 0}, {4, 0}, {0, 3}, {4, 3}));  // crossed
    // The repeated corner makes an edge of length zero, whose turns are zero and count for neither
    // direction.
    EXPECT_TRUE(Orvex::isConvexQuad({0, 0}, {4, 0}, {4, 3}, {4, 3}));   // triangle, repeated corner
    EXPECT_FALSE(Orvex::isConvexQuad({0, 0}, {4, 0}, {1, 1}, {0, 4}));  // dent
    EXPECT_TRUE(Orvex::isConvexQuad({0, 0}, {0, 3}, {4, 3}, {4, 0}));   // other orientation
}

TEST(ProjectiveFit, ProjectedBoundsOfIdentity)
{
    MessageCapture capture;
    // Starts from a non-empty box so that a result left unwritten would show.
    DRect out(1, 1, 1, 1);
    Orvex::ProjectedAABB(DAffineTransform(), DAffineTransform(), DRect(0, 0, 10, 10), DRect(5, 5, 20, 20), out);
    // The rectangles overlap from 5 to 10 on both axes. The far edges come out one double above 10
    // because they are exclusive.
    EXPECT_EQ(out.left, 5.0);
    EXPECT_EQ(out.top, 5.0);
    EXPECT_EQ(out.right, nextUp(10.0));
    EXPECT_EQ(out.bottom, nextUp(10.0));
    EXPECT_TRUE(capture.messages().empty());

    // These rectangles do not meet. The box from the previous call must be replaced by zeros, with
    // exactly one message logged.
    Orvex::ProjectedAABB(DAffineTransform(), DAffineTransform(), DRect(0, 0, 10, 10), DRect(30, 30, 40, 40), out);
    EXPECT_EQ(out, DRect(0, 0, 0, 0));
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], "ProjectedAABB ABBB isEmpty\n");
}

TEST(ProjectiveFit, ProjectedBoundsNotConvex)
{
    MessageCapture capture;
    // An inverse that folds the clip rectangle: mirror the right half through a projective pole.
    const DAffineTransform folding(1, 0, 0.2, 0, 1, 0, 0, 0, -1);
    DRect out(1, 1, 1, 1);
    // The weight is 0.2 * x - 1, which is zero at x = 5 and differs in sign at the two sides of
    // the clip rectangle. Corner (0, 10) has weight -1 and lands on (0, -10), while (10, 10) has
    // weight 1 and stays put, so the mapped quad is no longer convex.
    Orvex::ProjectedAABB(DAffineTransform(), folding, DRect(0, 0, 10, 10), DRect(0, 0, 10, 10), out);
    EXPECT_EQ(out, DRect(0, 0, 0, 0));
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], "ProjectedAABB not Convex\n");
}

TEST(ProjectiveFit, ProjectedBoundsContainMappedSamples)
{
    // Every point of S whose image lies inside C must fall inside the returned box.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const DPoint src[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const DPoint dst[4] = {{10, 20}, {150, 5}, {170, 160}, {0, 120}};
    DAffineTransform t;
    ASSERT_TRUE(Orvex::solveProjective(t, dst, src));
    const DAffineTransform inv = t.inverted();
    const DRect s(0, 0, 100, 100), c(40, 30, 120, 200);
    DRect out;
    Orvex::ProjectedAABB(t, inv, s, c, out);
    ASSERT_FALSE(out.isEmpty());
    // Records that at least one sample reached the checks; otherwise the loop could pass without
    // testing anything.
    bool any = false;
    for (int i = 0; i < 20000; ++i) {
        const DPoint p(100 * u(rng), 100 * u(rng));
        const DPoint q = t.map(p);
        // Samples mapped outside the clip rectangle are skipped, since the box need not cover
        // them.
        if (q.x < c.left || q.x > c.right || q.y < c.top || q.y > c.bottom)
            continue;
        any = true;
        ASSERT_GE(q.x, out.left - 1e-9);
        ASSERT_LE(q.x, out.right + 1e-9);
        ASSERT_GE(q.y, out.top - 1e-9);
        ASSERT_LE(q.y, out.bottom + 1e-9);
    }
    EXPECT_TRUE(any);
    EXPECT_GE(out.left, c.left - 1e-9);
    // The box may exceed the clip's right edge by the single step that makes that edge exclusive.
    EXPECT_LE(out.right, nextUp(c.right) + 1e-9);
}

TEST(AffineTransform, MapToleranceAndProducts)
{
    const DAffineTransform id;
    EXPECT_TRUE(id.isIdentity());
    EXPECT_EQ(id.map(DPoint(3.5, -2)), DPoint(3.5, -2));
    double sx, sy;
    id.scaleFactors(sx, sy);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);

    DAffineTransform nearlyAffine;
    nearlyAffine.m[8] = 1 + 5e-7;
    // A deviation of 5e-7 from 1 is within tolerance, so map() must skip the division and return
    // the point exactly.
    EXPECT_FALSE(nearlyAffine.isProjective());
    EXPECT_EQ(nearlyAffine.map(DPoint(4, 6)), DPoint(4, 6));
    DAffineTransform halving;
    halving.m[8] = 2;
    // Here the weight is 2 and does count: (4, 6) is divided to (2, 3).
    EXPECT_EQ(halving.map(DPoint(4, 6)), DPoint(2, 3));
    DAffineTransform tinyWeight;
    tinyWeight.m[2] = 1e-7;
    EXPECT_FALSE(tinyWeight.isProjective());

    DAffineTransform t = DAffineTransform::translation(5, 0);
    t.multiply(DAffineTransform::scaling(2, 2));
    // The argument of multiply() acts first: (1, 0) scales to (2, 0), then shifts to (7, 0). The
    // opposite order would give (12, 0).
    EXPECT_EQ(t.map(DPoint(1, 0)), DPoint(7, 0));

    const DAffineTransform p(1.2, 0.1, 0.001, -0.2, 0.9, 0.0005, 14, -3, 1.1);
    // Inverting twice must restore m[8] = 1.1 as well, so the inverse may not be rescaled to a
    // last element of 1.
    const DAffineTransform back = p.inverted().inverted();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(back.m[i], p.m[i], 1e-12);
    DAffineTransform a = p;
    a.multiply(p.inverted());
    DAffineTransform b = p.inverted();
    b.multiply(p);
    for (int i = 0; i < 9; ++i) {
        // Indices 0, 4 and 8 are the diagonal. Both orders of multiplication are checked, as the
        // inverse must work from either side.
        EXPECT_NEAR(a.m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
        EXPECT_NEAR(b.m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
    }
}

TEST(DRect, IncludeMovesExclusiveEdges)
{
    DRect r;
    // The first point sets all four edges of a default rectangle, so its initial state adds
    // nothing to the bounds.
    r.include(DPoint(3, 4));
    EXPECT_EQ(r.left, 3.0);
    EXPECT_EQ(r.top, 4.0);
    EXPECT_EQ(r.right, nextUp(3.0));
    EXPECT_EQ(r.bottom, nextUp(4.0));
    // Each axis grows on its own: x = 1 moves the left edge and leaves the right, while y = 10
    // moves the bottom and leaves the top.
    r.include(DPoint(1, 10));
    EXPECT_EQ(r.left, 1.0);
    EXPECT_EQ(r.top, 4.0);
    EXPECT_EQ(r.right, nextUp(3.0));
    EXPECT_EQ(r.bottom, nextUp(10.0));
}
