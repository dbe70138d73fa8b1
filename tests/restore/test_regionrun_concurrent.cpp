// Regions rebuilt side by side: the same bytes as in label order on a photo with many holes,
// conflicting regions never at once and each seeing the stroke map of the in-order run, the first
// failing region in label order, cancel, progress, and the dependency rule against brute force.

#include "restore/jobs/RegionRun.h"
#include "restore/jobs/detail/RegionDependencies.h"

#include "algorithms/region/ConnectedComponents.h"

#include "foundation/ProgressData.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/PooledPathChooser.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "storage/ChannelId.h"
#include "test_map_io.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;
using Clock = std::chrono::steady_clock;

namespace {

// The handler is installed while this namespace's constants are initialised, so it is in place
// before gtest starts the first test. It is process-wide and drops every message type, so a
// warning that should appear during a test here has to be read from the filter's errorText
// instead.
const bool kQuiet = [] {
    // The engines log every work rectangle.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return true;
}();

// libjpeg-turbo's test photo (binary PPM), mirrored into a 4 x 3 mosaic: a photo of 908 x 447.
struct Photo
{
    // Both sizes stay 0 when loading failed; the tests assert photo.w > 0 before they use the
    // samples.
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
};

// Reads the tile completely before building the mosaic, and returns an empty Photo if the file
// can't be opened, its header doesn't parse or its samples are cut short. The caller reports that
// case as a missing test photo.
Photo loadMosaic()
{
    Photo tile;
    const std::string path = std::string(ORVEX_TESTDATA_DIR) + "/jpeg/libjpeg-turbo/testorig.ppm";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    int maxValue = 0;
    // The fgetc consumes the single whitespace byte that ends the header. A trailing space in the
    // scanf format would not do: it skips any run of whitespace, and so would also swallow leading
    // samples whose values happen to be whitespace codes. Samples of more than one byte (maximum
    // above 255) are refused.
    if (std::fscanf(f, "P6 %d %d %d", &tile.w, &tile.h, &maxValue) != 3 || maxValue != 255 || std::fgetc(f) == EOF) {
        std::fclose(f);
        return {};
    }
    tile.rgb.resize(std::size_t(tile.w) * tile.h * 3);
    const bool read = std::fread(tile.rgb.data(), 1, tile.rgb.size(), f) == tile.rgb.size();
    std::fclose(f);
    if (!read)
        return {};
    Photo p;
    p.w = tile.w * 4;
    p.h = tile.h * 3;
    p.rgb.resize(std::size_t(p.w) * p.h * 3);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            // Every odd tile runs backwards, so the two pixels on either side of a tile border are
            // equal and the mosaic has no hard edge of its own. With a tile 227 wide, x = 226
            // reads column 226, x = 227 reads 227 - 1 - 0 = 226 again, and x = 228 reads 225.
            const int tx = (x / tile.w) % 2 ? tile.w - 1 - x % tile.w : x % tile.w;
            const int ty = (y / tile.h) % 2 ? tile.h - 1 - y % tile.h : y % tile.h;
            std::copy_n(&tile.rgb[(std::size_t(ty) * tile.w + tx) * 3], 3, &p.rgb[(std::size_t(y) * p.w + x) * 3]);
        }
    return p;
}

// Spots of 3 to 17 pixels across and a few thin scratches, painted magenta as a defect would be.
std::vector<std::uint8_t> defectMask(int w, int h, unsigned seed)
{
    std::vector<std::uint8_t> m(std::size_t(w) * h, 0);
    // The standard fixes the output sequence of mt19937, and the plain remainders below avoid the
    // library's distributions, whose results may differ between implementations. One seed thus
    // gives the same mask on every platform.
    std::mt19937 rng(seed);
    for (int k = 0; k < 70; ++k) {
        // A radius of 1 to 8 gives the 3 to 17 pixels across. Spots may overlap or touch, in which
        // case they merge into one region, so the number of regions is not the number of strokes
        // drawn.
        const int cx = int(rng() % unsigned(w)), cy = int(rng() % unsigned(h)), r = 1 + int(rng() % 8);
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    m[std::size_t(y) * w + x] = 1;
    }
    // A scratch drops one row for every three columns over 40 to 159 steps. Both coordinates are
    // clamped rather than the loop ended, so a scratch that reaches the right border carries on
    // down the last column.
    for (int k = 0; k < 4; ++k) {
        const int x0 = int(rng() % unsigned(w)), y0 = int(rng() % unsigned(h)), len = 40 + int(rng() % 120);
        for (int t = 0; t < len; ++t) {
            const int x = std::min(w - 1, x0 + t), y = std::min(h - 1, y0 + t / 3);
            m[std::size_t(y) * w + x] = 1;
        }
    }
    return m;
}

// A scene holding the photo with its masked pixels painted over and selected, in RGB or in a
// single grey channel. Two scenes built from the same arguments start out identical, which the
// byte comparisons between runs depend on.
struct PhotoScene : retouch_test::SceneState
{
    PhotoScene(const Photo& photo, const std::vector<std::uint8_t>& mask, bool grey)
        : SceneState(photo.w, photo.h, grey ? channelBit(ChannelIds::Gray) : 0x1cu, ChannelU8)
    {
        std::vector<std::uint8_t> rgb = photo.rgb;
        for (std::size_t i = 0; i < mask.size(); ++i)
            if (mask[i]) {
                // The defect is painted before the grey conversion, so it goes through the same
                // weights as the photo: magenta becomes (255 * 3 + 0 * 6 + 255) / 10 = 102.
                rgb[i * 3] = 255;
                rgb[i * 3 + 1] = 0;
                rgb[i * 3 + 2] = 255;
            }
        if (grey) {
            std::vector<std::uint8_t> g(mask.size());
            // The weights 3, 6 and 1 add up to the divisor, so white stays at 255 and the cast to
            // eight bits can't overflow.
            for (std::size_t i = 0; i < g.size(); ++i)
                g[i] = std::uint8_t((rgb[i * 3] * 3 + rgb[i * 3 + 1] * 6 + rgb[i * 3 + 2]) / 10);
            tSetData(plane, plane.rect(), g.data(), photo.w, native);
        } else {
            tSetData(plane, plane.rect(), rgb.data(), photo.w * 3, native);
        }
        setMarks([&](int x, int y) { return mask[index(x, y)] ? kStrokeSelection : kStrokeUnmarked; });
        // Taken after the defects are painted: pixelUnchanged and originalPixels refer to the
        // damaged photo, not to the clean one.
        originalPixels = pixels();
    }
};

