/*
 * Checks the growing of a selection mask against a slow reference written out here. hardDisc and
 * softDisc compute the kernels, expandBrute stamps them around each boundary pixel and rescales
 * the result, and expandSelection has to give the same bytes and the same rectangle. The rectangle
 * goes in as the extent of the selection and comes out as the grown one, so each comparison starts
 * from two separate copies, want and got. Random blobs, very thin planes and rectangles at the
 * ends of int go through both ways, while fixed shapes and a call through the magic wand are
 * checked against numbers worked out by hand.
 */
#include "algorithms/region/MagicWand.h"
#include "algorithms/region/SelectionExpansion.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace ds = Orvex::DataStorage;
using Orvex::IPoint;
using Orvex::IRect;
using Orvex::ISize;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the mask into rows of exactly width() bytes, so the pixel (x, y) is at y * width + x,
// whatever the tiles look like.
Bytes readMask(const ds::DataChannel& c)
{
    Bytes v(size_t(c.width()) * size_t(c.height()));
    ds::getData(c, c.rect(), v.data(), unsigned(c.width()));
    return v;
}

// The kernels from their definitions.
Bytes hardDisc(int r)
{
    const int s = 2 * r + 1;
    Bytes k(size_t(s * s), 0);
    // The limit is compared with squared distances. For r = 1 it is 1.5625, which admits 1 but not
    // the diagonal 2; for r = 3 it is 10.5625, which admits the offset (3, 1) but not (3, 2).
    const float lim = (float(r) + 0.25f) * (float(r) + 0.25f);
    for (int j = 0; j < s; ++j)
        for (int i = 0; i < s; ++i)
            k[size_t(j * s + i)] = float((i - r) * (i - r) + (j - r) * (j - r)) <= lim ? 250 : 0;
    return k;
}

Bytes softDisc(int r)
{
    const int s = 2 * r + 1;
    Bytes k(size_t(s * s), 0);
    for (int j = 0; j < s; ++j)
        for (int i = 0; i < s; ++i) {
            const int dx = i - r, dy = j - r;
            const float dist = std::sqrt(float(dx * dx + dy * dy));
            // Half the diagonal of a pixel is about 0.707, so a pixel whose centre is farther out
            // than this cannot touch the circle, and one as far inside is covered completely. Only
            // the ring between needs sampling.
            if (dist > float(r) + 0.71f)
                continue;
            if (dist <= float(r) - 0.71f) {
                k[size_t(j * s + i)] = 250;
                continue;
            }
            int hits = 0;
            for (int a = 0; a < 9; ++a)
                for (int b = 0; b < 9; ++b) {
                    // The 81 samples sit at the centres of a 9 x 9 grid within the pixel, at 1/18,
                    // 3/18 and so on up to 17/18. The centre of the disc is the middle of the
                    // middle pixel, hence r + 0.5.
                    const float sx = float(dx) + float(r) + 1.0f / 18.0f + float(a) / 9.0f;
                    const float sy = float(dy) + float(r) + 1.0f / 18.0f + float(b) / 9.0f;
                    const float c = float(r) + 0.5f;
                    hits += (sx - c) * (sx - c) + (sy - c) * (sy - c) <= float(r) * float(r);
                }
            // Adds 1/81 for each hit instead of multiplying once. The kernels are compared for
            // equality, and a product may round differently from the sum.
            float coverage = 0.0f;
            for (int n = 0; n < hits; ++n)
                coverage += 0.012345679f;
            // Rounds to the nearest integer: 40 hits give 123.46 and so 123, all 81 hits give 250.
            k[size_t(j * s + i)] = uint8_t(int(coverage * 250.0f + 0.5f));
        }
    return k;
}

