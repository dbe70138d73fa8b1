// DataChannel construction, tile sharing and copy on write, the cursors and the collapse of
// uniform tiles into the shared tiles of the cache; bad sizes and types.

#include "storage/DataChannel.h"
#include "storage/TileNeighbourhood.h"
#include "storage/TileReader.h"
#include "storage/UniformTileCache.h"

#include "storage/test_channel_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::DataStorage::testing;

namespace {

// Gives a plain pointer that holds no reference of its own, so it serves as an identity to compare
// table entries with. A null value asks for the zero tile, and es is the element size in bytes.
const Tile* zeroTile(int es) { return UniformTileCache::instance().uniformTile(es, nullptr).get(); }

// ---- construction and bad input

TEST(DataChannel, NewChannelRefersToTheSharedZeroTile)
{
    // With tiles of 64 x 64 elements the size rounds up: 100 needs columns 0-63 and 64-99, 70
    // needs rows 0-63 and 64-69, which gives 2 x 2 tiles.
    DataChannel c(ISize(100, 70), ChannelU8);
    EXPECT_EQ(c.sizeInTiles(), ISize(2, 2));
    ASSERT_EQ(c.tileCount(), 4);
    // There is one lock for a whole row of tiles, not one for each tile, hence 2 locks for 4
    // tiles.
    EXPECT_EQ(c.rowLockCount(), 2);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(c.tileAt(n), zeroTile(1));
    // The four entries of this channel count one each, and at least one more reference is held
    // outside it. This is a lower bound because other channels may refer to the same tile.
    EXPECT_GE(c.tileAt(0)->refs(), 5);
    EXPECT_EQ(readElement<uint8_t>(c, 99, 69), 0);
}

TEST(DataChannel, TypesGiveTheirElementSizes)
{
    struct Case { int type; int size; };
    // A negative type selects a standard element of 1, 2, 4 or 8 bytes, while a positive type is
    // itself the element size in bytes. So 3 means three-byte elements, and 255 is the largest
    // size accepted.
    for (const Case& k : {Case{-1, 1}, Case{-2, 2}, Case{-3, 4}, Case{-4, 8}, Case{3, 3}, Case{255, 255}}) {
        DataChannel c(ISize(10, 10), k.type);
        EXPECT_EQ(c.type(), k.type);
        EXPECT_EQ(c.elementSize(), k.size) << k.type;
        EXPECT_EQ(c.tileAt(0)->elementSize(), k.size);
    }
    DataChannel d;
    EXPECT_EQ(d.type(), ChannelU8);
    EXPECT_EQ(d.size(), ISize(0, 0));
    EXPECT_EQ(d.tileCount(), 0);
}

TEST(DataChannel, EmptyChannelsHaveNoTablesAndWorkWithEveryOperation)
{
    // One zero dimension empties the whole table: the height of 500 would span 8 rows of tiles,
    // but with no columns there are neither entries nor row locks.
    DataChannel c(ISize(0, 500), ChannelU16);
    EXPECT_EQ(c.tileCount(), 0);
    EXPECT_EQ(c.rowLockCount(), 0);
    c.fillRect(IRect(0, 0, 10, 10), nullptr);
    // With no element that could differ, an empty channel counts as uniform for any value asked,
    // zero included.
    EXPECT_TRUE(c.isUniformAll(nullptr));
    DataChannel copy(c);
    DataChannel converted(c, ChannelF32);
    EXPECT_EQ(converted.tileCount(), 0);
    c.resize(ISize(10, 0), true);
    EXPECT_EQ(c.tileCount(), 0);
}

TEST(DataChannel, TypeZeroThrowsTheFixedText)
{
    try {
        DataChannel c(ISize(10, 10), 0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DataChannel with element size = 0");
    }
    // The converting constructor checks the target type as well, so a valid source does not let
    // type 0 through.
    DataChannel src(ISize(10, 10), ChannelU8);
    EXPECT_THROW(DataChannel(src, 0), std::runtime_error);
}

// Sizes and types that would overflow tile arithmetic or allocate absurdly must be refused
// before anything is allocated.
TEST(DataChannel, BadSizesAndTypesThrowStandardExceptions)
{
    struct Case { ISize size; int type; };
    const long long rssBefore = residentBytes();
    // The sizes near INT_MAX matter because rounding up to whole tiles adds 63, which no longer
    // fits in an int. INT_MIN as a type has no positive counterpart in an int, and 256 is one past
    // the largest user element size.
    const Case cases[] = {
        {ISize(-1, 10), -1},
        {ISize(10, -64), -1},
        {ISize(INT_MIN, INT_MIN), -1},
        {ISize(INT_MAX, INT_MAX), -1},
        {ISize(INT_MAX, 1), -1},
        {ISize(1 << 30, 1 << 30), -1},     // 2^48 tiles
        {ISize(1 << 24, 1 << 24), -3},     // 2^36 tiles
        {ISize(10, 10), -5},
        {ISize(10, 10), INT_MIN},
        {ISize(10, 10), 256},
        {ISize(10, 10), INT_MAX},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.size.width) + " x " + std::to_string(k.size.height) + " type " +
                     std::to_string(k.type));
        EXPECT_THROW(DataChannel(k.size, k.type), std::exception);
    }
    // Resident memory grows only when pages are touched, so 16 MiB leaves room for the exceptions
    // and trace strings while a table filled before the refusal would stand out.
    EXPECT_LT(residentBytes() - rssBefore, 16LL << 20);

