/*
 * Checks the arithmetic of IRect, whose right and bottom edges are exclusive and which counts as
 * empty when a side is zero or inverted. The first tests fix exact numbers for size, intersection,
 * union and subtraction, including results that are left inverted. The last one compares subtract
 * with a plain set difference of pixels over random rectangles. Region code depends on the order
 * and disjointness of the pieces, so both are pinned here.
 */
#include "foundation/RectT.h"

#include "pixel_set_support.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

using Orvex::IRect;

namespace {

using PixelSets::Pixels;
using PixelSets::pixelsOf;

} // namespace

TEST(RectT, EmptinessAndSize)
{
    EXPECT_TRUE(IRect().isEmpty());
    EXPECT_TRUE(IRect(5, 0, 4, 10).isEmpty());  // inverted counts as empty
    EXPECT_TRUE(IRect(0, 5, 10, 5).isEmpty());
    EXPECT_FALSE(IRect(0, 0, 1, 1).isEmpty());
    EXPECT_EQ(IRect(2, 3, 10, 7).width(), 8);
    EXPECT_EQ(IRect(2, 3, 10, 7).height(), 4);
    EXPECT_EQ(IRect(Orvex::ISize(4, 5)), IRect(0, 0, 4, 5));
}

TEST(RectT, IntersectionKeepsNumbersAsComputed)
{
    // Disjoint: the result is inverted, not normalised.
    EXPECT_EQ(IRect(0, 0, 10, 10).intersected(IRect(20, 30, 40, 50)), IRect(20, 30, 10, 10));
    // An empty this is returned unchanged even against a non-empty other.
    EXPECT_EQ(IRect(5, 5, 5, 9).intersected(IRect(0, 0, 100, 100)), IRect(5, 5, 5, 9));
    // The other's emptiness is not tested.
    EXPECT_EQ(IRect(0, 0, 10, 10).intersected(IRect(3, 3, 3, 8)), IRect(3, 3, 3, 8));
    IRect r(0, 0, 10, 10);
    r.intersect(IRect(2, -5, 20, 4));
    EXPECT_EQ(r, IRect(2, 0, 10, 4));
}

TEST(RectT, Unite)
{
    IRect a(0, 0, 10, 10);
    a.unite(IRect(50, 50, 40, 60));  // empty other: unchanged
    EXPECT_EQ(a, IRect(0, 0, 10, 10));
    IRect e(7, 7, 3, 3);
    e.unite(IRect(1, 2, 3, 4));  // empty this becomes other
    EXPECT_EQ(e, IRect(1, 2, 3, 4));
    a.unite(IRect(-5, 4, 3, 20));
    EXPECT_EQ(a, IRect(-5, 0, 10, 20));
}

TEST(RectT, SubtractNamedCases)
{
    // Four is the most pieces one cut can leave, so callers must provide an array of that size.
    // The return value tells how many entries to read.
    IRect out[4];
    const IRect r(0, 0, 10, 10);
    EXPECT_EQ(r.subtract(r, out), 0);
    // A return of 0 can mean an empty cutter as well as full coverage, whereas a non-empty cutter
    // that misses returns 1 and a copy of the rectangle.
    EXPECT_EQ(r.subtract(IRect(0, 0, 0, 0), out), 0);
    EXPECT_EQ(IRect(3, 3, 3, 3).subtract(r, out), 0);
    EXPECT_EQ(r.subtract(IRect(-5, -5, 20, 20), out), 0);  // covered

    ASSERT_EQ(r.subtract(IRect(20, 20, 30, 30), out), 1);
    EXPECT_EQ(out[0], r);

    ASSERT_EQ(r.subtract(IRect(2, 3, 6, 8), out), 4);
    EXPECT_EQ(out[0], IRect(0, 0, 10, 3));   // top strip, full width
    EXPECT_EQ(out[1], IRect(0, 3, 2, 8));    // left, rows of the overlap
    EXPECT_EQ(out[2], IRect(6, 3, 10, 8));   // right
    EXPECT_EQ(out[3], IRect(0, 8, 10, 10));  // bottom strip, full width

    // The cutter sticks out at the top, right and bottom, so the overlap is (5, 0, 10, 10) and
    // only the left piece has any area.
    ASSERT_EQ(r.subtract(IRect(5, -1, 11, 11), out), 1);
    EXPECT_EQ(out[0], IRect(0, 0, 5, 10));
}

TEST(RectT, SubtractMatchesPixelDifferenceOnRandomRects)
{
    std::mt19937 rng(1234);
    // The narrow range makes equal edges, empty and inverted rectangles, and full coverage turn up
    // often in 3000 rounds.
    std::uniform_int_distribution<int> coord(-3, 14);
    for (int iter = 0; iter < 3000; ++iter) {
        const IRect a(coord(rng), coord(rng), coord(rng), coord(rng));
        const IRect b(coord(rng), coord(rng), coord(rng), coord(rng));
        IRect out[4];
        const int n = a.subtract(b, out);
        // These must stop the test at once, because n is the bound for reading out below.
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 4);

        // An empty cutter yields nothing rather than a copy: recursive splitters stop on it.
        Pixels expected;
        if (!b.isEmpty() && !(a == b)) {
            expected = pixelsOf(a);
            for (const auto& p : pixelsOf(b))
                expected.erase(p);
        }

        Pixels got;
        size_t total = 0;
        for (int i = 0; i < n; ++i) {
            ASSERT_FALSE(out[i].isEmpty()) << "piece " << i;
            const Pixels piece = pixelsOf(out[i]);
            total += piece.size();
            got.insert(piece.begin(), piece.end());
        }
        // A pixel present in two pieces is counted twice in total but once in the set, so equal
        // sizes prove the pieces disjoint.
        EXPECT_EQ(total, got.size()) << "pieces overlap";
        EXPECT_EQ(got, expected) << "a=(" << a.left << "," << a.top << "," << a.right << "," << a.bottom
                                 << ") b=(" << b.left << "," << b.top << "," << b.right << "," << b.bottom << ")";
    }
}
