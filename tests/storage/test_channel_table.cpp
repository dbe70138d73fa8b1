// Versions of a channel and its tile table: an edit of one tile of a shared version copies only
// the table nodes on that tile's path (a bound that does not grow with the channel), and every
// other version keeps its content, checked element by element against what was written.

#include "storage/DataChannel.h"
#include "storage/TileReader.h"

#include "storage/test_channel_support.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::DataStorage::testing;

namespace {

// Element i of tile n in the pattern `seed`: never uniform over a tile.
uint8_t patternAt(int seed, int n, int i)
{
    return uint8_t(i * 7 + (i >> 6) * 3 + n * 11 + seed);
}

void writeTile(DataChannel& c, int n, int seed)
{
    DataChannel::TileReadWrite w(&c, n, 0);
    for (int i = 0; i < 4096; ++i)
        w.data()[i] = patternAt(seed, n, i);
}

// Content of a version: tile number -> seed of its pattern; tiles not listed are zero.
using Model = std::map<int, int>;

void expectContent(const DataChannel& c, const Model& model, const char* what)
{
    for (int n = 0; n < c.tileCount(); ++n) {
        const auto it = model.find(n);
        if (it == model.end()) {
            uint8_t v = 1;
            ASSERT_TRUE(c.isTileUniform(n)) << what << " tile " << n;
            c.tileValue(n, &v);
            ASSERT_EQ(v, 0) << what << " tile " << n;
            continue;
        }
        const IRect r = c.validTileRect(n);
        DataChannel::TileReadOnly t(&c, n);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const int i = (y & 63) * 64 + (x & 63);
                ASSERT_EQ(*t.element(x, y), patternAt(it->second, n, i)) << what << " tile " << n << " at " << x << ","
                                                                          << y;
            }
    }
}

// The table bytes one edit may privatise in these channels (at most 157 tiles a side, so eight
// levels of four entries): a few hundred bytes, where a band of pages would be more.
const size_t kPathBound = 10 * TileNode::bytesFor(kNodeFanout);

struct Case
{
    ISize size;
    IPoint edited;  // tile column and row
};

TEST(ChannelTable, OneTileEditOfASharedVersionCopiesOnlyItsPath)
{
    const Case cases[] = {
        {ISize(64, 64), IPoint(0, 0)},          // one tile
        {ISize(300, 200), IPoint(4, 3)},        // edge tiles
        {ISize(35 * 64 - 5, 11 * 64), IPoint(33, 9)},
        {ISize(10000, 10000), IPoint(156, 156)},  // 100 MP: the last (edge) tile
        {ISize(10000, 10000), IPoint(77, 0)},
        {ISize(64 * 3, 64 * 200), IPoint(1, 130)},  // tall: many bands, few columns
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.size.width << " x " << k.size.height);
        DataChannel a(k.size, ChannelU8);
        Model ma;
        const int step = std::max(1, a.tileCount() / 40);
        for (int n = 0; n < a.tileCount(); n += step) {
            writeTile(a, n, 1);
            ma[n] = 1;
        }

        DataChannel b(a);
        EXPECT_EQ(b.tableBytesApartFrom(&a), 0u) << "a copy shares the whole table";
        const int edited = b.tileNumber(k.edited.x, k.edited.y);
        writeTile(b, edited, 2);
        Model mb = ma;
        mb[edited] = 2;
        const size_t privatised = b.tableBytesApartFrom(&a);
        EXPECT_GT(privatised, 0u);
        EXPECT_LE(privatised, kPathBound);
        EXPECT_LE(a.tableBytesApartFrom(&b), kPathBound) << "the original keeps its own path only";
        for (int n = 0; n < a.tileCount(); ++n)
            ASSERT_EQ(a.tileAt(n) == b.tileAt(n), n != edited) << n;

        // The same tile again: its path and tile are private already.
        writeTile(b, edited, 3);
        mb[edited] = 3;
        EXPECT_EQ(b.tableBytesApartFrom(&a), privatised);

        // A third version edits another tile; neither earlier version changes.
        DataChannel c(b);
        const int other = (edited + c.tileCount() / 2) % c.tileCount();
        writeTile(c, other, 4);
        Model mc = mb;
        mc[other] = 4;
        EXPECT_LE(c.tableBytesApartFrom(&b), kPathBound);

        expectContent(a, ma, "first version");
        expectContent(b, mb, "second version");
        expectContent(c, mc, "third version");
    }
}

