// Bulk channel operations and plane slot changes from several threads at once. Each writer owns
// one tile row of a shared channel, so neighbouring writers share band locks and lock stripes,
// and copies reach across tile borders; readers meanwhile make, read and drop copies of the
// source channel, and one thread writes a copy of it (copy on write of shared tiles and table
// nodes). A plane's slots are replaced, removed and added while readers copy the plane and read
// what they got. Every result is checked against a per-thread model afterwards. Repeatable with
// --gtest_repeat; built with -DORVEX_SANITIZE_THREAD=ON it runs under ThreadSanitizer.

#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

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

constexpr int kWriters = 6;
constexpr int kW = 5 * 64 + 23;   // an edge column of tiles
constexpr int kH = kWriters * 64;
constexpr int kRounds = 40;

uint8_t sourceValue(int x, int y) { return uint8_t(x * 7 + y * 3 + 1); }

// The source, private tiles with a pattern in its upper half and the shared 9 tile below.
DataChannel makeSource()
{
    DataChannel s(ISize(kW, kH), ChannelU8);
    std::vector<uint8_t> img(size_t(kW) * kH, 9);
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW; ++x)
            img[size_t(y) * kW + size_t(x)] = sourceValue(x, y);
    setData(s, s.rect(), img.data(), kW);
    return s;
}

struct Band
{
    int top;
    std::vector<uint8_t> model;  // kW x 64, the writer's tile row
    uint8_t& at(int x, int y) { return model[size_t(y - top) * kW + size_t(x)]; }
};

IRect randomPart(std::mt19937& rng, int top)
{
    const int l = int(rng() % unsigned(kW)), t = top + int(rng() % 64u);
    return IRect(l, t, l + 1 + int(rng() % unsigned(kW - l)), t + 1 + int(rng() % unsigned(top + 64 - t)));
}

// One round of operations of one writer on its tile row of `live`, mirrored in the model.
void writerRound(DataChannel& live, const DataChannel& source, const std::vector<uint8_t>& sourceImg, Band& b,
                 std::mt19937& rng)
{
    const IRect f = randomPart(rng, b.top);
    const uint8_t v = uint8_t(rng() % 4);
    live.fillRect(f, &v);
    for (int y = f.top; y < f.bottom; ++y)
        for (int x = f.left; x < f.right; ++x)
            b.at(x, y) = v;

    // A copy from anywhere in the source landing inside the row, across tile borders.
    const IRect d = randomPart(rng, b.top);
    const IPoint from(int(rng() % unsigned(kW - d.width() + 1)), int(rng() % unsigned(kH - d.height() + 1)));
    live.copyRect(source, IRect(from.x, from.y, from.x + d.width(), from.y + d.height()), IPoint(d.left, d.top));
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = d.left; x < d.right; ++x)
            b.at(x, y) = sourceImg[size_t(y - d.top + from.y) * kW + size_t(x - d.left + from.x)];

    // Whole tiles shared from the source, then a buffer write and a cursor write.
    const int tx = int(rng() % unsigned(live.sizeInTiles().width));
    const int m = source.tileNumber(tx, int(rng() % unsigned(source.sizeInTiles().height)));
    live.shareTile(live.tileNumber(tx, b.top / 64), source, m);
    const IRect st = source.validTileRect(m);
    for (int y = 0; y < st.height(); ++y)
        for (int x = 0; x < st.width(); ++x)
            b.at(st.left + x, b.top + y) = sourceImg[size_t(st.top + y) * kW + size_t(st.left + x)];

    const IRect s = randomPart(rng, b.top);
    std::vector<uint8_t> buf(size_t(s.width()) * size_t(s.height()));
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = uint8_t(rng() % 3 == 0 ? 5 : rng());
    setData(live, s, buf.data(), unsigned(s.width()));
    for (int y = s.top; y < s.bottom; ++y)
        for (int x = s.left; x < s.right; ++x)
            b.at(x, y) = buf[size_t(y - s.top) * size_t(s.width()) + size_t(x - s.left)];

    const int x = int(rng() % unsigned(kW)), y = b.top + int(rng() % 64u);
    DataChannel::TileReadWrite w(&live, live.tileNumber(x >> 6, y >> 6), int(rng() % 2));
    *w.element(x, y) = 200;
    b.at(x, y) = 200;
}

// Compares the writer's row of the channel with its model through getData (runs on the pool).
bool rowMatches(const DataChannel& live, Band& b)
{
    std::vector<uint8_t> got(size_t(kW) * 64);
    getData(live, IRect(0, b.top, kW, b.top + 64), got.data(), kW);
    return got == b.model;
}

