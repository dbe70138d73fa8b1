// The kernel runners' walk: blocks cut at source tile boundaries, whole tiles as one row,
// classification results (keep, fill, share, convert), outside fill, progress, cancel, and the
// fatal type check.

#include "processing/BaseDataProcessing.h"
#include "processing/ProcessingRunner.h"
#include "storage/DataChannel.h"
#include "storage/UniformTileCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// A kernel of 8-bit arguments (types configurable) that records its calls. process() writes the
// number of the call (1, 2, …) into every element of its block.
class RecordingKernel : public BaseDataProcessing
{
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    // Argument 0 is the destination, so a kernel with n sources answers for arguments 0 to n.
    explicit RecordingKernel(int sources) : n(sources) {}

    int argumentType(int i) const override { return i >= 0 && i <= n ? types[i] : 0; }
    bool classifiesEveryTile() const override { return always; }
    // A null pointer stands for a source that is not uniform in the block; record turns the
    // pointers into flags and returns the preset result.
    int classify(const void* a, const void* b) override { return record({a, b}); }
    int classify(const void* a, const void* b, const void* c) override { return record({a, b, c}); }
    void process(void* d, const void*, const void*, const ISize* size, int tile) override { write(d, size, tile); }
    void process(void* d, const void*, const void*, const void*, const ISize* size, int tile) override
    {
        write(d, size, tile);
    }

    // Index 0 is the destination, the rest are the sources. Tests change an entry to drive
    // conversion or the type check; six entries limit n to 5.
    int types[6] = {ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8};
    int n;
    bool always = false;
    int result = 0;  // what classify answers
    // Called at the end of each process(), after the block is written, so that a test can act in
    // the middle of a run.
    std::function<void()> onProcess;
    std::vector<std::vector<bool>> classified;  // which sources were uniform, per classify call
    std::vector<ISize> sizes;
    std::vector<int> tiles;

private:
    // Shared by both classify overloads. The answer is the same for all blocks of a run, so a test
    // steers the runner through result alone.
    int record(std::initializer_list<const void*> u)
    {
        std::vector<bool> flags;
        for (const void* p : u)
            flags.push_back(p != nullptr);
        classified.push_back(flags);
        return result;
    }
    void write(void* d, const ISize* size, int tile)
    {
        // Recorded before the value is taken, so that sizes.size() is already the number of this
        // call and the first block gets 1, not 0.
        sizes.push_back(*size);
        tiles.push_back(tile);
        auto* p = static_cast<uint8_t*>(d);
        // Wraps after 255 calls on one kernel; the tests that compare values stay far below that.
        const uint8_t v = uint8_t(sizes.size());
        // Rows of a tile lie 64 elements apart, and d points to the first element of the block. A
        // whole tile arrives as 4096 x 1 and is then covered by the single row y = 0.
        for (int y = 0; y < size->height; ++y)
            for (int x = 0; x < size->width; ++x)
                p[y * 64 + x] = v;
        if (onProcess)
            onProcess();
    }
};

std::vector<uint8_t> read(const DataChannel& c)
{
    std::vector<uint8_t> v(size_t(c.width()) * c.height());
    // The last argument is the row stride in bytes, which equals the width because the elements
    // are 8-bit.
    getData(c, c.rect(), v.data(), unsigned(c.width()));
    return v;
}

// A channel whose tiles are not uniform: element (x, y) holds (x + 3y) mod 251 + 1.
DataChannel::ptr_t patterned(int w, int h)
{
    // Neighbouring elements differ and the added 1 keeps 0 out, so these tiles cannot be mistaken
    // for uniform ones or for the zero tile of an unwritten channel.
    DataChannel::ptr_t c(new DataChannel(ISize(w, h), ChannelU8));
    std::vector<uint8_t> v(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y) * w + x] = uint8_t((x + 3 * y) % 251 + 1);
    setData(*c, c->rect(), v.data(), unsigned(w));
    return c;
}

// Must stay the same formula as in patterned, since the tests use it to predict what such a
// channel holds.
uint8_t pattern(int x, int y)
{
    return uint8_t((x + 3 * y) % 251 + 1);
}

// Leaves the outside fill at its default; tests that need it set it on the returned target.
ProcessingTarget target(DataChannel& c, const IRect& r)
{
    ProcessingTarget t;
    t.channel = &c;
    t.area = RectRegion(r);
    return t;
}

} // namespace

