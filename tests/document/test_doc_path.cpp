// Document paths: the placement of a path set, transforms by a tool's placement (rigid and
// scaled, against the point formula of a rotation and scale about the box centre), the direct
// option, normalisation after an edit, and the coverage raster of the placed paths.

#include "document_test_support.h"

#include "document/core/BufferMgr.h"
#include "document/layers/DocPath.h"
#include "document/layers/Layer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Orvex;
using namespace Orvex::Document;
using Orvex::DataStorage::VPath;
using Orvex::DataStorage::VPaths;
using XFormUtils::XFormParams;
using DocTest::polygonPath;

namespace {

// Where a box point b lands when a box of size (w, h) at `origin` is scaled by (sx, sy) and turned
// by `deg` degrees about its centre, the turned box's bounding rectangle starting at `origin`.
DPoint placed(const DPoint& b, double w, double h, const DPoint& origin, double deg, double sx, double sy)
{
    const double t = deg * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
    auto turn = [&](double x, double y) {
        const double px = (x - w / 2) * sx, py = (y - h / 2) * sy;
        return DPoint(px * c - py * s, px * s + py * c);
    };
    double minX = 1e300, minY = 1e300;
    for (DPoint k : {DPoint(0, 0), DPoint(w, 0), DPoint(0, h), DPoint(w, h)}) {
        const DPoint q = turn(k.x, k.y);
        minX = std::min(minX, q.x);
        minY = std::min(minY, q.y);
    }
    const DPoint q = turn(b.x, b.y);
    return DPoint(origin.x + q.x - minX, origin.y + q.y - minY);
}

XFormParams tool(const DPoint& origin, double w, double h, float deg, double sx, double sy)
{
    XFormParams t;
    t.angle = deg;
    t.scaleX = sx;
    t.scaleY = sy;
    t.SetBox(origin, DPoint(w, h));
    return t;
}

const std::vector<DPoint> kRect{{0, 0}, {40, 0}, {40, 20}, {0, 20}};

TEST(DocPath, PlacementOfThePathSet)
{
    DocPath::ptr_t path = polygonPath(kRect, DPoint(10.5, 5.25));
    const XFormParams x = path->GetXForm();
    EXPECT_DOUBLE_EQ(x.sizeX, 40);
    EXPECT_DOUBLE_EQ(x.sizeY, 20);
    for (const DPoint& v : kRect) {
        const DPoint q = x.Map(v);
        EXPECT_NEAR(q.x, v.x + 10.5, 1e-9);
        EXPECT_NEAR(q.y, v.y + 5.25, 1e-9);
    }
    DocPath empty;
    empty.GetDataForEdit()->originX = 3;
    EXPECT_TRUE(empty.GetXForm().matrix.isIdentity()) << "no paths: the identity";
    EXPECT_EQ(empty.GetXForm().originX, 3);
}

TEST(DocPath, TransformMatchesThePointFormula)
{
    struct Case
    {
        float deg;
        double sx, sy;
    } cases[] = {{90.0f, 1, 1}, {-37.5f, 1, 1}, {30.0f, 2.0, 0.5}, {0.0f, 1.5, 3.0}};
    const DPoint origin(10.5, 5.25);
    for (const Case& c : cases) {
        DocPath::ptr_t source = polygonPath(kRect, origin);
        DocPath target(*source);
        const XFormParams t = tool(origin, 40, 20, c.deg, c.sx, c.sy);
        target.Transform(*source, t, nullptr);
        const XFormParams x = target.GetXForm();
        for (const DPoint& v : kRect) {
            const DPoint want = placed(v, 40, 20, origin, c.deg, c.sx, c.sy);
            const DPoint got = x.Map(v);
            EXPECT_NEAR(got.x, want.x, 1e-6) << c.deg << " " << c.sx << " " << v.x << "," << v.y;
            EXPECT_NEAR(got.y, want.y, 1e-6) << c.deg << " " << c.sx << " " << v.x << "," << v.y;
        }
        EXPECT_EQ(source->GetData()->angle, 0.0f) << "the source keeps its placement";
        EXPECT_NE(source->GetData().get(), target.GetData().get());
        EXPECT_EQ(source->GetData()->paths.get(), target.GetData()->paths.get()) << "the path set stays shared";
    }
}

TEST(DocPath, TransformComposesWithAnEarlierOne)
{
    const DPoint origin(0, 0);
    DocPath::ptr_t source = polygonPath(kRect, origin);
    DocPath once(*source);
    once.Transform(*source, tool(origin, 40, 20, 90.0f, 1, 1), nullptr);
    // A second quarter turn of the turned box gives the half turn of the original.
    const XFormParams p = once.GetXForm();
    const DRect box = p.MapRect(DRect(0, 0, 40, 20));
    DocPath twice(once);
    twice.Transform(once, tool(DPoint(box.left, box.top), box.width(), box.height(), 90.0f, 1, 1), nullptr);
    EXPECT_NEAR(twice.GetData()->angle, 180.0f, 1e-4);
    for (const DPoint& v : kRect) {
        const DPoint want = placed(v, 40, 20, origin, 180.0, 1, 1);
        const DPoint got = twice.GetXForm().Map(v);
        EXPECT_NEAR(got.x, want.x, 1e-6);
        EXPECT_NEAR(got.y, want.y, 1e-6);
    }
}

TEST(DocPath, TransformWithoutBoxOrDirect)
{
    DocPath::ptr_t source = polygonPath(kRect, DPoint(2, 3));
    DocPath target(*source);
    XFormParams none;
    none.angle = 45.0f;
    target.Transform(*source, none, nullptr);
    EXPECT_EQ(target.GetData().get(), source->GetData().get()) << "a box without area changes nothing";

    BufferMgr buffers;
    *GetOptionBlock(buffers.Options(), QStringLiteral("DirectXForm"), 1, true) = 1;
    const XFormParams t = tool(DPoint(2, 3), 40, 20, 30.0f, 2.0, 1.0);
    target.Transform(*source, t, &buffers);
    EXPECT_FLOAT_EQ(target.GetData()->angle, 30.0f);
    EXPECT_DOUBLE_EQ(target.GetData()->scaleX, 2.0);
    for (const DPoint& v : kRect) {
        const DPoint want = t.Map(v);
        const DPoint got = target.GetXForm().Map(v);
        EXPECT_NEAR(got.x, want.x, 1e-6);
        EXPECT_NEAR(got.y, want.y, 1e-6);
    }
}

TEST(DocPath, NormalizeMovesPathsToZero)
{
    DocPath::ptr_t path = polygonPath({{5, 7}, {25, 7}, {25, 17}, {5, 17}}, DPoint(0, 0));
    DocPath::DataPtr& d = path->GetDataForEdit();
    XFormParams at;
    at.SetBox(DPoint(100, 50), DPoint(30, 30));
    d->Normalize(at);
    const DRect b = d->paths->GetBounds(true);
    EXPECT_DOUBLE_EQ(b.left, 0);
    EXPECT_DOUBLE_EQ(b.top, 0);
    EXPECT_DOUBLE_EQ(d->originX, 105) << "the corner mapped through the placement";
    EXPECT_DOUBLE_EQ(d->originY, 57);
}

TEST(DocPath, RasterCoversThePlacedPaths)
{
    const DPoint origin(10.5, 5.25);
    DocPath::ptr_t source = polygonPath(kRect, origin);
    DocPath target(*source);
    target.Transform(*source, tool(origin, 40, 20, 90.0f, 1, 1), nullptr);
    const DocPath::sDataHolder& d = *target.GetData();
    ASSERT_GT(d.raster.width(), 0);
    EXPECT_EQ(d.raster.width() % 64, 0);
    EXPECT_EQ(d.raster.height() % 64, 0);
    std::vector<uint8_t> px(size_t(d.raster.width()) * size_t(d.raster.height()));
    DataStorage::getData(d.raster, d.raster.rect(), px.data(), unsigned(d.raster.width()));
    // The turned box covers 20 x 40 document pixels from the new origin; the raster starts at
    // the floor of that origin.
    const double ox = d.originX - std::floor(d.originX), oy = d.originY - std::floor(d.originY);
    double sum = 0;
    for (int y = 0; y < d.raster.height(); ++y)
        for (int x = 0; x < d.raster.width(); ++x) {
            const uint8_t v = px[size_t(y) * size_t(d.raster.width()) + size_t(x)];
            sum += v / 255.0;
            const bool inside = x >= ox + 1 && x + 1 <= ox + 19 && y >= oy + 1 && y + 1 <= oy + 39;
            const bool outside = x + 1 <= ox - 0.01 || x >= ox + 20.01 || y + 1 <= oy - 0.01 || y >= oy + 40.01;
            if (inside) {
                ASSERT_EQ(v, 255) << x << "," << y;
            }
            if (outside) {
                ASSERT_EQ(v, 0) << x << "," << y;
            }
        }
    EXPECT_NEAR(sum, 800.0, 8.0) << "the covered area";
    const IRect bounds = target.GetBounds();
    EXPECT_EQ(bounds.width(), 21);  // 20 wide from a half-pixel start
    EXPECT_EQ(bounds.height(), 41);
}

// The raster shows the paths where the placement puts them (the overlay and the snapping use
// the same placement): path sets that do not start at (0, 0), with whole and fractional origins.
TEST(DocPath, RasterFollowsPathsAwayFromTheOrigin)
{
    struct Case
    {
        DPoint corner;  // the path set's top-left corner
        DPoint origin;
    } cases[] = {{{0, 0}, {0, 0}}, {{300, 200}, {0, 0}}, {{30, 20}, {100.5, 50.25}}, {{-10, 5}, {40, 40}}};
    for (const Case& c : cases) {
        const double x0 = c.corner.x, y0 = c.corner.y;
        DocPath::ptr_t path = polygonPath({{x0, y0}, {x0 + 40, y0}, {x0 + 40, y0 + 20}, {x0, y0 + 20}}, c.origin);
        DocPath::DataPtr& d = path->GetDataForEdit();
        d->Render(nullptr);
        // Where the placement maps the rectangle, in raster pixels (pixel 0 at the origin's floor).
        const XFormParams x = path->GetXForm();
        const DPoint a = x.Map(DPoint(x0, y0)), b = x.Map(DPoint(x0 + 40, y0 + 20));
        const double fx = std::floor(c.origin.x), fy = std::floor(c.origin.y);
        const double l = a.x - fx, t = a.y - fy, r = b.x - fx, btm = b.y - fy;
        ASSERT_GT(d->raster.width(), 0) << c.corner.x;
        std::vector<uint8_t> px(size_t(d->raster.width()) * size_t(d->raster.height()));
        DataStorage::getData(d->raster, d->raster.rect(), px.data(), unsigned(d->raster.width()));
        double sum = 0;
        for (int y = 0; y < d->raster.height(); ++y)
            for (int xx = 0; xx < d->raster.width(); ++xx) {
                const uint8_t v = px[size_t(y) * size_t(d->raster.width()) + size_t(xx)];
                sum += v / 255.0;
                if (xx >= l + 1 && xx + 1 <= r - 1 && y >= t + 1 && y + 1 <= btm - 1) {
                    ASSERT_EQ(v, 255) << xx << "," << y << " corner " << x0 << "," << y0;
                }
                if (xx + 1 <= l - 0.01 || xx >= r + 0.01 || y + 1 <= t - 0.01 || y >= btm + 0.01) {
                    ASSERT_EQ(v, 0) << xx << "," << y << " corner " << x0 << "," << y0;
                }
            }
        // What lies left of or above the raster's first pixel is cut off.
        const double visible = (r - std::max(l, 0.0)) * (btm - std::max(t, 0.0));
        EXPECT_NEAR(sum, visible, 4.0) << "corner " << x0 << "," << y0;
    }
}

std::vector<uint8_t> rasterBytes(const DocPath::sDataHolder& d)
{
    std::vector<uint8_t> px(size_t(d.raster.width()) * size_t(d.raster.height()));
    if (!px.empty())
        DataStorage::getData(d.raster, d.raster.rect(), px.data(), unsigned(d.raster.width()));
    return px;
}

// The raster against one antialiased QPainter fill of the whole outline, placed at the origin.
void expectOneFill(const DocPath::sDataHolder& d)
{
    QImage whole(d.raster.width(), d.raster.height(), QImage::Format_Grayscale8);
    whole.fill(0);
    {
        QPainter painter(&whole);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(d.paths->GetCache().path, Qt::white);
    }
    const std::vector<uint8_t> got = rasterBytes(d);
    for (int y = 0; y < whole.height(); ++y) {
        const uchar* row = whole.constScanLine(y);
        for (int x = 0; x < whole.width(); ++x)
            ASSERT_EQ(got[size_t(y) * size_t(whole.width()) + size_t(x)], row[x]) << x << "," << y;
    }
}

VPath::ptr_t circlePath(double cx, double cy, double r)
{
    const double k = 0.5522847498 * r;
    VPath::ptr_t p(new VPath());
    p->MoveTo(cx + r, cy);
    p->CurveTo(DPoint(cx + r, cy + k), DPoint(cx + k, cy + r), DPoint(cx, cy + r));
    p->CurveTo(DPoint(cx - k, cy + r), DPoint(cx - r, cy + k), DPoint(cx - r, cy));
    p->CurveTo(DPoint(cx - r, cy - k), DPoint(cx - k, cy - r), DPoint(cx, cy - r));
    p->CurveTo(DPoint(cx + k, cy - r), DPoint(cx + r, cy - k), DPoint(cx + r, cy));
    return p;
}

// The raster is drawn in pieces of up to 2048 pixels and skips pieces the outline misses; placed
// at the origin it holds the bytes of one QPainter fill of the whole outline.
TEST(DocPath, RasterEqualsOneFillOfTheWholeOutline)
{
    struct Case
    {
        const char* name;
        std::vector<VPath::ptr_t> paths;
    };
    VPath::ptr_t ring = circlePath(1500.25, 1500.5, 1500);
    ring->MoveTo(1500, 700);
    ring->LineTo(2300, 1500);
    ring->LineTo(1500, 2300);
    ring->LineTo(700, 1500);
    ring->LineTo(1500, 700);
    VPath::ptr_t thin(new VPath());
    thin->MoveTo(0, 0);
    thin->LineTo(4500.5, 10);
    thin->LineTo(4500.5, 10.75);
    thin->LineTo(0, 0);
    VPath::ptr_t far = circlePath(4300, 2300, 80.5);
    const Case cases[] = {
        {"ring with a diamond hole", {ring}},
        {"sliver across three pieces", {thin}},
        {"two shapes pieces apart", {circlePath(100, 100, 99.75), far}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocPath path;
        DocPath::DataPtr& d = path.GetDataForEdit();
        for (const VPath::ptr_t& p : c.paths)
            DataStorage::VPaths::Detach(d->paths)->push_back(p);
        // Origin (0, 0): the placement is the identity, path coordinates are raster pixels.
        d->originX = 0;
        d->originY = 0;
        d->Render(nullptr);
        ASSERT_GT(d->raster.width(), 0);
        expectOneFill(*d);
    }
}

// A damaged path set whose box is not finite (an infinite point) draws nothing: the earlier
// drawing is cleared and reported as changed.
TEST(DocPath, RasterOfPathSetsWithoutFiniteBoxIsCleared)
{
    const double inf = std::numeric_limits<double>::infinity();
    const DPoint starts[] = {{inf, 5}, {5, -inf}, {-inf, inf}};
    for (const DPoint& start : starts) {
        SCOPED_TRACE(std::to_string(start.x) + "," + std::to_string(start.y));
        DocPath::ptr_t path = polygonPath(kRect, DPoint(0, 0));
        DocPath::DataPtr& d = path->GetDataForEdit();
        d->Render(nullptr);
        ASSERT_GT(d->raster.width(), 0);
        VPath::ptr_t broken(new VPath());
        broken->MoveTo(start.x, start.y);
        broken->LineTo(30, 30);
        broken->LineTo(0, 30);
        DataStorage::VPaths* set = DataStorage::VPaths::Detach(d->paths);
        set->insert(set->begin(), broken);
        std::vector<IRect> changed;
        d->Render(&changed);
        const std::vector<uint8_t> px = rasterBytes(*d);
        EXPECT_EQ(std::count(px.begin(), px.end(), uint8_t(0)), std::ptrdiff_t(px.size()));
        IRect all;
        for (const IRect& r : changed)
            all = all.isEmpty() ? r : all.united(r);
        EXPECT_TRUE(all.contains(IRect(0, 0, 40, 20)));
        EXPECT_TRUE(path->GetBounds().isEmpty());
    }
}

} // namespace