// A plain list of the rectangles in their stored order, so that comparing two regions also catches
// the same area split or ordered differently.
std::vector<IRect> rects(const RectRegion& r)
{
    return std::vector<IRect>(r.begin(), r.end());
}

// One parameter set for the comparison of the two runs. The name serves both as the test's suffix
// and as what gtest prints for the parameter.
struct PhotoCase
{
    const char* name;
    int algorithm;
    bool grey;
    int sRegion;
    // Forces the pooled search on (Always) or off (Never) instead of leaving the choice to Auto,
    // so that both paths are covered whatever Auto would pick for this photo.
    bool pooledSearch;
    friend std::ostream& operator<<(std::ostream& os, const PhotoCase& c) { return os << c.name; }
};

class RegionRunSideBySide : public ::testing::TestWithParam<PhotoCase>
{
};

// Runs two identical scenes, one forced into label order and one as the product schedules it, and
// compares samples, marks and update lists. The in-order run is the reference, so a difference
// means that a region saw or overwrote something it should have waited for.
TEST_P(RegionRunSideBySide, SameBytesAsInLabelOrder)
{
    const PhotoCase& c = GetParam();
    const Photo photo = loadMosaic();
    ASSERT_GT(photo.w, 0) << "test photo missing";
    const std::vector<std::uint8_t> mask = defectMask(photo.w, photo.h, 7);
    setPooledSearchMode(c.pooledSearch ? PooledPathChooser::Mode::Always : PooledPathChooser::Mode::Never);

    PhotoScene inOrder(photo, mask, c.grey), sideBySide(photo, mask, c.grey);
    for (PhotoScene* s : {&inOrder, &sideBySide}) {
        // Both scenes must get the same settings, or differing bytes would say nothing about the
        // schedule.
        s->filter.params.sRegion = c.sRegion;
        s->filter.coarsening = false;
    }
    ProgressData p1, p2;
    RegionRunResult r1, r2;
    // In label order, with the work rectangles the engine is given side by side.
    RegionSchedule inLabelOrder = scheduleForAlgorithm(c.algorithm, inOrder.filter);
    // A negative read margin makes the run go one region at a time. Only this field is changed:
    // the seam margin from scheduleForAlgorithm stays, as it decides the size of the work
    // rectangles and thereby the result.
    inLabelOrder.readMargin = -1;
    ASSERT_TRUE(runRegions(inOrder.filter, engineForAlgorithm(c.algorithm), &p1, &r1, kStrokeSelection,
                           inLabelOrder))
        << inOrder.filter.errorText.toStdString();
    ASSERT_TRUE(runRegions(sideBySide.filter, c.algorithm, &p2, &r2)) << sideBySide.filter.errorText.toStdString();
    // The mode is set by a free function and not per filter, so it would carry over into the tests
    // that follow.
    setPooledSearchMode(PooledPathChooser::Mode::Auto);

    // Guards against a mask whose strokes have merged into a few regions, which would leave little
    // to run side by side.
    EXPECT_GT(r1.regions, 50);
    EXPECT_EQ(r2.regions, r1.regions);
    EXPECT_EQ(r2.rebuilt, r1.regions);
    EXPECT_EQ(r2.failedLabel, 0);
    // Every hole was rebuilt, and both runs agree on every byte and on the update list.
    EXPECT_NE(inOrder.pixels(), inOrder.originalPixels);
    EXPECT_TRUE(inOrder.pixels() == sideBySide.pixels());
    const std::vector<std::uint8_t> marks = inOrder.strokeValues();
    EXPECT_EQ(marks, sideBySide.strokeValues());
    EXPECT_EQ(std::count(marks.begin(), marks.end(), kStrokeUnmarked), std::ptrdiff_t(marks.size()));
    // The order of the rectangles counts too, so the run has to gather the lists of its calls
    // independently of which call happens to finish first.
    EXPECT_EQ(rects(inOrder.filter.dirtyTiles), rects(sideBySide.filter.dirtyTiles));
}

// The second case differs from the first only in the pooled search, so a failure in just one of
// them points at that path. gtest accepts only letters, digits and underscores in the generated
// names, which limits what PhotoCase::name may hold.
INSTANTIATE_TEST_SUITE_P(
    Photos, RegionRunSideBySide,
    ::testing::Values(PhotoCase{"general_rgb_window16", AlgorithmGeneralProcessing, false, 16, false},
                      PhotoCase{"general_rgb_window16_pooled_searches", AlgorithmGeneralProcessing, false, 16, true},
                      PhotoCase{"general_grey_window40", AlgorithmGeneralProcessing, true, 40, false},
                      PhotoCase{"general_rgb_default_window", AlgorithmGeneralProcessing, false, 100, false},
                      PhotoCase{"small_details_rgb", AlgorithmSmallDetails, false, 16, false}),
    [](const ::testing::TestParamInfo<PhotoCase>& info) { return std::string(info.param.name); });