    DataChannel c(ISize(100, 100), ChannelU8);
    c.fillRect(IRect(0, 0, 100, 100), nullptr);
    // Both refusals must come before the channel is changed, whether or not its content was to be
    // kept. The size check after them would fail if resize stored the new size first and validated
    // later.
    EXPECT_THROW(c.resize(ISize(-5, 5), false), std::invalid_argument);
    EXPECT_THROW(c.resize(ISize(INT_MAX, INT_MAX), true), std::length_error);
    EXPECT_EQ(c.size(), ISize(100, 100)) << "a refused resize keeps the channel";
}

TEST(DataChannel, HugeNewChannelAllocatesNoPixelMemory)
{
    const long long before = residentBytes();
    // 65536 / 64 is 1024 tiles each way, so 1,048,576 entries of 8 bytes take 8 MiB. The pixels
    // themselves would take 4 GiB, far above the bound of 64 MiB.
    DataChannel c(ISize(65536, 65536), ChannelU8);
    const long long growth = residentBytes() - before;
    EXPECT_EQ(c.tileCount(), 1024 * 1024);
    EXPECT_LT(growth, 64LL << 20) << "table only: 8 bytes per tile";
    EXPECT_EQ(c.tileAt(0), zeroTile(1));
    EXPECT_EQ(c.tileAt(1024 * 1024 - 1), zeroTile(1));
}

// ---- sharing and copy on write

TEST(DataChannel, CopySharesEveryTile)
{
    DataChannel a(ISize(300, 200), ChannelU16);
    std::mt19937 rng(1);
    // The channel has 5 x 4 tiles and the seed is fixed, so each run writes the same elements and
    // gives the copy private tiles to share, not just the zero tile.
    for (int i = 0; i < 50; ++i)
        writeElement<uint16_t>(a, int(rng() % 300), int(rng() % 200), uint16_t(rng()));
    DataChannel b(a);
    ASSERT_EQ(b.tileCount(), a.tileCount());
    // Comparing addresses is stricter than comparing contents: a copy that duplicated its tiles
    // would still pass the comparison of elements further down.
    for (int n = 0; n < a.tileCount(); ++n)
        EXPECT_EQ(a.tileAt(n), b.tileAt(n)) << n;
    // The tag belongs to the channel object and not to its content, so equal channels that share
    // their tiles still have different tags.
    EXPECT_NE(a.tag(), b.tag());
    EXPECT_EQ(readAll<uint16_t>(a), readAll<uint16_t>(b));

    // Assigning to a default channel must take over size and type along with the table, since the
    // target starts with no tiles at all.
    DataChannel c;
    c = a;
    for (int n = 0; n < a.tileCount(); ++n)
        EXPECT_EQ(a.tileAt(n), c.tileAt(n));
}

TEST(DataChannel, WritingOneElementMakesExactlyThatTilePrivate)
{
    DataChannel a(ISize(200, 130), ChannelU8);
    a.fillRect(IRect(0, 0, 200, 130), nullptr);
    writeElement<uint8_t>(a, 5, 5, 9);  // tile 0 private in a, before the copy
    DataChannel b(a);
    const std::vector<uint8_t> before = readAll<uint8_t>(a);

    // Tiles are numbered row by row. The grid is 4 x 3, so tile (2, 1) has number 1 * 4 + 2 = 6
    // and covers x 128-191 and y 64-127, where (130, 70) lies.
    const int written = b.tileNumber(2, 1);
    {
        // Pinning for writing is what makes the tile private. The entry of b already refers to the
        // cursor's tile inside this block, before the commit that comes with the cursor's
        // destruction.
        DataChannel::TileReadWrite w(&b, written, 0);
        *w.element(130, 70) = 77;
        EXPECT_EQ(w.tile()->state(), Tile::NotUniform);
        EXPECT_EQ(w.tile(), b.tileAt(written));
    }
    EXPECT_FALSE(b.isTileUniform(written));
    for (int n = 0; n < a.tileCount(); ++n) {
        if (n == written) {
            EXPECT_NE(a.tileAt(n), b.tileAt(n));
            // The fresh tile belongs to the entry of b alone, and with one reference the next
            // write needs no copy.
            EXPECT_EQ(b.tileAt(n)->refs(), 1);
        } else {
            EXPECT_EQ(a.tileAt(n), b.tileAt(n)) << n;
        }
    }
    EXPECT_EQ(readAll<uint8_t>(a), before) << "the original never sees the copy's write";
    EXPECT_EQ(readElement<uint8_t>(b, 130, 70), 77);
    EXPECT_EQ(readElement<uint8_t>(b, 5, 5), 9);
    // A second write to the now private tile writes in place.
    const Tile* privateTile = b.tileAt(written);
    // Element (131, 70) falls in the same tile 6, whose single reference lets the writer reuse the
    // block, so the address must not change.
    writeElement<uint8_t>(b, 131, 70, 78);
    EXPECT_EQ(b.tileAt(written), privateTile);
}

