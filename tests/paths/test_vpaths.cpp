// Path sets: the combined outline against a point-wise fold of the paths' own inside tests and
// against a raster of the union drawn by QPainter, the bounds rules and the cache's validity.
#include "algorithms/paths/VPaths.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>
#include <random>

using Orvex::DPoint;
using Orvex::DRect;
using Orvex::RefPtr;
using Orvex::DataStorage::VPath;
using Orvex::DataStorage::VPaths;

namespace {

VPath::ptr_t rect(double l, double t, double r, double b, int op = 0, int group = 0, bool winding = false)
{
    VPath::ptr_t p(new VPath);
    p->MoveTo(l, t);
    p->LineTo(r, t);
    p->LineTo(r, b);
    p->LineTo(l, b);
    p->LineTo(l, t);
    p->SetConvex(true);
    p->SetOperation(op);
    p->group = group;
    p->SetWindingFill(winding);
    return p;
}

VPath::ptr_t blob(double cx, double cy, double r, int op, bool winding)
{
    VPath::ptr_t p(new VPath);
    const double k = 0.5522847498 * r;
    p->MoveTo(cx + r, cy);
    p->CurveTo(DPoint(cx + r, cy + k), DPoint(cx + k, cy + r), DPoint(cx, cy + r));
    p->CurveTo(DPoint(cx - k, cy + r), DPoint(cx - r, cy + k), DPoint(cx - r, cy));
    p->CurveTo(DPoint(cx - r, cy - k), DPoint(cx - k, cy - r), DPoint(cx, cy - r));
    p->CurveTo(DPoint(cx + k, cy - r), DPoint(cx + r, cy - k), DPoint(cx + r, cy));
    p->SetOperation(op);
    p->SetWindingFill(winding);
    return p;
}

// The combination of the set sampled at pixel centres, folded from each path's own fill; an
// outline that has become empty starts again with the next path, whatever its operation.
std::vector<bool> foldedMask(const VPaths& set, int w, int h)
{
    std::vector<bool> in(size_t(w) * h, false);
    bool empty = true;
    for (const auto& path : set) {
        const QPainterPath& p = path->GetCache().path;
        if (p.isEmpty())
            continue;
        bool any = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                const bool v = p.contains(QPointF(x + 0.5, y + 0.5));
                if (empty)
                    in[i] = v;
                else if (path->operation == VPath::OpSubtract)
                    in[i] = in[i] && !v;
                else if (path->operation == VPath::OpIntersect)
                    in[i] = in[i] && v;
                else
                    in[i] = in[i] || v;
                any = any || in[i];
            }
        empty = !any;
    }
    return in;
}

TEST(VPaths, CombinedOutlineFollowsTheOperations)
{
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> pos(10, 90), radius(8, 35);
    for (int n = 0; n < 40; ++n) {
        VPaths set;
        const int count = 2 + n % 4;
        for (int i = 0; i < count; ++i) {
            const int op = i == 0 ? 0 : int(rng() % 3);
            const bool winding = (n / 4) % 2 == 0;
            if (rng() % 2)
                set.push_back(blob(pos(rng), pos(rng), radius(rng), op, winding));
            else {
                const double l = pos(rng) - 20, t = pos(rng) - 20;
                set.push_back(rect(l, t, l + radius(rng) * 1.5, t + radius(rng) * 1.5, op, 0, winding));
            }
        }
        const QPainterPath& c = set.GetCache().path;
        const std::vector<bool> expected = foldedMask(set, 100, 100);
        int mismatches = 0, inside = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool e = expected[size_t(y) * 100 + x];
                inside += e;
                mismatches += c.contains(QPointF(x + 0.5, y + 0.5)) != e;
            }
        // Qt's boolean operations flatten curves; points next to a curve may fall either way.
        EXPECT_LE(mismatches, 40) << n << " of " << inside;
    }
}

// The union drawn into an image by QPainter against the combined outline's fill.
TEST(VPaths, UnionFillMatchesAPainterRaster)
{
    VPaths set;
    set.push_back(blob(30, 30, 20, 0, false));
    set.push_back(blob(55, 40, 22, 0, false));
    set.push_back(rect(10, 60, 90, 80));
    QImage expected(100, 100, QImage::Format_Grayscale8), got(100, 100, QImage::Format_Grayscale8);
    expected.fill(0);
    got.fill(0);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& p : set)
            painter.fillPath(p->GetCache().path, Qt::white);
    }
    {
        QPainter painter(&got);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(set.GetCache().path, Qt::white);
    }
    int differ = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const int d = std::abs(expected.pixelColor(x, y).value() - got.pixelColor(x, y).value());
            // Anti-aliased edge pixels may differ; nothing may differ by a whole pixel's coverage.
            ASSERT_LT(d, 200) << x << "," << y;
            differ += d > 64;
        }
    EXPECT_LT(differ, 40);
}

