/*
 * Checks RectRegion, a list of rectangles that covers an area without overlaps and keeps a
 * bounding rectangle with a stale flag. The named tests fix the exact member list, its order, the
 * return values and the state of the flag after an operation. The random test runs sequences of
 * operations on a region and, in parallel, on a plain set of pixels, and compares the two after
 * each step. The helpers at the top convert regions and rectangles into pixels, lists and readable
 * text for that purpose. A last test covers grid steps that are not powers of two.
 */
#include "foundation/RectRegion.h"

#include "pixel_set_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

using Orvex::IRect;
using Orvex::RectRegion;

namespace {

using PixelSets::Pixels;
using PixelSets::pixelsOf;

std::string str(const IRect& r)
{
    std::ostringstream s;
    s << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
    return s.str();
}

std::string str(const RectRegion& g)
{
    std::string s;
    for (const IRect& r : g)
        s += str(r);
    return s;
}

IRect boundsOf(const Pixels& p)
{
    // Matches what boundingRect() reports for an empty region, so the two can be compared without
    // a special case.
    if (p.empty())
        return IRect(0, 0, 0, 0);
    IRect b(p.begin()->first, p.begin()->second, p.begin()->first + 1, p.begin()->second + 1);
    for (const auto& [x, y] : p)
        b.unite(IRect(x, y, x + 1, y + 1));
    return b;
}

// The region's pixels, checking the invariant (non-empty, pairwise disjoint members) on the way.
Pixels pixelsOf(const RectRegion& g)
{
    // Members are counted separately and together. Two 2 x 2 members sharing a pixel would give a
    // total of 8 but a set of 7. The checks do not abort, so the caller still gets the pixels.
    Pixels all;
    size_t total = 0;
    for (const IRect& r : g) {
        EXPECT_FALSE(r.isEmpty()) << "empty member in " << str(g);
        const Pixels p = pixelsOf(r);
        total += p.size();
        all.insert(p.begin(), p.end());
    }
    EXPECT_EQ(total, all.size()) << "overlapping members in " << str(g);
    return all;
}

// Copies the members in their stored order, which the tests below compare as well as the
// rectangles themselves.
std::vector<IRect> list(const RectRegion& g)
{
    return std::vector<IRect>(g.begin(), g.end());
}

// The fixed seed repeats the same cases from run to run. The distributions are left to the
// standard library, so another library may produce different ones.
struct Rng
{
    std::mt19937 gen{777};
    IRect rect(int lo, int hi, int maxSide)
    {
        std::uniform_int_distribution<int> c(lo, hi);
        // Sides may be 0, so empty rectangles occur, but they are never inverted.
        std::uniform_int_distribution<int> s(0, maxSide);
        const int l = c(gen), t = c(gen);
        return IRect(l, t, l + s(gen), t + s(gen));
    }
    int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
};

// Builds a region and its pixel set from the same rectangles. Pixels are added to the set passed
// in, which callers hand over empty; with 0 adds the region is empty too.
RectRegion randomRegion(Rng& rng, Pixels& pixels, int adds)
{
    RectRegion g;
    for (int i = 0; i < adds; ++i) {
        const IRect r = rng.rect(0, 30, 12);
        g.add(r);
        const Pixels p = pixelsOf(r);
        pixels.insert(p.begin(), p.end());
    }
    return g;
}

} // namespace

TEST(RectRegion, ConstructionAndCopy)
{
    RectRegion empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.boundingRect(), IRect(0, 0, 0, 0));

    // An empty rectangle does not become a member, and the bounds are not left stale.
    RectRegion fromEmpty(IRect(4, 4, 2, 9));
    EXPECT_TRUE(fromEmpty.isEmpty());
    EXPECT_FALSE(fromEmpty.isBoundsStale());

    RectRegion one(IRect(1, 2, 3, 4));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.boundingRect(), IRect(1, 2, 3, 4));
    RectRegion copy = one;
    EXPECT_EQ(copy, one);
}

