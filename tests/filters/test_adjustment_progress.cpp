// Progress and cancel of the adjustment engines: every engine gives the same bytes with a progress
// record as without, its progress rises step by step to exactly the end with every sub-stage
// closed, and a cancel stops it after a few tiles. The rectangle runner weights rectangles by
// area.

#include "engine_test_support.h"

#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_Invert.h"
#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "filters/adjustments/Adjustment_Vignette.h"
#include "filters/adjustments/detail/ApplyProgress.h"
#include "foundation/ProgressData.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;
using Orvex::DataStorage::ProgressData;

namespace {

// Keeps the published value after every step (steps serialised, so the order is the order of
// publication) and cancels itself after a given number of steps.
class RecordingProgress : public ProgressData
{
public:
    // The default of -1 turns the self-cancel off, since step tests for a limit of 0 or more. A
    // limit of 2 cancels inside the call that brings the count to 2, after that step has been
    // published.
    explicit RecordingProgress(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
    void step() override { step(1); }
    void step(int n) override
    {
        // The lock spans the base step, the reading of value() and the append. Without it two
        // worker threads could publish in one order and append in the other, and the check for a
        // rising list would fail at random.
        std::lock_guard<std::mutex> lock(mutex_);
        ProgressData::step(n);
        values.push_back(value());
        steps += n;
        // The test is "at least", not "equal", because step(n) can jump past the limit. Steps from
        // bands still finishing are counted too, so the final count may exceed the limit.
        if (cancelAfter_ >= 0 && steps >= cancelAfter_)
            Cancel();
    }

    // One entry for each call of step, whatever its n, while steps adds up the n. The tests read
    // both without the lock, which relies on the engine's threads having finished stepping when
    // Apply returns.
    std::vector<double> values;
    int steps = 0;

private:
    std::mutex mutex_;
    int cancelAfter_;
};

// One adjustment with its settings, and the channel type of the plane it is run on; the name
// labels failures.
struct Engine
{
    const char* name;
    std::unique_ptr<Adjustment> adjustment;
    int type;
};

// Builds a new list on every call, so the tests share no adjustment. An engine added here needs
// settings that visibly change patternPlane, because the first test fails on an unchanged plane.
std::vector<Engine> engines()
{
    std::vector<Engine> list;
    // Takes ownership of the raw pointer, so settings are made before the call. Channels are 8-bit
    // unless a type is passed.
    const auto add = [&list](const char* name, Adjustment* a, int type = DataStorage::ChannelU8) {
        list.push_back(Engine{name, std::unique_ptr<Adjustment>(a), type});
    };
    auto* levels = new Adjustment_Levels;
    levels->channels[0].SrcDark = 0.1f;
    levels->channels[0].Gamma = 1.4f;
    add("levels", levels);
    auto* curves = new Adjustment_Curves;
    curves->channels[0].points = {{0, 0.1f}, {0.5f, 0.4f}, {1, 1}};
    add("curves", curves);
    auto* bc = new Adjustment_BrightnessContrast;
    bc->brightness = 20;
    bc->contrast = -30;
    add("brightness/contrast", bc);
    auto* hs = new Adjustment_HueSaturation;
    hs->params.ranges[0].hue = 0.7f;
    hs->params.ranges[0].saturation = 0.3f;
    add("hue/saturation", hs);
    auto* balance = new Adjustment_ColorBalance;
    balance->params.shifts = {-30, 0, 0, 40, 0, 0, 0, 0, 20};
    add("colour balance", balance);
    add("invert", new Adjustment_Invert);
    auto* threshold = new Adjustment_Threshold;
    threshold->threshold = 40;
    add("threshold", threshold);
    add("posterize", new Adjustment_Posterize);
    add("black and white", new Adjustment_BlackAndWhite);
    add("photo filter", new Adjustment_PhotoFilter);
    add("gradient map", new Adjustment_GradientMapSolid);
    auto* noise = new Adjustment_GradientMapNoise;
    // The seed is fixed and dithering is on, so the run with a record must reproduce the dithered
    // result of the run without one bit for bit.
    noise->params.seed = 7;
    noise->params.dithering = true;
    add("noise gradient map", noise);
    auto* selective = new Adjustment_SelectiveColor;
    selective->params.range(Adjustment_SelectiveColor::Reds)[Adjustment_SelectiveColor::Cyan] = 0.5f;
    add("selective colour", selective);
    auto* lut = new Adjustment_LUT3D;
    lut->params.table = std::make_shared<cLUT_1D3_3D>();
    lut->params.table->resize3D(3);
    // Squaring bends the table: 0 and 1 stay, while 0.5 becomes 0.25.
    for (float& v : lut->params.table->grid.values())
        v = v * v;
    lut->params.table->gridActive = true;
    add("3D LUT", lut);
    auto* exposure = new Adjustment_Exposure;
    exposure->exposition = 0.8f;
    exposure->gamma = 1.2f;
    add("exposure", exposure);
    auto* vibrance = new Adjustment_VibranceSaturation;
    vibrance->vibrance = 50;
    add("vibrance", vibrance, DataStorage::ChannelF32);
    auto* vignette = new Adjustment_Vignette;
    vignette->params.amount = 60;
    add("vignette", vignette);
    return list;
}

// 300 x 200 RGB with transparency (5 x 4 tiles), a pattern in every channel.
PixelPlane patternPlane(int type)
{
    const double top = EngineTest::topOf(type);
    // The mask 0x201C has bits 2, 3, 4 and 13 set, the same channels that samples reads.
    return EngineTest::planeOf(0x201Cu, type, 300, 200, [top](DataStorage::ChannelId id, int x, int y) {
        // Transparency stays within 128 to 255, so no pixel is fully transparent. Colours wrap
        // through 0 to 255: channel 2 at x 10, y 20 gives 30 + 100 + 80 = 210.
        const int v = id == 13 ? 128 + (x + y) % 128 : (x * 3 + y * 5 + int(id) * 40) % 256;
        return top == 1 ? v / 255.0 : v * top / 255;
    });
}

// Two rectangles of the colour channels and the transparency.
ChannelRegions twoRects()
{
    // The rectangles meet at y 120 without overlapping. The lower one is narrower, which leaves
    // the columns below 10 and from 250 on outside the region in those rows.
    ChannelRegions regions;
    regions.add(0x201Cu, IRect(0, 0, 300, 120));
    regions.add(0x201Cu, IRect(10, 120, 250, 200));
    return regions;
}

std::vector<std::vector<double>> samples(const PixelPlane& p)
{
    std::vector<std::vector<double>> all;
    for (int id : {2, 3, 4, 13})
        all.push_back(EngineTest::samplesOf(p, DataStorage::ChannelId(id)));
    return all;
}

// Compares bits, not numbers: 0.0 and -0.0 differ, and a NaN equals another with the same bits.
// Empty lists skip memcmp, as their data pointer may be null.
bool sameBits(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size() ||
            (!a[i].empty() && std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(double)) != 0))
            return false;
    return true;
}

} // namespace

