// PentimoreCore_v3 on real planes: what changes and what never does at every depth,
// live and batch writing, cancellation, edge input and the settings it reads.

#include "restore/engines/core_v3/ImageRestorerImpl1.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"

#include "foundation/ProgressData.h"
#include "foundation/SettingsMap.h"
#include "test_core_v3_support.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;
using core_v3_test::LogLines;
using core_v3_test::pixelBytes;

namespace {

constexpr std::uint8_t kHole = kStrokeLocalRun;
constexpr unsigned kAllIds = 0x7ffffffeu;

bool inRect(const IRect& r, int x, int y) { return x >= r.left && y >= r.top && x < r.right && y < r.bottom; }

int texture(int x, int y, int id)
{
    // Stripes and checks with a little hashed noise: plenty of structure to match.
    const unsigned hsh = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(id) * 83492791u;
    return (((x + 2 * y) / 4 % 2) * 120 + ((x / 9 + y / 7) % 2) * 60 + id * 17 + int(hsh % 23)) % 256;
}

struct Scene
{
    Scene(ChannelType type, unsigned ids, int w, int h) : plane(ids, type, ISize(w, h)), strokes(ISize(w, h), ChannelU8)
    {
        for (ChannelId id = 1; id < 31; ++id)
            if (ids & (1u << id))
                core_v3_test::fillChannel(plane, id, [id](int x, int y) {
                    return id == ChannelIds::Alpha ? (x * 3 + y) % 256 : texture(x, y, id);
                });
        ctx.snapshot = &plane;
        ctx.strokeMap = &strokes;
    }