TEST(KernelRunner, EmptyAreaReturnsAfterTheDestinationCheck)
{
    auto d = patterned(128, 64);
    auto s = patterned(128, 64);
    RecordingKernel k(2);
    ProgressData p;
    // A marker value: finding 77 afterwards shows that the runner returned before it set a step
    // count of its own.
    p.SetStepCount(77);
    ProcessingTarget t;
    t.channel = d.get();
    runProcessing3(k, t, {s.get(), {}}, {s.get(), {}}, &p);
    EXPECT_TRUE(k.classified.empty());
    EXPECT_TRUE(k.sizes.empty());
    EXPECT_EQ(p.stepCount(), 77);
}

TEST(KernelRunner, AreaOutsideWritesNothingEvenWithOutsideFill)
{
    auto d = patterned(128, 64);
    auto s = patterned(128, 64);
    const auto before = read(*d);
    RecordingKernel k(2);
    // Starts at x = 200, beyond the 128 columns of the destination.
    ProcessingTarget t = target(*d, IRect(200, 0, 260, 10));
    t.fillOutside = true;
    t.outsideValue = 9;
    runProcessing3(k, t, {s.get(), {}}, {s.get(), {}});
    // Inside the destination but not under a placed source.
    ProcessingTarget t2 = target(*d, IRect(0, 0, 50, 50));
    t2.fillOutside = true;
    // Source 2 starts at x = 1000, so no element has both sources. Nothing is processed, and then
    // the outside fill is skipped too.
    runProcessing3(k, t2, {s.get(), {}}, {s.get(), IPoint(1000, 0)});
    EXPECT_TRUE(k.sizes.empty());
    EXPECT_EQ(read(*d), before);
}

TEST(KernelRunner, OffsetSourceCutsTilesAtItsBoundaries)
{
    auto d = patterned(128, 64);
    auto s1 = patterned(128, 64);
    auto s2 = patterned(128, 64);
    RecordingKernel k(2);
    ProcessingTarget t = target(*d, IRect(0, 0, 128, 64));
    t.fillOutside = true;
    t.outsideValue = 200;
    ProgressData p;
    // Source 2 covers the destination from x = 10, and its first inner tile boundary lands at 10 +
    // 64 = 74. Tile 0 keeps columns 10 to 63 (54 wide); tile 1 is cut into 64 to 73 (10 wide) and
    // 74 to 127 (54 wide).
    runProcessing3(k, t, {s1.get(), {}}, {s2.get(), IPoint(10, 0)}, &p);
    ASSERT_EQ(k.sizes.size(), 3u);
    EXPECT_EQ(k.sizes[0], ISize(54, 64));
    EXPECT_EQ(k.sizes[1], ISize(10, 64));
    EXPECT_EQ(k.sizes[2], ISize(54, 64));
    EXPECT_EQ(k.tiles, (std::vector<int>{0, 1, 1}));
    // Progress counts destination tiles, not blocks: two steps although process ran three times.
    EXPECT_EQ(p.stepCount(), 2);
    EXPECT_EQ(p.doneCount(), 2);
    const auto v = read(*d);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            // Columns without source 2 hold the outside value; the others hold the number of the
            // call that wrote them.
            const uint8_t want = x < 10 ? 200 : x < 64 ? 1 : x < 74 ? 2 : 3;
            ASSERT_EQ(v[size_t(y) * 128 + x], want) << x << "," << y;
        }
}