TEST(RectRegion, AddMergesOnlyTouchingEqualSpans)
{
    RectRegion g(IRect(0, 0, 10, 10));
    // The rectangles share the edge at x = 10 and have the same top and bottom, so one rectangle
    // can describe both.
    EXPECT_TRUE(g.add(IRect(10, 0, 20, 10)));
    EXPECT_EQ(list(g), std::vector<IRect>({IRect(0, 0, 20, 10)}));

    RectRegion v(IRect(0, 0, 10, 10));
    EXPECT_TRUE(v.add(IRect(0, 10, 10, 20)));
    EXPECT_EQ(list(v), std::vector<IRect>({IRect(0, 0, 10, 20)}));

    // Touching but with a different span: kept apart.
    RectRegion d(IRect(0, 0, 10, 10));
    EXPECT_TRUE(d.add(IRect(10, 0, 20, 5)));
    EXPECT_EQ(d.size(), 2u);

    // A merge that creates a new merge partner restarts the walk.
    RectRegion chain(IRect(0, 0, 10, 10));
    chain.add(IRect(20, 0, 30, 10));
    // The middle piece first joins one neighbour, and only the joined rectangle touches the other;
    // a single pass without a restart could leave two members.
    chain.add(IRect(10, 0, 20, 10));
    EXPECT_EQ(list(chain), std::vector<IRect>({IRect(0, 0, 30, 10)}));
}

TEST(RectRegion, AddOverlapCutsInFixedOrder)
{
    RectRegion g(IRect(0, 0, 10, 10));
    // The member already present stays whole and the new rectangle is cut around it. The overlap
    // (5, 5, 10, 10) leaves a right and a bottom piece, so the area is 100 + 25 + 50 = 175.
    EXPECT_TRUE(g.add(IRect(5, 5, 15, 15)));
    EXPECT_EQ(list(g), std::vector<IRect>({IRect(0, 0, 10, 10), IRect(10, 5, 15, 10), IRect(5, 10, 15, 15)}));
    EXPECT_EQ(g.boundingRect(), IRect(0, 0, 15, 15));
}

TEST(RectRegion, AddCoveredOrEmpty)
{
    RectRegion g(IRect(0, 0, 10, 10));
    g.add(IRect(20, 0, 30, 5));
    (void)g.boundingRect();
    ASSERT_FALSE(g.isBoundsStale());

    EXPECT_FALSE(g.add(IRect(3, 5, 2, 9)));  // empty: nothing changes, stale flag included
    EXPECT_FALSE(g.isBoundsStale());

    const auto before = list(g);
    EXPECT_FALSE(g.add(IRect(2, 2, 8, 8)));  // inside a member
    EXPECT_EQ(list(g), before);
    // A covered add returns false and leaves the list alone but still marks the bounds stale, so a
    // false result does not mean an untouched flag.
    EXPECT_TRUE(g.isBoundsStale());
    EXPECT_EQ(g.boundingRect(), IRect(0, 0, 30, 10));

    // Covered only by the union of two members: every piece is covered, nothing appended.
    RectRegion two(IRect(0, 0, 10, 10));
    two.add(IRect(10, 0, 20, 5));
    // The part from 5 to 10 lies in the first member and the part from 10 to 15 in the second.
    EXPECT_FALSE(two.add(IRect(5, 0, 15, 5)));
    EXPECT_EQ(two.size(), 2u);
}

TEST(RectRegion, AddCoveringSeveralMembersReplacesThem)
{
    RectRegion g(IRect(0, 0, 2, 2));
    g.add(IRect(5, 5, 7, 9));
    g.add(IRect(20, 20, 22, 22));
    // The two members inside the new rectangle are dropped; the one outside keeps its place, and
    // the new rectangle goes to the end.
    EXPECT_TRUE(g.add(IRect(-1, -1, 10, 10)));
    EXPECT_EQ(list(g), std::vector<IRect>({IRect(20, 20, 22, 22), IRect(-1, -1, 10, 10)}));
}

