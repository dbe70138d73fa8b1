// Decorations and their shapes: flags and repaint signals, footprints collected into the update
// region, hit tests with their tolerances and the clipper, bounds and prepared vertices of every
// shape kind, and shapes drawn in a viewport (golden image).
#include "viewport_test_support.h"

#include "gpu/decoration/DecoShapes.h"
#include "gpu/decoration/ShapeImage.h"

#include <QSignalSpy>

#include <cmath>
#include <tuple>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

namespace {

// A path set of polygons (for path shapes).
class Polygons : public IPathSet
{
public:
    explicit Polygons(std::vector<std::vector<DPoint>> p) : polys_(std::move(p)) {}
    RectT<double> GetBounds(int) const override
    {
        RectT<double> b;
        bool first = true;
        for (const auto& poly : polys_)
            for (const DPoint& q : poly) {
                if (first) {
                    b = RectT<double>(q.x, q.y, q.x, q.y);
                    first = false;
                }
                b.left = std::min(b.left, q.x);
                b.top = std::min(b.top, q.y);
                b.right = std::max(b.right, q.x);
                b.bottom = std::max(b.bottom, q.y);
            }
        return b;
    }
    int pathCount() const override { return int(polys_.size()); }
    void flatten(int path, std::vector<Polyline>& out, double, int, const DAffineTransform* t) const override
    {
        out.clear();
        Polyline line;
        for (const DPoint& q : polys_[size_t(path)])
            line.push_back(t ? t->map(q) : q);
        out.push_back(line);
    }
    bool contains(int path, const DPoint& p) const override
    {
        const auto& v = polys_[size_t(path)];
        bool in = false;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
            if ((v[i].y > p.y) != (v[j].y > p.y) && p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
                in = !in;
        return in;
    }

private:
    std::vector<std::vector<DPoint>> polys_;
};

// Moves d to each offset from the middle of the scene's view; after each move the frame drawn
// equals the frame drawn whole. Returns the pixels each move's frame wrote.
std::vector<double> moveAndCompare(GpuTest::ViewportScene& scene, Decoration& d, const std::vector<DPoint>& moves)
{
    const double w = scene.viewport().area().width(), h = scene.viewport().area().height();
    std::vector<double> written;
    for (const DPoint& m : moves) {
        SCOPED_TRACE(testing::Message() << m.x << " " << m.y);
        d.SetTransform(DAffineTransform::translation(w / 2.0 + m.x, h / 2.0 + m.y));
        scene.device()->resetCounters();
        const QImage moved = scene.frame();
        written.push_back(double(scene.device()->pixelsWritten()));
        scene.viewport().OnScreenChanged();
        const QImage whole = scene.frame();
        EXPECT_TRUE(moved == whole);
    }
    return written;
}

}  // namespace

TEST(Decoration, FlagsAndStyleStartAsDocumented)
{
    Decoration d;
    EXPECT_EQ(d.flags(), 0x68u);
    EXPECT_TRUE(d.transform().isIdentity());
    EXPECT_EQ(d.style().mode, 2);
    EXPECT_EQ(d.style().opacity, 1.0f);
    EXPECT_EQ(d.style().color, QColor(Qt::black));
    EXPECT_EQ(d.style().stipple, 0x1ffffu);
    EXPECT_EQ(d.style().width, 1.0);
    EXPECT_TRUE(d.bounds().isEmpty());
    EXPECT_EQ(d.GetClipper(), nullptr);
    d.SetConnected(true);
    d.AddLine(1, 1, 5, 5, true, -1);
    d.Reset(9, 1.0f, false, 4);
    EXPECT_EQ(d.flags(), 0x62u);
    EXPECT_EQ(d.shapeCount(), 0);
    d.Reset(8, 1.0f, true, 4);
    EXPECT_EQ(d.flags(), 0x6au);
    EXPECT_EQ(d.order(), 4);
}

TEST(Decoration, RepaintSignalsFollowTheirConditions)
{
    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(100, 100);
    GpuTest::ViewportScene scene(100, 100);
    scene.viewport().connectSource(p.get(), DPoint(), 0);
    Decoration d;
    d.Reset(2, 1.0f, true, 2);
    d.AddArea(10, 10, 20, 20, true, true, -1);
    d.Refresh();
    QSignalSpy spy(&d, &Decoration::Repaint);
    d.EndUpdate();
    EXPECT_EQ(spy.count(), 0) << "not connected";
    scene.viewport().connectDecoration(&d);
    d.EndUpdate();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy[0][0].toBool()) << "never drawn: a full repaint";
    scene.settle();
    EXPECT_FALSE(d.footprint().isEmpty());
    d.EndUpdate();
    EXPECT_FALSE(spy.last()[0].toBool()) << "drawn once: the footprint tells what to redraw";
    spy.clear();
    d.SetVisible(true);
    EXPECT_EQ(spy.count(), 0) << "already shown";
    d.BeginUpdate();
    d.SetTransform(DAffineTransform::translation(5, 5));
    EXPECT_EQ(spy.count(), 0) << "update-locked";
    EXPECT_EQ(d.flags() & 0x60u, 0x60u);
    d.EndUpdate();
    spy.clear();
    ClipperItem clip;
    d.SetClipper(&clip);
    d.SetClipper(&clip);
    EXPECT_EQ(spy.count(), 1) << "the same clipper again does nothing";
    d.SetClipper(nullptr);
    // Hidden: the last footprint is added once, then nothing.
    scene.settle();
    d.SetVisible(false);
    EXPECT_FALSE(d.flags() & Decoration::HasVisibleShapes);
    RectList region;
    int pending = 0;
    EXPECT_TRUE(d.CollectUpdate(&scene.viewport(), region, IRect(0, 0, 100, 100), false, pending));
    EXPECT_FALSE(region.isEmpty());
    RectList again;
    EXPECT_FALSE(d.CollectUpdate(&scene.viewport(), again, IRect(0, 0, 100, 100), false, pending));
    scene.viewport().disconnectDecoration(&d);
}

