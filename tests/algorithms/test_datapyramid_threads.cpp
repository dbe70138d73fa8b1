// Lazily derived levels read from several threads at once: every reader sees the brute-force
// reductions and enlargements, and each stale tile ends up derived and marked valid.

#include "algorithms/pyramid/DataPyramid.h"

#include "test_datapyramid_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using namespace PyramidTest;

namespace {

// Lets several threads read every level of one pyramid while only its current level holds data, so
// the readers themselves cause the other levels to be derived. The expected levels are computed
// beforehand without reading pixels from the pyramid, and each reader counts differing samples.
// The counts are checked on the main thread after all readers are joined. The pyramid and the
// expected images are shared by all threads, while each reader writes one counter of its own. A
// second test copies the pyramid on the main thread while readers are at work, then reads the
// copies.
struct ThreadCase
{
    ISize size;
    ChannelType type;
    int filterMode;
    bool currentIsCoarsest;  // else level 0 holds the master data
};

// Takes only the level sizes and the current index from the pyramid, so the call leaves the
// deriving to the readers. The master must have the size of the current level.
template <typename T>
std::vector<Image<T>> expectedLevels(const DataPyramid& p, const Image<T>& master, bool box)
{
    std::vector<ISize> sizes;
    for (int j = 0; j < p.levelCount(); ++j)
        sizes.push_back(p.level(j).size());
    return derivedLevels(sizes, p.currentLevel(), master, box);
}

// Reads every tile of every level, starting at a level and tile of its own, and counts the
// samples that differ from the expected level.
template <typename T>
long long readAll(const DataPyramid& p, ChannelId id, const std::vector<Image<T>>& want, int start)
{
    PixelFormat f;
    f.add(id, typeOf<T>());
    long long wrong = 0;
    for (int k = 0; k < p.levelCount(); ++k) {
        // The start value rotates the order of levels, so readers begin at different ones yet each
        // visits all of them once.
        const DataPyramid::Level& l = p.level((start + k) % p.levelCount());
        const Image<T>& w = want[size_t(l.index())];
        const int tiles = l.tileCount().width * l.tileCount().height;
        for (int i = 0; i < tiles; ++i) {
            // Steps of 7 reach each tile once only while the tile count is no multiple of 7. Level
            // 0 of 700 x 500 has 11 x 8 = 88 tiles, and start 2 visits 2, 9, 16 and so on.
            const int n = (i * 7 + start) % tiles;
            // Only left and top of this rectangle are used. With 11 tiles per row, n = 13 gives
            // column 2, row 1, so the corner is (128, 64).
            const IRect r = IRect(n % l.tileCount().width * 64, n / l.tileCount().width * 64, 0, 0);
            // Clipping matters at the edges: in a level 700 wide the last column starts at 640 and
            // is 60 samples wide.
            const IRect tile = IRect(r.left, r.top, r.left + 64, r.top + 64).intersected(l.rect());
            Image<T> got(tile.width(), tile.height());
            l.getData(tile, got.v.data(), 0, f);
            // Comparing bytes demands bit-identical floats, with no tolerance for rounding.
            for (int y = 0; y < tile.height(); ++y)
                for (int x = 0; x < tile.width(); ++x)
                    wrong += std::memcmp(&got.v[size_t(y) * size_t(got.w) + size_t(x)],
                                         &w.v[size_t(tile.top + y) * size_t(w.w) + size_t(tile.left + x)], sizeof(T)) != 0;
        }
    }
    return wrong;
}

// T must be the sample type that c.type names, since readAll asks for its data as typeOf<T>().
template <typename T>
void checkConcurrentReads(const ThreadCase& c)
{
    SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height << " type " << c.type << " filterMode "
                                    << c.filterMode << (c.currentIsCoarsest ? " coarsest current" : ""));
    const ChannelId id = ChannelIds::Gray;
    DataPyramid p(channelBit(id) | channelBit(ChannelIds::Alpha), c.type, c.size, nullptr);
    p.setFilterMode(c.filterMode);
    // Has to come before the master is written, because current() decides which level receives it.
    // With the coarsest level current, the finer ones are enlargements.
    if (c.currentIsCoarsest)
        p.setCurrentLevel(p.levelCount() - 1, false);
    const DataPyramid::Level& cur = p.current();
    const Image<T> master = randomImage<T>(cur.size().width, cur.size().height, 17);
    writeChannel(*p.current().channelRW(cur.rect(), id), master);
    const std::vector<Image<T>> want = expectedLevels(p, master, c.filterMode & 1);