// Strokes whose edges lie on the tile grid (a top edge on row 64, a bottom one ending at row 320):
// their seams may still leave them there, as they do elsewhere along the rim. Given the aligned
// bounds alone, the rows beyond those edges were out of the work rectangle, and the fill met the
// photo along a straight line.
TEST(RegionRunSeams, GeneralSeamsLeaveHoleEdgesOnTheTileGrid)
{
    const Photo photo = loadMosaic();
    ASSERT_GT(photo.w, 0) << "test photo missing";
    // The lower stroke ends at row 320, and there have to be rows below it for a seam to enter.
    // The mosaic is 447 rows high.
    ASSERT_GE(photo.h, 330);
    std::vector<std::uint8_t> mask(std::size_t(photo.w) * photo.h, 0);
    // Marks rows y0 to y1 - 1 and stays 60 columns away from the left and right borders. Only row
    // 64 (1 * 64) and row 320 (5 * 64) are edges on the tile grid; 84 and 300 are not.
    const auto stroke = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 60; x < photo.w - 60; ++x)
                mask[std::size_t(y) * photo.w + x] = 1;
    };
    stroke(64, 84);
    stroke(300, 320);
    PhotoScene s(photo, mask, false);
    ProgressData progress;
    ASSERT_TRUE(runRegions(s.filter, AlgorithmGeneralProcessing, &progress)) << s.filter.errorText.toStdString();
    const std::vector<std::uint8_t> now = s.pixels();
    const int reach = PentimoreCoreSeamReach(s.filter);
    // Counts changed pixels in rows y0 to y1 - 1. The range is clipped to the photo, so a range
    // that starts above it or ends below it is harmless, and an inverted one counts 0.
    const auto changedRows = [&](int y0, int y1) {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(photo.h, y1); ++y)
            for (int x = 0; x < photo.w; ++x)
                n += s.pixelUnchanged(now, s.index(x, y)) ? 0 : 1;
        return n;
    };
    // The strokes themselves are left out of both ranges, so a count above 0 can only come from
    // pixels that were not selected.
    EXPECT_GT(changedRows(64 - reach, 64), 0) << "no seam left the upper stroke upwards";
    EXPECT_GT(changedRows(320, 320 + reach), 0) << "no seam left the lower stroke downwards";
    // Never further than a pasted square reaches.
    EXPECT_EQ(changedRows(0, 64 - reach) + changedRows(84 + reach, 300 - reach) + changedRows(320 + reach, photo.h), 0);
}

// Compares a run cancelled midway with a complete one. Each region must be either wholly cleared,
// with the reference's samples, or wholly as it was before; a half-written region fails both
// branches.
TEST(RegionRunSideBySide, CancelLeavesEachRegionRebuiltAsInOrderOrUntouched)
{
    const Photo photo = loadMosaic();
    ASSERT_GT(photo.w, 0) << "test photo missing";
    const std::vector<std::uint8_t> mask = defectMask(photo.w, photo.h, 11);
    PhotoScene reference(photo, mask, false), cancelled(photo, mask, false);
    for (PhotoScene* s : {&reference, &cancelled}) {
        s->filter.params.sRegion = 16;
        s->filter.coarsening = false;
    }
    ProgressData p1, p2;
    ASSERT_TRUE(runRegions(reference.filter, AlgorithmGeneralProcessing, &p1));
    // The parent is cancelled once ten calls have ended.
    std::atomic<int> ended{0};
    const RestoreEngine general = engineForAlgorithm(AlgorithmGeneralProcessing);
    // Wraps the product engine and counts calls as they end. The atomic increment hands each value
    // to one thread only, so exactly one call sees 10 and cancels, even when several end together.
    const RestoreEngine counting = [&](RestoreContext& f, std::uint8_t hole, const IRect& rect, ProgressData* pr) {
        const bool ok = general(f, hole, rect, pr);
        if (++ended == 10)
            p2.Cancel();
        return ok;
    };
    RegionRunResult result;
    // The schedule is passed explicitly because a caller-supplied engine doesn't tell the run
    // which algorithm it stands for.
    EXPECT_FALSE(runRegions(cancelled.filter, counting, &p2, &result, kStrokeSelection,
                            scheduleForAlgorithm(AlgorithmGeneralProcessing, cancelled.filter)));
    // The tenth call cancels before it returns, so only the nine before it are required here. At
    // least one region must be missing, or the cancel came too late to test anything.
    EXPECT_GE(result.rebuilt, 9);
    EXPECT_LT(result.rebuilt, result.regions);

    // The regions are labelled again from the mask, since the run has cleared marks in the stroke
    // map and the regions can no longer be read from it.
    DataChannel map(ISize(photo.w, photo.h), ChannelU8), labels;
    retouch_test::writeMap(map, mask);
    std::vector<ComponentInfo> regions;
    labelComponents(labels, regions, map, 1);
    const std::vector<std::uint32_t> ids = [&] {
        std::vector<std::uint32_t> v(mask.size());
        // Labels are 32 bits wide, hence a row stride of four bytes per pixel.
        getData(labels, labels.rect(), v.data(), unsigned(photo.w) * 4);
        return v;
    }();
    const std::vector<std::uint8_t> want = reference.pixels(), now = cancelled.pixels(),
                                    marks = cancelled.strokeValues();
    // A seam may cut into a rebuilt neighbour within the cutting region's work rectangle: where a
    // later region that never ran would have cut, an earlier one keeps its own fill.
    const auto regionCleared = [&](const ComponentInfo& region) {
        // The bounds of one region can contain pixels of another, so each pixel is checked against
        // the label. A single pixel still marked is enough to count the region as not cleared.
        for (int y = region.bounds.top; y < region.bounds.bottom; ++y)
            for (int x = region.bounds.left; x < region.bounds.right; ++x) {
                const std::size_t i = cancelled.index(x, y);
                if (ids[i] == std::uint32_t(region.label) && marks[i] != kStrokeUnmarked)
                    return false;
            }
        return true;
    };
    // The bounds of every region that did not finish, aligned outward to the 64-pixel grid:
    // columns 70 to 80, for instance, become 64 to 128. Pixels inside these rectangles are not
    // compared with the reference.
    std::vector<IRect> notRunWork;
    for (const ComponentInfo& region : regions)
        if (!regionCleared(region))
            notRunWork.push_back(alignOutward64(region.bounds));
    const auto laterCutsMayReach = [&](int x, int y) {
        return std::any_of(notRunWork.begin(), notRunWork.end(), [&](const IRect& r) { return r.contains(x, y); });
    };
    int rebuilt = 0;
    for (const ComponentInfo& region : regions) {
        // The counters are kept per region: cleared against pixels tells whether it ran,
        // asReference against compared judges one that did, and asBefore against pixels one that
        // did not.
        int cleared = 0, pixels = 0, asReference = 0, compared = 0, asBefore = 0;
        for (int y = region.bounds.top; y < region.bounds.bottom; ++y)
            for (int x = region.bounds.left; x < region.bounds.right; ++x) {
                const std::size_t i = cancelled.index(x, y);
                if (ids[i] != std::uint32_t(region.label))
                    continue;
                ++pixels;
                cleared += marks[i] == kStrokeUnmarked;
                // The reference ran to its end and so holds the cuts of the later regions as well.
                // Only where none of the regions left out could have cut do the two runs have to
                // agree.
                if (!laterCutsMayReach(x, y)) {
                    ++compared;
                    asReference += std::equal(&now[i * 3], &now[i * 3 + 3], &want[i * 3]);
                }
                asBefore += cancelled.pixelUnchanged(now, i);
            }
        // Ties the label plane to the component list; if they disagreed, the counts below would
        // belong to the wrong region.
        ASSERT_EQ(pixels, region.pixelCount);
        if (cleared == pixels) {
            ++rebuilt;
            EXPECT_EQ(asReference, compared) << "region " << region.label;
        } else {
            // Not cleared completely must mean not touched at all, in the marks as well as in the
            // samples.
            EXPECT_EQ(cleared, 0) << "region " << region.label;
            EXPECT_EQ(asBefore, pixels) << "region " << region.label;
        }
    }
    // The number of regions found rebuilt in the map must match what the run reported.
    EXPECT_EQ(rebuilt, result.rebuilt);
}

