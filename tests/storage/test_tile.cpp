// Tiles on their own: uniformity states and scans, the uniform value per element size, and the
// lifetime rule of references and pins (a pinned tile outlives its last reference; the last of
// all holders deletes it exactly once, also when two threads drop them at the same moment).

#include "storage/Tile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

TileRef filledTile(int es, uint8_t byte)
{
    TileRef t = Tile::create(es);
    std::memset(t->data(), byte, t->byteSize());
    return t;
}

TEST(Tile, NewTileHasOneReferenceNoPinsAndIsNotUniform)
{
    TileRef t = Tile::create(4);
    EXPECT_EQ(t->refs(), 1);
    EXPECT_EQ(t->readers(), 0u);
    EXPECT_EQ(t->writers(), 0);
    EXPECT_EQ(t->state(), Tile::NotUniform);
    EXPECT_EQ(t->elementSize(), 4);
    EXPECT_EQ(t->byteSize(), 4u * 4096);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t->data()) % 16, 0u);
    // Not uniform until marked: content alone does not count.
    std::memset(t->data(), 0, t->byteSize());
    EXPECT_EQ(t->checkUniform(), Tile::NotUniform);
}

TEST(Tile, CheckUniformScansCandidatesOnce)
{
    for (int es : {1, 2, 3, 4, 8, 16}) {
        SCOPED_TRACE(es);
        TileRef t = filledTile(es, 0x5a);
        t->setState(Tile::Candidate);
        EXPECT_EQ(t->checkUniform(), Tile::BecameUniform);
        EXPECT_EQ(t->state(), Tile::Uniform);
        EXPECT_EQ(t->checkUniform(), Tile::Uniform);
        EXPECT_EQ(t->readers(), 0u);

        // One differing byte anywhere, the last element included, fails the scan.
        for (size_t pos : {size_t(1), t->byteSize() / 2, t->byteSize() - 1}) {
            TileRef u = filledTile(es, 0x5a);
            u->data()[pos] ^= 1;
            u->setState(Tile::Candidate);
            EXPECT_EQ(u->checkUniform(), Tile::NotUniform) << pos;
            EXPECT_EQ(u->state(), Tile::NotUniform);
        }
    }
}

TEST(Tile, ScanUniformLeavesAFailedCandidateACandidate)
{
    TileRef t = filledTile(2, 3);
    t->data()[100] = 9;
    t->setState(Tile::Candidate);
    EXPECT_FALSE(t->scanUniform(2));
    EXPECT_EQ(t->state(), Tile::Candidate);
    t->data()[100] = 3;
    EXPECT_TRUE(t->scanUniform(2));
    EXPECT_EQ(t->state(), Tile::Uniform);
    // Not a candidate: the state answers, no scan.
    TileRef n = filledTile(2, 3);
    EXPECT_FALSE(n->scanUniform(2));
}

TEST(Tile, ValueGivesTheElementForEverySize)
{
    for (int es : {1, 2, 3, 4, 8, 16}) {
        SCOPED_TRACE(es);
        TileRef t = Tile::create(es);
        std::vector<uint8_t> element(static_cast<size_t>(es));
        for (int i = 0; i < es; ++i)
            element[size_t(i)] = uint8_t(0x11 * (i + 1));
        for (int i = 0; i < 4096; ++i)
            std::memcpy(t->data() + size_t(i) * size_t(es), element.data(), size_t(es));
        t->setState(Tile::Uniform);
        std::vector<uint8_t> out(size_t(es) + 4, 0xee);
        t->value(out.data());
        EXPECT_EQ(std::memcmp(out.data(), element.data(), size_t(es)), 0);
        EXPECT_EQ(out[size_t(es)], 0xee) << "wrote past one element";
    }
}

TEST(Tile, IsRectUniformLooksOnlyInsideTheRectangle)
{
    TileRef t = filledTile(1, 1);
    // Rectangle (10, 20)-(30, 25) in channel coordinates of tile (1, 0): x 74..94.
    for (int y = 20; y < 25; ++y)
        std::memset(t->data() + y * 64 + 10, 7, 20);
    EXPECT_TRUE(t->isRectUniform(1, IRect(74, 20, 94, 25)));
    EXPECT_FALSE(t->isRectUniform(1, IRect(73, 20, 94, 25)));
    EXPECT_FALSE(t->isRectUniform(1, IRect(74, 19, 94, 25)));
    EXPECT_EQ(t->state(), Tile::NotUniform);

    TileRef w = Tile::create(4);
    const float v = 0.25f;
    for (int i = 0; i < 4096; ++i)
        std::memcpy(w->data() + 4 * i, &v, 4);
    const float other = 0.5f;
    std::memcpy(w->data() + 4 * (63 * 64 + 63), &other, 4);
    EXPECT_TRUE(w->isRectUniform(4, IRect(0, 0, 64, 63)));
    EXPECT_FALSE(w->isRectUniform(4, IRect(0, 0, 64, 64)));
}

