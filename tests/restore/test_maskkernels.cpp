// The retouching filter's mask kernels: their classification table, their per-element formulas
// on tile blocks (odd widths, whole-tile rows), and a run through runProcessing3 over channels of
// uniform and mixed tiles at an offset.

#include "algorithms/region/ConnectedComponents.h"
#include "processing/ProcessingRunner.h"
#include "restore/jobs/MaskKernels.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::IncludeMask_DP;
using Orvex::Document::Filters::UpdateMask_DP;

namespace {

using IncludeMask = IncludeMask_DP<ChannelU8, ChannelU16>;
using UpdateMask = UpdateMask_DP<ChannelU8, int>;

// Index 0 is the destination, 1 and 2 are the two sources in the order process takes them; an
// index outside that range answers 0.
TEST(MaskKernels, ArgumentTypes)
{
    IncludeMask include;
    UpdateMask update;
    // One row per argument index, the IncludeMask type on the left and the UpdateMask type on the
    // right. The kernels differ only in the second source: 16-bit coverage against component
    // labels.
    const int want[][2] = {{ChannelU8, ChannelU8}, {ChannelU8, ChannelU8}, {ChannelU16, LabelChannelType}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(include.argumentType(i), want[i][0]) << i;
        EXPECT_EQ(update.argumentType(i), want[i][1]) << i;
    }
    EXPECT_EQ(include.argumentType(-1), 0);
}

TEST(MaskKernels, OpacityIsStoredUnchanged)
{
    IncludeMask include;
    // A value above 1 shows that nothing is clamped, and 3.5 is exact in a float, so the
    // comparison needs no tolerance.
    include.setOpacity(3.5f);
    EXPECT_EQ(include.opacity, 3.5f);
}

// A null pointer stands for a source that is not uniform over the tile. The answer 1 picks source
// 0 as the result, -1 says the result is a single value, and 0 leaves the tile to the per-element
// formula.
TEST(MaskKernels, IncludeMaskClassification)
{
    const uint8_t p0 = 0, p1 = 1, p200 = 200;
    const uint16_t m0 = 0, m7 = 7, mFull = 65535;
    struct Case
    {
        const uint8_t* p;
        const uint16_t* m;
        int want;
    };
    // The order of the checks shows here: a first source of 0 gives 1 even where the mask is 7 and
    // -1 would also fit. A mixed source under a mask of 0 gives 0, although the formula would only
    // copy it.
    const Case cases[] = {
        {&p0, nullptr, 1},  {&p0, &m7, 1},         {&p0, &m0, 1},       // source 0 first
        {nullptr, &m7, -1}, {nullptr, &mFull, -1}, {&p1, &m7, -1},      // mask set: one value 0
        {&p1, &m0, -1},     {&p200, &m0, -1},                           // both uniform
        {nullptr, &m0, 0},  {&p1, nullptr, 0},     {nullptr, nullptr, 0},
    };
    IncludeMask k;
    for (const Case& c : cases) {
        EXPECT_EQ(k.classify(c.p, c.m), c.want) << "p " << (c.p ? int(*c.p) : -1) << " m " << (c.m ? int(*c.m) : -1);
    }
    // The other arities keep the default: one value when every source is uniform.
    EXPECT_EQ(k.classify(&p1), -1);
    EXPECT_EQ(k.classify(nullptr), 0);
    EXPECT_EQ(k.classify(&p1, &p1, &p1), -1);
    EXPECT_EQ(k.classify(&p1, nullptr, &p1), 0);
}

TEST(MaskKernels, UpdateMaskClassification)
{
    const uint8_t p = 0;
    const int label = 3;
    // Label 3 is in the list, yet the answer depends only on whether both sources are uniform.
    UpdateMask k(4, {3});
    EXPECT_EQ(k.classify(&p, &label), -1);
    EXPECT_EQ(k.classify(nullptr, &label), 0);
    EXPECT_EQ(k.classify(&p, nullptr), 0);
    EXPECT_EQ(k.classify(nullptr, nullptr), 0);
}

// Blocks laid out as the runner hands them: rows 64 elements apart.
struct Blocks
{
    // The filler 0xAB marks elements the kernel must leave alone; 4096 is one tile of 64 by 64.
    std::vector<uint8_t> dst = std::vector<uint8_t>(4096, 0xAB);
    std::vector<uint8_t> src = std::vector<uint8_t>(4096);
    std::vector<uint16_t> mask = std::vector<uint16_t>(4096);
    std::vector<int> labels = std::vector<int>(4096);
};

TEST(MaskKernels, IncludeMaskFormula)
{
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 3);
    // The last size is a whole tile handed over as a single row, so a width may exceed the
    // 64-element row step when the height is 1.
    const ISize sizes[] = {{1, 1}, {3, 5}, {17, 64}, {63, 2}, {64, 64}, {4096, 1}};
    for (ISize s : sizes) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        Blocks b;
        for (int i = 0; i < 4096; ++i) {
            b.src[size_t(i)] = uint8_t(byte(rng));
            // Half the picks are 0. Both 1 and 65535 must clear the pixel, so a kernel that scaled
            // by the mask or used a threshold above 1 would fail.
            const uint16_t choices[] = {0, 0, 1, 65535};
            b.mask[size_t(i)] = choices[pick(rng)];
        }
        IncludeMask().process(b.dst.data(), b.src.data(), b.mask.data(), &s, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const size_t i = size_t(y * 64 + x);
                // With a height of 1 the width counts consecutive elements: 4096 by 1 covers all
                // 64 rows of the block, while 1 by 1 covers element 0 alone.
                const bool inside = s.height == 1 ? int(i) < s.width : (x < s.width && y < s.height);
                const uint8_t want = !inside ? 0xAB : (b.mask[i] ? 0 : b.src[i]);
                ASSERT_EQ(b.dst[i], want) << "at " << x << ", " << y << ": source " << int(b.src[i]) << " mask "
                                          << b.mask[i];
            }
    }
}