TEST(AdjustmentProgress, SameBytesAndRisingToTheEnd)
{
    for (const Engine& e : engines()) {
        SCOPED_TRACE(e.name);
        const PixelPlane original = patternPlane(e.type);
        const auto before = samples(original);
        PixelPlane plain = patternPlane(e.type);
        // Each run gets its own holder, so the second cannot draw on anything the first one left
        // there.
        PrecalcHolder c1, c2;
        e.adjustment->Apply(plain, plain, twoRects(), 0, nullptr, c1);
        const auto expected = samples(plain);
        // Guards the comparison below: an engine that did nothing would give equal bytes with and
        // without a record.
        EXPECT_FALSE(sameBits(expected, before)) << "the case must change the pixels";

        PixelPlane staged = patternPlane(e.type);
        RecordingProgress progress;
        e.adjustment->Apply(staged, staged, twoRects(), 0, &progress, c2);
        EXPECT_TRUE(sameBits(samples(staged), expected));
        ASSERT_FALSE(progress.values.empty());
        // Equal neighbours are allowed; only a fall is an error.
        for (size_t i = 1; i < progress.values.size(); ++i)
            ASSERT_GE(progress.values[i], progress.values[i - 1]) << "step " << i;
        EXPECT_GE(progress.values.front(), 0.0);
        EXPECT_DOUBLE_EQ(progress.value(), 1.0);
        EXPECT_EQ(progress.levelDepth(), 0);
    }
}