// Stamps at every boundary pixel, then the rescale over the grown rectangle.
Bytes expandBrute(Bytes m, int w, int h, const IRect& bounds, int expansion, bool soft, IRect& result)
{
    // Larger expansions work as 31, which also bounds the size of the kernel.
    const int r = std::min(expansion, 31);
    const Bytes k = soft ? softDisc(r) : hardDisc(r);
    // Boundary pixels are looked up in the mask as it was, so the outcome does not depend on the
    // order in which the stamps are set.
    const Bytes before = m;
    // A boundary pixel is fully selected and has a neighbour at its left, right, top or bottom
    // that is not. Neighbours outside bounds do not count; contains has to be asked first, because
    // it also keeps the index within the mask.
    auto boundary = [&](int x, int y) {
        if (before[size_t(y * w + x)] != 255)
            return false;
        const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int i = 0; i < 4; ++i)
            if (bounds.contains(nx[i], ny[i]) && before[size_t(ny[i] * w + nx[i])] != 255)
                return true;
        return false;
    };
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x) {
            if (!boundary(x, y))
                continue;
            // The stamp is cut to bounds, while the kernel index still counts from the uncut
            // corner at (x - r, y - r).
            for (int qy = std::max(bounds.top, y - r); qy < std::min(bounds.bottom, y + r + 1); ++qy)
                for (int qx = std::max(bounds.left, x - r); qx < std::min(bounds.right, x + r + 1); ++qx) {
                    uint8_t& v = m[size_t(qy * w + qx)];
                    // Where stamps overlap the larger value stays, and the 255 of the selection
                    // itself is never lowered.
                    v = std::max(v, k[size_t((qy - y + r) * (2 * r + 1) + (qx - x + r))]);
                }
        }
    // The rectangle grows by r on each side and is then cut to bounds. Only values within it are
    // rescaled below.
    const IRect g = IRect(result.left - r, result.top - r, result.right + r, result.bottom + r).intersected(bounds);
    for (int y = g.top; y < g.bottom; ++y)
        for (int x = g.left; x < g.right; ++x) {
            // Stretches 1..250 to 1..255 in integers: 250 becomes 255, 125 becomes 127 and 1 stays
            // 1. Pixels at 255 are already full and are skipped.
            uint8_t& v = m[size_t(y * w + x)];
            if (v >= 1 && v <= 250)
                v = uint8_t(v * 255 / 250);
        }
    result = g;
    (void)h;
    return m;
}

} // namespace

TEST(SelectionExpansion, Kernels)
{
    // r = 1 hard: the plus shape.
    EXPECT_EQ(ds::expansionKernel(1, false), (Bytes{0, 250, 0, 250, 250, 250, 0, 250, 0}));
    // r = 2 hard: all but the four corners ((2.25)^2 admits 5).
    Bytes two = ds::expansionKernel(2, false);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(two[size_t(i)], (i == 0 || i == 4 || i == 20 || i == 24) ? 0 : 250) << i;
    // Runs from the smallest radius to the largest one used, 31, and compares each kernel byte for
    // byte with the reference.
    for (int r : {1, 3, 7, 16, 31}) {
        EXPECT_EQ(ds::expansionKernel(r, false), hardDisc(r)) << r;
        const Bytes soft = ds::expansionKernel(r, true);
        EXPECT_EQ(soft, softDisc(r)) << r;
        // Full inside r - 0.71, empty beyond r + 0.71, graded between.
        const int s = 2 * r + 1;
        for (int j = 0; j < s; ++j)
            for (int i = 0; i < s; ++i) {
                const float d = std::sqrt(float((i - r) * (i - r) + (j - r) * (j - r)));
                const uint8_t v = soft[size_t(j * s + i)];
                if (d <= float(r) - 0.71f)
                    EXPECT_EQ(v, 250);
                else if (d > float(r) + 0.71f)
                    EXPECT_EQ(v, 0);
                else
                    EXPECT_LE(v, 250);
            }
    }
    // Comparing the vectors also compares their lengths, so a radius of 100 has to give a kernel
    // of 63 x 63.
    EXPECT_EQ(ds::expansionKernel(100, true), ds::expansionKernel(31, true));
}