TEST(Decoration, FootprintsAreWidenedToEightPixels)
{
    GpuTest::resetGpuState();
    GpuTest::ViewportScene scene(200, 200);
    Decoration d;
    d.Reset(8, 1.0f, true, 2);
    d.AddLine(20.3, 30.0, 50.0, 31.0, true, -1);
    d.Refresh();
    RectList region;
    int pending = 0;
    ASSERT_TRUE(d.CollectUpdate(&scene.viewport(), region, IRect(0, 0, 200, 200), false, pending));
    // Bounds (19.8, 29.5, 51.5, 32.5), one pixel more, then multiples of 8.
    EXPECT_EQ(region.boundingRect(), IRect(16, 24, 56, 40));
    EXPECT_EQ(d.footprint(), IRect(16, 24, 56, 40));
    EXPECT_EQ(pending, 1) << "marching ants ask for the next frame";
}

// A pen's outline ring larger than the view (a brush at a high zoom) repaints nothing while the
// view lies in its hole, the ring's last footprint once as it leaves the view, and its footprint
// again where its arc crosses the view; a filled disc and an open arc keep their bounds.
TEST(Decoration, ARingAroundTheWholeViewLeavesTheViewAlone)
{
    GpuTest::resetGpuState();
    GpuTest::ViewportScene scene(200, 150);
    const IRect view(0, 0, 200, 150);
    auto collect = [&](Decoration& d, const DPoint& at) {
        d.SetTransform(DAffineTransform::translation(at.x, at.y));
        RectList region;
        int pending = 0;
        d.CollectUpdate(&scene.viewport(), region, view, false, pending);
        return region.isEmpty() ? IRect() : region.boundingRect();
    };
    struct Case
    {
        int mode;
        bool filled;
        double radius, aspect, sweep;
        bool clearWhenAround;
    };
    // the view's corners lie 125 pixels from its centre
    const Case cases[] = {
        {9, false, 1600, 1.0, 2 * M_PI, true},   // contrast ink ring
        {2, false, 400, 0.5, 2 * M_PI, true},    // an ellipse whose minor semi-axis (200) still clears
        {9, true, 1600, 1.0, 2 * M_PI, true},    // drawn as an outline in this mode, filled or not
        {2, true, 1600, 1.0, 2 * M_PI, false},   // a filled disc covers the view
        {9, false, 1600, 1.0, M_PI, false},      // a half arc's closing chord crosses the centre
        {9, false, 126, 1.0, 2 * M_PI, false},   // a ring just outside the corners: its line reaches in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.filled << " " << c.radius << " " << c.sweep);
        Decoration d;
        d.Reset(c.mode, 1.0f, true, 2);
        d.BeginUpdate();
        d.AddPie(DPoint(0, 0), c.radius, c.aspect, 0, c.sweep, c.filled, true, -1);
        d.EndUpdate();
        const IRect around = collect(d, DPoint(100, 75));
        if (!c.clearWhenAround) {
            // a filled disc is repainted whole; outlines along their strokes
            if (c.filled && c.mode == 2)
                EXPECT_EQ(around, view);
            else
                EXPECT_FALSE(around.isEmpty());
            continue;
        }
        EXPECT_TRUE(around.isEmpty());
        EXPECT_TRUE(collect(d, DPoint(101, 75)).isEmpty()) << "moved and still around the view";
        // the arc through the view's middle (x = 100): repainted along the arc, not over the
        // ring's bounds (x from 0)
        const IRect crossing = collect(d, DPoint(100 - c.radius, 75));
        EXPECT_GT(crossing.left, 0);
        EXPECT_LE(crossing.left, 97);
        EXPECT_GE(crossing.right, 104);
        EXPECT_LE(crossing.width(), 72);
        EXPECT_EQ(crossing.bottom - crossing.top, 150);
        EXPECT_EQ(collect(d, DPoint(100, 75)), crossing) << "leaving: the last footprint once";
        EXPECT_TRUE(collect(d, DPoint(100, 76)).isEmpty());
    }
}

