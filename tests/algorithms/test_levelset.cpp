// Level sets: level counts, zoom levels, dirty marks spread outward over the levels, alignment
// steps that coarsen long lists and relax again.

#include "algorithms/pyramid/LevelSet.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// Mask 0x201c is 0x1c, bits 2 to 4, which the tests read back through colorRegion(), plus 0x2000,
// bit 13, read through extraRegion(13).
const PixelFormat kRgba(0x201cu, ChannelU8);

// The count check does not stop the test, so an empty region returns an empty rectangle instead of
// indexing r[0].
IRect only(const RectRegion& r)
{
    EXPECT_EQ(r.count(), 1);
    return r.isEmpty() ? IRect() : r[0];
}

} // namespace

TEST(LevelSet, LevelCountsFollowTheMinimumSide)
{
    struct Case
    {
        ISize size;
        int minimumSide;
        int levels;
    } cases[] = {
        {ISize(1000, 600), 0, 5},  {ISize(1000, 600), 256, 3}, {ISize(1000, 600), 512, 2},
        {ISize(512, 512), 512, 1}, {ISize(300, 100), 512, 1},  {ISize(0, 0), 512, 1},
    };
    // Halving stops once the minimum is reached: with 256, 1000x600 goes to 500x300 and 250x150,
    // so 3 levels. A side equal to the minimum is not halved, hence one level for 512x512 at 512.
    // A minimum of 0 still ends at 5 levels and is reported back as 0.
    for (const Case& c : cases) {
        LevelSet s(kRgba, c.size, ProfilePtr(), c.minimumSide);
        EXPECT_EQ(s.count(), c.levels) << c.size.width << "x" << c.size.height << " min " << c.minimumSide;
        EXPECT_EQ(s.minimumSide(), c.minimumSide);
    }
    LevelSet s(kRgba, ISize(1000, 600), ProfilePtr(), 512);
    EXPECT_EQ(s[1].plane().size(), ISize(500, 300));
    EXPECT_EQ(s[1].index(), 1);
    EXPECT_EQ(s[1].owner(), &s);
    // An empty size still yields one level, with its size raised to 64x64.
    LevelSet empty(kRgba, ISize(0, 0), ProfilePtr(), 512);
    EXPECT_EQ(empty.size(), ISize(64, 64));
    // Every level starts wholly dirty for its channels.
    EXPECT_EQ(s[1].dirty().mask(), 0x201cu);
    EXPECT_EQ(only(s[1].dirty().colorRegion()), IRect(0, 0, 500, 300));
}

TEST(LevelSet, LevelForZoom)
{
    LevelSet s(kRgba, ISize(1000, 600), ProfilePtr(), 0);
    ASSERT_EQ(s.count(), 5);
    struct Case
    {
        double zoom;
        int level;
        double rest;
    } cases[] = {{1.0, 0, 1.0}, {0.5, 1, 1.0}, {0.3, 1, 0.6}, {0.01, 4, 0.16}, {2.0, 0, 2.0}, {0.25, 2, 1.0}};
    for (const Case& c : cases) {
        // levelForZoom() overwrites its argument with the zoom left to apply to the chosen level,
        // so each case passes a copy. 0.3 takes level 1 and leaves 0.3 x 2 = 0.6; 0.01 stops at
        // the last level, 4, and leaves 0.01 x 16 = 0.16.
        double z = c.zoom;
        EXPECT_EQ(s.levelForZoom(z), c.level) << c.zoom;
        EXPECT_NEAR(z, c.rest, 1e-12) << c.zoom;
    }
    // Without levels the answer is still 0, which is then not the index of an existing level.
    LevelSet none;
    double z = 0.1;
    EXPECT_EQ(none.levelForZoom(z), 0);
}