TEST(MaskKernels, UpdateMaskFormula)
{
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> label(0, 6), byte(0, 255);
    Blocks b;
    for (int i = 0; i < 4096; ++i) {
        b.src[size_t(i)] = uint8_t(byte(rng));
        // Every third label is multiplied by 1000, so a drawn 3 becomes the listed 3000 and a
        // drawn 2 becomes 2000, which must not be taken for 2.
        b.labels[size_t(i)] = label(rng) * (i % 3 ? 1 : 1000);  // runs and odd values
    }
    // The first argument is the value written wherever the label is in the list; elsewhere the
    // source passes through.
    UpdateMask k(4, {2, 5, 3000});
    const ISize s(37, 41);
    k.process(b.dst.data(), b.src.data(), b.labels.data(), &s, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const size_t i = size_t(y * 64 + x);
            const int l = b.labels[i];
            const bool listed = l == 2 || l == 5 || l == 3000;
            const uint8_t want = (x >= s.width || y >= s.height) ? 0xAB : (listed ? 4 : b.src[i]);
            ASSERT_EQ(b.dst[i], want) << "at " << x << ", " << y << ": label " << l;
        }
}

// The Morvane run's use: destination and first source the same 8-bit mask of 1s, the coverage at
// an offset; tiles of the coverage uniformly 0, uniformly 7, mixed 0 / 65535.
TEST(MaskKernels, IncludeMaskThroughTheRunner)
{
    const int cw = 300, ch = 200;
    DataChannel coverage(ISize(cw, ch), ChannelU16);
    std::vector<uint16_t> cov(size_t(cw) * ch, 0);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> bit(0, 1);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            // The pattern follows the channel's 64-pixel tiles: tile (0, 0) is all 0, (1, 0) all 7
            // and (2, 0) mixed.
            const int tx = x / 64, ty = y / 64;
            uint16_t v = 0;
            if ((tx + ty) % 3 == 1)
                v = 7;
            else if ((tx + ty) % 3 == 2)
                v = bit(rng) ? 65535 : 0;
            cov[size_t(y) * cw + x] = v;
        }
    // The row step is in bytes, hence two per 16-bit sample.
    setData(coverage, coverage.rect(), cov.data(), unsigned(cw * 2));

    // The corner is off the tile grid, so one mask tile spans several coverage tiles: mask columns
    // 0 to 63 read coverage columns 37 to 100, from tile columns 0 and 1.
    const IRect region(37, 21, 290, 190);
    DataChannel mask(region.size(), ChannelU8);
    const uint8_t one = 1;
    mask.fillRect(mask.rect(), &one);

    IncludeMask kernel;
    ProcessingTarget target;
    target.channel = &mask;
    target.area = RectRegion(mask.rect());
    // The mask is read and written in place, which works because each result depends only on its
    // own position. The negated corner makes mask pixel (0, 0) read coverage pixel (37, 21).
    runProcessing3(kernel, target, ProcessingSource{&mask, IPoint(0, 0)},
                   ProcessingSource{&coverage, IPoint(-region.left, -region.top)});

    std::vector<uint8_t> got(size_t(region.width()) * region.height());
    getData(mask, mask.rect(), got.data(), unsigned(region.width()));
    for (int y = 0; y < region.height(); ++y)
        for (int x = 0; x < region.width(); ++x) {
            const uint16_t c = cov[size_t(y + region.top) * cw + x + region.left];
            ASSERT_EQ(got[size_t(y) * region.width() + x], c ? 0 : 1) << x << ", " << y;
        }
}

TEST(MaskKernels, UniformTilesGiveUniformResults)
{
    // A first source uniformly 1 over a mask uniformly 0: the destination tile is uniformly 1;
    // a mask uniformly 7 makes it uniformly 0 whatever the source.
    for (uint16_t m : {uint16_t(0), uint16_t(7)}) {
        DataChannel dst(ISize(64, 64), ChannelU8), src(ISize(64, 64), ChannelU8), mask(ISize(64, 64), ChannelU16);
        const uint8_t one = 1;
        src.fillRect(src.rect(), &one);
        mask.fillRect(mask.rect(), &m);
        IncludeMask kernel;
        ProcessingTarget target;
        target.channel = &dst;
        target.area = RectRegion(dst.rect());
        runProcessing3(kernel, target, ProcessingSource{&src, IPoint()}, ProcessingSource{&mask, IPoint()});
        // Neither expected result is 99, so a value left unwritten fails the comparison.
        uint8_t value = 99;
        // The tile has to be uniform before its one value can stand for all its pixels.
        ASSERT_TRUE(dst.isTileUniform(0));
        dst.tileValue(0, &value);
        EXPECT_EQ(value, m ? 0 : 1) << "mask " << m;
    }
}

} // namespace
