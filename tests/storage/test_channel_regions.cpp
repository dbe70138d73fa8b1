// The channel-group operations of ChannelRegions, checked against plain pixel sets per group.

#include "storage/ChannelRegions.h"

#include "foundation/pixel_set_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace Orvex;
using namespace Orvex::DataStorage;
using PixelSets::Pixels;

namespace {

// Checks ChannelRegions by turning its rectangle lists into sets of pixels, so that two regions
// compare equal however their rectangles are cut. A channel mask falls into six groups: bits 1 to
// 12 share one colour region, and bits 13 to 17 have a region each. The fixed cases pin return
// values, masks and empty results. The random test applies each operation to a copy and compares
// it with set algebra on the untouched operands, group by group.
constexpr unsigned kGrey = 0x2, kAlpha = 0x2000, kMask = 0x4000, kVMask = 0x20000;

// Inserting into a set drops repeats, so a pixel covered by two rectangles counts once. Overlap is
// therefore invisible here and needs disjoint().
Pixels pixelsOf(const RectRegion& r)
{
    Pixels p;
    for (const IRect& m : r) {
        const Pixels q = PixelSets::pixelsOf(m);
        p.insert(q.begin(), q.end());
    }
    return p;
}

// Compares each unordered pair once; an empty region or a single rectangle passes without a
// comparison.
bool disjoint(const RectRegion& r)
{
    for (size_t i = 0; i < r.size(); ++i)
        for (size_t j = i + 1; j < r.size(); ++j)
            if (r[i].intersects(r[j]))
                return false;
    return true;
}

// The six groups as pixel sets: 0 colour, 1..5 ids 13..17.
struct Model
{
    Pixels g[6];
    static int groupOf(ChannelId id) { return id <= 12 ? 0 : id - 12; }
};

Model modelOf(const ChannelRegions& c)
{
    Model m;
    m.g[0] = pixelsOf(c.colorRegion());
    for (ChannelId id = 13; id <= 17; ++id)
        m.g[id - 12] = pixelsOf(c.extraRegion(id));
    return m;
}

// The mask rule: a group's bits stand exactly when its region is not empty.
void expectSettled(const ChannelRegions& c)
{
    // 0x1ffe is bits 1 to 12, so a single colour bit is enough to require a non-empty colour
    // region.
    EXPECT_EQ((c.mask() & 0x1ffe) != 0, !c.colorRegion().isEmpty());
    for (ChannelId id = 13; id <= 17; ++id)
        EXPECT_EQ((c.mask() & channelBit(id)) != 0, !c.extraRegion(id).isEmpty()) << "id " << id;
    EXPECT_TRUE(disjoint(c.colorRegion()));
}

ChannelRegions randomSet(std::mt19937& rng)
{
    // Lengths start at 1, so no rectangle is empty, while a count of 0 leaves a group out
    // altogether. Coordinates end at 60, small enough for frequent overlaps between two sets.
    std::uniform_int_distribution<int> coord(0, 40), len(1, 20), count(0, 4);
    const unsigned groups[] = {0x1c, kAlpha, kMask, 0x8000, 0x10000, kVMask};
    ChannelRegions c;
    for (unsigned g : groups)
        for (int n = count(rng); n > 0; --n) {
            const int x = coord(rng), y = coord(rng);
            c.add(g, IRect(x, y, x + len(rng), y + len(rng)));
        }
    return c;
}

} // namespace

TEST(ChannelRegionsOps, AddRegionAndRegionOf)
{
    ChannelRegions c;
    // An empty region or a zero mask adds nothing: the call returns false and the mask stays 0.
    EXPECT_FALSE(c.addRegion(kGrey, RectRegion()));
    EXPECT_FALSE(c.addRegion(0, RectRegion(IRect(0, 0, 4, 4))));
    EXPECT_EQ(c.mask(), 0u);

    EXPECT_TRUE(c.addRegion(kGrey | kAlpha, RectRegion(IRect(0, 0, 10, 10))));
    EXPECT_EQ(c.mask(), kGrey | kAlpha);
    EXPECT_EQ(pixelsOf(c.colorRegion()), PixelSets::pixelsOf(IRect(0, 0, 10, 10)));
    EXPECT_EQ(pixelsOf(c.extraRegion(13)), PixelSets::pixelsOf(IRect(0, 0, 10, 10)));

    c.add(kMask, IRect(20, 20, 30, 30));
    EXPECT_TRUE(c.regionOf(0x8000).isEmpty());  // a group that is not present
    EXPECT_EQ(pixelsOf(c.regionOf(kAlpha)), pixelsOf(c.extraRegion(13)));
    Pixels both = PixelSets::pixelsOf(IRect(0, 0, 10, 10));
    const Pixels m = PixelSets::pixelsOf(IRect(20, 20, 30, 30));
    both.insert(m.begin(), m.end());
    // Grey supplies the first square and the mask group the second. Alpha holds the same square as
    // grey, so the union of all groups below has the same pixels.
    EXPECT_EQ(pixelsOf(c.regionOf(kGrey | kMask)), both);
    EXPECT_EQ(pixelsOf(c.unitedRegion()), both);
}

