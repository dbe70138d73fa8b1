/*
 * Checks a pen that paints stroke values into an 8-bit map by comparing its results with slow
 * per-pixel oracles built from the geometry. A test sets bounds, tool and value on the pen, calls
 * PenStamp or PenSegment, then reads back the map and the rectangles recorded for it. Disc pens
 * change the map directly, while brush tools gather 16-bit coverage first and clear the map where
 * that is full. The cloning tests queue rectangles and call UpdatePenSource, which passes
 * tile-aligned areas to a resampler: a recording callback in some tests, the pen's default in
 * others. Fixed seeds make random cases repeatable.
 */
#include "restore/pens/PenStroke.h"

#include "storage/ChannelType.h"

#include "test_map_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document::Filters;
using Orvex::DataStorage::DataChannel;
using Orvex::DataStorage::PixelPlane;

using retouch_test::readMap;
using retouch_test::writeMap;

namespace {

// The last argument of getData is a row stride in bytes, hence two per 16-bit sample. The result
// is packed row by row, so pixel (x, y) is at y * width + x.
std::vector<uint16_t> readCoverage(const DataChannel& c)
{
    std::vector<uint16_t> v(size_t(c.width()) * c.height());
    DataStorage::getData(c, c.rect(), v.data(), unsigned(c.width()) * 2);
    return v;
}

// Halves move away from zero: 2.5 gives 3 and -0.5 gives -1. Using floor(v + 0.5) for both signs
// would turn -0.5 into 0 and shift the expected centre of stamps left of or above the map.
double roundHalfAway(double v) { return v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5); }

// Which value the pens must leave alone, straight from the tool rules (10 = none).
struct ProtectCase
{
    int algorithm, strokeValue;
    bool keepSelection, keepExclusion;
    // The value 10 is none of those randomiseMap writes (0, 1, 2, 4), so comparing a pixel with it
    // excludes nothing and the oracle needs no extra branch for "no protection".
    int expected;
};

// In these rows the keep flags matter for algorithm 1 alone. Algorithms 0 and 2 protect 2 when the
// stroke value is 0 and nothing when it is 1 or 2. Under algorithm 1 a stroke of 0 looks at
// keepSelection first: both flags together give 1, keepExclusion alone gives 2.
const ProtectCase kProtectCases[] = {
    {0, 0, false, false, 2}, {0, 0, true, true, 2},   {2, 0, true, false, 2},  {0, 1, false, true, 10},
    {0, 2, true, false, 10}, {1, 1, false, true, 2},  {1, 1, true, false, 10}, {1, 2, true, false, 1},
    {1, 2, false, true, 10}, {1, 0, true, true, 1},   {1, 0, false, true, 2},  {1, 0, false, false, 10},
    {1, 4, true, true, 10},
};

class PenFixture : public ::testing::Test
{
protected:
    // Neither 150 nor 110 is a multiple of the 64-pixel tile, so the last tile column and row are
    // cut short. The bounds have to be set before painting, because with empty bounds the pens do
    // nothing.
    PenFixture() : map(ISize(150, 110), DataStorage::ChannelU8), pen(map, dirty) { pen.bounds = map.rect(); }

    // A map of random stroke values so that protection and "already equal" both matter.
    std::vector<uint8_t> randomiseMap(std::mt19937& rng)
    {
        // The returned copy is the state before the stroke. The oracle needs it, since whether a
        // pixel may change depends on the value it held, not just on its position.
        std::vector<uint8_t> v(size_t(map.width()) * map.height());
        const uint8_t values[] = {0, 1, 2, 4};
        for (auto& e : v)
            e = values[rng() % 4];
        writeMap(map, v);
        return v;
    }

    // Members are constructed in the order declared, so map and dirty must stay above the pen that
    // is built from them. The tests see what was painted through these two objects.
    DataChannel map;
    RectRegion dirty;
    PenStroke pen;
};

TEST_F(PenFixture, ProtectedValueFollowsToolRules)
{
    // This checks the rule on its own, without painting. The stamp test runs through the same
    // table, so a wrong rule shows up here before it appears there as wrong pixels.
    for (const ProtectCase& c : kProtectCases) {
        pen.algorithm = c.algorithm;
        pen.strokeValue = c.strokeValue;
        pen.keepSelection = c.keepSelection;
        pen.keepExclusion = c.keepExclusion;
        EXPECT_EQ(pen.protectedValue(), c.expected)
            << "algorithm " << c.algorithm << " value " << c.strokeValue << " keepSel " << c.keepSelection
            << " keepExcl " << c.keepExclusion;
    }
}

