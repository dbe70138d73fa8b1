// The runners' tiles side by side on the job pool: the bytes are those of the walk in order (a
// wrapper that allows no threads runs the same kernel one tile after another) for the blend,
// invert and a kernel whose classify leaves state for process, over regions of many tiles with
// uniform and shared tiles, offset sources and the destination as its own source; which runs
// take threads; progress counted once per tile, never going back; a cancel seen between tiles.

#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "processing/BaseDataProcessing.h"
#include "processing/DataProcessing_blend.h"
#include "processing/InvertProcessing.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int W = 1000, H = 700;  // 16 x 11 tiles, the last column 40 wide, the last row 60 high

// The same kernel with threads refused: the runner walks its tiles in order on this thread.
class InOrder : public BaseDataProcessing
{
public:
    explicit InOrder(BaseDataProcessing& k) : k_(k) {}
    int argumentType(int i) const override { return k_.argumentType(i); }
    bool classifiesEveryTile() const override { return k_.classifiesEveryTile(); }
    int classify(const void* a, const void* b, const void* c, const void* d, const void* e) override
    {
        return k_.classify(a, b, c, d, e);
    }
    int classify(const void* a, const void* b, const void* c, const void* d) override { return k_.classify(a, b, c, d); }
    int classify(const void* a, const void* b, const void* c) override { return k_.classify(a, b, c); }
    int classify(const void* a, const void* b) override { return k_.classify(a, b); }
    int classify(const void* a) override { return k_.classify(a); }
    void process(void* d, const void* a, const void* b, const void* c, const void* e, const void* f, const ISize* s,
                 int t) override
    {
        k_.process(d, a, b, c, e, f, s, t);
    }
    void process(void* d, const void* a, const void* b, const void* c, const void* e, const ISize* s, int t) override
    {
        k_.process(d, a, b, c, e, s, t);
    }
    void process(void* d, const void* a, const void* b, const void* c, const ISize* s, int t) override
    {
        k_.process(d, a, b, c, s, t);
    }
    void process(void* d, const void* a, const void* b, const ISize* s, int t) override { k_.process(d, a, b, s, t); }
    void process(void* d, const void* a, const ISize* s, int t) override { k_.process(d, a, s, t); }

private:
    BaseDataProcessing& k_;
};

// Two 8-bit sources; classify leaves the first source's uniform value (or 7) for the next process
// call, which writes s1 + s2 + that value and resets it, as the blend kernels keep their case.
// Copies for threads are counted.
class StateKernel : public BaseDataProcessing
{
public:
    explicit StateKernel(std::atomic<int>& copies) : copies_(copies) {}
    int argumentType(int i) const override { return i >= 0 && i <= 2 ? ChannelU8 : 0; }
    ptr_t copyForThread() const override
    {
        ++copies_;
        return ptr_t(new StateKernel(*this));
    }
    using BaseDataProcessing::classify;
    int classify(const void* u1, const void*) override
    {
        mode_ = u1 ? *static_cast<const uint8_t*>(u1) : 7;
        return 0;
    }
    using BaseDataProcessing::process;
    void process(void* dst, const void* s1, const void* s2, const ISize* size, int) override
    {
        auto* d = static_cast<uint8_t*>(dst);
        const auto* a = static_cast<const uint8_t*>(s1);
        const auto* b = static_cast<const uint8_t*>(s2);
        for (int y = 0; y < size->height; ++y)
            for (int x = 0; x < size->width; ++x) {
                const size_t i = size_t(y) * 64 + size_t(x);
                d[i] = uint8_t(a[i] + b[i] + mode_);
            }
        mode_ = 0;
    }

private:
    std::atomic<int>& copies_;
    int mode_ = 0;
};

