// Dissolve and invert kernels and the two-argument runner: dissolve thresholds at hand-checked
// positions, reproducibility and coverage against the opacity, the tile shortcuts; invert values,
// SSE2 == scalar for every type pair; the runner's placement, fill outside, piece sizes,
// cancellation and type check.

#include "kernel_test_support.h"

#include "processing/Dissolve.h"
#include "processing/InvertProcessing.h"
#include "processing/InvertSSE2.h"
#include "processing/ProcessingRunner.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// The whole destination as the update area, nothing filled outside.
ProcessingTarget wholeTarget(DataChannel& dst)
{
    // The target keeps a plain pointer to the channel, so the channel has to outlive it.
    ProcessingTarget t;
    t.channel = &dst;
    t.area = RectRegion(dst.rect());
    return t;
}

// Reads the channel into one packed vector, row after row with no padding, so element (x, y) is at
// y * width + x. T has to be the channel's own sample type, since the row step is counted in T.
template <typename T> std::vector<T> readAll(const DataChannel& c)
{
    std::vector<T> v(size_t(c.width()) * c.height());
    getData(c, c.rect(), v.data(), unsigned(c.width() * sizeof(T)));
    return v;
}

// The vector must hold w * h samples of the type that the code names; nothing here checks either.
template <typename T> DataChannel::ptr_t makeChannel(int w, int h, int type, const std::vector<T>& v)
{
    DataChannel::ptr_t c = new DataChannel(ISize(w, h), type);
    setData(*c, c->rect(), v.data(), unsigned(w * sizeof(T)));
    return c;
}

// The opacity is kept in the type of the source, the second template argument: 0.5 is 127.5 in 8
// bits and 32767.5 in 16, both rounded up. The typed value is limited to the range 0 to 1, while
// the plain opacity field keeps the 1.7 it was given. Once the typed value is 0, the kernel asks
// to classify every tile.
TEST(Dissolve, TypedOpacity)
{
    DataProcessing_alpha_dissolve<ChannelU8, ChannelU8> k8;
    DataProcessing_alpha_dissolve<ChannelU8, ChannelU16> k16;
    DataProcessing_alpha_dissolve<ChannelU8, ChannelF32> kf;
    k8.setOpacity(0.5f), k16.setOpacity(0.5f), kf.setOpacity(0.5f);
    EXPECT_EQ(k8.typedOpacity, 128);
    EXPECT_EQ(k16.typedOpacity, 32768);
    EXPECT_EQ(kf.typedOpacity, 0.5f);
    k8.setOpacity(1.7f), k16.setOpacity(1.7f), kf.setOpacity(1.7f);
    EXPECT_EQ(k8.typedOpacity, 255);
    EXPECT_EQ(k16.typedOpacity, 65535);
    EXPECT_EQ(kf.typedOpacity, 1.0f);
    EXPECT_EQ(k8.opacity, 1.7f);
    EXPECT_FALSE(k8.classifiesEveryTile());
    k8.setOpacity(-0.2f);
    EXPECT_EQ(k8.typedOpacity, 0);
    EXPECT_TRUE(k8.classifiesEveryTile());
}

// The threshold depends on the element's position, the block height, the last argument of process
// and the seed. The three tables change the height and that last argument in turn, so a change to
// the formula that alters existing patterns fails here.
TEST(Dissolve, Thresholds)
{
    const uint16_t tall[] = {64512, 32960, 6552, 1780};
    const uint16_t row[] = {55198, 21972, 38710, 39672};
    const uint16_t tile5[] = {6676, 11712, 37350, 24191};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(dissolveThreshold(x, 64, 0, 1), tall[x]);
        EXPECT_EQ(dissolveThreshold(x, 1, 0, 1), row[x]);
        EXPECT_EQ(dissolveThreshold(x, 64, 5, 1), tile5[x]);
    }
    // Through the kernel: 128 at full opacity scales to 32896.
    DataProcessing_alpha_dissolve<ChannelU8, ChannelU8> k;
    // The scaled source is 128 * 257 = 32896. Against the first table, 64512 and 32960 lie above
    // it and give 0, while 6552 and 1780 lie below it and give 255. The kernel's seed is left at
    // its default, which has to match the 1 used in the tables.
    k.setOpacity(1.0f);
    TileBuffer<uint8_t> src, dst;
    for (int i = 0; i < 4096; ++i)
        src[i] = 128;
    const ISize size(4, 64);
    k.process(dst.tile, src.tile, &size, 0);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[2], 255);
    EXPECT_EQ(dst[3], 255);
    // A 16-bit source at full opacity is its own scaled value: the threshold itself passes, one
    // below does not.
    DataProcessing_alpha_dissolve<ChannelU16, ChannelU16> k16;
    k16.setOpacity(1.0f);
    k16.seed = 7;
    const uint16_t t0 = dissolveThreshold(0, 1, 3, 7);
    // The lower sample t0 - 1 must not be 0: a zero source gives 0 whatever the threshold, and the
    // last check would then pass without testing the comparison.
    ASSERT_GT(t0, 1);
    const uint16_t s[2] = {t0, uint16_t(t0 - 1)};
    uint16_t d[2];
    const ISize one(1, 1);
    // Both calls pass a block of one element with the same last argument, so both samples meet the
    // same threshold t0.
    k16.process(&d[0], &s[0], &one, 3);
    k16.process(&d[1], &s[1], &one, 3);
    EXPECT_EQ(d[0], 65535);
    EXPECT_EQ(d[1], 0);
}

