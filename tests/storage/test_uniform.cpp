// The uniform-tile cache: one tile per element size and value bits, created once even under
// concurrent requests; adoption of a caller's uniform tile; and channels built on it.
// Values are picked per test so that one test's cache entries do not decide another's.

#include "storage/DataChannel.h"
#include "storage/UniformTileCache.h"

#include "storage/test_channel_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

UniformTileCache& cache() { return UniformTileCache::instance(); }

TileRef privateUniform(int es, const void* value)
{
    TileRef t = Tile::create(es);
    for (int i = 0; i < 4096; ++i)
        std::memcpy(t->data() + size_t(i) * size_t(es), value, size_t(es));
    t->setState(Tile::Uniform);
    return t;
}

bool allElementsEqual(const Tile& t, const void* value)
{
    for (int i = 0; i < 4096; ++i)
        if (std::memcmp(t.data() + size_t(i) * size_t(t.elementSize()), value, size_t(t.elementSize())) != 0)
            return false;
    return true;
}

TEST(UniformTileCache, OneTilePerSizeAndValue)
{
    const uint16_t v16 = 1000;
    const uint32_t v32 = 1000;
    TileRef a = cache().uniformTile(2, &v16);
    TileRef b = cache().uniformTile(2, &v16);
    TileRef c = cache().uniformTile(4, &v32);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->state(), Tile::Uniform);
    EXPECT_TRUE(allElementsEqual(*a, &v16));
    EXPECT_TRUE(allElementsEqual(*c, &v32));
    // The cache keeps its own reference: a and b plus the cache.
    EXPECT_EQ(a->refs(), 3);
    uint16_t out = 0;
    a->value(&out);
    EXPECT_EQ(out, 1000);
}

TEST(UniformTileCache, NullMeansZeroInEveryStore)
{
    for (int es : {1, 2, 3, 4, 8, 16}) {
        SCOPED_TRACE(es);
        const std::vector<uint8_t> zero(size_t(es), 0);
        EXPECT_EQ(cache().uniformTile(es, nullptr), cache().uniformTile(es, zero.data()));
        EXPECT_TRUE(allElementsEqual(*cache().uniformTile(es, nullptr), zero.data()));
    }
}

TEST(UniformTileCache, KeysAreRawBits)
{
    const float pz = 0.0f, nz = -0.0f;
    EXPECT_NE(cache().uniformTile(4, &pz), cache().uniformTile(4, &nz));
    const double d1 = 0.75, d2 = 0.75;
    EXPECT_EQ(cache().uniformTile(8, &d1), cache().uniformTile(8, &d2));
}

TEST(UniformTileCache, UserElementsAreKeyedByAllTheirBytes)
{
    uint8_t a[16], b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = b[i] = uint8_t(100 + i);
    b[15] ^= 0x80;  // differs only in the last byte
    TileRef ta = cache().uniformTile(16, a);
    TileRef tb = cache().uniformTile(16, b);
    EXPECT_NE(ta, tb);
    EXPECT_EQ(ta, cache().uniformTile(16, a));
    EXPECT_TRUE(allElementsEqual(*ta, a));
    EXPECT_TRUE(allElementsEqual(*tb, b));
    // Size 3 uses the same byte-string store without clashing with 16-byte keys.
    EXPECT_NE(cache().uniformTile(3, a), ta);
    EXPECT_EQ(cache().uniformTile(3, a)->elementSize(), 3);
}

TEST(UniformTileCache, CanonicalizeAdoptsATileOfANewValue)
{
    const uint8_t v = 0x77;  // used by no other test of this binary
    TileRef mine = privateUniform(1, &v);
    Tile* raw = mine.get();
    cache().canonicalize(mine, 1);
    EXPECT_EQ(mine.get(), raw) << "the caller's tile itself becomes the cached one";
    EXPECT_EQ(raw->refs(), 2);
    EXPECT_EQ(cache().uniformTile(1, &v).get(), raw);

    // Now shared with the cache: a write cursor on a channel using it must copy it.
    DataChannel ch(ISize(64, 64), ChannelU8);
    ch.fillTile(0, &v);
    EXPECT_EQ(ch.tileAt(0), raw);
    {
        DataChannel::TileReadWrite w(&ch, 0, 0);
        EXPECT_NE(w.tile(), raw);
        w.data()[0] = 1;
    }
    EXPECT_TRUE(allElementsEqual(*raw, &v));
}

