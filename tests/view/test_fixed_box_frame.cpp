// The fixed box frame of the levels and curves eyedroppers: it outlines its box of image pixels
// wherever the view puts them, follows zoom and scrolling while attached, and leaves the
// viewport alone once detached.
#include "view_test_support.h"

#include "view/FixedBoxFrame.h"
#include "gpu/widget/GPUWidget.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Orvex;
using Orvex::Document::cFixedBoxFrame;
using ViewTest::ShownWindow;

namespace {

// Where the decoration puts an image pixel corner, against the window's own mapping.
void expectOnImage(const cFixedBoxFrame& frame, DataView::ImageWindow& w)
{
    const IRect& b = frame.box();
    const DAffineTransform& m = frame.decoration()->transform();
    const DPoint corners[] = {{0, 0}, {double(b.width()), double(b.height())}, {3, 1}};
    for (const DPoint& c : corners) {
        const DPoint got = m.map(c);
        const DPoint want = w.imageToViewport(DPoint(b.left + c.x, b.top + c.y));
        EXPECT_NEAR(got.x, want.x, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(got.y, want.y, 1e-9) << c.x << "," << c.y;
    }
}

}  // namespace

TEST(FixedBoxFrame, AttachedItFollowsZoomAndScrollDetachedItLeavesTheViewport)
{
    ShownWindow s(400, 300);
    s.setImage(2000, 1500);
    s.window().SetImagePivotZoom(DPoint(1000, 750), 1.0);
    GPU::FastViewport* v = s.window().activeViewport();
    ASSERT_NE(v, nullptr);

    cFixedBoxFrame frame;
    EXPECT_FALSE(frame.IsShown());
    frame.Attach(nullptr, IRect(0, 0, 10, 10));
    EXPECT_FALSE(frame.IsShown());

    const IRect box(990, 740, 1010, 770);
    frame.Attach(&s.window(), box);
    ASSERT_TRUE(frame.IsShown());
    EXPECT_TRUE(v->IsConnected(frame.decoration()));
    expectOnImage(frame, s.window());

    // Inclusive corners: the area covers exactly the box's width x height.
    const GPU::DRectT& bounds = frame.decoration()->bounds();
    EXPECT_DOUBLE_EQ(bounds.width(), box.width());
    EXPECT_DOUBLE_EQ(bounds.height(), box.height());

    // A second Attach while shown changes nothing.
    frame.Attach(&s.window(), IRect(0, 0, 5, 5));
    EXPECT_EQ(frame.box(), box);

    s.window().SetImagePivotZoom(DPoint(1000, 750), 4.0);
    expectOnImage(frame, s.window());
    s.window().SetImagePivotZoom(DPoint(1300, 600), 4.0);
    expectOnImage(frame, s.window());

    frame.Detach();
    EXPECT_FALSE(frame.IsShown());
    EXPECT_FALSE(v->IsConnected(frame.decoration()));
    EXPECT_EQ(frame.window(), &s.window());
    const DAffineTransform kept = frame.decoration()->transform();
    s.window().SetImagePivotZoom(DPoint(1000, 750), 2.0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(frame.decoration()->transform()[i], kept[i]);
    frame.Detach();  // twice: nothing

    frame.Attach(&s.window(), box);
    EXPECT_TRUE(v->IsConnected(frame.decoration()));
    expectOnImage(frame, s.window());
}

TEST(FixedBoxFrame, DestroyedWhileShownItDisconnectsItself)
{
    ShownWindow s(400, 300);
    s.setImage(800, 600);
    GPU::FastViewport* v = s.window().activeViewport();
    const GPU::Decoration* d = nullptr;
    const auto held = [&] {  // compares addresses only: d may be gone
        const auto& list = v->decorations();
        return std::find(list.begin(), list.end(), d) != list.end();
    };
    {
        cFixedBoxFrame frame;
        frame.Attach(&s.window(), IRect(10, 10, 60, 40));
        d = frame.decoration();
        ASSERT_TRUE(v->IsConnected(d));
        ASSERT_TRUE(held());
    }
    EXPECT_FALSE(held());
    // Neither a slot of the gone frame nor a draw of its decoration runs (the sanitizers would see it).
    s.window().SetImagePivotZoom(DPoint(400, 300), 3.0);
    s.gpu().grab();
}