TEST(SelectionExpansion, MatchesStampingByDefinition)
{
    // A fixed seed gives the same masks on each run, so a failing round can be repeated.
    std::mt19937 rng(17);
    for (int round = 0; round < 30; ++round) {
        const int w = 20 + int(rng() % 220), h = 20 + int(rng() % 200);
        Bytes m(size_t(w * h), 0);
        IRect sel;
        // Blobs of selection, some over whole tiles.
        for (int b = 0; b < 4; ++b) {
            // The first blob can be up to 140 pixels wide and high, enough to cover whole tiles of
            // 64; the other three stay within 12 and give small shapes and corners.
            const int x0 = int(rng() % unsigned(w)), y0 = int(rng() % unsigned(h));
            const int sx = 1 + int(rng() % (b == 0 ? 140 : 12)), sy = 1 + int(rng() % (b == 0 ? 140 : 12));
            for (int y = y0; y < std::min(h, y0 + sy); ++y)
                for (int x = x0; x < std::min(w, x0 + sx); ++x) {
                    m[size_t(y * w + x)] = 255;
                    sel.unite(IRect(x, y, x + 1, y + 1));
                }
        }
        IRect bounds(0, 0, w, h);
        // Odd rounds cut up to 29 pixels off each side and clear the selection outside. On a small
        // plane nothing may be left, and such a round is skipped.
        if (round % 2) {
            bounds = IRect(int(rng() % 30), int(rng() % 30), w - int(rng() % 30), h - int(rng() % 30));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (!bounds.contains(x, y))
                        m[size_t(y * w + x)] = 0;
            sel = sel.intersected(bounds);
            if (sel.isEmpty())
                continue;
        }
        // Gives 1 to 40, so the values above 31 test the limit as well.
        const int expansion = 1 + int(rng() % 40);
        const bool soft = round % 3 == 0;
        ds::DataChannel mask(ISize(w, h), ds::ChannelU8);
        ds::setData(mask, mask.rect(), m.data(), unsigned(w));
        IRect want = sel, got = sel;
        const Bytes expected = expandBrute(m, w, h, bounds, expansion, soft, want);
        EXPECT_TRUE(ds::expandSelection(mask, bounds, expansion, soft, got));
        EXPECT_EQ(got, want) << "round " << round;
        const Bytes g = readMask(mask);
        for (size_t i = 0; i < g.size(); ++i)
            ASSERT_EQ(g[i], expected[i]) << "round " << round << " expansion " << expansion << " soft " << soft
                                         << " at (" << i % size_t(w) << ", " << i / size_t(w) << ")";
    }
}

TEST(SelectionExpansion, Shapes)
{
    // One pixel, hard r = 1: a plus of 255.
    ds::DataChannel m(ISize(10, 10), ds::ChannelU8);
    {
        // Rows within a tile are 64 samples apart even though the channel is only 10 wide, so this
        // is the pixel (5, 5). The block ends the write access before the mask is expanded.
        ds::DataChannel::TileReadWrite t(&m, 0);
        t.data()[5 * 64 + 5] = 255;
    }
    IRect r(5, 5, 6, 6);
    ds::expandSelection(m, m.rect(), 1, false, r);
    EXPECT_EQ(r, IRect(4, 4, 7, 7));
    const Bytes got = readMask(m);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(got[size_t(y * 10 + x)], std::abs(x - 5) + std::abs(y - 5) <= 1 ? 255 : 0) << x << ", " << y;

    // A selection touching the plane's edge: edge pixels are no boundary pixels for that alone.
    ds::DataChannel e(ISize(100, 100), ds::ChannelU8);
    const uint8_t full = 255;
    e.fillRect(e.rect(), &full);
    IRect all = e.rect();
    // With everything selected no pixel has an unselected neighbour, so nothing is stamped and the
    // mask stays at 255 throughout.
    ds::expandSelection(e, e.rect(), 5, true, all);
    uint8_t v = 0;
    EXPECT_TRUE(e.isUniformAll(&v));
    EXPECT_EQ(v, 255);

    // Whole uniform tiles: only their border stamps, reaching into the neighbour tiles.
    ds::DataChannel t(ISize(256, 256), ds::ChannelU8);
    t.fillRect(IRect(64, 64, 192, 192), &full);
    IRect sel(64, 64, 192, 192);
    ds::expandSelection(t, t.rect(), 3, false, sel);
    EXPECT_EQ(sel, IRect(61, 61, 195, 195));
    const Bytes tg = readMask(t);
    // The point (61, 100) is exactly 3 to the left of the selected column 64, the farthest the
    // kernel reaches; one pixel further there is nothing.
    EXPECT_EQ(tg[size_t(100 * 256 + 61)], 255);
    EXPECT_EQ(tg[size_t(100 * 256 + 60)], 0);
    EXPECT_EQ(tg[size_t(61 * 256 + 61)], 0);   // the hard disc of 3 misses the far corner
    // From (64, 64) the offset is (2, 2), with a squared distance of 8 against the limit of
    // 10.5625; the offset (3, 3) above has 18.
    EXPECT_EQ(tg[size_t(62 * 256 + 62)], 255);
}

