/*
 * Checks labelComponents, which numbers the 4-connected regions of one value and records the
 * bounds and pixel count of each, against a breadth-first flood fill. The two sides may number
 * regions differently, so expectSameComponents pairs their labels pixel by pixel before it
 * compares records. Random masks and drawn shapes go through that comparison, and some shapes also
 * have exact labels, counts or tile uniformity checked.
 */
#include "algorithms/region/ConnectedComponents.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <vector>

namespace ds = Orvex::DataStorage;
using Orvex::IRect;
using Orvex::ISize;

namespace {

using Bytes = std::vector<uint8_t>;

void writeBytes(ds::DataChannel& c, const Bytes& v) { ds::setData(c, c.rect(), v.data(), unsigned(c.width())); }

// Rows come back packed, 4 bytes an element, so the caller must make sure the channel has 4-byte
// elements first.
std::vector<int32_t> readLabels(const ds::DataChannel& c)
{
    std::vector<int32_t> v(size_t(c.width()) * size_t(c.height()));
    ds::getData(c, c.rect(), v.data(), unsigned(c.width()) * 4);
    return v;
}

// What the flood fill found for one region; the region with id n is stored at index n - 1.
struct Component
{
    IRect bounds;
    int count = 0;
    int minIndex = 0;  // first pixel in raster order
};

// Flood fill of every 4-connected region of value v, in raster order of first pixels.
std::vector<int> floodLabels(const Bytes& img, int w, int h, uint8_t v, std::vector<Component>& comps)
{
    // 0 stands both for a pixel not reached yet and for one of another value, so real ids start at
    // 1.
    std::vector<int> lab(img.size(), 0);
    for (int i = 0; i < w * h; ++i) {
        if (img[size_t(i)] != v || lab[size_t(i)])
            continue;
        comps.push_back(Component{IRect(), 0, i});
        // Taken after the push, so the first region gets 1.
        const int id = int(comps.size());
        std::deque<int> q{i};
        // Pixels are marked when queued, not when taken out. Otherwise the far corner of a 2 by 2
        // block, reached from two neighbours, would be queued and counted twice.
        lab[size_t(i)] = id;
        while (!q.empty()) {
            const int p = q.front();
            q.pop_front();
            const int x = p % w, y = p / w;
            comps.back().bounds.unite(IRect(x, y, x + 1, y + 1));
            ++comps.back().count;
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                // Must come before the index is formed: x = -1 in row y would otherwise point at
                // the last pixel of row y - 1.
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h)
                    continue;
                const int n = ny[k] * w + nx[k];
                if (img[size_t(n)] == v && !lab[size_t(n)]) {
                    lab[size_t(n)] = id;
                    q.push_back(n);
                }
            }
        }
    }
    return lab;
}

// Same partition, records matching the labels found in the channel, in increasing label order.
void expectSameComponents(const Bytes& img, int w, int h, uint8_t v, const char* what)
{
    ds::DataChannel in(ISize(w, h), ds::ChannelU8);
    writeBytes(in, img);
    ds::DataChannel labels;
    std::vector<ds::ComponentInfo> infos(3);  // stale records must go
    ASSERT_TRUE(ds::labelComponents(labels, infos, in, v));
    ASSERT_EQ(labels.size(), in.size());
    // readLabels relies on this element size.
    ASSERT_EQ(labels.elementSize(), 4);
    const std::vector<int32_t> got = readLabels(labels);
    std::vector<Component> comps;
    const std::vector<int> want = floodLabels(img, w, h, v, comps);
    ASSERT_EQ(infos.size(), comps.size()) << what;

    std::map<int32_t, int> toFlood;  // channel label -> flood component
    for (int i = 0; i < w * h; ++i) {
        // Label 0 must mark exactly the pixels that do not match v.
        ASSERT_EQ(got[size_t(i)] == 0, want[size_t(i)] == 0) << what << " pixel " << i;
        if (!want[size_t(i)])
            continue;
        // emplace keeps an entry that already exists, so it->second is the flood id first seen
        // with this label, and a different id now means two regions share the label.
        auto [it, fresh] = toFlood.emplace(got[size_t(i)], want[size_t(i)]);
        ASSERT_EQ(it->second, want[size_t(i)]) << what << ": one label over two components at " << i;
    }
    // If one region carried labels 1 and 4, the map would hold two entries for a single component.
    ASSERT_EQ(toFlood.size(), comps.size()) << what << ": a component split over labels";
    for (size_t k = 0; k < infos.size(); ++k) {
        if (k) {
            // Strictly rising labels also rule out duplicate records, so with equal sizes each
            // component has exactly one.
            EXPECT_LT(infos[k - 1].label, infos[k].label) << what;
        }
        // Checked before the lookup below, since operator[] would insert 0 for an unknown label
        // and the index would become -1.
        ASSERT_TRUE(toFlood.count(infos[k].label)) << what << " record label " << infos[k].label;
        const Component& c = comps[size_t(toFlood[infos[k].label] - 1)];
        EXPECT_EQ(infos[k].bounds, c.bounds) << what << " label " << infos[k].label;
        EXPECT_EQ(infos[k].pixelCount, c.count) << what << " label " << infos[k].label;
    }
}

} // namespace