TEST(VPaths, SpecialCasesOfTheCombination)
{
    // Disjoint rectangles are added, not united: their subpaths stay as drawn.
    VPaths two;
    two.push_back(rect(0, 0, 10, 10));
    two.push_back(rect(20, 0, 30, 10));
    EXPECT_EQ(two.GetCache().path.elementCount(), 10);
    EXPECT_EQ(two.GetBounds(false), DRect(0, 0, 30, 10));

    // A subtraction that misses changes nothing; the bounds then come from the outline.
    VPaths miss;
    miss.push_back(rect(0, 0, 10, 10));
    miss.push_back(rect(50, 50, 60, 60, VPath::OpSubtract));
    EXPECT_EQ(miss.GetBounds(false), DRect(0, 0, 10, 10));
    EXPECT_EQ(miss.GetBounds(true), DRect(0, 0, 60, 60));

    // An empty intersection, then a subtracting path: it becomes the new outline.
    VPaths restart;
    restart.push_back(rect(0, 0, 10, 10));
    restart.push_back(rect(20, 20, 30, 30, VPath::OpIntersect));
    restart.push_back(rect(40, 40, 50, 50, VPath::OpSubtract));
    EXPECT_TRUE(restart.GetCache().path.contains(QPointF(45, 45)));
    EXPECT_FALSE(restart.GetCache().path.contains(QPointF(5, 5)));

    // An empty path is skipped whatever its operation.
    VPaths withEmpty;
    withEmpty.push_back(rect(0, 0, 10, 10));
    withEmpty.push_back(VPath::ptr_t(new VPath));
    withEmpty.back()->SetOperation(VPath::OpIntersect);
    EXPECT_TRUE(withEmpty.GetCache().path.contains(QPointF(5, 5)));

    // Winding outlines: a hole drawn the same way round is still cut, and overlapping paths
    // drawn opposite ways round still unite.
    VPaths hole;
    hole.push_back(rect(0, 0, 10, 10, 0, 0, true));
    hole.push_back(rect(3, 3, 6, 6, VPath::OpSubtract, 0, true));
    EXPECT_FALSE(hole.GetCache().path.contains(QPointF(4.5, 4.5)));
    EXPECT_TRUE(hole.GetCache().path.contains(QPointF(1.5, 4.5)));
    VPaths opposite;
    opposite.push_back(rect(0, 0, 10, 10, 0, 0, true));
    VPath::ptr_t back(new VPath);
    back->MoveTo(5, 5);
    for (DPoint q : {DPoint(5, 15), DPoint(15, 15), DPoint(15, 5), DPoint(5, 5)})
        back->LineTo(q.x, q.y);
    back->SetWindingFill(true);
    opposite.push_back(back);
    EXPECT_TRUE(opposite.GetCache().path.contains(QPointF(7.5, 7.5)));

    // One subtracting path alone: its own box.
    VPaths alone;
    alone.push_back(rect(3, 4, 5, 6, VPath::OpSubtract));
    EXPECT_EQ(alone.GetBounds(false), DRect(3, 4, 5, 6));
    EXPECT_EQ(VPaths().GetBounds(false), DRect(0, 0, 0, 0));
}

// Polygon figures: each a list of corners, closed implicitly.
using Figure = std::vector<DPoint>;

VPath::ptr_t figures(const std::vector<Figure>& fs, bool winding)
{
    VPath::ptr_t p(new VPath);
    for (const Figure& f : fs) {
        p->MoveTo(f[0].x, f[0].y);
        for (size_t i = 1; i < f.size(); ++i)
            p->LineTo(f[i].x, f[i].y);
        p->LineTo(f[0].x, f[0].y);
    }
    p->SetWindingFill(winding);
    return p;
}

Figure square(double l, double t, double s)
{
    return {DPoint(l, t), DPoint(l + s, t), DPoint(l + s, t + s), DPoint(l, t + s)};
}

// The winding number of q about the figures, summed from each edge's signed crossing of the
// ray towards +x.
int windingNumber(const std::vector<Figure>& fs, const DPoint& q)
{
    int w = 0;
    for (const Figure& f : fs)
        for (size_t i = 0; i < f.size(); ++i) {
            const DPoint a = f[i], b = f[(i + 1) % f.size()];
            const double side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
            if (a.y <= q.y && b.y > q.y && side > 0)
                ++w;
            else if (b.y <= q.y && a.y > q.y && side < 0)
                --w;
        }
    return w;
}

