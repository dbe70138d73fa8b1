// storedBounds: the bounding rectangle of the tiles other than the shared zero tile, against the
// list of tiles each case wrote, and the promise that every element outside it is 0.

#include "storage/StoredBounds.h"

#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/TileReader.h"
#include "storage/UniformTileCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// Writes one element of tile (tx, ty) through a tile cursor: the tile becomes a stored one.
void poke(DataChannel& c, int tx, int ty, uint8_t value)
{
    TileWriter w(&c);
    w.switchTo(tx, ty);
    std::memset(w.data(), 0, size_t(TileElements) * size_t(c.elementSize()));
    w.data()[5] = value;
    w.commit();
}

IRect tileRect(int tx, int ty)
{
    return IRect(tx * TileSide, ty * TileSide, tx * TileSide + TileSide, ty * TileSide + TileSide);
}

// Every element of c outside r is 0.
bool zeroOutside(const DataChannel& c, const IRect& r)
{
    std::vector<uint8_t> row(size_t(c.width()) * size_t(c.elementSize()));
    for (int y = 0; y < c.height(); ++y) {
        getData(c, IRect(0, y, c.width(), y + 1), row.data(), unsigned(row.size()));
        for (int x = 0; x < c.width(); ++x) {
            if (r.contains(x, y))
                continue;
            for (int b = 0; b < c.elementSize(); ++b)
                if (row[size_t(x) * size_t(c.elementSize()) + size_t(b)] != 0)
                    return false;
        }
    }
    return true;
}

struct Case
{
    const char* name;
    ISize size;
    int type;
    std::function<void(DataChannel&)> write;
    IRect expected;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const uint8_t kOne[8] = {1, 1, 1, 1, 1, 1, 1, 1};

const Case kCases[] = {
    {"NewChannel", ISize(300, 200), ChannelU8, [](DataChannel&) {}, IRect()},
    {"OneStoredTile", ISize(300, 200), ChannelU8, [](DataChannel& c) { poke(c, 2, 1, 7); }, tileRect(2, 1)},
    // A tile written with zeros stays a stored tile: only the shared one is left out.
    {"StoredZeroTile", ISize(300, 200), ChannelU16, [](DataChannel& c) { poke(c, 1, 2, 0); }, tileRect(1, 2)},
    {"EdgeTileClipped", ISize(300, 200), ChannelF32, [](DataChannel& c) { poke(c, 4, 3, 9); },
     IRect(256, 192, 300, 200)},
    {"FarApartTiles", ISize(5000, 700), ChannelU8,
     [](DataChannel& c) {
         poke(c, 70, 1, 1);
         poke(c, 3, 9, 1);
     },
     IRect(3 * 64, 64, 71 * 64, 640)},
    // Rows between the first and the last one reach further left and right.
    {"WiderInTheMiddle", ISize(700, 600), ChannelU8,
     [](DataChannel& c) {
         for (const IPoint t : {IPoint(5, 0), IPoint(1, 3), IPoint(9, 4), IPoint(5, 7)})
             poke(c, t.x, t.y, 1);
     },
     IRect(64, 0, 640, 512)},
    {"LastRowAtBothEnds", ISize(700, 500), ChannelU16,
     [](DataChannel& c) {
         for (const IPoint t : {IPoint(4, 1), IPoint(0, 6), IPoint(10, 6)})
             poke(c, t.x, t.y, 1);
     },
     IRect(0, 64, 700, 448)},
    // After rows of clear leaves, a stored tile in the last leaf of a later row.
    {"LateInAWideRow", ISize(5000, 700), ChannelU8, [](DataChannel& c) { poke(c, 78, 10, 1); },
     IRect(78 * 64, 640, 5000, 700)},
    {"UniformFillOfAnotherValue", ISize(300, 200), ChannelU16,
     [](DataChannel& c) { c.fillRect(IRect(64, 0, 192, 64), kOne); }, IRect(64, 0, 192, 64)},
    // A part-tile fill stores the tiles it cuts; a whole-tile fill with 0 shares the zero tile again.
    {"PartFillThenCleared", ISize(300, 200), ChannelU8,
     [](DataChannel& c) {
         c.fillRect(IRect(70, 70, 80, 80), kOne);
         c.fillRect(IRect(64, 64, 128, 128), nullptr);
     },
     IRect()},
    {"WholeFill", ISize(300, 200), ChannelU8, [](DataChannel& c) { c.fillRectMax(c.rect()); }, IRect(0, 0, 300, 200)},
};

class StoredBounds : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(StoredBounds, CoversTheWrittenTilesAndOnlyZeroLiesOutside)
{
    const Case& k = GetParam();
    DataChannel c(k.size, k.type);
    k.write(c);
    const IRect b = storedBounds(c);
    EXPECT_EQ(b.isEmpty(), k.expected.isEmpty());
    if (!k.expected.isEmpty()) {
        EXPECT_EQ(b, k.expected);
    }
    EXPECT_TRUE(zeroOutside(c, b));
    // A copy shares the table and reports the same.
    const DataChannel copy(c);
    EXPECT_EQ(storedBounds(copy), b);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredBounds, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(StoredBoundsPlane, IsTheUnionOverTheChannelsOfTheMask)
{
    PixelPlane p(0x201cu, ChannelU8, ISize(400, 300));
    poke(*p.channelRW(ChannelIds::Red), 1, 1, 3);
    poke(*p.channelRW(ChannelIds::Alpha), 5, 4, 2);
    EXPECT_EQ(storedBounds(p, 0x201cu), IRect(64, 64, 384, 300));
    EXPECT_EQ(storedBounds(p, 0x1cu), tileRect(1, 1));
    EXPECT_EQ(storedBounds(p, 0x2000u), IRect(320, 256, 384, 300));
    EXPECT_TRUE(storedBounds(p, 0x18u).isEmpty());
}

TEST(StoredBoundsChannel, AnEmptyChannelHasNone)
{
    EXPECT_TRUE(storedBounds(DataChannel()).isEmpty());
    EXPECT_TRUE(storedBounds(DataChannel(ISize(0, 50), ChannelU8)).isEmpty());
}