// Classification gives 1 where a uniform source surely has a uniform result: 0 at this opacity,
// and 255 once the opacity is full. At 0.6 a source of 255 is covered in part, so it gives 0 and
// has to be computed. With opacity 0 the answer is −1 whatever the source, null included.
TEST(Dissolve, ShortcutsAndZeros)
{
    DataProcessing_alpha_dissolve<ChannelU16, ChannelU8> k;
    k.setOpacity(0.6f);
    const uint8_t zero = 0, mid = 128, full8 = 255;
    EXPECT_EQ(k.classify(&zero), 1);
    EXPECT_EQ(k.classify(&mid), 0);
    EXPECT_EQ(k.classify(&full8), 0);
    k.setOpacity(1.0f);
    EXPECT_EQ(k.classify(&full8), 1);
    k.setOpacity(0.0f);
    EXPECT_EQ(k.classify(&mid), -1);
    EXPECT_EQ(k.classify(nullptr), -1);
    // Zero stays zero where the threshold is 0 too, full stays full at full opacity.
    k.setOpacity(1.0f);
    TileBuffer<uint8_t> src;
    TileBuffer<uint16_t> dst;
    const ISize row(4096, 1);
    for (int i = 0; i < 4096; ++i)
        src[i] = 0;
    k.process(dst.tile, src.tile, &row, 9);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(dst[i], 0);
    for (int i = 0; i < 4096; ++i)
        src[i] = 255;
    k.process(dst.tile, src.tile, &row, 9);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(dst[i], 65535);
}

// Over a channel: equal runs give equal patterns, only 0 and the maximum appear, and the share
// of covered elements follows the scaled value.
TEST(Dissolve, ReproducibleAndCoverageFollowsOpacity)
{
    // The channel is 5 by 4 tiles of 64 x 64, or 81920 elements, so the measured share averages
    // over many tiles and not one threshold pattern.
    constexpr int W = 320, H = 256;
    std::vector<uint8_t> alpha(W * H);
    for (int i = 0; i < W * H; ++i)
        alpha[i] = i % 7 == 0 ? 254 : 255;  // not uniform, so every tile is computed
    auto src = makeChannel(W, H, ChannelU8, alpha);
    for (float opacity : {0.1f, 0.25f, 0.5f, 0.8f}) {
        std::vector<float> results[2];
        for (auto& result : results) {
            DataChannel::ptr_t dst = new DataChannel(ISize(W, H), ChannelF32);
            // Kernel and destination are made anew for each of the two runs, so equal results
            // can't come from state left over from the first.
            auto k = createAlphaDissolveProcessing(ChannelF32, ChannelU8, 0);
            ASSERT_TRUE(k);
            k->setOpacity(opacity);
            ProcessingTarget t = wholeTarget(*dst);
            runProcessing2(*k, t, {src.get(), IPoint(0, 0)});
            result = readAll<float>(*dst);
        }
        ASSERT_EQ(results[0], results[1]);
        int covered = 0;
        for (float v : results[0]) {
            ASSERT_TRUE(v == 0.0f || v == 1.0f);
            covered += v == 1.0f;
        }
        // At opacity 0.25, for example, the covered share has to lie between 0.22 and 0.28. The
        // few samples of 254 lower the exact share far less than this margin.
        EXPECT_NEAR(double(covered) / (W * H), opacity, 0.03) << opacity;
    }
    // Another seed gives another pattern.
    auto a = createAlphaDissolveProcessing(ChannelU8, ChannelU8, 0),
         b = createAlphaDissolveProcessing(ChannelU8, ChannelU8, 12345);
    a->setOpacity(0.5f), b->setOpacity(0.5f);
    TileBuffer<uint8_t> s, da, db;
    for (int i = 0; i < 4096; ++i)
        s[i] = 255;
    const ISize size(64, 64);
    // Source, opacity, size and last argument are equal in both calls, so a difference in the
    // output comes from the seed.
    a->process(da.tile, s.tile, &size, 0);
    b->process(db.tile, s.tile, &size, 0);
    EXPECT_NE(da.storage, db.storage);
}

