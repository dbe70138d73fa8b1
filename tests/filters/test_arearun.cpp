/*
 * Checks region grouping and marked-pixel counting against results written out by hand or found by
 * a plain loop. The grouping test passes labelled rectangles in order and compares the labels
 * gathered per group, the tile alignment and the summed area. The counting test fills a channel
 * and a matching array side by side, so a change to one needs the same change to the other, then
 * compares counts over rectangles inside and across the channel's edges.
 */
#include "filters/retouch/AreaRun.h"

#include "storage/ChannelType.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <random>

using namespace Orvex;
using namespace Orvex::Document::Filters;

TEST(AreaRun, SmallRegionsJoinTheFirstGroupTheyMeet)
{
    struct Case
    {
        const char* name;
        std::vector<AreaRegion> regions;
        std::vector<std::vector<int>> groups; // labels per group
    } cases[] = {
        {"two specks in one tile", {{1, IRect(10, 10, 14, 14)}, {2, IRect(24, 10, 28, 14)}}, {{1, 2}}},
        // The group's rectangle is tile-aligned: a speck far from the first region but inside its
        // tile joins it.
        {"speck in the group's tile", {{1, IRect(2, 2, 6, 6)}, {2, IRect(58, 58, 62, 62)}}, {{1, 2}}},
        {"specks in different tiles", {{1, IRect(2, 2, 6, 6)}, {2, IRect(70, 2, 74, 6)}}, {{1}, {2}}},
        // Exactly one tile's area is not small: its own group even inside another group's tile.
        {"a 64 x 64 region", {{1, IRect(0, 0, 10, 10)}, {2, IRect(0, 0, 64, 64)}}, {{1}, {2}}},
        {"large first, speck inside its tiles", {{1, IRect(0, 0, 100, 80)}, {2, IRect(110, 100, 114, 104)}}, {{1, 2}}},
        {"first intersecting group wins",
         {{1, IRect(0, 0, 100, 100)}, {2, IRect(64, 64, 200, 200)}, {3, IRect(70, 70, 72, 72)}},
         {{1, 3}, {2}}},
    };
    for (const Case& c : cases) {
        long long total = 0;
        const std::vector<AreaGroup> groups = groupRegions(c.regions, total);
        long long expectedTotal = 0;
        // Areas are summed per region, so overlaps count twice: the 64 x 64 case gives 100 + 4096
        // = 4196.
        for (const AreaRegion& r : c.regions)
            expectedTotal += (long long)r.bounds.width() * r.bounds.height();
        EXPECT_EQ(total, expectedTotal) << c.name;
        // A mismatch has to end the test here, because the loop below indexes the expected groups
        // by the actual count.
        ASSERT_EQ(groups.size(), c.groups.size()) << c.name;
        for (size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].labels, c.groups[i]) << c.name << " group " << i;
            EXPECT_EQ(groups[i].rect.left % 64, 0) << c.name;
            EXPECT_EQ(groups[i].rect.bottom % 64, 0) << c.name;
        }
    }
}

TEST(AreaRun, CountsMarkedPixelsOfUniformAndMixedTiles)
{
    DataStorage::DataChannel map(ISize(300, 170), DataStorage::ChannelU8);
    std::mt19937 rng(5);
    std::vector<uint8_t> v(size_t(300) * 170);
    for (auto& e : v)
        e = (rng() % 5 == 0) ? uint8_t(1 + rng() % 4) : 0;
    DataStorage::setData(map, map.rect(), v.data(), 300);
    const uint8_t two = 2;
    map.fillRect(IRect(64, 64, 192, 128), &two); // whole tiles: shared uniform ones
    // The array gets the same block of 2s; otherwise the oracle would still count the random
    // values that the fill replaced.
    for (size_t i = 0; i < v.size(); ++i) {
        const int x = int(i % 300), y = int(i / 300);
        if (x >= 64 && x < 192 && y >= 64 && y < 128)
            v[i] = 2;
    }
    for (const IRect& r : {IRect(0, 0, 300, 170), IRect(30, 40, 250, 100), IRect(64, 64, 192, 128), IRect(-5, -5, 3, 3),
                           IRect(299, 169, 400, 400), IRect(10, 10, 10, 50)}) {
        long long expected = 0;
        // The oracle clips to the channel first: -5 to 3 leaves 3 x 3 pixels, 299,169 leaves one,
        // and the zero-width rectangle none.
        for (int y = std::max(0, r.top); y < std::min(170, r.bottom); ++y)
            for (int x = std::max(0, r.left); x < std::min(300, r.right); ++x)
                expected += v[size_t(y) * 300 + size_t(x)] != 0;
        EXPECT_EQ(countMarkedPixels(map, r), expected) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}
