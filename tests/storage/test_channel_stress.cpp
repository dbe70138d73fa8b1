// Several threads reading and writing one channel at once: distinct tiles per thread, tiles
// whose elements are split between all threads, tiles shared copy-on-write with a snapshot and
// with the uniform-tile cache, and uniformity queries and tile replacements in between. No write
// may be lost or torn and the snapshot must never change. Repeatable with --gtest_repeat; built
// with -DORVEX_SANITIZE_THREAD=ON it runs under ThreadSanitizer.

#include "storage/DataChannel.h"
#include "storage/TileReader.h"
#include "storage/UniformTileCache.h"

#include "storage/test_channel_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::DataStorage::testing;

namespace {

constexpr int kThreads = 8;
constexpr int kTilesX = 8;
constexpr int kTilesY = 4;
constexpr int kW = kTilesX * 64 - 17;  // an edge column of tiles
constexpr int kH = kTilesY * 64;
constexpr int kRounds = 120;
// Tiles 0 .. kOwnTiles - 1 belong to one thread each (n % kThreads); the others are written by
// every thread, each in its own columns (x % kThreads).
constexpr int kOwnTiles = 16;

// Joins the writers, then stops the readers and joins them.
void finish(std::vector<std::thread>& writers, std::atomic<bool>& stop, std::vector<std::thread>& readers)
{
    for (auto& w : writers)
        w.join();
    stop = true;
    for (auto& r : readers)
        r.join();
}

uint16_t valueFor(int t, int round, int x, int y)
{
    return uint16_t(t * 4099 + round * 131 + x * 3 + y * 7 + 1);
}

int ownerOf(int n, int x)
{
    return n < kOwnTiles ? n % kThreads : x % kThreads;
}

struct Fixture
{
    DataChannel live{ISize(kW, kH), ChannelU16};
    std::vector<uint16_t> initial;
    DataChannel snapshot;

    Fixture()
    {
        // Tile rows 0 and 1 private with a pattern, rows 2 and 3 on the shared zero tile.
        std::vector<uint16_t> img(size_t(kW) * kH, 0);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < kW; ++x)
                img[size_t(y) * kW + size_t(x)] = uint16_t(x * 13 + y);
        writeAll(live, img);
        initial = img;
        snapshot = live;  // shares every tile with the live channel
    }
};

void writerThread(Fixture& f, int t, std::atomic<int>& failures)
{
    std::mt19937 rng(unsigned(t * 7919 + 1));
    for (int round = 0; round < kRounds; ++round) {
        // Own whole tiles, sometimes with one value and a full scan (collapses into the cache).
        for (int n = t; n < kOwnTiles; n += kThreads) {
            const bool uniform = (round % 5) == 0;
            DataChannel::TileReadWrite w(&f.live, n, uniform ? 1 : 0);
            const IRect v = f.live.validTileRect(n);
            for (int y = v.top; y < v.bottom; ++y)
                for (int x = v.left; x < v.right; ++x) {
                    const uint16_t value = uniform ? uint16_t(t + 1) : valueFor(t, round, x, y);
                    std::memcpy(w.element(x, y), &value, 2);
                }
        }
        // The own columns of the tiles written by everyone.
        for (int n = kOwnTiles; n < f.live.tileCount(); ++n) {
            DataChannel::TileReadWrite w(&f.live, n, int(rng() % 2));
            const IRect v = f.live.validTileRect(n);
            for (int y = v.top; y < v.bottom; ++y)
                for (int x = v.left + ((t - v.left) % kThreads + kThreads) % kThreads; x < v.right; x += kThreads) {
                    const uint16_t value = valueFor(t, round, x, y);
                    std::memcpy(w.element(x, y), &value, 2);
                }
        }
        // Read back everything this thread owns.
        for (int n = 0; n < f.live.tileCount(); ++n) {
            DataChannel::TileReadOnly r(&f.live, n);
            const IRect v = f.live.validTileRect(n);
            for (int y = v.top; y < v.bottom; ++y)
                for (int x = v.left; x < v.right; ++x) {
                    if (ownerOf(n, x) != t)
                        continue;
                    const bool uniform = n < kOwnTiles && (round % 5) == 0;
                    const uint16_t expected = uniform ? uint16_t(t + 1) : valueFor(t, round, x, y);
                    uint16_t got;
                    std::memcpy(&got, r.element(x, y), 2);
                    if (got != expected && failures.fetch_add(1) < 5)
                        ADD_FAILURE() << "thread " << t << " round " << round << " (" << x << ", " << y
                                      << "): " << got << " != " << expected;
                }
        }
        // Uniformity queries on own tiles (may exchange them for shared tiles).
        for (int n = t; n < kOwnTiles; n += kThreads)
            f.live.isTileUniform(n);
        // The snapshot never changes, whatever the live channel does with the shared tiles.
        const int n = int(rng() % unsigned(f.snapshot.tileCount()));
        DataChannel::TileReadOnly r(&f.snapshot, n);
        const IRect v = f.snapshot.validTileRect(n);
        for (int y = v.top; y < v.bottom; ++y)
            for (int x = v.left; x < v.right; ++x) {
                uint16_t got;
                std::memcpy(&got, r.element(x, y), 2);
                if (got != f.initial[size_t(y) * kW + size_t(x)] && failures.fetch_add(1) < 5)
                    ADD_FAILURE() << "snapshot changed at (" << x << ", " << y << ")";
            }
        f.snapshot.isTileUniform(n);
    }
}

