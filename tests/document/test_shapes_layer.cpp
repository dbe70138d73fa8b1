// Shapes layers: coverage of filled and stroked rectangles, ellipses and transformed polygons
// against areas computed here (exact for axis-aligned rectangles, supersampled point tests for
// curved and turned outlines), gradient fills against the gradient formula, plane sizing,
// placement, translation and transformation, the fill cache's reuse, and renders deferred to the
// first use of the pixels against renders made at once.

#include "document/layers/ShapesLayer.h"
#include "document/workspace/DocumentCompositor.h"
#include "document_test_support.h"
#include "foundation/JobsPool.h"
#include "scene_test_support.h"
#include "storage/ChannelId.h"
#include "storage/PixelFormat.h"
#include "storage/PlaneTransfer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

using namespace Orvex;
using namespace Orvex::Document;
using Orvex::DataStorage::VPath;
using Orvex::DataStorage::VPaths;
using Record = ShapesLayer::sDataHolder;

namespace {

constexpr unsigned kRGBA = 0x201C;

VPath::ptr_t rectPath(double l, double t, double r, double b)
{
    VPath::ptr_t p(new VPath);
    p->MoveTo(l, t);
    p->LineTo(r, t);
    p->LineTo(r, b);
    p->LineTo(l, b);
    p->LineTo(l, t);
    p->SetWindingFill(true);
    return p;
}

// An ellipse of four cubic quarters (the usual 0.5523 control distance).
VPath::ptr_t ellipsePath(double cx, double cy, double a, double b)
{
    const double k = 0.5522847498307936;
    VPath::ptr_t p(new VPath);
    p->MoveTo(cx + a, cy);
    p->CurveTo(DPoint(cx + a, cy + k * b), DPoint(cx + k * a, cy + b), DPoint(cx, cy + b));
    p->CurveTo(DPoint(cx - k * a, cy + b), DPoint(cx - a, cy + k * b), DPoint(cx - a, cy));
    p->CurveTo(DPoint(cx - a, cy - k * b), DPoint(cx - k * a, cy - b), DPoint(cx, cy - b));
    p->CurveTo(DPoint(cx + k * a, cy - b), DPoint(cx + a, cy - k * b), DPoint(cx + a, cy));
    p->SetWindingFill(true);
    return p;
}

// A layer with a record holding one path, placed at the path box's corner plus origin.
SharedPtr<ShapesLayer> makeLayer(const VPath::ptr_t& path, double ox, double oy)
{
    SharedPtr<ShapesLayer> layer(new ShapesLayer);
    Record::ptr_t d(new Record);
    d->paths->push_back(path);
    d->plane = DataStorage::PixelPlane(kRGBA, DataStorage::ChannelU8, ISize(0, 0));
    layer->SetDataHolder(d);
    XFormUtils::XFormParams none;
    none.Reset();
    d->UpdatePlacement(*layer, none);
    d->originX += ox;
    d->originY += oy;
    const double a = d->StrokeOutset();
    layer->SetPosition(d->originX - a, d->originY - a);
    return layer;
}

// Samples of one channel of a plane as doubles 0..255, row by row.
std::vector<uint8_t> channelOf(const DataStorage::PixelPlane& plane, int id)
{
    std::vector<uint8_t> out(size_t(plane.width()) * size_t(plane.height()));
    DataStorage::tGetData(plane, plane.rect(), out.data(), plane.width(), DataStorage::PixelFormat(1u << id, DataStorage::ChannelU8));
    return out;
}

// The coverage of document pixel (x, y) by the union of axis-aligned rectangles (l, t, r, b) that
// do not overlap, or by their difference (outer minus inner).
double overlap(double x, double y, double l, double t, double r, double b)
{
    const double w = std::max(0.0, std::min(x + 1, r) - std::max(x, l));
    const double h = std::max(0.0, std::min(y + 1, b) - std::max(y, t));
    return w * h;
}

// Supersampled coverage of a pixel by a point test (16 x 16 samples).
double sampled(double x, double y, const std::function<bool(double, double)>& inside)
{
    int n = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            n += inside(x + (i + 0.5) / 16.0, y + (j + 0.5) / 16.0);
    return n / 256.0;
}

struct Compare
{
    double maxError = 0;  // in 0..1 coverage units
    double meanError = 0;
    double areaLayer = 0, areaOracle = 0;
};

// Compares the layer's alpha with the oracle over the document rectangle (0, 0, w, h).
Compare compareAlpha(ShapesLayer& layer, int w, int h, const std::function<double(double, double)>& oracle)
{
    const DataStorage::PixelPlane& plane = layer.GetPixelPlane();
    const std::vector<uint8_t> alpha = channelOf(plane, DataStorage::ChannelIds::Alpha);
    const IPoint o = layer.GetPixelOffset();
    Compare c;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int px = x - o.x, py = y - o.y;
            const double got =
                px >= 0 && py >= 0 && px < plane.width() && py < plane.height()
                    ? alpha[size_t(py) * size_t(plane.width()) + size_t(px)] / 255.0
                    : 0.0;
            const double want = oracle(x, y);
            c.maxError = std::max(c.maxError, std::fabs(got - want));
            c.meanError += std::fabs(got - want);
            c.areaLayer += got;
            c.areaOracle += want;
        }
    c.meanError /= double(w) * h;
    return c;
}

bool insidePolygon(const std::vector<DPoint>& p, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    return in;
}

} // namespace

TEST(ShapesLayer, StrokeOutsetByWidthAndJoin)
{
    struct Case { uint32_t mode; int width; int join; float outset; };
    const Case cases[] = {{1, 10, 0, 20.0f}, {1, 10, 128, 5.0f}, {1, 10, 64, 5.0f}, {1, 1, 128, 1.0f},
                          {0, 10, 0, 0.0f},  {1, 0, 0, 0.0f},    {1, -3, 0, 0.0f}};
    for (const Case& k : cases) {
        sStrokeParams s;
        s.mode = k.mode, s.width = k.width, s.joinStyle = k.join;
        EXPECT_FLOAT_EQ(s.Outset(), k.outset) << k.mode << " " << k.width << " " << k.join;
    }
}

