/*
 * Checks flood fill and magic wand marking on byte maps of stroke values. The random flood fill
 * tests run a plain breadth-first search over an array copy of the same map and compare the two
 * results pixel by pixel; the main wand test compares the marks with a selection made directly by
 * the wand's own selection call. The dirty region a successful operation hands back is expected to
 * be one rectangle, grown to 64-pixel tile edges and cut to the map. Generators start from fixed
 * seeds, so the order in which random numbers are drawn decides what each case contains.
 */
#include "restore/pens/StrokeMapFill.h"

#include "algorithms/region/MagicWand.h"
#include "storage/ChannelType.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include "test_map_io.h"

#include <gtest/gtest.h>

#include <climits>
#include <queue>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document::Filters;
using Orvex::DataStorage::DataChannel;
using Orvex::DataStorage::PixelPlane;

using retouch_test::readMap;
using retouch_test::writeMap;

namespace {

// 4-connected flood over a plain array, inside `within` when it is given; returns the filled
// pixels' bounding rectangle.
IRect bfsFill(std::vector<uint8_t>& v, int w, int h, IPoint seed, uint8_t fill, IRect within = IRect())
{
    // An empty rectangle, the default, stands for the whole array.
    if (within.isEmpty())
        within = IRect(0, 0, w, h);
    // The seed's value must differ from `fill`: if they were equal, painted pixels would still
    // match `from`, be queued again and the loop would not end. Callers skip that case first.
    const uint8_t from = v[size_t(seed.y) * w + seed.x];
    IRect box;
    std::queue<IPoint> q;
    q.push(seed);
    // Pixels are painted when queued, not when popped, so none enters the queue twice.
    v[size_t(seed.y) * w + seed.x] = fill;
    while (!q.empty()) {
        const IPoint p = q.front();
        q.pop();
        // Rectangles exclude their right and bottom edges, hence the +1 for a single pixel.
        box.unite(IRect(p.x, p.y, p.x + 1, p.y + 1));
        const IPoint n[4] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
        // The bounds test comes first and keeps the array index in range for neighbours beyond an
        // edge.
        for (const IPoint& c : n)
            if (within.contains(c.x, c.y) && v[size_t(c.y) * w + c.x] == from) {
                v[size_t(c.y) * w + c.x] = fill;
                q.push(c);
            }
    }
    return box;
}

// Grows a rectangle outwards to multiples of 64, then cuts it to the map. On a 211 x 157 map, (70,
// 10, 200, 100) becomes (64, 0, 256, 128) and is cut to (64, 0, 211, 128).
IRect aligned(const IRect& r, int w, int h)
{
    return IRect(r.left & ~63, r.top & ~63, (r.right + 63) & ~63, (r.bottom + 63) & ~63).intersected(IRect(0, 0, w, h));
}

// Blobs of 0, 1 and 2 with large flat areas, so that whole uniform tiles take part.
std::vector<uint8_t> blobMap(std::mt19937& rng, int w, int h)
{
    std::vector<uint8_t> v(size_t(w) * h, 0);
    std::uniform_int_distribution<int> cx(0, w - 1), cy(0, h - 1), rad(3, 30), val(0, 2);
    // Later discs overwrite earlier ones, so a disc of 0 can cut holes into regions already drawn.
    for (int b = 0; b < 25; ++b) {
        const int x0 = cx(rng), y0 = cy(rng), r = rad(rng);
        const uint8_t value = uint8_t(val(rng));
        for (int y = std::max(0, y0 - r); y < std::min(h, y0 + r); ++y)
            for (int x = std::max(0, x0 - r); x < std::min(w, x0 + r); ++x)
                if ((x - x0) * (x - x0) + (y - y0) * (y - y0) <= r * r)
                    v[size_t(y) * w + x] = value;
    }
    // A ragged line of 2 so that regions wind around it.
    for (int x = 0; x < w; ++x)
        v[size_t((h / 2 + (x * 7 % 11) - 5)) * w + x] = 2;
    // The ragged line is no barrier: its row changes by 4 or 7 between neighbouring columns, and a
    // 4-connected fill can slip through those gaps.
    return v;
}

TEST(StrokeFill, FloodFillMatchesBreadthFirstSearch)
{
    std::mt19937 rng(11);
    // Neither side is a multiple of 64, so the last tile column is 19 pixels wide and the last
    // tile row 29 high.
    const int w = 211, h = 157;
    for (int iter = 0; iter < 40; ++iter) {
        DataChannel map(ISize(w, h), DataStorage::ChannelU8);
        std::vector<uint8_t> expect = blobMap(rng, w, h);
        writeMap(map, expect);
        const IPoint seed(int(rng() % w), int(rng() % h));
        // 4 does not occur in blobMap, so odd rounds have something to fill; 1 does occur, so even
        // rounds can also hit a seed that already has the fill value.
        const uint8_t fill = (iter & 1) ? 4 : 1;
        // Starts with a stale rectangle to show that a successful fill replaces the region rather
        // than adding to it, and that a refused one leaves it alone.
        RectRegion dirty(IRect(0, 0, 5, 5));
        const bool same = expect[size_t(seed.y) * w + seed.x] == fill;
        const bool ok = FloodFillStrokeMap(map, seed, fill, dirty);
        if (same) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(readMap(map), expect);
            EXPECT_EQ(dirty.boundingRect(), IRect(0, 0, 5, 5)); // untouched
            continue;
        }
        ASSERT_TRUE(ok);
        const IRect box = bfsFill(expect, w, h, seed, fill);
        const std::vector<uint8_t> got = readMap(map);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expect[i]) << "iter " << iter << " pixel " << i % w << "," << i / w;
        ASSERT_EQ(dirty.count(), 1);
        EXPECT_EQ(dirty.boundingRect(), aligned(box, w, h)) << "iter " << iter;
    }
}