TEST(DataChannel, MoveSwapAndAssignment)
{
    DataChannel a(ISize(70, 70), ChannelF32);
    writeElement<float>(a, 3, 3, 0.5f);
    const Tile* t0 = a.tileAt(0);
    const int tagA = a.tag();
    // The table moves over without touching the tiles, so the address of tile 0 survives. The
    // source is left empty, and the new object gets a tag of its own.
    DataChannel b(std::move(a));
    EXPECT_EQ(b.tileAt(0), t0);
    EXPECT_EQ(a.tileCount(), 0);
    EXPECT_NE(b.tag(), tagA);

    DataChannel c(ISize(10, 10), ChannelU8);
    const int tagC = c.tag();
    c.swap(b);
    EXPECT_EQ(c.type(), ChannelF32);
    EXPECT_EQ(c.tileAt(0), t0);
    EXPECT_EQ(c.tag(), tagC) << "the tag stays with the object";
    EXPECT_EQ(b.size(), ISize(10, 10));

    DataChannel d(ISize(5, 5), ChannelU16);
    // Because the assignment swaps, the former 5 x 5 content of d is not dropped here but lives on
    // in c.
    d = std::move(c);
    EXPECT_EQ(d.tileAt(0), t0);
    EXPECT_EQ(c.size(), ISize(5, 5)) << "move assignment swaps";
    // Tile 0 is private to d, so an assignment that released its own table before copying from the
    // source would lose the tile.
    const DataChannel& self = d; // assigned to itself through another name
    d = self;
    EXPECT_EQ(d.tileAt(0), t0);
}