TEST(ShapesLayer, SolidRectangleCoverageIsTheExactArea)
{
    DocTest::ensureApp();
    auto layer = makeLayer(rectPath(0, 0, 100, 50), 10.5, 20.25);
    Record& d = *layer->GetData();
    d.fill.color = DataStorage::ColorExchange(QColor(255, 0, 0));
    d.Render(ISize(200, 100), nullptr, nullptr);
    const Compare c = compareAlpha(*layer, 200, 100, [](double x, double y) { return overlap(x, y, 10.5, 20.25, 110.5, 70.25); });
    EXPECT_LE(c.maxError, 2.5 / 255);
    EXPECT_NEAR(c.areaLayer, 5000.0, 5.0);
    // The colour reaches the plane where it is covered.
    const std::vector<uint8_t> red = channelOf(layer->GetPixelPlane(), DataStorage::ChannelIds::Red);
    const IPoint o = layer->GetPixelOffset();
    EXPECT_EQ(red[size_t(40 - o.y) * size_t(layer->GetPixelPlane().width()) + size_t(50 - o.x)], 255);
}

TEST(ShapesLayer, EllipseAndOpacityAgainstSampledArea)
{
    DocTest::ensureApp();
    auto layer = makeLayer(ellipsePath(0, 0, 40, 25), 70.3, 45.7);
    Record& d = *layer->GetData();
    d.fill.gradientParams.opacity = 50;
    d.Render(ISize(120, 80), nullptr, nullptr);
    const double cx = 70.3, cy = 45.7;
    const Compare c = compareAlpha(*layer, 120, 80, [&](double x, double y) {
        return 0.5 * sampled(x, y, [&](double u, double v) {
                   return (u - cx) * (u - cx) / 1600.0 + (v - cy) * (v - cy) / 625.0 <= 1.0;
               });
    });
    // The cubic ellipse stays within 0.03 % of the radius of the true one.
    EXPECT_LE(c.maxError, 0.5 * 0.08);
    EXPECT_LE(c.meanError, 0.002);
    EXPECT_NEAR(c.areaLayer, 0.5 * M_PI * 40 * 25, 0.5 * M_PI * 40 * 25 * 0.005);
}

TEST(ShapesLayer, StrokeOnlyRectangleIsTheFrameArea)
{
    DocTest::ensureApp();
    VPath::ptr_t p = rectPath(0, 0, 60, 40);
    SharedPtr<ShapesLayer> layer(new ShapesLayer);
    Record::ptr_t d(new Record);
    d->paths->push_back(p);
    d->fill.mode = 0;
    d->stroke.mode = 1;
    d->stroke.width = 4;
    d->stroke.joinStyle = 0;  // miter: the frame's corners are square
    d->originX = 20, d->originY = 15;
    layer->SetDataHolder(d);
    XFormUtils::XFormParams none;
    none.Reset();
    none.originX = 1;  // keep the origin
    d->UpdatePlacement(*layer, none);
    EXPECT_EQ(layer->GetPosition(), DPoint(20 - 8, 15 - 8));  // outset 4 x 2
    d->Render(ISize(120, 90), nullptr, nullptr);
    const Compare c = compareAlpha(*layer, 120, 90, [](double x, double y) {
        return overlap(x, y, 18, 13, 82, 57) - overlap(x, y, 22, 17, 78, 53);
    });
    EXPECT_LE(c.maxError, 3.0 / 255);
    EXPECT_NEAR(c.areaLayer, 64 * 44 - 56 * 36, 4.0);
}

// The stroke drawn by QPainter straight into the document, against the layer's render, for
// outsets with a half pixel (odd widths with round or bevel joins) and whole ones, at several
// fractions of the origin: no side of the stroke may be cut off by the layer's plane.
TEST(ShapesLayer, StrokesReachTheirFullWidthWhereverTheShapeSits)
{
    DocTest::ensureApp();
    struct Case
    {
        int width;
        int join;
    };
    const Case cases[] = {{3, Qt::RoundJoin}, {3, Qt::BevelJoin}, {5, Qt::RoundJoin}, {7, Qt::BevelJoin},
                          {2, Qt::RoundJoin}, {4, Qt::MiterJoin}, {1, Qt::RoundJoin}};
    const ISize doc(120, 90);
    for (const Case& k : cases)
        for (double fx : {0.0, 0.25, 0.5, 0.75})
            for (double fy : {0.0, 0.5}) {
                SCOPED_TRACE(testing::Message() << "width " << k.width << " join " << k.join << " at +" << fx
                                                << ",+" << fy);
                SharedPtr<ShapesLayer> layer(new ShapesLayer);
                Record::ptr_t d(new Record);
                d->paths->push_back(rectPath(0, 0, 60, 40));
                d->plane = DataStorage::PixelPlane(kRGBA, DataStorage::ChannelU8, ISize(0, 0));
                d->fill.mode = 0;
                d->stroke.mode = 1;
                d->stroke.width = k.width;
                d->stroke.joinStyle = k.join;
                d->originX = 20 + fx, d->originY = 15 + fy;
                layer->SetDataHolder(d);
                XFormUtils::XFormParams none;
                none.Reset();
                none.originX = 1;  // keep the origin
                d->UpdatePlacement(*layer, none);
                d->Render(doc, nullptr, nullptr);

                QImage oracle(doc.width, doc.height, QImage::Format_ARGB32);
                oracle.fill(Qt::transparent);
                {
                    QPainter painter(&oracle);
                    painter.setRenderHint(QPainter::Antialiasing);
                    QPen pen(Qt::black);
                    pen.setWidthF(k.width);
                    pen.setJoinStyle(Qt::PenJoinStyle(k.join));
                    pen.setMiterLimit(2.0);
                    painter.strokePath(d->paths->GetCache().path.translated(20 + fx, 15 + fy), pen);
                }
                const Compare c = compareAlpha(*layer, doc.width, doc.height,
                                               [&](double x, double y) { return qAlpha(oracle.pixel(int(x), int(y))) / 255.0; });
                // Round joins may be anti-aliased a little differently; a cut-off side differs by
                // whole pixels.
                EXPECT_LE(c.maxError, 16.0 / 255);
                EXPECT_NEAR(c.areaLayer, c.areaOracle, 2.0);
            }
}