TEST(ChannelRegionsOps, SubtractClearChannelAndSwap)
{
    ChannelRegions a;
    a.add(0x1c | kAlpha, IRect(0, 0, 64, 64));
    ChannelRegions self = a;
    // The argument is the object being changed, so the result must hold even though the operand
    // shrinks during the call.
    EXPECT_TRUE(self.subtract(self));
    EXPECT_EQ(self.mask(), 0u);
    EXPECT_TRUE(self.colorRegion().isEmpty());

    ChannelRegions other;
    other.add(kMask, IRect(0, 0, 64, 64));
    EXPECT_FALSE(a.subtract(other));  // no channel in common
    EXPECT_EQ(a.mask(), 0x1cu | kAlpha);

    ChannelRegions c = a;
    c.clearChannel(3);
    // 0x1c is channels 2, 3 and 4 on one shared region, so clearing channel 3 takes all three bits
    // and leaves alpha.
    EXPECT_EQ(c.mask(), kAlpha);
    EXPECT_TRUE(c.colorRegion().isEmpty());
    // Id 20 lies beyond the last group, 17, and changes nothing.
    c.clearChannel(20);
    EXPECT_EQ(c.mask(), kAlpha);
    c.clearChannel(13);
    EXPECT_EQ(c.mask(), 0u);

    ChannelRegions x = a, y = other;
    x.swap(y);
    EXPECT_EQ(x, other);
    EXPECT_EQ(y, a);
}

TEST(ChannelRegionsOps, IntersectRegionCases)
{
    RectRegion r(IRect(0, 0, 10, 10));
    RectRegion two(IRect(5, 5, 20, 20));
    two.add(IRect(30, 30, 40, 40));
    r.intersectRegion(two);
    // Only the first rectangle of two meets r, so the other must leave no empty entry behind.
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r[0], IRect(5, 5, 10, 10));

    RectRegion e(IRect(0, 0, 10, 10));
    e.intersectRegion(RectRegion());
    EXPECT_TRUE(e.isEmpty());
    EXPECT_EQ(e.boundingRect(), IRect(0, 0, 0, 0));

    EXPECT_EQ(clippedCopy(two, IRect(0, 0, 8, 8)).rects(), std::vector<IRect>{IRect(5, 5, 8, 8)});
    EXPECT_TRUE(two.intersects(IRect(35, 35, 36, 36)));
    // This square lies inside the bounding box of two, 5 to 40, but in the gap between its
    // rectangles, so a test of the box alone would answer wrongly.
    EXPECT_FALSE(two.intersects(IRect(25, 25, 28, 28)));
}

// Random sets against the group-wise set algebra.
TEST(ChannelRegionsOps, MatchPixelSetAlgebra)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        const ChannelRegions a = randomSet(rng), b = randomSet(rng);
        const Model ma = modelOf(a), mb = modelOf(b);

        ChannelRegions i = a;
        i.intersect(b);
        expectSettled(i);
        ChannelRegions s = a;
        s.subtract(b);
        expectSettled(s);
        ChannelRegions u = a;
        u.merge(b);
        // Merging can't empty a group, so the masks simply combine; intersect and subtract may
        // drop bits, which expectSettled checks instead.
        EXPECT_EQ(u.mask(), a.mask() | b.mask());

        const Model mi = modelOf(i), ms = modelOf(s), mu = modelOf(u);
        for (int g = 0; g < 6; ++g) {
            Pixels want;
            for (const auto& p : ma.g[g])
                if (mb.g[g].count(p))
                    want.insert(p);
            EXPECT_EQ(mi.g[g], want) << "intersect group " << g;
            Pixels diff;
            for (const auto& p : ma.g[g])
                if (!mb.g[g].count(p))
                    diff.insert(p);
            EXPECT_EQ(ms.g[g], diff) << "subtract group " << g;
            Pixels uni = ma.g[g];
            uni.insert(mb.g[g].begin(), mb.g[g].end());
            EXPECT_EQ(mu.g[g], uni) << "merge group " << g;
        }

        ChannelRegions c = a;
        // Right and bottom are exclusive: the last pixel kept on either axis is 29.
        const IRect clip(10, 10, 30, 30);
        c.clip(clip);
        expectSettled(c);
        const Model mc = modelOf(c);
        for (int g = 0; g < 6; ++g)
            for (const auto& p : mc.g[g])
                EXPECT_TRUE(clip.left <= p.first && p.first < clip.right && clip.top <= p.second &&
                            p.second < clip.bottom);

        ChannelRegions d = a;
        // The cut is the union over all of b's groups, so a pixel held only by b's layer mask is
        // also removed from a's colour and alpha.
        d.subtractRegion(0x1ffe | kAlpha, b.unitedRegion());
        expectSettled(d);
        const Pixels cut = pixelsOf(b.unitedRegion());
        for (const auto& p : modelOf(d).g[0])
            EXPECT_EQ(cut.count(p), 0u);
        EXPECT_EQ(modelOf(d).g[2], ma.g[2]);  // the layer-mask group was not named
    }
}

TEST(ChannelRegionsOps, SetRegionNamesEveryGroupOfTheMask)
{
    RectRegion r(IRect(0, 0, 64, 64));
    r.add(IRect(128, 0, 192, 64));
    const ChannelRegions c = ChannelRegions::setRegion(0x1c | kAlpha | kVMask, r);
    EXPECT_EQ(c.mask(), 0x1cu | kAlpha | kVMask);
    EXPECT_EQ(c.colorRegion(), r);
    EXPECT_EQ(c.extraRegion(17), r);
    EXPECT_TRUE(c.extraRegion(14).isEmpty());
    // A named channel with an empty region gets no bit, which keeps mask and regions in step.
    EXPECT_TRUE(ChannelRegions::setRegion(kAlpha, RectRegion()).isEmpty());

    ChannelRegions one = c;
    EXPECT_TRUE(one.subtractFromChannel(17, RectRegion(IRect(0, 0, 64, 64))));
    EXPECT_EQ(one.extraRegion(17).count(), 1);
    EXPECT_TRUE(one.subtractFromChannel(17, RectRegion(IRect(128, 0, 192, 64))));
    // Removing the second rectangle empties group 17, so its bit goes, while colour and alpha keep
    // theirs.
    EXPECT_EQ(one.mask(), 0x1cu | kAlpha);
}