    void mark(const IRect& r, std::uint8_t value) { strokes.fillRect(r, &value); }
    void markDisk(int cx, int cy, int radius, std::uint8_t value)
    {
        std::vector<std::uint8_t> m = core_v3_test::channelData<std::uint8_t>(strokes);
        for (int y = 0; y < plane.height(); ++y)
            for (int x = 0; x < plane.width(); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                    m[std::size_t(y) * plane.width() + x] = value;
        core_v3_test::setChannelData(strokes, m);
    }
    std::vector<std::uint8_t> marks() const { return core_v3_test::channelData<std::uint8_t>(strokes); }

    PixelPlane plane;
    DataChannel strokes;
    RestoreContext ctx;
};

// The plane and stroke map before a run.
struct Before
{
    Before(const Scene& s, unsigned colourIds)
        : all(pixelBytes(s.plane, kAllIds)), colour(pixelBytes(s.plane, colourIds)),
          extra(pixelBytes(s.plane, kAllIds & ~colourIds)), marks(s.marks()), colourIds(colourIds)
    {
    }
    std::vector<std::string> all, colour, extra;
    std::vector<std::uint8_t> marks;
    unsigned colourIds;
};

// Checks a finished run: exactly the hole pixels inside `rebuilt` changed their marks to 0 and
// took the colour samples (full depth) of some pixel outside the hole; all other samples of
// every channel, and all other marks, are as they were.
void expectRebuilt(const Scene& s, const Before& before, const IRect& rebuilt)
{
    const int w = s.plane.width();
    const std::vector<std::string> after = pixelBytes(s.plane, kAllIds);
    const std::vector<std::string> colourAfter = pixelBytes(s.plane, before.colourIds);
    const std::vector<std::string> extraAfter = pixelBytes(s.plane, kAllIds & ~before.colourIds);
    const std::vector<std::uint8_t> marksAfter = s.marks();
    std::set<std::string> sources;
    for (std::size_t i = 0; i < before.all.size(); ++i)
        if (before.marks[i] != kHole)
            sources.insert(before.colour[i]);
    int changed = 0;
    for (std::size_t i = 0; i < before.all.size(); ++i) {
        const int x = int(i % std::size_t(w)), y = int(i / std::size_t(w));
        const bool hole = before.marks[i] == kHole && inRect(rebuilt, x, y);
        if (!hole) {
            ASSERT_EQ(after[i], before.all[i]) << "unmarked pixel changed at " << x << "," << y;
            ASSERT_EQ(marksAfter[i], before.marks[i]) << "mark changed at " << x << "," << y;
            continue;
        }
        ASSERT_EQ(marksAfter[i], 0) << "not rebuilt at " << x << "," << y;
        ASSERT_TRUE(sources.count(colourAfter[i])) << "rebuilt pixel is no source pixel at " << x << "," << y;
        ASSERT_EQ(extraAfter[i], before.extra[i]) << "alpha changed at " << x << "," << y;
        changed += colourAfter[i] != before.colour[i];
    }
    EXPECT_GT(changed, 0);
}

struct DepthCase
{
    const char* name;
    ChannelType type;
    unsigned ids;
    unsigned colourIds;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class PentimoreCore_v3Depth : public ::testing::TestWithParam<DepthCase>
{
};

// Cancels itself at a given step; optionally checks something at every step.
class WatchingProgress : public ProgressData
{
public:
    std::function<void(int)> onStep;
    int cancelAt = -1;
    void step() override
    {
        ProgressData::step();
        if (onStep)
            onStep(doneCount());
        if (cancelAt >= 0 && doneCount() >= cancelAt)
            Cancel();
    }
};

} // namespace

TEST_P(PentimoreCore_v3Depth, BatchRunRebuildsOnlyTheHoleAndWritesAtTheEnd)
{
    const DepthCase& c = GetParam();
    Scene s(c.type, c.ids, 300, 200);
    s.markDisk(150, 100, 18, kHole);
    s.mark(IRect(140, 60, 160, 64), 1);      // another stroke inside the processing rectangle
    s.mark(IRect(120, 120, 126, 126), 2);    // an exclusion there too
    s.mark(IRect(10, 10, 14, 14), kHole);     // the hole value far outside workRect
    s.ctx.dirtyTiles.add(IRect(0, 0, 64, 64)); // emptied by the run
    int signalCount = 0;
    s.ctx.signalToGUI = [&](int, void*) { ++signalCount; };
    const Before snap(s, c.colourIds);
    const std::vector<std::string>& before = snap.all;
    const std::vector<std::uint8_t>& marksBefore = snap.marks;

    WatchingProgress progress;
    int checked = 0;
    progress.onStep = [&](int done) {
        if (done % 97 == 1) {
            ++checked;
            ASSERT_EQ(pixelBytes(s.plane, kAllIds), before) << "plane written before the end, step " << done;
            ASSERT_EQ(s.marks(), marksBefore);
        }
    };
    const IRect workRect(100, 50, 200, 150);
    ASSERT_TRUE(PentimoreCore_v3(s.ctx, kHole, workRect, &progress));
    EXPECT_GT(checked, 3);
    EXPECT_EQ(signalCount, 0);
    expectRebuilt(s, snap, workRect);
    EXPECT_EQ(s.marks()[10 * 300 + 10], kHole);

    // The update list: 64-aligned tiles (clipped to the plane) that hold the rebuilt pixels.
    const RectRegion& dirty = s.ctx.dirtyTiles;
    ASSERT_FALSE(dirty.isEmpty());
    for (const IRect& r : dirty) {
        EXPECT_EQ(r.left % 64, 0);
        EXPECT_EQ(r.top % 64, 0);
        EXPECT_TRUE(r.right % 64 == 0 || r.right == 300);
        EXPECT_TRUE(r.bottom % 64 == 0 || r.bottom == 200);
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if (marksBefore[std::size_t(y) * 300 + x] == kHole && inRect(workRect, x, y)) {
                ASSERT_TRUE(std::any_of(dirty.begin(), dirty.end(), [&](const IRect& r) { return inRect(r, x, y); }))
                    << x << "," << y;
            }
    EXPECT_TRUE(inRect(dirty.boundingRect(), 150, 100));
    EXPECT_FALSE(inRect(dirty.boundingRect(), 10, 10));
}

INSTANTIATE_TEST_SUITE_P(Depths, PentimoreCore_v3Depth,
                         ::testing::Values(DepthCase{"Rgb8", ChannelU8, 0x201cu, 0x1cu},
                                           DepthCase{"Rgb16", ChannelU16, 0x201cu, 0x1cu},
                                           DepthCase{"RgbFloat", ChannelF32, 0x201cu, 0x1cu},
                                           DepthCase{"Grey16", ChannelU16, 0x2002u, 0x2u}),
                         [](const ::testing::TestParamInfo<DepthCase>& i) { return std::string(i.param.name); });

TEST(PentimoreCore_v3, SameInputSameResult)
{
    std::vector<std::string> results[2];
    for (auto& result : results) {
        Scene s(ChannelU8, 0x1cu, 256, 192);
        s.mark(IRect(90, 70, 150, 120), kHole); // 3000 pixels: the parallel scan runs
        ProgressData progress;
        ASSERT_TRUE(PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), &progress));
        result = pixelBytes(s.plane, kAllIds);
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST(PentimoreCore_v3, ProgressRisesThroughTheCallersStageAndEndsItOnlyAtTheEnd)
{
    Scene s(ChannelU8, 0x1cu, 256, 192);
    s.mark(IRect(90, 70, 150, 120), kHole); // 3000 pixels
    WatchingProgress progress;
    std::vector<double> values;
    progress.onStep = [&](int) { values.push_back(progress.value()); };
    // The caller's stages: one done, then the rebuild as the quarter to three quarters.
    progress.NextStage(0.25);
    progress.SetStepCount(1);
    progress.step();
    progress.NextStage(0.5);
    values.clear();
    ASSERT_TRUE(PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), &progress));
    // The fill, and each pixel judged again in two rounds after it: a step each at the least.
    ASSERT_GE(values.size(), 3u * 3000u);
    EXPECT_GE(values.front(), 0.25);
    for (std::size_t i = 1; i < values.size(); ++i)
        ASSERT_GE(values[i], values[i - 1]) << i;
    EXPECT_LT(values[3000 - 1], 0.25 + 0.5 * 0.8); // the last pixel filled: the passes still to come
    EXPECT_LT(values[values.size() - 2], 0.75 - 1e-4);
    EXPECT_NEAR(values.back(), 0.75, 1e-9);
}

// After the restorer's last pass the seams are blended: the bar keeps a part for that and moves
// on through it to the end, instead of standing full while they are.
TEST(PentimoreCore_v3, ProgressMovesOnWhileTheSeamsBlend)
{
    Scene s(ChannelU8, 0x1cu, 256, 192);
    s.mark(IRect(90, 70, 150, 120), kHole);
    WatchingProgress progress;
    std::vector<double> afterThePasses;
    progress.onStep = [&](int) {
        if (!LogLines::instance().categoryOf("*IR P 14*\n").empty())
            afterThePasses.push_back(progress.value());
    };
    LogLines::instance().start();
    const bool done = PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), &progress);
    LogLines::instance().stop();
    ASSERT_TRUE(done);
    // The restorer's closing step, then the blend's.
    ASSERT_GE(afterThePasses.size(), 3u) << "no step while the seams blend";
    EXPECT_LT(afterThePasses.front(), 1.0 - 1e-3);
    EXPECT_NEAR(afterThePasses.back(), 1.0, 1e-9);
}