TEST(ShapesLayer, RotationAccumulatesAndTheRenderIsTheTurnedPolygon)
{
    DocTest::ensureApp();
    auto layer = makeLayer(rectPath(0, 0, 80, 40), 60, 60);
    Record& d = *layer->GetData();
    d.angle = 15.0f;
    d.Render(ISize(200, 200), nullptr, nullptr);
    const XFormUtils::XFormParams source = d.GetXForm(false);

    // A pure rotation by 30 degrees about the placed box's centre.
    XFormUtils::XFormParams t;
    t.Reset();
    t.angle = 30.0f;
    const DRect placed = source.MapRect(DRect(0, 0, source.sizeX, source.sizeY));
    t.SetBox(DPoint(placed.left, placed.top), DPoint(placed.width(), placed.height()));
    SharedPtr<ShapesLayer> moved(layer->Clone());
    moved->Transform(*layer, t, ISize(200, 200), nullptr, 0, nullptr);
    const Record& m = *moved->GetData();
    EXPECT_FLOAT_EQ(m.angle, 45.0f);
    EXPECT_EQ(m.scaleX, 1.0);
    EXPECT_EQ(m.shearY, 0.0);
    EXPECT_NE(moved->GetData().get(), layer->GetData().get());
    EXPECT_FLOAT_EQ(layer->GetData()->angle, 15.0f);  // the source keeps its record

    // The oracle: the path's corners through the new placement.
    const XFormUtils::XFormParams P = m.GetXForm(false);
    std::vector<DPoint> poly = {P.Map(DPoint(0, 0)), P.Map(DPoint(80, 0)), P.Map(DPoint(80, 40)), P.Map(DPoint(0, 40))};
    const Compare c = compareAlpha(*moved, 200, 200, [&](double x, double y) {
        return sampled(x, y, [&](double u, double v) { return insidePolygon(poly, u, v); });
    });
    EXPECT_LE(c.maxError, 0.08);
    EXPECT_LE(c.meanError, 0.002);
    EXPECT_NEAR(c.areaLayer, 3200.0, 8.0);
}

TEST(ShapesLayer, PlaneSizeKeptWhenItWastesLittle)
{
    DocTest::ensureApp();
    struct Case { int first, second; ISize plane; };
    // 512 kept for 450 (ratio 1.29); 448 for 400 (1.64 is not below 1.6).
    const Case cases[] = {{512, 450, ISize(512, 512)}, {512, 400, ISize(448, 448)}};
    for (const Case& k : cases) {
        auto layer = makeLayer(rectPath(0, 0, k.first, k.first), 0, 0);
        Record& d = *layer->GetData();
        d.Render(ISize(600, 600), nullptr, nullptr);
        ASSERT_EQ(d.plane.size(), ISize(k.first, k.first));
        d.paths->clear();
        d.paths->push_back(rectPath(0, 0, k.second, k.second));
        std::vector<IRect> changed;
        d.Render(ISize(600, 600), nullptr, &changed);
        EXPECT_EQ(d.plane.size(), k.plane) << k.second;
        // Whatever the old content covered beyond the new one is transparent now.
        const std::vector<uint8_t> a = channelOf(d.plane, DataStorage::ChannelIds::Alpha);
        for (int y = 0; y < d.plane.height(); ++y)
            for (int x = 0; x < d.plane.width(); ++x)
                ASSERT_EQ(a[size_t(y) * size_t(d.plane.width()) + size_t(x)], x < k.second && y < k.second ? 255 : 0);
    }
    auto wide = makeLayer(rectPath(0, 0, 600, 300), 0, 0);
    wide->GetData()->Render(ISize(600, 300), nullptr, nullptr);
    EXPECT_EQ(wide->GetData()->plane.size(), ISize(640, 320));
}

TEST(ShapesLayer, LargeContentIsPaintedInTiles)
{
    DocTest::ensureApp();
    auto layer = makeLayer(rectPath(0, 0, 5000, 3000), 0, 0);
    std::vector<IRect> changed;
    layer->GetData()->Render(ISize(5000, 3000), nullptr, &changed);
    int painted = 0;
    for (const IRect& r : changed)
        if (r.left < 5000 && r.top < 3000) {
            ++painted;
            EXPECT_LE(r.width(), 2048);
            EXPECT_LE(r.height(), 2048);
        }
    EXPECT_EQ(painted, 6);
    const std::vector<uint8_t> a = channelOf(layer->GetPixelPlane(), DataStorage::ChannelIds::Alpha);
    EXPECT_EQ(a[size_t(2999) * size_t(layer->GetPixelPlane().width()) + 4999], 255);
    EXPECT_EQ(a[size_t(2048) * size_t(layer->GetPixelPlane().width()) + 2048], 255);
}

// A star of straight edges at every slope, centred in a w x h box.
VPath::ptr_t starPath(double w, double h)
{
    VPath::ptr_t p(new VPath);
    for (int i = 0; i < 14; ++i) {
        const double a = i * M_PI / 7 + 0.1, r = i % 2 ? 0.35 : 0.5;
        const DPoint q(w / 2 + r * w * std::cos(a), h / 2 + r * h * std::sin(a));
        if (i == 0)
            p->MoveTo(q.x, q.y);
        else
            p->LineTo(q.x, q.y);
    }
    p->SetWindingFill(false);
    return p;
}

// A case of the render comparisons: a star or an ellipse, its fill and stroke.
struct PaintedShape
{
    const char* name;
    bool star;
    uint32_t fill;    // 0 none, 1 solid, 2 gradient
    int strokeWidth;  // 0: no stroke
    int penStyle;
};

// A fill (0 none, 1 solid, 2 gradient without dither) and a stroke of the width (0: none) in the
// pen style, in fixed colours.
void setTestPaint(sFillParams& fill, sStrokeParams& stroke, uint32_t fillMode, int strokeWidth, int penStyle)
{
    fill.mode = fillMode;
    fill.color = DataStorage::ColorExchange(QColor(200, 40, 90));
    fill.gradientParams.dither = 0;
    stroke.mode = strokeWidth > 0;
    stroke.width = strokeWidth;
    stroke.penStyle = uint32_t(penStyle);
    stroke.dashPattern = {7.0f, 3.0f, 1.0f};
    stroke.color = DataStorage::ColorExchange(QColor(10, 220, 30));
    stroke.opacity = 70;
}

