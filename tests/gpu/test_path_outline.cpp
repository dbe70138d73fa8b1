// The path outline decoration: the outline shape over the document's paths, handle squares on
// the selected paths' anchors (selected ones filled), their layout through the view transform and
// the scale, hidden spare handles, and the path set the path shape draws.
#include "gpu_test_support.h"

#include "algorithms/paths/VPaths.h"
#include "gpu/decoration/DecoShapes.h"
#include "gpu/decoration/PathOutlineDecoration.h"
#include "gpu/decoration/VPathsSet.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::GPU;
using Orvex::DataStorage::PathPointSelection;
using Orvex::DataStorage::VPath;
using Orvex::DataStorage::VPaths;

namespace {

// Path 0: move, line, curve, line (anchors 0, 1, 4, 5); path 1: a closed rectangle of 5 anchors.
VPaths::ptr_t twoPaths()
{
    // Point indices count the curve's control points too: the curve adds points 2, 3 and 4, and
    // only 4 of these is an anchor. Path 0 so has four handles and path 1 five, which makes the 9
    // of the tests below.
    VPaths::ptr_t set(new VPaths);
    VPath::ptr_t a(new VPath);
    a->MoveTo(10, 10);
    a->LineTo(20, 10);
    a->CurveTo(DPoint(25, 15), DPoint(25, 25), DPoint(20, 30));
    a->LineTo(10, 30);
    VPath::ptr_t b(new VPath);
    b->MoveTo(40, 40);
    // The last line returns to (40, 40), so the fifth anchor lies on the first and still counts as
    // a handle of its own.
    for (DPoint q : {DPoint(60, 40), DPoint(60, 60), DPoint(40, 60), DPoint(40, 40)})
        b->LineTo(q.x, q.y);
    set->push_back(a);
    set->push_back(b);
    return set;
}

// Keys are path indices and values are point indices within that path; -1 means every path as a
// key and every point as a value. An empty set picks a path without any of its points.
PathPointSelection selection(std::map<int, std::set<int>> entries)
{
    PathPointSelection s;
    s.entries = std::move(entries);
    return s;
}

cShapeArea* area(Decoration& d, int id)
{
    // A null from FindShape passes through the cast, so a test can check the result for an id the
    // decoration lacks.
    return static_cast<cShapeArea*>(d.FindShape(Decoration::Area, id));
}

struct HandleCase
{
    const char* name;
    std::map<int, std::set<int>> entries;
    int handles;
    // Indexed by handle, not by point: points 1 and 4 of path 0 light handles 1 and 2, as its
    // anchors 0, 1, 4, 5 are handles 0 to 3. It needs one entry per handle, since the loop reads
    // that many.
    std::vector<bool> selected; // per handle
};

TEST(PathOutlineDecoration, HandlesFollowTheSelection)
{
    const QColor blue(24, 132, 236);
    const HandleCase cases[] = {
        {"nothing", {}, 0, {}},
        {"every path, no point", {{-1, {}}}, 9, std::vector<bool>(9, false)},
        {"every path, every point", {{-1, {-1}}}, 9, std::vector<bool>(9, true)},
        {"one point of path 1", {{1, {2}}}, 5, {false, false, true, false, false}},
        {"two points of path 0", {{0, {1, 4}}}, 4, {false, true, true, false}},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(c.name);
        PathOutlineDecoration deco;
        deco.SetScale(1.0);
        const DAffineTransform identity;
        deco.SetPaths(twoPaths(), selection(c.entries), &identity, false);
        // The outline is shown in every case, even with nothing selected; the selection decides
        // the handles alone.
        EXPECT_TRUE(deco.outline().flags() & Decoration::Shown);
        ASSERT_NE(deco.outline().FindShape(Decoration::Path, 1), nullptr);
        EXPECT_EQ(deco.handleCount(), c.handles);
        EXPECT_EQ(bool(deco.handles().flags() & Decoration::Shown), c.handles > 0);
        ASSERT_EQ(deco.handles().shapeCount(), 2 * c.handles);
        for (int h = 0; h < c.handles; ++h) {
            // Shape ids start at 1 and go in pairs: handle 0 owns 1 (inner) and 2 (outer), handle
            // 4 owns 9 and 10.
            const cShapeArea* inner = area(deco.handles(), 2 * h + 1);
            const cShapeArea* outer = area(deco.handles(), 2 * h + 2);
            ASSERT_TRUE(inner && outer);
            // An unselected handle is a white square in a black rim; a selected one has both
            // squares blue and reads as solid.
            EXPECT_EQ(inner->style.color, c.selected[size_t(h)] ? blue : QColor(Qt::white)) << h;
            EXPECT_EQ(outer->style.color, c.selected[size_t(h)] ? blue : QColor(Qt::black)) << h;
        }
    }
}

TEST(PathOutlineDecoration, HandleGeometryTransformAndSpareHandles)
{
    PathOutlineDecoration deco;
    deco.SetScale(1.0);
    VPaths::ptr_t set(new VPaths);
    VPath::ptr_t p(new VPath);
    p->MoveTo(50, 50);
    p->LineTo(60, 50);
    set->push_back(p);
    const DAffineTransform zoom = DAffineTransform::scaling(2, 2);
    deco.SetPaths(set, selection({{0, {-1}}}), &zoom, false);
    // (50, 50) is at (100, 100) in the view: the 7-pixel outer square spans 96.5 to 102.5.
    const DRectT outer = area(deco.handles(), 2)->rect();
    EXPECT_EQ(outer, DRectT(96.5, 96.5, 103.5, 103.5));
    // The inner square is 5 pixels wide, 2.5 each way from (100, 100), which leaves a rim of one
    // pixel.
    EXPECT_EQ(area(deco.handles(), 1)->rect(), DRectT(97.5, 97.5, 102.5, 102.5));
    // The outline carries the zoom as its transform, while the handles are placed in view pixels
    // and keep their size.
    EXPECT_EQ(deco.outline().transform(), zoom);

    // A larger interface scale relays the handles with the current transform.
    deco.SetScale(2.0);
    // 7 pixels times 2 is 14, so the square reaches 7 each way from (100, 100).
    EXPECT_EQ(area(deco.handles(), 2)->rect(), DRectT(93, 93, 107, 107));

    // From 9 handles to 4: the 18 shapes stay, the 10 spare ones hidden with an empty rectangle.
    PathOutlineDecoration many;
    many.SetScale(1.0);
    const DAffineTransform identity;
    const VPaths::ptr_t two = twoPaths();
    many.SetPaths(two, selection({{-1, {}}}), &identity, false);
    ASSERT_EQ(many.handleCount(), 9);
    many.SetPaths(two, selection({{0, {}}}), &identity, true);
    EXPECT_EQ(many.handleCount(), 4);
    // Four handles use ids 1 to 8, which leaves 9 to 18 as the spare ones.
    ASSERT_EQ(many.handles().shapeCount(), 18);
    for (int id = 9; id <= 18; ++id) {
        const DRectT r = area(many.handles(), id)->rect();
        EXPECT_LE(r.width(), 1e-9) << id;
    }

    // No paths: outline and handles hidden.
    many.SetPaths(VPaths::ptr_t(), PathPointSelection(), &identity, false);
    EXPECT_FALSE(many.outline().flags() & Decoration::Shown);
    EXPECT_FALSE(many.handles().flags() & Decoration::Shown);
}

TEST(PathOutlineDecoration, PathSetGivesBoundsPolylinesAndHits)
{
    const VPaths::ptr_t set = twoPaths();
    VPathsSet view(set);
    EXPECT_EQ(view.pathCount(), 2);
    // The box is that of both paths: 10 comes from path 0 and 60 from path 1. The argument 1 does
    // not pick path 1 here, as it does in flatten and contains.
    const RectT<double> b = view.GetBounds(1);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 10);
    EXPECT_EQ(b.right, 60);
    EXPECT_EQ(b.bottom, 60);
    std::vector<IPathSet::Polyline> lines;
    const DAffineTransform shift = DAffineTransform::translation(1, 2);
    view.flatten(1, lines, 0.5, -1, &shift);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].front(), DPoint(41, 42));
    EXPECT_EQ(lines[0].size(), 5u);
    EXPECT_TRUE(view.contains(1, DPoint(50, 50)));
    EXPECT_FALSE(view.contains(1, DPoint(5, 5)));
    // An index past the two paths answers false instead of reading beyond the set.
    EXPECT_FALSE(view.contains(7, DPoint(50, 50)));
    EXPECT_EQ(VPathsSet(VPaths::ptr_t()).pathCount(), 0);
}

} // namespace
