/*
 * Runs the AI retouch entry point on a small synthetic plane and stroke map, with a callback
 * standing in for the inpainting service. The callback records the mask and parameters it gets, so
 * a test can check both sides of the call: what went to the service, and what was left in the
 * marks, the dirty list, the error text and the progress object. A successful run clears the
 * marks, so tests that compare against them copy the map first. The failure text has to be set
 * before the run, because the callback reads it when called. The two plain tests outside the
 * fixture check the softening width and the mask kernels directly.
 */
#include "restore/engines/core_ai/PentimoreCore_ai.h"

#include "algorithms/blur/GaussianBlur.h"
#include "algorithms/morphology/CircleFilter.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RestoreTexts.h"
#include "restore/shared/RetouchValues.h"
#include "storage/ChannelType.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include "test_map_io.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvex;
using namespace Orvex::Document::Filters;
using Orvex::DataStorage::DataChannel;
using Orvex::DataStorage::PixelPlane;
using Orvex::DataStorage::ProgressData;

using retouch_test::readMap;

namespace {

// Joins channels 2 to 4 in order into one buffer, so a single comparison covers the whole plane.
// Each of the three channels must exist, since the pointer is dereferenced unchecked.
std::vector<uint8_t> readPlane(const PixelPlane& p)
{
    std::vector<uint8_t> all;
    for (int id = 2; id <= 4; ++id) {
        const std::vector<uint8_t> v = readMap(*p.channel(id));
        all.insert(all.end(), v.begin(), v.end());
    }
    return all;
}

// The context points at the plane and the map, and the service captures this object, so they are
// valid just as long as the fixture lives. Tests that need another map assign to the member
// instead of replacing it, which keeps the context's pointer good.
class PentimoreCore_aiRun : public ::testing::Test
{
protected:
    // The plane's channel mask 0x1c has bits 2, 3 and 4 set, matching the ids the loop below
    // fills.
    PentimoreCore_aiRun() : plane(0x1cu, DataStorage::ChannelU8, ISize(260, 200)), map(ISize(260, 200), DataStorage::ChannelU8)
    {
        for (int id = 2; id <= 4; ++id) {
            DataChannel* c = plane.channelRW(id);
            std::vector<uint8_t> v(260 * 200);
            // The value wraps at 256: pixel 37 of channel 2 gives 259 + 2 = 261, stored as 5. As 7
            // is odd, 256 consecutive pixels all differ, and the id keeps the channels apart, so a
            // shifted or swapped write would show.
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = uint8_t(i * 7 + id);
            DataStorage::setData(*c, c->rect(), v.data(), 260);
        }
        filter.snapshot = &plane;
        filter.strokeMap = &map;
        // A 95 x 40 hole of 4 with a stroke of 2 inside its bounds, and a 4 far outside the work area.
        const uint8_t four = 4, two = 2, one = 1;
        map.fillRect(IRect(30, 50, 125, 90), &four);
        // Has to follow the fill of 4, as it overwrites 16 of those pixels. They lie within the
        // hole's bounds without belonging to the hole.
        map.fillRect(IRect(40, 60, 44, 64), &two);
        map.fillRect(IRect(200, 150, 210, 160), &four);
        // A mark of another value inside the work area but outside the hole's bounds: it must
        // neither enter the mask nor be cleared.
        map.fillRect(IRect(0, 0, 10, 10), &one);
        workRect = IRect(0, 0, 190, 140);
        // The mask is copied out because the tests look at it after the run has returned. An empty
        // failure text means success; otherwise the same text becomes the reported error and the
        // call returns false.
        service = [this](PixelPlane& p, const DataChannel& mask, int be, int ts, QString& error, ProgressData*) {
            EXPECT_EQ(&p, &plane);
            seenMask = readMap(mask);
            seenBoundExpand = be;
            seenTypeScale = ts;
            error = failText;
            return failText.isEmpty();
        };
    }