// The tiles of a large shape are painted side by side on the job pool: every channel's bytes are
// those of the same render with the tiles painted one after another on the caller.
TEST(ShapesLayer, TilesPaintedSideBySideMatchTheTilesInTurn)
{
    DocTest::ensureApp();
    struct Case : PaintedShape
    {
        ISize size;
    };
    const Case cases[] = {
        {{"solid ellipse", false, 1, 0, 1}, ISize(4000, 3000)},
        {{"gradient ellipse, stroked", false, 2, 9, 1}, ISize(4300, 2100)},
        {{"solid star, dashed stroke", true, 1, 5, 6}, ISize(2500, 4200)},
        {{"stroked star", true, 0, 3, 1}, ISize(2100, 2100)},
        {{"gradient star", true, 2, 0, 1}, ISize(3000, 2500)},
        {{"small ellipse, stroked", false, 1, 2, 1}, ISize(300, 200)},
    };
    for (const Case& k : cases) {
        const auto render = [&](bool inTurn) {
            const double w = k.size.width - 2.0 * k.strokeWidth - 4, h = k.size.height - 2.0 * k.strokeWidth - 4;
            auto layer = makeLayer(k.star ? starPath(w, h) : ellipsePath(w / 2, h / 2, w / 2, h / 2), 1.3, 2.6);
            Record& d = *layer->GetData();
            setTestPaint(d.fill, d.stroke, k.fill, k.strokeWidth, k.penStyle);
            BufferMgr buffers;
            if (inTurn) {
                JobsPool::InlineScope oneThread;
                d.Render(k.size, &buffers, nullptr);
            } else {
                d.Render(k.size, &buffers, nullptr);
            }
            return d.plane;
        };
        const DataStorage::PixelPlane inTurn = render(true), sideBySide = render(false);
        ASSERT_EQ(inTurn.size(), sideBySide.size()) << k.name;
        for (int id : {DataStorage::ChannelIds::Red, DataStorage::ChannelIds::Green, DataStorage::ChannelIds::Blue,
                       DataStorage::ChannelIds::Alpha}) {
            const std::vector<uint8_t> a = channelOf(inTurn, id), b = channelOf(sideBySide, id);
            EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0) << k.name << " channel " << id;
        }
        const std::vector<uint8_t> alpha = channelOf(inTurn, DataStorage::ChannelIds::Alpha);
        EXPECT_GT(alpha.size() - size_t(std::count(alpha.begin(), alpha.end(), 0)), 0u) << k.name;  // painted
    }
}

// A tile is painted in pieces, each in an image of its own with its own transform: the bytes of
// every channel are those of the tiles painted whole, for aligned and unaligned pieces, turned,
// fractionally placed and projected outlines, antialiased fills, strokes and gradients, 8 and
// 16-bit planes.
TEST(ShapesLayer, PiecesPaintTheBytesOfWholeTiles)
{
    DocTest::ensureApp();
    struct Case : PaintedShape
    {
        double turn;  // radians
        DataStorage::ChannelType type;
        ISize size;
        double perspective = 0;  // the projective terms of the matrix
    };
    const Case cases[] = {
        {{"solid ellipse", false, 1, 0, 1}, 0.0, DataStorage::ChannelU8, ISize(2600, 2300)},
        {{"turned star, dashed stroke", true, 1, 5, 6}, 0.4, DataStorage::ChannelU8, ISize(2300, 2100)},
        {{"gradient ellipse, stroked, 16-bit", false, 2, 7, 1}, 0.0, DataStorage::ChannelU16, ISize(2200, 1300)},
        {{"turned solid star, 16-bit", true, 1, 0, 1}, -1.1, DataStorage::ChannelU16, ISize(1500, 1700)},
        {{"stroked star", true, 0, 3, 1}, 0.2, DataStorage::ChannelU8, ISize(900, 700)},
        {{"small ellipse", false, 1, 2, 1}, 0.0, DataStorage::ChannelU8, ISize(300, 200)},
        {{"star in perspective, stroked", true, 1, 4, 1}, 0.3, DataStorage::ChannelU8, ISize(1900, 1600), 2e-5},
    };
    for (const Case& k : cases) {
        VPaths paths;
        const double w = k.size.width * 0.8, h = k.size.height * 0.8;
        paths.push_back(k.star ? starPath(w, h) : ellipsePath(w / 2, h / 2, w / 2, h / 2));
        VectorRenderJob job;
        job.path = paths.GetCache().path;
        const double c = std::cos(k.turn), sn = std::sin(k.turn);
        // Turned about the box centre, which lands near the content's centre, 0.37 / 0.61 px off.
        const double cx = w / 2, cy = h / 2, tx = k.size.width / 2.0 + 0.37, ty = k.size.height / 2.0 + 0.61;
        job.matrix = DAffineTransform(c, sn, k.perspective, -sn, c, k.perspective / 2, tx - (cx * c - cy * sn),
                                      ty - (cx * sn + cy * c), 1);
        job.perspective = k.perspective != 0;
        job.width = k.size.width;
        job.height = k.size.height;
        job.documentSize = k.size;
        setTestPaint(job.fill, job.stroke, k.fill, k.strokeWidth, k.penStyle);
        const auto render = [&](int pieceSide) {
            job.pieceSide = pieceSide;
            DataStorage::PixelPlane plane(kRGBA, k.type, ISize(0, 0));
            BufferMgr buffers;
            RenderVectorContent(plane, job, &buffers, nullptr);
            return plane;
        };
        const DataStorage::PixelPlane whole = render(1 << 20);
        for (int side : {0, 200}) {
            const DataStorage::PixelPlane pieces = render(side);
            ASSERT_EQ(whole.size(), pieces.size()) << k.name;
            for (int id : {DataStorage::ChannelIds::Red, DataStorage::ChannelIds::Green, DataStorage::ChannelIds::Blue,
                           DataStorage::ChannelIds::Alpha}) {
                const DataStorage::PixelFormat f(1u << id, k.type);
                const size_t bytes = size_t(whole.width()) * size_t(whole.height()) * size_t(f.pixelSize());
                std::vector<uint8_t> a(bytes), b(bytes);
                DataStorage::tGetData(whole, whole.rect(), a.data(), 0, f);
                DataStorage::tGetData(pieces, pieces.rect(), b.data(), 0, f);
                EXPECT_EQ(std::memcmp(a.data(), b.data(), bytes), 0) << k.name << " side " << side << " channel " << id;
            }
        }
        const std::vector<uint8_t> alpha = channelOf(whole, DataStorage::ChannelIds::Alpha);
        const size_t clear = size_t(std::count(alpha.begin(), alpha.end(), 0));
        EXPECT_GT(alpha.size() - clear, alpha.size() / 200) << k.name;  // painted
        EXPECT_GT(clear, 0u) << k.name;                                // and not everywhere
    }
}