// A ring far larger than the view crossing it (a brush outline at 6400 %) follows the pointer:
// each move draws again boxes along the old and the new stroke, a small part of the view, and the
// frame after it equals the frame drawn whole, pixel for pixel (nothing left behind or missed),
// through moves along and across the arc, into the ring's hole and out again, over an image that
// fills the view and over one smaller than it.
TEST(Decoration, ARingCrossingTheViewRepaintsAlongItsStroke)
{
    GpuTest::resetGpuState();
    constexpr int w = 1600, h = 1000;
    const std::vector<DPoint> moves = {{-1000, 0}, {-999, 0}, {-992, 3}, {-960, -40}, {0, 0},
                                       {-1000, 0}, {-1000, 200}, {-1800, 0}, {-1805, 9}};
    for (const auto& [mode, imageW, imageH] : {std::tuple(9, w, h), std::tuple(2, w, h), std::tuple(9, 700, 400)}) {
        SCOPED_TRACE(testing::Message() << mode << " " << imageW);
        auto p = GpuTest::patternPyramid(imageW, imageH);
        GpuTest::ViewportScene scene(w, h);
        scene.viewport().connectSource(p.get(), DPoint(), 0);
        scene.settle();
        Decoration d;
        d.Reset(mode, 1.0f, true, 4);
        d.BeginUpdate();
        d.AddPie(DPoint(0, 0), 1600, 1, 0, 2 * M_PI, false, true, 3);
        d.EndUpdate();
        d.SetTransform(DAffineTransform::translation(w / 2.0 - 1200, h / 2.0));
        scene.viewport().connectDecoration(&d);
        scene.settle();
        const std::vector<double> written = moveAndCompare(scene, d, moves);
        if (imageW == w) {  // around a smaller image the background is cleared again whole
            for (const double n : written)
                EXPECT_LT(n, 0.08 * w * h);
        }
        scene.viewport().disconnectDecoration(&d);
    }
}