TEST(DataChannel, TileAtOutsideTheTableThrows)
{
    // The table has 2 x 2 entries numbered 0 to 3, which makes 4 the first number outside it.
    DataChannel c(ISize(100, 100), ChannelU8);
    try {
        c.tileAt(4);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
    // A negative number must be refused as such and not turned into a large index that reads far
    // beyond the table.
    EXPECT_THROW(c.tileAt(-1), std::out_of_range);
    EXPECT_THROW(c.tileAt(1 << 30), std::out_of_range);
}

// ---- conversion

TEST(DataChannel, ConvertingAllZeroChannelSharesTheZeroTileOfTheNewType)
{
    DataChannel a(ISize(300, 300), ChannelU8);
    const float zero = 0.0f;
    const Tile* shared = UniformTileCache::instance().uniformTile(4, &zero).get();
    // The float tile is fetched before the count is taken. Otherwise its first creation in the
    // cache could look like a tile made by the conversion.
    const long long live = Tile::liveCount();
    DataChannel f(a, ChannelF32);
    EXPECT_EQ(Tile::liveCount(), live) << "no tile converted element by element";
    for (int n = 0; n < f.tileCount(); ++n)
        EXPECT_EQ(f.tileAt(n), shared);
    // Converting to the type the channel already has shares the tiles just as a plain copy does.
    DataChannel same(a, ChannelU8);
    for (int n = 0; n < a.tileCount(); ++n)
        EXPECT_EQ(same.tileAt(n), a.tileAt(n));
}

TEST(DataChannel, ConvertingConvertsEveryElement)
{
    DataChannel a(ISize(150, 90), ChannelU8);
    std::vector<uint8_t> img(150 * 90);
    std::mt19937 rng(7);
    for (auto& v : img)
        v = uint8_t(rng());
    writeAll(a, img);
    // The rectangle is exactly tile 1, so the conversion meets a uniform tile between tiles of
    // random bytes. The loop below makes the same change in the model image.
    a.fillRect(IRect(64, 0, 128, 64), nullptr);  // one uniform tile among them
    for (int y = 0; y < 64; ++y)
        for (int x = 64; x < 128; ++x)
            img[size_t(y) * 150 + size_t(x)] = 0;

    DataChannel f(a, ChannelF32);
    DataChannel w(a, ChannelU16);
    const std::vector<float> fv = readAll<float>(f);
    const std::vector<uint16_t> wv = readAll<uint16_t>(w);
    for (size_t i = 0; i < img.size(); ++i) {
        // The comparison is exact, so the conversion has to be this one float multiplication;
        // dividing by 255 or working in double could round differently in the last bit.
        ASSERT_EQ(fv[i], float(img[i]) * 0.003921568859368563f) << i;
        // Multiplying by 257 repeats the byte in both halves of the result: 1 becomes 257 and 255
        // becomes 65535, so the full range maps to the full range.
        ASSERT_EQ(wv[i], img[i] * 257) << i;
    }
    // Back to 8 bits is exact for both.
    EXPECT_EQ(readAll<uint8_t>(DataChannel(f, ChannelU8)), img);
    EXPECT_EQ(readAll<uint8_t>(DataChannel(w, ChannelU8)), img);
}

TEST(DataChannel, ConvertingAUserTypeIsRefusedWithZeros)
{
    // Type 4 has elements as large as a float, yet it is a user type with no defined numeric
    // meaning. Equal size must not lead to the bytes being read as floats.
    DataChannel u(ISize(70, 10), 4);
    const uint32_t v = 0xdeadbeef;
    u.fillRect(IRect(0, 0, 70, 10), &v);
    // This makes tile 0 private and leaves tile 1 uniform, so the refusal is tried on both kinds
    // of tile.
    writeElement<uint32_t>(u, 1, 1, 5);
    MessageCapture capture;
    DataChannel f(u, ChannelF32);
    // The refusal is reported as a message and not thrown. The new channel stays usable and holds
    // zeros throughout.
    EXPECT_FALSE(capture.messages().isEmpty());
    for (float x : readAll<float>(f))
        ASSERT_EQ(x, 0.0f);
}

// ---- cursors

TEST(TileCursors, UniformWriteCollapsesToTheSharedTile)
{
    const uint8_t seven = 7;
    const Tile* sharedSeven = UniformTileCache::instance().uniformTile(1, &seven).get();

    // scanOnCommit 1: the commit itself exchanges the tile.
    DataChannel c(ISize(200, 200), ChannelU8);
    {
        DataChannel::TileReadWrite w(&c, 0, 1);
        // A tile has 64 * 64 = 4096 elements, here of one byte each, so this writes the whole
        // block.
        std::memset(w.data(), 7, 4096);
    }
    EXPECT_EQ(c.tileAt(0), sharedSeven);

    // scanOnCommit 0: the tile stays private as a candidate; the next query shares it.
    {
        DataChannel::TileReadWrite w(&c, 1, 0);
        std::memset(w.data(), 7, 4096);
    }
    // Reading the entry with tileAt does not settle the candidate, which is why its state can
    // still be seen here.
    const Tile* candidate = c.tileAt(1);
    EXPECT_NE(candidate, sharedSeven);
    EXPECT_EQ(candidate->state(), Tile::Candidate);
    {
        // Tile 1 lies in row 0, whose lock the caller holds in shared mode during the query. The
        // entry itself is exchanged by that query, as the check after the block shows.
        std::shared_lock<DataChannel::RowLock> lock(c.rowLock(0));
        EXPECT_EQ(c.canonicalTile(1).get(), sharedSeven);
    }
    EXPECT_EQ(c.tileAt(1), sharedSeven);

    // A probe that fails at the ends leaves the tile NotUniform.
    {
        DataChannel::TileReadWrite w(&c, 4, 0);
        std::memset(w.data(), 7, 4096);
        // The odd element sits at the very start of the block, where the probe made at commit
        // looks, so the tile does not even become a candidate.
        w.data()[0] = 1;
    }
    EXPECT_EQ(c.tileAt(4)->state(), Tile::NotUniform);
    EXPECT_FALSE(c.isTileUniform(4));
}

TEST(TileCursors, EdgeTileCollapsesWhenItsValidPartIsUniform)
{
    DataChannel c(ISize(100, 100), ChannelU8);
    {
        // Tile 3 starts at (64, 64), and the channel ends at 100, so only 36 x 36 of its elements
        // are valid.
        DataChannel::TileReadWrite w(&c, 3, 0);
        std::memset(w.data(), 9, 4096);  // the invalid part holds other values
        for (int y = 64; y < 100; ++y)
            std::memset(w.element(64, y), 7, 36);
    }
    const uint8_t seven = 7;
    const Tile* shared = UniformTileCache::instance().uniformTile(1, &seven).get();
    // The cursor asked for no scan, yet the edge tile is already exchanged without a query in
    // between. A whole tile written the same way stays a candidate until it is asked about.
    EXPECT_EQ(c.tileAt(3), shared);
    // The shared tile holds 7 in the part beyond the border too; the 9s written there were dropped
    // together with the private block.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(shared->data()[i], 7);

    // One differing element in the valid part keeps it private.
    {
        // The entry now refers to the shared tile of value 7, so this write first takes a private
        // copy. Element (98, 99) keeping its 7 shows that the rest was copied.
        DataChannel::TileReadWrite w(&c, 3, 0);
        *w.element(99, 99) = 8;
    }
    EXPECT_NE(c.tileAt(3), shared);
    EXPECT_EQ(readElement<uint8_t>(c, 99, 99), 8);
    EXPECT_EQ(readElement<uint8_t>(c, 98, 99), 7);
}

// A cursor that overwrites its tiles: a shared tile is replaced by a new one (not copied, the
// shared one untouched), a private one is written in place, and no tile is left over either way.
TEST(TileCursors, OverwritingCursorReplacesSharedTilesAndWritesPrivateOnesInPlace)
{
    DataChannel c(ISize(128, 64), ChannelU8);
    const Tile* zero = zeroTile(1);
    const long long live = Tile::liveCount();
    Tile* made = nullptr;
    {
        // The last argument promises that the block will be overwritten, so the old elements are
        // not copied into the new tile. The caller therefore has to write all of them.
        DataChannel::TileReadWrite w(&c, 0, 0, true);
        EXPECT_NE(w.tile(), zero);
        made = w.tile();
        std::memset(w.data(), 9, 4096);
        // One differing element keeps the tile from collapsing at commit. If it were exchanged for
        // a shared tile, the address and the live count checked below would no longer hold.
        w.data()[5] = 1;
    }
    EXPECT_EQ(Tile::liveCount(), live + 1);
    EXPECT_EQ(c.tileAt(0), made);
    EXPECT_EQ(c.tileAt(1), zero);
    {
        DataChannel::TileReadWrite w(&c, 0, 0, true);
        EXPECT_EQ(w.tile(), made) << "a private tile is written in place";
        std::memset(w.data(), 7, 4096);
        w.data()[5] = 2;
    }
    EXPECT_EQ(Tile::liveCount(), live + 1);
    EXPECT_EQ(readElement<uint8_t>(c, 5, 0), 2);
    EXPECT_EQ(readElement<uint8_t>(c, 63, 63), 7);
    // Right after writes in place, a shared tile again: replaced, whatever the cursor expected.
    DataChannel copy(c);
    // After the copy both entries have a second holder: tile 0 through the copy, tile 1 as the
    // zero tile. Each must get a new block, filled with 3 + n, so 4 in tile 1 and 3 in tile 0.
    for (int n : {1, 0}) {
        DataChannel::TileReadWrite w(&c, n, 0, true);
        EXPECT_NE(w.tile(), copy.tileAt(n)) << n;
        std::memset(w.data(), 3 + n, 4096);
    }
    EXPECT_EQ(readElement<uint8_t>(copy, 5, 0), 2);
    EXPECT_EQ(readElement<uint8_t>(c, 5, 0), 3);
    EXPECT_EQ(readElement<uint8_t>(c, 64, 0), 4);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(zero->data()[i], 0) << i;
}

TEST(TileCursors, ReaderKeepsOldDataWhenACopyIsWritten)
{
    DataChannel a(ISize(64, 64), ChannelU8);
    writeElement<uint8_t>(a, 0, 0, 1);
    DataChannel b(a);
    DataChannel::TileReadOnly r(&a, 0);
    // Both channels refer to the tile that the reader has pinned, so the write through b goes to a
    // new block and the reader's block stays as it was.
    writeElement<uint8_t>(b, 0, 0, 2);
    EXPECT_EQ(r.data()[0], 1);
    EXPECT_EQ(readElement<uint8_t>(b, 0, 0), 2);

    // One channel, a private tile: the reader sees the writer's change.
    DataChannel::TileReadOnly rb(&b, 0);
    // The tile of b now has a single reference. A reader pin does not count as one, so the write
    // happens in place: a pin keeps a block alive but is no snapshot of it.
    writeElement<uint8_t>(b, 0, 0, 3);
    EXPECT_EQ(rb.data()[0], 3);
}

TEST(TileCursors, PinnedTileOutlivesItsReplacementOnAnotherThread)
{
    DataChannel c(ISize(128, 64), ChannelU16);
    std::vector<uint16_t> img(128 * 64);
    // The largest value is 8191 * 7 + 1 = 57338, which fits in 16 bits, so all elements differ and
    // a wrong offset into the block would be noticed.
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = uint16_t(i * 7 + 1);
    writeAll(c, img);

    DataChannel::TileReadOnly reader(&c, 1);
    const Tile* pinned = reader.tile();
    std::thread replacer([&] {
        const uint16_t v = 4242;
        c.fillTile(1, &v);                              // the entry now refers elsewhere
        c.fillRect(IRect(64, 0, 128, 64), nullptr);     // and again
    });
    // Joining before the checks orders the other thread's changes ahead of them, so the counts
    // below are read without a race.
    replacer.join();
    EXPECT_NE(c.tileAt(1), pinned);
    // No table entry refers to the old tile any more; the one reader pin is all that keeps its
    // block.
    EXPECT_EQ(pinned->refs(), 0);
    EXPECT_EQ(pinned->readers(), 1u);
    // The block is intact: the same values as written (AddressSanitizer would see a freed block).
    const uint16_t* d = reinterpret_cast<const uint16_t*>(reader.data());
    // The block has its own row length of 64, while the image has rows of 128 elements with tile 1
    // starting at x = 64.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(d[y * 64 + x], img[size_t(y) * 128 + size_t(64 + x)]);
    const long long live = Tile::liveCount();
    reader.switchTo(-1);
    EXPECT_EQ(Tile::liveCount(), live - 1) << "the last pin deleted the replaced tile";
}

TEST(TileCursors, SwitchToOutsideTheTableLogsAndEmpties)
{
    DataChannel c(ISize(100, 100), ChannelU8);
    MessageCapture capture;
    DataChannel::TileReadOnly r(&c, 0);
    // Switching to -1 is the regular way to let go of a tile, and unlike other numbers outside the
    // table it logs nothing.
    r.switchTo(-1);
    EXPECT_FALSE(r.isOnTile());
    EXPECT_TRUE(capture.messages().isEmpty());
    r.switchTo(4);
    EXPECT_FALSE(r.isOnTile());
    EXPECT_EQ(r.data(), nullptr);
    ASSERT_EQ(capture.messages().size(), 1);
    EXPECT_EQ(capture.messages()[0].trimmed(),
              QStringLiteral("DataChannel::TileReadOnly::switchTo() -- tNum_ = -1, tileNum = 4, size = 4"));

    capture.clear();
    DataChannel::TileReadWrite w(&c, 2, 0);
    // The message names tile 2, where the cursor stood before the call, although the cursor ends
    // up empty.
    w.switchTo(7);
    EXPECT_FALSE(w.isOnTile());
    ASSERT_EQ(capture.messages().size(), 1);
    EXPECT_TRUE(capture.messages()[0].startsWith(
        QStringLiteral("DataChannel::TileReadWrite::switchTo() -- tNum_ = 2, tileNum = 7")));

    // Constructors leave a cursor on a bad number empty, silently.
    capture.clear();
    DataChannel::TileReadOnly bad(&c, 99);
    DataChannel::TileReadWrite badW(&c, -7, 0);
    EXPECT_FALSE(bad.isOnTile());
    EXPECT_FALSE(badW.isOnTile());
    EXPECT_TRUE(capture.messages().isEmpty());
}

TEST(TileCursors, CopiedWriteCursorsShareTheBlockAndTheLastCommitDecides)
{
    DataChannel c(ISize(128, 128), ChannelU8);
    DataChannel::TileReadWrite first(&c, 0, 1);
    std::memset(first.data(), 5, 4096);
    {
        // Copying a write cursor adds a writer to the same tile and does not make another private
        // block, so both cursors see the same elements.
        DataChannel::TileReadWrite second(first);
        EXPECT_EQ(second.data(), first.data());
        EXPECT_EQ(first.tile()->writers(), 2);
        second.commit();  // not the last writer: the tile is left alone
        EXPECT_EQ(c.tileAt(0), first.tile());
    }
    // With the other writer gone this commit is the last one. It runs the scan asked for by the
    // cursor and exchanges the tile full of 5s for the shared one.
    first.commit();
    const uint8_t five = 5;
    EXPECT_EQ(c.tileAt(0), UniformTileCache::instance().uniformTile(1, &five).get());

    // Copy assignment commits the assigned-over tile.
    DataChannel::TileReadWrite a(&c, 1, 0);
    DataChannel::TileReadWrite b(&c, 2, 0);
    b.data()[0] = 1;
    // The pointer stays valid after b leaves the tile, because the entry of c still holds it; its
    // one differing element keeps it from being exchanged.
    Tile* bTile = b.tile();
    b = a;
    EXPECT_EQ(bTile->writers(), 0);
    EXPECT_EQ(b.tile(), a.tile());
    EXPECT_EQ(a.tile()->writers(), 2);
    const auto& self = a; // assigned to itself through another name
    // Self-assignment must neither release the pin before taking it again nor count the writer
    // twice, so the two writers a and b remain.
    a = self;
    ASSERT_TRUE(a.isOnTile());
    EXPECT_EQ(a.tile()->writers(), 2);
}

TEST(TileCursors, ReadCursorCopiesPinAndSwap)
{
    DataChannel c(ISize(128, 64), ChannelU8);
    writeElement<uint8_t>(c, 0, 0, 1);
    writeElement<uint8_t>(c, 64, 0, 2);
    DataChannel::TileReadOnly a(&c, 0);
    DataChannel::TileReadOnly b(a);
    EXPECT_EQ(a.tile()->readers(), 2u);
    DataChannel::TileReadOnly d(&c, 1);
    // Cursor d leaves tile 1 when it takes over tile 0, so the pins move: three readers on tile 0
    // and none on tile 1.
    d = a;
    EXPECT_EQ(a.tile()->readers(), 3u);
    EXPECT_EQ(c.tileAt(1)->readers(), 0u);
    d.switchTo(1);
    a.swap(d);
    EXPECT_EQ(a.data()[0], 2);
    EXPECT_EQ(d.data()[0], 1);
    uint8_t v = 0;
    DataChannel::TileReadOnly z(&c, 1);
    c.fillTile(1, nullptr);
    // Emptying the cursor first makes the switch back take the current entry. Until then z still
    // pins the block that fillTile replaced.
    z.switchTo(-1);
    z.switchTo(1);
    z.tileValue(&v);
    EXPECT_EQ(v, 0);
}

// Cursors pinned together hold what cursors pinned one by one hold: the same blocks and one
// reader pin each (none on the frozen zero tile); numbers outside a table leave a cursor empty,
// and the tiles the cursors were on before are let go.
TEST(TileCursors, PinnedTogetherAsOneByOne)
{
    DataChannel c(ISize(128, 64), ChannelU8);
    DataChannel z(ISize(64, 64), ChannelU8);
    writeElement<uint8_t>(c, 0, 0, 1);
    writeElement<uint8_t>(c, 64, 0, 2);
    DataChannel::TileReadOnly cursors[6] = {DataChannel::TileReadOnly(&c, 1)};
    // Read the two arrays in pairs: index 3 asks for tile 2 of a two-tile table, index 4 has no
    // channel and index 5 asks for tile -1. Those three end up empty, while 0 and 2 pin the same
    // tile.
    const DataChannel* channels[6] = {&c, &z, &c, &c, nullptr, &z};
    const int tiles[6] = {0, 0, 0, 2, 0, -1};
    DataChannel::TileReadOnly::pinTogether(6, cursors, channels, tiles);
    EXPECT_EQ(c.tileAt(1)->readers(), 0u) << "the old tile let go";
    EXPECT_EQ(c.tileAt(0)->readers(), 2u);
    EXPECT_EQ(cursors[0].data(), DataChannel::TileReadOnly(&c, 0).data());
    EXPECT_EQ(cursors[0].data()[0], 1);
    EXPECT_EQ(cursors[2].tile(), c.tileAt(0));
    EXPECT_EQ(cursors[1].tile(), z.tileAt(0));
    EXPECT_EQ(z.tileAt(0)->readers(), 0u) << "the zero tile is frozen";
    for (int i : {3, 4, 5}) {
        EXPECT_FALSE(cursors[i].isOnTile()) << i;
        EXPECT_EQ(cursors[i].data(), nullptr) << i;
    }
    // An empty cursor still remembers the number it was asked for.
    EXPECT_EQ(cursors[3].tileNumber(), 2);
    cursors[0].switchTo(1);
    EXPECT_EQ(cursors[0].data()[0], 2);
    EXPECT_EQ(c.tileAt(0)->readers(), 1u);
}

TEST(TileCursors, ReaderAndWriterWrappersMoveByGridPosition)
{
    DataChannel c(ISize(200, 130), ChannelU8);  // 4 x 3 tiles
    {
        TileWriter w(c);
        for (int ty = 0; ty < 3; ++ty)
            for (int tx = 0; tx < 4; ++tx) {
                w.switchTo(tx, ty);
                // Each tile gets its own value from 1 to 24, none of them zero, so a tile that was
                // skipped or written twice shows up. The block around the writer ends before
                // reading, which commits its last tile.
                w.data()[0] = uint8_t(10 * ty + tx + 1);
            }
    }
    TileReader r(c);
    for (int ty = 0; ty < 3; ++ty)
        for (int tx = 0; tx < 4; ++tx) {
            r.switchTo(tx, ty);
            EXPECT_EQ(r.data()[0], 10 * ty + tx + 1);
            EXPECT_EQ(r.cursor().tileNumber(), ty * 4 + tx);
        }
    MessageCapture capture;
    // Computed blindly, 0 * 4 + 4 would be number 4, a valid tile that belongs to position (0, 1).
    // The column has to be checked by itself.
    r.switchTo(4, 0);  // outside the grid: does not wrap to the next row
    EXPECT_FALSE(r.isOnTile());
    DataChannel other(ISize(64, 64), ChannelU8);
    r.setChannel(&other);
    r.switchTo(0, 0);
    EXPECT_EQ(r.data()[0], 0);
}

TEST(TileCursors, NeighbourhoodHasNoTilesBeyondTheBorders)
{
    DataChannel c(ISize(200, 130), ChannelU8);  // 4 x 3 tiles
    TileNeighbourhood nb(c);
    nb.switchTo(0, 0);
    EXPECT_TRUE(nb.centre().isOnTile());
    EXPECT_FALSE(nb.above().isOnTile());
    EXPECT_FALSE(nb.left().isOnTile());
    EXPECT_EQ(nb.right().tileNumber(), 1);
    EXPECT_EQ(nb.below().tileNumber(), 4);
    // Position (3, 2) is the last tile of the 4 x 3 grid, number 2 * 4 + 3 = 11. The tile above is
    // one row length lower at 7, the left one is 10, and nothing exists to the right or below.
    nb.switchTo(3, 2);
    EXPECT_EQ(nb.centre().tileNumber(), 11);
    EXPECT_EQ(nb.above().tileNumber(), 7);
    EXPECT_EQ(nb.left().tileNumber(), 10);
    EXPECT_FALSE(nb.right().isOnTile());
    EXPECT_FALSE(nb.below().isOnTile());
    EXPECT_EQ(nb.x(), 3);
    EXPECT_EQ(nb.y(), 2);
    nb.switchTo(4, 1);  // one column past the grid: only the left neighbour exists
    EXPECT_FALSE(nb.centre().isOnTile());
    EXPECT_EQ(nb.left().tileNumber(), 7);
    EXPECT_FALSE(nb.above().isOnTile());
    nb.reset();
    for (auto s : {TileNeighbourhood::Centre, TileNeighbourhood::Above, TileNeighbourhood::Left,
                   TileNeighbourhood::Right, TileNeighbourhood::Below})
        EXPECT_FALSE(nb.cursor(s).isOnTile());
}

TEST(DataChannel, CopiesShareTableRowsUntilOneIsWritten)
{
    DataChannel a(ISize(300, 200), ChannelU8);  // 5 x 4 tiles
    std::vector<uint8_t> image(300 * 200);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 13 + 5);
    writeAll(a, image);
    DataChannel b(a);
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(b.sharesRow(a, row)) << row;
    // Only the table row that holds the written tile is separated; the other three rows stay
    // common to both channels.
    writeElement<uint8_t>(b, 130, 70, 1);  // tile (2, 1)
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(b.sharesRow(a, row), row != 1) << row;
    for (int n = 0; n < a.tileCount(); ++n)
        EXPECT_EQ(a.tileAt(n) == b.tileAt(n), n != b.tileNumber(2, 1)) << n;
    EXPECT_EQ(readAll<uint8_t>(a), image) << "the original keeps its content";
    std::vector<uint8_t> expected = image;
    expected[70 * 300 + 130] = 1;
    EXPECT_EQ(readAll<uint8_t>(b), expected);
    // Refilling and sharing tiles change rows the same way.
    DataChannel c(a);
    const uint8_t v = 9;
    c.fillRect(IRect(0, 192, 64, 200), &v);  // the valid part of tile (0, 3)
    // This changes an entry in row 0, and the fill above changed one in row 3. Rows 1 and 2 of c
    // are left alone, and sharing only reads from a.
    c.shareTile(c.tileNumber(4, 0), a, a.tileNumber(0, 0));
    EXPECT_TRUE(c.sharesRow(a, 1));
    EXPECT_FALSE(c.sharesRow(a, 0));
    EXPECT_FALSE(c.sharesRow(a, 3));
    EXPECT_EQ(readAll<uint8_t>(a), image);
    EXPECT_EQ(c.tileAt(c.tileNumber(4, 0)), a.tileAt(0));
    RectRegion diff;
    c.diffTiles(a, diff);
    long long area = 0;
    for (const IRect& r : diff)
        area += (long long)r.width() * r.height();
    // The filled tile has 200 - 192 = 8 valid rows and counts 512 elements. The shared one has 300
    // - 256 = 44 valid columns and counts 2816, which makes 3328 in all.
    EXPECT_EQ(area, 64LL * 8 + 44LL * 64) << "the filled and the shared tile, clipped to the channel";
}