// An unsupported type on either side gives an empty pointer. A new kernel starts with one
// reference and opacity 0, so a caller has to set the opacity before it gets any coverage.
TEST(Dissolve, Factories)
{
    EXPECT_FALSE(createAlphaDissolveProcessing(ChannelF64, ChannelU8));
    EXPECT_FALSE(createAlphaDissolveProcessing(ChannelU8, 0, 5));
    EXPECT_FALSE(createInvertProcessing(ChannelU8, 3));
    auto k = createAlphaDissolveProcessing(ChannelU16, ChannelF32, 42);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->refCount(), 1);
    EXPECT_EQ(k->opacity, 0.0f);
    EXPECT_EQ(k->argumentType(0), ChannelU16);
    EXPECT_EQ(k->argumentType(1), ChannelF32);
    EXPECT_EQ(k->argumentType(2), 0);
    EXPECT_EQ((static_cast<DataProcessing_alpha_dissolve<ChannelU16, ChannelF32>*>(k.get())->seed), 42);
    auto d = createAlphaDissolveProcessing(ChannelU16, ChannelF32, 0);
    // A seed of 0 is replaced by 1, while 42 above is kept as given.
    EXPECT_EQ((static_cast<DataProcessing_alpha_dissolve<ChannelU16, ChannelF32>*>(d.get())->seed), 1);
}

// Inverts one element as a 1 x 1 block, which rounds halves up for a float source; the 16-wide
// block in the next test rounds them to even.
template <int D, int Src> S<D> invertElement(S<Src> v)
{
    auto k = createInvertProcessing(D, Src);
    S<D> d;
    const ISize one(1, 1);
    k->process(&d, &v, &one, 0);
    return d;
}

TEST(Invert, HandCheckedValues)
{
    EXPECT_EQ((invertElement<ChannelU8, ChannelU16>(0)), 255);
    EXPECT_EQ((invertElement<ChannelU8, ChannelU16>(65535)), 0);
    // The inverse is 32767, and (32767 + 127) / 257 is just under 128, so 127 is stored.
    EXPECT_EQ((invertElement<ChannelU8, ChannelU16>(32768)), 127);
    EXPECT_EQ((invertElement<ChannelF32, ChannelU8>(0)), 1.0f);
    EXPECT_EQ((invertElement<ChannelU16, ChannelU8>(1)), 254 * 257);
    // The source is 190.5 / 255, so its inverse is 64.5 in 8 bits: 65 here and 64 from the wide
    // block below.
    EXPECT_EQ((invertElement<ChannelU8, ChannelF32>(0.7470588088035583f)), 65);
    if (simdLevel() >= 1) {
        auto k = createInvertProcessing(ChannelU8, ChannelF32);
        TileBuffer<float> s;
        TileBuffer<uint8_t> d;
        for (int i = 0; i < 16; ++i)
            s[i] = 0.7470588088035583f;
        const ISize size(16, 1);
        k->process(d.tile, s.tile, &size, 0);
        EXPECT_EQ(d[0], 64);  // halves to even on the SSE2 path
    }
}

