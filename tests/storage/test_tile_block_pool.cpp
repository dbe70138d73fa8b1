// The pool of freed tile blocks: every size gets a whole, aligned, private block; blocks freed on
// other threads and by exiting threads come back; the shared pool never holds more than its bound;
// tiles made from reused blocks behave as new ones.

#include "storage/Tile.h"
#include "storage/TileBlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Orvex::DataStorage;

namespace {

constexpr bool underThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}


size_t bytesOf(int es)
{
    return size_t(es) * 4096;
}

// Resident bytes of this process, from /proc (0 where there is none).
size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    if (!(statm >> pages >> resident))
        return 0;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

class TileBlockPoolTest : public ::testing::Test
{
protected:
    void SetUp() override { TileBlockPool::release(); }
    void TearDown() override { TileBlockPool::release(); }
};

TEST_F(TileBlockPoolTest, BlocksAreAlignedWholeAndDistinctForEverySize)
{
    // Pooled sizes, the first one past them, and the largest element.
    for (int es : {1, 2, 3, 4, 8, 12, 16, 17, 64, 255}) {
        SCOPED_TRACE(es);
        std::vector<uint8_t*> blocks;
        for (int round = 0; round < 2; ++round) {  // the second round reuses the first's blocks
            for (int i = 0; i < 40; ++i) {
                uint8_t* b = TileBlockPool::take(es);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
                std::memset(b, i + 1, bytesOf(es));
                blocks.push_back(b);
            }
            for (size_t i = 0; i < blocks.size(); ++i) {
                const uint8_t v = uint8_t(i + 1);
                EXPECT_TRUE(std::all_of(blocks[i], blocks[i] + bytesOf(es), [v](uint8_t x) { return x == v; }))
                    << "block " << i << " shared with another";
            }
            EXPECT_EQ(std::set<uint8_t*>(blocks.begin(), blocks.end()).size(), blocks.size());
            for (uint8_t* b : blocks)
                TileBlockPool::give(b, es);
            blocks.clear();
        }
    }
}

TEST_F(TileBlockPoolTest, FreedBlocksAreReusedAndTheSharedPoolStaysBounded)
{
    if (!TileBlockPool::kEnabled)
        GTEST_SKIP() << "nothing is pooled under AddressSanitizer";
    // More 1-byte blocks than the bound holds, freed on a thread that then exits.
    const size_t count = TileBlockPool::kMaxPooledBytes / bytesOf(1) + 100;
    std::vector<uint8_t*> blocks(count);
    for (auto& b : blocks)
        b = TileBlockPool::take(1);
    std::thread([&] {
        for (uint8_t* b : blocks)
            TileBlockPool::give(b, 1);
    }).join();
    EXPECT_EQ(TileBlockPool::sharedBytes(), TileBlockPool::kMaxPooledBytes);

    // This thread takes them back from the shared pool: only kept blocks come out.
    const std::set<uint8_t*> freed(blocks.begin(), blocks.end());
    for (int i = 0; i < 100; ++i) {
        uint8_t* b = TileBlockPool::take(1);
        EXPECT_EQ(freed.count(b), 1u);
        blocks[size_t(i)] = b;
    }
    EXPECT_LT(TileBlockPool::sharedBytes(), TileBlockPool::kMaxPooledBytes);
    for (int i = 0; i < 100; ++i)
        TileBlockPool::give(blocks[size_t(i)], 1);

    // Blocks past the pooled sizes are never kept.
    TileBlockPool::release();
    TileBlockPool::give(TileBlockPool::take(TileBlockPool::kMaxPooledElementSize + 1),
                        TileBlockPool::kMaxPooledElementSize + 1);
    EXPECT_EQ(TileBlockPool::sharedBytes() + TileBlockPool::threadBytes(), 0u);
}

