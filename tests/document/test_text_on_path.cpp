// Text on a path: every glyph's outline checked against its place on the path computed here from
// the arc length (straight lines and a circle), the text area and its alignments, overflow, the
// orientation flags, the cache's reuse and the layer's placement operations. Fonts: DejaVu Sans
// (fonts-dejavu-core).

#include "document/layers/TextOnPathLayer.h"
#include "document_test_support.h"
#include "storage/ChannelId.h"
#include "storage/PixelFormat.h"
#include "storage/PlaneTransfer.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex;
using namespace Orvex::Document;
using Orvex::DataStorage::VPath;
using Orvex::DataStorage::VPaths;
using Record = TextOnPathLayer::sDataHolder;
using Cache = Private::sTextOnPathLayerCache;

namespace {

VPaths::ptr_t polyline(const std::vector<DPoint>& pts)
{
    VPath::ptr_t p(new VPath);
    p->MoveTo(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i)
        p->LineTo(pts[i].x, pts[i].y);
    VPaths::ptr_t set(new VPaths);
    set->push_back(p);
    return set;
}

// A closed circle of four cubic quarters, starting at angle 0 and turning clockwise on screen.
VPaths::ptr_t circle(double cx, double cy, double r)
{
    const double k = 0.5522847498307936 * r;
    VPath::ptr_t p(new VPath);
    p->MoveTo(cx + r, cy);
    p->CurveTo(DPoint(cx + r, cy + k), DPoint(cx + k, cy + r), DPoint(cx, cy + r));
    p->CurveTo(DPoint(cx - k, cy + r), DPoint(cx - r, cy + k), DPoint(cx - r, cy));
    p->CurveTo(DPoint(cx - r, cy - k), DPoint(cx - k, cy - r), DPoint(cx, cy - r));
    p->CurveTo(DPoint(cx + k, cy - r), DPoint(cx + r, cy - k), DPoint(cx + r, cy));
    VPaths::ptr_t set(new VPaths);
    set->push_back(p);
    return set;
}

Record::ptr_t record(const QString& text, int points = 20)
{
    Record::ptr_t d(new Record);
    d->text = text;
    d->fontFamily = QStringLiteral("DejaVu Sans");
    d->fontSize = points;
    return d;
}

// The glyph's outline carried to (point, direction): its (centre, baseline) lands on the point.
QPainterPath expectedPlacement(const Private::sTextOnPathGlyph& g, double centre, const DPoint& at, double theta,
                               double shift = 0)
{
    const QTransform t = QTransform::fromTranslate(-centre, -(shift + g.baseline))
                         * QTransform(std::cos(theta), std::sin(theta), -std::sin(theta), std::cos(theta), 0, 0)
                         * QTransform::fromTranslate(at.x, at.y);
    return t.map(g.outline);
}

double maxDistance(const QPainterPath& a, const QPainterPath& b)
{
    if (a.elementCount() != b.elementCount())
        return 1e9;
    double m = 0;
    for (int i = 0; i < a.elementCount(); ++i)
        m = std::max(m, std::hypot(a.elementAt(i).x - b.elementAt(i).x, a.elementAt(i).y - b.elementAt(i).y));
    return m;
}

double centreOf(const Private::sTextOnPathGlyph& g)
{
    const QRectF r = g.outline.boundingRect();
    return (r.left() + r.right()) / 2;
}

// The glyphs that have outlines (blanks have none), in order.
std::vector<const Private::sTextOnPathGlyph*> inked(const Cache& c)
{
    std::vector<const Private::sTextOnPathGlyph*> out;
    for (const auto& g : c.glyphs)
        if (!g.outline.boundingRect().isEmpty())
            out.push_back(&g);
    return out;
}

} // namespace