TEST(UniformTileCache, CanonicalizeReplacesByTheCachedTile)
{
    const uint8_t v = 0x78;
    TileRef cached = cache().uniformTile(1, &v);
    const long long live = Tile::liveCount();
    {
        TileRef mine = privateUniform(1, &v);
        EXPECT_EQ(Tile::liveCount(), live + 1);
        cache().canonicalize(mine, 1);
        EXPECT_EQ(mine, cached);
        // The private tile lost its only reference and is gone.
        EXPECT_EQ(Tile::liveCount(), live);
    }
}

// A cached tile is frozen: read without pins, never written in place, and a pin taken before the
// cache adopted it is still dropped by its owner. A writer pin left on a tile while the cache
// adopts it (a committing cursor) must not let another cursor write the tile in place.
TEST(UniformTileCache, CachedTilesAreFrozen)
{
    const uint8_t v = 0x6b;  // used by no other test of this binary
    TileRef mine = privateUniform(1, &v);
    Tile* raw = mine.get();
    EXPECT_FALSE(raw->isFrozen());
    EXPECT_TRUE(raw->pinRead());  // before adoption: a counted pin
    raw->lock(Tile::WritePin);    // the committing cursor's pin
    cache().canonicalize(mine, 1);
    ASSERT_EQ(mine.get(), raw);
    EXPECT_TRUE(raw->isFrozen());
    EXPECT_FALSE(raw->writableInPlace()) << "a writer pin does not make a frozen tile writable";
    raw->unlock(Tile::WritePin);
    EXPECT_FALSE(raw->pinRead());  // frozen: no pin taken
    EXPECT_EQ(raw->readers(), 1u);
    raw->unpinRead(true);
    EXPECT_EQ(raw->readers(), 0u);

    DataChannel ch(ISize(128, 64), ChannelU8);
    ch.fillTile(0, &v);
    ASSERT_EQ(ch.tileAt(0), raw);
    {
        DataChannel::TileReadOnly r(&ch, 0);
        DataChannel::TileReadOnly copy(r);
        EXPECT_EQ(r.tile(), raw);
        EXPECT_EQ(raw->readers(), 0u);
        DataChannel::TileReadWrite w(&ch, 0, 0);
        EXPECT_NE(w.tile(), raw);
        std::memset(w.data(), 1, 4096);
        EXPECT_EQ(r.data(), raw->data());  // the reader still sees the frozen block
    }
    EXPECT_TRUE(allElementsEqual(*raw, &v));
    EXPECT_EQ(cache().uniformTile(1, &v).get(), raw);
    const uint16_t v16 = 0x6b6b;
    EXPECT_TRUE(cache().uniformTile(2, &v16)->isFrozen());  // made by the cache
}

TEST(UniformTileCache, ConcurrentRequestsCreateOneTile)
{
    const uint32_t value = 0x12345678;
    const size_t before = cache().cachedTileCount(4);
    std::vector<std::thread> threads;
    std::vector<Tile*> seen(16);
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] { seen[size_t(i)] = cache().uniformTile(4, &value).get(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<Tile*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(cache().cachedTileCount(4), before + 1);
}

TEST(UniformTileCache, ChannelsCreatedConcurrentlyShareOneZeroTile)
{
    std::vector<std::thread> threads;
    std::vector<std::vector<const Tile*>> entries(12);
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&, i] {
            DataChannel c(ISize(300, 200), 7);  // a user size nothing else uses
            for (int n = 0; n < c.tileCount(); ++n)
                entries[size_t(i)].push_back(c.tileAt(n));
        });
    for (auto& t : threads)
        t.join();
    std::set<const Tile*> all;
    for (auto& e : entries)
        all.insert(e.begin(), e.end());
    EXPECT_EQ(all.size(), 1u);
    EXPECT_EQ(*all.begin(), cache().uniformTile(7, nullptr).get());
}

