// Decoration lines, paths and areas whose points lie far outside the view, near the int limits or at
// NaN: each drawn where its geometry mapped through the view's transform says, clipped at the
// view's edge. Oracle: the mapped line's row (or column) at each pixel centre of the view.
#include "viewport_test_support.h"

#include "gpu/decoration/DecoShapes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <limits>
#include <vector>

using namespace Orvex;
using namespace Orvex::GPU;

namespace {

constexpr int kW = 160, kH = 120;
constexpr uint32_t kInk = 0xFFFFFFu;

struct FarLine
{
    const char* name;
    double zoom, tx, ty;
    std::vector<DPoint> points;  // a polyline, image coordinates
    bool rounded = true;         // view positions rounded half away from zero (not a pie's arc)
};

bool isInk(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xFFFFFFu) == kInk; }

// One open polyline as a path set, for the path shape.
class OnePolyline : public IPathSet
{
public:
    explicit OnePolyline(std::vector<DPoint> p) : points_(std::move(p)) {}
    RectT<double> GetBounds(int) const override
    {
        RectT<double> b(points_[0].x, points_[0].y, points_[0].x, points_[0].y);
        for (const DPoint& q : points_)
            b = RectT<double>(std::min(b.left, q.x), std::min(b.top, q.y), std::max(b.right, q.x),
                              std::max(b.bottom, q.y));
        // Never empty, as the point shapes' bounds (a straight path would otherwise be skipped).
        return RectT<double>(b.left, b.top, b.right + 1, b.bottom + 1);
    }
    int pathCount() const override { return 1; }
    void flatten(int, std::vector<Polyline>& out, double, int, const DAffineTransform* t) const override
    {
        out.assign(1, Polyline());
        for (const DPoint& q : points_)
            out[0].push_back(t ? t->map(q) : q);
    }
    bool contains(int, const DPoint&) const override { return false; }

private:
    std::vector<DPoint> points_;
};

// The frame of a view showing one decoration (white, mode 2) that add fills.
QImage render(const DAffineTransform& t, const std::function<void(Decoration&)>& add)
{
    GpuTest::ViewportScene scene(kW, kH);
    Decoration d;
    d.Reset(2, 1.0f, true, 2);
    d.SetColor(Qt::white);
    d.SetTransform(t);
    add(d);
    d.Refresh();
    scene.viewport().connectDecoration(&d);
    const QImage img = scene.settle();
    scene.viewport().disconnectDecoration(&d);
    return img;
}

DAffineTransform viewOf(const FarLine& c) { return DAffineTransform(c.zoom, 0, 0, 0, c.zoom, 0, c.tx, c.ty, 1); }

// Every pixel of the view against the mapped segments: along each segment's major axis the
// pixel nearest the line at each column (row) strictly between the ends is ink; nothing else is.
void expectSegments(const QImage& img, const FarLine& c)
{
    std::vector<bool> expected(size_t(kW * kH), false), ends(size_t(kW * kH), false);
    for (size_t i = 0; i + 1 < c.points.size(); ++i) {
        const auto view = [&](const DPoint& p) {
            const DPoint v(p.x * c.zoom + c.tx, p.y * c.zoom + c.ty);
            return c.rounded ? DPoint(std::trunc(v.x + (v.x < 0 ? -0.5 : 0.5)), std::trunc(v.y + (v.y < 0 ? -0.5 : 0.5)))
                             : v;
        };
        const DPoint a = view(c.points[i]), b = view(c.points[i + 1]);
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
            continue;
        for (const DPoint& e : {a, b})
            if (e.x >= 0 && e.x < kW && e.y >= 0 && e.y < kH)
                ends[size_t(std::floor(e.y + 0.5) * kW + std::floor(e.x + 0.5))] = true;  // joints: either way
        const bool xMajor = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
        const double m0 = xMajor ? a.x : a.y, m1 = xMajor ? b.x : b.y;
        const double n0 = xMajor ? a.y : a.x, n1 = xMajor ? b.y : b.x;
        const int extent = xMajor ? kW : kH;
        for (int m = 0; m < extent; ++m) {
            if (m < std::min(m0, m1) || m > std::max(m0, m1))
                continue;
            const double t = (m - m0) / (m1 - m0);
            const double exact = n0 + t * (n1 - n0), n = std::floor(exact + 0.5);
            const double x = xMajor ? m : n, y = xMajor ? n : m;
            if (!(x >= 0 && x < kW && y >= 0 && y < kH))
                continue;
            expected[size_t(y * kW + x)] = true;
            // Within 1/64 pixel of a tie either neighbour may be drawn (positions snap to 1/256).
            if (std::fabs(exact - std::floor(exact) - 0.5) < 1.0 / 64)
                for (const double k : {n - 1, n}) {
                    const double kx = xMajor ? m : k, ky = xMajor ? k : m;
                    if (kx >= 0 && kx < kW && ky >= 0 && ky < kH)
                        ends[size_t(ky * kW + kx)] = true;
                }
        }
    }
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (!ends[size_t(y * kW + x)] && isInk(img, x, y) != expected[size_t(y * kW + x)] && wrong++ < 5)
                ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") "
                              << (expected[size_t(y * kW + x)] ? "not drawn" : "drawn");
}

}  // namespace

