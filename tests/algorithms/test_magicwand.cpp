/*
 * Checks the magic wand on random planes against a slow reference written from the definition, and
 * on small planes whose results are worked out by hand. A Plane holds plain sample arrays; the
 * reference reads them directly while make() copies them into the PixelPlane given to the wand, so
 * both judge the same samples. A wand call fills a mask, returns a rectangle and updates the
 * bounds passed in. The random tests draw sizes, samples and seeds from one generator, so an added
 * or moved draw changes the rounds after it.
 */
#include "algorithms/region/MagicWand.h"
#include "region_test_support.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace ds = Orvex::DataStorage;
namespace ids = ds::ChannelIds;
using Orvex::IPoint;
using Orvex::IRect;
using Orvex::ISize;

namespace {

using Bytes = std::vector<uint8_t>;

using RegionTest::readMask;

// A test image in plain arrays: data[k] belongs to channel ids[k] and must hold w * h samples,
// pixel (x, y) at index y * w + x.
template <typename T>
struct Plane
{
    int w, h;
    std::vector<ds::ChannelId> ids;
    std::vector<std::vector<T>> data;  // per channel, row-major

    // Copies raw samples with a row stride of w * sizeof(T), so the type passed must be the one
    // that stores T: ChannelU8 for uint8_t, ChannelU16 for uint16_t, ChannelF32 for float. Nothing
    // here checks the pairing.
    ds::PixelPlane make(ds::ChannelType type) const
    {
        unsigned mask = 0;
        for (ds::ChannelId id : ids)
            mask |= ds::channelBit(id);
        ds::PixelPlane p(mask, type, ISize(w, h));
        for (size_t k = 0; k < ids.size(); ++k)
            ds::setData(*p.channelRW(ids[k]), IRect(0, 0, w, h), data[k].data(), unsigned(w) * sizeof(T));
        return p;
    }
};

template <typename T>
T difference(T a, T b)
{
    // Subtracts the smaller from the larger because an unsigned T would wrap: for bytes 3 and 5
    // this gives 2, where T(3 - 5) would be 254.
    return a > b ? T(a - b) : T(b - a);
}

// Selection by the definition: every channel within the tolerance of the seed's sample, then
// (contiguous) only what a 4-connected search from the seed inside the bounds reaches.
template <typename T>
Bytes expectedSelection(const Plane<T>& p, const IPoint& seed, T tol, bool contiguous, const IRect& bounds, IRect& result)
{
    const int w = p.w;
    // Compares with the seed's own samples, not with the neighbour the search came from, so a
    // gradual ramp cannot drift past the tolerance. It reads the seed's sample unchecked, so the
    // seed must lie in the plane.
    auto matches = [&](int i) {
        for (size_t k = 0; k < p.data.size(); ++k)
            if (difference(p.data[k][size_t(i)], p.data[k][size_t(seed.y * w + seed.x)]) > tol)
                return false;
        return true;
    };
    Bytes m(size_t(p.w * p.h), 0);
    // The rectangle starts as the seed pixel and only grows. A search that selects nothing
    // therefore still reports one pixel, and a global selection's rectangle includes the seed even
    // when the bounds exclude it.
    result = IRect(seed.x, seed.y, seed.x + 1, seed.y + 1);
    if (!contiguous) {
        // Indexes are not checked, so the caller must pass bounds already clipped to the plane.
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x)
                if (matches(y * w + x)) {
                    m[size_t(y * w + x)] = 255;
                    result.unite(IRect(x, y, x + 1, y + 1));
                }
        return m;
    }
    if (!bounds.contains(seed.x, seed.y))
        return m;
    RegionTest::floodFill(m, w, bounds, seed, result, [&](int x, int y) { return matches(y * w + x); });
    return m;
}

// Paints 30 random rectangles per channel over flat levels of 0, 40 and 80. Rectangle values are 0
// to 59, and about one pixel in nine gets up to 29 more, so differences fall on both sides of the
// tolerances the tests use. Channels are painted independently, so their edges rarely coincide.
Plane<uint8_t> randomRgb(int w, int h, std::mt19937& rng)
{
    Plane<uint8_t> p{w, h, {ids::Red, ids::Green, ids::Blue}, {}};
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> c(size_t(w * h), uint8_t(40 * k));
        for (int b = 0; b < 30; ++b) {
            const int x0 = int(rng() % unsigned(w)), y0 = int(rng() % unsigned(h));
            const int sx = 1 + int(rng() % 90), sy = 1 + int(rng() % 90);
            const uint8_t v = uint8_t(rng() % 60);
            for (int y = y0; y < std::min(h, y0 + sy); ++y)
                for (int x = x0; x < std::min(w, x0 + sx); ++x)
                    c[size_t(y * w + x)] = rng() % 9 ? v : uint8_t(v + rng() % 30);
        }
        p.data.push_back(c);
    }
    return p;
}

} // namespace

