/*
 * Tests a stack of image planes, each half the size of the one before, that is refreshed on
 * demand. update() marks areas as dirty on the levels, and validate() or levelPlane() rebuilds
 * dirty areas from the next finer level and clears their marks. The tests paint level 0, declare
 * it current, ask for a coarser level and compare its samples with a reduction written out here.
 * Channels are chosen by masks in which bit n stands for channel id n.
 */
#include "algorithms/pyramid/PlanePyramid.h"
#include "algorithms/pyramid/DataPyramid.h"

#include "../storage/test_plane_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

using namespace PlanePattern;

// Reads one 8 bit sample through the tile that holds it, 64 samples wide and high. The channel
// must exist in the plane and (x, y) must lie inside it.
uint8_t at(const PixelPlane& p, int id, int x, int y)
{
    const DataChannel& c = *p.channel(id);
    TileReadOnly r(&c, c.tileNumber(x >> 6, y >> 6));
    return *r.element(x, y);
}

// The 2:1 reduction of one sample, by mean or by pick, written out independently.
uint8_t reduced(const PixelPlane& finer, int id, int X, int Y, bool pick)
{
    const int x = 2 * X, y = 2 * Y;
    const bool right = x + 1 < finer.width(), below = y + 1 < finer.height();
    const int tl = at(finer, id, x, y);
    // The mean is rounded to nearest: 1, 2, 2, 2 gives (7 + 2) >> 2 = 2. Picking takes the upper
    // right sample unchanged, since a mean of palette indices would name an unrelated colour.
    if (right && below) {
        const int tr = at(finer, id, x + 1, y), bl = at(finer, id, x, y + 1), br = at(finer, id, x + 1, y + 1);
        return uint8_t(pick ? tr : (tl + tr + bl + br + 2) >> 2);
    }
    // At the end of an odd width or height just two samples are left: 3 and 4 give (7 + 1) >> 1 =
    // 4.
    if (right || below) {
        const int b = right ? at(finer, id, x + 1, y) : at(finer, id, x, y + 1);
        return uint8_t(pick ? b : (tl + b + 1) >> 1);
    }
    // The last corner of a plane with both sides odd has a single sample, which is copied.
    return uint8_t(tl);
}

bool dirtyAt(const RectRegion& r, int x, int y)
{
    return std::any_of(r.begin(), r.end(), [&](const IRect& m) { return m.contains(x, y); });
}

std::vector<ISize> levelSizes(const PlanePyramid& p)
{
    std::vector<ISize> s;
    for (int i = 0; i < p.levelCount(); ++i)
        s.push_back(p.level(i).plane().size());
    return s;
}

}  // namespace

TEST(PlanePyramidTest, LevelCountsAndSizes)
{
    // 0x1c has bits 2, 3 and 4 set, the three colour channels.
    const PixelFormat f(0x1cu, ChannelU8);
    // In these cases the stack ends at the first level whose longer side is within the last
    // argument: 1000 is above 512, 500 is not.
    EXPECT_EQ(levelSizes(PlanePyramid(f, ISize(4000, 3000), ProfilePtr(), 512)),
              (std::vector<ISize>{{4000, 3000}, {2000, 1500}, {1000, 750}, {500, 375}}));
    EXPECT_EQ(PlanePyramid(f, ISize(64, 64), ProfilePtr(), 512).levelCount(), 1);
    EXPECT_EQ(PlanePyramid(f, ISize(64, 64), ProfilePtr(), 0).levelCount(), 1);
    // An empty size is replaced by 64 x 64, so the pyramid still has a level.
    EXPECT_EQ(levelSizes(PlanePyramid(f, ISize(0, 0), ProfilePtr(), 512)), std::vector<ISize>{ISize(64, 64)});
    // Odd sides round up when halved, 175 to 88 and 125 to 63, so no last row or column is lost.
    EXPECT_EQ(levelSizes(PlanePyramid(f, ISize(1000, 700), ProfilePtr(), 64)),
              (std::vector<ISize>{{1000, 700}, {500, 350}, {250, 175}, {125, 88}, {63, 44}}));
    const std::vector<ISize> thin = levelSizes(PlanePyramid(f, ISize(1000, 1), ProfilePtr(), 0));
    ASSERT_EQ(thin.size(), 5u);
    EXPECT_EQ(thin[1], ISize(500, 1));
    // With 0 as the limit, the levels of this size also end at 63, and the side of 1 stays 1.
    EXPECT_EQ(thin[4], ISize(63, 1));
    EXPECT_EQ(DataStorage::DataPyramid::levelCount(ISize(0, 10)), 1);
    EXPECT_EQ(DataStorage::DataPyramid::levelCount(ISize(-5, 0)), 0);

    PlanePyramid p(PixelFormat(0x203cu, ChannelU8), ISize(300, 200), ProfilePtr(), 0);
    for (int i = 0; i < p.levelCount(); ++i) {  // a new pyramid is dirty everywhere
        const ChannelRegions& d = p.level(i).dirty();
        EXPECT_EQ(d.mask(), 0x203cu);
        EXPECT_EQ(d.colorRegion().rects(), std::vector<IRect>{p.level(i).plane().rect()});
        EXPECT_EQ(d.region(13).count(), 1);
        EXPECT_EQ(p.level(i).index(), i);
    }
}