TEST(PentimoreCore_v3, TextureUnderTheExclusionIsNeverCopiedNorCompared)
{
    // Grey noise everywhere but a band of red and blue stripes; the hole lies in the band and
    // every other band pixel is protected. The stripes are the one matching texture, so any use
    // of a protected pixel, as a source or in the compared neighbourhoods, would bring stripe
    // samples (20 or 220) into the hole instead of grey ones (100 to 120).
    constexpr int w = 160, h = 120;
    const IRect band(0, 30, w, 66), hole(50, 40, 70, 56);
    Scene s(ChannelU8, 0x1cu, w, h);
    for (ChannelId id = 2; id <= 4; ++id)
        core_v3_test::fillChannel(s.plane, id, [&](int x, int y) {
            if (inRect(band, x, y))
                return ((x / 3 + id) % 2) ? 220 : 20;
            return 100 + int((unsigned(x * 7919 + y * 104729 + id * 31) >> 3) % 21);
        });
    s.mark(band, 2);
    s.mark(hole, kHole);
    const Before before(s, 0x1cu);

    ProgressData progress;
    ASSERT_TRUE(PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), &progress));
    const std::vector<std::string> after = pixelBytes(s.plane, kAllIds);
    const std::vector<std::uint8_t> marks = s.marks();
    std::vector<std::vector<std::uint8_t>> samples;
    for (ChannelId id = 2; id <= 4; ++id)
        samples.push_back(core_v3_test::channelData<std::uint8_t>(*s.plane.channel(id)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (!inRect(hole, x, y)) {
                ASSERT_EQ(after[i], before.all[i]) << "changed outside the hole at " << x << "," << y;
                ASSERT_EQ(marks[i], before.marks[i]) << x << "," << y;
                continue;
            }
            ASSERT_EQ(marks[i], 0) << "not rebuilt at " << x << "," << y;
            for (const std::vector<std::uint8_t>& c : samples) {
                ASSERT_GE(c[i], 100) << "protected sample copied to " << x << "," << y;
                ASSERT_LE(c[i], 120) << "protected sample copied to " << x << "," << y;
            }
        }
}

