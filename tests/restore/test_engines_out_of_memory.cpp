// The tool runs and the Morvane run with one allocation refused, for each allocation they make
// in turn: a run ends (no exception, no wait for ever) either rebuilt or failed, and a failed one
// leaves the work plane and the stroke map as they were, with the memory text where the tool
// explains its failures.

#include "foundation/ProgressData.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/engines/line/PentimoreLine.h"
#include "restore/engines/patch/PentimorePatch.h"
#include "restore/engines/spot/PentimoreSpot.h"
#include "restore/jobs/MorvaneRun.h"
#include "restore/jobs/RegionRun.h"
#include "restore/pens/StrokeMapFill.h"
#include "restore/shared/RestoreTexts.h"
#include "restore/shared/RetouchToolOptions.h"
#include "restore/shared/RetouchValues.h"
#include "test_alloc_hook.h"
#include "test_alloc_refusal.h"
#include "test_line_scene.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

void* operator new(std::size_t n)
{
    return alloc_test::refuseThisOne() ? throw std::bad_alloc() : alloc_test::plainAllocation(n);
}
#include "test_alloc_replacement.h"

namespace {

using namespace retouch_test;
using Orvex::Document::Filters::kMemoryText;
using Orvex::Document::Filters::kStrokeLocalRun;
using Orvex::Document::Filters::kStrokeSelection;
using Orvex::Document::Filters::AlgorithmGeneralProcessing;
using Orvex::Document::Filters::engineForAlgorithm;
using Orvex::Document::Filters::MorvaneRun;
using Orvex::Document::Filters::RestoreEngine;
using Orvex::Document::Filters::restoreText;
using Orvex::Document::Filters::RetouchToolOptions;

// Refuses the allocation after `after` more while it lives.
class RefuseOne
{
public:
    explicit RefuseOne(long after) { alloc_test::refuseAfter(after); }
    ~RefuseOne() { alloc_test::refuseNone(); }
    static bool refused() { return alloc_test::refused(); }
};

// The k-th allocation refused for k = 0, 1, ... (sparser past the first few hundred) until a run
// meets no refusal; run() says whether the run met one.
void forEachRefusal(const std::function<bool(long k)>& run)
{
    for (long k = 0; k < 1000000; k += k < 400 ? 1 : k / 40) {
        SCOPED_TRACE(::testing::Message() << "allocation " << k << " refused");
        if (!run(k))
            return;
    }
    ADD_FAILURE() << "the runs never ended without a refusal";
}

// Across the 70 x 50 scene below, built before any refusal.
const std::vector<IPoint> kLineStroke{IPoint(2, 25), IPoint(67, 28)};

struct ToolCase
{
    const char* name;
    std::uint8_t mark; // of the hole
    bool explains;     // sets an error text when it fails
    std::function<bool(RestoreContext&, int w, int h, ProgressData&)> run;
};

const ToolCase kTools[] = {
    {"small details", kStrokeLocalRun, true,
     [](RestoreContext& f, int, int, ProgressData& progress) {
         return Orvex::Document::Filters::PentimoreCore_v3(f, kStrokeLocalRun, f.snapshot->rect(), &progress);
     }},
    {"line", kStrokeSelection, true,
     [](RestoreContext& f, int, int, ProgressData&) {
         return Orvex::Document::Filters::PentimoreLine(f, kLineStroke, RetouchToolOptions());
     }},
    {"spot", 0, true,
     [](RestoreContext& f, int w, int h, ProgressData&) {
         RetouchToolOptions o;
         o.spotSize = 9;
         return Orvex::Document::Filters::PentimoreSpot(f, IPoint(w / 2, h / 2), o);
     }},
    {"patch", kStrokeSelection, false,
     [](RestoreContext& f, int w, int h, ProgressData&) {
         return Orvex::Document::Filters::PentimorePatch(f, IPoint(w / 4, h / 4), IPoint(w / 2, h / 2),
                                                         RetouchToolOptions());
     }},
};

} // namespace