// Makes one kernel with SSE2 capped off and one without the cap, then runs both on the same random
// tile. The SSE2 result is held against the model for every source type, and against the scalar
// kernel for integer sources.
template <int D, int Src> void invertSimdMatchesScalar(std::mt19937& rng)
{
    TileBuffer<S<Src>> src;
    fillRandom(src, rng, Range::Nominal);
    TileBuffer<S<D>> a, b;
    BaseDataProcessing::ptr_t scalar, simd;
    {
        SimdCap cap(0);
        scalar = createInvertProcessing(D, Src);
    }
    simd = createInvertProcessing(D, Src);
    for (const ISize size : {ISize(16, 64), ISize(48, 7), ISize(4096, 1)}) {
        {
            // The cap is set again for the run, so the scalar kernel stays scalar whether the
            // level is read at creation or during process.
            SimdCap cap(0);
            scalar->process(a.tile, src.tile, &size, 0);
        }
        simd->process(b.tile, src.tile, &size, 0);
        for (int i = 0; i < size.width * size.height && i < 4096; ++i) {
            // Rows are 64 elements apart, so in a block of several rows the columns from its width
            // onwards were not written and are skipped. The 4096 x 1 block is contiguous and skips
            // nothing.
            if (i % 64 >= size.width && size.height > 1)
                continue;
            const S<D> want = conv<S<D>>(inv(src[i]), Src == ChannelF32 ? Rounding::NearestEven : Rounding::HalfUp);
            ASSERT_TRUE(sameSample(b[i], want)) << D << "/" << Src << " at " << i << " src " << show(src[i]);
            // Float sources are left out because the two paths round exact halves differently.
            if constexpr (Src != ChannelF32) {
                ASSERT_TRUE(sameSample(a[i], b[i])) << i;
            }
        }
    }
}