TEST(MagicWand, MatchesTheDefinitionOnRandomPlanes)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        const int w = 20 + int(rng() % 200), h = 20 + int(rng() % 180);
        const Plane<uint8_t> p = randomRgb(w, h, rng);
        const ds::PixelPlane plane = p.make(ds::ChannelU8);
        const IPoint seed(int(rng() % unsigned(w)), int(rng() % unsigned(h)));
        const int tol = int(rng() % 40);
        // Two rounds in three are contiguous and every second one has bounds, so any six rounds in
        // a row cover all four combinations.
        const bool contiguous = round % 3 != 0;
        IRect bounds;
        // On even rounds the bounds stay empty, which is expected to mean the whole plane.
        if (round % 2) {
            const int l = int(rng() % unsigned(w)), t = int(rng() % unsigned(h));
            // The rectangle may stick out on any side, for example l = 3 starts at -7, but it
            // always holds (l, t), which is in the plane. The clipped bounds are thus never empty.
            bounds = IRect(l - 10, t - 10, l + 1 + int(rng() % unsigned(w)), t + 1 + int(rng() % unsigned(h)));
        }
        const IRect used = bounds.isEmpty() ? IRect(0, 0, w, h) : bounds.intersected(IRect(0, 0, w, h));
        IRect want;
        const Bytes m = expectedSelection(p, seed, uint8_t(tol), contiguous, used, want);
        ds::DataChannel mask(ISize(3, 3), ds::ChannelF32);  // the wrong kind: replaced
        IRect b = bounds;
        const IRect got = ds::magicWandSelectColor(mask, plane, seed, tol, contiguous, false, 0, b);
        // The bounds argument is also an output: it must come back as the area really searched.
        ASSERT_EQ(b, used);
        // Fatal, because the pixel loop below indexes the mask's samples by the plane's size.
        ASSERT_EQ(mask.size(), plane.size());
        ASSERT_EQ(mask.type(), ds::ChannelU8);
        EXPECT_EQ(got, want) << "round " << round;
        const Bytes g = readMask(mask);
        for (int i = 0; i < w * h; ++i)
            ASSERT_EQ(g[size_t(i)], m[size_t(i)]) << "round " << round << " at (" << i % w << ", " << i / w << ")";
    }
}

// Tolerances by sample type: the bound is inclusive and on the 8-bit scale.
TEST(MagicWand, ToleranceTable)
{
    struct Case
    {
        const char* what;
        ds::ChannelType type;
        // Both in the stored units of the type; a double holds the 8-bit and 16-bit values
        // exactly.
        double seed, other;
        int tolerance;
        bool selected;
    };
    // A 16-bit tolerance counts in steps of 257, so 1 allows 1000 to 1257 but not 1258; a float
    // one is divided by 255, so 51 gives 0.2. The float cases stay 0.01 away from the limit to
    // keep rounding out of the result.
    const std::vector<Case> cases = {
        {"8-bit equal at 0", ds::ChannelU8, 100, 100, 0, true},
        {"8-bit off by one at 0", ds::ChannelU8, 100, 101, 0, false},
        {"8-bit exactly the tolerance", ds::ChannelU8, 100, 120, 20, true},
        {"8-bit one past", ds::ChannelU8, 100, 121, 20, false},
        {"8-bit below the seed", ds::ChannelU8, 100, 80, 20, true},
        {"8-bit 255 takes everything", ds::ChannelU8, 0, 255, 255, true},
        {"8-bit tolerance wraps to its low byte", ds::ChannelU8, 0, 5, 256, false},
        {"16-bit 1 allows 257", ds::ChannelU16, 1000, 1257, 1, true},
        {"16-bit 1 refuses 258", ds::ChannelU16, 1000, 1258, 1, false},
        {"16-bit 255 allows everything", ds::ChannelU16, 0, 65535, 255, true},
        {"float 51 allows 0.2", ds::ChannelF32, 0.25, 0.25 + 0.19, 51, true},
        {"float 51 refuses 0.21", ds::ChannelF32, 0.25, 0.25 + 0.21, 51, false},
    };
    for (const Case& c : cases) {
        // Only column 69 differs from the seed's value, beyond the 64-sample tile edge. A
        // contiguous search from (3, 2) must cross that edge to reach it, and since the columns
        // between all match, both modes expect the same answer.
        ds::PixelPlane plane(ds::channelBit(ids::Gray), c.type, ISize(70, 5));
        ds::DataChannel& g = *plane.channelRW(ids::Gray);
        const int es = g.elementSize();
        // A byte buffer sized for the current type; wider samples go in through memcpy, as the
        // buffer has no typed elements to assign.
        std::vector<uint8_t> row(size_t(70 * es));
        for (int x = 0; x < 70; ++x) {
            const double v = x == 69 ? c.other : c.seed;
            if (c.type == ds::ChannelU8)
                row[size_t(x)] = uint8_t(v);
            else if (c.type == ds::ChannelU16) {
                const uint16_t s = uint16_t(v);
                std::memcpy(&row[size_t(x * 2)], &s, 2);
            } else {
                const float f = float(v);
                std::memcpy(&row[size_t(x * 4)], &f, 4);
            }
        }
        for (int y = 0; y < 5; ++y)
            ds::setData(g, IRect(0, y, 70, y + 1), row.data(), unsigned(70 * es));
        for (bool contiguous : {true, false}) {
            ds::DataChannel mask;
            IRect b;
            ds::magicWandSelectColor(mask, plane, IPoint(3, 2), c.tolerance, contiguous, false, 0, b);
            const Bytes m = readMask(mask);
            EXPECT_EQ(m[size_t(2 * 70 + 69)] == 255, c.selected) << c.what << (contiguous ? " contiguous" : "");
            // The seed pixel is checked too, so an empty mask cannot pass the cases that expect a
            // refusal.
            EXPECT_EQ(m[size_t(2 * 70 + 3)], 255) << c.what;
        }
    }
}