// Brute force over the whole map: the stamp box, the disc and the protection, each with a margin
// so that a tie on the disc's edge does not decide the test. Returns the pixels painted.
int checkStampAgainstDisc(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int w, int h,
                          const IRect& bounds, float x, float y, float r, const ProtectCase& c)
{
    // The rounded diameter picks the grid the centre snaps to: a pixel centre when odd, a pixel
    // corner when even. At x = 10.7 a radius of 0.5 gives n = 1 and centre 10, whereas a radius of
    // 1 gives n = 2 and centre 11 - 0.5 = 10.5, which lies between columns 10 and 11.
    const int n = int(roundHalfAway(2.0 * r));
    const double cx = (n & 1) ? std::floor(x) : roundHalfAway(x) - 0.5;
    const double cy = (n & 1) ? std::floor(y) : roundHalfAway(y) - 0.5;
    // The box is taken from the unsnapped position and truncates toward zero, so it can be wider
    // than the disc. With x = 10.7 and n = 2 it runs from trunc(9.7) = 9 up to, not including,
    // trunc(11.7) + 1 = 12.
    const int bl = int(std::trunc(x - n / 2.0)), bt = int(std::trunc(y - n / 2.0));
    const int br = int(std::trunc(x + n / 2.0)) + 1, bb = int(std::trunc(y + n / 2.0)) + 1;
    int painted = 0;
    for (int yy = 0; yy < h; ++yy) {
        for (int xx = 0; xx < w; ++xx) {
            const size_t i = size_t(yy) * w + xx;
            const double d2 = (xx - cx) * (xx - cx) + (yy - cy) * (yy - cy);
            const bool inBox = xx >= bl && xx < br && yy >= bt && yy < bb && bounds.contains(xx, yy);
            // A pixel that already has the stroke value is left out as well as a protected one, so
            // the count returned means pixels that really changed.
            const bool eligible = before[i] != c.strokeValue && before[i] != c.expected;
            // Distances are compared squared, with 1e-3 of slack on either side of the radius.
            // Pixels within that band are not compared, because float and double arithmetic may
            // disagree about them.
            if (inBox && eligible && d2 < double(r) * r - 1e-3) {
                EXPECT_EQ(after[i], c.strokeValue) << "pixel " << xx << "," << yy;
                // The function returns a count, and the ASSERT macros need a void function. So it
                // uses EXPECT and leaves with -1 at the first wrong pixel, which also keeps one
                // bad stamp from reporting thousands of failures.
                if (after[i] != c.strokeValue)
                    return -1;
                ++painted;
            } else if (!inBox || !eligible || d2 > double(r) * r + 1e-3) {
                EXPECT_EQ(after[i], before[i]) << "pixel " << xx << "," << yy;
                if (after[i] != before[i])
                    return -1;
            }
        }
    }
    return painted;
}

TEST_F(PenFixture, StampMatchesBruteForceDisc)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> px(-5.f, 155.f), py(-5.f, 115.f), pr(0.3f, 9.f);
    // The bounds are smaller than the map, while the positions drawn reach 5 pixels past its
    // edges. Stamps are thus cut by the bounds, and a write between the bounds and the map's edge
    // would be noticed.
    pen.bounds = IRect(3, 2, 140, 100);
    int painted = 0;
    for (int iter = 0; iter < 120; ++iter) {
        // 120 iterations over 13 rows use each protection rule at least nine times, with a new
        // map, position and radius each time.
        const ProtectCase& c = kProtectCases[iter % (sizeof(kProtectCases) / sizeof(kProtectCases[0]))];
        pen.algorithm = c.algorithm;
        pen.strokeValue = c.strokeValue;
        pen.keepSelection = c.keepSelection;
        pen.keepExclusion = c.keepExclusion;
        const std::vector<uint8_t> before = randomiseMap(rng);
        const float x = px(rng), y = py(rng), r = pr(rng);
        pen.PenStamp(x, y, r);
        SCOPED_TRACE(testing::Message() << "iter " << iter);
        const int got = checkStampAgainstDisc(before, readMap(map), map.width(), map.height(), pen.bounds, x, y, r, c);
        // Zero is a valid result, as a stamp may miss the bounds or find nothing eligible. Only
        // the -1 of a mismatch ends the loop.
        ASSERT_GE(got, 0);
        painted += got;
    }
    // Guards against an empty pass: if the stamps painted next to nothing, the comparisons above
    // would still succeed.
    EXPECT_GT(painted, 500);
}

// Wide brushes, up to the largest tool size, centred inside, near and beyond the map's edges.
TEST_F(PenFixture, WideDiscsMatchTheFormulaToTheEdges)
{
    struct Case
    {
        float x, y, r;
    };
    // The list runs from covering the whole map to barely touching it. For (75.9, -499.4) with
    // radius 500 the centre snaps to (75.5, -499.5), so row 0 is painted for columns 54 to 97 and
    // row 1 not at all. The stamp at (149.5, 109.5) is the last pixel alone, and the one at (-0.5,
    // -0.5) snaps to -1.5 on both axes and misses the map.
    const Case cases[] = {{75.3f, 55.8f, 40.f},  {-30.6f, 20.2f, 64.5f}, {170.5f, 120.5f, 63.7f},
                          {75.f, 55.f, 500.f},   {-400.2f, 55.1f, 460.f}, {75.9f, -499.4f, 500.f},
                          {149.5f, 109.5f, 0.5f}, {-0.5f, -0.5f, 1.f}};
    std::mt19937 rng(21);
    // The expected value 10 switches protection off in the oracle, so these cases test the shape
    // by itself.
    const ProtectCase plain = {0, 1, false, false, 10};
    pen.algorithm = plain.algorithm;
    pen.strokeValue = plain.strokeValue;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.r);
        const std::vector<uint8_t> before = randomiseMap(rng);
        pen.PenStamp(c.x, c.y, c.r);
        EXPECT_GE(checkStampAgainstDisc(before, readMap(map), map.width(), map.height(), pen.bounds, c.x, c.y, c.r,
                                        plain),
                  0);
    }
}

TEST_F(PenFixture, SmallDiscsPaintTheDocumentedPixels)
{
    pen.strokeValue = kStrokeSelection;
    // A diameter of 1 snaps to pixel (10, 3), and no neighbour lies within half a pixel of that
    // centre.
    pen.PenStamp(10.7f, 3.2f, 0.5f);
    std::vector<uint8_t> v = readMap(map);
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            ASSERT_EQ(v[size_t(y) * map.width() + x], (x == 10 && y == 3) ? 1 : 0) << x << "," << y;
    // The two regions have different grain: strokeRects is tight around the changed pixel, while
    // dirty is widened to the 64-pixel tile that holds it.
    EXPECT_EQ(pen.strokeRects.boundingRect(), IRect(10, 3, 11, 4));
    EXPECT_EQ(dirty.boundingRect(), IRect(0, 0, 64, 64));

    // A null value fills with zero, so the second stamp also starts on an empty map.
    map.fillRect(map.rect(), nullptr);
    pen.strokeValue = kStrokeExclusion;
    // A diameter of 2 snaps to (10.5, 2.5). The four pixels around that corner have a squared
    // distance of 0.5, below 1, and the next ones are at 2.5.
    pen.PenStamp(10.7f, 3.2f, 1.0f);
    v = readMap(map);
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            ASSERT_EQ(v[size_t(y) * map.width() + x], (x >= 10 && x <= 11 && y >= 2 && y <= 3) ? 2 : 0) << x << "," << y;
}