// Other large outlines follow the pointer the same way: a brush tip drawn as a path outline (a
// wavy closed polygon about 3200 pixels across), a square tip's outline (an unfilled area) and a
// polyline through the view. Each move repaints along the old and the new stroke; an outline all
// around the view (the moves to its middle) repaints nothing; frames equal frames drawn whole.
TEST(Decoration, LargeOutlinesCrossingTheViewRepaintAlongTheirStrokes)
{
    GpuTest::resetGpuState();
    constexpr int w = 1600, h = 1000;
    const std::vector<DPoint> moves = {{-1000, 0}, {-999, 0}, {-992, 3}, {-960, -40}, {0, 0}, {1, 1},
                                       {-1000, 0}, {-1000, 200}, {-1500, 0}, {-1505, 9}, {0, -1550}};
    std::vector<DPoint> tip;
    for (int i = 0; i < 360; ++i) {
        const double a = i * M_PI / 180, r = 1500 + 100 * std::sin(7 * a);
        tip.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    tip.push_back(tip.front());
    const std::vector<DPoint> zigzag = {{-1600, -1600}, {-1500, 1600}, {-1400, -1600}, {-1300, 1600}};
    auto p = GpuTest::patternPyramid(w, h);
    GpuTest::ViewportScene scene(w, h);
    scene.viewport().connectSource(p.get(), DPoint(), 0);
    scene.settle();
    for (const int kind : {0, 1, 2}) {
        for (const int mode : {9, 2}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " mode " << mode);
            Decoration d;
            d.Reset(mode, 1.0f, true, 4);
            d.BeginUpdate();
            if (kind == 0)
                d.AddPath(IPathSet::ptr_t(new Polygons({tip})), true, 3);
            else if (kind == 1)
                d.AddArea(-1600, -1600, 1599, 1599, false, true, 3);
            else
                d.AddPolyline(zigzag.data(), int(zigzag.size()), true, 3);
            d.EndUpdate();
            d.SetTransform(DAffineTransform::translation(w / 2.0 - 1200, h / 2.0));
            scene.viewport().connectDecoration(&d);
            scene.settle();
            const std::vector<double> written = moveAndCompare(scene, d, moves);
            for (size_t i = 0; i < written.size(); ++i) {
                EXPECT_LT(written[i], 0.1 * w * h) << i;
                if (kind != 2 && moves[i].x == 1) {
                    EXPECT_EQ(written[i], 0.0) << "around the view, and so before";
                }
            }
            scene.viewport().disconnectDecoration(&d);
        }
    }
}

// Against the frame itself: a ring said to be clear of the view leaves every pixel of a full
// frame as it was without it; the rings that cross the view are not clear and draw on it. The
// view's corners lie 125 pixels from the ring's centre (a ring just outside them may be either).
TEST(DecoShapes, ARingClearOfTheViewDrawsNothingThere)
{
    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(200, 150);
    GpuTest::ViewportScene scene(200, 150);
    scene.viewport().connectSource(p.get(), DPoint(), 0);
    scene.settle();
    auto fullFrame = [&] {
        scene.viewport().OnScreenChanged();
        return scene.frame();
    };
    const QImage without = fullFrame();
    for (const double radius : {60.0, 90.0, 110.0, 124.0, 131.0, 135.0, 200.0, 5000.0}) {
        SCOPED_TRACE(radius);
        Decoration d;
        d.Reset(2, 1.0f, true, 2);
        d.BeginUpdate();
        d.AddPie(DPoint(0, 0), radius, 1, 0, 2 * M_PI, false, true, -1);
        d.EndUpdate();
        d.SetTransform(DAffineTransform::translation(100, 75));
        scene.viewport().connectDecoration(&d);
        const QImage with = fullFrame();
        scene.viewport().disconnectDecoration(&d);
        const bool isClear = d.shape(0)->ClearOf(IRect(0, 0, 200, 150));
        EXPECT_EQ(isClear, radius > 125);
        EXPECT_EQ(with == without, isClear);
    }
}