TEST(ChannelStress, ConcurrentReadersAndWritersLoseNothing)
{
    Fixture f;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(writerThread, std::ref(f), t, std::ref(failures));
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);

    // Final content: the last round of every owner.
    const int last = kRounds - 1;
    const std::vector<uint16_t> all = readAll<uint16_t>(f.live);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int n = f.live.tileNumber(x >> 6, y >> 6);
            const int t = ownerOf(n, x);
            const bool uniform = n < kOwnTiles && (last % 5) == 0;
            const uint16_t expected = uniform ? uint16_t(t + 1) : valueFor(t, last, x, y);
            if (all[size_t(y) * kW + size_t(x)] != expected && ++wrong <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << ") " << all[size_t(y) * kW + size_t(x)] << " != " << expected;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(readAll<uint16_t>(f.snapshot), f.initial);
}

// Readers pin tiles that another thread keeps replacing (fills, shares, copy-on-write writes of a
// copy): every pinned block must stay intact until it is unpinned, and no tile may leak.
TEST(ChannelStress, PinnedTilesSurviveConcurrentReplacement)
{
    UniformTileCache& cache = UniformTileCache::instance();
    const long long liveBefore = Tile::liveCount() - (long long)cache.cachedTileCount(1);
    {
        DataChannel c(ISize(256, 64), ChannelU8);  // 4 tiles in one row
        for (int n = 0; n < 4; ++n) {
            DataChannel::TileReadWrite w(&c, n, 0);
            std::memset(w.data(), 10 + n, 4096);
            w.data()[7] = 1;  // not uniform
        }
        std::atomic<bool> stop{false};
        std::atomic<int> failures{0};
        std::thread replacer([&] {
            std::mt19937 rng(3);
            for (int i = 0; i < 3000; ++i) {
                const int n = int(rng() % 4);
                const uint8_t base = uint8_t(10 + n);
                switch (i % 3) {
                case 0: {
                    // A fresh private tile with the same pattern.
                    DataChannel::TileReadWrite w(&c, n, 0);
                    w.commit();
                    c.fillTile(n, &base);
                    DataChannel::TileReadWrite again(&c, n, 0);
                    again.data()[7] = 1;
                    break;
                }
                case 1:
                    c.shareTile(n, c, n);
                    break;
                default: {
                    DataChannel copy(c);
                    DataChannel::TileReadWrite w(&copy, n, 0);
                    w.data()[100] = 99;
                    break;
                }
                }
            }
            stop = true;
        });
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&, t] {
                std::mt19937 rng(unsigned(t + 11));
                while (!stop) {
                    const int n = int(rng() % 4);
                    DataChannel::TileReadOnly r(&c, n);
                    const uint8_t base = uint8_t(10 + n);
                    for (int i = 0; i < 4096; i += 61)
                        if (i != 7 && r.data()[i] != base && failures.fetch_add(1) < 5)
                            ADD_FAILURE() << "tile " << n << " element " << i << " = " << int(r.data()[i]);
                    std::this_thread::yield();
                }
            });
        replacer.join();
        for (auto& r : readers)
            r.join();
        EXPECT_EQ(failures.load(), 0);
    }
    // Everything created here is gone except what the cache keeps.
    EXPECT_EQ(Tile::liveCount() - (long long)cache.cachedTileCount(1), liveBefore);
}