TEST(EnginesOutOfMemory, EveryRefusedAllocationEndsTheRunCleanly)
{
    // Quiet: an allocation refused inside Qt's own message formatting leaks there.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    const int w = 70, h = 50;
    const auto marked = [](int x, int y) { return std::abs(x - 35) <= 6 && std::abs(y - 25) <= 5; };
    for (const ToolCase& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const MarkFn marks = [&](int x, int y) -> std::uint8_t { return marked(x, y) ? tool.mark : 0; };
        {
            Scene warm(w, h, kRgb, ChannelU8, noisyTexture(2), marks); // first-use set-up outside the refusals
            ProgressData progress;
            ASSERT_TRUE(tool.run(warm.filter, w, h, progress));
        }
        forEachRefusal([&](long k) {
            Scene s(w, h, kRgb, ChannelU8, noisyTexture(2), marks);
            ProgressData progress;
            bool ok = false;
            {
                const RefuseOne refuse(k);
                EXPECT_NO_THROW(ok = tool.run(s.filter, w, h, progress));
            }
            if (!RefuseOne::refused()) {
                EXPECT_TRUE(ok);
                return false;
            }
            if (!ok) {
                EXPECT_TRUE(s.unchanged());
                EXPECT_EQ(s.filter.errorText, tool.explains ? restoreText(kMemoryText) : QString());
            }
            return true;
        });
    }
}

// Out of memory the Morvane run fails as a cancelled one does: each channel is either solved or
// as it was, never half written back.
TEST(EnginesOutOfMemory, AMorvaneRunOutOfMemoryFailsWithEachChannelWholeOrAsItWas)
{
    const int w = 60, h = 40;
    const IRect painted(10, 10, 30, 25);
    const auto build = [&](PixelPlane& plane, DataChannel& coverage) {
        std::vector<std::uint8_t> px(std::size_t(w) * h * 3);
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = std::uint8_t((i * 37) % 251);
        tSetData(plane, plane.rect(), px.data(), 0, plane.pixelFormat(ChannelMasks::Color));
        const std::uint16_t v = 40000;
        coverage.fillRect(painted, &v);
    };
    const auto channelBytes = [&](const PixelPlane& plane, ChannelId id) {
        std::vector<std::uint8_t> v(std::size_t(w) * h);
        getData(*plane.channel(id), plane.rect(), v.data(), unsigned(w));
        return v;
    };
    // The oracle: the channels before and after a run without refusals.
    PixelPlane before(kRgb, ChannelU8, ISize(w, h)), solved(kRgb, ChannelU8, ISize(w, h));
    DataChannel coverage(ISize(w, h), ChannelU16);
    build(before, coverage);
    build(solved, coverage);
    RectRegion strokes, dirty;
    strokes.add(painted);
    ASSERT_TRUE(MorvaneRun(solved, kRgb, coverage, strokes, dirty, nullptr).evalMorvaneRun());
    forEachRefusal([&](long k) {
        PixelPlane plane(kRgb, ChannelU8, ISize(w, h));
        build(plane, coverage);
        RectRegion tiles;
        bool ok = false;
        {
            const RefuseOne refuse(k);
            EXPECT_NO_THROW(ok = MorvaneRun(plane, kRgb, coverage, strokes, tiles, nullptr).evalMorvaneRun());
        }
        if (!RefuseOne::refused()) {
            EXPECT_TRUE(ok);
            return false;
        }
        for (const ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue}) {
            const std::vector<std::uint8_t> now = channelBytes(plane, id);
            EXPECT_TRUE(now == channelBytes(before, id) || now == channelBytes(solved, id)) << "channel " << id;
        }
        return true;
    });
}