TEST(DecoShapesFar, LinesReachingFarOutsideTheViewAreClippedAtItsEdge)
{
    GpuTest::resetGpuState();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double big = 2147483647.6;  // rounds to one past the int range
    // Ends chosen so that no pixel centre of the view lies within 1/8 pixel of a rounding tie.
    const FarLine cases[] = {
        {"to the right, zoom 1", 1, 0, 0, {DPoint(50, 40), DPoint(1e10, 40)}},
        {"to the left, zoom 1", 1, 0, 0, {DPoint(70, 30), DPoint(-1e10, 30)}},
        {"down, zoom 1", 1, 0, 0, {DPoint(25, 60), DPoint(25, 1e12)}},
        {"one past the int range", 1, 0, 0, {DPoint(10, 70), DPoint(big, 70)}},
        {"zoom 64", 64, 3, 5, {DPoint(0.25, 0.5), DPoint(3e7, 0.5)}},
        {"zoom 1/64 panned", 1.0 / 64, -1e6, 7, {DPoint(64e6 + 640, 1024), DPoint(-1e15, 1024)}},
        {"both ends far, slope a third", 1, 0, 0, {DPoint(-3e12, -1e12 + 50.2), DPoint(3e12, 1e12 + 50.2)}},
        {"both ends far, steep", 1, 0, 0, {DPoint(-1e12 + 80.2, -3e12), DPoint(1e12 + 80.2, 3e12)}},
        {"wholly off-screen", 1, 0, 0, {DPoint(-1e12, -5), DPoint(1e12, -5)}},
        {"a NaN point drops its segments", 1, 0, 0, {DPoint(10, 20), DPoint(100, 20), DPoint(nan, 5)}},
        {"a NaN first point", 1, 0, 0, {DPoint(nan, 5), DPoint(10, 25), DPoint(100, 25)}},
        {"far, back and on", 1, 0, 0, {DPoint(20, 90), DPoint(1e11, 90), DPoint(1e11, 100), DPoint(30, 100)}},
    };
    for (const FarLine& c : cases) {
        expectSegments(render(viewOf(c), [&](Decoration& d) {
                           d.AddPolyline(c.points.data(), int(c.points.size()), true, -1);
                       }),
                       c);
        if (std::isfinite(c.points[0].x))
            expectSegments(render(viewOf(c), [&](Decoration& d) {
                               d.AddPath(IPathSet::ptr_t(new OnePolyline(c.points)), true, -2);
                           }),
                           c);
    }
}

// Areas with corners far outside the view: the outline's edges run across the view on the
// rectangle's outermost rows and columns, the fill covers exactly its rows and columns.
TEST(DecoShapesFar, AreasWithFarCornersShowTheirRowsAndColumns)
{
    GpuTest::resetGpuState();
    struct Case
    {
        const char* name;
        double x0, y0, x1, y1;
        bool filled;
    };
    const Case cases[] = {
        {"outline wider than the int range", -1e10, 20, 1e10, 60, false},
        {"outline taller, one edge in view", 30, -1e12, 5e11, 1e12, false},
        {"filled band", -1e10, 20, 1e10, 60, true},
        {"filled far right", 100, -3e9, 4e9, 2147483647.6, true},
        {"outline wholly around the view", -1e12, -1e12, 1e12, 1e12, false},
    };
    for (const Case& c : cases) {
        const QImage img = render(DAffineTransform(),
                                  [&](Decoration& d) { d.AddArea(c.x0, c.y0, c.x1, c.y1, c.filled, true, -1); });
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Rows and columns of the rectangle [x0, x1] x [y0, y1] (corners inclusive).
                const bool in = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                const bool edge = x == c.x0 || x == c.x1 || y == c.y0 || y == c.y1;
                const bool expected = in && (c.filled || edge);
                if (isInk(img, x, y) != expected && wrong++ < 5)
                    ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") "
                                  << (expected ? "not drawn" : "drawn");
            }
    }
}

