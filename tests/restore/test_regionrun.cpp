// The per-region run: which regions the engine is called for and with what, what the stroke map
// holds at each call, the progress stages and the cancel test (with a recording engine), and the
// product engines rebuilding every region while every other pixel keeps its samples bit for bit.

#include "restore/jobs/RegionRun.h"

#include "foundation/ProgressData.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"
#include "storage/ChannelId.h"
#include "test_core_v3_support.h"
#include "test_map_io.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;

namespace {

constexpr int kW = 160, kH = 120;
// General Processing's patch radius at the default settings on a plane this small.
constexpr int kPatchRadius = 3;
constexpr unsigned kRgb = 0x1cu;

// Three selections: a disc, a bar across the tile border x = 64, a block in the bottom-right
// corner; and an exclusion. Region ids 1..3, 0 elsewhere.
int regionAt(int x, int y)
{
    if ((x - 30) * (x - 30) + (y - 30) * (y - 30) <= 36)
        return 1;
    if (x >= 60 && x < 70 && y >= 40 && y < 45)
        return 2;
    if (x >= 150 && y >= 100)
        return 3;
    return 0;
}
bool excludedAt(int x, int y) { return x >= 100 && x < 110 && y >= 10 && y < 20; }

// The bounds of each region and their 64-aligned work rectangles, worked out by hand.
const IRect kBounds[4] = {IRect(), IRect(24, 24, 37, 37), IRect(60, 40, 70, 45), IRect(150, 100, 160, 120)};
const IRect kWorkRects[4] = {IRect(), IRect(0, 0, 64, 64), IRect(0, 0, 128, 64), IRect(128, 64, 160, 120)};

std::uint8_t startMark(int x, int y)
{
    return regionAt(x, y) ? kStrokeSelection : excludedAt(x, y) ? kStrokeExclusion : kStrokeUnmarked;
}

int texture(int x, int y, int id) { return 20 + (x * 5 + y * 3 + id * 40 + (x * y) % 7) % 200; }

// A plane whose hole pixels hold full scale in every channel, which the texture never reaches.
struct Scene : retouch_test::SceneState
{
    explicit Scene(ChannelType type) : SceneState(kW, kH, kRgb, type)
    {
        for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue})
            core_v3_test::fillChannel(plane, id, [id](int x, int y) { return texture(x, y, id); });
        const std::size_t ps = std::size_t(native.pixelSize()), sample = ps / 3;
        const std::uint8_t u8 = 255;
        const std::uint16_t u16 = 65535;
        const float f32 = 1.0f;
        const void* full = type == ChannelU8 ? static_cast<const void*>(&u8)
                           : type == ChannelU16 ? static_cast<const void*>(&u16)
                                                : static_cast<const void*>(&f32);
        hole.resize(ps);
        for (std::size_t k = 0; k < 3; ++k)
            std::memcpy(&hole[k * sample], full, sample);
        std::vector<std::uint8_t> px = pixels();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (regionAt(x, y))
                    std::memcpy(&px[index(x, y) * ps], hole.data(), ps);
        tSetData(plane, plane.rect(), px.data(), 0, native);
        originalPixels = pixels();
        setMarks(startMark);
    }
    bool holdsHoleValue(const std::vector<std::uint8_t>& now, std::size_t i) const
    {
        return std::memcmp(&now[i * hole.size()], hole.data(), hole.size()) == 0;
    }
    std::vector<std::uint8_t> hole; // one pixel at the native format
};

// An engine that records every call and clears the hole marks inside its work rectangle.
struct Call
{
    std::uint8_t holeValue = 0;
    IRect workRect;
    ProgressData* progress = nullptr;
    int region = 0;       // the region whose pixels (all of them, none else) held the hole value
    bool othersAsExpected = false;
    double progressAtStart = 0;
};

struct RecordingEngine
{
    std::vector<Call> calls;
    std::function<void(int call, ProgressData* p)> onCall;