TEST(Invert, Sse2MatchesScalarForEveryPair)
{
    if (simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(3);
    invertSimdMatchesScalar<ChannelU8, ChannelU8>(rng);
    invertSimdMatchesScalar<ChannelU8, ChannelU16>(rng);
    invertSimdMatchesScalar<ChannelU8, ChannelF32>(rng);
    invertSimdMatchesScalar<ChannelU16, ChannelU8>(rng);
    invertSimdMatchesScalar<ChannelU16, ChannelU16>(rng);
    invertSimdMatchesScalar<ChannelU16, ChannelF32>(rng);
    invertSimdMatchesScalar<ChannelF32, ChannelU8>(rng);
    invertSimdMatchesScalar<ChannelF32, ChannelU16>(rng);
    invertSimdMatchesScalar<ChannelF32, ChannelF32>(rng);
}

// Records the sizes it is given and writes the source's value plus one.
class Probe : public BaseDataProcessing
{
public:
    // Codes for the destination and the one source; 0 marks the end of the arguments, as in the
    // real kernels.
    int argumentType(int i) const override { return i == 0 || i == 1 ? ChannelU8 : 0; }
    using BaseDataProcessing::process;
    // Steps 64 elements per row as tiles are laid out; a one-row piece longer than 64 simply runs
    // on through the tile. The sum wraps, so 255 becomes 0.
    void process(void* dst, const void* src, const ISize* size, int) override
    {
        sizes.push_back(*size);
        auto* d = static_cast<uint8_t*>(dst);
        auto* s = static_cast<const uint8_t*>(src);
        for (int y = 0; y < size->height; ++y)
            for (int x = 0; x < size->width; ++x)
                d[y * 64 + x] = uint8_t(s[y * 64 + x] + 1);
    }
    std::vector<ISize> sizes;
};

TEST(TwoArgRunner, PlacementFillAndPieces)
{
    std::vector<uint8_t> sv(100 * 100);
    for (int i = 0; i < 100 * 100; ++i)
        sv[i] = uint8_t(i * 7 + 1);
    auto src = makeChannel(100, 100, ChannelU8, sv);
    {
        DataChannel::ptr_t dst = new DataChannel(ISize(200, 200), ChannelU8);
        auto k = createInvertProcessing(ChannelU8, ChannelU8);
        ProcessingTarget t = wholeTarget(*dst);
        t.fillOutside = true;
        t.outsideValue = 255;
        runProcessing2(*k, t, {src.get(), IPoint(0, 0)});
        const auto out = readAll<uint8_t>(*dst);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                ASSERT_EQ(int(out[y * 200 + x]), (x < 100 && y < 100) ? 255 - sv[y * 100 + x] : 255) << x << "," << y;
    }
    {
        // Placed at x = 10: tile column 1 is read from two source tile columns.
        DataChannel::ptr_t dst = new DataChannel(ISize(128, 5), ChannelU8);
        Probe p;
        ProcessingTarget t = wholeTarget(*dst);
        runProcessing2(p, t, {src.get(), IPoint(10, 0)});
        ASSERT_EQ(p.sizes.size(), 3u);
        // The source covers destination columns 10 to 109. Tile column 0 takes 54 elements; tile
        // column 1 takes source columns 54 to 63, then 64 to 99 from the next source tile, which
        // makes 10 and 36.
        EXPECT_EQ(p.sizes[0], ISize(54, 5));
        EXPECT_EQ(p.sizes[1], ISize(10, 5));
        EXPECT_EQ(p.sizes[2], ISize(36, 5));  // the source ends at 110
        const auto out = readAll<uint8_t>(*dst);
        for (int y = 0; y < 5; ++y)
            for (int x = 10; x < 110 && x < 128; ++x)
                ASSERT_EQ(out[y * 128 + x], uint8_t(sv[y * 100 + x - 10] + 1)) << x;
    }
    {
        // A full-width piece of height 5 comes as one row.
        DataChannel::ptr_t dst = new DataChannel(ISize(64, 5), ChannelU8);
        Probe p;
        ProcessingTarget t = wholeTarget(*dst);
        runProcessing2(p, t, {src.get(), IPoint(0, 0)});
        ASSERT_EQ(p.sizes.size(), 1u);
        // The five full rows of 64 lie next to each other in both tiles, so they can be passed as
        // 5 * 64 = 320 elements.
        EXPECT_EQ(p.sizes[0], ISize(320, 1));
    }
}

TEST(TwoArgRunner, CancelEmptyAndOutside)
{
    std::vector<uint8_t> sv(64 * 64, 9);
    // One differing sample keeps the source tile from being uniform.
    sv[5] = 1;
    auto src = makeChannel(64, 64, ChannelU8, sv);
    DataChannel::ptr_t dst = new DataChannel(ISize(64, 64), ChannelU8);
    Probe p;
    ProcessingTarget t = wholeTarget(*dst);
    ProgressData cancelled;
    cancelled.Cancel();
    runProcessing2(p, t, {src.get(), IPoint(0, 0)}, &cancelled);
    EXPECT_TRUE(p.sizes.empty());
    t.area = RectRegion();
    runProcessing2(p, t, {src.get(), IPoint(0, 0)});
    EXPECT_TRUE(p.sizes.empty());
    t.area = RectRegion(IRect(0, 0, 64, 64));
    t.fillOutside = true;
    t.outsideValue = 255;
    // Placed at x = 100, the source misses the 64-wide area altogether. The kernel isn't called
    // and nothing is filled, although fillOutside is set. The zeros checked at the end also show
    // that the cancelled run and the empty area wrote nothing.
    runProcessing2(p, t, {src.get(), IPoint(100, 0)});
    EXPECT_TRUE(p.sizes.empty());
    EXPECT_EQ(readAll<uint8_t>(*dst), std::vector<uint8_t>(64 * 64, 0));
}

TEST(TwoArgRunner, UniformSourceTileGivesOneValue)
{
    auto src = makeChannel(128, 64, ChannelU16, std::vector<uint16_t>(128 * 64, 1000));
    DataChannel::ptr_t dst = new DataChannel(ISize(128, 64), ChannelU8);
    auto k = createInvertProcessing(ChannelU8, ChannelU16);
    ProcessingTarget t = wholeTarget(*dst);
    runProcessing2(*k, t, {src.get(), IPoint(0, 0)});
    // The inverse is 64535, and (64535 + 127) / 257 gives 251 in both tiles.
    const uint8_t want = uint8_t(((65535 - 1000) + 127) / 257);
    EXPECT_EQ(readAll<uint8_t>(*dst), std::vector<uint8_t>(128 * 64, want));
}

// The mismatch ends the process, so the call runs in the child process of a death test. The
// message names the channel's type first and the kernel's second; its parentheses are escaped
// because the text is matched as a regular expression.
TEST(TwoArgRunnerDeathTest, MismatchedSourceType)
{
    auto src = makeChannel(64, 64, ChannelU16, std::vector<uint16_t>(64 * 64, 3));
    DataChannel::ptr_t dst = new DataChannel(ISize(64, 64), ChannelU8);
    auto k = createInvertProcessing(ChannelU8, ChannelU8);
    ProcessingTarget t = wholeTarget(*dst);
    EXPECT_DEATH(runProcessing2(*k, t, {src.get(), IPoint(0, 0)}),
                 "Different type of argument1 \\( DataChannel: -2, Function: -1 \\)");
}

} // namespace