TEST(PlanePyramidTest, UpdateMarksAlignedAndScaledAreas)
{
    PlanePyramid p(PixelFormat(0x201cu, ChannelU8), ISize(1000, 700), ProfilePtr(), 0);
    // New levels start out dirty, so the marks are cleared to see what update() alone adds.
    for (int i = 0; i < p.levelCount(); ++i)
        p.level(i).dirty().clear();
    // The area grows to the whole tile 0 to 64 on level 0, and that square is halved per level:
    // 32, 16, 8 and so on.
    p.update(RectRegion(IRect(10, 10, 20, 20)), 0x2004u, false);
    EXPECT_EQ(p.level(0).dirty().colorRegion().rects(), std::vector<IRect>{IRect(0, 0, 64, 64)});
    EXPECT_EQ(p.level(0).dirty().region(13).rects(), std::vector<IRect>{IRect(0, 0, 64, 64)});
    EXPECT_EQ(p.level(0).dirty().mask(), 0x2004u);
    for (int k = 1; k < p.levelCount(); ++k) {
        const int s = 64 >> k;
        EXPECT_EQ(p.level(k).dirty().colorRegion().rects(), std::vector<IRect>{IRect(0, 0, s, s)}) << k;
        EXPECT_EQ(p.level(k).dirty().mask(), 0x2004u);
    }
    // Nothing new on level 0: the coarser levels are not touched again.
    p.level(1).dirty().clear();
    // Level 0 already has this tile marked, which is why the mark just removed from level 1 must
    // not return.
    p.update(RectRegion(IRect(1, 1, 2, 2)), 0x4u, false);
    EXPECT_TRUE(p.level(1).dirty().colorRegion().isEmpty());
    // Level 0 declared current: it is cleaned and only the coarser levels are marked.
    p.update(RectRegion(IRect(900, 600, 1100, 800)), 0x8000u, true);
    EXPECT_EQ(p.level(0).dirty().mask(), 0u);
    // The area grows to tile borders, is cut to the level and then halved: 896, 576, 1000, 700
    // becomes 448, 288, 500, 350.
    EXPECT_EQ(p.level(1).dirty().region(15).rects(), std::vector<IRect>{IRect(448, 288, 500, 350)});
    p.update(RectRegion(IRect(2000, 2000, 2100, 2100)), 0x4u, false);  // misses the levels
    EXPECT_EQ(p.level(0).dirty().mask(), 0u);

    ChannelRegions regions;
    regions.add(0x2u, IRect(130, 0, 131, 1));
    regions.add(0x4000u, IRect(5, 600, 10, 900));
    PlanePyramid q(PixelFormat(0x4002u, ChannelU8), ISize(1000, 700), ProfilePtr(), 0);
    for (int i = 0; i < q.levelCount(); ++i)
        q.level(i).dirty().clear();
    // Here each channel has its own area. On level 2 the coordinates are divided by 4: 128 to 192
    // becomes 32 to 48, and 576 to 700 becomes 144 to 175.
    q.update(regions, false);
    EXPECT_EQ(q.level(0).dirty().colorRegion().rects(), std::vector<IRect>{IRect(128, 0, 192, 64)});
    EXPECT_EQ(q.level(0).dirty().region(14).rects(), std::vector<IRect>{IRect(0, 576, 64, 700)});
    EXPECT_EQ(q.level(2).dirty().colorRegion().rects(), std::vector<IRect>{IRect(32, 0, 48, 16)});
    EXPECT_EQ(q.level(2).dirty().region(14).rects(), std::vector<IRect>{IRect(0, 144, 16, 175)});
    EXPECT_EQ(q.level(2).dirty().mask(), 0x4002u);
}