// Shapes whose geometry is NaN, infinite or wholly beyond the view at any zoom draw nothing and
// answer no hit, whatever the zoom (the frame stays the background).
TEST(DecoShapesFar, HostileGeometryDrawsNothingAndIsNeverHit)
{
    GpuTest::resetGpuState();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double big = 4e9;
    struct Case
    {
        const char* name;
        std::function<void(Decoration&)> add;
    };
    const std::vector<DPoint> nanPoints{DPoint(nan, 5), DPoint(nan, nan), DPoint(5, nan)};
    const std::vector<DPoint> farPoints{DPoint(big, big), DPoint(-big, big), DPoint(big * 2, -big)};
    const Case cases[] = {
        {"NaN polyline", [&](Decoration& d) { d.AddPolyline(nanPoints.data(), 3, true, -1); }},
        {"NaN dots", [&](Decoration& d) { d.AddDots(nanPoints.data(), 3, true, -1); }},
        {"NaN line", [&](Decoration& d) { d.AddLine(nan, 1, 20, nan, true, -1); }},
        {"NaN area", [&](Decoration& d) { d.AddArea(nan, 10, 50, nan, true, true, -1); }},
        {"NaN pie", [&](Decoration& d) { d.AddPie(DPoint(nan, 40), 20, 1, 0, 6.3, true, true, -1); }},
        {"NaN radius", [&](Decoration& d) { d.AddPie(DPoint(40, 40), nan, 1, 0, 6.3, false, true, -1); }},
        {"infinite line", [&](Decoration& d) { d.AddLine(-inf, 30, inf, 30, true, -1); }},
        {"far dots", [&](Decoration& d) { d.AddDots(farPoints.data(), 3, true, -1); }},
        {"far polyline off the view", [&](Decoration& d) { d.AddPolyline(farPoints.data(), 3, true, -1); }},
        {"far filled area off the view", [&](Decoration& d) { d.AddArea(big, big, 2 * big, 2 * big, true, true, -1); }},
        {"far path", [&](Decoration& d) { d.AddPath(IPathSet::ptr_t(new OnePolyline(farPoints)), true, -1); }},
    };
    const double zooms[] = {1.0 / 64, 1.0, 64.0};
    const QImage blank = render(DAffineTransform(), [](Decoration&) {});
    for (const Case& c : cases)
        for (double z : zooms) {
            const DAffineTransform t(z, 0, 0, 0, z, 0, 3, 4, 1);
            EXPECT_EQ(render(t, c.add), blank) << c.name << " at zoom " << z;
            Decoration d;
            d.SetTransform(t);
            c.add(d);
            d.Refresh();
            for (const DPoint& p : {DPoint(40, 30), DPoint(nan, nan), DPoint(big, big)}) {
                std::vector<int> ids;
                for (int i = 0; i < d.shapeCount(); ++i)
                    d.shape(i)->HitTest(p, 1, ids);
                EXPECT_TRUE(ids.empty() || (p.x == big && std::string(c.name).rfind("far", 0) == 0))
                    << c.name << " hit at (" << p.x << ", " << p.y << ")";
            }
        }
}

// A far outline moved with the view is drawn anew, with nothing left where it was: the frame
// after the move equals a view drawn at the new place from the start.
TEST(DecoShapesFar, MovedFarShapesLeaveNothingBehind)
{
    GpuTest::resetGpuState();
    const std::vector<DPoint> line{DPoint(-1e10, 10), DPoint(1e10, 10)};
    const std::function<void(Decoration&)> kinds[] = {
        [](Decoration& d) { d.AddArea(-1e10, 20, 1e10, 60, false, true, -1); },
        [](Decoration& d) { d.AddArea(-1e10, 20, 1e10, 60, true, true, -1); },
        [&](Decoration& d) { d.AddPolyline(line.data(), 2, true, -1); },
        [&](Decoration& d) { d.AddPath(IPathSet::ptr_t(new OnePolyline(line)), true, -1); },
    };
    const DAffineTransform moves[] = {DAffineTransform::translation(0, 30), DAffineTransform::translation(0, 500),
                                      DAffineTransform::translation(0, 5),
                                      DAffineTransform(0.5, 0, 0, 0, 0.5, 0, 0, 40, 1)};
    int kind = 0;
    for (const auto& add : kinds) {
        GpuTest::ViewportScene scene(kW, kH);
        Decoration d;
        d.Reset(2, 1.0f, true, 2);
        d.SetColor(Qt::white);
        add(d);
        d.Refresh();
        scene.viewport().connectDecoration(&d);
        scene.settle();
        for (const DAffineTransform& t : moves) {
            d.SetTransform(t);
            EXPECT_EQ(scene.settle(), render(t, add)) << "kind " << kind << " moved to " << t.m[7];
        }
        scene.viewport().disconnectDecoration(&d);
        ++kind;
    }
}

// A pie outline whose radius reaches 1e12: the chord crossing the view, both of its ends far
// away, is drawn where its arc points say (they keep their fractions; floats put them hundreds
// of pixels off).
TEST(DecoShapesFar, AFarPieChordCrossesTheViewWhereItsArcPointsSay)
{
    GpuTest::resetGpuState();
    const double r = 1e12 + 60, cx = -1e12, cy = 50, start = -M_PI / 2, end = M_PI / 2;
    const int n = 250;  // the most chords, for so large an arc
    const auto arcPoint = [&](int i) {
        const double a = start + i * (end - start) / n;
        return DPoint(cx + r * std::cos(a), cy - r * std::sin(a));
    };
    const DPoint p0 = arcPoint(125), p1 = arcPoint(126);
    // The chord's middle at (80.3, 60.2) of the view.
    FarLine chord{"chord of a far pie", 1, 80.3 - (p0.x + p1.x) / 2, 60.2 - (p0.y + p1.y) / 2, {p0, p1}, false};
    const QImage img = render(viewOf(chord), [&](Decoration& d) {
        d.AddPie(DPoint(cx, cy), r, 1.0, start, end, false, true, -1);
    });
    expectSegments(img, chord);
}