    PixelPlane plane;
    DataChannel map;
    RestoreContext filter;
    IRect workRect;
    InpaintingService service;
    // Stays empty until the service is called, so an empty vector after a run proves that the run
    // ended before the service.
    std::vector<uint8_t> seenMask;
    int seenBoundExpand = 0, seenTypeScale = 0;
    QString failText;
};

TEST(PentimoreCore_aiWidth, SofteningWidth)
{
    // The expected widths fit a tenth of the shorter side, at least 1, times the percentage, with
    // the fraction dropped towards zero: 40 gives 4 at 100 %, and 300 gives 30, so 15 at 50 %. A
    // single pixel counts as 1, which 99 % still cuts to 0. A negative percentage keeps its sign.
    EXPECT_EQ(aiSofteningWidth(IRect(0, 0, 95, 40), 100), 4);
    EXPECT_EQ(aiSofteningWidth(IRect(0, 0, 95, 40), 0), 0);
    EXPECT_EQ(aiSofteningWidth(IRect(0, 0, 1, 1), 99), 0);
    EXPECT_EQ(aiSofteningWidth(IRect(0, 0, 1, 1), 100), 1);
    EXPECT_EQ(aiSofteningWidth(IRect(0, 0, 300, 500), 50), 15);
    EXPECT_EQ(aiSofteningWidth(IRect(0, 0, 95, 40), -100), -4);
}

TEST_F(PentimoreCore_aiRun, HardMaskWithoutBluringThenMarksCleared)
{
    PentimoreCoreAiParams params;
    params.boundExpand = 33;
    params.typeScale = 2;
    // An entry from before the run, which has to be gone afterwards: the run replaces the list and
    // does not add to it.
    filter.dirtyTiles.add(IRect(0, 0, 64, 64));
    const std::vector<uint8_t> before = readMap(map);
    ASSERT_TRUE(PentimoreCore_ai(filter, kStrokeLocalRun, workRect, nullptr, params, service));
    EXPECT_EQ(seenBoundExpand, 33);
    EXPECT_EQ(seenTypeScale, 2);
    ASSERT_EQ(seenMask.size(), before.size());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 260; ++x) {
            const size_t i = size_t(y) * 260 + x;
            // Both conditions matter: (41, 61) lies in the work area but holds 2, and (205, 155)
            // holds 4 but lies outside, so both must be 0 in the mask, while (30, 50) is 255.
            const bool hole = before[i] == 4 && workRect.contains(x, y);
            ASSERT_EQ(seenMask[i], hole ? 255 : 0) << x << "," << y;
        }
    // Everything inside the hole's bounds is cleared, the 2 included; the rest stays.
    const IRect bounds(30, 50, 125, 90);
    const std::vector<uint8_t> after = readMap(map);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 260; ++x) {
            const size_t i = size_t(y) * 260 + x;
            // Clearing goes by the bounds and not by the mark's value: the 2 at (41, 61) becomes
            // 0, while the 1 at (5, 5) and the 4 at (205, 155) stay.
            ASSERT_EQ(after[i], bounds.contains(x, y) ? 0 : before[i]) << x << "," << y;
        }
    ASSERT_EQ(filter.dirtyTiles.count(), 1);
    EXPECT_EQ(filter.dirtyTiles.boundingRect(), bounds);
}

// Rebuilds the expected mask from the same filters and compares it byte for byte, then probes
// single pixels so that an error shared by both sides would still show.
TEST_F(PentimoreCore_aiRun, BluringShrinksAndSoftensTheMask)
{
    PentimoreCoreAiParams params;
    params.maskBluring = 100; // 95 x 40 hole: radius 4, sigma 4 / 3
    ASSERT_TRUE(PentimoreCore_ai(filter, kStrokeLocalRun, workRect, nullptr, params, service));

    DataChannel expect(map.size(), DataStorage::ChannelU8);
    const uint8_t full = 255;
    expect.fillRect(IRect(30, 50, 125, 90), &full);
    expect.fillRect(IRect(40, 60, 44, 64), nullptr); // the exclusion stroke is no hole
    RectRegion area(IRect(30, 50, 125, 90));
    // The erosion comes before the blur: it pulls the edge in by 4, and the blur, whose three
    // sigmas also make 4, then fades outwards over about the removed ring and not into the pixels
    // around the hole.
    DataStorage::minFilterCircle(4, expect, expect, area, nullptr);
    DataStorage::gaussianBlur(expect, expect, 4.f / 3.f, 4.f / 3.f, IRect(30, 50, 125, 90), expect.rect(), nullptr, true);
    EXPECT_EQ(seenMask, readMap(expect));

    // The cast to int makes a failed check print a number, where a uint8_t would print as a
    // character.
    auto at = [&](int x, int y) { return int(seenMask[size_t(y) * 260 + x]); };
    EXPECT_EQ(at(77, 70), 255); // deep inside
    EXPECT_LT(at(30, 70), 40);  // the unshrunk edge fades out
    // The erosion moves the left edge from 30 to 34, where the blurred ramp passes half. So 33,
    // just outside it, is below 128, and 36, the third pixel inside, is above.
    EXPECT_LT(at(33, 70), 128); // inside the removed ring
    EXPECT_GT(at(36, 70), 128);
    EXPECT_EQ(at(29, 70), 0);
    EXPECT_EQ(at(205, 155), 0);
}