TEST(RectRegion, AddRegion)
{
    RectRegion a;
    RectRegion b(IRect(0, 0, 4, 4));
    b.add(IRect(10, 10, 12, 12));
    EXPECT_FALSE(RectRegion::addRegion(a, RectRegion()));
    // Adding a region to itself reports no change.
    EXPECT_FALSE(RectRegion::addRegion(b, b));
    EXPECT_TRUE(RectRegion::addRegion(a, b));
    EXPECT_EQ(a, b);
    // Adding to an empty region takes over the source's stale flag along with its members.
    EXPECT_EQ(a.isBoundsStale(), b.isBoundsStale());
    EXPECT_FALSE(RectRegion::addRegion(a, b));  // all covered
    EXPECT_TRUE(a.unite(RectRegion(IRect(4, 0, 6, 4))));
    // The squares give 16 and 4 pixels and the 2 x 4 strip adds 8. Counting pixels keeps the check
    // independent of any merging.
    EXPECT_EQ(pixelsOf(a).size(), 16u + 4u + 8u);
}

TEST(RectRegion, BoundingRectOfEmptyStaleRegion)
{
    RectRegion g(IRect(0, 0, 5, 5));
    g.add(IRect(10, 10, 12, 12));
    g.subtract(IRect(-100, -100, 100, 100));
    ASSERT_TRUE(g.isEmpty());
    ASSERT_TRUE(g.isBoundsStale());
    // The const call has to come first, while the flag is still set: the non-const call below
    // clears it, and the stale path would then go unchecked.
    const RectRegion& constView = g;
    EXPECT_EQ(constView.boundingRect(), IRect(0, 0, 0, 0));
    EXPECT_EQ(g.boundingRect(), IRect(0, 0, 0, 0));
    EXPECT_FALSE(g.isBoundsStale());
}

TEST(RectRegion, IntersectWithEmptyClip)
{
    RectRegion empty;
    RectRegion g(IRect(3, 3, 3, 9));  // empty list, bounds (3, 3, 3, 9)
    // A region without members is left as it is, so the bounds keep the numbers from its
    // construction.
    g.intersect(IRect(0, 0, 0, 0));
    EXPECT_EQ(g.boundingRect(), IRect(3, 3, 3, 9));

    RectRegion full(IRect(0, 0, 10, 10));
    // A region with members is different: an empty clip removes them, sets the bounds to zeros and
    // leaves nothing stale.
    full.intersect(IRect(5, 5, 5, 5));
    EXPECT_TRUE(full.isEmpty());
    EXPECT_EQ(full.boundingRect(), IRect(0, 0, 0, 0));
    EXPECT_FALSE(full.isBoundsStale());
}

TEST(RectRegion, SubtractNamedCases)
{
    RectRegion g(IRect(0, 0, 10, 10));
    EXPECT_TRUE(g.subtract(IRect(2, 3, 6, 8)));
    // The pieces replace the member in the order IRect::subtract delivers them: top, left, right,
    // bottom.
    EXPECT_EQ(list(g), std::vector<IRect>({IRect(0, 0, 10, 3), IRect(0, 3, 2, 8), IRect(6, 3, 10, 8),
                                           IRect(0, 8, 10, 10)}));
    EXPECT_FALSE(g.subtract(IRect(50, 50, 60, 60)));
    EXPECT_FALSE(g.subtract(IRect(1, 1, 1, 1)));

    RectRegion self(IRect(0, 0, 10, 10));
    self.add(IRect(20, 0, 30, 10));
    // The argument is the region being changed, so the subtraction must cope with its own list
    // being emptied.
    EXPECT_TRUE(self.subtract(self));
    EXPECT_TRUE(self.isEmpty());
    EXPECT_EQ(self.boundingRect(), IRect(0, 0, 0, 0));

    RectRegion h(IRect(0, 0, 10, 10));
    EXPECT_FALSE(h.subtract(RectRegion()));
    EXPECT_FALSE(RectRegion().subtract(h));
}