    constexpr int kReaders = 6;
    // Sized before the threads start, so no element moves, and each reader writes a different
    // element without a lock.
    std::vector<long long> wrong(kReaders, 0);
    std::atomic<int> ready{0};
    std::vector<std::thread> readers;
    // The index is captured by value because the loop goes on changing t; everything else is
    // captured by reference and outlives the threads, which are joined below.
    for (int t = 0; t < kReaders; ++t)
        readers.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kReaders)
                std::this_thread::yield();  // all readers start together
            wrong[size_t(t)] = readAll(p, id, want, t);
        });
    // The join also makes each reader's count visible to this thread.
    for (std::thread& r : readers)
        r.join();
    for (int t = 0; t < kReaders; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "reader " << t;
    // Every reader has asked for every tile by now, so no level may have anything left to derive.
    for (int j = 0; j < p.levelCount(); ++j) {
        const DataPyramid::Level& l = p.level(j);
        EXPECT_TRUE(l.dirtyRegion().isEmpty()) << "level " << j;
        for (int ty = 0; ty < l.tileCount().height; ++ty)
            for (int tx = 0; tx < l.tileCount().width; ++tx)
                EXPECT_TRUE(l.isTileValid(tx, ty, id)) << "level " << j << " tile " << tx << ", " << ty;
    }
}

}  // namespace

TEST(DataPyramidThreads, ConcurrentReadersOfStaleLevels)
{
    // 513 = 8 x 64 + 1 and 129 = 2 x 64 + 1 leave edge tiles one sample wide, the 1-sample sizes
    // test degenerate reductions, and 64 x 64 fits one tile.
    const ThreadCase cases[] = {
        {{700, 500}, ChannelU8, 1, false},   {{700, 500}, ChannelU8, 0, false},
        {{513, 257}, ChannelU16, 1, false},  {{1, 1000}, ChannelF32, 1, false},
        {{1000, 1}, ChannelF64, 0, false},   {{129, 65}, ChannelF32, 0, false},
        {{700, 500}, ChannelU8, 1, true},    {{513, 257}, ChannelF32, 1, true},
        {{64, 64}, ChannelU16, 1, false},
    };
    for (const ThreadCase& c : cases) {
        // Turns the run-time type into a template argument. The default branch stands for
        // ChannelF64, so another type added to the table needs its own case.
        switch (c.type) {
        case ChannelU8: checkConcurrentReads<uint8_t>(c); break;
        case ChannelU16: checkConcurrentReads<uint16_t>(c); break;
        case ChannelF32: checkConcurrentReads<float>(c); break;
        default: checkConcurrentReads<double>(c); break;
        }
    }
}

// Copies taken while other threads derive tiles of the source: each copy holds a consistent
// state (what it marks valid is derived) and reads the same levels as the source.
TEST(DataPyramidThreads, CopiesTakenWhileOthersRead)
{
    const ISize size(700, 500);
    const ChannelId id = ChannelIds::Gray;
    DataPyramid p(channelBit(id), ChannelU8, size, nullptr);
    const Image<uint8_t> master = randomImage<uint8_t>(size.width, size.height, 23);
    writeChannel(*p.current().channelRW(p.current().rect(), id), master);
    // The filter mode is left at its default here, and the expected levels assume the box
    // reduction.
    const std::vector<Image<uint8_t>> want = expectedLevels(p, master, true);

    constexpr int kReaders = 4, kCopies = 6;
    std::vector<long long> wrong(kReaders, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t)
        readers.emplace_back([&, t] { wrong[size_t(t)] = readAll(p, id, want, t); });
    // The copies are kept until the readers are done. A tile marked valid too early in a copy
    // would show up below as wrong samples.
    std::vector<std::unique_ptr<DataPyramid>> copies;
    for (int k = 0; k < kCopies; ++k)
        copies.push_back(std::make_unique<DataPyramid>(p));
    for (std::thread& r : readers)
        r.join();
    for (int t = 0; t < kReaders; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "reader " << t;
    for (int k = 0; k < kCopies; ++k)
        EXPECT_EQ(readAll(*copies[size_t(k)], id, want, k), 0) << "copy " << k;
}