TEST(PentimoreCore_v3, AMarkedAreaBesideTheHoleIsNeverCopiedBeforeItsOwnTurn)
{
    // Grey noise with two marked spots painted with a defect colour: one is the hole, the other,
    // still marked for rebuilding, touches it or lies a few pixels away. Its defect samples
    // (250 and 5) must never reach the hole, as sources or through the compared windows.
    constexpr int w = 160, h = 128;
    struct Case
    {
        int r, otherR, gap;
    };
    std::vector<std::pair<Case, unsigned>> runs; // each case on a few grains: the copy is a matter of chance
    for (const Case c : {Case{20, 6, 0}, Case{20, 6, 1}, Case{20, 6, 3}, Case{12, 12, 0}, Case{6, 20, 1}})
        for (unsigned seed = 1; seed <= 6; ++seed)
            runs.push_back({c, seed});
    for (const auto& [c, seed] : runs) {
        Scene s(ChannelU8, 0x1cu, w, h);
        std::mt19937 rng(seed);
        std::vector<int> grain(std::size_t(w) * h * 3);
        for (int& g : grain)
            g = 100 + int(rng() % 21);
        // The other spot up and to the right of the hole, where both windows see it.
        const int cx = 60, cy = 62, r = c.r, otherR = c.otherR, gap = c.gap;
        const int along = int((r + otherR + gap + 1) * 0.7071 + 0.5), ox = cx + along, oy = cy - along;
        for (ChannelId id = 2; id <= 4; ++id)
            core_v3_test::fillChannel(s.plane, id, [&](int x, int y) {
                const bool spot = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r ||
                                  (x - ox) * (x - ox) + (y - oy) * (y - oy) <= otherR * otherR;
                if (spot)
                    return id == 3 ? 5 : 250;
                return grain[(std::size_t(y) * w + x) * 3 + std::size_t(id - 2)];
            });
        s.markDisk(ox, oy, otherR, kStrokeSelection);
        s.markDisk(cx, cy, r, kHole);
        const Before before(s, 0x1cu);
        ProgressData progress;
        ASSERT_TRUE(PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), &progress)) << r << " " << otherR << " " << gap;
        const std::vector<std::uint8_t> marks = s.marks();
        std::vector<std::vector<std::uint8_t>> samples;
        for (ChannelId id = 2; id <= 4; ++id)
            samples.push_back(core_v3_test::channelData<std::uint8_t>(*s.plane.channel(id)));
        int defect = 0;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            if (before.marks[i] != kHole)
                continue;
            ASSERT_EQ(marks[i], 0) << "not rebuilt at " << i % w << "," << i / w;
            for (const std::vector<std::uint8_t>& channel : samples)
                defect += channel[i] < 100 || channel[i] > 120;
        }
        EXPECT_EQ(defect, 0) << "hole radius " << r << ", other " << otherR << ", gap " << gap << ", grain " << seed;
        // The other spot waits for its own turn untouched.
        for (std::size_t i = 0; i < marks.size(); ++i) {
            if (before.marks[i] == kStrokeSelection) {
                ASSERT_EQ(marks[i], kStrokeSelection);
            }
        }
    }
}