TEST(Tile, ProbeLooksAtBothEndsOfTheBlock)
{
    for (int es : {1, 2, 4, 8, 24}) {
        SCOPED_TRACE(es);
        const int k = std::max(64 / es, 3);
        TileRef t = filledTile(es, 4);
        EXPECT_TRUE(t->probeUniform(es));
        // A difference in the middle is not seen by the probe...
        t->data()[t->byteSize() / 2] = 5;
        EXPECT_TRUE(t->probeUniform(es));
        // ...one inside the first or last k elements is.
        TileRef a = filledTile(es, 4);
        a->data()[size_t(k - 1) * size_t(es)] = 5;
        EXPECT_FALSE(a->probeUniform(es));
        TileRef b = filledTile(es, 4);
        b->data()[b->byteSize() - 1] = 5;
        EXPECT_FALSE(b->probeUniform(es));
    }
}

TEST(Tile, StateChangesCacheTheUniformValue)
{
    TileRef t = filledTile(2, 0);
    const uint16_t v = 0xbeef;
    for (int i = 0; i < 4096; ++i)
        std::memcpy(t->data() + 2 * i, &v, 2);
    t->setState(Tile::Uniform);
    uint16_t out = 0;
    t->value(&out);
    EXPECT_EQ(out, v);
}

TEST(TileRef, CopiesCountAndSelfAssignmentIsSafe)
{
    TileRef a = Tile::create(1);
    Tile* raw = a.get();
    {
        TileRef b = a;
        TileRef c(raw);
        EXPECT_EQ(raw->refs(), 3);
        const TileRef& self = b; // assigned to itself through another name
        b = self;
        EXPECT_EQ(raw->refs(), 3);
        c.swap(b);
        EXPECT_EQ(raw->refs(), 3);
    }
    EXPECT_EQ(raw->refs(), 1);
    TileRef other = Tile::create(1);
    other = a;
    EXPECT_EQ(raw->refs(), 2);
    other.reset();
    EXPECT_FALSE(other);
    EXPECT_EQ(raw->refs(), 1);
}

TEST(TileLifetime, APinnedTileOutlivesItsLastReference)
{
    TileRef t = filledTile(1, 42);
    Tile* raw = t.get();
    raw->lock(Tile::ReadPin);
    raw->lock(Tile::WritePin);
    t.reset();  // refs 0: still pinned twice
    EXPECT_EQ(raw->refs(), 0);
    raw->data()[5] = 43;  // the writer may still write (AddressSanitizer watches this)
    EXPECT_EQ(raw->data()[0], 42);
    raw->unlock(Tile::WritePin);
    EXPECT_EQ(raw->data()[5], 43);
    const long long live = Tile::liveCount();
    raw->unlock(Tile::ReadPin);  // the last holder: deletes
    EXPECT_EQ(Tile::liveCount(), live - 1);
}

// The last reference and the last pins dropped on different threads at the same moment: each
// tile must be deleted exactly once (a double delete or a leak shows under the sanitizers).
TEST(TileLifetime, ConcurrentLastReleaseAndUnpinDeleteOnce)
{
    constexpr int kTiles = 4000;
    const long long before = Tile::liveCount();
    std::vector<Tile*> tiles;
    std::vector<TileRef> refs;
    for (int i = 0; i < kTiles; ++i) {
        TileRef t = Tile::create(1);
        t->lock(Tile::ReadPin);
        t->lock(Tile::WritePin);
        tiles.push_back(t.get());
        refs.push_back(std::move(t));
    }
    std::atomic<int> go{0};
    std::thread releaser([&] {
        while (go.load() == 0) {}
        for (auto& r : refs)
            r.reset();
    });
    std::thread reader([&] {
        while (go.load() == 0) {}
        for (Tile* t : tiles)
            t->unlock(Tile::ReadPin);
    });
    std::thread writer([&] {
        while (go.load() == 0) {}
        for (Tile* t : tiles)
            t->unlock(Tile::WritePin);
    });
    go.store(1);
    releaser.join();
    reader.join();
    writer.join();
    EXPECT_EQ(Tile::liveCount(), before);
}

// Tiles made on several threads and freed on others: the live count stays exact.
TEST(TileLifetime, LiveCountIsExactAcrossThreads)
{
    constexpr int kThreads = 6, kEach = 500;
    const long long before = Tile::liveCount();
    std::vector<std::vector<TileRef>> made(kThreads);
    std::vector<std::thread> makers;
    for (int i = 0; i < kThreads; ++i)
        makers.emplace_back([&made, i] {
            for (int k = 0; k < kEach; ++k)
                made[size_t(i)].push_back(Tile::create(1 + k % 4));
        });
    for (auto& t : makers)
        t.join();
    EXPECT_EQ(Tile::liveCount(), before + kThreads * kEach);
    std::vector<std::thread> freers;
    for (int i = 0; i < kThreads; ++i)
        freers.emplace_back([&made, i] { made[size_t((i + 1) % kThreads)].clear(); });
    for (auto& t : freers)
        t.join();
    EXPECT_EQ(Tile::liveCount(), before);
}

} // namespace