    RestoreEngine engine()
    {
        return [this](RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress) {
            Call c;
            c.holeValue = holeValue;
            c.workRect = workRect;
            c.progress = progress;
            ProgressData* p = progress ? progress : &filter.progress();
            c.progressAtStart = p->value();
            std::vector<std::uint8_t> m = retouch_test::readMap(*filter.strokeMap);
            std::set<int> holeRegions;
            bool holesOnlyInRegions = true;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (m[std::size_t(y) * kW + x] == kStrokeLocalRun) {
                        holeRegions.insert(regionAt(x, y));
                        holesOnlyInRegions = holesOnlyInRegions && regionAt(x, y) != 0;
                    }
            if (holeRegions.size() == 1 && holesOnlyInRegions)
                c.region = *holeRegions.begin();
            // Regions called before hold 0 (cleared below), the others still hold the selection.
            c.othersAsExpected = true;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const int r = regionAt(x, y);
                    const std::uint8_t v = m[std::size_t(y) * kW + x];
                    bool done = false;
                    for (const Call& before : calls)
                        done = done || before.region == r;
                    const std::uint8_t want = r == 0 ? startMark(x, y)
                                              : r == c.region ? kStrokeLocalRun
                                              : done          ? kStrokeUnmarked
                                                              : kStrokeSelection;
                    c.othersAsExpected = c.othersAsExpected && v == want;
                }
            for (int y = workRect.top; y < workRect.bottom; ++y)
                for (int x = workRect.left; x < workRect.right; ++x)
                    if (m[std::size_t(y) * kW + x] == holeValue)
                        m[std::size_t(y) * kW + x] = kStrokeUnmarked;
            retouch_test::writeMap(*filter.strokeMap, m);
            {
                ProgressData::SubStageGuard stage(p);
                p->SetStepCount(1);
                p->step();
            }
            calls.push_back(c);
            if (onCall)
                onCall(int(calls.size()), p);
            return true;
        };
    }
};

double area(const IRect& r) { return double(r.width()) * r.height(); }

TEST(RegionRun, EachRegionAloneAsTheHoleOverItsTileAlignedBounds)
{
    for (const bool live : {false, true}) {
        Scene s(ChannelU8);
        RecordingEngine rec;
        ProgressData batch;
        ProgressData* given = live ? nullptr : &batch;
        RegionRunResult result;
        ASSERT_TRUE(runRegions(s.filter, rec.engine(), given, &result)) << live;
        EXPECT_EQ(result.regions, 3);
        EXPECT_EQ(result.rebuilt, 3);
        EXPECT_EQ(result.failedLabel, 0);
        ASSERT_EQ(rec.calls.size(), 3u);
        std::set<int> seen;
        const double total = area(kBounds[1]) + area(kBounds[2]) + area(kBounds[3]);
        double before = 0;
        for (const Call& c : rec.calls) {
            ASSERT_GE(c.region, 1) << "the hole value marks exactly one whole region";
            EXPECT_TRUE(seen.insert(c.region).second);
            EXPECT_EQ(c.holeValue, kStrokeLocalRun);
            EXPECT_EQ(c.workRect, kWorkRects[c.region]) << c.region;
            EXPECT_EQ(c.progress, given);
            EXPECT_TRUE(c.othersAsExpected) << c.region;
            // Each region is a stage weighted by its bounding area.
            EXPECT_NEAR(c.progressAtStart, before / total, 1e-9) << c.region;
            before += area(kBounds[c.region]);
        }
        // The exclusion and every other pixel keep their marks and samples.
        const std::vector<std::uint8_t> marks = s.strokeValues();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                EXPECT_EQ(marks[s.index(x, y)], regionAt(x, y) ? kStrokeUnmarked : startMark(x, y));
        EXPECT_EQ(s.pixels(), s.originalPixels);
    }
}

