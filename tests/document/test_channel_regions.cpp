// Channel region sets: construction, intersection with a set or a rectangle, subtraction from a
// group or a channel (the colour channels share one region), and the pyramid refresh.

#include "document_test_support.h"

#include "cmm/manager/ManagerCMM_Profile.h"
#include "document/compositing/ChannelRegionSets.h"

#include <gtest/gtest.h>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// Checks sets that hold one region for all colour channels and a separate one for each extra
// channel, with bit n of the mask set while channel n has area. Sets are built, changed in place
// and read back through mask and regions, which have to agree after each step. The last test runs
// RefreshPyramid repeatedly on one pyramid, so each expected return code depends on the state the
// call before it left.
const IRect kR(0, 0, 100, 100);

TEST(ChannelRegionSets, Construction)
{
    const ChannelRegions s = MakeChannelRegions(0x2006, RectRegion(kR));
    EXPECT_EQ(s.mask(), 0x2006u);
    EXPECT_EQ(s.colorRegion(), RectRegion(kR));
    EXPECT_EQ(s.extraRegion(13), RectRegion(kR));
    for (int id = 14; id <= 17; ++id)
        EXPECT_TRUE(s.extraRegion(id).isEmpty());
    // Bits requested with an empty region are dropped, so a set bit implies some area.
    EXPECT_EQ(MakeChannelRegions(0x2006, RectRegion()).mask(), 0u);
}

TEST(ChannelRegionSets, Intersection)
{
    ChannelRegions a = MakeChannelRegions(0x201C, RectRegion(kR));
    IntersectRegions(a, ChannelRegions());
    EXPECT_EQ(a.mask(), 0u) << "an empty other clears the set";
    EXPECT_TRUE(a.colorRegion().isEmpty());

    ChannelRegions rgb = MakeChannelRegions(0x201C, RectRegion(kR));
    // 0x201C and 0x2002 share only bit 13, so the colour region empties although the rectangles
    // overlap.
    IntersectRegions(rgb, MakeChannelRegions(0x2002, RectRegion(IRect(50, 50, 150, 150))));
    EXPECT_EQ(rgb.mask(), 0x2000u) << "no common colour bit";
    EXPECT_TRUE(rgb.colorRegion().isEmpty());
    EXPECT_EQ(rgb.extraRegion(13), RectRegion(IRect(50, 50, 100, 100)));

    ChannelRegions r = MakeChannelRegions(0x201C, RectRegion(IRect(0, 0, 50, 50)));
    // Enlarges only channel 13, so that it alone reaches the rectangle starting at 100,100; the
    // colours end at 50.
    r.extraRegion(13) = RectRegion(IRect(0, 0, 200, 200));
    IntersectRegions(r, IRect(100, 100, 300, 300));
    EXPECT_EQ(r.mask(), 0x2000u) << "the colour bits go, the overlapping transparency stays";
    EXPECT_EQ(r.extraRegion(13), RectRegion(IRect(100, 100, 200, 200)));
    // Left equals right, so the rectangle is empty despite its height of 4.
    IntersectRegions(r, IRect(5, 5, 5, 9));
    EXPECT_EQ(r.mask(), 0u) << "an empty rectangle clears the set";
}

TEST(ChannelRegionSets, Subtraction)
{
    ChannelRegions s = MakeChannelRegions(0x201C, RectRegion(kR));
    EXPECT_TRUE(SubtractRegions(s, 0x2000, RectRegion(IRect(-10, -10, 200, 200))));
    EXPECT_EQ(s.mask(), 0x1Cu);
    EXPECT_FALSE(SubtractRegions(s, 0x2000, RectRegion(kR))) << "no bit 13 left";

    ChannelRegions c = MakeChannelRegions(0x201C, RectRegion(kR));
    // Channel 3 stands for bits 2, 3 and 4 here: naming one takes the top half from the region
    // they share.
    EXPECT_TRUE(SubtractChannelRegion(c, 3, RectRegion(IRect(0, 0, 100, 50))));
    EXPECT_EQ(c.colorRegion(), RectRegion(IRect(0, 50, 100, 100))) << "from every colour channel";
    EXPECT_EQ(c.extraRegion(13), RectRegion(kR));
    EXPECT_FALSE(SubtractChannelRegion(c, 15, RectRegion(kR)));
    EXPECT_FALSE(SubtractChannelRegion(c, 3, RectRegion()));

    ChannelRegions self = MakeChannelRegions(0x2000, RectRegion(kR));
    // The subtracted region is a reference into the set being changed, so the call has to cope
    // with aliasing.
    EXPECT_TRUE(SubtractRegions(self, 0x2000, self.extraRegion(13)));
    EXPECT_EQ(self.mask(), 0u) << "a region minus itself is empty";
}

TEST(ChannelRegionSets, PyramidRefresh)
{
    PlanePyramid p;
    const PixelFormat rgba = PixelPlane(0x201C, ChannelU8, ISize(1, 1)).pixelFormat(0x3FFFE);
    // 1 reports a rebuild, 0 nothing to do.
    EXPECT_EQ(RefreshPyramid(p, rgba, ISize(300, 200), ProfilePtr(), 64), 1);
    ASSERT_GT(p.levelCount(), 0);
    EXPECT_EQ(p.level(0).plane().size(), ISize(300, 200));
    EXPECT_EQ(RefreshPyramid(p, rgba, ISize(300, 200), ProfilePtr(), 64), 0);
    ensureApp();
    const ProfilePtr srgb = cManagerCMM_Profile::instance()->profile(QStringLiteral("*sRGB"));
    ASSERT_TRUE(srgb);
    EXPECT_EQ(RefreshPyramid(p, rgba, ISize(300, 200), srgb, 64), -1) << "only the profile";
    for (int i = 0; i < p.levelCount(); ++i)
        EXPECT_EQ(p.level(i).plane().profile(), srgb);
    EXPECT_EQ(RefreshPyramid(p, rgba, ISize(300, 200), srgb, 64), 0);
    // Width and profile both change here; the size decides, giving 1 rather than -1.
    EXPECT_EQ(RefreshPyramid(p, rgba, ISize(301, 200), ProfilePtr(), 64), 1);
    const PixelFormat grey = PixelPlane(0x2, ChannelU16, ISize(1, 1)).pixelFormat(0x3FFFE);
    EXPECT_EQ(RefreshPyramid(p, grey, ISize(301, 200), ProfilePtr(), 64), 1);
    EXPECT_EQ(p.level(0).plane().channelType(1), ChannelU16);
}

} // namespace