TEST(MagicWand, ContiguityAndShapes)
{
    const int w = 160, h = 100;
    Plane<uint8_t> p{w, h, {ids::Gray}, {std::vector<uint8_t>(size_t(w * h), 50)}};
    // Column 80 lies in the second column of tiles, which leaves tile 0 matching throughout for
    // the uniform check below.
    for (int y = 0; y < h; ++y)
        p.data[0][size_t(y * w + 80)] = 200;  // a one-pixel line between two regions
    const ds::PixelPlane plane = p.make(ds::ChannelU8);
    ds::DataChannel mask;
    IRect b;
    IRect r = ds::magicWandSelectColor(mask, plane, IPoint(10, 10), 10, true, false, 0, b);
    // The right edge is exclusive: the last selected column is 79, next to the line.
    EXPECT_EQ(r, IRect(0, 0, 80, 100));
    r = ds::magicWandSelectColor(mask, plane, IPoint(10, 10), 10, false, false, 0, b);
    // The rectangle is only a bounding box: it spans column 80 although the line itself is not
    // selected.
    EXPECT_EQ(r, IRect(0, 0, 160, 100));
    EXPECT_EQ(readMask(mask)[size_t(5 * w + 80)], 0);
    // Whole matching tiles inside the bounds come out as shared uniform tiles.
    EXPECT_TRUE(mask.isTileUniform(0));

    // Diagonal neighbours only: not crossed.
    Plane<uint8_t> d{10, 10, {ids::Gray}, {std::vector<uint8_t>(100, 0)}};
    // Two equal pixels that share just a corner; at tolerance 0 the search from (2, 2) must stay
    // on its own pixel.
    d.data[0][size_t(2 * 10 + 2)] = d.data[0][size_t(3 * 10 + 3)] = 9;
    ds::DataChannel m2;
    IRect b2;
    EXPECT_EQ(ds::magicWandSelectColor(m2, d.make(ds::ChannelU8), IPoint(2, 2), 0, true, false, 0, b2), IRect(2, 2, 3, 3));
}