TEST(LevelSet, MarksSpreadOutwardOverTheLevels)
{
    LevelSet s(kRgba, ISize(1000, 600), ProfilePtr(), 0);
    // A new set is wholly dirty, so it must be cleared before single marks can be told apart.
    s.clearDirty();
    // The mark widens to the 64 grid at level 0, 70..80 becoming 64..128. Further levels halve
    // that result and do not align it again: 32..64, then 16..32.
    s.markDirty(IRect(70, 10, 80, 20), 0x1c);
    EXPECT_EQ(only(s[0].dirty().colorRegion()), IRect(64, 0, 128, 64));
    EXPECT_EQ(only(s[1].dirty().colorRegion()), IRect(32, 0, 64, 32));
    EXPECT_EQ(only(s[2].dirty().colorRegion()), IRect(16, 0, 32, 16));
    EXPECT_EQ(s[2].dirty().mask(), 0x1cu);
    EXPECT_TRUE(s[2].dirty().extraRegion(13).isEmpty());

    // Nothing for a zero mask, an empty rectangle or one outside the image.
    s.clearDirty();
    s.markDirty(IRect(0, 0, 10, 10), 0);
    s.markDirty(IRect(5, 5, 5, 9), 0x1c);
    s.markDirty(IRect(2000, 0, 2100, 10), 0x1c);
    for (int i = 0; i < s.count(); ++i)
        EXPECT_EQ(s[i].dirty().mask(), 0u);

    // Regions and channel regions: the same scaling per group, clipped to the image.
    RectRegion r(IRect(990, 590, 1010, 610));
    // 990..1010 widens to 960..1024 and is then cut at the image's 1000. Level 3 divides by 8: 960
    // / 8 = 120 and 1000 / 8 = 125.
    s.markDirtyRegion(r, 0x2000);
    EXPECT_EQ(only(s[0].dirty().extraRegion(13)), IRect(960, 576, 1000, 600));
    EXPECT_EQ(only(s[3].dirty().extraRegion(13)), IRect(120, 72, 125, 75));
    s.clearDirty();
    ChannelRegions c;
    c.add(0x1c, IRect(100, 100, 101, 101));
    // Bit 14 is not in the set's own format, yet its marks are kept. The negative corner is
    // clipped to 0.
    c.add(0x4000, IRect(-50, -50, 10, 10));
    s.addDirty(c);
    EXPECT_EQ(s[0].dirty().mask(), 0x401cu);
    EXPECT_EQ(only(s[0].dirty().colorRegion()), IRect(64, 64, 128, 128));
    EXPECT_EQ(only(s[0].dirty().extraRegion(14)), IRect(0, 0, 64, 64));
    EXPECT_EQ(only(s[1].dirty().extraRegion(14)), IRect(0, 0, 32, 32));
    EXPECT_EQ(s[4].dirty().mask(), 0x401cu);
}

TEST(LevelSet, LongListsCoarsenAndRelax)
{
    LevelSet s(kRgba, ISize(8192, 8192), ProfilePtr(), 0);
    s.clearDirty();
    // 100 separate tiles, every other one: a 128 grid joins them.
    for (int i = 0; i < 100; ++i)
        s.markDirty(IRect((i % 10) * 128, (i / 10) * 128, (i % 10) * 128 + 1, (i / 10) * 128 + 1), 0x1c);
    EXPECT_GE(s[0].step(LevelSet::ColourStep), 128);
    EXPECT_LT(s[0].dirty().colorRegion().count(), 100);
    for (const IRect& m : s[0].dirty().colorRegion())
        EXPECT_EQ(m.left % 64, 0);

    // Growth stops at 6400.
    LevelSet big(kRgba, ISize(40000, 200), ProfilePtr(), 0);
    big.clearDirty();
    // The last mark of a round starts at 119 x 330 = 39270 plus the round, inside the 40000 width,
    // so none is clipped away.
    for (int round = 0; round < 12; ++round)
        for (int i = 0; i < 120; ++i)
            big.markDirty(IRect(i * 330 + round, 0, i * 330 + round + 1, 1), 0x2000);
    EXPECT_LE(big[0].step(0), 6400);
    EXPECT_EQ(big[0].step(0) % 64 == 0 || big[0].step(0) == 6400, true);

    // Short lists relax the step by halves.
    const int before = s[0].step(LevelSet::ColourStep);
    // Clearing the marks leaves the step as it was; coarsenRegions() then finds a single rectangle
    // and halves the step, never below 64.
    s[0].dirty().clear();
    s[0].dirty().add(0x1c, IRect(0, 0, 64, 64));
    s[0].coarsenRegions();
    EXPECT_EQ(s[0].step(LevelSet::ColourStep), std::max(64, before / 2));
}

TEST(LevelSet, ProfilesCopiesAndDifferences)
{
    LevelSet s(kRgba, ISize(1000, 600), ProfilePtr(), 512);
    EXPECT_EQ(s.differs(kRgba, ISize(1000, 600), ProfilePtr()), 0);
    EXPECT_EQ(s.differs(kRgba, ISize(1000, 601), ProfilePtr()), 1);
    EXPECT_EQ(s.differs(PixelFormat(0x201cu, ChannelU16), ISize(1000, 600), ProfilePtr()), 1);
    EXPECT_EQ(s.pixelFormat(0x1c), PixelFormat(0x1cu, ChannelU8));

    s.clearDirty();
    // Setting a profile marks every level wholly dirty, even when it is the same null profile as
    // before.
    s.setProfile(ProfilePtr());
    for (int i = 0; i < s.count(); ++i)
        EXPECT_EQ(only(s[i].dirty().colorRegion()), s[i].rect());

    LevelSet copy(s);
    // Levels point back to the set that holds them, so both copying and swapping must redirect
    // owner() to the new holder.
    EXPECT_EQ(copy[1].owner(), &copy);
    EXPECT_EQ(copy[0].plane().channel(2), s[0].plane().channel(2));  // channels shared
    LevelSet other;
    other.swap(copy);
    EXPECT_EQ(other[0].owner(), &other);
    EXPECT_TRUE(copy.empty());
    // Marking adds to what is there: the colour bits left by setProfile() came along through the
    // copy and the swap, so the mask is 0x201c and not 0x2000.
    other.markAllDirty(0x2000);
    EXPECT_EQ(other[0].dirty().mask(), 0x201cu);
}