TEST_F(PenFixture, ToolValuesAndProtection)
{
    // Selection Brush, PentimoreCore, Keep Exclusion: value 2 stays.
    const uint8_t two = 2;
    map.fillRect(IRect(0, 0, 40, 40), &two);
    pen.algorithm = AlgorithmGeneralProcessing;
    pen.strokeValue = kStrokeSelection;
    pen.keepExclusion = true;
    // The square of 2s reaches well beyond the disc, so every pixel under the stamp is protected.
    // The dirty region must then stay empty, as it records changes and not attempts.
    pen.PenStamp(20.f, 20.f, 5.f);
    EXPECT_EQ(readMap(map)[20 * 150 + 20], 2);
    EXPECT_TRUE(dirty.isEmpty());
    // Another engine overwrites it.
    pen.algorithm = AlgorithmContentAware;
    // keepExclusion is still set here. The pixel turning into 1 shows that the flag has no effect
    // with this algorithm.
    pen.PenStamp(20.f, 20.f, 5.f);
    EXPECT_EQ(readMap(map)[20 * 150 + 20], 1);

    // Eraser "erase only exclusion area" (keepSelection) with PentimoreCore: 2 erased, 1 kept.
    const uint8_t one = 1;
    // The two bands touch at column 80, so a single stroke from 65 to 95 crosses a protected and
    // an erasable value. Columns 70 and 90 sample one of each.
    map.fillRect(IRect(60, 0, 80, 40), &one);
    map.fillRect(IRect(80, 0, 100, 40), &two);
    pen.strokeValue = kStrokeUnmarked;
    pen.algorithm = AlgorithmGeneralProcessing;
    pen.keepSelection = true;
    pen.keepExclusion = false;
    pen.PenSegment(65.f, 20.f, 95.f, 20.f, 4.f);
    std::vector<uint8_t> v = readMap(map);
    EXPECT_EQ(v[20 * 150 + 70], 1);
    EXPECT_EQ(v[20 * 150 + 90], 0);
    // PentimoreCore_ai: the Eraser never erases 2, whatever the mode.
    map.fillRect(IRect(80, 0, 100, 40), &two);
    pen.algorithm = AlgorithmContentAware;
    pen.keepSelection = false;
    pen.PenSegment(65.f, 20.f, 95.f, 20.f, 4.f);
    v = readMap(map);
    EXPECT_EQ(v[20 * 150 + 70], 0);
    EXPECT_EQ(v[20 * 150 + 90], 2);
}

TEST_F(PenFixture, RestampingMarkedPixelsAddsNoRectangles)
{
    pen.strokeValue = kStrokeSelection;
    pen.PenStamp(30.f, 30.f, 6.f);
    // A copy taken before the regions are cleared. It is checked at the end to prove that the
    // first stamp did paint, without which the empty regions would mean nothing.
    const RectRegion strokes = pen.strokeRects;
    dirty.clear();
    pen.strokeRects.clear();
    pen.pendingSourceRects.clear();
    pen.PenStamp(30.f, 30.f, 6.f);
    // With a diameter of 12 the ends snap to round(v) - 0.5, which makes 30, 30.2 and 30.3 all
    // 29.5.
    pen.PenSegment(30.f, 30.f, 30.2f, 30.3f, 6.f); // snaps onto the stamp's centre: nothing
    EXPECT_TRUE(dirty.isEmpty());
    EXPECT_TRUE(pen.strokeRects.isEmpty());
    EXPECT_FALSE(strokes.isEmpty());
}