TEST(AdjustmentProgress, CancelStopsAfterAFewTiles)
{
    for (const Engine& e : engines()) {
        SCOPED_TRACE(e.name);
        PixelPlane full = patternPlane(e.type);
        // The uncancelled run supplies the total number of steps that the cancelled one must stay
        // below.
        RecordingProgress counted;
        PrecalcHolder c1, c2;
        e.adjustment->Apply(full, full, twoRects(), 0, &counted, c1);

        PixelPlane p = patternPlane(e.type);
        RecordingProgress progress(2);
        e.adjustment->Apply(p, p, twoRects(), 0, &progress, c2);
        EXPECT_TRUE(progress.IsCanceled());
        // Bands already inside a tile on other threads finish that tile.
        EXPECT_LE(progress.steps, 2 + int(std::thread::hardware_concurrency()));
        // On a machine with many threads the bound above can exceed the whole tile count and prove
        // nothing; this check still shows that work was left out.
        EXPECT_LT(progress.steps, counted.steps);
        EXPECT_LT(progress.value(), 1.0);
        // An engine that leaves early must still close each stage it opened, or the depth would
        // stay above 0.
        EXPECT_EQ(progress.levelDepth(), 0);

        // Cancelled before the start: not one tile is touched.
        PixelPlane untouched = patternPlane(e.type);
        const auto before = samples(untouched);
        // This record has no step limit; the cancel comes from outside, before Apply is entered.
        RecordingProgress early;
        early.Cancel();
        PrecalcHolder c3;
        e.adjustment->Apply(untouched, untouched, twoRects(), 0, &early, c3);
        EXPECT_EQ(early.steps, 0);
        EXPECT_TRUE(sameBits(samples(untouched), before));
        EXPECT_EQ(early.levelDepth(), 0);
    }
}

TEST(AdjustmentProgress, RectanglesWeightedByArea)
{
    // Areas 3000 and 1000 (one tile each): the first ends at 0.75.
    RectRegion region;
    // 60 x 50 is 3000 and 50 x 20 is 1000, so the first share is 3000 / 4000 = 0.75. Weighting by
    // number of rectangles would give 0.5.
    region.add(IRect(0, 0, 60, 50));
    region.add(IRect(0, 64, 50, 84));
    RecordingProgress progress;
    std::vector<int> tiles;
    // The bounds contain both rectangles, so nothing is clipped and the callback sees their full
    // areas. The callback reports its own tile through countTile.
    detail::processRegion(region, IRect(0, 0, 200, 200), &progress, [&](const IRect& r) {
        tiles.push_back(r.width() * r.height());
        detail::countTile(&progress);
    });
    ASSERT_EQ(tiles, (std::vector<int>{3000, 1000}));
    ASSERT_GE(progress.values.size(), 2u);
    EXPECT_DOUBLE_EQ(progress.values[0], 0.75);
    EXPECT_DOUBLE_EQ(progress.value(), 1.0);
    // A cancelled record runs no rectangle.
    RecordingProgress cancelled;
    cancelled.Cancel();
    int runs = 0;
    // The callback must not run at all, and the depth check below covers this early exit as well.
    detail::processRegion(region, IRect(0, 0, 200, 200), &cancelled, [&](const IRect&) { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(cancelled.levelDepth(), 0);
}
