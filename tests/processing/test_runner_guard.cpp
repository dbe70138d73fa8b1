// The runner touches exactly the elements it is asked to: destinations and sources of odd sizes
// (1 x 1, one row, one column, 65 x 65, tiles partly outside), sources at offsets that leave the
// destination on any side, areas of several rectangles partly outside, with and without the
// outside fill, and the destination as its own source. The destination starts with a guard
// pattern; afterwards every element must hold the kernel's formula where the area meets the
// destination and every placed source, the outside value where the rest of the area meets the
// destination (when asked and something was processed), and the guard everywhere else.

#include "processing/BaseDataProcessing.h"
#include "processing/ProcessingRunner.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

uint8_t formula(uint8_t s1, uint8_t s2) { return uint8_t(s1 * 3 + s2 + 1); }

// d = 3 s1 + s2 + 1 (mod 256), 8-bit arguments; classify answers 0 (process the block).
class MarkKernel : public BaseDataProcessing
{
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    explicit MarkKernel(bool apart) : apart_(apart) {}
    int argumentType(int i) const override { return i >= 0 && i <= 2 ? ChannelU8 : 0; }
    bool processesTilesApart() const override { return apart_; }
    int classify(const void*, const void*) override { return 0; }
    void process(void* d, const void* s1, const void* s2, const ISize* size, int) override
    {
        auto* p = static_cast<uint8_t*>(d);
        auto* a = static_cast<const uint8_t*>(s1);
        auto* b = static_cast<const uint8_t*>(s2);
        for (int y = 0; y < size->height; ++y)
            for (int x = 0; x < size->width; ++x) {
                const int i = y * 64 + x;
                p[i] = formula(a[i], b[i]);
            }
        elements += long(size->width) * size->height;
    }
    std::atomic<long> elements{0};

private:
    bool apart_;
};

uint8_t guard(int x, int y) { return uint8_t(0xA5 ^ (x * 5 + y * 11)); }

DataChannel::ptr_t channelOf(int w, int h, unsigned seed, bool withGuard)
{
    DataChannel::ptr_t c(new DataChannel(ISize(w, h), ChannelU8));
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y) * w + x] = withGuard ? guard(x, y) : uint8_t(rng());
    setData(*c, c->rect(), v.data(), unsigned(w));
    if (!withGuard && w > 64 && h > 64) {
        const uint8_t u = 40;  // one shared uniform tile, so that classification runs
        c->fillRect(IRect(0, 0, 64, 64), &u);
    }
    return c;
}

std::vector<uint8_t> readAll(const DataChannel& c)
{
    std::vector<uint8_t> v(size_t(c.width()) * c.height());
    getData(c, c.rect(), v.data(), unsigned(c.width()));
    return v;
}

struct GuardCase
{
    const char* name;
    ISize dst, s1, s2;
    IPoint o1, o2;         // destination (x, y) meets source k at (x - ox, y - oy)
    std::vector<IRect> area;
    bool fillOutside;
    bool selfSource;       // source 1 is the destination itself (offset 0)
    bool apart;            // tiles may go to the job pool
};

bool covers(const IRect& r, int x, int y) { return x >= r.left && y >= r.top && x < r.right && y < r.bottom; }

class RunnerGuard : public ::testing::TestWithParam<GuardCase>
{
};