TEST_F(PenFixture, EmptyBoundsMakeEveryPenANoOp)
{
    pen.bounds = IRect();
    pen.strokeValue = kStrokeSelection;
    pen.PenStamp(30.f, 30.f, 6.f);
    pen.PenSegment(0.f, 0.f, 100.f, 90.f, 6.f);
    // Starting from 9 shows that isUniformAll really wrote the 0 tested next.
    uint8_t value = 9;
    EXPECT_TRUE(map.isUniformAll(&value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(dirty.isEmpty());
}

// Capsule oracle: distance to the snapped segment by clamped projection.
void checkCapsule(const std::vector<uint8_t>& after, int w, int h, double ax, double ay, double bx, double by, double r,
                  int value)
{
    // Expects a map that was zero before the stroke. The two ends must differ, since the
    // projection divides by the squared length. It returns void so that ASSERT can be used, but a
    // failed ASSERT leaves this helper and not the calling test.
    int painted = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double ex = bx - ax, ey = by - ay;
            double t = ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey);
            // Clamping gives the capsule its round ends. For a segment from (0, 0) to (10, 0) and
            // pixel (13, 2), t is 1.3 and becomes 1, so the distance is measured from the end: 9 +
            // 4 = 13, inside for radius 5.
            t = std::max(0.0, std::min(1.0, t));
            const double dx = x - (ax + t * ex), dy = y - (ay + t * ey);
            const double d2 = dx * dx + dy * dy;
            const uint8_t got = after[size_t(y) * w + x];
            if (d2 < r * r - 1e-3) {
                ASSERT_EQ(got, value) << x << "," << y;
                ++painted;
            } else if (d2 > r * r + 1e-3) {
                ASSERT_EQ(got, 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(painted, 0);
}

TEST(PenSegment, SegmentsMatchCapsuleOracle)
{
    struct Case { float x0, y0, x1, y1, r; };
    const Case cases[] = {
        {0, 0, 300, 0, 10},        // one box of 321 x 21
        {0, 0, 300, 300, 5},       // split recursively
        {12.3f, 50.7f, 110.1f, 17.9f, 3.3f}, // one box, any direction
        {100.2f, 40.f, 100.2f, 280.f, 7.5f},
        {5.f, 5.f, 5.6f, 5.2f, 2.f}, // snapped end points coincide: nothing
    };
    for (const Case& c : cases) {
        // The map, region and pen are new for each case, so rectangle counts and changed pixels
        // belong to one segment.
        DataChannel map(ISize(320, 320), DataStorage::ChannelU8);
        RectRegion dirty;
        PenStroke pen(map, dirty);
        pen.bounds = map.rect();
        pen.strokeValue = kStrokeSelection;
        pen.PenSegment(c.x0, c.y0, c.x1, c.y1, c.r);
        const std::vector<uint8_t> after = readMap(map);
        const int n = int(roundHalfAway(2.0 * c.r));
        // Same snapping as for stamps, applied to each end. Radius 3.3 gives n = 7, and 12.3
        // becomes 12; radius 5 gives n = 10, and 300 becomes 299.5.
        auto snap = [n](double v) { return (n & 1) ? std::floor(v) : roundHalfAway(v) - 0.5; };
        const double ax = snap(c.x0), ay = snap(c.y0), bx = snap(c.x1), by = snap(c.y1);
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
        // Ends that snap to one point must leave the map and the dirty region untouched. The
        // branch also keeps checkCapsule from dividing by a zero length.
        if (ax == bx && ay == by) {
            uint8_t v = 9;
            EXPECT_TRUE(map.isUniformAll(&v));
            EXPECT_EQ(v, 0);
            EXPECT_TRUE(dirty.isEmpty());
            continue;
        }
        checkCapsule(after, 320, 320, ax, ay, bx, by, c.r, 1);
        // Long diagonals are drawn in several boxes, short or axis-parallel strokes in one.
        if (c.x0 == 0 && c.y1 == 300)
            EXPECT_GT(pen.strokeRects.count(), 4);
        else
            EXPECT_EQ(pen.strokeRects.count(), 1);
        // Every changed pixel lies in the exact stroke rectangles and the aligned dirty tiles.
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 320; ++x)
                if (after[size_t(y) * 320 + x]) {
                    // The rectangle holding the pixel must itself start on a multiple of 64. An
                    // aligned rectangle elsewhere does not make up for an unaligned one here.
                    bool inStroke = false, inDirty = false;
                    for (const IRect& r : pen.strokeRects)
                        inStroke |= r.contains(x, y);
                    for (const IRect& r : dirty)
                        inDirty |= r.contains(x, y) && (r.left % 64 == 0) && (r.top % 64 == 0);
                    ASSERT_TRUE(inStroke && inDirty) << x << "," << y;
                }
    }
}

// ---- Brush tools

class BrushFixture : public ::testing::Test
{
protected:
    // The map starts at 1 and the pen writes the unmarked value 0, so erased pixels stand out
    // against the rest.
    BrushFixture() : map(ISize(130, 90), DataStorage::ChannelU8), pen(map, dirty)
    {
        pen.bounds = map.rect();
        pen.strokeValue = kStrokeUnmarked;
        const uint8_t one = 1;
        map.fillRect(map.rect(), &one);
    }
    // Fills the pen's mask with random values when rng is given and with the constant otherwise.
    // The footprint may be smaller than the mask: a 9 wide mask with a footprint of 5 has its
    // centre at column 4 and gets values in columns 2 to 6.
    void makeBrush(int mode, int mw, int mh, int fw, int fh, std::mt19937* rng, uint16_t constant)
    {
        pen.brush.mode = mode;
        pen.brush.maskWidth = mw;
        pen.brush.maskHeight = mh;
        pen.brush.footprintWidth = fw;
        pen.brush.footprintHeight = fh;
        pen.brush.mask.assign(size_t(mw) * mh, 0);
        // Non-zero inside the footprint, zero in the border the interpolation reads.
        for (int r = 0; r < mh; ++r)
            for (int c = 0; c < mw; ++c) {
                const bool inside = std::abs(c - mw / 2) <= fw / 2 && std::abs(r - mh / 2) <= fh / 2;
                // The random values run from 1 to 65535. Zero is left out so that it means
                // "outside the footprint" and nothing else.
                if (inside)
                    pen.brush.mask[size_t(r) * mw + c] = rng ? uint16_t(1 + (*rng)() % 65535) : constant;
            }
    }

    DataChannel map;
    RectRegion dirty;
    PenStroke pen;
};

TEST_F(BrushFixture, CoverageUnionOfHalfStamps)
{
    pen.taskKind = eTaskHistoryPen;
    makeBrush(PenBrush::kSoftMask, 9, 9, 5, 5, nullptr, 32768);
    // An odd mask centred on a pixel centre interpolates nothing: the stamp value is the mask's.
    const uint16_t half = 32768;
    // The coverage starts at half rather than zero, so a single stamp is enough to exercise the
    // union. Brush stamps take their size from the footprint, which is why the radius passed is 0.
    pen.brushCoverage.fillRect(pen.brushCoverage.rect(), &half);
    pen.PenStamp(40.5f, 30.5f, 0.f);
    EXPECT_EQ(pen.brush.w00, 10000);
    const std::vector<uint16_t> cov = readCoverage(pen.brushCoverage);
    // The union is a + b - a * b / 65535 in whole numbers: 65536 - 16384 = 49152. A plain sum
    // would already have filled the pixel.
    EXPECT_EQ(cov[30 * 130 + 40], 32768 + 32768 - (32768u * 32768u) / 65535u);
    EXPECT_EQ(cov[30 * 130 + 40], 49152);
    EXPECT_EQ(readMap(map)[30 * 130 + 40], 1); // not full: the map keeps its value

    // Full stamps fill the coverage and only then clear the map.
    makeBrush(PenBrush::kSoftMask, 9, 9, 5, 5, nullptr, 65535);
    // Adding a full stamp to 49152 gives 49152 + 65535 - 49152 = 65535, the value at which the map
    // is cleared.
    pen.PenStamp(40.5f, 30.5f, 0.f);
    EXPECT_EQ(readCoverage(pen.brushCoverage)[30 * 130 + 40], 65535);
    EXPECT_EQ(readMap(map)[30 * 130 + 40], 0);
}

TEST_F(BrushFixture, InterpolatedStampsMatchBilinearOracle)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(8.f, 120.f);
    // The mask is mw by mw + 1, so each pass has one odd and one even axis, and the two passes
    // swap them.
    for (int mw : {9, 10}) {
        pen.taskKind = eTaskClonePen;
        makeBrush(PenBrush::kSoftMask, mw, mw + 1, mw - 4, mw - 3, &rng, 0);
        for (int iter = 0; iter < 30; ++iter) {
            // Coverage builds up from stamp to stamp, so it is cleared to leave exactly one stamp
            // for the oracle.
            pen.brushCoverage.fillRect(pen.brushCoverage.rect(), nullptr);
            const float x = pos(rng), y = pos(rng) * 0.6f;
            pen.PenStamp(x, y, 0.f);
            const std::vector<uint16_t> cov = readCoverage(pen.brushCoverage);
            // The mask sample under pixel p sits at p - centre + mask centre; the stamp is the
            // mask read at that fractional position, with the half-pixel shift of odd masks.
            const int mh = mw + 1;
            const int fw = mw - 4, fh = mw - 3;
            // The pixels touched are limited by the footprint and not by the mask. The wider mask
            // still supplies neighbours for the interpolation at the rim.
            const int bl = int(std::trunc(x - fw / 2.f)), bt = int(std::trunc(y - fh / 2.f));
            const int br = int(std::trunc(x + fw / 2.f)) + 1, bb = int(std::trunc(y + fh / 2.f)) + 1;
            for (int py = 0; py < map.height(); ++py)
                for (int px = 0; px < map.width(); ++px) {
                    uint32_t expect = 0;
                    if (px >= bl && px < br && py >= bt && py < bb) {
                        // Splits a centre coordinate into a pixel a, the side s of the neighbour
                        // to blend with, and its weight g in ten-thousandths. The offset f ends up
                        // between -0.5 and 0.5. For an odd mask 20.3 gives a = 20, f = -0.2, s = 1
                        // and g = 2000; for an even mask 20.7 gives a = 21, f = -0.3, s = 1 and g
                        // = 3000.
                        auto axis = [](float c, int m, int& a, int& s, int& g) {
                            a = int(std::floor(c));
                            float f = c - float(a);
                            if (m % 2 == 0 && f >= 0.5f) {
                                a += 1;
                                f = c - float(a);
                            }
                            if (m % 2 == 1)
                                f -= 0.5f;
                            s = f >= 0 ? -1 : 1;
                            g = int(roundHalfAway(std::fabs(f) * 10000.0f));
                        };
                        int ax, sx, gx, ay, sy, gy;
                        axis(x, mw, ax, sx, gx);
                        axis(y, mh, ay, sy, gy);
                        // Reads beyond the mask count as zero, so a neighbour over the edge fades
                        // the stamp out and does not wrap to another row.
                        auto m = [&](int c, int r) -> long long {
                            return (c < 0 || r < 0 || c >= mw || r >= mh) ? 0 : pen.brush.mask[size_t(r) * mw + c];
                        };
                        const int c0 = px - ax + mw / 2, r0 = py - ay + mh / 2;
                        // Each weight is truncated on its own, so the four may add up to less than
                        // 10000. With gx = gy = 3333 they are 4444, 2222, 2222 and 1110, or 9998.
                        // The comparison is exact, so the order of multiplying and dividing must
                        // be kept.
                        const long long s = m(c0, r0) * ((10000 - gx) * (10000 - gy) / 10000) +
                                            m(c0 + sx, r0) * (gx * (10000 - gy) / 10000) +
                                            m(c0, r0 + sy) * ((10000 - gx) * gy / 10000) +
                                            m(c0 + sx, r0 + sy) * (gx * gy / 10000);
                        expect = uint32_t((s + 5000) / 10000);
                    }
                    ASSERT_EQ(cov[size_t(py) * map.width() + px], expect)
                        << "mask " << mw << " centre " << x << "," << y << " pixel " << px << "," << py;
                }
        }
    }
}

TEST_F(BrushFixture, MorvaneBrushFillsItsHardMask)
{
    pen.taskKind = eTaskMorvanePen;
    makeBrush(PenBrush::kHardMask, 7, 7, 5, 5, nullptr, 1);
    // The centre is fractional on purpose. A hard mask must not be interpolated, so coverage is
    // either 0 or full and exactly the 5 x 5 footprint is filled.
    pen.PenStamp(20.3f, 20.8f, 0.f);
    const std::vector<uint16_t> cov = readCoverage(pen.brushCoverage);
    const std::vector<uint8_t> v = readMap(map);
    int full = 0;
    for (size_t i = 0; i < cov.size(); ++i) {
        ASSERT_TRUE(cov[i] == 0 || cov[i] == 65535);
        ASSERT_EQ(v[i], cov[i] ? 0 : 1);
        full += cov[i] != 0;
    }
    EXPECT_EQ(full, 25);
    // Brush tools do not draw segments.
    pen.PenSegment(50.f, 50.f, 100.f, 60.f, 3.f);
    // (75, 55) is the middle of that segment and would be the first place to show a stroke.
    EXPECT_EQ(readMap(map)[55 * 130 + 75], 1);
}

// ---- Clone source

TEST(PenSource, CloneTransformMapsPoints)
{
    struct Case { IPoint src, dst; double scale; int flip; DPoint q, expected; };
    const Case cases[] = {
        {{100, 50}, {10, 20}, 1.0, 0, {30, 40}, {120, 70}},
        {{100, 50}, {10, 20}, 2.0, 0, {30, 40}, {110, 60}},
        {{100, 50}, {10, 20}, 0.5, 1, {30, 40}, {60, 90}},
        {{100, 50}, {10, 20}, 1.0, 2, {30, 40}, {120, 30}},
        {{7, 9}, {3, 4}, 4.0, 3, {11, 8}, {5, 8}},
    };
    for (const Case& c : cases) {
        // The transform leads from destination to source, so the scale divides. With scale 2 the
        // point (30, 40) is 20 past the destination anchor on both axes and lands 10 past the
        // source anchor, at (110, 60).
        const DAffineTransform m = PenStroke::cloneTransform(c.src, c.dst, c.scale, c.flip);
        const DPoint p = m.map(c.q);
        // Bit 1 mirrors x and bit 2 mirrors y, each about the source anchor. The results are
        // checked against both this formula and numbers worked out by hand, so a mistake shared by
        // formula and code is still caught.
        const double fx = (c.flip & 1) ? -1 : 1, fy = (c.flip & 2) ? -1 : 1;
        EXPECT_NEAR(p.x, c.src.x + fx * (c.q.x - c.dst.x) / c.scale, 1e-12);
        EXPECT_NEAR(p.y, c.src.y + fy * (c.q.y - c.dst.y) / c.scale, 1e-12);
        EXPECT_NEAR(p.x, c.expected.x, 1e-12);
        EXPECT_NEAR(p.y, c.expected.y, 1e-12);
    }
}

// A cloning pen over a 300 x 200 map, reading a snapshot of the same size.
class ClonePenFixture : public ::testing::Test
{
protected:
    ClonePenFixture()
        : map(ISize(300, 200), DataStorage::ChannelU8),
          pen(map, dirty),
          snapshot(0x1cu, DataStorage::ChannelU8, ISize(300, 200))
    {
        pen.bounds = map.rect();
        pen.taskKind = eTaskClonePen;
        pen.sourceAnchor = IPoint(100, 50);
        // The pen keeps a pointer to the fixture's plane, so the tests can check by address which
        // plane it reads from.
        pen.snapshot = &snapshot;
    }

    DataChannel map;
    RectRegion dirty;
    PenStroke pen;
    PixelPlane snapshot;
};

class SourceFixture : public ClonePenFixture
{
protected:
    SourceFixture()
    {
        pen.cloneScale = 2.0f;
        pen.destAnchor = IPoint(10, 20);
        pen.sourcePlane = PixelPlane(0x1cu, DataStorage::ChannelU8, ISize(300, 200));
        // One flag per 64-pixel tile: 300 needs 5 columns and 200 needs 4 rows, counting the
        // partial ones.
        pen.tileDone.assign(5 * 4, 0);
        // Records the requests without writing pixels, so tests using it judge which areas are
        // asked for and with which transform.
        pen.resampler = [this](const PixelPlane& from, PixelPlane& to, const IRect& r, const DAffineTransform& m) {
            EXPECT_EQ(&from, &snapshot);
            EXPECT_EQ(&to, &pen.sourcePlane);
            calls.push_back(r);
            transforms.push_back(m);
        };
    }

    std::vector<IRect> calls;
    std::vector<DAffineTransform> transforms;
};

TEST_F(SourceFixture, FirstUpdateOnceThenOnlyNewTiles)
{
    pen.pendingSourceRects.add(IRect(10, 10, 150, 100)); // tiles (0..2, 0..1)
    pen.UpdatePenSource();
    ASSERT_EQ(calls.size(), 1u);
    // The first update covers the queued rectangle grown to whole tiles: 150 goes up to 192 and
    // 100 to 128. It also marks those tiles as done, on which the next step depends.
    EXPECT_EQ(calls[0], IRect(0, 0, 192, 128));
    EXPECT_EQ(transforms[0], PenStroke::cloneTransform(pen.sourceAnchor, pen.destAnchor, 2.0, 0));
    EXPECT_TRUE(pen.pendingSourceRects.isEmpty());
    EXPECT_TRUE(pen.sourceTransformedOnce);

    pen.pendingSourceRects.add(IRect(70, 70, 80, 80)); // inside tile (1, 1)
    pen.UpdatePenSource();
    EXPECT_EQ(calls.size(), 1u);

    pen.pendingSourceRects.add(IRect(200, 150, 210, 160)); // tile (3, 2)
    pen.UpdatePenSource();
    ASSERT_EQ(calls.size(), 2u);
    // Column 200 is in tile 3 and row 150 in tile 2, so just this tile is requested and not the
    // area done before.
    EXPECT_EQ(calls[1], IRect(192, 128, 256, 192));
    pen.pendingSourceRects.add(IRect(256, 192, 300, 200)); // last, clipped tile
    pen.UpdatePenSource();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], IRect(256, 192, 300, 200));
}