TEST_F(TileBlockPoolTest, ThreadsTradingBlocksNeverShareOne)
{
    // Each thread stamps its blocks, passes half of them to its neighbour's queue to free and frees
    // its neighbour's; a block handed out twice at once shows up as a foreign stamp.
    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    std::vector<std::vector<std::vector<uint8_t*>>> handoff(kThreads, std::vector<std::vector<uint8_t*>>(kRounds));
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                const int es = 1 + (r % 4);
                std::vector<uint8_t*> mine;
                for (int i = 0; i < 24; ++i) {
                    uint8_t* b = TileBlockPool::take(es);
                    std::memset(b, t + 1, bytesOf(es));
                    mine.push_back(b);
                }
                std::this_thread::yield();
                for (uint8_t* b : mine) {
                    if (!std::all_of(b, b + bytesOf(es), [t](uint8_t x) { return x == t + 1; }))
                        ++bad;
                }
                handoff[size_t(t)][size_t(r)].assign(mine.begin() + 12, mine.end());
                for (int i = 0; i < 12; ++i)
                    TileBlockPool::give(mine[size_t(i)], es);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    // The handed-off blocks are freed by other threads than the ones that took them.
    std::vector<std::thread> freers;
    for (int t = 0; t < kThreads; ++t) {
        freers.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
                for (uint8_t* b : handoff[size_t((t + 1) % kThreads)][size_t(r)])
                    TileBlockPool::give(b, 1 + (r % 4));
        });
    }
    for (auto& th : freers)
        th.join();
    EXPECT_LE(TileBlockPool::sharedBytes(), TileBlockPool::kMaxPooledBytes);
}

TEST_F(TileBlockPoolTest, HeadersComeBackAndStayBounded)
{
    if (!TileBlockPool::kEnabled)
        GTEST_SKIP() << "nothing is pooled under AddressSanitizer";
    // Tiles made and dropped on a thread that exits leave their rooms in the shared pool, which
    // keeps at most kMaxPooledHeaders of them; live tiles never share a room.
    const size_t count = TileBlockPool::kMaxPooledHeaders + 50;
    const long long alive = Tile::liveCount();
    std::vector<TileRef> tiles(count);
    for (auto& t : tiles)
        t = Tile::create(1);
    std::set<Tile*> rooms;
    for (const auto& t : tiles)
        rooms.insert(t.get());
    EXPECT_EQ(rooms.size(), count);
    std::thread([&] { tiles.clear(); }).join();
    EXPECT_EQ(TileBlockPool::sharedHeaders(), TileBlockPool::kMaxPooledHeaders);
    EXPECT_EQ(Tile::liveCount(), alive);
    TileRef again = Tile::create(2);
    EXPECT_EQ(rooms.count(again.get()), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(again.get()) % 64, 0u);
}

TEST_F(TileBlockPoolTest, TilesOnReusedBlocksStartAsNewTiles)
{
    {
        TileRef old = Tile::create(4);
        std::memset(old->data(), 0x5a, old->byteSize());
        old->setState(Tile::Uniform);
    }
    TileRef t = Tile::create(4);
    EXPECT_EQ(t->state(), Tile::NotUniform);
    EXPECT_EQ(t->refs(), 1);
    EXPECT_EQ(t->checkUniform(), Tile::NotUniform);
    std::memset(t->data(), 7, t->byteSize());
    t->setState(Tile::Uniform);
    uint32_t v = 0;
    t->value(&v);
    EXPECT_EQ(v, 0x07070707u);
}

TEST_F(TileBlockPoolTest, BlocksFreedPastTheBoundLeaveTheProcess)
{
    if (!TileBlockPool::kEnabled)
        GTEST_SKIP() << "nothing is pooled under AddressSanitizer";
    if (residentBytes() == 0)
        GTEST_SKIP() << "no /proc/self/statm";
    if (underThreadSanitizer())
        GTEST_SKIP() << "the resident size counts ThreadSanitizer's shadow of every block touched";
    // A layered document flattened on the load thread: 640 MB of tiles written and dropped there,
    // every 32nd kept (the merged result), so the freed ones are holes between live blocks.
    constexpr size_t kMB = size_t(1) << 20;
    const size_t count = 640 * kMB / bytesOf(1);
    const size_t before = residentBytes();
    std::vector<uint8_t*> kept;
    std::thread([&] {
        std::vector<uint8_t*> blocks(count);
        for (auto& b : blocks) {
            b = TileBlockPool::take(1);
            std::memset(b, 0x3c, bytesOf(1));
        }
        for (size_t i = 0; i < count; ++i) {
            if (i % 32 == 0)
                kept.push_back(blocks[i]);
            else
                TileBlockPool::give(blocks[i], 1);
        }
    }).join();
    const size_t grown = residentBytes() - std::min(residentBytes(), before);
    // What may stay: the kept blocks (20 MB), the shared pool's bound and what came back since the
    // last return to the system (at most 64 MB); the rest must be gone.
    const size_t bound = count / 32 * bytesOf(1) + TileBlockPool::kMaxPooledBytes + 64 * kMB + 32 * kMB;
    EXPECT_LT(grown, bound) << "grew by " << grown / kMB << " MB";
    for (uint8_t* b : kept)
        TileBlockPool::give(b, 1);
}

} // namespace