// Dash lengths from a damaged file: one that is no number or below zero draws as a dash of
// nothing, an endless one as a dash longer than the path (one that was no number never finished).
TEST(ShapesLayer, DashLengthsThatAreNoNumberOrBelowZeroDrawAsNothingAndEndlessOnesAsLongest)
{
    DocTest::ensureApp();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<float> damaged, sound;
    };
    const Case cases[] = {
        {"no number", {nan, 3, 1, 2}, {0, 3, 1, 2}},
        {"below zero", {-5, 3, 1, 2}, {0, 3, 1, 2}},
        {"no number in a gap", {4, nan}, {4, 0}},
        {"endless", {inf, 3}, {1e30f, 3}},
    };
    const ISize size(700, 500);
    const auto render = [&](const std::vector<float>& dashes) {
        auto layer = makeLayer(starPath(600, 400), 20, 30);
        Record& d = *layer->GetData();
        setTestPaint(d.fill, d.stroke, 0, 4, 6);
        d.stroke.dashPattern = dashes;
        d.Render(size, nullptr, nullptr);
        return channelOf(d.plane, DataStorage::ChannelIds::Alpha);
    };
    for (const Case& k : cases) {
        const std::vector<uint8_t> damaged = render(k.damaged), sound = render(k.sound);
        ASSERT_EQ(damaged.size(), sound.size()) << k.name;
        EXPECT_EQ(std::memcmp(damaged.data(), sound.data(), damaged.size()), 0) << k.name;
        EXPECT_GT(damaged.size() - size_t(std::count(damaged.begin(), damaged.end(), 0)), 1000u) << k.name;
    }
}

TEST(ShapesLayer, EmptyShapeOrInvisiblePaintClearsThePlane)
{
    DocTest::ensureApp();
    auto layer = makeLayer(rectPath(0, 0, 30, 30), 5, 5);
    Record& d = *layer->GetData();
    d.Render(ISize(64, 64), nullptr, nullptr);
    // Fill mode 1 with opacity 0 and no stroke behaves as an empty shape.
    d.fill.gradientParams.opacity = 0;
    std::vector<IRect> changed;
    d.Render(ISize(64, 64), nullptr, &changed);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], d.plane.rect());
    for (uint8_t v : channelOf(d.plane, DataStorage::ChannelIds::Alpha))
        ASSERT_EQ(v, 0);
    d.paths->clear();
    const XFormUtils::XFormParams x = d.GetXForm(false);
    EXPECT_EQ(x.sizeX, 0.0);
    EXPECT_EQ(DPoint(x.originX, x.originY), DPoint(d.originX, d.originY));
}

TEST(ShapesLayer, AShapePlacedBeyondAnyPixelDrawsNothing)
{
    // As an SVG rectangle at x = -1e300 or moved by -3e9 arrives: its position is held at the
    // limit and drawing it leaves the plane empty.
    DocTest::ensureApp();
    for (const double at : {-1e300, -3e9, 1e300}) {
        SCOPED_TRACE(at);
        auto layer = makeLayer(rectPath(0, 0, 10, 10), at, 0);
        Record& d = *layer->GetData();
        d.Render(ISize(100, 100), nullptr, nullptr);
        const IPoint o = layer->GetPixelOffset();
        EXPECT_EQ(o.x, at < 0 ? -(1 << 28) : 1 << 28);
        for (uint8_t v : channelOf(d.plane, DataStorage::ChannelIds::Alpha))
            ASSERT_EQ(v, 0);
    }
}

TEST(ShapesLayer, LinearGradientFollowsTheFormula)
{
    DocTest::ensureApp();
    auto layer = makeLayer(rectPath(0, 0, 101, 20), 0, 0);
    Record& d = *layer->GetData();
    d.fill.mode = 2;
    d.fill.gradientParams.dither = 0;
    d.fill.gradient.smooth = 0;  // a straight blend
    d.Render(ISize(128, 64), nullptr, nullptr);
    const std::vector<uint8_t> g = channelOf(d.plane, DataStorage::ChannelIds::Green);
    const std::vector<uint8_t> a = channelOf(d.plane, DataStorage::ChannelIds::Alpha);
    const int w = d.plane.width();
    for (int x = 0; x < 101; ++x) {
        // Linear, angle 0: from the left edge of the covered area (t = 0) to the right one (t = 1).
        const double t = x / 101.0;
        EXPECT_NEAR(g[size_t(10) * size_t(w) + size_t(x)], 255.0 * t, 1.0) << x;
        EXPECT_EQ(a[size_t(10) * size_t(w) + size_t(x)], 255);
    }
    EXPECT_EQ(a[size_t(30) * size_t(w) + 10], 0);
}

TEST(ShapesLayer, FillCacheKeepsEachAlignmentsGradient)
{
    DocTest::ensureApp();
    BufferMgr buffers;
    auto layer = makeLayer(rectPath(0, 0, 50, 30), 7, 9);
    Record& d = *layer->GetData();
    d.fill.mode = 2;
    d.stroke.mode = 1;
    d.stroke.width = 2;
    layer->SetPosition(d.originX - d.StrokeOutset(), d.originY - d.StrokeOutset());
    d.Render(ISize(100, 100), &buffers, nullptr);
    auto cache = Private::GetShapesFillCache(buffers);
    EXPECT_EQ(cache->gradientRenders, 1);
    d.fill.alignWithLayer = 0;
    d.Render(ISize(100, 100), &buffers, nullptr);
    EXPECT_EQ(cache->gradientRenders, 2);
    d.fill.alignWithLayer = 1;
    d.Render(ISize(100, 100), &buffers, nullptr);
    EXPECT_EQ(cache->gradientRenders, 2);
    // Only the stroke colour: the stroke plane is refilled, the gradient stays.
    d.stroke.color = DataStorage::ColorExchange(QColor(0, 0, 255));
    d.Render(ISize(100, 100), &buffers, nullptr);
    EXPECT_EQ(cache->gradientRenders, 2);
    EXPECT_TRUE(SameColor(cache->strokeColor, d.stroke.color));
    // The stroke lies over the gradient: blue on the outline's edge.
    const std::vector<uint8_t> b = channelOf(d.plane, DataStorage::ChannelIds::Blue);
    const std::vector<uint8_t> r = channelOf(d.plane, DataStorage::ChannelIds::Red);
    const IPoint o = layer->GetPixelOffset();
    const size_t at = size_t(20 - o.y) * size_t(d.plane.width()) + size_t(7 - o.x);  // on the left edge
    EXPECT_GT(b[at], 200);
    EXPECT_LT(r[at], 60);
}