TEST_F(SourceFixture, NoTransformWithoutScaleOrFlipOrWithCtrl)
{
    pen.cloneScale = 1.0f;
    // This rectangle stays queued through the whole test. It is what the final update works on,
    // and it shows that the calls before it had work to do and declined.
    pen.pendingSourceRects.add(IRect(10, 10, 50, 50));
    pen.UpdatePenSource();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(pen.pendingSourceRects.isEmpty()); // left for the caller

    pen.cloneScale = 1.5f;
    pen.ctrlHeld = true;
    pen.UpdatePenSource();
    EXPECT_TRUE(calls.empty());

    pen.ctrlHeld = false;
    pen.taskKind = eTaskHistoryPen;
    pen.UpdatePenSource();
    EXPECT_TRUE(calls.empty());

    pen.taskKind = eTaskMorvanePen;
    // A flip alone is enough to need a transform, even at scale 1, and this tool kind takes part
    // in it.
    pen.flipFlags = 1;
    pen.cloneScale = 1.0f;
    pen.UpdatePenSource();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(SourceFixture, MixedOrUnusableTargetsAreNotResampled)
{
    PixelPlane mixed(0x1cu, DataStorage::ChannelU8, ISize(64, 64));
    // Replacing one channel by a 16-bit one leaves the plane without a common type, for which
    // channelType(0) gives 0. The scale is still 2 here, so the mixed types are what stops the
    // call.
    mixed.removeChannel(4);
    mixed.addChannel(4, DataStorage::ChannelU16);
    ASSERT_EQ(mixed.channelType(0), 0);
    pen.PenSourceTransform(IRect(0, 0, 64, 64), snapshot, mixed);
    EXPECT_TRUE(calls.empty());
    pen.cloneScale = 0.0f;
    pen.PenSourceTransform(IRect(0, 0, 64, 64), snapshot, pen.sourcePlane);
    EXPECT_TRUE(calls.empty());
}

// ---- The default resampler of a fresh pen

class CloneSourceFixture : public ClonePenFixture
{
protected:
    CloneSourceFixture()
    {
        std::mt19937 rng(3);
        for (int id = 2; id <= 4; ++id) {
            std::vector<uint8_t> v(300 * 200);
            for (auto& e : v)
                e = uint8_t(rng());
            DataStorage::setData(*snapshot.channelRW(id), snapshot.rect(), v.data(), 300);
            // Kept as the reference for both sides: what the resampler should have read, and what
            // the snapshot must still hold afterwards.
            data[id - 2] = v;
        }
        pen.destAnchor = IPoint(120, 60);
    }

    void begin(float scale, int flip)
    {
        pen.cloneScale = scale;
        pen.flipFlags = flip;
        // The plane starts as a copy of the snapshot, so pixels the resampler does not write keep
        // known values. The flag, tile marks and queue have to be reset before the update, or
        // tiles marked by an earlier call would be skipped.
        pen.sourcePlane = snapshot;
        pen.sourceTransformedOnce = false;
        pen.tileDone.assign(5 * 4, 0);
        pen.pendingSourceRects.clear();
        pen.pendingSourceRects.add(IRect(100, 40, 180, 120)); // aligned out: (64, 0, 192, 128)
        pen.UpdatePenSource();
    }

    uint8_t source(int id, int x, int y) const { return data[id - 2][size_t(y) * 300 + x]; }

    // Checks every pixel of the plane: inside the aligned rectangle against expected(x, y, id)
    // within tolerance (an expectation below 0 is not compared), outside it unchanged.
    template <typename F>
    void check(F expected, int tolerance = 0) const
    {
        const IRect b(64, 0, 192, 128);
        for (int id = 2; id <= 4; ++id) {
            std::vector<uint8_t> out(300 * 200);
            DataStorage::getData(*pen.sourcePlane.channel(id), pen.sourcePlane.rect(), out.data(), 300);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x) {
                    const bool in = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
                    // The expectation is evaluated inside the rectangle only. Outside it the
                    // comparison is exact whatever the tolerance, so a write past the aligned area
                    // fails.
                    const int want = in ? expected(x, y, id) : int(source(id, x, y));
                    if (want >= 0)
                        ASSERT_NEAR(int(out[size_t(y) * 300 + x]), want, in ? tolerance : 0)
                            << x << "," << y << " channel " << id;
                }
            // The snapshot shares its tiles with the plane written and must keep its content.
            std::vector<uint8_t> kept(300 * 200);
            DataStorage::getData(*snapshot.channel(id), snapshot.rect(), kept.data(), 300);
            ASSERT_EQ(kept, data[id - 2]);
        }
    }

    std::vector<uint8_t> data[3];
};