// Bounds that cut through tiles: the fill matches the search kept inside them, nothing outside
// changes, and a seed outside them fills nothing.
TEST(StrokeFill, FloodFillKeepsInsideTheBounds)
{
    std::mt19937 rng(23);
    const int w = 211, h = 157;
    // The first bounds cut tiles on all four sides, the second end exactly on the tile edge at 64,
    // and the third start one pixel past it and run to the map's right and bottom edges.
    const IRect bounds[] = {IRect(30, 17, 170, 121), IRect(0, 0, 64, 157), IRect(65, 70, 211, 157)};
    for (const IRect& b : bounds) {
        for (int iter = 0; iter < 10; ++iter) {
            DataChannel map(ISize(w, h), DataStorage::ChannelU8);
            std::vector<uint8_t> expect = blobMap(rng, w, h);
            writeMap(map, expect);
            const IPoint seed(b.left + int(rng() % unsigned(b.width())), b.top + int(rng() % unsigned(b.height())));
            // A seed already at 1 is refused by the fill and would keep bfsFill looping.
            if (expect[size_t(seed.y) * w + seed.x] == 1)
                continue;
            RectRegion dirty;
            ASSERT_TRUE(FloodFillStrokeMap(map, seed, 1, dirty, b));
            bfsFill(expect, w, h, seed, 1, b);
            EXPECT_EQ(readMap(map), expect) << "iter " << iter;
        }
        DataChannel map(ISize(w, h), DataStorage::ChannelU8);
        RectRegion dirty;
        // The seed is the pixel just outside the bounds: (29, 17) for the first, and (64, 0) for
        // the second, whose left edge is 0. It is on the map and holds 0, so only the bounds can
        // stop the fill.
        EXPECT_FALSE(FloodFillStrokeMap(map, IPoint(b.left > 0 ? b.left - 1 : b.right, b.top), 1, dirty, b));
        EXPECT_EQ(readMap(map), std::vector<uint8_t>(size_t(w) * h, 0));
    }
}

// A closed ring must hold the fill in, and pixels touching only diagonally must not be joined.
TEST(StrokeFill, RingAndCornerContacts)
{
    const int w = 40, h = 30;
    std::vector<uint8_t> v(size_t(w) * h, 0);
    for (int x = 5; x <= 20; ++x)
        v[5 * w + x] = v[20 * w + x] = 2;
    for (int y = 5; y <= 20; ++y)
        v[y * w + 5] = v[y * w + 20] = 2;
    // Two 0-regions meeting at a corner only: (30, 5) 0 with (31, 6) 0, their other contacts 1.
    for (int y = 0; y < 12; ++y)
        for (int x = 25; x < 40; ++x)
            v[y * w + x] = 1;
    v[5 * w + 30] = 0;
    v[6 * w + 31] = 0;
    DataChannel map(ISize(w, h), DataStorage::ChannelU8);
    writeMap(map, v);
    RectRegion dirty;
    ASSERT_TRUE(FloodFillStrokeMap(map, IPoint(10, 10), 1, dirty));
    std::vector<uint8_t> got = readMap(map);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The ring occupies 5 and 20 on both axes, so the interior is 6 to 19.
            const bool inside = x > 5 && x < 20 && y > 5 && y < 20;
            ASSERT_EQ(got[size_t(y) * w + x], inside ? 1 : v[size_t(y) * w + x]) << x << "," << y;
        }
    // Puts the first fill back so that the second is judged on the original picture.
    writeMap(map, v);
    ASSERT_TRUE(FloodFillStrokeMap(map, IPoint(30, 5), 4, dirty));
    got = readMap(map);
    EXPECT_EQ(got[5 * w + 30], 4);
    EXPECT_EQ(got[6 * w + 31], 0);
}