TEST(Decoration, HitTestsReportNegativeIdsOnly)
{
    Decoration d;
    d.AddLine(0, 0, 100, 0, true, -1);
    d.AddLine(0, 0, 100, 0, true, 5);
    d.AddArea(10, 20, 30, 40, false, true, -2);
    d.AddPie(DPoint(200, 200), 50, 1.0, 0, 7, true, true, -3);
    d.AddDots(std::vector<DPoint>{DPoint(300, 300)}.data(), 1, true, -4);
    d.Refresh();
    auto ids = [&](double x, double y, int mode) { return d.HitTest(DPoint(x, y), mode); };
    EXPECT_EQ(ids(50, 1.2, 1), std::vector<int>{-1}) << "within the tolerance and the bounds";
    EXPECT_TRUE(ids(50, 3.0, 1).empty()) << "the bounds (grown by width / 2) come first";
    EXPECT_EQ(ids(20, 30, 0), std::vector<int>{-2}) << "mode 0: inside the area";
    EXPECT_TRUE(ids(20, 30, 1).empty()) << "mode 1: near its outline only";
    EXPECT_EQ(ids(30, 30, 1), std::vector<int>{-2}) << "the outline runs through x = 30";
    EXPECT_EQ(ids(200, 200, 0), std::vector<int>{-3}) << "a full circle counts whole";
    EXPECT_EQ(ids(247, 200, 1), std::vector<int>{-3});
    EXPECT_EQ(ids(301.2, 300.9, 1), std::vector<int>{-4}) << "a dot within width / 2 + 3.5";
    d.SetVisible(false);
    EXPECT_TRUE(ids(20, 30, 0).empty()) << "nothing while hidden";
    d.SetVisible(true);
    // A decoration wholly inside an outside-mode clipper's view bounds reports nothing.
    ClipperItem clip;
    clip.Clear(false);
    clip.AddArea(-10, -10, 400, 400);
    clip.RecomputeBounds();
    d.SetClipper(&clip);
    EXPECT_TRUE(ids(20, 30, 0).empty());
    d.SetClipper(nullptr);
}

TEST(Decoration, PerIdChangesTouchTheFirstMatch)
{
    Decoration d;
    d.AddArea(0, 0, 1, 1, true, true, -7);
    d.AddArea(5, 5, 6, 6, true, true, -7);
    d.SetShapeColor(-7, Qt::red);
    EXPECT_EQ(d.shape(0)->style.color, QColor(Qt::red));
    EXPECT_EQ(d.shape(1)->style.color, QColor(Qt::black));
    EXPECT_EQ(d.FindShape(0, 0), nullptr);
    EXPECT_EQ(d.FindShape(Decoration::Line, -7), nullptr);
    EXPECT_EQ(d.FindShape(Decoration::Area, -7), d.shape(0));
}

TEST(DecoShapes, BoundsOfEveryKind)
{
    Decoration d;
    d.AddArea(10, 20, 30, 40, false, true, -1);
    d.AddLine(5, 5, 5, 5, true, -2);
    d.AddPie(DPoint(0, 0), 0, 1, 0, 1, true, true, -3);
    d.AddPie(DPoint(10, 10), 4, 0.5, 0, 1, true, true, -4);
    d.AddPath(IPathSet::ptr_t(new Polygons({{DPoint(1, 1), DPoint(9, 1), DPoint(9, 5)}})), true, -5);
    d.AddPolyline(nullptr, 0, true, -6);
    EXPECT_EQ(d.shape(0)->GetBounds(), DRectT(10, 20, 31, 41));
    EXPECT_EQ(d.shape(1)->GetBounds(), DRectT(4.5, 4.5, 6.5, 6.5));
    EXPECT_TRUE(d.shape(2)->GetBounds().isEmpty());
    EXPECT_EQ(d.shape(3)->GetBounds(), DRectT(6, 8, 14, 12));
    EXPECT_EQ(d.shape(4)->GetBounds(), DRectT(0.5, 0.5, 9.5, 5.5));
    EXPECT_TRUE(d.shape(5)->GetBounds().isEmpty()) << "an empty shape has empty bounds";
    d.SetShapeVisible(-1, false);
    EXPECT_TRUE(d.shape(0)->GetBounds().isEmpty());
}