TEST_F(CloneSourceFixture, FlipsMirrorTheSourceAboutTheAnchors)
{
    for (int flip = 1; flip <= 3; ++flip) {
        SCOPED_TRACE(flip);
        begin(1.0f, flip);
        // Destination (x, y) reads source (100 -+ (x + 0.5 - 120), 50 -+ (y + 0.5 - 60)): a whole
        // pixel, or the fill (255) beyond the snapshot.
        check([&](int x, int y, int id) {
            // At scale 1 the half-pixel centres cancel out, so each result is an unblended source
            // pixel and no tolerance is needed. With a vertical flip row 127 reads row -18 and
            // must be the fill, while row 0 reads row 109.
            const int sx = (flip & 1) ? 219 - x : x - 20;
            const int sy = (flip & 2) ? 109 - y : y - 10;
            return sx >= 0 && sx < 300 && sy >= 0 && sy < 200 ? int(source(id, sx, sy)) : 255;
        });
    }
}

// Cubic convolution with a = -0.75.
double keys(double d)
{
    // The four taps used below, at distances 1.25, 0.25, 0.75 and 1.75, weigh about -0.105, 0.879,
    // 0.262 and -0.035. They add up to 1, so flat areas keep their value.
    d = std::fabs(d);
    if (d < 1)
        return 1.25 * d * d * d - 2.25 * d * d + 1;
    return d < 2 ? -0.75 * d * d * d + 3.75 * d * d - 6 * d + 3 : 0;
}