// Many readers on the one frozen tile of a value (read without pins) while other threads write
// copies of the channel that holds it, and turn tiles of their copies uniform so that the cache
// adopts them: nobody may ever write the frozen tile, and its counts must end where they began.
TEST(ChannelStress, ReadersOfTheSharedTileWhileOthersWriteCopies)
{
    UniformTileCache& cache = UniformTileCache::instance();
    const uint8_t v = 0x3c;
    const TileRef shared = cache.uniformTile(1, &v);
    ASSERT_TRUE(shared->isFrozen());
    const int32_t refsBefore = shared->refs();
    const long long liveBefore = Tile::liveCount() - (long long)cache.cachedTileCount(1);
    {
        DataChannel c(ISize(256, 128), ChannelU8);  // 8 tiles
        c.fillRect(c.rect(), &v);
        std::atomic<bool> stop{false};
        std::atomic<int> failures{0};
        auto fail = [&](const char* what, int n, int i) {
            if (failures.fetch_add(1) < 5)
                ADD_FAILURE() << what << " tile " << n << " element " << i;
        };
        std::vector<std::thread> writers;
        for (int t = 0; t < 3; ++t)
            writers.emplace_back([&, t] {
                std::mt19937 rng(unsigned(t + 21));
                for (int i = 0; i < 400; ++i) {
                    DataChannel copy(c);
                    const int n = int(rng() % 8);
                    {
                        // A uniform value of a small set: committed with a full scan, the cache
                        // adopts this tile (or takes back its own tile of the value).
                        DataChannel::TileReadWrite w(&copy, n, 1);
                        if (w.tile() == shared.get())
                            fail("written in place", n, -1);
                        std::memset(w.data(), 0x40 + (i % 8), 4096);
                    }
                    {
                        DataChannel::TileReadWrite w(&copy, (n + 1) % 8, 0);
                        w.data()[i % 4096] = uint8_t(i);
                    }
                    DataChannel::TileReadOnly r(&copy, n);
                    if (r.data()[i % 4096] != 0x40 + (i % 8) || !r.tile()->isFrozen())
                        fail("copy", n, i % 4096);
                }
            });
        std::vector<std::thread> readers;
        for (int t = 0; t < 5; ++t)
            readers.emplace_back([&, t] {
                std::mt19937 rng(unsigned(t + 31));
                while (!stop) {
                    const int n = int(rng() % 8);
                    DataChannel::TileReadOnly r(&c, n);
                    const DataChannel::TileReadOnly again(r);
                    for (int i = int(rng() % 61); i < 4096; i += 61)
                        if (r.data()[i] != v || again.data()[i] != v)
                            fail("reader", n, i);
                }
            });
        finish(writers, stop, readers);
        EXPECT_EQ(failures.load(), 0);
        for (int n = 0; n < c.tileCount(); ++n)
            EXPECT_EQ(c.tileAt(n), shared.get()) << n;
    }
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(shared->data()[i], v) << i;
    EXPECT_EQ(shared->readers(), 0u);
    EXPECT_EQ(shared->writers(), 0);
    EXPECT_EQ(shared->refs(), refsBefore);
    EXPECT_EQ(Tile::liveCount() - (long long)cache.cachedTileCount(1), liveBefore);
}