// A union of paths with their own fill rules: every path keeps its own rule's holes and
// overlaps, also where it is added to the outline instead of united with it.
TEST(VPaths, UnitedPathsKeepTheirOwnFillRules)
{
    const std::vector<Figure> ring = {square(100, 100, 40), square(110, 110, 20)};  // same way round
    const std::vector<Figure> crossed = {square(100, 100, 30), square(110, 110, 30)};
    const std::vector<Figure> lone = {square(0, 0, 10)};
    const std::vector<Figure> pair = {square(0, 0, 10), square(5, 5, 10)};
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::vector<Figure>, bool>> paths;  // figures, winding
    };
    const Case cases[] = {
        {"even-odd square, winding ring", {{lone, false}, {ring, true}}},
        {"winding square, even-odd ring", {{lone, true}, {ring, false}}},
        {"even-odd square, winding crossed squares", {{lone, false}, {crossed, true}}},
        {"winding square, even-odd crossed squares", {{lone, true}, {crossed, false}}},
        {"united even-odd pair, winding ring", {{lone, false}, {{square(5, 5, 10)}, false}, {ring, true}}},
        {"united winding pair, even-odd crossed squares", {{lone, true}, {{square(5, 5, 10)}, true}, {crossed, false}}},
        {"even-odd square, even-odd ring", {{lone, false}, {ring, false}}},
        {"winding pair in one path, winding ring", {{pair, true}, {ring, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VPaths set;
        for (const auto& p : c.paths)
            set.push_back(figures(p.first, p.second));
        const QPainterPath& outline = set.GetCache().path;
        int mismatches = 0;
        for (int y = 0; y < 150; y += 2)
            for (int x = 0; x < 150; x += 2) {
                const DPoint q(x + 0.5, y + 0.5);
                bool expected = false;
                for (const auto& p : c.paths) {
                    const int w = windingNumber(p.first, q);
                    expected = expected || (p.second ? w != 0 : (w & 1) != 0);
                }
                mismatches += outline.contains(QPointF(q.x, q.y)) != expected;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(VPaths, GroupBoundsAvoidTheBooleanOperations)
{
    // A hole inside its group's first path: the group's box, no outline built.
    VPaths holed;
    holed.push_back(rect(0, 0, 10, 10, 0, 7));
    holed.push_back(rect(2, 2, 4, 4, VPath::OpSubtract, 7));
    holed.push_back(rect(20, 0, 25, 5));
    EXPECT_EQ(holed.GetBounds(false), DRect(0, 0, 25, 10));
    for (const auto& p : holed)
        EXPECT_EQ(p->cache.get(), nullptr);

    // An intersection in a group, or a hole reaching outside it, needs the exact box.
    VPaths cut;
    cut.push_back(rect(0, 0, 10, 10, 0, 3));
    cut.push_back(rect(5, 5, 20, 20, VPath::OpIntersect, 3));
    EXPECT_EQ(cut.GetBounds(false), DRect(5, 5, 10, 10));
    VPaths overhang;
    overhang.push_back(rect(0, 0, 10, 10, 0, 3));
    overhang.push_back(rect(5, -5, 20, 20, VPath::OpSubtract, 3));
    EXPECT_EQ(overhang.GetBounds(false), DRect(0, 0, 5, 10));
}

TEST(VPaths, CacheValidityAndTranslation)
{
    VPaths::ptr_t set(new VPaths);
    set->push_back(rect(0, 0, 10, 10));
    set->push_back(blob(20, 5, 6, 0, false));
    const VPaths::sCache* first = &set->GetCache();
    EXPECT_EQ(&set->GetCache(), first);

    // Moving the set moves its cache without a rebuild.
    const QPainterPath before = first->path;
    const DRect box = first->bounds;
    set->Translate(DPoint(3, 4));
    const VPaths::sCache* moved = &set->GetCache();
    EXPECT_EQ(moved, first);
    EXPECT_EQ(moved->bounds, DRect(box.left + 3, box.top + 4, box.right + 3, box.bottom + 4));
    EXPECT_EQ(moved->path, before.translated(3, 4));
    EXPECT_TRUE(moved->path.contains(QPointF(8, 9)));

    // A change of one path is noticed through its stamp.
    const int32_t stamp = moved->stamps[0];
    set->DetachPath(0)->LineTo(50, 50);
    EXPECT_NE(set->GetCache().stamps[0], stamp);

    // A copy shares paths and cache; changing the copy's path leaves the original as it was.
    VPaths::ptr_t copy(new VPaths(*set));
    EXPECT_NE(copy->tag(), set->tag());
    const VPaths::sCache* shared = &set->GetCache();
    EXPECT_EQ(&copy->GetCache(), shared);
    copy->Translate(DPoint(100, 0));
    EXPECT_EQ(&set->GetCache(), shared);
    EXPECT_EQ(copy->GetCache().bounds.left, set->GetCache().bounds.left + 100);
    EXPECT_EQ((*set)[0]->points[0].x, 3);
    EXPECT_EQ((*copy)[0]->points[0].x, 103);
}

// A set rebuilt from scratch: new paths from the points and fields, no caches.
VPaths::ptr_t rebuilt(const VPaths& set)
{
    VPaths::ptr_t fresh(new VPaths);
    for (const VPath::ptr_t& p : set) {
        VPath::ptr_t q(new VPath);
        q->points = p->points;
        q->subpathStart = p->subpathStart;
        q->operation = p->operation;
        q->group = p->group;
        q->flags = p->flags;
        q->SetStale(true);
        fresh->push_back(q);
    }
    return fresh;
}

void expectSameOutline(const QPainterPath& got, const QPainterPath& want)
{
    ASSERT_EQ(got.fillRule(), want.fillRule());
    ASSERT_EQ(got.elementCount(), want.elementCount());
    for (int i = 0; i < got.elementCount(); ++i) {
        const QPainterPath::Element a = got.elementAt(i), b = want.elementAt(i);
        ASSERT_EQ(a.type, b.type) << i;
        ASSERT_NEAR(a.x, b.x, 1e-9) << i;
        ASSERT_NEAR(a.y, b.y, 1e-9) << i;
    }
}

// Combined outlines are compared by their fill: Qt's boolean operations on moved input may cut the
// same region into other elements.
void expectSameFill(const QPainterPath& got, const QPainterPath& want)
{
    auto draw = [](const QPainterPath& p) {
        QImage img(200, 160, QImage::Format_Grayscale8);
        img.fill(0);
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(100.25, 80.5);
        painter.fillPath(p, Qt::white);
        painter.end();
        return img;
    };
    ASSERT_EQ(got.fillRule(), want.fillRule());
    const QImage a = draw(got), b = draw(want);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_NEAR(int(a.constScanLine(y)[x]), int(b.constScanLine(y)[x]), 3) << x << "," << y;
}

// Two boxes without area are the same answer wherever they lie (a moved empty outline keeps
// its moved corner).
void expectSameBox(const DRect& got, const DRect& want)
{
    const bool gotEmpty = !(got.left < got.right) || !(got.top < got.bottom);
    const bool wantEmpty = !(want.left < want.right) || !(want.top < want.bottom);
    if (gotEmpty && wantEmpty && got.width() == want.width() && got.height() == want.height())
        return;
    EXPECT_NEAR(got.left, want.left, 1e-9);
    EXPECT_NEAR(got.top, want.top, 1e-9);
    EXPECT_NEAR(got.right, want.right, 1e-9);
    EXPECT_NEAR(got.bottom, want.bottom, 1e-9);
}

// Random edits of a set and of its paths, each followed by the queries that fill the caches: the
// kept outline, path caches and bounds always equal those of the set rebuilt from its points, and a
// copy taken before an edit keeps its own answers.
TEST(VPaths, CachesStayInStepThroughEdits)
{
    std::mt19937 rng(61);
    auto coord = [&rng]() { return std::uniform_real_distribution<double>(-20, 60)(rng); };
    VPaths::ptr_t set(new VPaths);
    set->push_back(rect(0, 0, 20, 20));
    set->push_back(blob(25, 10, 8, 1, false));
    set->push_back(rect(10, 5, 40, 12, 0, 0, true));
    for (int step = 0; step < 400; ++step) {
        const int edit = int(rng() % 10);
        SCOPED_TRACE("step " + std::to_string(step) + " edit " + std::to_string(edit));
        VPaths::ptr_t before = set;
        const VPaths::ptr_t beforeFresh = rebuilt(*set);
        VPaths* s = VPaths::Detach(set);
        const size_t k = s->empty() ? 0 : rng() % s->size();
        switch (edit) {
        case 0:
            if (!s->empty()) {
                // Another subpath: a small square (random lines would cross themselves, and Qt's
                // boolean operations on such outlines depend on where they lie).
                VPath* p = s->DetachPath(k);
                const double x = coord(), y = coord(), e = 2 + coord() / 20;
                p->MoveTo(x, y);
                p->LineTo(x + e, y);
                p->LineTo(x + e, y + e);
                p->LineTo(x, y + e);
                p->LineTo(x, y);
            }
            break;
        case 1:
            if (!s->empty())
                s->DetachPath(k)->Translate(DPoint(coord() / 10, coord() / 10));
            break;
        case 2:
            if (!s->empty()) {
                const double a = coord() / 30;
                s->DetachPath(k)->Transform(Orvex::DAffineTransform(std::cos(a), std::sin(a), 0, -std::sin(a),
                                                                    std::cos(a), 0, coord(), coord(), 1),
                                            false);
            }
            break;
        case 3:
            if (!s->empty())
                s->DetachPath(k)->SetOperation(int(rng() % 3));
            break;
        case 4:
            s->Translate(DPoint(coord() / 7, coord() / 7));
            break;
        case 5:
            if (s->size() > 1)
                (*s)[k] = (*s)[(k + 1) % s->size()];
            break;
        case 6:
            if (s->size() > 2)
                s->erase(s->begin() + long(k));
            break;
        case 7:
            if (s->size() < 6)
                s->push_back(rng() % 2 ? rect(coord(), coord(), coord() + 30, coord() + 30, int(rng() % 3))
                                       : blob(coord(), coord(), 5 + coord() / 10, int(rng() % 3), rng() % 2));
            break;
        case 8:
            if (!s->empty()) {
                // A loader's way: points changed in place, then marked stale.
                VPath* p = s->DetachPath(k);
                for (auto& q : p->points)
                    q.x += 1.5;
                p->SetStale(true);
            }
            break;
        default:
            if (!s->empty())
                s->DetachPath(k)->Transform(Orvex::DAffineTransform::translation(coord() / 5, 0), false);
            break;
        }
        // Queries in a varying order fill some caches and not others.
        if (rng() % 2)
            s->GetBounds(rng() % 2);
        const VPaths::ptr_t fresh = rebuilt(*s);
        for (size_t i = 0; i < s->size(); ++i) {
            expectSameOutline((*s)[i]->GetCache().path, (*fresh)[i]->GetCache().path);
            expectSameBox((*s)[i]->GetBounds(), (*fresh)[i]->GetBounds());
        }
        expectSameFill(s->GetCache().path, fresh->GetCache().path);
        expectSameBox(s->GetCache().bounds, fresh->GetCache().bounds);
        expectSameBox(s->GetBounds(false), fresh->GetBounds(false));
        expectSameBox(s->GetBounds(true), fresh->GetBounds(true));
        // The set before the edit answers as it did.
        expectSameFill(before->GetCache().path, beforeFresh->GetCache().path);
        if (HasFatalFailure())
            return;
    }
}

// Paths with coordinates far beyond any canvas, not finite or collapsed to a point or a line: the
// set's outline and bounds are computed without failing, and a set of one such path answers that
// path's own box.
TEST(VPaths, DegenerateAndHugePathsStayDefined)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto line = [](DPoint a, DPoint b) {
        VPath::ptr_t p(new VPath);
        p->MoveTo(a.x, a.y);
        p->LineTo(b.x, b.y);
        return p;
    };
    auto point = [](DPoint a) {
        VPath::ptr_t p(new VPath);
        p->MoveTo(a.x, a.y);
        return p;
    };
    const std::vector<VPath::ptr_t> odd = {
        rect(1e15, 1e15, 2e15, 2e15), rect(-1e300, -1e300, 1e300, 1e300), rect(0, 0, 1e-9, 1e-9),
        line(DPoint(0, 0), DPoint(50, 50)), point(DPoint(5, 5)), rect(nan, 0, 10, 10), rect(0, 0, inf, 10),
        blob(1e12, 1e12, 1e11, 0, true)};
    for (int op : {0, 1, 2})
        for (size_t i = 0; i < odd.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "op " << op << " path " << i);
            VPaths::ptr_t set(new VPaths);
            set->push_back(rect(0, 0, 20, 20));
            VPath::ptr_t p(new VPath(*odd[i]));
            p->SetOperation(op);
            set->push_back(p);
            const VPaths::sCache& c = set->GetCache();
            EXPECT_EQ(c.stamps.size(), 2u);
            set->GetBounds(false);
            set->GetBounds(true);
            VPaths::ptr_t one(new VPaths);
            one->push_back(odd[i]);
            const DRect a = one->GetBounds(false), b = odd[i]->GetBounds();
            EXPECT_TRUE((a.left == b.left || (a.left != a.left && b.left != b.left)) &&
                        (a.bottom == b.bottom || (a.bottom != a.bottom && b.bottom != b.bottom)));
        }
}

} // namespace