TEST(KernelRunner, AlignedOffsetsGiveWholeTilesAsOneRow)
{
    auto d = patterned(256, 128);
    auto s1 = patterned(320, 128);
    auto s2 = patterned(256, 256);
    RecordingKernel k(2);
    // Both offsets are multiples of 64, and the sources are one tile larger on the shifted side,
    // so the whole destination stays covered. No tile needs a cut, and its 64 x 64 elements can be
    // handed over as one run of 4096.
    runProcessing3(k, target(*d, IRect(0, 0, 256, 128)), {s1.get(), IPoint(-64, 0)}, {s2.get(), IPoint(0, -64)});
    ASSERT_EQ(k.sizes.size(), 8u);
    for (const ISize& s : k.sizes)
        EXPECT_EQ(s, ISize(4096, 1));
    EXPECT_EQ(k.tiles, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(KernelRunner, ProgressCountsTheTilesEachMemberTouches)
{
    auto d = patterned(200, 100);
    auto s = patterned(200, 100);
    RecordingKernel k(2);
    ProgressData p;
    // Columns 10 to 69 touch tiles 0 and 1, giving widths of 54 and 6. The steps count these two
    // tiles, not all tiles of the channel.
    runProcessing3(k, target(*d, IRect(10, 10, 70, 20)), {s.get(), {}}, {s.get(), {}}, &p);
    EXPECT_EQ(p.stepCount(), 2);
    EXPECT_EQ(p.doneCount(), 2);
    ASSERT_EQ(k.sizes.size(), 2u);
    EXPECT_EQ(k.sizes[0], ISize(54, 10));
    EXPECT_EQ(k.sizes[1], ISize(6, 10));
}

TEST(KernelRunner, ClassifyOnlyWhereASourceIsUniformOrAlways)
{
    auto d = patterned(128, 64);
    auto s1 = patterned(128, 64);
    DataChannel::ptr_t s2(new DataChannel(ISize(128, 64), ChannelU8));
    const uint8_t v = 40;
    s2->fillRect(IRect(64, 0, 128, 64), &v);  // tile 1 uniform, tile 0 the zero tile
    auto s3 = patterned(128, 64);
    RecordingKernel k(2);
    // Neither source has a uniform tile and always is off, so the kernel must not be asked at all.
    runProcessing3(k, target(*d, d->rect()), {s1.get(), {}}, {s3.get(), {}});
    EXPECT_TRUE(k.classified.empty());
    k.always = true;
    runProcessing3(k, target(*d, d->rect()), {s1.get(), {}}, {s3.get(), {}});
    EXPECT_EQ(k.classified.size(), 2u);
    k.always = false;
    // Drops the records of the previous run, so that the next count covers one run.
    k.classified.clear();
    // Both the filled tile and the untouched zero tile count as uniform, hence two calls in which
    // the second flag is set.
    runProcessing3(k, target(*d, d->rect()), {s1.get(), {}}, {s2.get(), {}});
    ASSERT_EQ(k.classified.size(), 2u);
    EXPECT_EQ(k.classified[0], (std::vector<bool>{false, true}));
    EXPECT_EQ(k.classified[1], (std::vector<bool>{false, true}));
}

TEST(KernelRunner, ResultOneSharesASameTypedTile)
{
    auto d = patterned(128, 64);
    auto s1 = patterned(128, 64);
    // Never written, so its tiles are the uniform zero tile. This is what makes the runner call
    // classify and see the preset result.
    DataChannel::ptr_t s2(new DataChannel(ISize(128, 64), ChannelU8));
    RecordingKernel k(2);
    k.result = 1;
    runProcessing3(k, target(*d, d->rect()), {s1.get(), {}}, {s2.get(), {}});
    EXPECT_TRUE(k.sizes.empty());
    // Compares tile addresses, not contents: the destination must refer to the very tile of source
    // 1 instead of a copy.
    EXPECT_EQ(d->tileAt(0), s1->tileAt(0));
    EXPECT_EQ(d->tileAt(1), s1->tileAt(1));
    // The destination as its own source at offset (0, 0): the tile keeps its content.
    auto same = patterned(128, 64);
    const auto before = read(*same);
    runProcessing3(k, target(*same, same->rect()), {same.get(), {}}, {s2.get(), {}});
    EXPECT_EQ(read(*same), before);
}

TEST(KernelRunner, ResultOfAnotherTypeIsConverted)
{
    DataChannel::ptr_t d(new DataChannel(ISize(100, 70), ChannelU16));
    auto s1 = patterned(100, 70);
    DataChannel::ptr_t s2(new DataChannel(ISize(100, 70), ChannelU8));
    RecordingKernel k(2);
    // Has to match the 16-bit destination, otherwise the type check would end the run.
    k.types[0] = ChannelU16;
    k.result = 1;
    // The area starts at (3, 5), so tiles are covered in part and cannot be replaced as a whole;
    // elements left of and above it must stay 0.
    runProcessing3(k, target(*d, IRect(3, 5, 100, 70)), {s1.get(), {}}, {s2.get(), {}});
    std::vector<uint16_t> v(100 * 70);
    // The stride is in bytes: 100 elements of 2 bytes.
    getData(*d, d->rect(), v.data(), 200);
    // Widening multiplies by 257, which maps 255 to 65535 and, at (3, 5), the pattern value 19 to
    // 4883.
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(v[size_t(y) * 100 + x], (x >= 3 && y >= 5) ? pattern(x, y) * 257 : 0) << x << "," << y;
    // A uniform source tile of another type fills with its converted value.
    k.result = 2;
    const uint8_t u = 3;
    s2->fillRect(s2->rect(), &u);
    runProcessing3(k, target(*d, d->rect()), {s1.get(), {}}, {s2.get(), {}});
    uint16_t value = 0;
    EXPECT_TRUE(d->isUniformAll(&value));
    EXPECT_EQ(value, 3 * 257);
}

TEST(KernelRunner, ResultMinusOneFillsTheBlock)
{
    auto d = patterned(128, 64);
    auto s1 = patterned(128, 64);
    DataChannel::ptr_t s2(new DataChannel(ISize(128, 64), ChannelU8));
    RecordingKernel k(2);
    k.result = -1;
    runProcessing3(k, target(*d, IRect(0, 0, 64, 64)), {s1.get(), {}}, {s2.get(), {}});
    // For result -1 the runner has process compute one element and spreads it over the block, so a
    // single 1 x 1 call serves the 64 x 64 tile.
    ASSERT_EQ(k.sizes.size(), 1u);
    EXPECT_EQ(k.sizes[0], ISize(1, 1));
    const uint8_t one = 1;
    // A fill of a whole tile must end in the cache's shared tile for the value 1, the number of
    // the first call.
    EXPECT_EQ(d->tileAt(0), UniformTileCache::instance().uniformTile(1, &one).get());
    // On part of a tile only that part is filled.
    runProcessing3(k, target(*d, IRect(70, 10, 80, 20)), {s1.get(), {}}, {s2.get(), {}});
    const auto v = read(*d);
    for (int y = 0; y < 64; ++y)
        for (int x = 64; x < 128; ++x)
            ASSERT_EQ(v[size_t(y) * 128 + x], (x >= 70 && x < 80 && y >= 10 && y < 20) ? 2 : pattern(x, y));
}

TEST(KernelRunner, ResultMinusTwoKeepsTheDestination)
{
    auto d = patterned(128, 64);
    const auto before = read(*d);
    auto s1 = patterned(128, 64);
    DataChannel::ptr_t s2(new DataChannel(ISize(128, 64), ChannelU8));
    RecordingKernel k(2);
    k.result = -2;
    runProcessing3(k, target(*d, d->rect()), {s1.get(), {}}, {s2.get(), {}});
    EXPECT_TRUE(k.sizes.empty());
    EXPECT_EQ(read(*d), before);
}

TEST(KernelRunner, FourArgumentRunnerSplitsForThreeSources)
{
    auto d = patterned(128, 128);
    auto s = patterned(200, 200);
    RecordingKernel k(3);
    // Source 2 cuts tile 0 at x = 64 - 10 = 54 and source 3 cuts it at y = 64 - 20 = 44. The four
    // pieces are 54 x 44, 10 x 44, 54 x 20 and 10 x 20, and four tiles make 16.
    runProcessing4(k, target(*d, d->rect()), {s.get(), {}}, {s.get(), IPoint(-10, 0)}, {s.get(), IPoint(0, -20)});
    // Each tile is cut once vertically (source 2) and once horizontally (source 3).
    ASSERT_EQ(k.sizes.size(), 16u);
    int area = 0;
    for (const ISize& z : k.sizes)
        area += z.width * z.height;
    // Together with the count, this catches pieces that are lost or that overlap.
    EXPECT_EQ(area, 128 * 128);
    EXPECT_EQ(k.sizes[0], ISize(54, 44));
    EXPECT_EQ(k.sizes[1], ISize(10, 44));
    EXPECT_EQ(k.sizes[2], ISize(54, 20));
}

TEST(KernelRunner, CancelBeforeTheRunSkipsEverything)
{
    auto d = patterned(64, 64);
    RecordingKernel k(2);
    k.types[0] = ChannelF32;  // would be fatal if checked
    ProgressData p;
    p.Cancel();
    runProcessing3(k, target(*d, d->rect()), {d.get(), {}}, {d.get(), {}}, &p);
    EXPECT_TRUE(k.sizes.empty());
}

TEST(KernelRunner, CancelDuringTheRunStopsAfterTheTile)
{
    auto d = patterned(256, 64);
    const auto before = read(*d);
    auto s = patterned(200, 64);
    RecordingKernel k(2);
    ProgressData p;
    // Cancels from inside the first block, so the tile being processed still completes and is
    // counted.
    k.onProcess = [&] { p.Cancel(); };
    ProcessingTarget t = target(*d, d->rect());
    t.fillOutside = true;
    t.outsideValue = 99;
    runProcessing3(k, t, {s.get(), {}}, {s.get(), {}}, &p);
    ASSERT_EQ(k.sizes.size(), 1u);
    EXPECT_EQ(p.doneCount(), 1);
    const auto v = read(*d);
    // The range includes columns 200 to 255, which the source does not reach: after a cancel the
    // outside fill must not run either.
    for (int y = 0; y < 64; ++y)
        for (int x = 64; x < 256; ++x)
            ASSERT_EQ(v[size_t(y) * 256 + x], before[size_t(y) * 256 + x]);
}

TEST(KernelRunner, SplitWalksSourceTileBoundariesBandByBand)
{
    const IRect clip(0, 0, 200, 200);
    // parts holds the clip moved into the coordinates of each source, and steps the matching shift
    // from destination to source: destination x = 10 is x = 0 in source 1.
    const IRect parts[2] = {clip.translated(-10, -20), clip.translated(0, -5)};
    const IPoint steps[2] = {IPoint(-10, -20), IPoint(0, -5)};
    IRect list[MaxTilePieces];
    int count = 0;
    splitToSourceTiles(IRect(0, 0, 64, 64), list, count, clip, parts, steps, 2);
    // Vertical cut at x = 10 (source 1), horizontal cuts at y = 20 (source 1) and y = 5 (source 2).
    ASSERT_EQ(count, 6);
    // Pieces come band by band from the top, left to right within a band. The cut at y = 5 comes
    // from source 2 but splits both columns.
    EXPECT_EQ(list[0], IRect(0, 0, 10, 5));
    EXPECT_EQ(list[1], IRect(10, 0, 64, 5));
    EXPECT_EQ(list[2], IRect(0, 5, 10, 20));
    EXPECT_EQ(list[3], IRect(10, 5, 64, 20));
    EXPECT_EQ(list[4], IRect(0, 20, 10, 64));
    EXPECT_EQ(list[5], IRect(10, 20, 64, 64));
    count = 0;
    // A rectangle of zero width still yields one piece, itself empty, so a count above 0 does not
    // mean that there is something to process.
    splitToSourceTiles(IRect(5, 5, 5, 9), list, count, clip, parts, steps, 2);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(list[0].isEmpty());
}

using KernelRunnerDeathTest = ::testing::Test;

TEST(KernelRunnerDeathTest, DestinationOfAnotherTypeIsFatal)
{
    // In this style the child process runs the test binary anew instead of continuing from a fork,
    // which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto d = patterned(64, 64);
    RecordingKernel k(2);
    k.types[0] = ChannelU16;
    // The pattern is a regular expression, hence the escaped parentheses. Argument 0 is the
    // destination: the channel is 8-bit (printed as -1) while the kernel asks for 16-bit (-2).
    EXPECT_DEATH(runProcessing3(k, target(*d, d->rect()), {d.get(), {}}, {d.get(), {}}),
                 "Different type of argument0 \\( DataChannel: -1, Function: -2 \\)");
}

TEST(KernelRunnerDeathTest, SourceOfAnotherTypeIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto d = patterned(64, 64);
    DataChannel::ptr_t f(new DataChannel(ISize(64, 64), ChannelF32));
    RecordingKernel k(2);
    // The destination and source 1 match their types, so the check gets as far as argument 2,
    // where a float channel (-3) meets an 8-bit argument (-1).
    EXPECT_DEATH(runProcessing3(k, target(*d, d->rect()), {d.get(), {}}, {f.get(), {}}),
                 "Different type of argument2 \\( DataChannel: -3, Function: -1 \\)");
}