TEST(MagicWand, UnusableInput)
{
    ds::PixelPlane wide(ds::channelBit(ids::Gray), ds::ChannelF64, ISize(50, 40));
    ds::DataChannel mask(ISize(50, 40), ds::ChannelU8);
    // A nonzero fill tells a cleared mask from an untouched one.
    const uint8_t v = 9;
    mask.fillRect(mask.rect(), &v);
    IRect b;
    // 64-bit float samples are not supported: the result is the bare seed pixel and an emptied
    // mask.
    EXPECT_EQ(ds::magicWandSelectColor(mask, wide, IPoint(5, 6), 10, true, false, 0, b), IRect(5, 6, 6, 7));
    uint8_t u = 1;
    EXPECT_TRUE(mask.isUniformAll(&u));
    EXPECT_EQ(u, 0);  // cleared

    ds::PixelPlane gray(ds::channelBit(ids::Gray), ds::ChannelU8, ISize(50, 40));
    mask.fillRect(mask.rect(), &v);
    IRect miss(100, 100, 200, 200);
    // Unlike the unsupported type above, this returns an empty rectangle, not the seed pixel.
    EXPECT_EQ(ds::magicWandSelectColor(mask, gray, IPoint(5, 6), 10, true, false, 0, miss), IRect());
    EXPECT_TRUE(mask.isUniformAll(&u));
    EXPECT_EQ(u, 9);  // bounds that miss the plane leave the mask alone

    // Channels the plane lacks are left out; seeds outside the plane or the bounds select nothing.
    IRect all;
    EXPECT_EQ(ds::magicWandSelect(mask, gray, 0x1ffe, IPoint(5, 6), 0, true, false, 0, all), IRect(0, 0, 50, 40));
    IRect part(0, 0, 10, 10);
    // The mask comes in fully selected from the call before, so the zeros checked next show that
    // it was cleared.
    EXPECT_EQ(ds::magicWandSelectColor(mask, gray, IPoint(30, 30), 0, true, false, 0, part), IRect(30, 30, 31, 31));
    EXPECT_TRUE(mask.isUniformAll(&u));
    EXPECT_EQ(u, 0);
    IRect none;
    // The returned seed pixel may lie wholly outside the plane, so the rectangle alone does not
    // prove that anything was selected.
    EXPECT_EQ(ds::magicWandSelectColor(mask, gray, IPoint(-3, 70), 0, false, false, 0, none), IRect(-3, 70, -2, 71));
    EXPECT_TRUE(mask.isUniformAll(&u));
    EXPECT_EQ(u, 0);
}

// The soft edge's example: ring pixels 21, 51 and 255 away from a seed of 0 at tolerance 20 get
// raw values 21, 51, 251 and grades 255, 222, 0.
TEST(MagicWandSoftEdge, GradesTheRing)
{
    const int w = 40, h = 40;
    Plane<uint8_t> p{w, h, {ids::Red, ids::Green}, {std::vector<uint8_t>(size_t(w * h), 0), std::vector<uint8_t>(size_t(w * h), 0)}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < 10 || x >= 20 || y < 10 || y >= 20)
                p.data[1][size_t(y * w + x)] = 255;  // only the green channel differs: the worst channel decides
    // 21 is one past the tolerance, so the pixel stays out of the selection but borders it and
    // joins the ring.
    p.data[1][size_t(9 * w + 12)] = 21;
    p.data[1][size_t(20 * w + 15)] = 51;
    p.data[0][size_t(20 * w + 15)] = 30;  // a smaller difference in another channel changes nothing
    // Its only selected neighbour is (10, 10), diagonally: the ring counts eight neighbours, while
    // the selection grows through four.
    p.data[1][size_t(9 * w + 9)] = 21;    // corner-touching
    ds::DataChannel mask;
    IRect b;
    const IRect r = ds::magicWandSelectColor(mask, p.make(ds::ChannelU8), IPoint(15, 15), 20, true, true, 0, b);
    EXPECT_EQ(r, IRect(9, 9, 21, 21));
    const Bytes m = readMask(mask);
    EXPECT_EQ(m[size_t(15 * w + 15)], 255);
    EXPECT_EQ(m[size_t(9 * w + 12)], 255);
    EXPECT_EQ(m[size_t(9 * w + 9)], 255);
    // Raw values run from 21 to 251, so raw 51 grades 255 - 30 * 255 / 230 = 255 - 33 = 222.
    EXPECT_EQ(m[size_t(20 * w + 15)], 222);
    EXPECT_EQ(m[size_t(9 * w + 13)], 0);
    EXPECT_EQ(m[size_t(8 * w + 12)], 0);  // beyond the ring
}