// Element (x, y) of a channel of the given type and seed; tiles whose number is 3 or 4 mod 5 are
// uniform (0 and a mid value), the others random.
DataChannel::ptr_t channel(int type, unsigned seed, int w = W, int h = H)
{
    DataChannel::ptr_t c(new DataChannel(ISize(w, h), type));
    std::mt19937 rng(seed);
    const size_t size = size_t(c->elementSize());
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * size);
    if (type == ChannelF32) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < bytes.size(); i += 4) {
            const float f = unit(rng);
            std::memcpy(&bytes[i], &f, 4);
        }
    } else {
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
    }
    setData(*c, c->rect(), bytes.data(), unsigned(size_t(w) * size));
    const uint8_t zero[4] = {}, mid[4] = {0x40, 0x60, 0x20, 0x3f};
    const int tilesX = (w + 63) / 64;
    for (int n = 0; n < tilesX * ((h + 63) / 64); ++n)
        if (n % 5 >= 3)
            c->fillTile(n, n % 5 == 3 ? zero : mid);
    return c;
}

std::vector<uint8_t> bytesOf(const DataChannel& c)
{
    std::vector<uint8_t> v(size_t(c.width()) * size_t(c.height()) * size_t(c.elementSize()));
    getData(c, c.rect(), v.data(), unsigned(size_t(c.width()) * size_t(c.elementSize())));
    return v;
}

// Members whose tiles meet: rows 40..63 belong to two of them, a column strip to another.
RectRegion manyTiles()
{
    RectRegion r;
    r.add(IRect(3, 5, 990, 40));
    r.add(IRect(0, 40, 1000, 520));
    r.add(IRect(100, 520, 170, 700));
    r.add(IRect(300, 560, 1000, 700));
    return r;
}

ProcessingTarget target(DataChannel* c, const RectRegion& area)
{
    ProcessingTarget t;
    t.channel = c;
    t.area = area;
    t.fillOutside = true;
    t.outsideValue = 5;
    return t;
}

// One scene: fresh channels from fixed seeds, the run of kernel k over them; the destination's bytes.
using Scene = std::function<std::vector<uint8_t>(BaseDataProcessing& k)>;

struct Case
{
    const char* name;
    std::function<BaseDataProcessing::ptr_t()> make;
    Scene scene;
};

BaseDataProcessing::ptr_t blend(int dst, int x, int a, float opacity)
{
    BaseDataProcessing::ptr_t k = createBlendProcessing(dst, x, x, a);
    k->setOpacity(opacity);
    return k;
}

// The blend in place (x1 the destination), the layer and mask at offsets off the tile grid.
std::vector<uint8_t> blendInPlace(BaseDataProcessing& k, int x, int a)
{
    auto d = channel(x, 1), a1 = channel(x, 2), x2 = channel(x, 3), a2 = channel(a, 4);
    runProcessing5(k, target(d.get(), manyTiles()), {d.get(), {}}, {a1.get(), {}}, {x2.get(), IPoint(13, -7)},
                   {a2.get(), IPoint(-30, 41)});
    return bytesOf(*d);
}

// Into a destination that shares every tile with x1 (written copy on write), x1 read beside it.
std::vector<uint8_t> blendIntoSharedCopy(BaseDataProcessing& k, int x, int a)
{
    auto x1 = channel(x, 11), a1 = channel(x, 12), x2 = channel(x, 13), a2 = channel(a, 14);
    DataChannel::ptr_t d(new DataChannel(*x1));
    runProcessing5(k, target(d.get(), manyTiles()), {x1.get(), {}}, {a1.get(), {}}, {x2.get(), {}},
                   {a2.get(), IPoint(64, 0)});
    const auto x1Before = bytesOf(*channel(x, 11));
    EXPECT_EQ(bytesOf(*x1), x1Before) << "the shared source was written";
    return bytesOf(*d);
}

std::vector<uint8_t> invertInto(BaseDataProcessing& k, int dst, int src)
{
    auto s = channel(src, 21), d = channel(dst, 22);
    runProcessing2(k, target(d.get(), manyTiles()), {s.get(), IPoint(-3, 2)});
    return bytesOf(*d);
}

std::vector<uint8_t> invertInPlace(BaseDataProcessing& k)
{
    auto d = channel(ChannelU8, 23);
    runProcessing2(k, target(d.get(), manyTiles()), {d.get(), {}});
    return bytesOf(*d);
}