// ---- the schedule itself, with an engine that records what it sees --------------------------

constexpr int kW = 640, kH = 384;

// 6 x 6 squares on a 40-pixel grid, offset so that some share tiles.
int gridSquareAt(int x, int y)
{
    const int gx = (x - 5) / 40, gy = (y - 5) / 40;
    // The test for x < 5 and y < 5 can't be dropped: integer division truncates towards zero, so
    // (0 - 5) / 40 is 0 and the strip before the first square would count as part of it.
    if (x < 5 || y < 5 || gx >= 15 || gy >= 9)
        return 0;
    const int ox = 5 + gx * 40, oy = 5 + gy * 40;
    // Numbers the squares row by row from 1, with 0 for the gaps. At (47, 5), gx is 1 and ox is
    // 45, so the pixel lies in square 2; at (51, 5) it is just past that square and gives 0.
    return x < ox + 6 && y < oy + 6 ? gy * 15 + gx + 1 : 0;
}
// The inverse of gridSquareAt, with right and bottom exclusive: id 17 has gx = 1 and gy = 1 and
// gives (45, 45, 51, 51).
IRect gridSquareBounds(int id)
{
    const int gx = (id - 1) % 15, gy = (id - 1) / 15;
    return IRect(5 + gx * 40, 5 + gy * 40, 11 + gx * 40, 11 + gy * 40);
}
// 135 squares, few enough for the probe to write a region's id as an 8-bit sample without
// wrapping.
constexpr int kSquares = 15 * 9;

// The squares numbered in the run's label order (labelComponents'), 1..kSquares.
struct LabelOrder
{
    // Both tables are indexed from 1. Entry 0 stays 0, which lets squareAt map a pixel outside the
    // squares to 0 without a special case.
    std::vector<int> rankOfGrid, gridOfRank;
    LabelOrder() : rankOfGrid(kSquares + 1, 0), gridOfRank(kSquares + 1, 0)
    {
        DataChannel map(ISize(kW, kH), ChannelU8);
        std::vector<std::uint8_t> m(std::size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                m[std::size_t(y) * kW + x] = gridSquareAt(x, y) ? 1 : 0;
        retouch_test::writeMap(map, m);
        DataChannel labels;
        std::vector<ComponentInfo> parts;
        labelComponents(labels, parts, map, 1);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // The squares are solid, so the top-left pixel of a component's bounds belongs to the
            // square and identifies it.
            const int id = gridSquareAt(parts[i].bounds.left, parts[i].bounds.top);
            rankOfGrid[std::size_t(id)] = int(i) + 1;
            gridOfRank[i + 1] = id;
        }
    }
};
const LabelOrder& labelOrder()
{
    // Built on first use and constant from then on. Initialising a local static is thread-safe in
    // C++, which matters because the probe calls squareAt from several threads.
    static const LabelOrder order;
    return order;
}
int squareAt(int x, int y)
{
    return labelOrder().rankOfGrid[std::size_t(gridSquareAt(x, y))];
}
// The rank must be 1 to kSquares. Rank 0 leads to a rectangle left of the plane, which is no
// square.
IRect squareBounds(int rank)
{
    return gridSquareBounds(labelOrder().gridOfRank[std::size_t(rank)]);
}