TEST(ShapesLayer, TranslateMovesWithoutRenderingUnlessTheGradientIsAnchored)
{
    DocTest::ensureApp();
    auto layer = makeLayer(rectPath(0, 0, 40, 10), 10, 10);
    layer->GetData()->Render(ISize(100, 40), nullptr, nullptr);
    SharedPtr<ShapesLayer> copy(layer->Clone());
    const DataStorage::DataChannel* before = copy->GetPixelPlane().channel(DataStorage::ChannelIds::Alpha);
    copy->Translate(DPoint(10, 0), ISize(100, 40), nullptr);
    EXPECT_EQ(copy->GetPosition(), DPoint(20, 10));
    EXPECT_EQ(copy->GetData()->originX, 20.0);
    EXPECT_EQ(layer->GetData()->originX, 10.0);  // the original's record is untouched
    EXPECT_EQ(copy->GetPixelPlane().channel(DataStorage::ChannelIds::Alpha), before);

    // A document-anchored gradient is sampled 10 pixels further on.
    Record& d = *layer->GetData();
    d.fill.mode = 2;
    d.fill.alignWithLayer = 0;
    d.fill.gradientParams.dither = 0;
    d.fill.gradient.smooth = 0;
    d.Render(ISize(100, 40), nullptr, nullptr);
    const auto greenAt = [](ShapesLayer& l, int docX) {
        const std::vector<uint8_t> g = channelOf(l.GetPixelPlane(), DataStorage::ChannelIds::Green);
        const IPoint o = l.GetPixelOffset();
        return g[size_t(15 - o.y) * size_t(l.GetPixelPlane().width()) + size_t(docX - o.x)];
    };
    const int left = greenAt(*layer, 12);
    EXPECT_NEAR(left, 255.0 * 12 / 100, 1.0);
    SharedPtr<ShapesLayer> moved(layer->Clone());
    moved->Translate(DPoint(10, 0), ISize(100, 40), nullptr);
    EXPECT_NEAR(greenAt(*moved, 22), 255.0 * 22 / 100, 1.0);
    EXPECT_EQ(greenAt(*layer, 12), left);
}

TEST(ShapesLayer, DirectTransformOptionZeroCountsAsAbsent)
{
    DocTest::ensureApp();
    auto layer = makeLayer(rectPath(0, 0, 20, 20), 10, 10);
    layer->GetData()->angle = 10.0f;
    BufferMgr buffers;
    GetOptionBlock(buffers.Options(), QStringLiteral("DirectXForm"), 1, true)[0] = 0;
    XFormUtils::XFormParams t;
    t.Reset();
    t.angle = 5.0f;
    t.SetBox(DPoint(5, 5), DPoint(30, 30));
    SharedPtr<ShapesLayer> moved(layer->Clone());
    moved->Transform(*layer, t, ISize(64, 64), &buffers, 0, nullptr);
    EXPECT_FLOAT_EQ(moved->GetData()->angle, 15.0f);  // accumulated, not copied
    GetOptionBlock(buffers.Options(), QStringLiteral("DirectXForm"), 1, true)[0] = 1;
    SharedPtr<ShapesLayer> direct(layer->Clone());
    direct->Transform(*layer, t, ISize(64, 64), &buffers, 0, nullptr);
    EXPECT_FLOAT_EQ(direct->GetData()->angle, 5.0f);
    // No box: nothing happens.
    XFormUtils::XFormParams none;
    none.Reset();
    SharedPtr<ShapesLayer> same(layer->Clone());
    same->Transform(*layer, none, ISize(64, 64), &buffers, 0, nullptr);
    EXPECT_EQ(same->GetData().get(), layer->GetData().get());
}

TEST(ShapesLayer, ValidationConvertsThePlaneInAPrivateRecord)
{
    DocTest::ensureApp();
    auto layer = makeLayer(rectPath(0, 0, 20, 20), 4, 4);
    layer->GetData()->Render(ISize(64, 64), nullptr, nullptr);
    DocumentData doc;
    doc.SetSize(64, 64);
    doc.SetChannelSet(0x201C);
    doc.SetSampleType(DataStorage::ChannelU16);
    SharedPtr<ShapesLayer> copy(layer->Clone());
    copy->UpdateThumbnail(doc, 0);
    EXPECT_EQ(copy->GetPixelPlane().commonType(), DataStorage::ChannelU16);
    EXPECT_EQ(layer->GetPixelPlane().commonType(), DataStorage::ChannelU8);
    const std::vector<uint8_t> a = channelOf(copy->GetPixelPlane(), DataStorage::ChannelIds::Alpha);
    EXPECT_EQ(a[size_t(10) * size_t(copy->GetPixelPlane().width()) + 10], 255);
    copy->CalcBounds(nullptr);
    EXPECT_EQ(copy->GetBounds(), IRect(0, 0, 20, 20));
}

TEST(ShapesLayer, TheSceneGraphCompositesTheRenderedShape)
{
    DocTest::ensureApp();
    DocumentData::ptr_t doc = SceneTest::newDocument(64, 64, 0x1C, DataStorage::ChannelU8);
    auto layer = makeLayer(rectPath(0, 0, 20, 12), 10, 30);
    layer->SetChannels(0x201C);
    layer->SetCombiner(SceneTest::blend(2));
    layer->GetData()->fill.color = DataStorage::ColorExchange(QColor(255, 0, 0));
    layer->GetData()->Render(ISize(64, 64), nullptr, nullptr);
    SceneTest::add(doc, Layer::ptr_t(layer));
    SceneTest::Graph graph;
    const DataStorage::PixelPlane& composite = graph.run(doc);
    const std::vector<uint8_t> red = channelOf(composite, DataStorage::ChannelIds::Red);
    const std::vector<uint8_t> alpha = channelOf(composite, DataStorage::ChannelIds::Alpha);
    const int w = composite.width();
    EXPECT_EQ(red[size_t(35) * size_t(w) + 15], 255);
    EXPECT_EQ(alpha[size_t(35) * size_t(w) + 15], 255);
    EXPECT_EQ(alpha[size_t(5) * size_t(w) + 5], 0);
    EXPECT_EQ(alpha[size_t(35) * size_t(w) + 31], 0);
}