// Readers pinning tiles of several channels together while writers keep replacing those tiles
// (by shared uniform tiles and by private tiles of one value shared in from scratch channels), so
// that the readers' row locks are often taken: every pinned block must be whole and of one value,
// and every pin must be dropped in the end.
TEST(ChannelStress, TilesPinnedTogetherWhileWritersReplaceThem)
{
    constexpr int kChannels = 4;
    const long long liveBefore = Tile::liveCount() - (long long)UniformTileCache::instance().cachedTileCount(1);
    {
        std::vector<DataChannel> channels;
        for (int i = 0; i < kChannels; ++i)
            channels.emplace_back(ISize(256, 256), ChannelU8);  // 16 tiles in 4 bands
        std::atomic<bool> stop{false};
        std::atomic<int> failures{0};
        std::vector<std::thread> writers;
        for (int t = 0; t < 3; ++t)
            writers.emplace_back([&, t] {
                std::mt19937 rng(unsigned(t + 41));
                for (int i = 0; i < 600; ++i) {
                    DataChannel& c = channels[rng() % kChannels];
                    const int n = int(rng() % 16);
                    const uint8_t v = uint8_t(rng());
                    if (i % 2) {
                        c.fillTile(n, &v);
                    } else {
                        DataChannel scratch(ISize(64, 64), ChannelU8);
                        {
                            DataChannel::TileReadWrite w(&scratch, 0, 0, true);
                            std::memset(w.data(), v, 4096);
                        }
                        c.shareTile(n, scratch, 0);
                    }
                }
            });
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&, t] {
                std::mt19937 rng(unsigned(t + 51));
                DataChannel::TileReadOnly cursors[2 * kChannels];
                const DataChannel* which[2 * kChannels];
                int tiles[2 * kChannels];
                while (!stop) {
                    for (int k = 0; k < 2 * kChannels; ++k) {
                        which[k] = &channels[size_t(k % kChannels)];
                        tiles[k] = int(rng() % 16);
                    }
                    DataChannel::TileReadOnly::pinTogether(2 * kChannels, cursors, which, tiles);
                    for (const auto& r : cursors)
                        for (int i = 1; i < 4096; i += 127)
                            if (r.data()[i] != r.data()[0] && failures.fetch_add(1) < 5)
                                ADD_FAILURE() << "torn tile " << r.tileNumber() << " element " << i;
                }
            });
        finish(writers, stop, readers);
        EXPECT_EQ(failures.load(), 0);
        for (const DataChannel& c : channels)
            for (int n = 0; n < c.tileCount(); ++n)
                EXPECT_EQ(c.tileAt(n)->readers(), 0u);
    }
    EXPECT_EQ(Tile::liveCount() - (long long)UniformTileCache::instance().cachedTileCount(1), liveBefore);
}