struct GridScene : retouch_test::SceneState
{
    GridScene() : SceneState(kW, kH, 0x1cu, ChannelU8)
    {
        setMarks([](int x, int y) { return squareAt(x, y) ? kStrokeSelection : kStrokeUnmarked; });
        originalPixels = pixels();
    }
};

// The result may go below 0 or past the plane; callers that need plane coordinates clip it
// themselves.
IRect grown(const IRect& r, int m) { return IRect(r.left - m, r.top - m, r.right + m, r.bottom + m); }
// Aligns by hand, so that the expected values don't come from the code being tested. It relies on
// coordinates not below 0, as the division truncates. Columns 125 to 131 straddle the border at
// 128 and become 64 to 192.
IRect tileAligned(const IRect& r)
{
    return IRect(r.left / 64 * 64, r.top / 64 * 64, (r.right + 63) / 64 * 64, (r.bottom + 63) / 64 * 64)
        .intersected(IRect(0, 0, kW, kH));
}
// The rectangles are half-open, so two that merely share an edge, such as columns 0 to 64 and 64
// to 128, do not meet.
bool meet(const IRect& a, const IRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// The rule written out: a's tiles meet b's tiles or b's reach, or the other way round.
bool mustWait(int a, int b, int margin)
{
    // Two reaches that only overlap each other are no conflict. Take the squares at columns 5 to
    // 11 and 85 to 91 of one row: their tiles are 0 to 64 and 64 to 128. At margin 20 the second
    // one's reach starts at 65 and neither waits; at margin 70 it starts at 15, inside the first
    // one's tiles, and they conflict.
    const IRect ta = tileAligned(squareBounds(a)), tb = tileAligned(squareBounds(b));
    const IRect ra = grown(squareBounds(a), margin).intersected(IRect(0, 0, kW, kH));
    const IRect rb = grown(squareBounds(b), margin).intersected(IRect(0, 0, kW, kH));
    return meet(ta, tb) || meet(ta, rb) || meet(tb, ra);
}

// What one engine call recorded: the rank of its square, when it ran and whether the stroke map
// looked as in an in-order run.
struct Interval
{
    int region = 0;
    Clock::time_point start, end;
    bool sawInOrderState = false;
};

// An engine that checks, within its reach and tiles, the stroke map an in-order run would show,
// rebuilds its square with its region id and clears its marks.
struct ScheduleProbe
{
    // Must equal the read margin given to the run wherever sawInOrderState is tested; with a
    // larger value the probe would look at marks that other calls may be changing.
    int margin = 20;
    std::mutex mutex;
    // Filled as calls end, so the order is that of completion, not of starting. The mutex guards
    // this list alone.
    std::vector<Interval> calls;
    std::atomic<int> inFlight{0}, maxInFlight{0};
    // Runs inside the call, possibly on several threads at once, and before anything is written.
    // Returning false makes the call fail.
    std::function<bool(int region, RestoreContext& filter, ProgressData* progress)> hook;

    RestoreEngine engine()
    {
        return [this](RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress) {
            const int now = ++inFlight;
            // Raises the maximum without a lock. When another thread got in first, the exchange
            // fails and reloads seen, and the loop ends as soon as the stored value is at least
            // now.
            for (int seen = maxInFlight.load(); now > seen && !maxInFlight.compare_exchange_weak(seen, now);)
                ;
            Interval iv;
            iv.start = Clock::now();
            // Large enough for the work rectangle and for the reach around the square, whose
            // bounds lie inside that rectangle.
            const IRect look = grown(workRect, margin).intersected(IRect(0, 0, kW, kH));
            std::vector<std::uint8_t> m(std::size_t(look.width()) * look.height());
            getData(*filter.strokeMap, look, m.data(), unsigned(look.width()));
            int region = 0;
            // The call isn't told its region, so it is found by the first hole pixel in the work
            // rectangle. Asking for a square as well keeps a stray hole mark outside the squares
            // from being taken for one.
            for (int y = workRect.top; y < workRect.bottom && !region; ++y)
                for (int x = workRect.left; x < workRect.right; ++x)
                    if (m[std::size_t(y - look.top) * look.width() + x - look.left] == holeValue && squareAt(x, y)) {
                        region = squareAt(x, y);
                        break;
                    }
            iv.region = region;
            iv.sawInOrderState = region != 0;
            const IRect reach = grown(squareBounds(region), margin).intersected(IRect(0, 0, kW, kH));
            for (int y = look.top; y < look.bottom; ++y)
                for (int x = look.left; x < look.right; ++x) {
                    // The corners of the block read may lie in neither area. Independent regions
                    // are free to change those marks meanwhile, so they must not be judged.
                    if (!meet(IRect(x, y, x + 1, y + 1), reach) && !meet(IRect(x, y, x + 1, y + 1), workRect))
                        continue;
                    const int q = squareAt(x, y);
                    // In label order, the squares before this one are already cleared and those
                    // after it are still selected. Any other value means that a conflicting region
                    // ran too early or too late.
                    const std::uint8_t want = q == 0 ? kStrokeUnmarked
                                              : q == region ? kStrokeLocalRun
                                              : q < region  ? kStrokeUnmarked
                                                            : kStrokeSelection;
                    iv.sawInOrderState =
                        iv.sawInOrderState && m[std::size_t(y - look.top) * look.width() + x - look.left] == want;
                }
            // Stretches each call so that calls which wrongly overlap have time to be caught doing
            // so.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            bool ok = !hook || hook(region, filter, progress);
            // A failed call writes nothing, so its hole marks and samples stay for the test to
            // find.
            if (ok && region) {
                const IRect b = squareBounds(region);
                std::vector<std::uint8_t> zero(std::size_t(b.width()) * b.height(), 0);
                std::vector<std::uint8_t> px(zero.size() * 3, std::uint8_t(region));
                setData(*filter.strokeMap, b, zero.data(), unsigned(b.width()));
                tSetData(*filter.snapshot, b, px.data(), b.width() * 3, rgb8WorkFormat());
                // Each call replaces the list with its own tiles, so the complete list at the end
                // shows that the run gathered them from call to call.
                filter.dirtyTiles.clear();
                filter.dirtyTiles.add(tileAligned(b));
            }
            // Taken after the last write and before the lock, so waiting for the mutex doesn't
            // lengthen the interval.
            iv.end = Clock::now();
            --inFlight;
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(iv);
            return ok;
        };
    }
};

TEST(RegionRunSchedule, ConflictingRegionsWaitAndEachSeesTheInOrderStrokeMap)
{
    for (const int margin : {0, 20, 70}) {
        GridScene s;
        ScheduleProbe probe;
        probe.margin = margin;
        ProgressData progress;
        RegionRunResult result;
        ASSERT_TRUE(runRegions(s.filter, probe.engine(), &progress, &result, kStrokeSelection, RegionSchedule{margin}));
        EXPECT_EQ(result.regions, kSquares);
        EXPECT_EQ(result.rebuilt, kSquares);
        // Has to stop the test on a mismatch: the table below is filled by region and read for
        // every pair.
        ASSERT_EQ(int(probe.calls.size()), kSquares);
        std::vector<Interval> byRegion(kSquares + 1);
        for (const Interval& iv : probe.calls) {
            ASSERT_GE(iv.region, 1);
            EXPECT_TRUE(iv.sawInOrderState) << "margin " << margin << " region " << iv.region;
            byRegion[std::size_t(iv.region)] = iv;
        }
        int waited = 0;
        for (int a = 1; a <= kSquares; ++a)
            for (int b = a + 1; b <= kSquares; ++b)
                if (mustWait(a, b, margin)) {
                    ++waited;
                    // A lower rank goes first whenever two regions conflict, so the end of a must
                    // not be later than the start of b. Equal times are allowed, as the clock may
                    // not tick in between.
                    EXPECT_LE(byRegion[std::size_t(a)].end, byRegion[std::size_t(b)].start) << a << " before " << b << " margin " << margin;
                }
        // Keeps the loop from passing without having tested a pair.
        EXPECT_GT(waited, 0);
        // Every square rebuilt with its own id, the update list is every call's.
        const std::vector<std::uint8_t> rgb = s.rgb();
        for (int id = 1; id <= kSquares; ++id) {
            const IRect b = squareBounds(id);
            EXPECT_EQ(rgb[(std::size_t(b.top) * kW + b.left) * 3], std::uint8_t(id));
        }
        // The last column of squares covers 565 to 571, whose tiles end at 576 and not at the
        // plane's 640; the last row covers 325 to 331 and ends at 384.
        EXPECT_EQ(s.filter.dirtyTiles.boundingRect(), IRect(0, 0, 576, 384));
        EXPECT_NEAR(progress.value(), 1.0, 1e-6);
    }
}

TEST(RegionRunSchedule, IndependentRegionsRunAtOnce)
{
    // Two far regions: the first call waits (up to 10 s) for the second to be under way.
    GridScene s;
    // The ranks still come from the full grid, so the probe sees regions 1 and kSquares although
    // the run itself finds only two.
    s.setMarks([](int x, int y) {
        const int q = squareAt(x, y);
        return q == 1 || q == kSquares ? kStrokeSelection : kStrokeUnmarked;
    });
    std::mutex m;
    std::condition_variable cv;
    bool second = false;
    ScheduleProbe probe;
    probe.hook = [&](int region, RestoreContext&, ProgressData*) {
        std::unique_lock<std::mutex> lock(m);
        if (region == kSquares) {
            second = true;
            cv.notify_all();
            return true;
        }
        // The wait releases the mutex, so the other call can get in and set the flag. If that call
        // came first, the predicate already holds and nothing waits. Run one after the other,
        // region 1 would time out, return false and fail the run, so the ten seconds are spent
        // only on failure.
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return second; });
    };
    ProgressData progress;
    RegionRunResult result;
    EXPECT_TRUE(runRegions(s.filter, probe.engine(), &progress, &result, kStrokeSelection, RegionSchedule{20}));
    EXPECT_EQ(result.rebuilt, 2);
}