// A rectangle of the selection given far too large, out to the ends of int: the expansion is the
// one of the plane's own rectangle, and the result is the bounds. It was grown past the last int,
// wrapped round to nothing, and left the stamps unscaled.
TEST(SelectionExpansion, ResultRectangleAtTheEndsOfInt)
{
    const int w = 100, h = 70;
    Bytes m(size_t(w * h), 0);
    for (int y = 20; y < 40; ++y)
        for (int x = 30; x < 61; ++x)
            m[size_t(y * w + x)] = 255;
    const IRect plane(0, 0, w, h);
    const IRect far[] = {IRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), IRect(INT_MIN + 3, 0, w, INT_MAX - 3),
                         IRect(0, INT_MIN, INT_MAX, h)};
    for (const IRect& given : far)
        for (bool soft : {false, true}) {
            ds::DataChannel mask(ISize(w, h), ds::ChannelU8);
            ds::setData(mask, mask.rect(), m.data(), unsigned(w));
            // The reference starts from the plane's rectangle, since its own growing by 9 would
            // leave the range of int with the given one. Both have to end at the plane.
            IRect want = plane, got = given;
            const Bytes expected = expandBrute(m, w, h, plane, 9, soft, want);
            EXPECT_TRUE(ds::expandSelection(mask, plane, 9, soft, got));
            EXPECT_EQ(got, plane);
            EXPECT_EQ(readMask(mask), expected) << given.left << "," << given.top << " soft " << soft;
        }
}

// Through the wand: expansion 100 works as 31, and the result is the grown rectangle.
TEST(SelectionExpansion, ThroughTheWand)
{
    ds::PixelPlane plane(ds::channelBit(ds::ChannelIds::Gray), ds::ChannelU8, ISize(200, 200));
    const uint8_t v = 90;
    plane.channelRW(ds::ChannelIds::Gray)->fillRect(IRect(80, 80, 120, 120), &v);
    ds::DataChannel a, b;
    IRect ba, bb;
    const IRect ra = ds::magicWandSelectColor(a, plane, IPoint(100, 100), 0, true, false, 100, ba);
    const IRect rb = ds::magicWandSelectColor(b, plane, IPoint(100, 100), 0, true, false, 31, bb);
    // The square 80..120 grows by 31 on each side, not by 100: 80 - 31 = 49 and 120 + 31 = 151.
    EXPECT_EQ(ra, IRect(49, 49, 151, 151));
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(readMask(a), readMask(b));
}

// Planes one pixel wide or high, and a single pixel: the stamps are cut to the plane and only
// real neighbours make boundary pixels.
TEST(SelectionExpansion, ThinPlanesMatchStampingByDefinition)
{
    struct Case
    {
        int w, h, expansion;
        bool soft;
    };
    // The lengths lie around the tile size: 64 fills one tile exactly, 65 starts a second with one
    // pixel, and 130 reaches two pixels into a third. The expansions 40 and 100 are above the
    // limit of 31.
    const Case cases[] = {{1, 1, 3, false}, {1, 1, 3, true},    {1, 200, 5, false}, {1, 200, 31, true},
                          {200, 1, 1, false}, {200, 1, 100, true}, {64, 1, 31, false}, {1, 65, 2, true},
                          {2, 130, 7, false}, {130, 2, 40, true}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        Bytes m(size_t(c.w * c.h), 0);
        IRect sel;
        // A plane of one pixel is always selected. It has no neighbour within bounds, so it is no
        // boundary pixel and keeps its 255; on the other planes about one pixel in nine is
        // selected.
        for (int i = 0; i < c.w * c.h; ++i)
            if (c.w * c.h == 1 || rng() % 9 == 0) {
                m[size_t(i)] = 255;
                sel.unite(IRect(i % c.w, i / c.w, i % c.w + 1, i / c.w + 1));
            }
        const IRect bounds(0, 0, c.w, c.h);
        ds::DataChannel mask(ISize(c.w, c.h), ds::ChannelU8);
        ds::setData(mask, mask.rect(), m.data(), unsigned(c.w));
        IRect want = sel, got = sel;
        const Bytes expected = expandBrute(m, c.w, c.h, bounds, c.expansion, c.soft, want);
        EXPECT_TRUE(ds::expandSelection(mask, bounds, c.expansion, c.soft, got));
        EXPECT_EQ(got, want) << c.w << "x" << c.h;
        const Bytes g = readMask(mask);
        for (size_t i = 0; i < g.size(); ++i)
            ASSERT_EQ(g[i], expected[i]) << c.w << "x" << c.h << " expansion " << c.expansion << " soft " << c.soft
                                         << " at " << i;
    }
}