// What exit does to the cache, run in a child process (it closes the cache for good): a tile a
// channel holds survives the release and is read on, pinned from then on; tiles only the cache
// held are freed; nothing is kept afterwards, and a formerly cached tile is still copied by writers.
void releaseAndReadOn()
{
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok && ++failures)
            std::fprintf(stderr, "failed: %s\n", what);
    };
    const uint8_t v = 0x5d;
    const uint8_t w = 0x5e;
    const uint16_t v16 = 0x4321;
    DataChannel ch(ISize(128, 64), ChannelU8);
    ch.fillRect(ch.rect(), &v);
    Tile* const t = ch.tileAt(0);
    cache().uniformTile(2, &v16);  // held by the cache alone
    const long long liveBefore = Tile::liveCount();
    {
        DataChannel::TileReadOnly before(&ch, 0);  // no pin: t is frozen
        cache().releaseTiles();
        check(t->refs() == 2 && allElementsEqual(*t, &v), "the channel's tile kept whole");
        check(before.data()[4095] == v, "a cursor from before reads on");
    }
    check(Tile::liveCount() < liveBefore, "tiles only the cache held freed");
    check(cache().cachedTileCount(1) == 0 && cache().cachedTileCount(2) == 0, "stores empty");
    DataChannel::TileReadOnly pinned(&ch, 1);
    check(t->readers() == 1, "thawed: readers pin");
    ch.fillTile(1, &w);
    {
        DataChannel::TileReadWrite writer(&ch, 0, 1);
        check(writer.tile() != t, "written through a copy");
        std::memset(writer.data(), 1, 4096);
    }
    // Neither entry holds t any more: the pin alone keeps it.
    check(t->refs() == 0 && pinned.data()[0] == v && pinned.data()[4095] == v, "pinned tile read");
    const long long pinnedLive = Tile::liveCount();
    pinned.switchTo(-1);
    check(Tile::liveCount() == pinnedLive - 1, "freed with its last pin");
    const TileRef fresh = cache().uniformTile(1, &v);
    check(fresh->refs() == 1 && !fresh->isFrozen() && allElementsEqual(*fresh, &v), "a fresh tile not kept");
    TileRef mine = privateUniform(1, &w);
    Tile* const raw = mine.get();
    cache().canonicalize(mine, 1);
    check(mine.get() == raw && raw->refs() == 1, "canonicalize keeps the tile");
    check(cache().cachedTileCount(1) == 0, "nothing kept");
    std::exit(failures == 0 ? 0 : 1);
}

TEST(UniformTileCacheDeathTest, ReleaseLeavesWhatChannelsHold)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(releaseAndReadOn(), ::testing::ExitedWithCode(0), "");
}

// The real exit: the cache's release runs before a handler registered ahead of the cache's first
// use, and a channel still alive then holds its tile whole; everything else is gone by then.
DataChannel* gKept = nullptr;

void afterTheCacheLetGo()
{
    const uint8_t v = 0x5f;
    // Alive: the kept channel's tile of v and the zero tile its table's spare slots hold; the
    // float channel's tiles of 0 and 7, held by the cache alone, are gone.
    bool ok = Tile::liveCount() == 2 && gKept->tileAt(0)->refs() == 2 && allElementsEqual(*gKept->tileAt(0), &v);
    {
        DataChannel::TileReadOnly r(gKept, 1);
        ok = ok && r.tile()->readers() == 1 && r.data()[100] == v;
    }
    delete gKept;
    ok = ok && Tile::liveCount() == 0;
    std::_Exit(ok ? 0 : 3);
}

void exitWithAKeptChannel()
{
    if (Tile::liveCount() != 0)
        std::_Exit(2);  // the cache existed already: the order could not be shown
    std::atexit(afterTheCacheLetGo);
    const uint8_t v = 0x5f;
    const uint32_t v32 = 7;
    gKept = new DataChannel(ISize(128, 64), ChannelU8);
    gKept->fillRect(gKept->rect(), &v);
    {
        DataChannel other(ISize(64, 64), ChannelF32);
        other.fillTile(0, &v32);
    }
    std::exit(0);  // the float tiles of 0 and 7 are the cache's alone now
}

TEST(UniformTileCacheDeathTest, ExitLetsGoOfWhatNoChannelHolds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithAKeptChannel(), ::testing::ExitedWithCode(0), "");
}

} // namespace