TEST(ChannelTable, BulkChangesOfACopyPrivatiseTheirPathsOnly)
{
    // Fills, shares and uniform replacements change entries through the same paths as cursors.
    DataChannel a(ISize(10000, 640), ChannelU8);
    Model ma;
    for (int n = 0; n < a.tileCount(); n += 13) {
        writeTile(a, n, 5);
        ma[n] = 5;
    }
    DataChannel b(a);
    const uint8_t zero = 0;
    b.fillRect(b.tileRect(13), &zero);  // a whole tile back to the shared zero tile
    b.shareTile(b.tileNumber(150, 9), a, 26);
    Model mb = ma;
    mb.erase(13);
    const size_t bytes = b.tableBytesApartFrom(&a);
    EXPECT_GT(bytes, 0u);
    EXPECT_LE(bytes, 2 * kPathBound);
    expectContent(a, ma, "original");
    // The shared tile carries tile 26's pattern at another place: compare with the original's.
    EXPECT_EQ(b.tileAt(b.tileNumber(150, 9)), a.tileAt(26));
    for (int n = 0; n < b.tileCount(); ++n) {
        if (n != 13 && n != b.tileNumber(150, 9)) {
            ASSERT_EQ(a.tileAt(n), b.tileAt(n)) << n;
        }
    }
    RectRegion diff;
    b.diffTiles(a, diff);
    long long area = 0;
    for (const IRect& r : diff)
        area += (long long)r.width() * r.height();
    EXPECT_EQ(area, 2LL * 64 * 64) << "diffTiles finds the two changed tiles";
}

TEST(ChannelTable, ConvertedWholeTilesReplaceSharedOnesWithoutTouchingTheirOwners)
{
    // Whole tiles copied from a channel of another type are written without first copying the
    // shared tile they replace: every element must come from the source, the owner unchanged.
    DataChannel a(ISize(200, 130), ChannelU8);  // 4 x 3 tiles, edge tiles on both sides
    Model ma;
    for (int n = 0; n < a.tileCount(); ++n) {
        writeTile(a, n, 9);
        ma[n] = 9;
    }
    DataChannel wide(a.size(), ChannelU16);
    std::vector<uint16_t> image(size_t(a.width()) * size_t(a.height()));
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint16_t(i * 97 + 1);
    writeAll(wide, image);
    DataChannel b(a);
    b.copyRect(wide, IRect(0, 0, 128, 64), IPoint(0, 0));  // tiles 0 and 1 whole
    b.copyRect(wide, IRect(0, 64, 200, 130), IPoint(0, 64));  // a row of tiles, edges partial
    expectContent(a, ma, "owner");
    const std::vector<uint8_t> got = readAll<uint8_t>(b);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const size_t i = size_t(y) * size_t(b.width()) + size_t(x);
            const bool copied = (y < 64 && x < 128) || y >= 64;
            const int n = b.tileNumber(x >> 6, y >> 6);
            // 16 to 8 bits: the nearest multiple of 257, halves down.
            const uint8_t want = copied ? uint8_t((image[i] + 127) / 257) : patternAt(9, n, (y & 63) * 64 + (x & 63));
            ASSERT_EQ(got[i], want) << x << "," << y;
        }
}

TEST(ChannelTable, FreshChannelsShareEqualSubtrees)
{
    // A new channel of any size refers to the zero tile through one node per level.
    DataChannel big(ISize(10000, 10000), ChannelU8);
    EXPECT_LE(big.tableBytesApartFrom(nullptr), kPathBound);
    // Converting or resizing keeps contents; written tables are private where written.
    writeTile(big, 12345, 6);
    DataChannel wide(big, ChannelU16);
    EXPECT_EQ(readElement<uint16_t>(wide, (12345 % 157) * 64 + 3, (12345 / 157) * 64 + 1),
              uint16_t(patternAt(6, 12345, 67)) * 257);
    EXPECT_EQ(readElement<uint16_t>(wide, 5, 5), 0);
    big.resize(ISize(9000, 10000), true);
    EXPECT_EQ(readElement<uint8_t>(big, (12345 % 157) * 64 + 3, (12345 / 157) * 64 + 1), patternAt(6, 12345, 67));
}

} // namespace