TEST(ShapesLayer, ScaleIsDecomposedAndTheRenderCoversTheScaledBox)
{
    DocTest::ensureApp();
    auto layer = makeLayer(rectPath(0, 0, 30, 20), 10, 10);
    layer->GetData()->Render(ISize(128, 96), nullptr, nullptr);
    const XFormUtils::XFormParams source = layer->GetData()->GetXForm(false);
    XFormUtils::XFormParams t;
    t.Reset();
    t.scaleX = 2.0;
    t.scaleY = 1.5;
    t.SetBox(DPoint(source.originX, source.originY), DPoint(source.sizeX, source.sizeY));
    SharedPtr<ShapesLayer> scaled(layer->Clone());
    scaled->Transform(*layer, t, ISize(128, 96), nullptr, 0, nullptr);
    const Record& d = *scaled->GetData();
    EXPECT_NEAR(d.scaleX, 2.0, 1e-9);
    EXPECT_NEAR(d.scaleY, 1.5, 1e-9);
    EXPECT_NEAR(d.shearX, 0.0, 1e-9);
    // The tool's box keeps its top-left corner: 60 x 30 from (10, 10).
    EXPECT_NEAR(d.originX, 10.0, 1e-9);
    EXPECT_NEAR(d.originY, 10.0, 1e-9);
    const Compare c = compareAlpha(*scaled, 128, 96, [](double x, double y) { return overlap(x, y, 10, 10, 70, 40); });
    EXPECT_LE(c.maxError, 2.5 / 255);
    EXPECT_NEAR(c.areaLayer, 60.0 * 30.0, 3.0);
}

// ---- Renders deferred to the first use of the pixels

namespace {

// The same shape twice: one layer rendered at once, one left to render when asked.
struct EagerAndDeferred
{
    SharedPtr<ShapesLayer> eager, deferred;
};

EagerAndDeferred twins(const std::function<SharedPtr<ShapesLayer>()>& make, const ISize& document)
{
    EagerAndDeferred t{make(), make()};
    t.eager->GetData()->Render(document, nullptr, nullptr);
    t.deferred->GetData()->DeferRender(document);
    return t;
}

bool sameRender(const DataStorage::PixelPlane& a, const DataStorage::PixelPlane& b, std::string* where)
{
    return a.size() == b.size() && a.channelMask(DataStorage::ChannelMasks::AllIds) == b.channelMask(DataStorage::ChannelMasks::AllIds) &&
           SceneTest::samePixels(a, b, kRGBA, where);
}

// Shapes that take every path of a render: a fractional solid rectangle, a stroked ellipse, a
// turned polygon with a layer-aligned gradient, a document-anchored gradient and a dithered one
// (its noise belongs to the pixel, so every render of it is alike).
std::vector<std::pair<const char*, std::function<SharedPtr<ShapesLayer>()>>> shapeTable()
{
    return {
        {"solid", [] { return makeLayer(rectPath(0, 0, 12, 9), 10.4, 20.7); }},
        {"stroked ellipse",
         [] {
             auto l = makeLayer(ellipsePath(20, 15, 20, 15), 30.25, 8.5);
             Record& d = *l->GetData();
             d.stroke.mode = 1, d.stroke.width = 3, d.stroke.joinStyle = 128;
             d.stroke.color = DataStorage::ColorExchange(QColor(0, 0, 255));
             d.fill.color = DataStorage::ColorExchange(QColor(200, 40, 10));
             d.UpdatePlacement(*l, l->GetData()->GetXForm(false));
             return l;
         }},
        {"turned gradient",
         [] {
             auto l = makeLayer(rectPath(0, 0, 50, 20), 40, 60);
             Record& d = *l->GetData();
             d.angle = 30.0f;
             d.fill.mode = 2, d.fill.gradientParams.dither = 0;
             return l;
         }},
        {"anchored gradient",
         [] {
             auto l = makeLayer(rectPath(0, 0, 70, 30), 5.5, 90.5);
             Record& d = *l->GetData();
             d.fill.mode = 2, d.fill.alignWithLayer = 0, d.fill.gradientParams.dither = 0;
             d.stroke.mode = 1, d.stroke.width = 2;
             return l;
         }},
        {"dithered gradient",
         [] {
             auto l = makeLayer(ellipsePath(40, 25, 40, 25), 12, 7);
             Record& d = *l->GetData();
             d.fill.mode = 2, d.fill.gradientParams.dither = 1;
             return l;
         }},
    };
}

} // namespace

TEST(ShapesLayer, ADeferredRenderMakesTheEagerPixelsWhenFirstAsked)
{
    DocTest::ensureApp();
    const ISize doc(160, 140);
    for (const auto& [name, make] : shapeTable()) {
        SCOPED_TRACE(name);
        const EagerAndDeferred t = twins(make, doc);
        ShapesLayer& lazy = *t.deferred;
        IRect reach;
        ASSERT_TRUE(lazy.PixelsDeferred(&reach));
        const IPoint at = t.eager->GetPixelOffset();
        const DataStorage::PixelPlane& eager = t.eager->GetPixelPlane();
        EXPECT_EQ(reach, IRect(at.x, at.y, at.x + eager.width(), at.y + eager.height()));
        EXPECT_EQ(lazy.StoredPixelPlane().width(), 0);  // nothing but the vector data yet

        // A transient render leaves the layer as it was.
        DataStorage::PixelPlane once;
        ASSERT_TRUE(lazy.RenderTransient(once));
        std::string where;
        EXPECT_TRUE(sameRender(once, eager, &where)) << where;
        EXPECT_TRUE(lazy.PixelsDeferred(nullptr));

        EXPECT_TRUE(sameRender(lazy.GetPixelPlane(), eager, &where)) << where;
        EXPECT_FALSE(lazy.PixelsDeferred(nullptr));
        EXPECT_FALSE(lazy.RenderTransient(once));
        lazy.CalcBounds(nullptr);
        t.eager->CalcBounds(nullptr);
        EXPECT_EQ(lazy.GetBounds(), t.eager->GetBounds());
    }
}