// With a seam margin the bounds are grown before they are aligned, so that a hole edge on the tile
// grid still leaves the seams room outside it (worked out by hand for a margin of 30).
TEST(RegionRun, SeamMarginGrowsTheBoundsBeforeTheyAreAligned)
{
    const IRect grown[4] = {IRect(), IRect(0, 0, 128, 120), IRect(0, 0, 128, 120), IRect(64, 64, 160, 120)};
    Scene s(ChannelU8);
    RecordingEngine rec;
    ProgressData progress;
    RegionSchedule schedule;
    schedule.seamMargin = 30;
    ASSERT_TRUE(runRegions(s.filter, rec.engine(), &progress, nullptr, kStrokeSelection, schedule));
    ASSERT_EQ(rec.calls.size(), 3u);
    for (const Call& c : rec.calls)
        EXPECT_EQ(c.workRect, grown[c.region]) << c.region;
    // General Processing's seams reach the largest pasted square's radius; the other engines'
    // calls keep the aligned bounds.
    EXPECT_EQ(scheduleForAlgorithm(AlgorithmGeneralProcessing, s.filter).seamMargin, PentimoreCoreSeamReach(s.filter));
    EXPECT_GE(PentimoreCoreSeamReach(s.filter), s.filter.params.sanitized().patchSize);
    EXPECT_EQ(scheduleForAlgorithm(AlgorithmSmallDetails, s.filter).seamMargin, 0);
}

TEST(RegionRun, CancelStopsBeforeTheNextRegion)
{
    // Cancelled during the second call: the third region is never marked nor handed over.
    Scene s(ChannelU8);
    RecordingEngine rec;
    rec.onCall = [](int call, ProgressData* p) {
        if (call == 2)
            p->Cancel();
    };
    ProgressData progress;
    RegionRunResult result;
    EXPECT_FALSE(runRegions(s.filter, rec.engine(), &progress, &result));
    EXPECT_EQ(result.rebuilt, 2);
    EXPECT_EQ(result.failedLabel, 0);
    ASSERT_EQ(rec.calls.size(), 2u);
    std::set<int> left = {1, 2, 3};
    for (const Call& c : rec.calls)
        left.erase(c.region);
    ASSERT_EQ(left.size(), 1u);
    const std::vector<std::uint8_t> marks = s.strokeValues();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_TRUE(regionAt(x, y) != *left.begin() || marks[s.index(x, y)] == kStrokeSelection) << x << "," << y;

    // Cancelled before the run (live mode tests the filter's own record): nothing happens.
    Scene t(ChannelU8);
    RecordingEngine none;
    t.filter.progress().Cancel();
    EXPECT_FALSE(runRegions(t.filter, none.engine(), nullptr, &result));
    EXPECT_TRUE(none.calls.empty());
    EXPECT_EQ(result.regions, 3);
    EXPECT_TRUE(t.unchanged());
}

TEST(RegionRun, EdgeInput)
{
    RecordingEngine rec;
    RegionRunResult result;
    {
        // Nothing selected (the exclusion is no selection): success without a call.
        Scene s(ChannelU8);
        s.setMarks([](int x, int y) { return excludedAt(x, y) ? kStrokeExclusion : kStrokeUnmarked; });
        EXPECT_TRUE(runRegions(s.filter, rec.engine(), nullptr, &result));
        EXPECT_EQ(result.regions, 0);
        EXPECT_TRUE(s.unchanged());
    }
    {
        Scene s(ChannelU8);
        EXPECT_FALSE(runRegions(s.filter, RestoreEngine(), nullptr, &result));
        DataChannel small(ISize(kW - 1, kH), ChannelU8);
        s.filter.strokeMap = &small;
        EXPECT_FALSE(runRegions(s.filter, rec.engine(), nullptr, &result));
        DataChannel wide(ISize(kW, kH), ChannelU16);
        s.filter.strokeMap = &wide;
        EXPECT_FALSE(runRegions(s.filter, rec.engine(), nullptr, &result));
        s.filter.strokeMap = nullptr;
        EXPECT_FALSE(runRegions(s.filter, rec.engine(), nullptr, &result));
        s.filter.strokeMap = &s.strokes;
        s.filter.snapshot = nullptr;
        EXPECT_FALSE(runRegions(s.filter, rec.engine(), nullptr, &result));
    }
    EXPECT_TRUE(rec.calls.empty());
}