TEST(PentimoreCore_v3, LiveRunShowsBatchesAtMostEvery200msAndWaitsForTheHandler)
{
    Scene s(ChannelU8, 0x1cu, 320, 240);
    s.mark(IRect(100, 80, 200, 150), kHole); // 7000 pixels
    const Before snap(s, 0x1cu);
    const std::vector<std::uint8_t>& marksBefore = snap.marks;
    const int total = int(std::count(marksBefore.begin(), marksBefore.end(), kHole));

    // The filter's own record, slowed down so that the run spans several update periods.
    WatchingProgress own;
    own.onStep = [](int done) {
        if (done % 10 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    s.ctx.setJobProgress(&own);
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> times;
    std::vector<int> rebuiltAtSignal;
    bool badCode = false, changedWhileWaiting = false;
    s.ctx.signalToGUI = [&](int code, void* data) {
        times.push_back(Clock::now());
        badCode |= code != kReportPartial || data != nullptr;
        const std::vector<std::uint8_t> m = s.marks();
        const int zeros = int(std::count(m.begin(), m.end(), 0)) - int(std::count(marksBefore.begin(), marksBefore.end(), 0));
        rebuiltAtSignal.push_back(zeros);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        changedWhileWaiting |= s.marks() != m;
    };
    ASSERT_TRUE(PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), nullptr));
    EXPECT_FALSE(badCode);
    EXPECT_FALSE(changedWhileWaiting) << "the run went on while the handler was busy";
    ASSERT_GE(times.size(), 3u);
    for (std::size_t i = 1; i + 1 < times.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count(), 200) << i;
    // The plane changes during the run, batch by batch, and the last signal shows everything.
    EXPECT_GT(rebuiltAtSignal.front(), 0);
    EXPECT_LT(rebuiltAtSignal.front(), total);
    EXPECT_TRUE(std::is_sorted(rebuiltAtSignal.begin(), rebuiltAtSignal.end()));
    EXPECT_EQ(rebuiltAtSignal.back(), total);
    expectRebuilt(s, snap, s.plane.rect());
}

TEST(PentimoreCore_v3, LiveRunOnALargeMaskShowsEveryRebuiltPixel)
{
    // A broad stroke over many tiles, run live. The handler does what the editor's does: copies
    // the listed tiles of the plane and of the marks to what is shown, then empties the list; the
    // list left at the end is shown too. Pixels filled in a tile after it was shown must be listed
    // again, or what is shown keeps the mark there.
    Scene s(ChannelU8, 0x1cu, 448, 320);
    s.mark(IRect(40, 100, 410, 190), kHole);
    s.markDisk(220, 230, 60, kHole);
    const Before snap(s, 0x1cu);
    WatchingProgress own;
    own.onStep = [](int done) {
        if (done % 200 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    s.ctx.setJobProgress(&own);
    PixelPlane shown(s.plane);
    DataChannel shownMarks(s.strokes);
    int updates = 0;
    auto show = [&] {
        shown.copyChannelsRegion(s.plane, 0x1cu, s.ctx.dirtyTiles, IPoint(0, 0));
        shownMarks.copyRects(s.strokes, s.ctx.dirtyTiles, IPoint(0, 0));
        s.ctx.dirtyTiles.clear();
    };
    s.ctx.signalToGUI = [&](int code, void*) {
        if (code == kReportPartial) {
            ++updates;
            show();
        }
    };
    ASSERT_TRUE(PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), nullptr));
    show();
    expectRebuilt(s, snap, s.plane.rect());
    if (updates < 2)
        GTEST_SKIP() << "the run ended before a second live update";
    EXPECT_EQ(pixelBytes(shown, 0x1cu), pixelBytes(s.plane, 0x1cu));
    EXPECT_EQ(core_v3_test::channelData<std::uint8_t>(shownMarks), s.marks());
}

TEST(PentimoreCore_v3, CancelledLiveRunKeepsOnlyTheFlushedPixels)
{
    Scene s(ChannelU16, 0x201cu, 320, 240);
    s.mark(IRect(100, 80, 200, 150), kHole);
    const std::vector<std::string> before = pixelBytes(s.plane, kAllIds);
    const std::vector<std::uint8_t> marksBefore = s.marks();
    WatchingProgress own;
    own.onStep = [](int done) {
        if (done % 10 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    s.ctx.setJobProgress(&own);
    int signalCount = 0;
    s.ctx.signalToGUI = [&](int, void*) {
        if (++signalCount == 2)
            own.Cancel();
    };
    EXPECT_FALSE(PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), nullptr));
    EXPECT_EQ(signalCount, 2);
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    const std::vector<std::string> after = pixelBytes(s.plane, kAllIds);
    const std::vector<std::uint8_t> marksAfter = s.marks();
    int flushed = 0, pending = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (marksBefore[i] != kHole) {
            ASSERT_EQ(after[i], before[i]);
            continue;
        }
        if (marksAfter[i] == kHole) {
            ++pending;
            ASSERT_EQ(after[i], before[i]) << "a pixel changed without its mark";
        } else {
            ASSERT_EQ(marksAfter[i], 0);
            ++flushed;
        }
    }
    EXPECT_GT(flushed, 0);
    EXPECT_GT(pending, 0);
}