// Versions of one channel written at once by different threads: each thread writes every tile
// of its own copy while the rows are still shared with the others, and a further thread keeps
// taking and dropping copies of the original. Every copy ends with its own values only, and the
// original never changes.
TEST(ChannelStress, CopiesWrittenAtOnceWhileTheyShareRows)
{
    // Wider and taller than one leaf and one band of the table.
    constexpr int kTilesX = kPageTiles + 3, kTilesY = kBandRows + 2;
    constexpr int kW = kTilesX * 64 - 17, kH = kTilesY * 64;
    std::vector<uint16_t> original(size_t(kW) * size_t(kH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            original[size_t(y) * size_t(kW) + size_t(x)] = uint16_t(x + 1000 * y);
    DataChannel a(ISize(kW, kH), ChannelU16);
    writeAll(a, original);
    std::vector<DataChannel> copies;
    for (int t = 0; t < 4; ++t)
        copies.emplace_back(a);
    std::atomic<bool> stop{false};
    std::thread snapshots([&] {
        while (!stop) {
            DataChannel s(a);
            if (s.tileAt(0) != a.tileAt(0))
                ADD_FAILURE() << "a copy of an unwritten channel shares its tiles";
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            DataChannel& c = copies[size_t(t)];
            // Threads start in different rows and walk all of them.
            for (int k = 0; k < kTilesX * kTilesY; ++k) {
                const int n = (k + t * 7) % (kTilesX * kTilesY);
                DataChannel::TileReadWrite w(&c, n, 0);
                const IRect r = c.validTileRect(n);
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x)
                        *reinterpret_cast<uint16_t*>(w.element(x, y)) = valueFor(t, 0, x, y);
            }
        });
    for (auto& w : writers)
        w.join();
    stop = true;
    snapshots.join();
    EXPECT_EQ(readAll<uint16_t>(a), original);
    for (int t = 0; t < 4; ++t) {
        const std::vector<uint16_t> got = readAll<uint16_t>(copies[size_t(t)]);
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                wrong += got[size_t(y) * size_t(kW) + size_t(x)] != valueFor(t, 0, x, y);
        EXPECT_EQ(wrong, 0) << "copy " << t;
    }
}

TEST(ChannelStress, FirstWritesOfCopiesRaceOverManyBands)
{
    // Many more bands than locks: the first writes of each copy make the nodes over bands
    // private from every thread at once, while other threads look entries up and copy the
    // original.
    constexpr int kTilesX = 3, kTilesY = kBandRows * kLockStripes * 3;
    constexpr int kW = kTilesX * 64 - 9, kH = kTilesY * 64;
    constexpr int kWriters = 6;
    DataChannel a(ISize(kW, kH), ChannelU16);
    for (int n = 0; n < a.tileCount(); n += 5)
        writeElement<uint16_t>(a, (n % kTilesX) * 64, (n / kTilesX) * 64, uint16_t(n + 1));
    const std::vector<uint16_t> original = readAll<uint16_t>(a);
    for (int round = 0; round < 4; ++round) {
        DataChannel c(a);
        std::atomic<bool> stop{false};
        std::atomic<int> started{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 2; ++t)
            readers.emplace_back([&, t] {
                std::mt19937 rng(unsigned(round * 10 + t));
                while (!stop) {
                    const int n = int(rng() % unsigned(c.tileCount()));
                    if (!c.tileAt(n) || !a.tileAt(n))
                        ADD_FAILURE() << "a null entry at " << n;
                    DataChannel s(a);
                    if (s.tileAt(n) != a.tileAt(n))
                        ADD_FAILURE() << "a copy of the unwritten original differs at " << n;
                }
            });
        std::vector<std::thread> writers;
        for (int t = 0; t < kWriters; ++t)
            writers.emplace_back([&, t] {
                started.fetch_add(1);
                while (started.load() < kWriters) {
                }
                // Each writer owns the rows r with r % kWriters == t, visited from far apart bands.
                for (int r = t; r < kTilesY; r += kWriters)
                    for (int x = 0; x < kW; x += 61)
                        writeElement<uint16_t>(c, x, r * 64 + (x & 63), valueFor(t, round, x, r));
            });
        finish(writers, stop, readers);
        std::vector<uint16_t> expected = original;
        for (int r = 0; r < kTilesY; ++r)
            for (int x = 0; x < kW; x += 61)
                expected[size_t(r * 64 + (x & 63)) * size_t(kW) + size_t(x)] = valueFor(r % kWriters, round, x, r);
        EXPECT_EQ(readAll<uint16_t>(c), expected) << "round " << round;
        EXPECT_EQ(readAll<uint16_t>(a), original) << "round " << round;
    }
}

} // namespace
