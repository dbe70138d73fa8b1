// The data pyramid under a random mix of partial writes and partial reads: every read of any
// level, made between writes and before or after the updates are flushed, equals the chain of
// brute-force reductions (coarser levels) and enlargements (finer levels) of the current
// level's content at that moment. Odd sizes, one-pixel sides and both reductions.

#include "algorithms/pyramid/DataPyramid.h"

#include "test_datapyramid_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace PyramidTest;

namespace {

IRect randomRect(std::mt19937& rng, const ISize& s)
{
    const int x0 = int(rng() % unsigned(s.width)), y0 = int(rng() % unsigned(s.height));
    const int w = 1 + int(rng() % unsigned(std::max(1, s.width / (rng() % 2 ? 1 : 8)))),
              h = 1 + int(rng() % unsigned(std::max(1, s.height / (rng() % 2 ? 1 : 8))));
    return IRect(x0, y0, std::min(s.width, x0 + w), std::min(s.height, y0 + h));
}

// Every level from the current one: reductions going coarser, enlargements going finer.
template <typename T>
std::vector<Image<T>> expectedLevels(const DataPyramid& p, const Image<T>& master, bool box)
{
    const int n = p.levelCount(), cur = p.currentLevel();
    std::vector<Image<T>> want(static_cast<size_t>(n));
    want[size_t(cur)] = master;
    for (int j = cur + 1; j < n; ++j)
        want[size_t(j)] = reduce(want[size_t(j - 1)], box);
    for (int j = cur - 1; j >= 0; --j)
        want[size_t(j)] = enlarge(want[size_t(j + 1)], p.level(j).rect().width(), p.level(j).rect().height());
    return want;
}

template <typename T>
void checkInterleaved(const ISize& size, int currentLevel, bool box, unsigned seed)
{
    SCOPED_TRACE(testing::Message() << "type " << typeOf<T>() << " size " << size.width << " x " << size.height
                                    << " current " << currentLevel << (box ? " box" : " point"));
    std::mt19937 rng(seed);
    const ChannelId id = ChannelIds::Gray;
    DataPyramid p(channelBit(id), typeOf<T>(), size, nullptr);
    if (!box)
        p.setFilterMode(0);
    p.setCurrentLevel(std::min(currentLevel, p.levelCount() - 1), false);
    const ISize cs = p.current().rect().size();
    Image<T> master = randomImage<T>(cs.width, cs.height, seed);
    writeChannel(*p.current().channelRW(p.current().rect(), id), master);

    for (int step = 0; step < 40; ++step) {
        if (rng() % 2) {
            // A partial write of new samples (or one value) into the current level.
            const IRect r = randomRect(rng, cs);
            Image<T> patch = randomImage<T>(r.width(), r.height(), seed * 97 + unsigned(step));
            if (rng() % 3 == 0)
                std::fill(patch.v.begin(), patch.v.end(), patch.v[0]);
            setData(*p.current().channelRW(r, id), r, patch.v.data(), unsigned(r.width() * int(sizeof(T))));
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    master.at(x, y) = patch.at(x - r.left, y - r.top);
        } else {
            const int j = int(rng() % unsigned(p.levelCount()));
            const DataPyramid::Level& level = p.level(j);
            const IRect r = randomRect(rng, level.rect().size());
            const DataChannel* c = level.channel(r, id);
            ASSERT_NE(c, nullptr);
            const Image<T> got = readChannel<T>(*c);
            const Image<T> want = expectedLevels(p, master, box)[size_t(j)];
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    if (!(got.at(x, y) == want.at(x, y)))
                        FAIL() << "step " << step << " level " << j << " at (" << x << ", " << y << "): got "
                               << double(got.at(x, y)) << ", want " << double(want.at(x, y));
        }
        if (rng() % 5 == 0)
            p.flushUpdates();
    }
}

} // namespace

TEST(DataPyramidInterleaved, ReadsBetweenWritesMatchTheBruteForceChain)
{
    struct Case
    {
        ISize size;
        int current;
    };
    const Case cases[] = {{{1, 1}, 0},     {{1, 200}, 0},   {{200, 1}, 1},   {{131, 67}, 0},
                          {{131, 67}, 1},  {{300, 257}, 0}, {{300, 257}, 2}, {{129, 129}, 1}};
    unsigned seed = 11;
    for (const Case& c : cases)
        for (bool box : {true, false}) {
            checkInterleaved<uint8_t>(c.size, c.current, box, ++seed);
            checkInterleaved<uint16_t>(c.size, c.current, box, ++seed);
            checkInterleaved<float>(c.size, c.current, box, ++seed);
        }
}