TEST(RegionRunSchedule, InLabelOrderWhereSideBySideCouldDiffer)
{
    struct Case
    {
        const char* name;
        // Live mode is the run without a progress record from the caller.
        bool live;
        bool staleLocalRunMark;
        int margin;
    };
    for (const Case& c : {Case{"live mode", true, false, 20}, Case{"stale local-run mark", false, true, 20},
                          Case{"no margin given", false, false, -1}}) {
        GridScene s;
        if (c.staleLocalRunMark)
            s.setMarks([](int x, int y) {
                // The bottom-right pixel belongs to no square, so this hole mark is there before
                // the run and is no part of a region.
                return x == kW - 1 && y == kH - 1 ? kStrokeLocalRun : squareAt(x, y) ? kStrokeSelection : kStrokeUnmarked;
            });
        ScheduleProbe probe;
        ProgressData progress;
        RegionRunResult result;
        EXPECT_TRUE(runRegions(s.filter, probe.engine(), c.live ? nullptr : &progress, &result, kStrokeSelection,
                               RegionSchedule{c.margin}))
            << c.name;
        // No two calls were ever in flight together. That also makes the completion order checked
        // below the order in which the regions were run.
        EXPECT_EQ(probe.maxInFlight.load(), 1) << c.name;
        ASSERT_EQ(int(probe.calls.size()), kSquares) << c.name;
        for (std::size_t i = 0; i < probe.calls.size(); ++i)
            EXPECT_EQ(probe.calls[i].region, int(i) + 1) << c.name;
        // In order too, the update list gathers every call's.
        EXPECT_EQ(s.filter.dirtyTiles.boundingRect(), IRect(0, 0, 576, 384)) << c.name;
    }
}