TEST(TextOnPath, GlyphsSitAtTheirArcLengthOnAStraightLine)
{
    DocTest::ensureApp();
    BufferMgr buffers;
    struct Case { double start; int spacing; int alignment; };
    const Case cases[] = {{0.0, 0, 0}, {0.25, 0, 0}, {0.1, 5, 0}};
    for (const Case& k : cases) {
        Record::ptr_t d = record(QStringLiteral("AVWg"));
        d->start = k.start;
        d->letterSpacing = k.spacing;
        d->SetPath(polyline({DPoint(10, 100), DPoint(410, 100)}), DAffineTransform(), buffers);
        auto cache = Cache::Get(buffers);
        const auto g = inked(*cache);
        ASSERT_EQ(g.size(), 4u);
        ASSERT_EQ(cache->placed.size(), 4u);
        const double e = 400 * k.start;
        for (size_t i = 0; i < g.size(); ++i) {
            const double c = centreOf(*g[i]);
            const DPoint at(10 + e + c + double(i) * k.spacing, 100);
            EXPECT_LE(maxDistance(cache->placed[i], expectedPlacement(*g[i], c, at, 0.0)), 1e-6) << i;
        }
        EXPECT_FALSE(cache->overflow);
    }
}

TEST(TextOnPath, GlyphsFollowACircleByArcLength)
{
    DocTest::ensureApp();
    BufferMgr buffers;
    const double R = 200, cx = 300, cy = 300;
    struct Case { double start, end; double firstArc; };
    // On a closed path a text area from 0.8 to 0.2 runs across the path's start.
    const double d = 2 * M_PI * R;
    const Case cases[] = {{0.0, 1.0, 0.0}, {0.3, 1.0, 0.3 * d}, {0.8, 0.2, 0.8 * d}};
    for (const Case& k : cases) {
        Record::ptr_t rec = record(QStringLiteral("Pentimore"), 24);
        rec->start = k.start, rec->end = k.end;
        rec->letterSpacing = 3;
        rec->SetPath(circle(cx, cy, R), DAffineTransform(), buffers);
        auto cache = Cache::Get(buffers);
        const auto g = inked(*cache);
        ASSERT_EQ(cache->placed.size(), g.size());
        // The polyline's length approaches the circle's from below (flattening within 0.5 pixel).
        const double length = rec->PathLength(buffers);
        EXPECT_NEAR(length, d, d * 0.002);
        for (size_t i = 0; i < g.size(); ++i) {
            const double c = centreOf(*g[i]);
            const double s = std::fmod(k.firstArc + c + 3.0 * double(i), d);
            const double phi = s / R;
            const DPoint at(cx + R * std::cos(phi), cy + R * std::sin(phi));
            // The tangent of a clockwise turn on screen.
            const double theta = phi + M_PI / 2;
            EXPECT_LE(maxDistance(cache->placed[i], expectedPlacement(*g[i], c, at, theta)), 1.5)
                << k.start << " glyph " << i;
        }
    }
}