// General Processing as the area run (regions labelled, then one call each) and the local run (the
// engine alone) call it: out of memory, a run fails with its text, throws nothing and leaves the
// plane and the stroke map as they were (one region: no call before it stays).
TEST(EnginesOutOfMemory, GeneralProcessingRunsFailWithTheMemoryText)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    const int w = 70, h = 50;
    const RestoreEngine engine = engineForAlgorithm(AlgorithmGeneralProcessing);
    struct RunCase
    {
        const char* name;
        std::uint8_t mark;
        int width;
        std::vector<int> holes; // centres across
        std::function<bool(RestoreContext&, ProgressData&)> run;
    };
    const RunCase runs[] = {
        {"area run", kStrokeSelection, w, {35},
         [&](RestoreContext& f, ProgressData& p) { return Orvex::Document::Filters::runRegions(f, engine, &p); }},
        {"local run", kStrokeLocalRun, w, {35},
         [&](RestoreContext& f, ProgressData& p) { return engine(f, kStrokeLocalRun, f.snapshot->rect(), &p); }},
        // Windows that do not meet: the calls run side by side, the run is put back once both ended.
        {"area run of two regions far apart", kStrokeSelection, 200, {30, 170},
         [&](RestoreContext& f, ProgressData& p) {
             f.params.sRegion = 8;
             return Orvex::Document::Filters::runRegions(
                 f, engine, &p, nullptr, kStrokeSelection,
                 Orvex::Document::Filters::scheduleForAlgorithm(AlgorithmGeneralProcessing, f));
         }},
    };
    for (const RunCase& c : runs) {
        SCOPED_TRACE(c.name);
        const MarkFn marks = [&](int x, int y) -> std::uint8_t {
            for (const int cx : c.holes)
                if (std::abs(x - cx) <= 6 && std::abs(y - 25) <= 5)
                    return c.mark;
            return 0;
        };
        forEachRefusal([&](long k) {
            Scene s(c.width, h, kRgb, ChannelU8, noisyTexture(2), marks);
            ProgressData progress;
            bool ok = false;
            {
                const RefuseOne refuse(k);
                EXPECT_NO_THROW(ok = c.run(s.filter, progress));
            }
            if (!RefuseOne::refused()) {
                EXPECT_TRUE(ok);
                return false;
            }
            if (!ok) {
                EXPECT_EQ(s.filter.errorText, restoreText(kMemoryText));
                EXPECT_TRUE(s.unchanged());
            }
            return true;
        });
    }
}

// The bucket and the wand write the stroke map alone: out of memory they throw with the map and
// the pixels as they were and no tile to update (the filter reports the failure).
TEST(EnginesOutOfMemory, FillsOfTheStrokeMapOutOfMemoryLeaveTheMapAsItWas)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    const int w = 150, h = 90;
    struct FillCase
    {
        const char* name;
        std::function<bool(DataChannel&, const PixelPlane&, RectRegion&)> run;
    };
    const FillCase fills[] = {
        {"bucket",
         [](DataChannel& m, const PixelPlane&, RectRegion& t) {
             return Orvex::Document::Filters::FloodFillStrokeMap(m, IPoint(1, 1), kStrokeSelection, t);
         }},
        {"wand",
         [](DataChannel& m, const PixelPlane& p, RectRegion& t) {
             return Orvex::Document::Filters::MagicWandToStrokeMap(m, p, IPoint(1, 1), kStrokeSelection, 40, true, 1, t);
         }},
        {"wand, every like colour", [](DataChannel& m, const PixelPlane& p, RectRegion& t) {
             return Orvex::Document::Filters::MagicWandToStrokeMap(m, p, IPoint(1, 1), kStrokeSelection, 40, false, 0, t);
         }},
    };
    const MarkFn marks = [](int x, int y) -> std::uint8_t {
        return std::abs(x - 75) <= 20 && std::abs(y - 45) <= 12 ? kStrokeSelection : 0;
    };
    for (const FillCase& c : fills) {
        SCOPED_TRACE(c.name);
        forEachRefusal([&](long k) {
            Scene s(w, h, kRgb, ChannelU8, noisyTexture(2), marks);
            RectRegion tiles;
            tiles.add(IRect(0, 0, 64, 64)); // the tiles of an earlier fill
            bool ok = false, thrown = false;
            {
                const RefuseOne refuse(k);
                try {
                    ok = c.run(*s.filter.strokeMap, *s.filter.snapshot, tiles);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
            }
            if (!RefuseOne::refused()) {
                EXPECT_TRUE(ok);
                EXPECT_FALSE(s.unchanged());
                return false;
            }
            if (thrown) {
                EXPECT_TRUE(s.unchanged());
                EXPECT_TRUE(tiles.isEmpty());
            } else {
                EXPECT_TRUE(ok);
            }
            return true;
        });
    }
}