TEST(ChannelOpsStress, WritersOnNeighbouringTileRowsWhileCopiesOfTheSourceComeAndGo)
{
    const DataChannel source = makeSource();
    const std::vector<uint8_t> sourceImg = readAll<uint8_t>(source);
    DataChannel live(ISize(kW, kH), ChannelU8);
    std::vector<Band> bands(kWriters);
    for (int t = 0; t < kWriters; ++t)
        bands[size_t(t)] = Band{t * 64, std::vector<uint8_t>(size_t(kW) * 64, 0)};

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    // Copies of the source made, read and dropped.
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&, r] {
            std::mt19937 rng(unsigned(r + 100));
            while (!stop) {
                const DataChannel copy(source);
                const int y = int(rng() % unsigned(kH)), x = int(rng() % unsigned(kW));
                if (readElement<uint8_t>(copy, x, y) != sourceImg[size_t(y) * kW + size_t(x)])
                    failures++;
                uint8_t out = 0;
                if (!copy.isUniform(IRect(0, kH / 2 + 64, kW, kH), &out) || out != 9)
                    failures++;
            }
        });
    // A copy of the source written everywhere: its tiles and table nodes go private one by one.
    readers.emplace_back([&] {
        DataChannel scribble(source);
        std::mt19937 rng(7);
        while (!stop) {
            const int x = int(rng() % unsigned(kW)), y = int(rng() % unsigned(kH));
            writeElement<uint8_t>(scribble, x, y, uint8_t(rng()), int(rng() % 2));
            const uint8_t v = uint8_t(rng());
            scribble.fillRect(randomPart(rng, (y / 64) * 64), &v);
        }
    });

    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t)
        writers.emplace_back([&, t] {
            std::mt19937 rng(unsigned(t * 31 + 5));
            for (int round = 0; round < kRounds; ++round) {
                writerRound(live, source, sourceImg, bands[size_t(t)], rng);
                if (!rowMatches(live, bands[size_t(t)]) && failures.fetch_add(1) < 3)
                    ADD_FAILURE() << "writer " << t << " round " << round << ": its row differs from the model";
            }
        });
    for (auto& w : writers)
        w.join();
    stop = true;
    for (auto& r : readers)
        r.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(readAll<uint8_t>(source), sourceImg);
    for (Band& b : bands)
        EXPECT_TRUE(rowMatches(live, b)) << "row at " << b.top;
}

// ---- plane slots

constexpr ChannelId kSlots[] = {2, 3, 4, 13};

// A channel whose every element tells its generation: (slot * 16 + generation % 16).
DataChannel generationChannel(int slot, int generation)
{
    DataChannel c(ISize(150, 90), ChannelU8);
    const uint8_t v = uint8_t(slot * 16 + generation % 16);
    c.fillRect(c.rect(), &v);
    writeElement<uint8_t>(c, 149, 89, v);  // one private edge tile as well
    return c;
}

TEST(PlaneSlotStress, ReadersOfPlaneCopiesSeeWholeChannelsWhileSlotsChange)
{
    PixelPlane plane(0, ChannelU8, ISize(150, 90));
    for (int i = 0; i < 4; ++i)
        plane.setChannel(kSlots[i], generationChannel(i, 0));

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<long> seen{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&, r] {
            std::mt19937 rng(unsigned(r + 1));
            while (!stop) {
                const PixelPlane copy(plane);  // its own reference to each channel object
                const int i = int(rng() % 4u);
                const DataChannel* c = copy.channel(kSlots[i]);
                if (!c)
                    continue;  // removed just now
                const uint8_t first = readElement<uint8_t>(*c, 0, 0);
                uint8_t all = 0;
                if (first / 16 != i || !c->isUniformAll(&all) || all != first || copy.channelType(kSlots[i]) != ChannelU8)
                    failures++;
                seen++;
            }
        });

    std::mt19937 rng(99);
    // Slot changes go on until the readers have looked at a good number of copies.
    for (int generation = 1; generation < 400 || seen.load() < 400; ++generation) {
        const int i = int(rng() % 4u);
        switch (rng() % 3) {
        case 0: plane.setChannel(kSlots[i], generationChannel(i, generation)); break;
        case 1: plane.removeChannel(kSlots[i]); break;
        default:
            if (!plane.hasChannel(kSlots[i]))
                plane.setChannel(kSlots[i], generationChannel(i, generation));
            else if (!plane.channelRW(kSlots[i]))  // made private to the plane, not written:
                failures++;                           // readers may hold the same object
        }
    }
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