TEST(TextOnPath, AlignmentsAndOverflowInTheTextArea)
{
    DocTest::ensureApp();
    BufferMgr buffers;
    const auto lastRight = [&](Record&) {
        auto c = Cache::Get(buffers);
        return c->placed.back().boundingRect().right();
    };
    const auto firstLeft = [&](Record&) { return Cache::Get(buffers)->placed.front().boundingRect().left(); };
    // End alignment: the last glyph ends at the area's end (less the offset); trailing blanks
    // do not count.
    Record::ptr_t end = record(QStringLiteral("Tag  "));
    end->alignment = 2;
    end->end = 0.75;
    end->SetPath(polyline({DPoint(0, 50), DPoint(400, 50)}), DAffineTransform(), buffers);
    EXPECT_NEAR(lastRight(*end), 300.0, 1e-6);
    // Running from the path's end, the text ends where the area ends in that direction: at x 0.
    Record::ptr_t back = record(QStringLiteral("Tag"));
    back->alignment = 2;
    back->end = 0.75;
    back->orientation = 4;
    back->SetPath(polyline({DPoint(0, 50), DPoint(400, 50)}), DAffineTransform(), buffers);
    EXPECT_NEAR(Cache::Get(buffers)->placed.back().boundingRect().left(), 0.0, 1e-6);
    // Justify with several glyphs: the last one ends exactly at the end of the area.
    Record::ptr_t just = record(QStringLiteral("AVA"));
    just->alignment = 3;
    just->start = 0.1, just->end = 0.9;
    just->SetPath(polyline({DPoint(0, 50), DPoint(400, 50)}), DAffineTransform(), buffers);
    EXPECT_NEAR(lastRight(*just), 360.0, 1e-6);
    EXPECT_NEAR(firstLeft(*just), 40.0 + inked(*Cache::Get(buffers)).front()->outline.boundingRect().left(), 1e-6);
    // A single glyph justified is start aligned.
    Record::ptr_t one = record(QStringLiteral("W"));
    one->alignment = 3;
    one->start = 0.1;
    one->SetPath(polyline({DPoint(0, 50), DPoint(400, 50)}), DAffineTransform(), buffers);
    EXPECT_NEAR(firstLeft(*one), 40.0 + inked(*Cache::Get(buffers)).front()->outline.boundingRect().left(), 1e-6);
    // Centred: equal room on both sides.
    Record::ptr_t mid = record(QStringLiteral("oo"));
    mid->alignment = 1;
    mid->SetPath(polyline({DPoint(0, 50), DPoint(400, 50)}), DAffineTransform(), buffers);
    {
        const auto g = inked(*Cache::Get(buffers));
        const double left = firstLeft(*mid) - g.front()->outline.boundingRect().left();
        const double v = g.back()->outline.boundingRect().right();
        EXPECT_NEAR(left, (400 - v) / 2, 1e-6);
    }
    // Longer than the area: what fits is placed, the rest dropped.
    Record::ptr_t longer = record(QStringLiteral("MMMMMMMMMMMMMMMMMMMM"));
    longer->SetPath(polyline({DPoint(0, 50), DPoint(100, 50)}), DAffineTransform(), buffers);
    EXPECT_TRUE(longer->IsOverflowed(buffers));
    const auto placed = Cache::Get(buffers)->placed;
    EXPECT_LT(placed.size(), 20u);
    EXPECT_GT(placed.size(), 0u);
    EXPECT_LE(placed.back().boundingRect().right(), 100.0 + 1e-6);
}

