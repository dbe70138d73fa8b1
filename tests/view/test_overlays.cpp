// Grid, pixel-grid and guide overlays: line spacing in viewport pixels by zoom and units, the
// pixel grid's zoom threshold and opacity, guides clipped to the visible area.
#include "view_test_support.h"

#include "gpu/viewport/FastViewport.h"
#include "view/SnapContext.h"

#include <cmath>
#include <set>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::ShownWindow;

namespace {
// The distinct rows of horizontal segments (both ends on one row) inside [lo, hi).
std::vector<double> rows(const std::vector<DPoint>& segments, double lo, double hi)
{
    // The set sorts the rows and merges exact duplicates, so segments sharing a row count once and
    // the result can go straight to expectSpacing, which compares neighbours.
    std::set<double> r;
    // Points come in pairs, start then end. Testing i + 1 keeps an empty list or an unpaired last
    // point from being read past the end.
    for (size_t i = 0; i + 1 < segments.size(); i += 2)
        if (segments[i].y == segments[i + 1].y && segments[i].y >= lo && segments[i].y < hi)
            r.insert(segments[i].y);
    return std::vector<double>(r.begin(), r.end());
}

void expectSpacing(const std::vector<double>& v, double step, const char* what)
{
    // With fewer than two rows there is no gap to measure, and the loop below would pass without
    // checking anything. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GE(v.size(), 2u) << what;
    for (size_t i = 1; i < v.size(); ++i)
        EXPECT_NEAR(v[i] - v[i - 1], step, 1e-9) << what << " at " << v[i];
}

class OverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = std::make_unique<ShownWindow>(400, 300);
        s->setImage(4000, 3000);
        // Borrowed from the window, so it is valid only while s lives.
        c = s->window().snapContext();
    }
    std::unique_ptr<ShownWindow> s;
    SnapContext* c = nullptr;
};
} // namespace

TEST_F(OverlayTest, GridLinesByZoom)
{
    c->setGridVisible(true);
    struct Case
    {
        double zoom;
        // Expected gaps in viewport pixels, not image pixels: 100 image pixels at zoom 2 are 200.
        double major, minor;  // 0: no minor lines
    };
    // 100 pixels in 4 parts. Zoom 0.04: 4 pixels, doubled to 8, no minors. Zoom 0.15: 15 pixels;
    // 15 / 4 is not above 5, 2 divides 4 and 7.5 is: minors every 7.5.
    const Case cases[] = {{1.0, 100, 25}, {0.04, 8, 0}, {0.15, 15, 7.5}, {2.0, 200, 50}};
    for (const Case& k : cases) {
        s->window().SetImagePivotZoom(DPoint(2000, 1500), k.zoom, false);
        // The expected gaps hold for exactly this zoom, so a window that settled on another value
        // must stop the test here.
        ASSERT_DOUBLE_EQ(s->window().imageZoom(), k.zoom);
        const std::vector<double> major = rows(c->gridSegments(0, true), -1e9, 1e9);
        expectSpacing(major, k.major, "major");
        const std::vector<DPoint>& minor = c->gridSegments(0, false);
        if (k.minor == 0) {
            EXPECT_TRUE(minor.empty()) << k.zoom;
        } else {
            // Minor rows are measured together with the major ones: at zoom 1 the rows 0, 25, 50,
            // 75, 100 must be evenly spaced. The merged list keeps duplicates, so a minor line
            // drawn on a major row would give a gap of 0 and fail.
            std::vector<double> all = major;
            const std::vector<double> m = rows(minor, -1e9, 1e9);
            all.insert(all.end(), m.begin(), m.end());
            std::sort(all.begin(), all.end());
            expectSpacing(all, k.minor, "minor");
        }
        EXPECT_TRUE(c->gridDecoration(0).hasVisibleShapes());
    }
    c->setGridVisible(false);
    EXPECT_TRUE(c->gridSegments(0, true).empty());
    EXPECT_FALSE(c->gridDecoration(0).hasVisibleShapes());
}

TEST_F(OverlayTest, GridMajorLinesFollowTheOrigin)
{
    c->setGridVisible(true);
    s->window().SetImagePivotZoom(DPoint(200, 150), 1.0);  // image y 0 at viewport row 0
    c->setOrigin(IPoint(0, 30));
    const std::vector<double> a = rows(c->gridSegments(0, true), 0, 300);
    c->setOrigin(IPoint(0, 0));
    const std::vector<double> b = rows(c->gridSegments(0, true), 0, 300);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // Only the shift modulo the 100-pixel step matters, as either list may start one line later.
    // Adding 100 keeps the dividend from going negative, since fmod keeps its sign: 30 - 100 + 100
    // still gives 30.
    EXPECT_DOUBLE_EQ(std::fmod(a[0] - b[0] + 100, 100), 30.0);
}

TEST_F(OverlayTest, PixelGridFromZoomSixAtItsOpacity)
{
    c->setPixelGridVisible(true);
    s->window().SetImagePivotZoom(DPoint(2000, 1500), 5.99, false);
    EXPECT_TRUE(c->pixelGridSegments(0).empty());
    EXPECT_FALSE(c->pixelGridDecoration(0).hasVisibleShapes());
    s->window().SetImagePivotZoom(DPoint(2000, 1500), 6.0, false);
    // Limited to the viewport's 300 rows so that the count below can be exact.
    const std::vector<double> r = rows(c->pixelGridSegments(0), 0, 300);
    expectSpacing(r, 6.0, "pixel rows");
    EXPECT_EQ(r.size(), 50u);  // 300 / 6 rows in view
    EXPECT_NEAR(c->pixelGridShapeOpacity(), 0.125, 1e-12);
    s->window().SetImagePivotZoom(DPoint(2000, 1500), 12.0, false);
    EXPECT_NEAR(c->pixelGridShapeOpacity(), 0.25, 1e-12);
}

TEST_F(OverlayTest, GuidesAreClippedToTheVisibleAreaAndRedrawnAfterScrolling)
{
    GuideRec inside, outside;
    inside.angle = 90;
    inside.x = 2000;
    outside.angle = 0;
    outside.y = 100;  // far above the visible rows at pivot y 1500
    c->setGuides({inside, outside});
    c->setGuidesVisible(true);
    c->setGuidesShown(true);
    s->window().SetImagePivotZoom(DPoint(2000, 1500), 1.0);
    // At zoom 1 the view shows image x 1800 to 2200 and y 1350 to 1650. Only the vertical guide
    // crosses it, giving one pair of points in viewport pixels: x 2000 - 1800 = 200, from row 0 to
    // 300.
    ASSERT_EQ(c->guideSegments().size(), 2u);
    EXPECT_DOUBLE_EQ(c->guideSegments()[0].x, 200.0);
    EXPECT_DOUBLE_EQ(c->guideSegments()[0].y, 0.0);
    EXPECT_DOUBLE_EQ(c->guideSegments()[1].y, 300.0);
    EXPECT_TRUE(c->guideDecoration().hasVisibleShapes());
    s->window().SetImagePivot(DPoint(2000, 200));  // both in view now
    EXPECT_EQ(c->guideSegments().size(), 4u);
    // x1 is the clipped start in image coordinates, unlike guideSegments(), which is in viewport
    // pixels.
    EXPECT_DOUBLE_EQ(c->guides()[1].x1, s->window().visibleImageRect(false).left);
    c->setGuidesShown(false);
    EXPECT_FALSE(c->guideDecoration().hasVisibleShapes());
}