TEST_F(CloneSourceFixture, HalfScaleClonesTwoByTwoBlockAverages)
{
    begin(0.5f, 0);
    // Destination (x, y) covers source [2x - 140, 2x - 138) x [2y - 70, 2y - 68), the 2 x 2 block
    // (x - 70, y - 35); the block averages are read a quarter of a step onward, bicubically.
    const auto block = [&](int id, int i, int j) {
        const int sx = 2 * i, sy = 2 * j;
        // The integer division drops up to three quarters of a level. The tolerance of 1 passed to
        // check leaves room for such rounding differences.
        return (source(id, sx, sy) + source(id, sx + 1, sy) + source(id, sx, sy + 1) + source(id, sx + 1, sy + 1)) / 4;
    };
    check(
        [&](int x, int y, int id) {
            // Over the checked rectangle i runs from -6 to 121 and j from -35 to 92, so the
            // snapshot's left and upper borders fall inside it and both exceptions below occur.
            const int i = x - 70, j = y - 35;
            // Centres more than a block outside the snapshot take nothing from it: the fill stays.
            if (i < -1 || j < -1)
                return 255;
            // Pixels whose taps reach the snapshot's border are not compared.
            if (i < 1 || j < 1 || i + 2 >= 150 || j + 2 >= 100)
                return -1;
            double v = 0;
            for (int r = -1; r <= 2; ++r)
                for (int c = -1; c <= 2; ++c)
                    v += keys(0.25 - c) * keys(0.25 - r) * block(id, i + c, j + r);
            // The kernel has negative parts, so next to strong contrasts the sum can leave 0 to
            // 255 and has to be clamped before rounding.
            return int(std::floor(std::min(255.0, std::max(0.0, v)) + 0.5));
        },
        1);
}

} // namespace