TEST(RectRegion, InflateNamedCases)
{
    RectRegion single(IRect(0, 0, 6, 6));
    // The four numbers are added to left, top, right and bottom. A lone member is moved edge by
    // edge even when that inverts it: 0 + 5 = 5 and 6 - 5 = 1. It stays in the list, so size() is
    // 1 although the member is empty.
    single.inflate(5, 5, -5, -5);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], IRect(5, 5, 1, 1));
    EXPECT_TRUE(single[0].isEmpty());
    EXPECT_EQ(single.boundingRect(), IRect(5, 5, 1, 1));

    RectRegion grow(IRect(0, 0, 4, 4));
    grow.add(IRect(10, 0, 14, 4));
    grow.inflate(-2, -2, 2, 2);
    // Compared as pixels, so the test does not depend on how the grown members are stored.
    EXPECT_EQ(pixelsOf(grow), [] {
        Pixels p = pixelsOf(IRect(-2, -2, 6, 6));
        const Pixels q = pixelsOf(IRect(8, -2, 16, 6));
        p.insert(q.begin(), q.end());
        return p;
    }());
    EXPECT_EQ(grow.boundingRect(), IRect(-2, -2, 16, 6));

    // Several members shrink only by clipping to the shrunk bounds.
    RectRegion shrink(IRect(0, 0, 4, 4));
    shrink.add(IRect(10, 0, 14, 4));
    // The bounds (0, 0, 14, 4) shrink to (1, 1, 13, 3) and the members are clipped to that. The
    // inner edges at x = 4 and x = 10 therefore do not move.
    shrink.inflate(1, 1, -1, -1);
    EXPECT_EQ(list(shrink), std::vector<IRect>({IRect(1, 1, 4, 3), IRect(10, 1, 13, 3)}));
}

TEST(RectRegion, AlignToGridNamedCases)
{
    RectRegion g(IRect(70, 10, 130, 20));
    // Left and top go down to a multiple of 64 and right and bottom go up: 70 becomes 64, 130
    // becomes 192, 10 becomes 0 and 20 becomes 64.
    g.alignToGrid(64, false);
    EXPECT_EQ(list(g), std::vector<IRect>({IRect(64, 0, 192, 64)}));

    RectRegion c(IRect(70, 10, 130, 20));
    // With clipping the widened rectangle is cut back to the bounds from before the call, which
    // for a single member gives the original again.
    c.alignToGrid(64, true);
    EXPECT_EQ(list(c), std::vector<IRect>({IRect(70, 10, 130, 20)}));

    // Widening makes members overlap; the add resolves it.
    RectRegion two(IRect(0, 0, 10, 10));
    two.add(IRect(30, 30, 40, 40));
    // Both members widen to the same tile, so the second is already covered when it is added.
    two.alignToGrid(64, false);
    EXPECT_EQ(list(two), std::vector<IRect>({IRect(0, 0, 64, 64)}));
}