TEST(ConnectedComponents, MatchesFloodFillOnRandomMasks)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + int(rng() % 220), h = 1 + int(rng() % 200);
        Bytes img(size_t(w * h), 0);
        // From 2 to 6, so between a half and a sixth of the pixels are set, which gives both large
        // tangled regions and many tiny ones.
        const unsigned density = 2 + rng() % 5;
        for (auto& p : img)
            p = rng() % density == 0 ? 1 : 0;
        // Whole rectangles of 1 and of 0 make uniform tiles of both kinds.
        for (int k = 0; k < 4; ++k) {
            const int x0 = int(rng() % unsigned(w)), y0 = int(rng() % unsigned(h));
            const int x1 = std::min(w, x0 + int(rng() % 150)), y1 = std::min(h, y0 + int(rng() % 150));
            // Ones and zeros alternate and later rectangles overwrite earlier ones, so blocks can
            // get holes. A side may be 0, which draws nothing.
            const uint8_t val = k % 2 ? 0 : 1;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    img[size_t(y * w + x)] = val;
        }
        expectSameComponents(img, w, h, 1, "random");
    }
}

TEST(ConnectedComponents, Shapes)
{
    const int w = 256, h = 128;
    {
        expectSameComponents(Bytes(size_t(w * h), 0), w, h, 1, "nothing matches");
        ds::DataChannel in(ISize(w, h), ds::ChannelU8), labels;
        std::vector<ds::ComponentInfo> infos;
        ds::labelComponents(labels, infos, in, 1);
        EXPECT_TRUE(infos.empty());
        // Starts at a value that cannot pass, so the 0 below must have been written by
        // isUniformAll.
        int32_t v = -1;
        EXPECT_TRUE(labels.isUniformAll(&v));
        EXPECT_EQ(v, 0);
    }
    {
        // Two areas 100 pixels apart with a whole uniform non-matching tile between them.
        Bytes img(size_t(w * h), 0);
        for (int y = 10; y < 50; ++y) {
            for (int x = 20; x < 40; ++x)
                img[size_t(y * w + x)] = 1;
            for (int x = 140; x < 160; ++x)
                img[size_t(y * w + x)] = 1;
        }
        expectSameComponents(img, w, h, 1, "two areas");
    }
    {
        // A U whose arms are met as two labels and joined at the bottom; the smaller label stays.
        Bytes img(size_t(w * h), 0);
        for (int y = 5; y < 100; ++y)
            for (int x = 0; x < w; ++x)
                if ((x >= 10 && x < 20) || (x >= 200 && x < 210) || (y >= 90 && x >= 10 && x < 210))
                    img[size_t(y * w + x)] = 1;
        ds::DataChannel in(ISize(w, h), ds::ChannelU8), labels;
        writeBytes(in, img);
        std::vector<ds::ComponentInfo> infos;
        ds::labelComponents(labels, infos, in, 1);
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_EQ(infos[0].label, 1);
        // Each arm has 85 rows (5 to 89) of 10 pixels and the bar 10 rows of 200: 1700 + 2000 =
        // 3700.
        EXPECT_EQ(infos[0].pixelCount, 85 * 10 * 2 + 10 * 200);
        EXPECT_EQ(infos[0].bounds, IRect(10, 5, 210, 100));
    }
    {
        // Diagonal contact only: separate components.
        Bytes img(size_t(w * h), 0);
        // Pixels (3, 3), (4, 4) and (3, 5) meet only at corners, so three components of one pixel
        // are expected.
        img[size_t(3 * w + 3)] = img[size_t(4 * w + 4)] = img[size_t(5 * w + 3)] = 1;
        expectSameComponents(img, w, h, 1, "diagonal");
    }
    {
        // A uniform matching tile next to matching pixels of the next tile, and another value.
        Bytes img(size_t(w * h), 2);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                img[size_t(y * w + x)] = 1;
        // This strip of 36 pixels touches the block's right edge at (63, 30) and so belongs to the
        // same component.
        for (int x = 64; x < 100; ++x)
            img[size_t(30 * w + x)] = 1;
        // Rows 64 to 69 hold 2 and separate this pixel from the block, which makes it the second
        // component.
        img[size_t(70 * w + 10)] = 1;
        expectSameComponents(img, w, h, 1, "uniform tile");
        // The pixels of value 2 form a single region that runs around the strip and has a
        // one-pixel hole.
        expectSameComponents(img, w, h, 2, "the other value");
        ds::DataChannel in(ISize(w, h), ds::ChannelU8), labels;
        writeBytes(in, img);
        std::vector<ds::ComponentInfo> infos;
        ds::labelComponents(labels, infos, in, 1);
        ASSERT_EQ(infos.size(), 2u);
        // The block holds the first matching pixel, and its record is expected first: 4096 + 36 =
        // 4132 pixels.
        EXPECT_EQ(infos[0].pixelCount, 64 * 64 + 36);
        // Tile 0 lies wholly inside one component, so its labels are all equal and the tile must
        // still be stored as uniform.
        EXPECT_TRUE(labels.isTileUniform(0));
    }
}