TEST_F(PentimoreCore_aiRun, UniformHoleTileBecomesUniformMaskTile)
{
    const uint8_t four = 4;
    // Fills exactly the tile at column 1, row 1 of the 64-pixel grid, well inside the work area,
    // so the whole tile holds one value.
    map.fillRect(IRect(64, 64, 128, 128), &four);
    std::vector<uint8_t> captured;
    DataChannel::Tile* tile = nullptr;
    bool uniform = false;
    // The tile has to be examined during the call, while the mask is at hand; a copy read out as
    // bytes would no longer tell whether the tile was stored as uniform.
    InpaintingService probe = [&](PixelPlane&, const DataChannel& mask, int, int, QString&, ProgressData*) {
        const int n = mask.tileNumber(1, 1);
        uniform = mask.isTileUniform(n);
        uint8_t v = 0;
        mask.tileValue(n, &v);
        uniform = uniform && v == 255;
        tile = mask.tileAt(n);
        return true;
    };
    ASSERT_TRUE(PentimoreCore_ai(filter, kStrokeLocalRun, workRect, nullptr, PentimoreCoreAiParams(), probe));
    EXPECT_TRUE(uniform);
    EXPECT_NE(tile, nullptr);
}

TEST_F(PentimoreCore_aiRun, NoHoleIsSuccessWithoutTouchingAnything)
{
    filter.dirtyTiles.add(IRect(0, 0, 64, 64));
    bool called = false;
    InpaintingService probe = [&](PixelPlane&, const DataChannel&, int, int, QString&, ProgressData*) {
        called = true;
        return true;
    };
    // This work area holds no 4: the large hole ends at x = 125 and the small one starts at y =
    // 150.
    EXPECT_TRUE(PentimoreCore_ai(filter, kStrokeLocalRun, IRect(150, 0, 260, 40), nullptr, PentimoreCoreAiParams(), probe));
    EXPECT_FALSE(called);
    // With nothing to do, the earlier entry survives, unlike in the failing and cancelled runs,
    // which leave the list empty.
    EXPECT_EQ(filter.dirtyTiles.boundingRect(), IRect(0, 0, 64, 64));
}

TEST_F(PentimoreCore_aiRun, WithoutFrameworkNothingChanges)
{
    filter.dirtyTiles.add(IRect(0, 0, 64, 64));
    const std::vector<uint8_t> mapBefore = readMap(map), planeBefore = readPlane(plane);
    // Leaves out the parameters and the service, so the defaults apply and the run has to fail
    // with its own message.
    EXPECT_FALSE(PentimoreCore_ai(filter, kStrokeLocalRun, workRect, nullptr));
    EXPECT_EQ(filter.errorText, QStringLiteral("NN_RemoveSubject: AI module disabled"));
    EXPECT_EQ(readMap(map), mapBefore);
    EXPECT_EQ(readPlane(plane), planeBefore);
    EXPECT_TRUE(filter.dirtyTiles.isEmpty());
}

TEST_F(PentimoreCore_aiRun, ServiceFailureAndCancel)
{
    failText = QStringLiteral("broken");
    const std::vector<uint8_t> mapBefore = readMap(map);
    EXPECT_FALSE(PentimoreCore_ai(filter, kStrokeLocalRun, workRect, nullptr, PentimoreCoreAiParams(), service));
    EXPECT_EQ(filter.errorText, QStringLiteral("broken"));
    EXPECT_EQ(readMap(map), mapBefore);

    failText.clear();
    filter.errorText.clear();
    ProgressData progress;
    progress.Cancel();
    // The first run filled this, so without clearing it the check for a call that never came would
    // fail.
    seenMask.clear();
    PentimoreCoreAiParams params;
    // Gives a radius of 2 for the 40-pixel side, so there is softening work ahead of the service
    // for the cancel to stop.
    params.maskBluring = 50;
    EXPECT_FALSE(PentimoreCore_ai(filter, kStrokeLocalRun, workRect, &progress, params, service));
    EXPECT_TRUE(seenMask.empty()); // stopped before the service
    EXPECT_EQ(readMap(map), mapBefore);
    EXPECT_EQ(progress.levelDepth(), 0); // the sub-stage was closed
}