// A ring pixel in a tile corner whose selected neighbour lies in the diagonal tile; and a ring of
// one raw value, graded on the raw scale.
TEST(MagicWandSoftEdge, DiagonalTilesAndSingleValueRings)
{
    const int w = 128, h = 128;
    Plane<uint16_t> p{w, h, {ids::Gray}, {std::vector<uint16_t>(size_t(w * h), 60000)}};
    p.data[0][size_t(63 * w + 63)] = 0;  // the selection: one pixel at a tile corner
    p.data[0][size_t(64 * w + 64)] = 13107;  // raw 1 + 250 * 13107 / 65535 = 51
    ds::DataChannel mask;
    IRect b;
    // The 3 x 3 result reaches into all four 64-sample tiles. Raw values run from 51 to 229, which
    // become 255 and 0.
    EXPECT_EQ(ds::magicWandSelectColor(mask, p.make(ds::ChannelU16), IPoint(63, 63), 0, true, true, 0, b), IRect(62, 62, 65, 65));
    Bytes m = readMask(mask);
    EXPECT_EQ(m[size_t(64 * w + 64)], 255);  // in tile (1, 1), the most similar
    EXPECT_EQ(m[size_t(62 * w + 62)], 0);    // raw 229, the least similar
    EXPECT_EQ(m[size_t(62 * w + 63)], 0);

    Plane<float> f{10, 10, {ids::Gray}, {std::vector<float>(100, 0.2f)}};
    f.data[0][size_t(5 * 10 + 5)] = 0.0f;
    ds::DataChannel fm;
    IRect fb;
    EXPECT_EQ(ds::magicWandSelectColor(fm, f.make(ds::ChannelF32), IPoint(5, 5), 0, true, true, 0, fb), IRect(4, 4, 7, 7));
    m = readMask(fm);
    // raw int(250 * 0.2 + 1) = 51 for all eight: 255 - floor(50 * 255 / 250) = 204.
    for (int y = 4; y < 7; ++y)
        for (int x = 4; x < 7; ++x)
            EXPECT_EQ(m[size_t(y * 10 + x)], x == 5 && y == 5 ? 255 : 204) << x << ", " << y;
}

// Soft edge on random planes against the definition: the ring, raw values, linear remap.
TEST(MagicWandSoftEdge, MatchesTheDefinition)
{
    std::mt19937 rng(41);
    for (int round = 0; round < 20; ++round) {
        const int w = 30 + int(rng() % 150), h = 30 + int(rng() % 150);
        const Plane<uint8_t> p = randomRgb(w, h, rng);
        const IPoint seed(int(rng() % unsigned(w)), int(rng() % unsigned(h)));
        const uint8_t tol = uint8_t(5 + rng() % 20);
        const IRect bounds(0, 0, w, h);
        IRect sel;
        Bytes m = expectedSelection(p, seed, tol, true, bounds, sel);
        // The selection's rectangle is tight, so past each side lies an unselected neighbour
        // unless the plane ends there. Growing by one and clipping therefore gives the exact
        // extent of selection and ring.
        const IRect ring = IRect(sel.left - 1, sel.top - 1, sel.right + 1, sel.bottom + 1).intersected(bounds);
        // Raw values of ring pixels are 1 to 251, which leaves 0 free to mean "not in the ring".
        std::vector<int> raw(m.size(), 0);
        int lo = 255, hi = 0;
        for (int y = ring.top; y < ring.bottom; ++y)
            for (int x = ring.left; x < ring.right; ++x) {
                if (m[size_t(y * w + x)])
                    continue;
                bool touches = false;
                // The pixel itself is visited too, harmlessly, as it is known to be unselected.
                // The mask is not graded until these loops end, so 255 still means selected here.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (ring.contains(x + dx, y + dy) && m[size_t((y + dy) * w + x + dx)] == 255)
                            touches = true;
                if (!touches)
                    continue;
                int d = 0;
                for (const auto& c : p.data)
                    d = std::max(d, std::abs(int(c[size_t(y * w + x)]) - int(c[size_t(seed.y * w + seed.x)])));
                raw[size_t(y * w + x)] = 1 + 250 * d / 255;
                lo = std::min(lo, raw[size_t(y * w + x)]);
                hi = std::max(hi, raw[size_t(y * w + x)]);
            }
        // With one raw value in the ring, hi - lo would be a division by zero, so the full raw
        // scale is used. An empty ring leaves lo at 255 and hi at 0, and the remap then finds
        // nothing to change.
        if (lo == hi) {
            lo = 1;
            hi = 251;
        }
        // The most similar ring pixel becomes 255 and the least similar 0; that zero looks
        // unselected in the mask, yet its pixel still counts in the rectangle.
        for (size_t i = 0; i < m.size(); ++i)
            if (raw[i])
                m[i] = uint8_t(255 - (raw[i] - lo) * 255 / (hi - lo));
        ds::DataChannel mask;
        IRect b;
        const IRect r = ds::magicWandSelectColor(mask, p.make(ds::ChannelU8), seed, tol, true, true, 0, b);
        const bool anyRing = std::any_of(raw.begin(), raw.end(), [](int v) { return v != 0; });
        // Without a ring, as when the whole plane is selected, the rectangle stays that of the
        // selection.
        EXPECT_EQ(r, anyRing ? ring : sel) << "round " << round;
        const Bytes g = readMask(mask);
        for (size_t i = 0; i < m.size(); ++i)
            ASSERT_EQ(g[i], m[i]) << "round " << round << " at (" << i % size_t(w) << ", " << i / size_t(w) << ")";
    }
}