struct EngineCase
{
    const char* name;
    int algorithm;
    ChannelType type;
    friend std::ostream& operator<<(std::ostream& os, const EngineCase& c) { return os << c.name; }
};

class RegionRunEngines : public ::testing::TestWithParam<EngineCase>
{
};

// Whether an unmarked pixel lies within reach (in both directions) of a region pixel.
bool unmarkedNearRegion(int x, int y, int reach)
{
    if (startMark(x, y) != kStrokeUnmarked)
        return false;
    for (int v = std::max(0, y - reach); v <= std::min(kH - 1, y + reach); ++v)
        for (int u = std::max(0, x - reach); u <= std::min(kW - 1, x + reach); ++u)
            if (regionAt(u, v))
                return true;
    return false;
}

// Everything outside the regions keeps its samples, except where General Processing's seams
// crossed unmarked pixels within its patch radius of a region.
TEST_P(RegionRunEngines, EveryRegionRebuiltEverythingElseBitForBit)
{
    const EngineCase& c = GetParam();
    const int seamReach = c.algorithm == AlgorithmGeneralProcessing ? kPatchRadius - 1 : -1;
    Scene s(c.type);
    ProgressData progress;
    RegionRunResult result;
    ASSERT_TRUE(runRegions(s.filter, c.algorithm, &progress, &result)) << s.filter.errorText.toStdString();
    EXPECT_EQ(result.regions, 3);
    EXPECT_EQ(result.rebuilt, 3);
    const std::vector<std::uint8_t> now = s.pixels();
    const std::vector<std::uint8_t> marks = s.strokeValues();
    int stillHoles = 0, changedOutside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = s.index(x, y);
            if (regionAt(x, y)) {
                stillHoles += s.holdsHoleValue(now, i);
                EXPECT_EQ(marks[i], kStrokeUnmarked) << x << "," << y;
            } else {
                changedOutside += !s.pixelUnchanged(now, i) && !(seamReach >= 0 && unmarkedNearRegion(x, y, seamReach));
                EXPECT_EQ(marks[i], startMark(x, y)) << x << "," << y;
            }
        }
    EXPECT_EQ(stillHoles, 0);
    EXPECT_EQ(changedOutside, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RegionRunEngines,
                         ::testing::Values(EngineCase{"PentimoreCore_8bit", AlgorithmGeneralProcessing, ChannelU8},
                                           EngineCase{"PentimoreCore_16bit", AlgorithmGeneralProcessing, ChannelU16},
                                           EngineCase{"PentimoreCore_v3_8bit", AlgorithmSmallDetails, ChannelU8},
                                           EngineCase{"PentimoreCore_v3_float", AlgorithmSmallDetails, ChannelF32}),
                         [](const ::testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

TEST(RegionRun, FailingEngineStopsAtItsRegionWithItsMessage)
{
    // Any other algorithm value selects PentimoreCore_ai, which has no inference framework here.
    for (const int algorithm : {int(AlgorithmContentAware), 7}) {
        Scene s(ChannelU8);
        ProgressData progress;
        RegionRunResult result;
        EXPECT_FALSE(runRegions(s.filter, algorithm, &progress, &result));
        EXPECT_EQ(result.regions, 3);
        EXPECT_EQ(result.rebuilt, 0);
        EXPECT_NE(result.failedLabel, 0);
        EXPECT_FALSE(s.filter.errorText.isEmpty());
        EXPECT_EQ(s.pixels(), s.originalPixels);
        // Only the failed region was turned into the hole value.
        const std::vector<std::uint8_t> marks = s.strokeValues();
        std::set<int> holes;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (marks[s.index(x, y)] == kStrokeLocalRun)
                    holes.insert(regionAt(x, y));
        ASSERT_EQ(holes.size(), 1u);
        EXPECT_NE(*holes.begin(), 0);
    }
}

} // namespace