// ---- Positions no pointer gives: not a number, infinite, beyond the float range's half

TEST(PenHostile, NonFiniteOrHugePositionsPaintOnlyWhatTheFormulaGives)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum Kind { Segment, Stamp, BrushStamp };
    struct Case
    {
        Kind kind;
        float x0, y0, x1, y1, r;
        bool paints; // a finite capsule reaching into the map
        // The oracle cannot use the real far ends: at 3e38 the difference between neighbouring
        // pixels is lost even in double. A point at -1000 on the same diagonal gives the same
        // capsule within the 120 x 120 map.
        float oracleA = 0, oracleB = 0; // the snapped ends on the diagonal, the far one brought near
    };
    const Case cases[] = {
        {Segment, 0, 0, inf, inf, 3, false},          // halving never reaches a small box
        {Segment, -inf, -inf, inf, inf, 3, false},    // the midpoint is not a number
        {Segment, 1.5e38f, 1.5e38f, 3e38f, 3e38f, 3, false}, // the sum of the ends overflows
        {Segment, nan, 0, 50, 50, 5, false},
        {Segment, 10, 10, 50, 50, nan, false},
        {Segment, -1e9f, -1e9f, 100, 100, 5, true, -1000, 99.5f}, // far start, split many times
        {Segment, -3e38f, -3e38f, 3e38f, 3e38f, 2, true, -1000, 1000},
        {Stamp, nan, 20, 0, 0, 4, false},
        {Stamp, 20, inf, 0, 0, 4, false},
        {BrushStamp, nan, 20, 0, 0, 0, false},        // would land on the corner pixel
        {BrushStamp, 20, nan, 0, 0, 0, false},
        {BrushStamp, -inf, 20, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << ": " << c.x0 << "," << c.y0 << " - " << c.x1 << ","
                                        << c.y1 << " r " << c.r);
        DataChannel map(ISize(120, 120), DataStorage::ChannelU8);
        RectRegion dirty;
        PenStroke pen(map, dirty);
        pen.bounds = map.rect();
        pen.strokeValue = kStrokeSelection;
        // The mask is full everywhere and includes a border around the footprint, so a stamp
        // placed by mistake would leave a visible mark.
        if (c.kind == BrushStamp) {
            pen.taskKind = eTaskMorvanePen;
            pen.brush.mode = PenBrush::kHardMask;
            pen.brush.maskWidth = pen.brush.maskHeight = 7;
            pen.brush.footprintWidth = pen.brush.footprintHeight = 5;
            pen.brush.mask.assign(49, 65535);
        }
        if (c.kind == Segment)
            pen.PenSegment(c.x0, c.y0, c.x1, c.y1, c.r);
        else
            pen.PenStamp(c.x0, c.y0, c.r);
        // Besides the map, both regions must be empty, so a rejected position must not report an
        // area as touched.
        if (!c.paints) {
            uint8_t v = 9;
            EXPECT_TRUE(map.isUniformAll(&v));
            EXPECT_EQ(v, 0);
            EXPECT_TRUE(dirty.isEmpty());
            EXPECT_TRUE(pen.strokeRects.isEmpty());
            continue;
        }
        // Both ends lie on the diagonal, so every half snaps onto it and the halves' capsules
        // join into the capsule of the whole segment; a far end only prolongs it beyond the map.
        checkCapsule(readMap(map), 120, 120, c.oracleA, c.oracleA, c.oracleB, c.oracleB, c.r, 1);
    }
}