TEST_F(PentimoreCore_aiRun, TheServiceRunsInTheRemoveShareOfTheProgress)
{
    // Without softening "Remove" is the whole run; with it the erosion and the blur take 1/12 each.
    struct Case
    {
        int maskBluring;
        double removeShare;
    };
    // A successful run clears the marks, so the second case would find no hole and never reach its
    // probe unless they were put back.
    const DataChannel marks = map;
    for (const Case c : {Case{0, 1.0}, Case{100, 10.0 / 12.0}}) {
        SCOPED_TRACE(c.maskBluring);
        map = marks;
        ProgressData progress;
        double seenShare = -1.0;
        InpaintingService probe = [&](PixelPlane&, const DataChannel&, int, int, QString&, ProgressData* p) {
            // The stage weight has to be read inside the call, while the stage is open. -1 marks a
            // missing progress object or a probe that was not called.
            seenShare = p ? p->stageWeight() : -1.0;
            return true;
        };
        PentimoreCoreAiParams params;
        params.maskBluring = c.maskBluring;
        ASSERT_TRUE(PentimoreCore_ai(filter, kStrokeLocalRun, workRect, &progress, params, probe));
        EXPECT_DOUBLE_EQ(seenShare, c.removeShare);
        EXPECT_EQ(progress.levelDepth(), 0);
    }
}

TEST_F(PentimoreCore_aiRun, CancelDuringTheServiceKeepsTheMarks)
{
    // The plane may already be rebuilt; the marks and the update list stay for the filter's rollback.
    const std::vector<uint8_t> mapBefore = readMap(map);
    filter.dirtyTiles.add(IRect(0, 0, 64, 64));
    ProgressData progress;
    InpaintingService cancelling = [&](PixelPlane&, const DataChannel&, int, int, QString&, ProgressData* p) {
        p->Cancel();
        return true;
    };
    // The service itself reports success here, so the false result comes from the cancel alone.
    // The error text stays empty, which lets a caller tell a cancel from a failure.
    EXPECT_FALSE(PentimoreCore_ai(filter, kStrokeLocalRun, workRect, &progress, PentimoreCoreAiParams(), cancelling));
    EXPECT_EQ(readMap(map), mapBefore);
    EXPECT_TRUE(filter.dirtyTiles.isEmpty());
    EXPECT_TRUE(filter.errorText.isEmpty());
    EXPECT_EQ(progress.levelDepth(), 0);
}