TEST(PentimoreCore_v3, CancelledBatchRunChangesNothing)
{
    Scene s(ChannelF32, 0x201cu, 200, 160);
    s.mark(IRect(60, 50, 120, 100), kHole);
    const std::vector<std::string> before = pixelBytes(s.plane, kAllIds);
    const std::vector<std::uint8_t> marksBefore = s.marks();
    for (int at : {0, 1, 900}) {
        WatchingProgress progress;
        if (at == 0)
            progress.Cancel(); // before the work
        else
            progress.cancelAt = at;
        EXPECT_FALSE(PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), &progress)) << at;
        EXPECT_EQ(pixelBytes(s.plane, kAllIds), before) << at;
        EXPECT_EQ(s.marks(), marksBefore) << at;
        EXPECT_EQ(Orvex::ns_Pentimore_v3::ImageRestorerImpl1::activeRestorers(), 0) << at;
    }
}

TEST(PentimoreCore_v3, EdgeInput)
{
    struct Case
    {
        const char* name;
        ChannelType type;
        unsigned ids;
        int w, h;
        std::function<void(Scene&)> mark;
        bool result;
        const char* error;
    };
    const Case cases[] = {
        {"NothingMarked", ChannelU8, 0x1cu, 100, 80, [](Scene& s) { s.mark(IRect(10, 10, 20, 20), 1); }, true, ""},
        {"WholePlaneMarked", ChannelU8, 0x1cu, 90, 70, [](Scene& s) { s.mark(s.plane.rect(), kHole); }, false,
         "Too few known pixels"},
        {"OnePixelMarked", ChannelU16, 0x1cu, 1, 1, [](Scene& s) { s.mark(s.plane.rect(), kHole); }, false,
         "Too few known pixels"},
        {"OnePixelUnmarked", ChannelU16, 0x1cu, 1, 1, [](Scene&) {}, true, ""},
        {"FrameOnEveryBorder", ChannelU8, 0x201cu, 130, 90,
         [](Scene& s) {
             s.mark(IRect(0, 0, 130, 3), kHole);
             s.mark(IRect(0, 87, 130, 90), kHole);
             s.mark(IRect(0, 0, 3, 90), kHole);
             s.mark(IRect(127, 0, 130, 90), kHole);
         },
         true, ""},
        {"DoublePlane", ChannelF64, 0x1cu, 100, 80, [](Scene& s) { s.mark(IRect(40, 30, 50, 40), kHole); }, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(c.type, c.ids, c.w, c.h);
        c.mark(s);
        const Before snap(s, 0x1cu);
        ProgressData progress;
        EXPECT_EQ(PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), &progress), c.result);
        EXPECT_EQ(s.ctx.errorText.toStdString(), std::string(c.error));
        EXPECT_EQ(Orvex::ns_Pentimore_v3::ImageRestorerImpl1::activeRestorers(), 0);
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
        if (!c.result || std::string(c.name) == "NothingMarked" || std::string(c.name) == "OnePixelUnmarked") {
            EXPECT_EQ(pixelBytes(s.plane, kAllIds), snap.all);
            EXPECT_EQ(s.marks(), snap.marks);
            EXPECT_TRUE(s.ctx.dirtyTiles.isEmpty());
        } else {
            expectRebuilt(s, snap, s.plane.rect());
        }
    }
    // Missing plane or stroke map, a work rectangle off the plane: nothing to do.
    RestoreContext empty;
    EXPECT_TRUE(PentimoreCore_v3(empty, kHole, IRect(0, 0, 10, 10), nullptr));
    Scene s(ChannelU8, 0x1cu, 64, 64);
    s.mark(s.plane.rect(), kHole);
    EXPECT_TRUE(PentimoreCore_v3(s.ctx, kHole, IRect(100, 100, 200, 200), nullptr));
}