TEST(StrokeFill, LocalRunTurnsOnlyTheClickedRegionIntoFour)
{
    DataChannel map(ISize(300, 200), DataStorage::ChannelU8);
    const uint8_t one = 1;
    map.fillRect(IRect(0, 0, 128, 128), &one);   // two whole tiles of 1 and a ragged part
    map.fillRect(IRect(200, 10, 260, 50), &one); // another selected region
    RectRegion dirty;
    // The seed lies in tile (1, 1), so the fill has to cross tile edges to reach tile (0, 0).
    ASSERT_TRUE(FloodFillStrokeMap(map, IPoint(70, 70), 4, dirty));
    uint8_t value = 0;
    for (int n : {map.tileNumber(0, 0), map.tileNumber(1, 1)}) {
        ASSERT_TRUE(map.isTileUniform(n));
        map.tileValue(n, &value);
        EXPECT_EQ(value, 4);
    }
    // Whole tiles of the fill value are the one shared uniform tile.
    EXPECT_EQ(map.tileAt(map.tileNumber(0, 0)), map.tileAt(map.tileNumber(1, 1)));
    // The second region holds 1 as well but is separated by 0, so it must keep its value.
    EXPECT_TRUE(map.isUniform(IRect(200, 10, 260, 50), &value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(dirty.boundingRect(), IRect(0, 0, 128, 128));
    // A click outside the map or with a non-byte value does nothing.
    EXPECT_FALSE(FloodFillStrokeMap(map, IPoint(-1, 3), 1, dirty));
    EXPECT_FALSE(FloodFillStrokeMap(map, IPoint(300, 3), 1, dirty));
    // 300 does not fit a byte; cut down to one it would become 44 and fill quietly.
    EXPECT_FALSE(FloodFillStrokeMap(map, IPoint(3, 3), 300, dirty));
}

class WandFixture : public ::testing::Test
{
protected:
    // The mask 0x1c has bits 2, 3 and 4 set, the same ids the loop below fills.
    WandFixture() : plane(0x1cu, DataStorage::ChannelU8, ISize(200, 150)), map(ISize(200, 150), DataStorage::ChannelU8)
    {
        std::mt19937 rng(5);
        for (int id = 2; id <= 4; ++id) {
            DataChannel* c = plane.channelRW(id);
            std::vector<uint8_t> v(200 * 150);
            // The corner where x and y are both 100 or more is noise, so tile (1, 1) is mixed
            // while tiles (0, 0), (1, 0) and (0, 1) are entirely 100.
            for (int y = 0; y < 150; ++y)
                for (int x = 0; x < 200; ++x) {
                    // A flat field of 100 over tiles (0..1, 0..1), noise elsewhere.
                    v[size_t(y) * 200 + x] = (x < 128 && y < 128 && (x < 100 || y < 100)) ? 100 : uint8_t(rng() % 256);
                }
            DataStorage::setData(*c, c->rect(), v.data(), 200);
        }
        before.resize(200 * 150);
        const uint8_t vals[] = {0, 1, 2, 4};
        for (auto& e : before)
            e = vals[rng() % 4];
        writeMap(map, before);
    }

    PixelPlane plane;
    DataChannel map;
    std::vector<uint8_t> before;
};

TEST_F(WandFixture, WandSelectionBecomesFillValue)
{
    struct Case { int tolerance; bool contiguous; bool subtract; int expansion; IPoint seed; };
    const Case cases[] = {
        {10, true, false, 0, {10, 10}}, {10, true, true, 0, {10, 10}},  {40, false, false, 0, {150, 140}},
        {5, true, false, 3, {20, 110}}, {60, false, true, 2, {160, 20}},
    };
    for (const Case& c : cases) {
        // Each case starts from the same marks, since the previous one changed the map.
        writeMap(map, before);
        DataChannel wand(plane.size(), DataStorage::ChannelU8);
        IRect wb;
        const IRect wr = DataStorage::magicWandSelectColor(wand, plane, c.seed, c.tolerance, c.contiguous, false,
                                                           c.expansion, wb);
        const std::vector<uint8_t> selected = readMap(wand);
        RectRegion dirty(IRect(1, 1, 2, 2));
        const int fill = c.subtract ? 0 : 1;
        EXPECT_TRUE(MagicWandToStrokeMap(map, plane, c.seed, fill, c.tolerance, c.contiguous, c.expansion, dirty));
        const std::vector<uint8_t> got = readMap(map);
        int count = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            // A selected pixel takes the fill value whatever it held before, 2 and 4 included; the
            // others keep theirs.
            ASSERT_EQ(got[i], selected[i] ? fill : before[i]) << "pixel " << i % 200 << "," << i / 200;
            count += selected[i] != 0;
        }
        // Without a selected pixel the comparison above would pass while proving nothing about
        // marking.
        EXPECT_GT(count, 0);
        ASSERT_EQ(dirty.count(), 1);
        EXPECT_EQ(dirty.boundingRect(), aligned(wr, 200, 150));
    }
}

TEST_F(WandFixture, WholeSelectedTileBecomesUniform)
{
    RectRegion dirty;
    // Tile (0, 0) is flat 100, so even tolerance 0 selects all of it; its marks were random
    // before, so the uniform tile must come from the marking.
    MagicWandToStrokeMap(map, plane, IPoint(10, 10), 1, 0, true, 0, dirty);
    const int n = map.tileNumber(0, 0);
    ASSERT_TRUE(map.isTileUniform(n));
    uint8_t v = 0;
    map.tileValue(n, &v);
    EXPECT_EQ(v, 1);
}

// A click off the layer's plane, however far, selects and marks nothing and leaves nothing to
// update.
TEST_F(WandFixture, SeedsOffThePlaneMarkNothing)
{
    writeMap(map, before);
    // (200, 149) is one column past the edge; the INT_MAX and INT_MIN seeds would overflow if the
    // expansion of 4 were added to or subtracted from them in plain int.
    for (const IPoint& seed : {IPoint(-1, 10), IPoint(200, 149), IPoint(INT_MAX, 0), IPoint(0, INT_MAX),
                               IPoint(INT_MIN, INT_MAX), IPoint(INT_MAX, INT_MAX)})
        for (bool contiguous : {true, false}) {
            RectRegion dirty(IRect(1, 1, 2, 2));
            // The call still reports success, and the region that came in non-empty must go out
            // empty.
            EXPECT_TRUE(MagicWandToStrokeMap(map, plane, seed, 1, 255, contiguous, 4, dirty));
            EXPECT_TRUE(dirty.isEmpty()) << seed.x << "," << seed.y;
            ASSERT_EQ(readMap(map), before) << seed.x << "," << seed.y;
        }
}

// The wand marks only inside the bounds it is given, in both modes and with expansion.
TEST_F(WandFixture, WandKeepsInsideTheBounds)
{
    // Tolerance 255 accepts any difference between two bytes, so the whole rectangle is selected
    // in both modes and the expected marks are simply the bounds; expansion 4 must not spill over
    // them.
    const IRect b(20, 30, 150, 140);
    for (bool contiguous : {true, false})
        for (int expansion : {0, 4}) {
            SCOPED_TRACE(std::to_string(contiguous) + " " + std::to_string(expansion));
            writeMap(map, before);
            RectRegion dirty;
            EXPECT_TRUE(MagicWandToStrokeMap(map, plane, IPoint(40, 40), 1, 255, contiguous, expansion, dirty, b));
            const std::vector<uint8_t> got = readMap(map);
            for (int y = 0; y < 150; ++y)
                for (int x = 0; x < 200; ++x) {
                    const size_t i = size_t(y) * 200 + x;
                    ASSERT_EQ(got[i], b.contains(x, y) ? 1 : before[i]) << x << "," << y;
                }
        }
}

TEST(StrokeFill, MagicWandTaskText)
{
    // The fields are tolerance, contiguous, subtract and expansion, in that order.
    const auto p = parseMagicWandTaskParams(QStringLiteral("32;1;0;4"));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->tolerance, 32);
    EXPECT_TRUE(p->contiguous);
    EXPECT_FALSE(p->subtract);
    EXPECT_EQ(p->expansion, 4);
    EXPECT_EQ(p->fillValue(), 1);
    // Subtracting turns the fill value to 0, and a negative expansion is accepted.
    EXPECT_EQ(parseMagicWandTaskParams(QStringLiteral("32;0;1;-2"))->fillValue(), 0);
    // Three fields are too few, and a field that is not a number rejects the whole text.
    EXPECT_FALSE(parseMagicWandTaskParams(QStringLiteral("32;1;0")).has_value());
    EXPECT_FALSE(parseMagicWandTaskParams(QStringLiteral("32;1;x;0")).has_value());
    EXPECT_FALSE(parseMagicWandTaskParams(QString()).has_value());
}

} // namespace