TEST(DecoShapes, PreparedVerticesInTheView)
{
    Decoration d;
    d.AddArea(10, 20, 30, 40, false, true, -1);
    d.AddDots(std::vector<DPoint>{DPoint(0, 0), DPoint(99, 5), DPoint(100, 5), DPoint(-0.4, 2)}.data(), 4, true, -2);
    d.AddPie(DPoint(50, 50), 0.001, 1, 0, 3, false, true, -3);
    d.AddPie(DPoint(50, 50), 10000, 1, 0, 3, false, true, -4);
    d.Refresh();
    const IRect view(0, 0, 100, 100);
    for (int i = 0; i < d.shapeCount(); ++i)
        d.shape(i)->Prepare(view);
    auto* area = static_cast<cShapeArea*>(d.shape(0));
    ASSERT_EQ(area->vertexCount(), 5);
    const float expected[10] = {10, 20, 30, 20, 30, 40, 10, 40, 10, 20};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(area->vertices()[k], expected[k]) << k;
    auto* dots = static_cast<cShapeDots*>(d.shape(1));
    EXPECT_EQ(dots->vertices(), (std::vector<float>{0, 0, 99, 5, 0, 2})) << "the right edge drops a dot";
    EXPECT_EQ(static_cast<cShapePie*>(d.shape(2))->vertexCount(), 7) << "at least six segments";
    EXPECT_LE(static_cast<cShapePie*>(d.shape(3))->vertexCount(), 252);
    EXPECT_EQ(static_cast<cShapePie*>(d.shape(3))->vertexCount(), 252) << "250 segments and the chord";
}

TEST(DecoShapes, ShapesDrawnInAViewport)
{
    GpuTest::resetGpuState();
    GpuTest::ViewportScene scene(120, 90);
    Decoration d;
    d.Reset(2, 1.0f, true, 2);
    d.SetColor(Qt::yellow);
    d.AddArea(5, 5, 40, 30, false, true, -1);
    d.SetColor(QColor(0, 160, 255));
    d.AddArea(50, 5, 70, 30, true, true, -2);
    d.SetColor(Qt::green);
    d.AddPie(DPoint(95, 20), 15, 1.0, 0.3, 5.0, true, true, -3);
    d.SetColor(Qt::white);
    d.SetStipple(0x2000F);
    const DPoint poly[4] = {DPoint(5, 45), DPoint(60, 45), DPoint(80, 80), DPoint(10, 85)};
    d.AddPolyline(poly, 4, true, -4);
    d.SetColor(Qt::red);
    d.AddPath(IPathSet::ptr_t(new Polygons({{DPoint(90, 50), DPoint(115, 60), DPoint(100, 85), DPoint(90, 50)}})),
              true, -5);
    d.Refresh();
    Decoration ink;
    ink.Reset(9, 1.0f, true, 3);
    ink.AddLine(0, 40, 120, 40, true, -6);
    ink.Refresh();
    scene.viewport().connectDecoration(&d);
    scene.viewport().connectDecoration(&ink);
    const QImage img = scene.settle();
    EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0xFFFF00u) << "outline corner";
    EXPECT_EQ(img.pixel(40, 30) & 0xFFFFFF, 0xFFFF00u) << "outline on the rectangle's last pixel";
    EXPECT_EQ(img.pixel(20, 20) & 0xFFFFFF, 0x888888u) << "outline only";
    EXPECT_EQ(img.pixel(60, 20) & 0xFFFFFF, 0x00A0FFu) << "filled";
    EXPECT_EQ(img.pixel(30, 40) & 0xFFFFFF, 0u) << "contrast ink over light grey is black";
    EXPECT_TRUE(GpuTest::matchesGolden(img, QStringLiteral("decoration_shapes")));
    scene.viewport().disconnectDecoration(&d);
    scene.viewport().disconnectDecoration(&ink);
}