TEST(RegionRunSchedule, FirstFailingRegionInLabelOrderIsReported)
{
    // Region 40 fails at once; region 20, independent of it, fails only later. No region after
    // 20 that waits for 20 or 40 starts; every region before 20 is rebuilt.
    const int margin = 20;
    GridScene s;
    ScheduleProbe probe;
    probe.margin = margin;
    // The delay makes region 40 fail first in time, so reporting whichever failure arrives first
    // would give the wrong label. Each failing call leaves its message in the context it was
    // given, and the caller's filter must end up with that of region 20.
    probe.hook = [](int region, RestoreContext& filter, ProgressData*) {
        if (region == 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (region == 20 || region == 40) {
            filter.errorText = QStringLiteral("region %1 failed").arg(region);
            return false;
        }
        return true;
    };
    ProgressData progress;
    RegionRunResult result;
    EXPECT_FALSE(runRegions(s.filter, probe.engine(), &progress, &result, kStrokeSelection, RegionSchedule{margin}));
    EXPECT_EQ(result.failedLabel, 20);
    EXPECT_EQ(s.filter.errorText, QStringLiteral("region 20 failed"));
    std::vector<bool> called(kSquares + 1, false);
    for (const Interval& iv : probe.calls)
        called[std::size_t(iv.region)] = true;
    // An in-order run would have reached these regions before failing at 20, so the earlier
    // failure of 40 must not keep them from running.
    for (int id = 1; id < 20; ++id)
        EXPECT_TRUE(called[std::size_t(id)]) << id;
    for (int id = 21; id <= kSquares; ++id) {
        // Later regions independent of 20 may or may not have started by then, so nothing is
        // asserted about them.
        if (mustWait(20, id, margin)) {
            EXPECT_FALSE(called[std::size_t(id)]) << id;
        }
    }
    // Regions after 20 that did run count as rebuilt too; only the two failing calls are left out.
    int succeeded = 0;
    for (const Interval& iv : probe.calls)
        succeeded += iv.region != 20 && iv.region != 40;
    EXPECT_EQ(result.rebuilt, succeeded);
    // The failed region keeps its hole marks; the regions never started keep their selection.
    const std::vector<std::uint8_t> marks = s.strokeValues();
    const IRect b20 = squareBounds(20);
    EXPECT_EQ(marks[s.index(b20.left, b20.top)], kStrokeLocalRun);
    for (int id = 21; id <= kSquares; ++id) {
        if (!called[std::size_t(id)]) {
            const IRect b = squareBounds(id);
            EXPECT_EQ(marks[s.index(b.left, b.top)], kStrokeSelection) << id;
        }
    }
}

TEST(RegionRunSchedule, CancelReachesRunningCallsAndStartsNoFurtherRegion)
{
    GridScene s;
    ProgressData progress;
    std::atomic<bool> cancelled{false};
    std::atomic<int> startedAfterCancel{0};
    std::atomic<bool> sawForwardedCancel{false};
    ScheduleProbe probe;
    probe.hook = [&](int region, RestoreContext&, ProgressData* own) {
        // The flag is set after Cancel below, so a call counted here entered the hook when the
        // cancel had already been made.
        if (cancelled)
            ++startedAfterCancel;
        if (region == 30) {
            progress.Cancel();
            cancelled = true;
            // The call's own record learns of it while the call still runs.
            for (int i = 0; i < 1000 && !own->IsCanceled(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawForwardedCancel = own->IsCanceled();
            return false;
        }
        return true;
    };
    RegionRunResult result;
    EXPECT_FALSE(runRegions(s.filter, probe.engine(), &progress, &result, kStrokeSelection, RegionSchedule{20}));
    EXPECT_TRUE(sawForwardedCancel);
    // Calls that had already passed the probe's check may still begin; none starts much later.
    EXPECT_LE(startedAfterCancel.load(), 16);
    // Some regions must have been left out, or the cancel stopped nothing.
    EXPECT_LT(int(probe.calls.size()), kSquares);
    // Region 30 is the one call that returns false; calls that finished after the cancel still
    // count as rebuilt.
    EXPECT_EQ(result.rebuilt, int(probe.calls.size()) - 1);
}

// ---- the dependency rule ----------------------------------------------------------------------

TEST(RegionDependencies, MatchesEveryPairTestedAlone)
{
    std::mt19937 rng(3);
    for (int trial = 0; trial < 20; ++trial) {
        const int n = 50 + int(rng() % 150);
        std::vector<RegionFootprint> regions{std::size_t(n)};
        for (RegionFootprint& r : regions) {
            const int x = int(rng() % 3000), y = int(rng() % 2000), w = 1 + int(rng() % 200), h = 1 + int(rng() % 200);
            const int m = int(rng() % 150);
            const IRect b(x, y, x + w, y + h);
            // The work rectangle is aligned from the bare bounds and the reach grown from them, so
            // with a small margin either can extend past the other. Neither is clipped to a plane
            // here.
            r.workRect = IRect(x / 64 * 64, y / 64 * 64, (x + w + 63) / 64 * 64, (y + h + 63) / 64 * 64);
            r.reach = grown(b, m);
        }
        RegionDependencies deps;
        // With at most 199 regions there are at most 199 * 198 / 2 = 19701 pairs, so this limit is
        // never what makes the call fail.
        ASSERT_TRUE(buildRegionDependencies(regions, std::size_t(1) << 20, deps));
        for (int b = 0; b < n; ++b) {
            // For each pair the earlier region must list the later one exactly once if they
            // conflict and not at all otherwise, and waits must hold the number of earlier regions
            // in conflict. A duplicate entry would no longer match that count.
            int waits = 0;
            for (int a = 0; a < b; ++a) {
                const RegionFootprint &ra = regions[std::size_t(a)], &rb = regions[std::size_t(b)];
                const bool conflict = meet(ra.workRect, rb.workRect) || meet(ra.workRect, rb.reach) ||
                                      meet(rb.workRect, ra.reach);
                waits += conflict;
                const std::vector<int>& f = deps.followers[std::size_t(a)];
                EXPECT_EQ(std::count(f.begin(), f.end(), b), conflict ? 1 : 0) << trial << ": " << a << "->" << b;
            }
            EXPECT_EQ(deps.waits[std::size_t(b)], waits);
        }
        // Too many conflicts: refused.
        if (trial == 0) {
            // Fifty equal footprints conflict in every pair, which makes 50 * 49 / 2 = 1225. A
            // limit of 100 is exceeded, while a limit of exactly 1225 is still accepted.
            std::vector<RegionFootprint> crowd(50, RegionFootprint{IRect(0, 0, 64, 64), IRect(0, 0, 10, 10)});
            EXPECT_FALSE(buildRegionDependencies(crowd, 100, deps));
            EXPECT_TRUE(buildRegionDependencies(crowd, 50 * 49 / 2, deps));
        }
    }
}

TEST(RegionDependencies, ParallelismIsTheWholeOverTheCostliestChain)
{
    // Footprints on a line: each workRect one tile, reach r pixels around an 8-pixel hole.
    auto row = [](std::vector<int> xs, int reach) {
        std::vector<RegionFootprint> v;
        // With a reach of 40 the second rectangle runs from x - 12 to x + 76. It enters the tiles
        // directly beside it by 12 pixels but not those two tiles away, so only neighbours 64
        // apart conflict.
        for (const int x : xs)
            v.push_back(RegionFootprint{IRect(x, 0, x + 64, 64), IRect(x + 28 - reach, 28 - reach, x + 36 + reach, 36 + reach)});
        return v;
    };
    // The expected value is the sum of all costs over the cost of the most expensive chain of
    // regions that wait for each other. In the fourth case that is (3 + 3 + 1 + 1) / (3 + 3).
    // Without regions it is 0 rather than a division by zero.
    struct Case
    {
        std::vector<RegionFootprint> regions;
        std::vector<double> cost;
        double parallelism;
    } cases[] = {
        {row({0, 64, 128, 192}, 40), {1, 1, 1, 1}, 1.0},         // each sees its neighbours: a chain
        {row({0, 256, 512, 768}, 40), {1, 1, 1, 1}, 4.0},        // apart
        {row({0, 64, 512, 576}, 40), {1, 1, 1, 1}, 2.0},         // two chains of two
        {row({0, 64, 512, 768}, 40), {3, 3, 1, 1}, 8.0 / 6.0},   // the chain of two costs most
        {{}, {}, 0.0},
    };
    for (const Case& c : cases) {
        RegionDependencies deps;
        ASSERT_TRUE(buildRegionDependencies(c.regions, 1000, deps));
        EXPECT_DOUBLE_EQ(regionParallelism(deps, c.cost), c.parallelism);
    }
}

TEST(RegionRunSchedule, ScheduleOfEachAlgorithm)
{
    for (const bool grey : {false, true}) {
        retouch_test::SceneState s(64, 64, grey ? channelBit(ChannelIds::Gray) : 0x1cu, ChannelU8);
        s.filter.params.sRegion = 30;
        s.filter.params.patchSize = 4;
        // The margin is the patch radius plus twice sRegion, here 4 + 2 * 30 = 64.
        EXPECT_EQ(scheduleForAlgorithm(AlgorithmGeneralProcessing, s.filter).readMargin, 4 + 60);
        EXPECT_EQ(scheduleForAlgorithm(AlgorithmGeneralProcessing, s.filter).readMargin, PentimoreCoreReach(s.filter));
        // A negative margin keeps these algorithms in label order.
        EXPECT_LT(scheduleForAlgorithm(AlgorithmSmallDetails, s.filter).readMargin, 0);
        EXPECT_LT(scheduleForAlgorithm(AlgorithmContentAware, s.filter).readMargin, 0);
    }
    // On a 4000-pixel plane the searches run on buffers reduced three times: the patch radius grows.
    retouch_test::SceneState big(4000, 8, 0x1cu, ChannelU8);
    // With the default radius of 3 and an sRegion of 100 this gives 9 + 200 = 209. Without
    // coarsening the radius is not scaled and the margin is 203.
    EXPECT_EQ(scheduleForAlgorithm(AlgorithmGeneralProcessing, big.filter).readMargin, 3 * 3 + 200);
    big.filter.coarsening = false;
    EXPECT_EQ(scheduleForAlgorithm(AlgorithmGeneralProcessing, big.filter).readMargin, 3 + 200);
    // Lab goes through colour transforms: in order.
    retouch_test::SceneState lab(64, 64, 0xe00u, ChannelU8);
    EXPECT_LT(scheduleForAlgorithm(AlgorithmGeneralProcessing, lab.filter).readMargin, 0);
}

} // namespace