// Validating a coarse level of a fresh pyramid rebuilds the finer levels under the area first,
// with 2:1 means, and leaves every level clean there for all colour channels.
TEST(PlanePyramidTest, ValidationRebuildsFinerLevelsFirst)
{
    // Odd sides bring the two-sample and one-sample cases of reduced() into play.
    PlanePyramid p(PixelFormat(0x201cu, ChannelU8), ISize(301, 203), ProfilePtr(), 0);
    for (int id : {2, 3, 4, 13})
        paint(*p.level(0).plane().channelRW(id), id);
    // Passing true cleans level 0, so the painted samples count as valid, and marks the coarser
    // levels for rebuilding.
    p.update(RectRegion(p.level(0).plane().rect()), 0x201cu, true);  // level 0 is current

    PixelPlane* l2 = p.level(2).validate(IRect(0, 0, 40, 30), 0x2008u);  // green and alpha only
    ASSERT_EQ(l2, &p.level(2).plane());
    for (int k = 1; k <= 2; ++k) {
        const PixelPlane& finer = p.level(k - 1).plane();
        const PixelPlane& coarse = p.level(k).plane();
        // 40 x 30 samples on level 2 need 80 x 60 on level 1, so that much must have been rebuilt
        // there first.
        const int w = k == 1 ? 80 : 40, h = k == 1 ? 60 : 30;
        for (int id : {3, 13})
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(at(coarse, id, x, y), reduced(finer, id, x, y, false)) << k << " " << id << " " << x << "," << y;
        // The colour region is shared: red and blue count as clean there too.
        EXPECT_FALSE(dirtyAt(p.level(k).dirty().colorRegion(), 0, 0)) << k;
        EXPECT_FALSE(dirtyAt(p.level(k).dirty().region(13), 39, 29)) << k;
    }
    EXPECT_TRUE(dirtyAt(p.level(1).dirty().colorRegion(), 150, 100));  // outside the request

    // levelPlane() refreshes the whole level, not just an area, so its dirty mask must be empty
    // afterwards.
    PixelPlane* l3 = p.levelPlane(3);
    ASSERT_NE(l3, nullptr);
    for (int id : {2, 4})
        for (int y = 0; y < l3->height(); ++y)
            for (int x = 0; x < l3->width(); ++x)
                ASSERT_EQ(at(*l3, id, x, y), reduced(p.level(2).plane(), id, x, y, false));
    EXPECT_EQ(p.level(3).dirty().mask(), 0u);
    // An index past the last level gives a null pointer.
    EXPECT_EQ(p.levelPlane(p.levelCount()), nullptr);
}

TEST(PlanePyramidTest, IndexedPyramidPicksAndCopiesStayIndependent)
{
    PlanePyramid p(PixelFormat(0x1000u, ChannelU8), ISize(200, 150), ProfilePtr(), 0);
    uint32_t colours[4] = {0xff000000u, 0xffff0000u, 0xff00ff00u, 0xff0000ffu};
    DataPalette::ptr_t palette(new DataPalette(colours, 4));
    // The palette is set on each level, and the planes share the one object.
    for (int i = 0; i < p.levelCount(); ++i)
        p.level(i).plane().setPalette(palette);
    paint(*p.level(0).plane().channelRW(12), 12);
    p.update(RectRegion(IRect(0, 0, 200, 150)), 0x1000u, true);

    PlanePyramid copy(p);
    EXPECT_EQ(copy.level(1).index(), 1);
    // Refreshing the copy must leave the original's marks and channels alone, as the checks after
    // the loop confirm.
    PixelPlane* l1 = copy.levelPlane(1);
    for (int y = 0; y < l1->height(); ++y)
        for (int x = 0; x < l1->width(); ++x)
            ASSERT_EQ(at(*l1, 12, x, y), reduced(copy.level(0).plane(), 12, x, y, true));
    EXPECT_EQ(copy.level(1).dirty().mask(), 0u);
    EXPECT_EQ(p.level(1).dirty().mask(), 0x1000u);  // the original is still dirty
    EXPECT_NE(p.level(1).plane().channel(12), l1->channel(12));

    PlanePyramid other;
    other.swap(copy);
    // The swapped-in pyramid was empty, so copy has no levels left.
    EXPECT_EQ(copy.levelCount(), 0);
    EXPECT_EQ(other.level(2).index(), 2);
    ASSERT_NE(other.levelPlane(2), nullptr);  // owners re-pointed: the refresh reaches level 1
    EXPECT_EQ(at(*other.levelPlane(2), 12, 10, 10), reduced(other.level(1).plane(), 12, 10, 10, true));
    other.clear();
    EXPECT_EQ(other.levelCount(), 0);
    other.update(RectRegion(IRect(0, 0, 5, 5)), 0x2u, false);  // no levels: ignored
}