std::vector<uint8_t> stateRun(BaseDataProcessing& k)
{
    auto d = channel(ChannelU8, 31), b = channel(ChannelU8, 32);
    runProcessing3(k, target(d.get(), manyTiles()), {d.get(), {}}, {b.get(), IPoint(70, 3)});
    return bytesOf(*d);
}

std::atomic<int> stateCopies{0};

} // namespace

TEST(KernelRunnerThreads, TilesSideBySideGiveTheBytesOfTheWalkInOrder)
{
    const Case cases[] = {
        {"blend u8 in place, opacity 0.6", [] { return blend(ChannelU8, ChannelU8, ChannelU8, 0.6f); },
         [](BaseDataProcessing& k) { return blendInPlace(k, ChannelU8, ChannelU8); }},
        {"blend u8 in place, full opacity", [] { return blend(ChannelU8, ChannelU8, ChannelU8, 1.0f); },
         [](BaseDataProcessing& k) { return blendInPlace(k, ChannelU8, ChannelU8); }},
        {"blend u16 with u8 mask into a shared copy", [] { return blend(ChannelU16, ChannelU16, ChannelU8, 0.35f); },
         [](BaseDataProcessing& k) { return blendIntoSharedCopy(k, ChannelU16, ChannelU8); }},
        {"blend f32 into a shared copy", [] { return blend(ChannelF32, ChannelF32, ChannelF32, 0.8f); },
         [](BaseDataProcessing& k) { return blendIntoSharedCopy(k, ChannelF32, ChannelF32); }},
        {"invert u8 into u16, source off the grid", [] { return createInvertProcessing(ChannelU16, ChannelU8); },
         [](BaseDataProcessing& k) { return invertInto(k, ChannelU16, ChannelU8); }},
        {"invert u8 in place", [] { return createInvertProcessing(ChannelU8, ChannelU8); },
         [](BaseDataProcessing& k) { return invertInPlace(k); }},
        {"state left by classify, in place",
         [] { return BaseDataProcessing::ptr_t(new StateKernel(stateCopies)); },
         [](BaseDataProcessing& k) { return stateRun(k); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BaseDataProcessing::ptr_t inOrderKernel = c.make();
        InOrder inOrder(*inOrderKernel);
        const std::vector<uint8_t> expected = c.scene(inOrder);
        for (int round = 0; round < 3; ++round) {
            const BaseDataProcessing::ptr_t k = c.make();
            const std::vector<uint8_t> got = c.scene(*k);
            ASSERT_EQ(got.size(), expected.size());
            ASSERT_EQ(std::memcmp(got.data(), expected.data(), got.size()), 0) << "round " << round;
        }
    }
    // The threads had copies of the kernel that keeps state.
    EXPECT_GT(stateCopies.load(), 0);
}

TEST(KernelRunnerThreads, SmallAreasAndSourcesReadingOtherDestinationTilesStayOnOneThread)
{
    std::atomic<int> copies{0};
    StateKernel k(copies);
    auto d = channel(ChannelU8, 41), b = channel(ChannelU8, 42);
    // Fifteen tiles: below the share of two threads.
    runProcessing3(k, target(d.get(), RectRegion(IRect(0, 0, 320, 192))), {d.get(), {}}, {b.get(), {}});
    EXPECT_EQ(copies.load(), 0);
    // The destination read one tile to the left: the order of the walk decides what is read.
    auto e = channel(ChannelU8, 43);
    auto expectedChannel = channel(ChannelU8, 43);
    StateKernel inOrderKernel(copies);
    InOrder inOrder(inOrderKernel);
    runProcessing3(inOrder, target(expectedChannel.get(), manyTiles()), {expectedChannel.get(), IPoint(64, 0)},
                   {b.get(), {}});
    runProcessing3(k, target(e.get(), manyTiles()), {e.get(), IPoint(64, 0)}, {b.get(), {}});
    EXPECT_EQ(copies.load(), 0);
    EXPECT_EQ(bytesOf(*e), bytesOf(*expectedChannel));
    // Many tiles of independent sources: copies for the threads.
    runProcessing3(k, target(d.get(), manyTiles()), {d.get(), {}}, {b.get(), {}});
    EXPECT_GT(copies.load(), 0);
}

namespace {

// An 8-bit copy that allows threads and counts its calls; onProcess runs after each.
class CountingCopy : public BaseDataProcessing
{
public:
    int argumentType(int i) const override { return i == 0 || i == 1 ? ChannelU8 : 0; }
    bool processesTilesApart() const override { return true; }
    using BaseDataProcessing::process;
    void process(void* dst, const void*, const ISize* size, int) override
    {
        auto* d = static_cast<uint8_t*>(dst);
        for (int y = 0; y < size->height; ++y)
            std::memset(d + size_t(y) * 64, 200, size_t(size->width));
        const int n = ++calls;
        if (onProcess)
            onProcess(n);
    }
    std::atomic<int> calls{0};
    std::function<void(int)> onProcess;
};

int tilesOf(const RectRegion& r)
{
    int n = 0;
    for (const IRect& m : r)
        n += ((m.right + 63) / 64 - m.left / 64) * ((m.bottom + 63) / 64 - m.top / 64);
    return n;
}

} // namespace

TEST(KernelRunnerThreads, ProgressCountsEveryTileOnceAndNeverGoesBack)
{
    auto d = channel(ChannelU8, 51, 4096, 2048), s = channel(ChannelU8, 52, 4096, 2048);
    RectRegion area;
    area.add(IRect(0, 0, 4096, 1000));
    area.add(IRect(10, 1000, 4000, 2048));
    ProgressData p;
    std::atomic<bool> done{false}, backwards{false};
    std::thread watcher([&] {
        double last = 0;
        while (!done.load()) {
            const double v = p.value();
            if (v < last)
                backwards = true;
            last = std::max(last, v);
        }
    });
    CountingCopy k;
    runProcessing2(k, target(d.get(), area), {s.get(), {}}, &p);
    done = true;
    watcher.join();
    EXPECT_FALSE(backwards.load());
    EXPECT_EQ(p.stepCount(), tilesOf(area));
    EXPECT_EQ(p.doneCount(), tilesOf(area));
    EXPECT_EQ(k.calls.load(), tilesOf(area));
}

TEST(KernelRunnerThreads, CancelStopsEveryThreadBeforeItsNextTile)
{
    // The source ends at row 1990: rows 1990 to 1999 of the area are outside, filled only at the end.
    DataChannel::ptr_t d(new DataChannel(ISize(2048, 2048), ChannelU8));
    const uint8_t zero = 0;
    d->fillRect(d->rect(), &zero);
    auto s = channel(ChannelU8, 62, 2048, 1990);
    ProgressData p;
    CountingCopy k;
    k.onProcess = [&p](int n) {
        if (n == 3)
            p.Cancel();
    };
    ProcessingTarget t = target(d.get(), RectRegion(IRect(0, 0, 2048, 2000)));
    runProcessing2(k, t, {s.get(), {}}, &p);
    // Three calls before the cancel, at most one more tile on each other thread.
    EXPECT_LE(k.calls.load(), 3 + JobsPool::kMaxThreads);
    EXPECT_EQ(p.doneCount(), k.calls.load());
    // Each tile is whole or untouched, and the outside fill did not run.
    const auto after = bytesOf(*d);
    int written = 0;
    for (int ty = 0; ty < 32; ++ty)
        for (int tx = 0; tx < 32; ++tx) {
            int changed = 0;
            const int rows = ty == 31 ? 1990 - 31 * 64 : 64;
            for (int y = ty * 64; y < ty * 64 + rows; ++y)
                for (int x = tx * 64; x < tx * 64 + 64; ++x)
                    changed += after[size_t(y) * 2048 + size_t(x)] == 200 ? 1 : 0;
            ASSERT_TRUE(changed == 0 || changed == 64 * rows) << tx << ", " << ty;
            written += changed ? 1 : 0;
        }
    EXPECT_EQ(written, k.calls.load());
    for (int y = 1990; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x)
            ASSERT_EQ(after[size_t(y) * 2048 + size_t(x)], 0);
}