TEST_F(PentimoreCore_aiRun, HoleThinnerThanTheSofteningIsRebuiltHardEdged)
{
    // An L of 12 px arms in a 150 x 150 bounding rectangle: at MaskBluring 50 the erosion radius is
    // 7, which no part of it survives. Softened, the service would rebuild nothing while the marks
    // were cleared and the run reported done; the hard mask is passed instead.
    map = DataChannel(map.size(), DataStorage::ChannelU8);
    // The fresh map drops the fixture's marks, so the L is the sole hole and sets the 150-pixel
    // side from which the radius is taken: 15 at 50 %, cut from 7.5 to 7. The middle of a 12-pixel
    // arm is at most 6 from its edge.
    const uint8_t four = 4;
    map.fillRect(IRect(20, 20, 170, 32), &four);
    map.fillRect(IRect(20, 20, 32, 170), &four);
    const std::vector<uint8_t> before = readMap(map);
    PentimoreCoreAiParams params;
    params.maskBluring = 50;
    ASSERT_TRUE(PentimoreCore_ai(filter, kStrokeLocalRun, map.rect(), nullptr, params, service));
    ASSERT_EQ(seenMask.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(seenMask[i], before[i] == 4 ? 255 : 0) << i % 260 << "," << i / 260;
    EXPECT_EQ(filter.dirtyTiles.boundingRect(), IRect(20, 20, 170, 170));
}

TEST_F(PentimoreCore_aiRun, BluringFarBeyondThePanelFailsAndSaysSo)
{
    // More erosion work than memory holds: a failure with the memory text, the marks kept. A hole
    // of 2590 x 2590 at MaskBluring 3000 erodes by 7770, whose disc spans the map one way but not
    // corner to corner, so the erosion needs its padded buffer of more than 16000 x 16000.
    map = DataChannel(ISize(2600, 2600), DataStorage::ChannelU8);
    const uint8_t four = 4;
    map.fillRect(IRect(5, 5, 2595, 2595), &four);
    const std::vector<uint8_t> marks = readMap(map);
    PentimoreCoreAiParams params;
    params.maskBluring = 3000;
    EXPECT_FALSE(PentimoreCore_ai(filter, kStrokeLocalRun, map.rect(), nullptr, params, service));
    EXPECT_TRUE(seenMask.empty());
    EXPECT_EQ(readMap(map), marks);
    EXPECT_EQ(filter.errorText, restoreText(kMemoryText));
}

TEST_F(PentimoreCore_aiRun, SofteningFarBeyondTheMapPassesTheHoleHardEdged)
{
    // An erosion whose disc spans the whole map leaves no hole, however large its radius (this one
    // could not even be allocated once): the hard mask is passed, as for any hole the softening
    // would remove.
    const std::vector<uint8_t> before = readMap(map);
    PentimoreCoreAiParams params;
    // The largest int: for the 40-pixel side the width comes to 85899345, although the product 4 *
    // 2147483647 on the way there does not fit in 32 bits.
    params.maskBluring = 2147483647;
    ASSERT_TRUE(PentimoreCore_ai(filter, kStrokeLocalRun, workRect, nullptr, params, service));
    ASSERT_EQ(seenMask.size(), before.size());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 260; ++x) {
            const size_t i = size_t(y * 260 + x);
            ASSERT_EQ(seenMask[i], before[i] == 4 && workRect.contains(x, y) ? 255 : 0) << x << "," << y;
        }
    EXPECT_EQ(filter.dirtyTiles.boundingRect(), IRect(30, 50, 125, 90));
    EXPECT_TRUE(filter.errorText.isEmpty());
}

// Both kernels change the channel they are given, so each works on a copy and the original stays
// as the reference for the expected values.
TEST(PentimoreCore_aiKernels, MakeHoleMaskAndClearStrokeRect)
{
    DataChannel c(ISize(200, 130), DataStorage::ChannelU8);
    const uint8_t four = 4, two = 2;
    c.fillRect(IRect(0, 0, 64, 64), &four);   // uniform tile of the value
    c.fillRect(IRect(64, 0, 128, 64), &two);  // uniform tile of another value
    // Lies in a tile of mixed values, which has to be handled pixel by pixel within the rectangle.
    c.fillRect(IRect(130, 70, 140, 80), &four);
    DataChannel m = c;
    ASSERT_TRUE(makeHoleMask(m, IRect(10, 10, 150, 100), 4));
    const std::vector<uint8_t> src = readMap(c), got = readMap(m);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 200; ++x) {
            const size_t i = size_t(y) * 200 + x;
            int expect;
            // Uniform tiles touched by the rectangle are converted whole: (5, 5) becomes 255 and
            // (100, 5) becomes 0, though both lie outside it. In mixed tiles the pixels outside
            // keep their old value.
            if (y < 64 && x < 128)
                expect = src[i] == 4 ? 255 : 0; // whole uniform tiles, also outside the rectangle
            else if (IRect(10, 10, 150, 100).contains(x, y))
                expect = src[i] == 4 ? 255 : 0;
            else
                expect = src[i];
            ASSERT_EQ(got[i], expect) << x << "," << y;
        }
    DataChannel s = c;
    ASSERT_TRUE(clearStrokeRect(s, IRect(10, 10, 150, 100), 4));
    const std::vector<uint8_t> cleared = readMap(s);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 200; ++x) {
            const size_t i = size_t(y) * 200 + x;
            // Just the uniform tile of the passed value is cleared beyond the rectangle. In the
            // tile of 2s, (100, 5) keeps its 2, while (100, 50), inside the rectangle, becomes 0
            // whatever it held.
            const int expect = (y < 64 && x < 64) || IRect(10, 10, 150, 100).contains(x, y) ? 0 : src[i];
            ASSERT_EQ(cleared[i], expect) << x << "," << y;
        }
}

} // namespace