TEST(TextOnPath, OrientationSpacingAndRepeatedPoints)
{
    DocTest::ensureApp();
    BufferMgr buffers;
    const auto placedOf = [&](int orientation, int spacing, const VPaths::ptr_t& path) {
        Record::ptr_t r = record(QStringLiteral("b d"));
        r->orientation = orientation;
        r->letterSpacing = spacing;
        r->SetPath(path, DAffineTransform(), buffers);
        return Cache::Get(buffers)->placed;
    };
    const VPaths::ptr_t line = polyline({DPoint(0, 80), DPoint(300, 80)});
    const auto plain = placedOf(0, 0, line);
    const auto both = placedOf(3, 0, line);
    ASSERT_EQ(plain.size(), both.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_LE(maxDistance(plain[i], both[i]), 1e-6);
    // Mirrored across the path: the glyph hangs below the line.
    const auto flipped = placedOf(1, 0, line);
    EXPECT_GT(flipped[0].boundingRect().top(), 79.0);
    EXPECT_LT(plain[0].boundingRect().bottom(), 81.0);
    // Repeated points leave the glyphs where they were.
    const auto repeated = placedOf(0, 0, polyline({DPoint(0, 80), DPoint(20, 80), DPoint(20, 80), DPoint(300, 80)}));
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_LE(maxDistance(plain[i], repeated[i]), 1e-6);
    // Spacing below minus the space width counts as minus the space width.
    const int space = Cache::Get(buffers)->spaceWidth;
    const auto tight = placedOf(0, -1000, line);
    const auto limit = placedOf(0, -space, line);
    for (size_t i = 0; i < tight.size(); ++i)
        EXPECT_LE(maxDistance(tight[i], limit[i]), 1e-6);
}

TEST(TextOnPath, WithoutPathTheTextKeepsItsLineAndTheCacheIsReused)
{
    DocTest::ensureApp();
    BufferMgr buffers;
    SharedPtr<TextOnPathLayer> layer(new TextOnPathLayer);
    Record::ptr_t d = record(QStringLiteral("Hi"));
    d->resolutionX = d->resolutionY = 300;
    layer->SetDataHolder(d);
    layer->UpdateContent(ISize(400, 200), buffers, nullptr);
    auto cache = Cache::Get(buffers);
    EXPECT_EQ(cache->device.dotsPerMeterX(), 11811);
    ASSERT_EQ(cache->placed.size(), cache->glyphs.size());
    for (size_t i = 0; i < cache->glyphs.size(); ++i)
        EXPECT_EQ(cache->placed[i], cache->glyphs[i].outline);
    EXPECT_GT(d->contentW, 0.0);
    EXPECT_EQ(layer->GetPosition(), DPoint(d->contentX, d->contentY));
    EXPECT_FALSE(d->dirty);
    const int layouts = cache->layouts, placements = cache->placements;
    // Paint changes render again without a new layout or placement.
    d->fill.color = DataStorage::ColorExchange(QColor(200, 10, 10));
    d->SyncCache(4, buffers);
    EXPECT_TRUE(d->dirty);
    layer->UpdateContent(ISize(400, 200), buffers, nullptr);
    EXPECT_EQ(cache->layouts, layouts);
    EXPECT_EQ(cache->placements, placements);
    // The plane holds the glyphs' coverage.
    const DataStorage::PixelPlane& plane = layer->GetPixelPlane();
    std::vector<uint8_t> a(size_t(plane.width()) * size_t(plane.height()));
    DataStorage::tGetData(plane, plane.rect(), a.data(), plane.width(),
                          DataStorage::PixelFormat(1u << DataStorage::ChannelIds::Alpha, DataStorage::ChannelU8));
    double sum = 0;
    for (uint8_t v : a)
        sum += v / 255.0;
    EXPECT_GT(sum, 50.0);
}

// The record holds the document's path itself: the glyphs follow that path's placement (a quarter
// turn about its box centre here), and moving a copy of the layer gives the copy a path of its own
// while the document's path and the original layer stay where they were.
TEST(TextOnPath, FollowsASharedDocumentPathThroughItsPlacement)
{
    DocTest::ensureApp();
    BufferMgr buffers;
    DocPath::ptr_t path(new DocPath());
    {
        DocPath::sDataHolder& p = *path->GetDataForEdit();
        p.paths = polyline({DPoint(0, 0), DPoint(300, 0)});
        p.originX = 50;
        p.originY = 20;
        p.angle = 90.0f;
    }
    SharedPtr<TextOnPathLayer> layer(new TextOnPathLayer);
    Record::ptr_t d = record(QStringLiteral("AVWg"));
    layer->SetDataHolder(d);
    d->SetPath(path, buffers);
    EXPECT_EQ(d->path.get(), path.get());
    EXPECT_NEAR(d->PathLength(buffers), 300.0, 1e-9);
    // Turned a quarter about its box centre, the box's bounds start at the origin: the line runs
    // down from (50, 20) to (50, 320).
    auto cache = Cache::Get(buffers);
    ASSERT_EQ(cache->points.size(), 2u);
    EXPECT_NEAR(cache->points.front().x, 50.0, 1e-5);
    EXPECT_NEAR(cache->points.front().y, 20.0, 1e-5);
    EXPECT_NEAR(cache->points.back().x, 50.0, 1e-5);
    EXPECT_NEAR(cache->points.back().y, 320.0, 1e-5);
    const auto g = inked(*cache);
    ASSERT_EQ(g.size(), 4u);
    for (size_t i = 0; i < g.size(); ++i) {
        const double c = centreOf(*g[i]);
        const DPoint at(50.0, 20.0 + c);
        EXPECT_LE(maxDistance(cache->placed[i], expectedPlacement(*g[i], c, at, M_PI / 2)), 1e-4) << i;
    }

    layer->UpdateContent(ISize(400, 400), buffers, nullptr);
    const double y0 = d->contentY;
    SharedPtr<TextOnPathLayer> copy(layer->Clone());
    copy->Translate(DPoint(10, 30), ISize(400, 400), &buffers);
    EXPECT_EQ(layer->GetData()->path.get(), path.get()) << "the original keeps the document's path";
    EXPECT_EQ(path->GetData()->originY, 20.0);
    ASSERT_NE(copy->GetData()->path.get(), path.get());
    EXPECT_EQ(copy->GetData()->path->GetData()->originY, 50.0);
    EXPECT_EQ(copy->GetData()->path->GetData()->paths.get(), path->GetData()->paths.get());
    copy->GetData()->SyncCache(0x20, buffers);
    EXPECT_NEAR(copy->GetData()->PathMatrix().map(DPoint(0, 0)).y, 50.0, 1e-5);
    EXPECT_EQ(d->contentY, y0);
}

TEST(TextOnPath, TranslateAndTransformMoveThePath)
{
    DocTest::ensureApp();
    BufferMgr buffers;
    SharedPtr<TextOnPathLayer> layer(new TextOnPathLayer);
    Record::ptr_t d = record(QStringLiteral("Move"));
    layer->SetDataHolder(d);
    d->SetPath(polyline({DPoint(20, 100), DPoint(320, 100)}), DAffineTransform(), buffers);
    layer->UpdateContent(ISize(400, 200), buffers, nullptr);
    const double x0 = d->contentX;
    SharedPtr<TextOnPathLayer> copy(layer->Clone());
    copy->Translate(DPoint(15, 5), ISize(400, 200), &buffers);
    EXPECT_NE(copy->GetData().get(), d.get());
    EXPECT_EQ(d->contentX, x0);
    EXPECT_EQ(copy->GetData()->contentX, x0 + 15);
    // A later render keeps the move (the cache follows the moved path).
    Record& c = *copy->GetData();
    c.stroke.mode = 1;
    c.stroke.width = 2;
    c.SyncCache(4, buffers);
    copy->UpdateContent(ISize(400, 200), buffers, nullptr);
    EXPECT_NEAR(c.contentX, x0 + 15, 1e-9);
    EXPECT_NEAR(copy->GetPosition().x, x0 + 15 - c.StrokeOutset(), 1e-9);

    // A font scaled by 0.01 with "ResizeFont" becomes 1 point, never 0.
    GetOptionBlock(buffers.Options(), QStringLiteral("ResizeFont"), 1, true);
    XFormUtils::XFormParams t;
    t.Reset();
    t.scaleY = 0.01;
    t.SetBox(DPoint(d->contentX, d->contentY), DPoint(d->contentW, d->contentH));
    SharedPtr<TextOnPathLayer> small(layer->Clone());
    small->Transform(*layer, t, ISize(400, 200), &buffers, 0, nullptr);
    EXPECT_EQ(small->GetData()->fontSize, 1);
    EXPECT_EQ(d->fontSize, 20);
}

// The stroked text against QPainter stroking the same outline in the document: odd widths with
// round or bevel joins reach half a pixel past a whole outset, and no side may be cut off.
TEST(TextOnPath, StrokesReachTheirFullWidthWhereverTheTextSits)
{
    DocTest::ensureApp();
    const ISize doc(300, 160);
    for (int width : {3, 5, 2})
        for (int join : {int(Qt::RoundJoin), int(Qt::BevelJoin)})
            for (double fx : {0.0, 0.25, 0.5, 0.75}) {
                SCOPED_TRACE(testing::Message() << "width " << width << " join " << join << " at +" << fx);
                BufferMgr buffers;
                SharedPtr<TextOnPathLayer> layer(new TextOnPathLayer);
                Record::ptr_t d = record(QStringLiteral("WIM"), 40);
                d->fill.mode = 0;
                d->stroke.mode = 1;
                d->stroke.width = width;
                d->stroke.joinStyle = join;
                layer->SetDataHolder(d);
                d->SetPath(polyline({DPoint(20 + fx, 100.5), DPoint(280 + fx, 100.5)}), DAffineTransform(), buffers);
                layer->UpdateContent(doc, buffers, nullptr);
                const QPainterPath outline = Cache::Get(buffers)->combined;

                QImage oracle(doc.width, doc.height, QImage::Format_ARGB32);
                oracle.fill(Qt::transparent);
                {
                    QPainter painter(&oracle);
                    painter.setRenderHint(QPainter::Antialiasing);
                    QPen pen(Qt::black);
                    pen.setWidthF(width);
                    pen.setJoinStyle(Qt::PenJoinStyle(join));
                    pen.setMiterLimit(2.0);
                    painter.strokePath(outline.translated(d->contentX, d->contentY), pen);
                }
                const DataStorage::PixelPlane& plane = layer->GetPixelPlane();
                std::vector<uint8_t> alpha(size_t(plane.width()) * size_t(plane.height()));
                DataStorage::tGetData(plane, plane.rect(), alpha.data(), plane.width(),
                                      DataStorage::PixelFormat(1u << DataStorage::ChannelIds::Alpha,
                                                               DataStorage::ChannelU8));
                const IPoint o = layer->GetPixelOffset();
                double got = 0, want = 0, worst = 0;
                for (int y = 0; y < doc.height; ++y)
                    for (int x = 0; x < doc.width; ++x) {
                        const int px = x - o.x, py = y - o.y;
                        const double a = px >= 0 && py >= 0 && px < plane.width() && py < plane.height()
                                             ? alpha[size_t(py) * size_t(plane.width()) + size_t(px)] / 255.0
                                             : 0.0;
                        const double e = qAlpha(oracle.pixel(x, y)) / 255.0;
                        got += a;
                        want += e;
                        worst = std::max(worst, std::fabs(a - e));
                    }
                EXPECT_GT(want, 100.0);
                // Anti-aliasing may differ a little; a cut-off side differs by whole pixels.
                EXPECT_LE(worst, 16.0 / 255);
                EXPECT_NEAR(got, want, 3.0);
            }
}

TEST(TextOnPath, TransformCarriesThePathAlong)
{
    DocTest::ensureApp();
    BufferMgr buffers;
    SharedPtr<TextOnPathLayer> layer(new TextOnPathLayer);
    Record::ptr_t d = record(QStringLiteral("Shift"));
    layer->SetDataHolder(d);
    d->SetPath(polyline({DPoint(20, 100), DPoint(320, 100)}), DAffineTransform(), buffers);
    layer->UpdateContent(ISize(400, 200), buffers, nullptr);
    XFormUtils::XFormParams t;
    t.Reset();
    t.SetBox(DPoint(d->contentX, d->contentY), DPoint(d->contentW, d->contentH));
    t.originX -= 12;  // the tool's box moved 12 pixels right of where the content lay
    t.originY -= 4;
    t.Update();
    SharedPtr<TextOnPathLayer> moved(layer->Clone());
    moved->Transform(*layer, t, ISize(400, 200), &buffers, 0, nullptr);
    EXPECT_NEAR(moved->GetData()->contentX, d->contentX + 12, 1e-6);
    EXPECT_NEAR(moved->GetData()->contentY, d->contentY + 4, 1e-6);
    EXPECT_NEAR(moved->GetData()->PathLength(buffers), 300.0, 1e-9);
    // The moved layer has a document path of its own, over the same path set.
    EXPECT_NE(d->path.get(), moved->GetData()->path.get());
    EXPECT_EQ(d->path->GetData()->paths.get(), moved->GetData()->path->GetData()->paths.get());
}