TEST(ShapesLayer, ADeferredRecordIsRenderedBeforeItIsSharedOrChanged)
{
    DocTest::ensureApp();
    const ISize doc(160, 140);
    const auto make = shapeTable()[0].second;
    std::string where;

    // A move by a fraction keeps the pixels made where the shape was, as with an eager render.
    EagerAndDeferred t = twins(make, doc);
    SharedPtr<ShapesLayer> eagerMoved(t.eager->Clone()), lazyMoved(t.deferred->Clone());
    eagerMoved->Translate(DPoint(0.5, 0.25), doc, nullptr);
    lazyMoved->Translate(DPoint(0.5, 0.25), doc, nullptr);
    EXPECT_EQ(lazyMoved->GetPixelOffset(), eagerMoved->GetPixelOffset());
    EXPECT_TRUE(sameRender(lazyMoved->GetPixelPlane(), eagerMoved->GetPixelPlane(), &where)) << where;
    // The undo state shares the render the detach made.
    EXPECT_FALSE(t.deferred->PixelsDeferred(nullptr));
    EXPECT_TRUE(sameRender(t.deferred->GetPixelPlane(), t.eager->GetPixelPlane(), &where)) << where;

    // A copied record carries the pixels, not a second render to come.
    t = twins(make, doc);
    Record copy(*t.deferred->GetData());
    EXPECT_FALSE(copy.RenderPending());
    EXPECT_FALSE(t.deferred->PixelsDeferred(nullptr));
    EXPECT_TRUE(sameRender(copy.plane, t.eager->GetPixelPlane(), &where)) << where;

    // A document of another sample type converts the pixels rendered in the old one.
    t = twins(make, doc);
    DocumentData d16;
    d16.SetSize(doc.width, doc.height);
    d16.SetChannelSet(kRGBA);
    d16.SetSampleType(DataStorage::ChannelU16);
    t.eager->UpdateThumbnail(d16, 0);
    t.deferred->UpdateThumbnail(d16, 0);
    EXPECT_EQ(t.deferred->GetPixelPlane().commonType(), DataStorage::ChannelU16);
    EXPECT_TRUE(sameRender(t.deferred->GetPixelPlane(), t.eager->GetPixelPlane(), &where)) << where;
}

TEST(ShapesLayer, ThreadsAskingAtOnceGetOneRender)
{
    DocTest::ensureApp();
    const ISize doc(160, 140);
    for (const auto& [name, make] : shapeTable()) {
        SCOPED_TRACE(name);
        const EagerAndDeferred t = twins(make, doc);
        std::vector<const DataStorage::PixelPlane*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] { seen[i] = &t.deferred->GetPixelPlane(); });
        for (std::thread& th : threads)
            th.join();
        std::string where;
        for (const DataStorage::PixelPlane* p : seen) {
            EXPECT_EQ(p, &t.deferred->GetData()->plane);
            EXPECT_TRUE(sameRender(*p, t.eager->GetPixelPlane(), &where)) << where;
        }
    }
}

TEST(ShapesLayer, CompositesOfDeferredShapesEqualThoseOfRenderedOnesAndKeepNoPixels)
{
    DocTest::ensureApp();
    // Enough shapes over several 64-pixel bands, overlapping, some across band edges, some half
    // outside, one covering everything, under several blend modes.
    const ISize size(300, 260);
    const auto build = [&](bool deferred) {
        DocumentData::ptr_t doc = SceneTest::newDocument(size.width, size.height, 0x1C, DataStorage::ChannelU8);
        std::vector<SharedPtr<ShapesLayer>> layers;
        quint32 s = 99;
        const auto next = [&s](int range) {
            s = s * 1664525u + 1013904223u;
            return int((s >> 8) % quint32(range));
        };
        for (int i = 0; i < 120; ++i) {
            const bool big = i == 3;
            auto l = big ? makeLayer(rectPath(0, 0, 300, 260), 0, 0)
                         : makeLayer(i % 3 ? rectPath(0, 0, 12 + next(60), 9 + next(70)) : ellipsePath(0, 0, 9, 14),
                                     next(size.width + 40) - 20 + 0.25 * (i % 4), next(size.height + 40) - 20 + 0.5);
            Record& d = *l->GetData();
            d.fill.color = DataStorage::ColorExchange(QColor(next(256), next(256), next(256)));
            if (i % 5 == 0)
                d.fill.mode = 2, d.fill.alignWithLayer = uint8_t(i % 2), d.fill.gradientParams.dither = 0;
            if (i % 7 == 0)
                d.stroke.mode = 1, d.stroke.width = 1 + next(4);
            d.UpdatePlacement(*l, d.GetXForm(false));
            l->SetChannels(0x201C);
            l->SetCombiner(SceneTest::blend(i % 4 == 1 ? 5 : 2, i % 3 == 2 ? 0.6f : 1.0f));
            if (deferred)
                d.DeferRender(size);
            else
                d.Render(size, nullptr, nullptr);
            SceneTest::add(doc, Layer::ptr_t(l));
            layers.push_back(l);
        }
        return std::make_pair(doc, layers);
    };
    const auto eager = build(false);
    const auto lazy = build(true);
    DataStorage::PixelPlane a, b;
    ASSERT_TRUE(Document::Detail::CompositeDocument(*eager.first, a, nullptr));
    ASSERT_TRUE(Document::Detail::CompositeDocument(*lazy.first, b, nullptr));
    std::string where;
    EXPECT_TRUE(SceneTest::samePixels(a, b, kRGBA, &where)) << where;
    for (const auto& l : lazy.second)
        EXPECT_TRUE(l->PixelsDeferred(nullptr));  // the composite's renders were its own

    SceneTest::Graph ge, gl;
    const DataStorage::PixelPlane& sa = ge.run(eager.first);
    const DataStorage::PixelPlane& sb = gl.run(lazy.first);
    EXPECT_TRUE(SceneTest::samePixels(sa, sb, kRGBA, &where)) << where;
}