TEST_P(RunnerGuard, WritesExactlyTheAskedElements)
{
    const GuardCase& k = GetParam();
    DataChannel::ptr_t d = channelOf(k.dst.width, k.dst.height, 0, true);
    DataChannel::ptr_t s1 = k.selfSource ? d : channelOf(k.s1.width, k.s1.height, 1, false);
    DataChannel::ptr_t s2 = channelOf(k.s2.width, k.s2.height, 2, false);
    const ISize s1Size = k.selfSource ? k.dst : k.s1;
    const IPoint o1 = k.selfSource ? IPoint(0, 0) : k.o1;
    const std::vector<uint8_t> before = readAll(*d), a = readAll(*s1), b = readAll(*s2);

    ProcessingTarget t;
    t.channel = d.get();
    for (const IRect& r : k.area)
        t.area.add(r);
    t.fillOutside = k.fillOutside;
    t.outsideValue = 0x3C;
    MarkKernel kernel(k.apart);
    runProcessing3(kernel, t, {s1.get(), o1}, {s2.get(), k.o2});

    // The processed rectangle: the area's bounds met with the destination and both sources.
    IRect bounds;
    for (const IRect& r : k.area)
        bounds = bounds.isEmpty() ? r : bounds.united(r);
    const IRect processed = bounds.intersected(IRect(0, 0, k.dst.width, k.dst.height))
                                .intersected(IRect(o1.x, o1.y, o1.x + s1Size.width, o1.y + s1Size.height))
                                .intersected(IRect(k.o2.x, k.o2.y, k.o2.x + k.s2.width, k.o2.y + k.s2.height));
    const std::vector<uint8_t> got = readAll(*d);
    long inArea = 0;
    for (int y = 0; y < k.dst.height; ++y)
        for (int x = 0; x < k.dst.width; ++x) {
            bool asked = false;
            for (const IRect& r : k.area)
                asked = asked || covers(r, x, y);
            const size_t i = size_t(y) * k.dst.width + x;
            uint8_t want = before[i];
            if (asked && covers(processed, x, y)) {
                ++inArea;
                want = formula(a[size_t(y - o1.y) * s1Size.width + size_t(x - o1.x)],
                               b[size_t(y - k.o2.y) * k.s2.width + size_t(x - k.o2.x)]);
            } else if (asked && k.fillOutside && !processed.isEmpty()) {
                want = 0x3C;
            }
            ASSERT_EQ(int(got[i]), int(want)) << "at (" << x << ", " << y << ")"
                                              << (asked ? " in the area" : " outside the area");
        }
    EXPECT_LE(kernel.elements.load(), inArea) << "the kernel ran over elements nobody asked for";
    // The sources are not changed (unless the destination is one).
    if (!k.selfSource) {
        EXPECT_EQ(readAll(*s1), a);
    }
    EXPECT_EQ(readAll(*s2), b);
}

const GuardCase kCases[] = {
    {"OneElement", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {IRect(0, 0, 1, 1)}, true, false, false},
    {"OneElementSourceAway", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {1, 0}, {IRect(-5, -5, 5, 5)}, true, false, false},
    {"OneRowAgainstOneColumn", {130, 1}, {1, 130}, {130, 1}, {64, 0}, {0, 0}, {IRect(-3, -3, 200, 4)}, true, false, false},
    {"OneColumn", {1, 130}, {1, 130}, {3, 200}, {0, 1}, {-2, -65}, {IRect(0, 0, 1, 64), IRect(0, 70, 1, 300)}, false, false, false},
    {"SixtyFiveSquareShifted", {65, 65}, {65, 65}, {65, 65}, {1, 1}, {-1, -1}, {IRect(0, 0, 65, 65)}, true, false, false},
    {"SixtyFiveSquareNoFill", {65, 65}, {65, 65}, {65, 65}, {1, 1}, {-1, -1}, {IRect(0, 0, 65, 65)}, false, false, false},
    {"EdgeTilesAndSeveralRects", {200, 150}, {190, 170}, {250, 90}, {7, -13}, {-60, 33},
     {IRect(3, 2, 70, 90), IRect(100, 100, 260, 180), IRect(-20, 140, 15, 160)}, true, false, false},
    {"AlignedOffsetsWholeTiles", {256, 192}, {320, 192}, {256, 256}, {-64, 0}, {0, -64},
     {IRect(0, 0, 256, 192)}, false, false, false},
    {"DestinationIsSourceOne", {150, 140}, {150, 140}, {150, 140}, {0, 0}, {5, 9},
     {IRect(1, 1, 149, 139), IRect(140, 0, 150, 10)}, true, true, false},
    {"TilesApartOnThePool", {333, 270}, {340, 300}, {333, 270}, {-3, -5}, {0, 0},
     {IRect(0, 0, 333, 270)}, true, false, true},
    {"TilesApartWithHoles", {333, 270}, {333, 270}, {333, 270}, {0, 0}, {0, 0},
     {IRect(10, 10, 100, 100), IRect(130, 64, 333, 128), IRect(0, 200, 65, 270)}, true, false, true},
    {"AreaMissesASource", {100, 100}, {100, 100}, {10, 10}, {0, 0}, {200, 0}, {IRect(0, 0, 100, 100)}, true, false, false},
};

INSTANTIATE_TEST_SUITE_P(OddSizesAndOffsets, RunnerGuard, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GuardCase>& i) { return std::string(i.param.name); });

} // namespace