// A stroke map that does not match the plane is a caller's fault: the run fails, as its other
// refusals do, and touches neither the plane nor the marks.
TEST(PentimoreCore_v3, StrokeMapOfAnotherSizeIsRefused)
{
    const ISize sizes[] = {ISize(99, 80), ISize(100, 79), ISize(101, 80), ISize(100, 81), ISize(1, 1)};
    for (const ISize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        Scene s(ChannelU8, 0x1cu, 100, 80);
        DataChannel strokes(size, ChannelU8);
        const std::uint8_t hole = kHole;
        strokes.fillRect(strokes.rect(), &hole);
        s.ctx.strokeMap = &strokes;
        const std::vector<std::string> before = pixelBytes(s.plane, kAllIds);
        const std::vector<std::uint8_t> marksBefore = core_v3_test::channelData<std::uint8_t>(strokes);
        for (bool live : {false, true}) {
            ProgressData progress;
            EXPECT_FALSE(PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), live ? nullptr : &progress)) << live;
            EXPECT_TRUE(s.ctx.errorText.isEmpty()) << live;
            EXPECT_TRUE(s.ctx.dirtyTiles.isEmpty()) << live;
            EXPECT_EQ(pixelBytes(s.plane, kAllIds), before) << live;
            EXPECT_EQ(core_v3_test::channelData<std::uint8_t>(strokes), marksBefore) << live;
        }
    }
}

TEST(PentimoreCore_v3, ReadsItsSettingsAndBoundsThem)
{
    const PentimoreCoreV3Params saved = PentimoreCoreV3Params::current();
    EXPECT_EQ(PentimoreCoreV3Params().search, 20);
    EXPECT_EQ(PentimoreCoreV3Params().compare, 12);
    EXPECT_EQ(PentimoreCoreV3Params().variance, 7);

    SettingsMap store;
    store.setValue(QStringLiteral("Filter_v3/Search"), 5);
    store.setValue(QStringLiteral("Filter_v3/Compare"), 4);
    store.setValue(QStringLiteral("Filter_v3/Variance"), 30);
    loadPentimoreCoreV3Params(&store);
    const PentimoreCoreV3Params p = PentimoreCoreV3Params::current();
    EXPECT_EQ(p.search, 5);
    EXPECT_EQ(p.compare, 4);
    EXPECT_EQ(p.variance, 30);

    // The processing rectangle follows Search + Compare, the threshold Variance.
    Scene s(ChannelU8, 0x1cu, 400, 300);
    s.mark(IRect(200, 150, 210, 160), kHole);
    LogLines::instance().start();
    ProgressData progress;
    ASSERT_TRUE(PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), &progress));
    std::vector<std::string> lines = LogLines::instance().stop();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PentimoreCore_v3(): loc_rc = (128, 128, 256, 192)\n"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Gauss: set radius to 7, halfW_ = 4, halfS_ = 5\n"), lines.end());
    EXPECT_EQ(Orvex::ns_Pentimore_v3::ImageRestorerImpl1::thresholdPercent(), 130);

    PentimoreCoreV3Params::setCurrent(saved);
    Scene t(ChannelU8, 0x1cu, 400, 300);
    t.mark(IRect(200, 150, 210, 160), kHole);
    LogLines::instance().start();
    ASSERT_TRUE(PentimoreCore_v3(t.ctx, kHole, t.plane.rect(), &progress));
    lines = LogLines::instance().stop();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PentimoreCore_v3(): workRc = (0, 0, 400, 300)\n"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PentimoreCore_v3(): loc_rc = (128, 64, 256, 192)\n"), lines.end());
    EXPECT_EQ(LogLines::instance().categoryOf("PentimoreCore_v3(): workRc = (0, 0, 400, 300)\n"), "lib.restore");

    PentimoreCoreV3Params wild;
    wild.search = -4;
    wild.compare = 1 << 20;
    wild.variance = -50;
    const PentimoreCoreV3Params b = wild.sanitized();
    EXPECT_EQ(b.search, 1);
    EXPECT_EQ(b.compare, 50);
    EXPECT_EQ(b.variance, 0);
}

static const bool g_logInstalled = (LogLines::instance(), true);