TEST(ShapeImage, EmptySourcesDrawNothingAndClippedOnesStartAtZero)
{
    GpuTest::resetGpuState();
    Decoration d;
    d.AddImage(PixelPlane(), IRect(), DPoint(0, 0), true, -1);
    const PixelPlane plane = GpuTest::makePlane(0x1Cu, 40, 30, [](int, int x, int) { return uint8_t(x); });
    d.AddImage(plane, IRect(-5, 10, 100, 20), DPoint(-3, -4), true, -2);
    auto pyramid = GpuTest::patternPyramid(20, 20);
    d.AddImageRef(pyramid.get(), IRect(-5, -5, 50, 50), DPoint(0, 0), true, -3);
    d.Reset(8, 1, true, 0);
    d.AddImage(PixelPlane(), IRect(), DPoint(0, 0), true, -4);
    d.Refresh();
    EXPECT_EQ(d.shapeCount(), 1);
    auto* empty8 = static_cast<cShapeImage*>(d.shape(0));
    EXPECT_TRUE(empty8->isEmpty());
    EXPECT_TRUE(empty8->GetBounds().isEmpty());

    Decoration e;
    e.AddImage(PixelPlane(), IRect(), DPoint(0, 0), true, -1);
    e.AddImage(plane, IRect(-5, 10, 100, 20), DPoint(-3, -4), true, -2);
    e.AddImageRef(pyramid.get(), IRect(-5, -5, 50, 50), DPoint(0, 0), true, -3);
    e.Refresh();
    EXPECT_TRUE(e.shape(0)->GetBounds().isEmpty());
    EXPECT_EQ(e.shape(1)->GetBounds(), DRectT(3, 4, 43, 14)) << "(0, 0, 40, 10) moved by the offset";
    EXPECT_EQ(e.shape(2)->GetBounds(), DRectT(-5, -5, 50, 50)) << "a reference keeps its rectangle";
    EXPECT_EQ(e.HitTest(DPoint(10, 10), 0), (std::vector<int>{-2, -3}));
}

TEST(ShapeImage, ImagesShowInTheirModes)
{
    GpuTest::resetGpuState();
    auto pyramid = GpuTest::patternPyramid(64, 48);
    GpuTest::ViewportScene scene(160, 60);
    const PixelPlane mask = GpuTest::makePlane(0x2000u, 40, 40, [](int, int x, int y) {
        return uint8_t((x - 20) * (x - 20) + (y - 20) * (y - 20) < 200 ? 255 : x * 3);
    });
    Decoration plainImage, greyMask, ants;
    plainImage.Reset(2, 1.0f, true, 2);
    plainImage.AddImageRef(pyramid.get(), IRect(0, 0, 64, 48), DPoint(-5, -5), true, 1);
    plainImage.Refresh();
    greyMask.Reset(3, 1.0f, true, 2);
    greyMask.AddImage(mask, mask.rect(), DPoint(-75, -10), true, 1);
    greyMask.Refresh();
    ants.Reset(8, 1.0f, true, 4);
    ants.AddImage(mask, mask.rect(), DPoint(-120, -10), true, 1);
    ants.Refresh();
    for (Decoration* d : {&plainImage, &greyMask, &ants})
        scene.viewport().connectDecoration(d);
    const QImage img = scene.settle();
    for (int y = 0; y < 48; y += 5)
        for (int x = 0; x < 64; x += 5)
            ASSERT_EQ(img.pixel(5 + x, 5 + y) & 0xFFFFFF, GpuTest::patternRGB(x, y)) << x << "," << y;
    EXPECT_EQ(img.pixel(75 + 20, 10 + 20) & 0xFFFFFF, 0xFFFFFFu) << "alpha shown as grey";
    EXPECT_EQ(img.pixel(75 + 2, 10 + 2) & 0xFFFFFF, 0x060606u);
    EXPECT_TRUE(GpuTest::matchesGolden(img, QStringLiteral("decoration_images")));
    for (Decoration* d : {&plainImage, &greyMask, &ants})
        scene.viewport().disconnectDecoration(d);
}
