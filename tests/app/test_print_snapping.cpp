// Snapping of the print placement tool on the paper preview, through pointer and key input on a
// shown image window: the block lands on the printable area's corners, Alt and a window without
// snapping leave it where the pointer puts it, a resized corner follows the axis that snapped, and
// the margins never snap to the area's own corners.
#include "app/print/PrintPlacementTool.h"
#include "print_test_support.h"
#include "view_test_support.h"

#include "view/SnapContext.h"

#include <QTest>

#include <cmath>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataView;
using OrvexTest::centredSheet;
using ViewTest::ShownWindow;

namespace {

// centredSheet at 50 preview pixels per inch: paper 400 x 500, printable area (25, 25) - (375, 475),
// block (150, 225) - (250, 275).

class PrintSnapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = std::make_unique<ShownWindow>(460, 560);
        s->setImage(400, 500);  // the paper
        s->window().SetImagePivotZoom(DPoint(200, 250), 1.0);
        tool.SetParams(centredSheet(), 50);
        s->window().setTool(&tool);
        QObject::connect(&tool, &PrintPlacementTool::UserMove, [this](DPoint o) { moves.push_back(o); });
        QObject::connect(&tool, &PrintPlacementTool::ScaleChanged, [this](double v) { scales.push_back(v); });
        QObject::connect(&tool, &PrintPlacementTool::PageChanged, [this](IRect r) { pages.push_back(r); });
    }
    void TearDown() override { s->window().setTool(nullptr); }

    SnapContext& ctx() { return *s->window().snapContext(); }
    // The viewport pixel over the preview point; the test's points map exactly at zoom 1.
    QPoint at(const DPoint& image)
    {
        const DPoint v = s->window().imageToViewport(image);
        const QPoint q(int(std::lround(v.x)), int(std::lround(v.y)));
        const DPoint back = s->window().viewportToImage(DPoint(q.x(), q.y()));
        EXPECT_DOUBLE_EQ(back.x, image.x);
        EXPECT_DOUBLE_EQ(back.y, image.y);
        return q;
    }
    void drag(const DPoint& from, const DPoint& to, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        moves.clear();
        scales.clear();
        pages.clear();
        tool.SetParams(centredSheet(), 50);
        s->press(at(from));
        s->move(at(to), m);
    }
    // The block in preview pixels from the last signals (offset in inches, scale of the 2 in image).
    PrintRect lastBlock() const
    {
        const double scale = scales.empty() ? 1.0 : scales.back();
        const DPoint o = moves.back();
        return {o.x * 50, o.y * 50, o.x * 50 + 100 * scale, o.y * 50 + 50 * scale};
    }

    std::unique_ptr<ShownWindow> s;
    PrintPlacementTool tool;
    std::vector<DPoint> moves;
    std::vector<double> scales;
    std::vector<IRect> pages;
};

TEST_F(PrintSnapTest, AMovedBlockLandsOnTheAreaCornerUnlessSnappingIsOff)
{
    // the block's top-left corner dragged to (28, 28), 3 pixels from the area's corner
    struct Case
    {
        bool snappingOn;
        Qt::KeyboardModifiers modifiers;
        DPoint offset;
    };
    const Case cases[] = {
        {true, Qt::NoModifier, {0.5, 0.5}},
        {true, Qt::AltModifier, {0.56, 0.56}},
        {false, Qt::NoModifier, {0.56, 0.56}},
    };
    for (const Case& c : cases) {
        ctx().setSnappingOn(c.snappingOn);
        drag({200, 250}, {78, 53}, c.modifiers);
        ASSERT_FALSE(moves.empty());
        EXPECT_DOUBLE_EQ(moves.back().x, c.offset.x) << c.snappingOn << int(c.modifiers);
        EXPECT_DOUBLE_EQ(moves.back().y, c.offset.y) << c.snappingOn << int(c.modifiers);
        // the marker shows the snap while the drag lasts
        EXPECT_EQ(ctx().snapMarker().hasVisibleShapes(), c.snappingOn && !c.modifiers);
        s->release(at({78, 53}), Qt::LeftButton, c.modifiers);
        EXPECT_FALSE(ctx().snapMarker().hasVisibleShapes());
    }
    // the bottom-right corner snaps to the area's bottom-right as well
    ctx().setSnappingOn(true);
    drag({200, 250}, {322, 448});  // block (272, 423) - (372, 473)
    EXPECT_DOUBLE_EQ(moves.back().x, 5.5);
    EXPECT_DOUBLE_EQ(moves.back().y, 8.5);
    s->release(at({322, 448}));
}