TEST(DataChannel, WritesPrivatiseOnlyTheirPageOfALargeTable)
{
    // 35 x 11 tiles: several bands of rows and many leaves of the table per row.
    DataChannel a(ISize(35 * 64 - 5, 11 * 64 - 9), ChannelU8);
    const uint8_t v = 3;
    a.fillRect(a.rect(), &v);
    writeElement<uint8_t>(a, 5, 5, 1);  // tile (0, 0) no longer uniform
    DataChannel b(a);
    writeElement<uint8_t>(b, 33 * 64 + 1, 9 * 64 + 1, 200);  // tile (33, 9): second band, second page
    // Tile (0, 0) is private in a but shared again since b was copied, so this write needs a copy
    // of its own. The 1 at (5, 5) has to come along with it.
    writeElement<uint8_t>(b, 2, 2, 100);                      // tile (0, 0), written once more
    for (int row = 0; row < 11; ++row)
        EXPECT_EQ(b.sharesRow(a, row), row != 9 && row != 0) << row;
    for (int n = 0; n < a.tileCount(); ++n) {
        const bool written = n == b.tileNumber(33, 9) || n == 0;
        EXPECT_EQ(a.tileAt(n) == b.tileAt(n), !written) << n;
    }
    EXPECT_EQ(readElement<uint8_t>(a, 33 * 64 + 1, 9 * 64 + 1), 3);
    EXPECT_EQ(readElement<uint8_t>(b, 33 * 64 + 1, 9 * 64 + 1), 200);
    EXPECT_EQ(readElement<uint8_t>(a, 2, 2), 3);
    EXPECT_EQ(readElement<uint8_t>(b, 2, 2), 100);
    EXPECT_EQ(readElement<uint8_t>(b, 5, 5), 1);
    RectRegion diff;
    b.diffTiles(a, diff);
    long long area = 0;
    for (const IRect& r : diff)
        area += (long long)r.width() * r.height();
    // Both tiles lie clear of the right and lower borders, so neither is clipped and each counts
    // in full.
    EXPECT_EQ(area, 2LL * 64 * 64);
    // Resizing keeps the common tiles whole, across bands and pages too.
    DataChannel c(b);
    c.resize(ISize(40 * 64, 12 * 64), true);
    EXPECT_EQ(readElement<uint8_t>(c, 33 * 64 + 1, 9 * 64 + 1), 200);
    // The wider grid renumbers the tile from 9 * 35 + 33 = 348 to 9 * 40 + 33 = 393, yet the entry
    // still refers to the same block.
    EXPECT_EQ(c.tileAt(c.tileNumber(33, 9)), b.tileAt(b.tileNumber(33, 9)));
    EXPECT_EQ(readElement<uint8_t>(c, 39 * 64, 11 * 64), 0);
}

} // namespace