// Random sequences of operations against a brute-force set of pixels.
TEST(RectRegion, RandomOperationsMatchPixelSetOracle)
{
    Rng rng;
    for (int round = 0; round < 300; ++round) {
        Pixels expected;
        RectRegion g = randomRegion(rng, expected, rng.in(1, 8));
        ASSERT_EQ(pixelsOf(g), expected) << "after adds, round " << round;
        EXPECT_EQ(g.boundingRect(), boundsOf(expected));

        for (int step = 0; step < 6; ++step) {
            // Operations 4 and 5 have further conditions; when those fail the region stays as it
            // is and the checks at the end of the step simply run again.
            const int op = rng.in(0, 5);
            const std::string before = str(g);
            if (op == 0) {
                const IRect r = rng.rect(-2, 32, 14);
                const Pixels p = pixelsOf(r);
                // Must be worked out before the pixels are inserted. Only one direction is
                // checked: a new pixel requires true, while the result for an add without new
                // pixels is left open.
                const bool news = std::any_of(p.begin(), p.end(), [&](auto& q) { return !expected.count(q); });
                const bool result = g.add(r);
                if (news) {
                    EXPECT_TRUE(result) << "add " << str(r) << " to " << before;
                }
                expected.insert(p.begin(), p.end());
            } else if (op == 1) {
                const IRect r = rng.rect(-2, 32, 14);
                const Pixels p = pixelsOf(r);
                const bool meets = std::any_of(p.begin(), p.end(), [&](auto& q) { return expected.count(q) > 0; });
                // Here the result must match exactly: true if and only if the region shared a
                // pixel with the rectangle.
                EXPECT_EQ(g.subtract(r), meets) << "subtract " << str(r) << " from " << before;
                for (const auto& q : p)
                    expected.erase(q);
            } else if (op == 2) {
                const IRect c = rng.rect(-2, 32, 25);
                g.intersect(c);
                Pixels kept;
                for (const auto& q : expected)
                    if (c.contains(q.first, q.second))
                        kept.insert(q);
                expected.swap(kept);
            } else if (op == 3) {
                Pixels other;
                // Up to three adds, so subtracting an empty region is covered as well.
                RectRegion s = randomRegion(rng, other, rng.in(0, 3));
                g.subtract(s);
                for (const auto& q : other)
                    expected.erase(q);
            } else if (op == 4 && g.size() > 1) {
                const int gr = rng.in(1, 3);
                // Taken before the call because inflate changes the list. Growth is defined per
                // member, so the expected pixels are rebuilt from the old members.
                const std::vector<IRect> members = list(g);
                g.inflate(-gr, -gr, gr, gr);
                expected.clear();
                for (const IRect& m : members) {
                    const Pixels p = pixelsOf(IRect(m.left - gr, m.top - gr, m.right + gr, m.bottom + gr));
                    expected.insert(p.begin(), p.end());
                }
            } else if (op == 5 && !g.isEmpty()) {
                const int stepSize = 1 << rng.in(1, 3);
                const bool clip = rng.in(0, 1) == 1;
                // Clipping uses the bounds from before the alignment, so they are saved first.
                const IRect b = boundsOf(expected);
                const std::vector<IRect> members = list(g);
                g.alignToGrid(stepSize, clip);
                expected.clear();
                for (const IRect& m : members) {
                    // The mask clears the low bits and rounds down for negative numbers too. With
                    // a step of 4, -3 becomes -4, and a right edge of 5 becomes (5 + 3) & ~3 = 8.
                    const int mask = ~(stepSize - 1);
                    IRect a(m.left & mask, m.top & mask, (m.right + stepSize - 1) & mask,
                            (m.bottom + stepSize - 1) & mask);
                    if (clip)
                        a.intersect(b);
                    const Pixels p = pixelsOf(a);
                    expected.insert(p.begin(), p.end());
                }
            }
            // Stops at the first difference, since later steps would build on a region that no
            // longer matches the set.
            ASSERT_EQ(pixelsOf(g), expected) << "op " << op << " on " << before << " gave " << str(g);
            // The const view is asked first, while the bounds may still be stale; the second call
            // then goes through the overload that refreshes them.
            const RectRegion& constView = g;
            EXPECT_EQ(constView.boundingRect(), boundsOf(expected));
            EXPECT_EQ(g.boundingRect(), boundsOf(expected));
        }
    }
}

// Steps that are not powers of two still give rectangles on the grid that contain the originals,
// negative coordinates included.
TEST(RectRegionAlign, AnyStep)
{
    for (int step : {100, 3200, 6400}) {
        RectRegion r(IRect(-150, 7, 130, 6500));
        r.add(IRect(9000, -6401, 9001, -6399));
        const RectRegion before = r;
        r.alignToGrid(step, false);
        for (const IRect& m : r) {
            // In C++ the remainder takes the sign of the left operand, so it is shifted into 0 to
            // step - 1 first: -150 with a step of 100 gives -50, then 50.
            EXPECT_EQ(((m.left % step) + step) % step, 0) << step;
            EXPECT_EQ(((m.top % step) + step) % step, 0) << step;
            EXPECT_EQ(((m.right % step) + step) % step, 0) << step;
            EXPECT_EQ(((m.bottom % step) + step) % step, 0) << step;
        }
        for (const IRect& b : before) {
            // One member must contain the original entirely; being covered by several together
            // would not count.
            bool covered = false;
            for (const IRect& m : r)
                covered |= m.contains(b);
            EXPECT_TRUE(covered) << step;
        }
    }
    RectRegion n(IRect(-150, -1, -100, 1));
    // Left goes from -150 down to -200 and top from -1 to -100, while bottom goes up to 100. The
    // right edge of -100 is already on the grid and must not move on to 0.
    n.alignToGrid(100, false);
    ASSERT_EQ(n.count(), 1);
    EXPECT_EQ(n[0], IRect(-200, -100, -100, 100));
}