TEST_F(PrintSnapTest, AltDuringTheDragSwitchesSnappingAtOnce)
{
    drag({200, 250}, {78, 53});
    EXPECT_DOUBLE_EQ(moves.back().x, 0.5);
    s->key(Qt::Key_Alt, true, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(moves.back().x, 0.56);
    EXPECT_DOUBLE_EQ(moves.back().y, 0.56);
    s->key(Qt::Key_Alt, false, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(moves.back().x, 0.5);
    EXPECT_DOUBLE_EQ(moves.back().y, 0.5);
    s->release(at({78, 53}));
    // keys after the drag move nothing
    const size_t count = moves.size();
    s->key(Qt::Key_Alt, true, Qt::AltModifier);
    s->key(Qt::Key_Alt, false, Qt::NoModifier);
    EXPECT_EQ(moves.size(), count);
}

TEST_F(PrintSnapTest, AResizedCornerFollowsTheAxisThatSnapped)
{
    // The bottom-right corner of the 2:1 block, aspect kept. Height leads by default: the pointer
    // at y 336 makes the corner (372, 336). A horizontal guide adds a y target.
    struct Case
    {
        const char* name;
        DPoint to;
        double guideY;  // < 0: no guide
        PrintRect block;
    };
    const Case cases[] = {
        // only x catches the area's right edge: the width leads, the corner sits on x 375
        {"x only", {300, 336}, -1, {150, 225, 375, 337.5}},
        // nothing in reach: the height leads
        {"neither", {300, 300}, -1, {150, 225, 300, 300}},
        // both catch, y nearer (2 against 3): the height leads, y sits on the guide
        {"both, y nearer", {300, 336}, 338, {150, 225, 376, 338}},
        // both catch, x nearer (3 against 4): the width leads
        {"both, x nearer", {300, 336}, 332, {150, 225, 375, 337.5}},
    };
    for (const Case& c : cases) {
        ctx().setGuides(c.guideY < 0 ? std::vector<GuideRec>{} : std::vector<GuideRec>{ViewTest::guide(0, c.guideY, 0)});
        ctx().setGuidesVisible(c.guideY >= 0);
        drag({250, 275}, c.to);
        ASSERT_FALSE(moves.empty()) << c.name;
        const PrintRect b = lastBlock();
        EXPECT_NEAR(b.x1, c.block.x1, 1e-9) << c.name;
        EXPECT_NEAR(b.y1, c.block.y1, 1e-9) << c.name;
        EXPECT_NEAR(b.x2, c.block.x2, 1e-9) << c.name;
        EXPECT_NEAR(b.y2, c.block.y2, 1e-9) << c.name;
        s->release(at(c.to));
    }
    // with Alt the height leads and the corner stays off the edge
    ctx().setGuides({});
    drag({250, 275}, {300, 336}, Qt::AltModifier);
    EXPECT_NEAR(lastBlock().x2, 372, 1e-9);
    s->release(at({300, 336}));
}

TEST_F(PrintSnapTest, MarginsSnapToThePaperButNotToTheAreaItself)
{
    struct Case
    {
        DPoint to;
        Qt::KeyboardModifiers modifiers;
        int left;  // device pixels
    };
    const Case cases[] = {
        {{3, 300}, Qt::NoModifier, 0},   // the paper's edge catches
        {{3, 300}, Qt::AltModifier, 6},  // Alt: where the pointer is
        {{24, 300}, Qt::NoModifier, 48}, // the area's own corners are no target
    };
    for (const Case& c : cases) {
        drag({25, 300}, c.to, c.modifiers);
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages.back(), IRect(c.left, 50, 750, 950)) << c.to.x << int(c.modifiers);
        s->release(at(c.to));
    }
}

TEST_F(PrintSnapTest, TheAreaCornersAreTargetsOnlyWhileTheToolShowsAPage)
{
    int locked[2] = {0, 0};
    // while attached in page mode the area's corners catch
    DPoint c = ctx().snapPoint({27, 27}, locked, SnapKind::Points);
    EXPECT_DOUBLE_EQ(c.x, -2);
    EXPECT_DOUBLE_EQ(c.y, -2);
    // a poster has no area corners
    tPrintParams poster = centredSheet();
    poster.printMode = tPrintParams::Poster;
    tool.SetParams(poster, 50);
    c = ctx().snapPoint({27, 27}, locked, SnapKind::Points);
    EXPECT_EQ(locked[0] + locked[1], 0);
    // nor does the window's next tool see them
    tool.SetParams(centredSheet(), 50);
    s->window().setTool(nullptr);
    c = ctx().snapPoint({27, 27}, locked, SnapKind::Points);
    EXPECT_EQ(locked[0] + locked[1], 0);
}

} // namespace
