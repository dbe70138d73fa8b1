// ImageRestorerImpl1: its kernel, its priority summary, its pairs against a plain model
// of the algorithm, texture continuation, and its refusals, errors and cancellation.

#include "restore/engines/core_v3/detail/ColouredTiles.h"
#include "restore/engines/core_v3/detail/NeighbourhoodDistance.h"
#include "restore/engines/core_v3/detail/PriorityIndex.h"
#include "restore/engines/core_v3/detail/RowNodeSearch.h"
#include "restore/engines/core_v3/detail/RowProducts.h"
#include "restore/engines/core_v3/detail/ToneGuide.h"
#include "restore/engines/core_v3/ImageRestorerImpl1.h"
#include "restore/engines/core_v3/PixelPairApply.h"
#include "restore/shared/PooledPathChooser.h"
#include "foundation/JobsPool.h"
#include "simd/SimdLevel.h"

#include "foundation/ProgressData.h"
#include "test_core_v3_support.h"
#include "test_imagerestorer_reference.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

using namespace Orvex;
using namespace Orvex::ns_Pentimore_v3;
using Orvex::Document::Filters::PooledPathChooser;
using Orvex::Document::Filters::setPooledSearchMode;
using Orvex::DataStorage::ProgressData;
using restorer_reference::Pair;
using restorer_reference::Reference;
using core_v3_test::LogLines;

static_assert(kMaskExcluded == restorer_reference::kProtected, "the model protects the same mask value");

namespace {

// ---- Scenes: a matching image and a mask.

struct Scene
{
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels; // 0xffRRGGBB
    std::vector<std::uint8_t> mask;    // 0 known, kMaskExcluded protected, else to rebuild

    QImage image() const
    {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), pixels.data() + std::size_t(y) * w, std::size_t(w) * 4);
        return img;
    }
    int holeCount() const
    {
        return int(std::count_if(mask.begin(), mask.end(), [](std::uint8_t b) { return b && b != kMaskExcluded; }));
    }
};

std::uint32_t rgb(int r, int g, int b)
{
    auto c = [](int v) { return std::uint32_t(std::clamp(v, 0, 255)); };
    return 0xff000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// A w x h scene of black pixels without a hole.
Scene blankScene(int w, int h)
{
    Scene s;
    s.w = w;
    s.h = h;
    s.pixels.assign(std::size_t(w) * h, 0xff000000u);
    s.mask.assign(s.pixels.size(), 0);
    return s;
}

enum class Content { Noisy, Flat, Stripes, Quantised, Ramp };

// grain: the spread of the ramp's noise, in levels
Scene makeScene(int w, int h, Content content, unsigned seed, int grain = 3)
{
    Scene s;
    s.w = w;
    s.h = h;
    s.pixels.resize(std::size_t(w) * h);
    s.mask.assign(std::size_t(w) * h, 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = 0;
            switch (content) {
            case Content::Noisy:
                p = rgb(3 * x + int(rng() % 40), 2 * y + int(rng() % 40), (x * y) % 200 + int(rng() % 20));
                break;
            case Content::Flat:
                p = rgb(90, 120, 60);
                break;
            case Content::Stripes:
                p = ((x / 3 + y / 5) % 2) ? rgb(200, 40, 40) : rgb(20, 60, 220);
                break;
            case Content::Quantised: // few distinct values: many exact ties in the distances
                p = rgb(int(rng() % 3) * 100, int(rng() % 2) * 200, 50);
                break;
            case Content::Ramp: // a vertical ramp of 2.5 levels a row under a fine grain
                p = rgb(std::min(255, 10 + 5 * y / 2 + int(rng() % grain)),
                        std::min(255, 30 + 2 * y + int(rng() % grain)), std::min(255, 100 + y + int(rng() % grain)));
                break;
            }
            s.pixels[std::size_t(y) * w + x] = p;
        }
    return s;
}

void markRect(Scene& s, int l, int t, int r, int b)
{
    for (int y = std::max(t, 0); y < std::min(b, s.h); ++y)
        for (int x = std::max(l, 0); x < std::min(r, s.w); ++x)
            s.mask[std::size_t(y) * s.w + x] = 255;
}

// Protects the known pixels of a rectangle.
void protectRect(Scene& s, int l, int t, int r, int b)
{
    for (int y = std::max(t, 0); y < std::min(b, s.h); ++y)
        for (int x = std::max(l, 0); x < std::min(r, s.w); ++x)
            if (!s.mask[std::size_t(y) * s.w + x])
                s.mask[std::size_t(y) * s.w + x] = kMaskExcluded;
}

void markDisk(Scene& s, int cx, int cy, int radius)
{
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                s.mask[std::size_t(y) * s.w + x] = 255;
}

// A straight band of its own colour through (cx, cy) at `angle` degrees, `width` px wide with a
// one-pixel ramp at each side, over a flat tone under white noise of sigma 6 in every channel
// (Box-Muller from the generator's own numbers, the same with every standard library).
struct StraightBand
{
    double angle, width;
    double cx, cy;
    // Signed distance of the pixel's centre from the band's middle line.
    double offset(int x, int y) const
    {
        const double a = angle * 3.14159265358979323846 / 180.0;
        return (x + 0.5 - cx) * -std::sin(a) + (y + 0.5 - cy) * std::cos(a);
    }
};
constexpr int kBandRgb[3] = {40, 35, 150};
constexpr int kBandGround[3] = {150, 140, 125};

// White noise of `sigma`: Box-Muller from the generator's own numbers.
double gaussianNoise(std::mt19937& rng, double sigma)
{
    auto uniform = [&] { return (double(rng()) + 1.0) / 4294967297.0; };
    const double u1 = uniform(), u2 = uniform();
    return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
}

Scene bandScene(int w, int h, const StraightBand& band, unsigned seed)
{
    Scene s = blankScene(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double cover = std::clamp(band.width / 2 + 0.5 - std::abs(band.offset(x, y)), 0.0, 1.0);
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                const double v = kBandGround[ch] + gaussianNoise(rng, 6.0);
                c[ch] = int(std::lround(v * (1.0 - cover) + kBandRgb[ch] * cover));
            }
            s.pixels[std::size_t(y) * w + x] = rgb(c[0], c[1], c[2]);
        }
    return s;
}

// ---- Running the engine on a scene.

struct EngineResult
{
    std::int32_t status = -1;
    std::vector<Pair> pairs;
    std::vector<std::uint32_t> pixels;
    std::int32_t total = -1, filled = -1;
};

struct EngineRun
{
    EngineRun(const Scene& scene, int compare, int search, int variance) : s(scene), img(scene.image()), mask(scene.mask)
    {
        p.windowSide = 2 * compare + 1;
        p.searchSide = 2 * search + 1;
        p.image = &img;
        p.mask = mask.data();
        p.progress = &progress;
        p.loc_rc[2] = scene.w;
        p.loc_rc[3] = scene.h;
        ImageRestorerImpl1::setThresholdPercent(100 + variance);
        ImageRestorerImpl1::setKnownMarker(0);
        ImageRestorerImpl1::setUnknownCount(scene.holeCount());
    }

    EngineResult run()
    {
        EngineResult r;
        ImageRestorerImpl1 restorer(&p);
        restorer.prepare();
        r.status = restorer.run();
        for (const PixelPair& q : restorer.pairs())
            r.pairs.push_back({q.sx, q.sy, q.tx, q.ty});
        r.total = p.total;
        r.filled = p.filled;
        r.pixels.resize(std::size_t(s.w) * s.h);
        for (int y = 0; y < s.h; ++y)
            std::memcpy(r.pixels.data() + std::size_t(y) * s.w, img.constScanLine(y), std::size_t(s.w) * 4);
        return r;
    }

    const Scene& s;
    QImage img;
    std::vector<std::uint8_t> mask;
    ProgressData progress;
    RestoreParams p;
};

EngineResult runEngine(const Scene& s, int compare, int search, int variance)
{
    EngineRun run(s, compare, search, variance);
    return run.run();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Kernel

TEST(GaussKernel, NormalisedGaussianWithSigmaOfAQuarterRadius)
{
    for (int r : {1, 4, 15, 53}) {
        GaussKernel k;
        buildGaussKernel(k, r);
        ASSERT_EQ(k.side, 2 * r + 1);
        ASSERT_EQ(k.weights.size(), std::size_t(k.side) * k.side);
        double sum = 0;
        for (double w : k.weights)
            sum += w;
        EXPECT_NEAR(sum, 1.0, 1e-12) << r;
        const double sigma = r / 4.0;
        for (auto [dx, dy] : {std::pair<int, int>{1, 0}, {0, r}, {-r, -r}, {r / 2, -1}}) {
            const double expected = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            EXPECT_NEAR(k.weight(dx, dy) / k.weight(0, 0), expected, 1e-12 * std::max(1.0, expected)) << r;
            EXPECT_EQ(k.weight(dx, dy), k.weight(-dx, -dy));
            EXPECT_EQ(k.weight(dx, dy), k.weight(dy, dx));
        }
    }
    GaussKernel empty;
    buildGaussKernel(empty, 0);
    EXPECT_TRUE(empty.weights.empty());
    EXPECT_EQ(empty.centre, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Priority summary against a walk over every node

TEST(PriorityIndex, AnswersEqualANodeByNodeWalk)
{
    std::mt19937 rng(7);
    for (int n : {1, 63, 64, 65, 1000, 4096 + 77, 9000}) {
        std::vector<double> priority(static_cast<std::size_t>(n));
        for (double& p : priority)
            p = double(rng() % 6) * 0.25; // coarse values: many ties
        std::vector<bool> alive(std::size_t(n), true);
        PriorityIndex index;
        index.reset(priority.data(), n);
        auto brute = [&](int k, bool first) {
            int best = -1, seen = 0;
            for (int j = 0; j < n && seen < k; ++j) {
                const int i = first ? j : n - 1 - j;
                if (!alive[std::size_t(i)])
                    continue;
                ++seen;
                if (best < 0 || priority[std::size_t(i)] > priority[std::size_t(best)])
                    best = i;
            }
            return best;
        };
        int remaining = n;
        for (int step = 0; step < 3 * n && remaining > 0; ++step) {
            const int i = int(rng() % unsigned(n));
            if (alive[std::size_t(i)]) {
                if (rng() % 3 == 0) {
                    alive[std::size_t(i)] = false;
                    index.remove(i);
                    --remaining;
                } else if (rng() % 2) {
                    priority[std::size_t(i)] += double(rng() % 3) * 0.25;
                    index.raised(i);
                } else { // a run of nodes, some of them gone, across block ends
                    const int end = std::min(n, i + 1 + int(rng() % 150));
                    const bool bySummary = rng() % 2; // or block by block from the run's summaries
                    int first = -1, last = -1;
                    double max = 0.0;
                    for (int j = i; j < end; ++j) {
                        const bool newBlock = j >> PriorityIndex::kBlockShift != first >> PriorityIndex::kBlockShift;
                        if (bySummary && first >= 0 && newBlock) {
                            index.raisedRun(max, first, last);
                            first = -1;
                        }
                        if (!alive[std::size_t(j)])
                            continue;
                        const double p = priority[std::size_t(j)] += double(rng() % 3) * 0.25;
                        if (first < 0 || p > max) {
                            max = p;
                            first = last = j;
                        } else if (p == max) {
                            last = j;
                        }
                    }
                    if (!bySummary)
                        index.raisedRange(i, end);
                    else if (first >= 0)
                        index.raisedRun(max, first, last);
                }
            }
            ASSERT_EQ(index.remaining(), remaining);
            ASSERT_EQ(index.remains(i), bool(alive[std::size_t(i)]));
            if (step > 1500)
            break;
        for (int k : {1, 2, remaining / 2 + 1, (remaining + 1) / 2 + 1, remaining, remaining + 5}) {
                ASSERT_EQ(index.bestOfFirst(k), brute(k, true)) << "n " << n << " step " << step << " k " << k;
                ASSERT_EQ(index.bestOfLast(k), brute(k, false)) << "n " << n << " step " << step << " k " << k;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A row's first node from some x on, against std::lower_bound

TEST(RowNodeSearch, FirstNodeFromEqualsLowerBound)
{
    // Rows as a hole gives them: one unbroken run, runs with gaps, single nodes, a row at the
    // image's left edge, and one with a gap right where the first guess lands.
    const std::vector<std::vector<std::int32_t>> rows = {
        {7},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        {3, 4, 5, 9, 10, 11, 12, 30},
        {2, 4, 6, 8, 10, 12},
        {5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32},
        {100, 101, 102, 103, 104, 200},
    };
    for (const std::vector<std::int32_t>& row : rows) {
        // The row sits after other nodes in the array, as every row but the first does.
        std::vector<std::int32_t> xs = {-9, -8};
        const int begin = int(xs.size());
        xs.insert(xs.end(), row.begin(), row.end());
        const int end = int(xs.size());
        xs.push_back(1000); // the next row's first node
        for (int x0 = row.front() - 15; x0 <= row.back() + 15; ++x0) {
            const int expected = int(std::lower_bound(xs.data() + begin, xs.data() + end, x0) - xs.data());
            ASSERT_EQ(firstNodeFrom(xs.data(), begin, end, x0), expected) << "row from " << row.front() << " x0 " << x0;
        }
    }
    std::mt19937 rng(12);
    for (int round = 0; round < 200; ++round) {
        const std::size_t length = 1 + rng() % 60;
        std::vector<std::int32_t> xs;
        for (int x = int(rng() % 40); xs.size() < length; x += rng() % 4 == 0 ? 2 + int(rng() % 9) : 1)
            xs.push_back(x);
        const int end = int(xs.size());
        for (int x0 = xs.front() - 30; x0 <= xs.back() + 30; ++x0)
            ASSERT_EQ(firstNodeFrom(xs.data(), 0, end, x0), int(std::lower_bound(xs.begin(), xs.end(), x0) - xs.begin()))
                << "round " << round << " x0 " << x0;
    }
}

// ---------------------------------------------------------------------------------------------
// Prepared distance against the plain evaluation

TEST(NeighbourhoodDistance, PreparedTargetEqualsPlainEvaluationBitForBit)
{
    std::mt19937 rng(21);
    for (int round = 0; round < 6; ++round) {
        const int w = 30 + int(rng() % 90), h = 20 + int(rng() % 60), halfW = 1 + int(rng() % 13);
        std::vector<std::uint32_t> px(std::size_t(w) * h);
        for (std::uint32_t& p : px)
            p = rgb(int(rng() % 256), int(rng() % 256), int(rng() % 4) * 60);
        std::vector<std::uint8_t> mask(px.size(), 0);
        for (int i = 0; i < w * h / 5; ++i) // scattered unknowns and a block of them
            mask[rng() % mask.size()] = 255;
        for (int y = h / 3; y < h / 2; ++y)
            for (int x = w / 4; x < w / 2; ++x)
                mask[std::size_t(y) * w + x] = 255;
        GaussKernel k;
        buildGaussKernel(k, halfW + 3);
        NeighbourhoodDistance d;
        d.reset(w, h, halfW, &k, mask.data(), 0, px.data(), w);
        for (int t = 0; t < 40; ++t) {
            const int tx = int(rng() % unsigned(w)), ty = int(rng() % unsigned(h));
            if (t % 7 == 3) { // a pixel becomes known between targets
                mask[std::size_t(ty) * w + tx] = 0;
                d.markKnown(tx, ty);
            }
            d.setTarget(tx, ty);
            for (int c = 0; c < 300; ++c) {
                const int cx = int(rng() % unsigned(w)), cy = int(rng() % unsigned(h));
                for (double limit : {1e9, 3000.0, 200.0, 0.0}) {
                    const double a = d.distance(cx, cy, limit), b = d.plainDistance(tx, ty, cx, cy, limit);
                    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "round " << round << " t " << tx << "," << ty
                                                                 << " c " << cx << "," << cy << " limit " << limit
                                                                 << ": " << a << " vs " << b;
                }
                // The peak of one evaluation tells how the plain evaluation ends under any
                // other limit: within it exactly when the peak is, with the same result.
                NeighbourhoodDistance::Scratch scratch;
                double peak = 0.0;
                const double full = d.distance(cx, cy, 1e300, scratch, peak);
                for (double limit : {peak, std::nextafter(peak, 0.0), full, 3000.0, 200.0}) {
                    const double plain = d.plainDistance(tx, ty, cx, cy, limit);
                    ASSERT_EQ(plain <= limit, peak <= limit) << "c " << cx << "," << cy << " limit " << limit;
                    if (plain <= limit) {
                        ASSERT_EQ(std::memcmp(&plain, &full, sizeof plain), 0);
                    }
                }
            }
        }
    }
}

// A worker's scratch lives on between runs; a run that ran out of memory between growing its
// two arrays leaves one of them short, and the next run must still evaluate in it.
TEST(NeighbourhoodDistance, AScratchLeftHalfGrownStillEvaluates)
{
    const int w = 60, h = 40, halfW = 6;
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    for (int i = 0; i < w * h; ++i)
        px[std::size_t(i)] = rgb(i * 7 % 256, i * 13 % 256, i % 3 * 60);
    std::vector<std::uint8_t> mask(px.size(), 0);
    for (int y = 15; y < 25; ++y)
        for (int x = 20; x < 35; ++x)
            mask[std::size_t(y) * w + x] = 255;
    GaussKernel k;
    buildGaussKernel(k, halfW + 3);
    NeighbourhoodDistance d;
    d.reset(w, h, halfW, &k, mask.data(), 0, px.data(), w);
    d.setTarget(27, 20);
    for (int grown : {0, 1}) {
        NeighbourhoodDistance::Scratch scratch;
        scratch.products[0].resize(std::size_t(1) << 16);
        scratch.products[1].resize(std::size_t(1) << 16);
        if (grown)
            scratch.counted[0].resize(std::size_t(1) << 16);
        double peak = 0.0;
        const double a = d.distance(36, 22, 1e300, scratch, peak), b = d.plainDistance(27, 20, 36, 22, 1e300);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "counted arrays grown " << grown;
    }
}

// Targets whose windows hold rows that are all known, before and after rows with hole pixels,
// away from the image edges and beside them (the fill's targets, unlike the scattered holes
// above).
TEST(NeighbourhoodDistance, TargetsWithAllKnownRowsEqualPlainEvaluationBitForBit)
{
    const int w = 90, h = 70;
    struct Hole
    {
        const char* name;
        int x0, y0, x1, y1; // a block of unknown pixels (empty when x1 < x0)
        int dotX, dotY;     // and one more (none when -1)
    };
    const Hole holes[] = {
        {"no hole", 0, 0, -1, -1, -1, -1},
        {"block", 30, 25, 55, 45, -1, -1},
        {"one pixel", 0, 0, -1, -1, 44, 33},
        {"one row", 10, 35, 80, 35, -1, -1},
        {"block and a pixel above it", 30, 30, 50, 40, 40, 22},
    };
    std::mt19937 rng(5);
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    for (std::uint32_t& p : px)
        p = rgb(int(rng() % 256), int(rng() % 256), int(rng() % 256));
    for (const Hole& hole : holes)
        for (int halfW : {1, 5, 12}) {
            std::vector<std::uint8_t> mask(px.size(), 0);
            for (int y = hole.y0; y <= hole.y1; ++y)
                for (int x = hole.x0; x <= hole.x1; ++x)
                    mask[std::size_t(y) * w + x] = 255;
            if (hole.dotX >= 0)
                mask[std::size_t(hole.dotY) * w + hole.dotX] = 255;
            GaussKernel k;
            buildGaussKernel(k, halfW + 3);
            NeighbourhoodDistance d;
            d.reset(w, h, halfW, &k, mask.data(), 0, px.data(), w);
            for (int t = 0; t < 60; ++t) {
                // Near the hole's rim mostly, some at the image edges.
                const int tx = t % 5 == 0 ? int(rng() % 4) : 20 + int(rng() % 50);
                const int ty = t % 7 == 0 ? h - 1 - int(rng() % 4) : 15 + int(rng() % 40);
                d.setTarget(tx, ty);
                for (int c = 0; c < 60; ++c) {
                    const int cx = int(rng() % unsigned(w)), cy = int(rng() % unsigned(h));
                    for (double limit : {std::numeric_limits<double>::infinity(), 3000.0, 200.0}) {
                        const double a = d.distance(cx, cy, limit), b = d.plainDistance(tx, ty, cx, cy, limit);
                        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << hole.name << " halfW " << halfW << " t " << tx
                                                                     << "," << ty << " c " << cx << "," << cy
                                                                     << " limit " << limit << ": " << a << " vs " << b;
                    }
                }
            }
        }
}

TEST(NeighbourhoodDistance, CandidateSharingLessThanHalfTheTargetsKnownWeightIsNoMatch)
{
    // The candidate's window loses its top rows to unknown pixels, the target's window stays
    // whole: the oracle is the Gaussian share of the rows left and their weighted mean, formed
    // here from the weight formula (sigma = radius / 4), not from the engine's kernel.
    const int w = 40, h = 44, halfW = 5, r = halfW + 3;
    const int tx = 20, ty = 32, cx = 19, cy = 10;
    std::mt19937 rng(4);
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    for (std::uint32_t& p : px)
        p = rgb(int(rng() % 256), int(rng() % 256), int(rng() % 256));
    GaussKernel k;
    buildGaussKernel(k, r);
    const double sigma = r / 4.0;
    auto g = [&](int dx, int dy) { return std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)); };
    for (int lost : {0, 1, 3, 4, 5, 6, 7, 9, 11}) { // top rows of the candidate's window unknown
        std::vector<std::uint8_t> mask(px.size(), 0);
        mask[std::size_t(ty) * w + tx] = 255;
        for (int dy = -halfW; dy < -halfW + lost; ++dy)
            for (int dx = -halfW; dx <= halfW; ++dx)
                mask[std::size_t(cy + dy) * w + cx + dx] = 255;
        double targetW = 0, sharedW = 0, sum = 0;
        for (int dy = -halfW; dy <= halfW; ++dy)
            for (int dx = -halfW; dx <= halfW; ++dx) {
                if (dx == 0 && dy == 0)
                    continue;
                targetW += g(dx, dy);
                if (dy < -halfW + lost)
                    continue;
                sharedW += g(dx, dy);
                const std::uint32_t a = px[std::size_t(ty + dy) * w + tx + dx], b = px[std::size_t(cy + dy) * w + cx + dx];
                double d2 = 0;
                for (int sh = 0; sh < 24; sh += 8)
                    d2 += std::pow(double(int((a >> sh) & 255) - int((b >> sh) & 255)), 2);
                sum += g(dx, dy) * d2;
            }
        NeighbourhoodDistance d;
        d.reset(w, h, halfW, &k, mask.data(), 0, px.data(), w);
        d.setTarget(tx, ty);
        const double prepared = d.distance(cx, cy, 1e300), plain = d.plainDistance(tx, ty, cx, cy, 1e300);
        const double share = sharedW / targetW;
        if (share < 0.5) {
            EXPECT_EQ(prepared, 2e9) << "share " << share;
            EXPECT_EQ(plain, 2e9) << "share " << share;
        } else {
            EXPECT_NEAR(prepared, sum / sharedW, 1e-9 * sum / sharedW) << "share " << share;
            EXPECT_EQ(std::memcmp(&prepared, &plain, sizeof plain), 0) << "share " << share;
        }
        // Under a limit: never a match below half, whatever the limit.
        EXPECT_EQ(d.distance(cx, cy, 1e9) <= 1e9, share >= 0.5) << "share " << share;
    }
}

TEST(NeighbourhoodDistance, QuickTestRulesOutOnlyWhatTheExactDistanceRejects)
{
    // The oracle is the plain evaluation: whenever the quick test says "above the limit", the
    // exact distance under that limit must be above it, also for limits a hair from it. It
    // must also say so often enough to be worth its cost.
    std::mt19937 rng(33);
    long ruledOut = 0, tried = 0, bounded = 0;
    for (int round = 0; round < 8; ++round) {
        const int w = 40 + int(rng() % 60), h = 30 + int(rng() % 50), halfW = 1 + int(rng() % 12);
        std::vector<std::uint32_t> px(std::size_t(w) * h);
        const int spread = round % 2 ? 256 : 3; // wide values, or a few: many equal distances
        for (std::uint32_t& p : px)
            p = 0xff000000u | (std::uint32_t(rng() % spread) * 0x010101u ^ std::uint32_t(rng() % 2));
        std::vector<std::uint8_t> mask(px.size(), 0);
        for (int i = 0; i < w * h / 6; ++i)
            mask[rng() % mask.size()] = 255;
        GaussKernel k;
        buildGaussKernel(k, halfW + 3);
        NeighbourhoodDistance d;
        d.reset(w, h, halfW, &k, mask.data(), 0, px.data(), w);
        for (int t = 0; t < 30; ++t) {
            const int tx = int(rng() % unsigned(w)), ty = int(rng() % unsigned(h));
            d.setTarget(tx, ty);
            std::vector<NeighbourhoodDistance::Point> batch;
            // First a group whose first and last share a row while another lies on the next.
            const int gx = halfW + int(rng() % unsigned(w - 2 * halfW - 2));
            const int gy = halfW + int(rng() % unsigned(h - 2 * halfW - 1));
            for (const NeighbourhoodDistance::Point& p : {NeighbourhoodDistance::Point{gx, gy}, NeighbourhoodDistance::Point{gx, gy + 1},
                                                     NeighbourhoodDistance::Point{gx + 1, gy},
                                                     NeighbourhoodDistance::Point{gx + 2, gy}})
                batch.push_back(p);
            for (int c = 0; c < 150; ++c) {
                // Runs along a row, as the search gives them, and scattered ones.
                const int cx = c % 3 && !batch.empty() ? (batch.back().x + 1) % w : int(rng() % unsigned(w));
                const int cy = c % 3 && !batch.empty() ? batch.back().y : int(rng() % unsigned(h));
                batch.push_back({cx, cy});
            }
            const double full = d.plainDistance(tx, ty, batch[0].x, batch[0].y, 1e300);
            for (double limit : {1.07e9, 5000.0, 800.0, 60.0, full, std::nextafter(full, 0.0), 0.0}) {
                std::vector<std::uint8_t> many(batch.size(), 9);
                std::vector<double> lower(batch.size(), -7.0);
                d.exceedsMany(batch.data(), int(batch.size()), limit, many.data(), lower.data());
                for (std::size_t i = 0; i < batch.size(); ++i) {
                    const NeighbourhoodDistance::Point c = batch[i];
                    const bool one = d.exceeds(c.x, c.y, limit);
                    ASSERT_EQ(many[i], one ? 1 : 0) << "batch and single test differ at " << i;
                    const double exact = d.plainDistance(tx, ty, c.x, c.y, limit);
                    if (!one) {
                        // A survivor's lower bound lies at or below its whole distance, and close.
                        const double whole = d.plainDistance(tx, ty, c.x, c.y, 1e300);
                        ASSERT_TRUE(lower[i] == -1.0 || (lower[i] >= 0.0 && lower[i] <= whole))
                            << "lower bound " << lower[i] << " of " << whole << " at " << i;
                        if (lower[i] >= 0.0 && whole < 2e9) { // 2e9: compared on too little to match
                            ++bounded;
                            EXPECT_GE(lower[i], whole * (1.0 - 1e-4)) << i;
                        }
                    }
                    ++tried;
                    if (!one)
                        continue;
                    ++ruledOut;
                    ASSERT_GT(exact, limit) << "ruled out a candidate within the limit: t " << tx << "," << ty << " c "
                                            << c.x << "," << c.y << " limit " << limit;
                    // The candidate's own full distance, and a hair below it, as the limit.
                    const double own = d.plainDistance(tx, ty, c.x, c.y, 1e300);
                    for (double near : {own, std::nextafter(own, 0.0)}) {
                        if (d.exceeds(c.x, c.y, near)) {
                            ASSERT_GT(d.plainDistance(tx, ty, c.x, c.y, near), near)
                                << "t " << tx << "," << ty << " c " << c.x << "," << c.y;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(ruledOut, tried / 4);
    EXPECT_GT(bounded, tried / 50);
}

TEST(RowKernels, Sse2ScreenEqualsScalarScreen)
{
    if (DataStorage::simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(8);
    for (int count = 1; count <= 103; ++count) {
        const int padded = (count + 3) & ~3;
        for (int variant = 0; variant < 4; ++variant) {
            // Four candidate rows, one element into their buffers; masks per variant.
            std::vector<std::uint32_t> candidate[4];
            std::vector<std::uint8_t> mask[4];
            const std::uint32_t* rows[4];
            const std::uint8_t* masks[4];
            for (int j = 0; j < 4; ++j) {
                candidate[j].resize(std::size_t(count) + 1);
                mask[j].resize(std::size_t(count) + 1);
                for (std::uint32_t& c : candidate[j])
                    c = std::uint32_t(rng());
                for (std::uint8_t& m : mask[j])
                    m = variant == 3 ? 7 : std::uint8_t(rng() % 3 == 0 ? 255 : 7);
                rows[j] = candidate[j].data() + 1;
                masks[j] = variant == 1 || (variant == 2 && j % 2) ? nullptr : mask[j].data() + 1;
            }
            std::vector<std::uint32_t> target(static_cast<std::size_t>(padded));
            std::vector<float> weights(std::size_t(padded), 0.0f);
            for (std::uint32_t& t : target)
                t = std::uint32_t(rng());
            for (int i = 0; i < count; ++i)
                weights[std::size_t(i)] = rng() % 4 == 0 ? 0.0f : std::ldexp(float(rng() % 100000 + 1), -int(rng() % 40));
            float sa[4], sb[4], wa[4] = {-1, -1, -1, -1}, wb[4] = {-1, -1, -1, -1};
            screenRow4Scalar(rows, masks, 7, target.data(), weights.data(), count, sa, wa);
            screenRow4SSE2(rows, masks, 7, target.data(), weights.data(), count, sb, wb);
            for (int j = 0; j < 4; ++j) {
                ASSERT_EQ(std::memcmp(&sa[j], &sb[j], 4), 0) << "count " << count << " candidate " << j << ": " << sa[j]
                                                             << " vs " << sb[j];
                ASSERT_EQ(std::memcmp(&wa[j], &wb[j], 4), 0) << "count " << count << " candidate " << j;
                float w1 = -1, w2 = -1;
                const float one = screenRowScalar(rows[j], masks[j], 7, target.data(), weights.data(), count, &w1);
                const float two = screenRowSSE2(rows[j], masks[j], 7, target.data(), weights.data(), count, &w2);
                ASSERT_EQ(std::memcmp(&one, &sa[j], 4), 0) << "count " << count << " candidate " << j;
                ASSERT_EQ(std::memcmp(&two, &sa[j], 4), 0) << "count " << count << " candidate " << j;
                if (masks[j]) {
                    ASSERT_EQ(std::memcmp(&w1, &wa[j], 4), 0);
                    ASSERT_EQ(std::memcmp(&w2, &wa[j], 4), 0);
                }
                // The oracle, in double: the sums within the stated relative error.
                double sum = 0, sumW = 0;
                for (int i = 0; i < count; ++i) {
                    if (masks[j] && masks[j][i] != 7)
                        continue;
                    const std::uint32_t c = rows[j][i], t = target[std::size_t(i)];
                    int d2 = 0;
                    for (int sh = 0; sh < 24; sh += 8) {
                        const int dd = int((c >> sh) & 255) - int((t >> sh) & 255);
                        d2 += dd * dd;
                    }
                    sum += double(weights[std::size_t(i)]) * d2;
                    sumW += double(weights[std::size_t(i)]);
                }
                const double bound = double(count / 4 + 4) * 0x1p-24;
                EXPECT_LE(std::abs(double(sa[j]) - sum), bound * sum + 1e-30) << "count " << count;
                if (masks[j]) {
                    EXPECT_LE(std::abs(double(wa[j]) - sumW), bound * sumW + 1e-30) << "count " << count;
                }
            }
        }
    }
}

TEST(RowKernels, Sse2ProductsEqualScalarProducts)
{
    if (DataStorage::simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(5);
    for (int count = 1; count <= 103; ++count) {
        const int padded = (count + 3) & ~3;
        for (int variant = 0; variant < 4; ++variant) {
            // Unaligned candidate rows: the row starts one element into the buffer.
            std::vector<std::uint32_t> candidate(std::size_t(count) + 1);
            std::vector<std::uint32_t> target(static_cast<std::size_t>(padded));
            std::vector<std::uint8_t> mask(std::size_t(count) + 1);
            std::vector<double> weights(std::size_t(padded), 0.0);
            for (std::uint32_t& c : candidate)
                c = std::uint32_t(rng());
            for (std::uint32_t& t : target)
                t = std::uint32_t(rng());
            for (std::uint8_t& m : mask)
                m = variant == 3 ? 7 : std::uint8_t(rng() % 3 == 0 ? 255 : 7);
            for (int i = 0; i < count; ++i)
                weights[std::size_t(i)] = rng() % 4 == 0 ? 0.0 : std::ldexp(double(rng() % 100000 + 1), -int(rng() % 40));
            const std::uint8_t* m = variant == 1 ? nullptr : mask.data() + 1;
            std::vector<double> pa(std::size_t(padded), -1.0), pb(pa), wa(pa), wb(pa);
            rowProductsScalar(candidate.data() + 1, m, 7, target.data(), weights.data(), count, pa.data(),
                              m ? wa.data() : nullptr);
            rowProductsSSE2(candidate.data() + 1, m, 7, target.data(), weights.data(), count, pb.data(),
                            m ? wb.data() : nullptr);
            for (int i = 0; i < padded; ++i) {
                ASSERT_EQ(std::memcmp(&pa[std::size_t(i)], &pb[std::size_t(i)], 8), 0)
                    << "count " << count << " element " << i << ": " << pa[std::size_t(i)] << " vs "
                    << pb[std::size_t(i)] << " target " << std::hex << target[std::size_t(i)];
                ASSERT_EQ(std::memcmp(&wa[std::size_t(i)], &wb[std::size_t(i)], 8), 0)
                    << "count " << count << " element " << i;
            }
            // The oracle: weight times the squared differences of blue, green and red.
            for (int i = 0; i < count; ++i) {
                const std::uint32_t c = candidate[std::size_t(i) + 1], t = target[std::size_t(i)];
                int d2 = 0;
                for (int sh = 0; sh < 24; sh += 8) {
                    const int dd = int((c >> sh) & 255) - int((t >> sh) & 255);
                    d2 += dd * dd;
                }
                const bool known = !m || m[i] == 7;
                ASSERT_EQ(pa[std::size_t(i)], known ? weights[std::size_t(i)] * d2 : 0.0) << i;
            }
        }
    }
}

namespace {

// Fine grain (white noise of sigma 3 about a leafy green) with `strokes` short lit strokes, each
// 2 x `length` px of a pale yellow, 3 px outside the rim of a disc hole of `radius` px at (cx,
// cy), `apart` degrees from each other: the lit edges of petals beside a hole in grass.
Scene litStrokesBesideAHole(int w, int h, int cx, int cy, int radius, int strokes, int length, double apart,
                            unsigned seed)
{
    Scene s = blankScene(w, h);
    std::mt19937 rng(seed);
    for (std::uint32_t& p : s.pixels)
        p = rgb(int(std::lround(70 + gaussianNoise(rng, 3.0))), int(std::lround(110 + gaussianNoise(rng, 3.0))),
                int(std::lround(50 + gaussianNoise(rng, 3.0))));
    for (int i = 0; i < strokes; ++i) {
        const double a = 3.14159265358979323846 * (1.125 + apart * i / 180.0);
        const int x0 = cx + int(std::lround((radius + 3) * std::cos(a)));
        const int y0 = cy + int(std::lround((radius + 3) * std::sin(a)));
        for (int v = 0; v < 2; ++v)
            for (int u = -length / 2; u < length - length / 2; ++u)
                s.pixels[std::size_t(y0 + v) * std::size_t(w) + std::size_t(x0 + u)] = rgb(240, 225, 140);
    }
    markDisk(s, cx, cy, radius);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The engine's pairs against the plain model

struct ModelCase
{
    const char* name;
    int w, h;
    Content content;
    int compare, search, variance;
    std::function<void(Scene&)> mark;
    int grain = 3;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class ImageRestorerImpl1Model : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(ImageRestorerImpl1Model, PairsAndImageEqualThePlainModel)
{
    const ModelCase& c = GetParam();
    Scene s = makeScene(c.w, c.h, c.content, 11, c.grain);
    c.mark(s);
    ASSERT_GT(s.holeCount(), 0);

    // The same pairs with the scan halves on the pool and with the portable kernels.
    ImageRestorerImpl1::setPoolScan(true);
    const EngineResult pooled = runEngine(s, c.compare, c.search, c.variance);
    ImageRestorerImpl1::setPoolScan(false);
    DataStorage::setSimdLevelOverride(0);
    const EngineResult portable = runEngine(s, c.compare, c.search, c.variance);
    DataStorage::setSimdLevelOverride(-1);
    const EngineResult r = runEngine(s, c.compare, c.search, c.variance);
    ASSERT_EQ(r.status, StatusDone);
    EXPECT_TRUE(pooled.pairs == r.pairs);
    EXPECT_TRUE(portable.pairs == r.pairs);
    // The same pairs with every full search judged in order, and in parts on the job pool
    // (parts of another size with another chunk limit).
    const int savedLimit = Orvex::parallelChunkLimit;
    for (const int limit : {0, 2, 5, savedLimit}) {
        setPooledSearchMode(limit ? PooledPathChooser::Mode::Always : PooledPathChooser::Mode::Never);
        Orvex::parallelChunkLimit = limit ? limit : savedLimit;
        const EngineResult forced = runEngine(s, c.compare, c.search, c.variance);
        Orvex::parallelChunkLimit = savedLimit;
        setPooledSearchMode(PooledPathChooser::Mode::Auto);
        EXPECT_TRUE(forced.pairs == r.pairs) << (limit ? "pooled, chunk limit " : "in order ") << limit;
        EXPECT_EQ(forced.pixels, r.pixels);
    }
    // The same pairs when the parts of a search are judged before its nearest candidates: the
    // parts rate every candidate without the limit those set, far above the one in force at
    // its turn.
    for (const int limit : {2, savedLimit}) {
        setPooledSearchMode(PooledPathChooser::Mode::Always);
        ImageRestorerImpl1::setSearchHeadLast(true);
        Orvex::parallelChunkLimit = limit;
        const EngineResult headLast = runEngine(s, c.compare, c.search, c.variance);
        Orvex::parallelChunkLimit = savedLimit;
        ImageRestorerImpl1::setSearchHeadLast(false);
        setPooledSearchMode(PooledPathChooser::Mode::Auto);
        EXPECT_TRUE(headLast.pairs == r.pairs) << "head after the parts, chunk limit " << limit;
        EXPECT_EQ(headLast.pixels, r.pixels);
    }

    Reference model(s.pixels, s.mask, s.w, s.h, c.compare, c.search, 100 + c.variance);
    const std::vector<Pair> expected = model.run();
    ASSERT_EQ(r.pairs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE(r.pairs[i] == expected[i])
            << "pair " << i << ": engine (" << r.pairs[i].sx << "," << r.pairs[i].sy << ")->(" << r.pairs[i].tx << ","
            << r.pairs[i].ty << ") model (" << expected[i].sx << "," << expected[i].sy << ")->(" << expected[i].tx
            << "," << expected[i].ty << ")";
    EXPECT_EQ(r.pixels, model.img);
    for (const Pair& p : r.pairs) {
        ASSERT_EQ(s.mask[std::size_t(p.sy) * s.w + p.sx], 0) << "source " << p.sx << "," << p.sy;
        ASSERT_NE(s.mask[std::size_t(p.ty) * s.w + p.tx], kMaskExcluded) << "target " << p.tx << "," << p.ty;
    }
    EXPECT_EQ(r.total, s.holeCount());
    EXPECT_EQ(r.filled, s.holeCount());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageRestorerImpl1Model,
    ::testing::Values(
        ModelCase{"SmallRect", 40, 32, Content::Noisy, 3, 5, 7, [](Scene& s) { markRect(s, 14, 10, 24, 18); }},
        ModelCase{"FlatTies", 36, 30, Content::Flat, 3, 4, 7, [](Scene& s) { markRect(s, 10, 8, 22, 20); }},
        ModelCase{"QuantisedTies", 48, 40, Content::Quantised, 4, 6, 7, [](Scene& s) { markDisk(s, 22, 19, 8); }},
        ModelCase{"EdgeHole", 40, 36, Content::Stripes, 3, 6, 7,
                  [](Scene& s) {
                      markRect(s, 0, 0, 9, 7);
                      markRect(s, 33, 30, 40, 36);
                  }},
        ModelCase{"ScatteredPixels", 44, 38, Content::Noisy, 2, 3, 0,
                  [](Scene& s) {
                      for (int i = 0; i < 60; ++i)
                          s.mask[std::size_t((i * 37) % (44 * 38))] = 255;
                  }},
        // More than 1024 pixels: the parallel scan rule and its tie rule decide the order.
        ModelCase{"ParallelScan", 80, 72, Content::Quantised, 3, 5, 7, [](Scene& s) { markRect(s, 18, 16, 60, 48); }},
        ModelCase{"ParallelScanNoisy", 76, 70, Content::Noisy, 4, 6, 20, [](Scene& s) { markDisk(s, 38, 35, 21); }},
        ModelCase{"DefaultSettings", 110, 96, Content::Noisy, 12, 20, 7, [](Scene& s) { markRect(s, 40, 36, 72, 62); }},
        // Full searches long enough for the job pool: many exact ties, and rings around boxes
        // that lie mostly in the hole.
        ModelCase{"PooledSearchTies", 90, 80, Content::Quantised, 3, 11, 7, [](Scene& s) { markRect(s, 25, 22, 66, 60); }},
        ModelCase{"PooledSearchRings", 100, 90, Content::Noisy, 4, 9, 0, [](Scene& s) { markDisk(s, 50, 45, 26); }},
        ModelCase{"PooledSearchStripes", 96, 84, Content::Stripes, 5, 12, 30,
                  [](Scene& s) {
                      markRect(s, 30, 26, 64, 56);
                      markRect(s, 0, 70, 40, 84);
                  }},
        // Protected pixels beside and around the hole: not rebuilt, not sources, not compared.
        ModelCase{"ProtectedBeside", 64, 48, Content::Stripes, 4, 6, 7,
                  [](Scene& s) {
                      markRect(s, 24, 16, 36, 30);
                      protectRect(s, 36, 8, 52, 38);
                  }},
        ModelCase{"ProtectedScattered", 70, 60, Content::Noisy, 5, 8, 7,
                  [](Scene& s) {
                      markDisk(s, 35, 30, 9);
                      for (int i = 0; i < 900; ++i)
                          if (!s.mask[std::size_t((i * 53) % (70 * 60))])
                              s.mask[std::size_t((i * 53) % (70 * 60))] = kMaskExcluded;
                  }},
        // Boxes deep inside a large hole hold no known pixel: the rings past the nearest known
        // pixels are sampled, at a spacing that doubles band by band, out to the image edge.
        ModelCase{"SampledRings", 140, 120, Content::Noisy, 3, 4, 7, [](Scene& s) { markDisk(s, 70, 60, 30); }},
        ModelCase{"SampledRingsTies", 120, 100, Content::Quantised, 2, 3, 0,
                  [](Scene& s) {
                      markRect(s, 30, 20, 95, 80);
                      protectRect(s, 0, 0, 40, 100);
                  }},
        // Deeper than the 7 x 7 round reaches (32 px): its middle is left to the other rounds.
        ModelCase{"BeyondTheMiddleRoundsReach", 120, 110, Content::Noisy, 3, 5, 7,
                  [](Scene& s) { markDisk(s, 60, 55, 38); }},
        // A hole wider than high in a ramp: deep targets search again past the nearest rim,
        // whose tone lies far from the guide's, and take the farther source where it fits.
        ModelCase{"FartherRingsInARamp", 200, 90, Content::Ramp, 5, 6, 7,
                  [](Scene& s) { markRect(s, 10, 15, 190, 75); }},
        // A band across a large disc: the guide's run raises the priorities along it, and its
        // targets try the boxes around their neighbours' continuations.
        ModelCase{"BandAlongTheGuidesRun", 160, 120, Content::Flat, 4, 6, 7,
                  [](Scene& s) {
                      s = bandScene(s.w, s.h, StraightBand{20.0, 12.0, 80.0, 60.0}, 34);
                      markDisk(s, 80, 60, 40);
                  }},
        // Thin and deep holes side by side: two staircases linked only corner to corner, one
        // each way, and thin arms on either side of a deep block that join it only at their
        // foot, so not thin (the 7 x 7 round judges the whole box around the pixels of thin
        // holes only).
        ModelCase{"ThinAndDeepHolesSideBySide", 100, 80, Content::Noisy, 3, 5, 7,
                  [](Scene& s) {
                      markRect(s, 20, 10, 44, 40);
                      markRect(s, 8, 10, 11, 44);
                      markRect(s, 54, 10, 57, 44);
                      markRect(s, 8, 40, 57, 44);
                      for (int i = 0; i < 14; ++i) {
                          s.mask[std::size_t(60 - i) * s.w + std::size_t(62 + i)] = 255;
                          s.mask[std::size_t(60 - i) * s.w + std::size_t(90 - i)] = 255;
                      }
                  }},
        // A disc deeper than 32 px in a ramp's fine grain: the repeat passes cap the weight of a
        // crowded copy deep in the low grain higher than elsewhere, and candidates reach that cap.
        ModelCase{"DeepLowGrainReachesTheSmoothCap", 180, 150, Content::Ramp, 3, 5, 7,
                  [](Scene& s) { markDisk(s, 90, 70, 52); }},
        // The same disc under noise of 22 and 24 levels, whose guide's grain lies just below and
        // just above the grain that parts the smooth cap from the comb count.
        ModelCase{"GrainJustBelowTheSmoothLimit", 180, 150, Content::Ramp, 3, 5, 7,
                  [](Scene& s) { markDisk(s, 90, 70, 52); }, 22},
        ModelCase{"GrainJustAboveTheSmoothLimit", 180, 150, Content::Ramp, 3, 5, 7,
                  [](Scene& s) { markDisk(s, 90, 70, 52); }, 24},
        // Lit strokes on the rim of a disc in fine grain: deep full searches weigh the boxes
        // half on a stroke up (the lit term).
        ModelCase{"LitStrokesBesideADeepHole", 140, 140, Content::Flat, 3, 5, 7,
                  [](Scene& s) { s = litStrokesBesideAHole(140, 140, 70, 70, 45, 3, 10, 20.0, 5); }},
        ModelCase{"ProtectedLargeHole", 96, 80, Content::Quantised, 3, 5, 7,
                  [](Scene& s) {
                      markRect(s, 20, 18, 70, 60);
                      protectRect(s, 0, 0, 96, 24);
                  }}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// What the pairs mean

TEST(ImageRestorerImpl1, EveryMarkedPixelOnceFromAKnownSourceAndNothingElseChanges)
{
    Scene s = makeScene(90, 70, Content::Noisy, 3);
    markDisk(s, 45, 35, 14);
    markRect(s, 0, 60, 20, 70); // touches two borders
    const EngineResult r = runEngine(s, 12, 20, 7);
    ASSERT_EQ(r.status, StatusDone);
    std::set<std::pair<int, int>> targets;
    for (const Pair& p : r.pairs) {
        ASSERT_TRUE(s.mask[std::size_t(p.ty) * s.w + p.tx]) << p.tx << "," << p.ty;
        ASSERT_FALSE(s.mask[std::size_t(p.sy) * s.w + p.sx]) << "source in the hole " << p.sx << "," << p.sy;
        EXPECT_TRUE(targets.insert({p.tx, p.ty}).second) << "filled twice " << p.tx << "," << p.ty;
        EXPECT_EQ(r.pixels[std::size_t(p.ty) * s.w + p.tx], s.pixels[std::size_t(p.sy) * s.w + p.sx]);
    }
    EXPECT_EQ(int(targets.size()), s.holeCount());
    for (std::size_t i = 0; i < s.pixels.size(); ++i) {
        if (!s.mask[i]) {
            ASSERT_EQ(r.pixels[i], s.pixels[i]) << i;
        }
    }
}

TEST(ImageRestorerImpl1, ContinuesAPeriodicTextureWithItsPeriod)
{
    // A random 7 x 5 motif repeated: the only perfect matches lie a whole number of periods away.
    const int px = 7, py = 5;
    std::mt19937 rng(5);
    std::vector<std::uint32_t> motif(px * py);
    for (std::uint32_t& m : motif)
        m = rgb(int(rng() % 256), int(rng() % 256), int(rng() % 256));
    Scene s;
    s.w = 120;
    s.h = 100;
    s.pixels.resize(std::size_t(s.w) * s.h);
    s.mask.assign(s.pixels.size(), 0);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            s.pixels[std::size_t(y) * s.w + x] = motif[std::size_t((y % py) * px + x % px)];
    markRect(s, 45, 38, 80, 66);
    const EngineResult r = runEngine(s, 12, 20, 7);
    ASSERT_EQ(r.status, StatusDone);
    int wrong = 0;
    for (const Pair& p : r.pairs) {
        wrong += (p.sx - p.tx) % px != 0 || (p.sy - p.ty) % py != 0;
        EXPECT_EQ(r.pixels[std::size_t(p.ty) * s.w + p.tx], motif[std::size_t((p.ty % py) * px + p.tx % px)]);
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ImageRestorerImpl1, NarrowBandBesideAnEdgeFillsEachSideFromItsOwnBank)
{
    // A dark and a light bank of the same grain, a band hole of a few rows between them: a
    // pixel of the far bank is compared with a target at the near edge on the few outer rows its
    // window shares with the target, where the grain matches as well by chance as anywhere.
    std::mt19937 rng(8);
    for (int band : {6, 8, 10, 12}) {
        Scene s;
        s.w = 120;
        s.h = 64;
        s.pixels.resize(std::size_t(s.w) * s.h);
        s.mask.assign(s.pixels.size(), 0);
        const int top = 30, bottom = top + band; // hole rows [top, bottom)
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const int column = int(rng() % 48);
                s.pixels[std::size_t(y) * s.w + x] = y < top + band / 2 ? rgb(40 + column, 50 + column, 60)
                                                                        : rgb(180 + column, 190 + column, 200);
            }
        markRect(s, 0, top, s.w, bottom); // the whole width: no source beside the band
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        int farSource = 0;
        for (const Pair& p : r.pairs) {
            const bool upperTarget = p.ty < top + band / 2, upperSource = p.sy < top + band / 2;
            if (p.ty == top || p.ty == bottom - 1) // the rows that touch a bank
                farSource += upperTarget != upperSource;
        }
        EXPECT_EQ(farSource, 0) << "band " << band;
    }
}

TEST(ImageRestorerImpl1, SameInputSamePairsWhateverThePoolSize)
{
    Scene s = makeScene(96, 80, Content::Quantised, 9);
    markRect(s, 20, 20, 70, 60); // 2000 pixels: the parallel scan runs
    // The scan halves on the job pool, both inline (one chunk), side by side, or inline because
    // the caller holds an inline scope; then both in order without the pool.
    const int saved = Orvex::parallelChunkLimit;
    std::vector<std::vector<Pair>> runs;
    ImageRestorerImpl1::setPoolScan(true);
    for (int limit : {1, 2, 8, saved, -1}) {
        Orvex::parallelChunkLimit = limit > 0 ? limit : saved;
        std::unique_ptr<Orvex::JobsPool::InlineScope> inlined;
        if (limit < 0)
            inlined = std::make_unique<Orvex::JobsPool::InlineScope>();
        const EngineResult r = runEngine(s, 5, 8, 7);
        Orvex::parallelChunkLimit = saved;
        ASSERT_EQ(r.status, StatusDone);
        runs.push_back(r.pairs);
    }
    ImageRestorerImpl1::setPoolScan(false);
    runs.push_back(runEngine(s, 5, 8, 7).pairs);
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_TRUE(runs[i] == runs[0]) << "run " << i;
}

TEST(ImageRestorerImpl1, LargeHoleGivesTheSameBytesOnOneTwoSevenAndFifteenThreads)
{
    // Holes far deeper than the search box: most searches start past empty rings, sample the
    // rim farther out and are judged in parts where more than one thread may take them, while
    // one thread judges the nearest candidates in order.
    struct Shape
    {
        const char* name;
        std::function<void(Scene&)> mark;
    };
    const Shape shapes[] = {
        {"disk", [](Scene& s) { markDisk(s, 110, 95, 62); }},
        {"two disks", [](Scene& s) {
             markDisk(s, 80, 90, 45);
             markDisk(s, 140, 100, 40);
         }},
        {"block on the border", [](Scene& s) { markRect(s, 120, 20, 220, 150); }},
        {"disk beside a protected strip", [](Scene& s) {
             markDisk(s, 100, 95, 55);
             protectRect(s, 60, 0, 75, 190);
         }},
    };
    // headLast: the parts are judged before the nearest candidates, without their limit.
    struct Run
    {
        int threads;
        PooledPathChooser::Mode mode;
        bool headLast = false;
    };
    const Run runs[] = {{1, PooledPathChooser::Mode::Never},
                        {2, PooledPathChooser::Mode::Always},
                        {7, PooledPathChooser::Mode::Always},
                        {15, PooledPathChooser::Mode::Always},
                        {15, PooledPathChooser::Mode::Auto},
                        {2, PooledPathChooser::Mode::Always, true},
                        {15, PooledPathChooser::Mode::Always, true}};
    const int saved = Orvex::parallelChunkLimit;
    for (const Shape& shape : shapes) {
        Scene s = makeScene(220, 190, Content::Noisy, 21);
        shape.mark(s);
        std::vector<EngineResult> results;
        for (const Run& run : runs) {
            Orvex::parallelChunkLimit = run.threads;
            setPooledSearchMode(run.mode);
            ImageRestorerImpl1::setSearchHeadLast(run.headLast);
            results.push_back(runEngine(s, 4, 7, 7));
            ImageRestorerImpl1::setSearchHeadLast(false);
            setPooledSearchMode(PooledPathChooser::Mode::Auto);
            Orvex::parallelChunkLimit = saved;
            ASSERT_EQ(results.back().status, StatusDone) << shape.name << ", " << run.threads;
            ASSERT_EQ(results.back().pairs.size(), std::size_t(s.holeCount())) << shape.name << ", " << run.threads;
        }
        const EngineResult& first = results.front();
        for (std::size_t i = 1; i < results.size(); ++i) {
            const EngineResult& r = results[i];
            EXPECT_EQ(std::memcmp(r.pairs.data(), first.pairs.data(), first.pairs.size() * sizeof(Pair)), 0)
                << shape.name << ", run " << i << ": " << runs[i].threads << " threads";
            ASSERT_EQ(r.pixels.size(), first.pixels.size());
            EXPECT_EQ(std::memcmp(r.pixels.data(), first.pixels.data(), first.pixels.size() * 4), 0)
                << shape.name << ", run " << i << ": " << runs[i].threads << " threads";
        }
    }
}

TEST(ColouredTiles, EachTargetInTheTileWhereItLiesInItsOrderAndNoTwoTilesOfAColourTouch)
{
    // Targets in a shuffled order over a few sides of tiles and a field that holds a lone
    // target in a corner tile; the tiles are checked against a plain grouping of the targets.
    const int sides[] = {1, 5, 16, 25};
    std::mt19937 rng(7);
    for (const int side : sides) {
        std::vector<std::int32_t> xs, ys;
        for (int y = 3; y < 90; ++y)
            for (int x = 5; x < 70; ++x)
                if ((x - 40) * (x - 40) + (y - 45) * (y - 45) < 35 * 35) {
                    xs.push_back(x);
                    ys.push_back(y);
                }
        xs.push_back(0);
        ys.push_back(0);
        std::vector<std::size_t> order(xs.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<std::int32_t> sx, sy;
        for (std::size_t i : order) {
            sx.push_back(xs[i]);
            sy.push_back(ys[i]);
        }
        ColouredTiles tiles;
        tiles.build(side, sx, sy);
        std::map<std::pair<int, int>, std::vector<std::size_t>> expected;
        for (std::size_t k = 0; k < sx.size(); ++k)
            expected[{sy[k] / side, sx[k] / side}].push_back(k);
        std::size_t seen = 0;
        std::set<std::uint64_t> keys;
        for (int c = 0; c < ColouredTiles::kColours; ++c) {
            std::set<std::pair<int, int>> placed;
            for (const int tile : tiles.colour(c)) {
                const std::vector<std::size_t> members(tiles.begin(tile), tiles.end(tile));
                ASSERT_FALSE(members.empty());
                const int column = int(sx[members[0]] / side), row = int(sy[members[0]] / side);
                EXPECT_EQ(members, (expected[{row, column}])) << "side " << side << " tile " << column << "," << row;
                EXPECT_EQ(column % 2 + 2 * (row % 2), c) << "side " << side;
                for (const auto& other : placed)
                    EXPECT_TRUE(std::abs(other.first - column) >= 2 || std::abs(other.second - row) >= 2)
                        << "side " << side << ": tiles " << column << "," << row << " and " << other.first << ","
                        << other.second << " of one colour touch";
                placed.insert({column, row});
                keys.insert(tiles.key(tile));
                seen += members.size();
            }
        }
        EXPECT_EQ(seen, sx.size()) << "side " << side;
        EXPECT_EQ(keys.size(), expected.size()) << "side " << side;
    }
}

TEST(ColouredTiles, SeedsLieInTheGeneratorsRangeAndDifferByTilePassAndStage)
{
    const std::int64_t modulus = 35728211015908LL;
    std::set<std::int64_t> seeds;
    for (int stage = 0; stage < 4; ++stage)
        for (int pass = 0; pass < 6; ++pass)
            for (std::uint64_t key : {0ull, 1ull, 1ull << 32, (5ull << 32) | 9ull}) {
                const std::int64_t s = ColouredTiles::seed(1450744508, stage, pass, key, modulus);
                EXPECT_GE(s, 1);
                EXPECT_LT(s, modulus);
                seeds.insert(s);
            }
    EXPECT_EQ(seeds.size(), std::size_t(4 * 6 * 4));
}

TEST(ImageRestorerImpl1, SearchPartsFinishWhenEveryPoolWorkerIsHeldElsewhere)
{
    // The searches' helpers run on the job pool. With every worker held by another caller's
    // loop they never start: the search takes all its parts itself, and the run still ends with
    // the bytes of a run in order.
    Scene s = makeScene(160, 140, Content::Noisy, 33);
    markDisk(s, 80, 70, 45);
    const int saved = Orvex::parallelChunkLimit;
    Orvex::parallelChunkLimit = 1;
    setPooledSearchMode(PooledPathChooser::Mode::Never);
    const EngineResult inOrder = runEngine(s, 4, 7, 7);
    // Every worker and the holding thread itself (its own chunk), as far as one loop reaches.
    const unsigned chunks =
        std::min(unsigned(Orvex::JobsPool::instance().threadCount()) + 1, unsigned(Orvex::JobsPool::kMaxThreads));
    Orvex::parallelChunkLimit = int(chunks);
    std::atomic<unsigned> held{0};
    std::atomic<bool> release{false};
    const std::thread::id engineThread = std::this_thread::get_id();
    std::thread holder([&] {
        Orvex::JobsPool::parallelFor(0, chunks, [&](unsigned, unsigned) {
            // A chunk the engine's thread takes while it waits for its own loops is let go.
            if (std::this_thread::get_id() == engineThread)
                return;
            held.fetch_add(1);
            while (!release.load())
                std::this_thread::yield();
        }, 1, chunks);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (held.load() < chunks && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(held.load(), chunks);
    setPooledSearchMode(PooledPathChooser::Mode::Always);
    const EngineResult whileHeld = runEngine(s, 4, 7, 7);
    release.store(true);
    holder.join();
    setPooledSearchMode(PooledPathChooser::Mode::Auto);
    Orvex::parallelChunkLimit = saved;
    ASSERT_EQ(whileHeld.status, StatusDone);
    EXPECT_TRUE(whileHeld.pairs == inOrder.pairs);
    EXPECT_TRUE(whileHeld.pixels == inOrder.pixels);
}

// ---------------------------------------------------------------------------------------------
// Edge input, refusals, errors and cancellation

TEST(ImageRestorerImpl1, EmptyMaskLogsEveryPassAndGivesNoPairs)
{
    Scene s = makeScene(20, 10, Content::Noisy, 1);
    EngineRun run(s, 3, 4, 7);
    EXPECT_EQ(run.p.status.load(), StatusRunning); // "built"
    LogLines::instance().start();
    EngineResult r;
    {
        ImageRestorerImpl1 restorer(&run.p);
        restorer.prepare();
        EXPECT_EQ(run.p.status.load(), StatusPrepared);
        EXPECT_EQ(ImageRestorerImpl1::activeRestorers(), 1);
        r.status = restorer.run();
        EXPECT_TRUE(restorer.pairs().empty());
    }
    const std::vector<std::string> lines = LogLines::instance().stop();
    EXPECT_EQ(r.status, StatusDone);
    EXPECT_EQ(run.p.status.load(), StatusDone);
    EXPECT_EQ(run.p.total, 0);
    EXPECT_EQ(ImageRestorerImpl1::activeRestorers(), 0);
    std::vector<std::string> passes;
    for (const std::string& l : lines)
        if (l.rfind("*IR P ", 0) == 0)
            passes.push_back(l);
    const std::vector<std::string> expected = {"*IR P 1*\n", "*IR P 2*\n", "*IR P 3*\n",
                                               "*IR P 4*\n", "*IR P 5*\n", "*IR P 14*\n"};
    EXPECT_EQ(passes, expected);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Gauss: set radius to 6, halfW_ = 3, halfS_ = 4\n"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "*IR D*\n"), lines.end());
    for (const char* line : {"*IR C0*\n", "*IR P 1*\n", "*IR P 14*\n", "*IR D*\n"})
        EXPECT_EQ(LogLines::instance().categoryOf(line), "lib.restore") << line;
}

TEST(ImageRestorerImpl1, TooLittleSourceRaisesTooFewKnownPixelsAndReleasesTheState)
{
    struct Case
    {
        const char* name;
        int w, h;
        std::function<void(Scene&)> mark;
    };
    const Case cases[] = {
        {"WholeImage", 30, 20, [](Scene& s) { markRect(s, 0, 0, 30, 20); }},
        {"OnePixel", 1, 1, [](Scene& s) { markRect(s, 0, 0, 1, 1); }},
        // Known pixels exist, but none has a counted neighbourhood pair with the target.
        {"OnlyIsolatedKnown", 9, 1, [](Scene& s) { markRect(s, 0, 0, 8, 1); }},
    };
    for (const Case& c : cases) {
        Scene s = makeScene(c.w, c.h, Content::Noisy, 2);
        c.mark(s);
        EngineRun run(s, 3, 4, 7);
        {
            ImageRestorerImpl1 restorer(&run.p);
            restorer.prepare();
            try {
                restorer.run();
                ADD_FAILURE() << c.name << ": no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Too few known pixels") << c.name;
            }
        }
        EXPECT_EQ(ImageRestorerImpl1::activeRestorers(), 0) << c.name;
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    }
    // The state is free again: a sound run works.
    Scene ok = makeScene(30, 20, Content::Noisy, 2);
    markRect(ok, 10, 8, 14, 11);
    EXPECT_EQ(runEngine(ok, 3, 4, 7).status, StatusDone);
}

TEST(ImageRestorerImpl1, OnePixelImageWithoutHoleIsDone)
{
    Scene s = makeScene(1, 1, Content::Flat, 1);
    const EngineResult r = runEngine(s, 12, 20, 7);
    EXPECT_EQ(r.status, StatusDone);
    EXPECT_TRUE(r.pairs.empty());
}

TEST(ImageRestorerImpl1, RefusesToRunWithoutInputsOrBesideAPreparedRestorer)
{
    Scene s = makeScene(40, 30, Content::Noisy, 4);
    markRect(s, 15, 10, 22, 16);
    {
        RestoreParams none;
        ImageRestorerImpl1 r(&none);
        r.prepare();
        EXPECT_EQ(ImageRestorerImpl1::activeRestorers(), 0);
        EXPECT_EQ(r.run(), StatusStopped);
        EXPECT_EQ(none.status.load(), StatusStopped);
    }
    EngineRun first(s, 3, 4, 7);
    EngineRun second(s, 3, 4, 7);
    {
        ImageRestorerImpl1 a(&first.p);
        a.prepare();
        {
            ImageRestorerImpl1 b(&second.p);
            b.prepare();
            EXPECT_EQ(second.p.status.load(), StatusRunning); // untouched: not prepared
            EXPECT_EQ(b.run(), StatusStopped);
            EXPECT_TRUE(b.pairs().empty());
        }
        // The refused one released nothing of the first one's state.
        EXPECT_EQ(ImageRestorerImpl1::activeRestorers(), 1);
        EXPECT_EQ(a.run(), StatusDone);
        EXPECT_EQ(int(a.pairs().size()), s.holeCount());
    }
    EXPECT_EQ(ImageRestorerImpl1::activeRestorers(), 0);
}

namespace {

// Cancels itself when the done count reaches a given step.
class CancelAtStep : public ProgressData
{
public:
    explicit CancelAtStep(int at) : m_at(at) {}
    void step() override
    {
        ProgressData::step();
        if (doneCount() >= m_at)
            Cancel();
    }

private:
    int m_at;
};

} // namespace

TEST(ImageRestorerImpl1, CancelStopsBeforeTheNextPixelAndLeavesNoWorkerRunning)
{
    Scene s = makeScene(90, 80, Content::Noisy, 6);
    markRect(s, 20, 20, 70, 60); // 2000 pixels
    for (int at : {1, 37, 1500}) {
        EngineRun run(s, 4, 6, 7);
        CancelAtStep progress(at);
        run.p.progress = &progress;
        progress.Cancel(); // a stale flag: prepare clears it
        ImageRestorerImpl1 restorer(&run.p);
        restorer.prepare();
        EXPECT_FALSE(progress.IsCanceled());
        EXPECT_EQ(restorer.run(), StatusStopped);
        EXPECT_EQ(run.p.status.load(), StatusStopped);
        EXPECT_EQ(int(restorer.pairs().size()), at);
        EXPECT_EQ(progress.stepCount(), s.holeCount());
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    }
}

TEST(ImageRestorerImpl1, CancelFromAnotherThreadMidRun)
{
    ImageRestorerImpl1::setPoolScan(true); // the pool is busy when the cancel comes
    Scene s = makeScene(160, 140, Content::Noisy, 8);
    markRect(s, 30, 30, 130, 110); // 8000 pixels
    EngineRun run(s, 12, 20, 7);
    ImageRestorerImpl1 restorer(&run.p);
    restorer.prepare();
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done && run.progress.doneCount() < 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        run.progress.Cancel();
    });
    const std::int32_t status = restorer.run();
    done = true;
    canceller.join();
    EXPECT_EQ(status, StatusStopped);
    EXPECT_LT(int(restorer.pairs().size()), s.holeCount());
    EXPECT_GE(int(restorer.pairs().size()), 50);
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    ImageRestorerImpl1::setPoolScan(false);
}

// ---------------------------------------------------------------------------------------------
// Applying pairs to planes

namespace {

using namespace Orvex::DataStorage;
using core_v3_test::pixelBytes;

class ApplyPairs : public ::testing::TestWithParam<ChannelType>
{
};

} // namespace

TEST_P(ApplyPairs, CopiesColourSamplesAtFullDepthAndClearsTargetStrokes)
{
    const ChannelType type = GetParam();
    const int W = 150, H = 100; // three tile columns, two tile rows
    const unsigned colour = (1u << 2) | (1u << 3) | (1u << 4);
    PixelPlane plane(colour | (1u << 13), type, ISize(W, H));
    for (ChannelId id : {2, 3, 4, 13})
        core_v3_test::fillChannel(plane, id, [id](int x, int y) { return (x * 7 + y * 13 + id * 50) % 256; });
    DataChannel strokes(ISize(W, H), ChannelU8);
    std::vector<std::uint8_t> marks(std::size_t(W) * H);
    for (std::size_t i = 0; i < marks.size(); ++i)
        marks[i] = std::uint8_t(1 + i % 7);
    core_v3_test::setChannelData(strokes, marks);

    const IPoint origin(10, 5);
    // Same tile, across tiles both ways, repeated targets, and pairs outside the plane.
    const std::vector<PixelPair> pairs = {{0, 0, 3, 3},       {120, 80, 1, 1},   {2, 2, 100, 60}, {60, 60, 61, 61},
                                          {130, 10, 70, 70},  {5, 5, 70, 70},    {-20, 0, 4, 4},  {0, 0, 200, 10},
                                          {139, 94, 138, 94}, {137, 94, 139, 94}};
    const std::vector<std::string> colourBefore = pixelBytes(plane, colour);
    const std::vector<std::string> alphaBefore = pixelBytes(plane, 1u << 13);
    ASSERT_TRUE(applyPixelPairs(plane, &strokes, pairs, origin));

    // The model: the original colour samples with the pairs applied in order.
    std::vector<std::string> model = colourBefore;
    std::vector<std::uint8_t> modelMarks = marks;
    for (const PixelPair& p : pairs) {
        const int sx = origin.x + p.sx, sy = origin.y + p.sy, tx = origin.x + p.tx, ty = origin.y + p.ty;
        if (sx < 0 || sy < 0 || sx >= W || sy >= H || tx < 0 || ty < 0 || tx >= W || ty >= H)
            continue;
        model[std::size_t(ty) * W + tx] = colourBefore[std::size_t(sy) * W + sx];
        modelMarks[std::size_t(ty) * W + tx] = 0;
    }
    const std::vector<std::string> after = pixelBytes(plane, colour);
    for (std::size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(after[i], model[i]) << "pixel " << i % W << "," << i / W;
    EXPECT_EQ(pixelBytes(plane, 1u << 13), alphaBefore);
    const std::vector<std::uint8_t> marksAfter = core_v3_test::channelData<std::uint8_t>(strokes);
    for (std::size_t i = 0; i < marksAfter.size(); ++i)
        ASSERT_EQ(int(marksAfter[i]), int(modelMarks[i])) << "stroke at " << i % W << "," << i / W;
}

INSTANTIATE_TEST_SUITE_P(Depths, ApplyPairs, ::testing::Values(ChannelU8, ChannelU16, ChannelF32));

TEST(ApplyPairsRefusal, DoublePlanesAndMixedTypesChangeNothing)
{
    const int W = 70, H = 40;
    PixelPlane doubles(0x1cu, ChannelF64, ISize(W, H));
    PixelPlane mixed(0x1cu, ChannelU8, ISize(W, H));
    mixed.addChannel(13, ChannelU16);
    for (PixelPlane* plane : {&doubles, &mixed}) {
        for (ChannelId id : {2, 3, 4})
            core_v3_test::fillChannel(*plane, id, [id](int x, int y) { return (x + y * 3 + id) % 256; });
        DataChannel strokes(ISize(W, H), ChannelU8);
        const std::uint8_t four = 4;
        strokes.fillRect(strokes.rect(), &four);
        const std::vector<std::string> before = pixelBytes(*plane, 0x7ffffffeu);
        EXPECT_FALSE(applyPixelPairs(*plane, &strokes, {{0, 0, 5, 5}, {1, 1, 66, 30}}, IPoint(0, 0)));
        EXPECT_EQ(pixelBytes(*plane, 0x7ffffffeu), before);
        const std::vector<std::uint8_t> marks = core_v3_test::channelData<std::uint8_t>(strokes);
        EXPECT_TRUE(std::all_of(marks.begin(), marks.end(), [](std::uint8_t b) { return b == 4; }));
    }
}

// The handler must be in place before any engine message.
static const bool g_logInstalled = (LogLines::instance(), true);

// ---------------------------------------------------------------------------------------------
// Large holes

namespace {

// A grain of the same statistics everywhere.
Scene grainScene(int w, int h, unsigned seed)
{
    Scene s = blankScene(w, h);
    std::mt19937 rng(seed);
    for (std::uint32_t& p : s.pixels) {
        // Drawn one by one: the order of a call's arguments differs between compilers.
        const int v = int(rng() % 64);
        const int b = int(rng() % 24);
        const int g = int(rng() % 16);
        p = rgb(110 + v, 100 + v / 2 + g, 90 + b);
    }
    return s;
}

} // namespace

TEST(ImageRestorerImpl1, DeepTargetsTakeSourcesBeyondTheRimStrip)
{
    // Deep inside a disc the search box holds no known pixel; the nearest known ones form a strip
    // a pixel or two wide along the rim. Sources from that strip only lead copies that run into
    // the hole at once and pull the rim inward along each radius.
    const int cx = 100, cy = 100, radius = 60;
    Scene s = grainScene(200, 200, 21);
    markDisk(s, cx, cy, radius);
    const EngineResult r = runEngine(s, 12, 20, 7);
    ASSERT_EQ(r.status, StatusDone);
    std::vector<double> rim;
    for (const Pair& p : r.pairs) {
        const double target = radius - std::hypot(p.tx - cx, p.ty - cy);
        if (target > 30) // no known pixel in the box
            rim.push_back(std::hypot(p.sx - cx, p.sy - cy) - radius);
    }
    ASSERT_GT(rim.size(), 1000u);
    std::sort(rim.begin(), rim.end());
    // Taking the nearest known pixels only, nine sources in ten lie within 15 px of the rim.
    EXPECT_GT(rim[rim.size() * 9 / 10], 25.0);
    // The same pairs whether the searches are judged in order or in parts on the job pool, and
    // whatever the number of parts.
    const int savedLimit = Orvex::parallelChunkLimit;
    for (const int limit : {1, 4, 15}) {
        setPooledSearchMode(PooledPathChooser::Mode::Always);
        Orvex::parallelChunkLimit = limit;
        const EngineResult pooled = runEngine(s, 12, 20, 7);
        Orvex::parallelChunkLimit = savedLimit;
        setPooledSearchMode(PooledPathChooser::Mode::Auto);
        EXPECT_TRUE(pooled.pairs == r.pairs) << limit << " parts at once";
    }
}

TEST(ImageRestorerImpl1, BandAcrossALargeHoleContinues)
{
    // A dark band crosses the photo; a disc or a square hole covers a stretch of it. Deep inside,
    // sources that only match the grain would cut the band or shift it.
    struct Case
    {
        int w, h, band0, band1;
        bool square;
        int radius;
    };
    for (const Case& c : {Case{200, 120, 56, 65, false, 34}, Case{240, 160, 70, 90, true, 50}}) {
        const int cx = c.w / 2, cy = c.h / 2;
        Scene s = grainScene(c.w, c.h, 22);
        for (int y = c.band0; y < c.band1; ++y)
            for (int x = 0; x < c.w; ++x)
                s.pixels[std::size_t(y) * c.w + x] = rgb(30 + int(x * 7 % 13), 40, 50);
        if (c.square)
            markRect(s, cx - c.radius, cy - c.radius, cx + c.radius, cy + c.radius);
        else
            markDisk(s, cx, cy, c.radius);
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        // Every column of the hole holds the band where it was, as high as it was.
        for (int x = cx - c.radius + 2; x <= cx + c.radius - 2; ++x) {
            int dark = 0, sum = 0;
            for (int y = cy - c.radius; y < cy + c.radius; ++y)
                if (((r.pixels[std::size_t(y) * c.w + x] >> 16) & 255) < 80) {
                    ++dark;
                    sum += y;
                }
            ASSERT_GT(dark, 0) << "column " << x << (c.square ? " square" : " disc");
            EXPECT_NEAR(dark, c.band1 - c.band0, 2) << "column " << x << (c.square ? " square" : " disc");
            EXPECT_NEAR(double(sum) / dark, (c.band0 + c.band1 - 1) / 2.0, 1.5)
                << "column " << x << (c.square ? " square" : " disc");
        }
    }
}

TEST(ImageRestorerImpl1, StraightBandContinuesAcrossARoundHole)
{
    // A dark band of 10 or 24 px at four angles over a noisy flat tone, a disc of 220 px over its
    // middle. The fronts from beside the band reach its edges as soon as the band's own fronts
    // do, and deep inside the rings of a search reach the nearest rim, which near the middle is
    // seldom where the band enters: the band used to stop at the rim on both sides (about 24 dB
    // over these cases). A perfect continuation scores about 29.6 dB, the noise twice.
    const int w = 440, h = 400, cx = 220, cy = 200, radius = 110;
    double psnrSum = 0.0, darkSum = 0.0;
    int cases = 0, whole = 0;
    for (const double angle : {0.0, 30.0, 45.0, 100.0})
        for (const double width : {10.0, 24.0}) {
            const StraightBand band{angle, width, cx, cy};
            Scene s = bandScene(w, h, band, 40 + unsigned(cases));
            markDisk(s, cx, cy, radius);
            const EngineResult r = runEngine(s, 12, 20, 7);
            ASSERT_EQ(r.status, StatusDone);
            double squares = 0.0;
            int samples = 0, core = 0, dark = 0, beside = 0, light = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t i = std::size_t(y) * w + x;
                    if (!s.mask[i])
                        continue;
                    int luma = 0;
                    for (int sh = 0; sh < 24; sh += 8) {
                        const double d = double((r.pixels[i] >> sh) & 255) - double((s.pixels[i] >> sh) & 255);
                        squares += d * d;
                        ++samples;
                        luma += int((r.pixels[i] >> sh) & 255);
                    }
                    // Dark: nearer the band's mean level than the ground's.
                    const bool isDark = 3 * luma < (kBandRgb[0] + kBandRgb[1] + kBandRgb[2] + kBandGround[0]
                                                    + kBandGround[1] + kBandGround[2]) * 3 / 2;
                    const double off = std::abs(band.offset(x, y));
                    if (off <= width / 2 - 2) {
                        ++core;
                        dark += isDark;
                    } else if (off >= width / 2 + 2) {
                        ++beside;
                        light += !isDark;
                    }
                }
            const double psnr = 10.0 * std::log10(255.0 * 255.0 * samples / squares);
            const double darkShare = double(dark) / core;
            RecordProperty(("band_a" + std::to_string(int(angle)) + "_w" + std::to_string(int(width))).c_str(),
                           std::to_string(psnr) + " dB, dark " + std::to_string(darkShare));
            SCOPED_TRACE(testing::Message() << "angle " << angle << ", width " << width << ": " << psnr << " dB, "
                                            << darkShare << " of the band dark");
            // No second band beside it.
            EXPECT_GT(double(light) / beside, 0.995);
            psnrSum += psnr;
            darkSum += darkShare;
            whole += darkShare > 0.95;
            ++cases;
        }
    // The band's line is dark across the hole in nearly every case (where it stopped at the rim
    // on both sides, 0.2-0.45 of it was; the two at 45 degrees kept it).
    EXPECT_GE(psnrSum / cases, 26.0);
    EXPECT_GT(darkSum / cases, 0.9);
    EXPECT_GE(whole, 6);
}

// ---------------------------------------------------------------------------------------------
// Seams where the fill's fronts meet

namespace {

// A grain of soft random blobs over fine noise, like out-of-focus foliage: copies from
// different places fit each other only roughly. `strength` scales the blobs.
Scene makeGrain(int w, int h, unsigned seed, int blob, double strength = 1.0)
{
    Scene s;
    s.w = w;
    s.h = h;
    std::mt19937 rng(seed);
    std::vector<double> field(std::size_t(w) * h, 0.0);
    for (int i = 0; i < w * h * 2 / (5 * blob * blob / 4 + 8); ++i) {
        const int cx = int(rng() % unsigned(w)), cy = int(rng() % unsigned(h));
        const double a = double(rng() % 200) - 100.0;
        for (int y = std::max(cy - blob, 0); y < std::min(cy + blob + 1, h); ++y)
            for (int x = std::max(cx - blob, 0); x < std::min(cx + blob + 1, w); ++x)
                field[std::size_t(y) * w + x] +=
                    a * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) * 8.0 / double(blob * blob * 4));
    }
    s.pixels.resize(field.size());
    s.mask.assign(field.size(), 0);
    for (std::size_t i = 0; i < field.size(); ++i) {
        const int v = std::clamp(int(128 + strength * field[i]) + int(rng() % 9) - 4, 0, 255);
        s.pixels[i] = rgb(v, std::clamp(v + 30, 0, 255), std::clamp(200 - v / 2, 0, 255));
    }
    return s;
}

// Mean RMS distance of the 7 x 7 patches around hole pixels of `img` to their nearest 7 x 7
// patch lying wholly outside the hole, by brute force: 0 when every patch of the fill occurs
// in the picture's known part.
double meanNearestPatch(const std::vector<std::uint32_t>& img, const Scene& s)
{
    const int r = 3;
    std::vector<int> sources;
    for (int y = r; y < s.h - r; ++y)
        for (int x = r; x < s.w - r; ++x) {
            bool clean = true;
            for (int dy = -r; dy <= r && clean; ++dy)
                for (int dx = -r; dx <= r && clean; ++dx)
                    clean = s.mask[std::size_t(y + dy) * s.w + x + dx] == 0;
            if (clean)
                sources.push_back(y * s.w + x);
        }
    double total = 0;
    int n = 0;
    for (int y = r; y < s.h - r; ++y)
        for (int x = r; x < s.w - r; ++x) {
            if (!s.mask[std::size_t(y) * s.w + x])
                continue;
            long long best = std::numeric_limits<long long>::max();
            for (int c : sources) {
                const int cx = c % s.w, cy = c / s.w;
                long long d = 0;
                for (int dy = -r; dy <= r && d < best; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const std::uint32_t a = img[std::size_t(y + dy) * s.w + x + dx];
                        const std::uint32_t b = img[std::size_t(cy + dy) * s.w + cx + dx];
                        for (int sh = 0; sh < 24; sh += 8) {
                            const int e = int((a >> sh) & 255) - int((b >> sh) & 255);
                            d += e * e;
                        }
                    }
                best = std::min(best, d);
            }
            total += std::sqrt(double(best) / (49.0 * 3.0));
            ++n;
        }
    return n ? total / n : 0.0;
}

} // namespace

TEST(ImageRestorerImpl1, PassesAfterTheFillLeaveFewerSeamsWhereFrontsMeet)
{
    // Fronts that grow in from both sides of a band meet in its middle with sources that each
    // fit one side only. The passes after the fill let pixels there take a neighbour's
    // continuation, so more of the fill's patches occur in the picture. (The truth under the
    // hole cannot be foretold in such a grain: any fill of it is as far from the truth.)
    for (const int blob : {4, 2}) {
        double before = 0, after = 0;
        for (const unsigned seed : {1u, 2u, 3u}) {
            Scene s = makeGrain(80, 72, seed, blob);
            markRect(s, 22, 30, 58, 43);
            markDisk(s, 32, 25, 8);
            ImageRestorerImpl1::setRefinePasses(0);
            const EngineResult first = runEngine(s, 12, 20, 7);
            ImageRestorerImpl1::setRefinePasses(6);
            const EngineResult refined = runEngine(s, 12, 20, 7);
            ASSERT_EQ(first.status, StatusDone);
            ASSERT_EQ(refined.status, StatusDone);
            ASSERT_EQ(refined.pairs.size(), first.pairs.size());
            const double a = meanNearestPatch(first.pixels, s), b = meanNearestPatch(refined.pixels, s);
            EXPECT_LT(b, a) << "blob " << blob << " seed " << seed;
            before += a;
            after += b;
        }
        EXPECT_LT(after, 0.93 * before) << "blob " << blob;
    }
}

TEST(ImageRestorerImpl1, PassesOverManyTilesGiveTheSameBytesOnOneTwoSevenAndFifteenThreads)
{
    // The passes after the fill judge a hole of many tiles, the tiles of a colour side by side:
    // with the fill's default windows (tiles of 25 px) and with small ones (16 px), a disk and
    // a block whose tiles are cut by the image's border and by a protected strip.
    struct Case
    {
        const char* name;
        int compare, search;
        std::function<void(Scene&)> mark;
    };
    const Case cases[] = {
        {"disk, default windows", 12, 20, [](Scene& s) { markDisk(s, 120, 100, 80); }},
        {"block on the border beside a protected strip, small windows", 4, 7, [](Scene& s) {
             markRect(s, 100, 0, 240, 130);
             protectRect(s, 80, 0, 95, 200);
         }},
    };
    const int saved = Orvex::parallelChunkLimit;
    for (const Case& c : cases) {
        Scene s = makeGrain(240, 200, 5, 3);
        c.mark(s);
        ASSERT_GT(s.holeCount(), 16 * ColouredTiles::sideFor(c.compare) * ColouredTiles::sideFor(c.compare));
        std::vector<EngineResult> results;
        for (const int threads : {1, 2, 7, 15}) {
            Orvex::parallelChunkLimit = threads;
            results.push_back(runEngine(s, c.compare, c.search, 7));
            Orvex::parallelChunkLimit = saved;
            ASSERT_EQ(results.back().status, StatusDone) << c.name << ", " << threads;
        }
        for (std::size_t i = 1; i < results.size(); ++i) {
            EXPECT_TRUE(results[i].pairs == results[0].pairs) << c.name << ", run " << i;
            EXPECT_TRUE(results[i].pixels == results[0].pixels) << c.name << ", run " << i;
        }
    }
}

TEST(ImageRestorerImpl1, NoSeamAlongTheEdgesOfThePassesTiles)
{
    // A fine grain under a large hole: where the passes' tiles meet, the fill's rows and
    // columns step from one to the next no more than they do elsewhere inside the hole.
    const int compare = 12, side = ColouredTiles::sideFor(compare);
    double edgeSum = 0.0, innerSum = 0.0;
    int edgeCount = 0, innerCount = 0;
    for (const unsigned seed : {3u, 4u}) {
        Scene s = makeGrain(260, 240, seed, 2);
        markDisk(s, 130, 120, 95);
        const EngineResult r = runEngine(s, compare, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        auto green = [&](int x, int y) { return int((r.pixels[std::size_t(y) * s.w + x] >> 8) & 255); };
        auto hole = [&](int x, int y) { return s.mask[std::size_t(y) * s.w + x] != 0; };
        // Steps across a column edge (x - 1 to x) and across a row edge (y - 1 to y).
        for (int y = 1; y < s.h; ++y)
            for (int x = 1; x < s.w; ++x) {
                if (!hole(x, y))
                    continue;
                if (hole(x - 1, y)) {
                    const double step = std::abs(green(x, y) - green(x - 1, y));
                    (x % side == 0 ? edgeSum : innerSum) += step;
                    ++(x % side == 0 ? edgeCount : innerCount);
                }
                if (hole(x, y - 1)) {
                    const double step = std::abs(green(x, y) - green(x, y - 1));
                    (y % side == 0 ? edgeSum : innerSum) += step;
                    ++(y % side == 0 ? edgeCount : innerCount);
                }
            }
    }
    ASSERT_GT(edgeCount, 1000);
    const double edge = edgeSum / edgeCount, inner = innerSum / innerCount;
    EXPECT_LT(edge, 1.06 * inner) << "mean step across tile edges " << edge << ", elsewhere " << inner;
}

TEST(ImageRestorerImpl1, LargeHoleInASmoothToneFieldKeepsItsTone)
{
    // Broad swells of light and shade under a fine grain, a hole of 70 px radius. Deep inside,
    // the fill has only what it filled itself to match against: each front carries its own rim's
    // tone inward until it meets another (RMS 13.3 levels off the field without the tone
    // guide, 9.2 with it; the grain alone is 2.6).
    const int w = 240, h = 240, cx = 120, cy = 120, radius = 70;
    Scene s;
    s.w = w;
    s.h = h;
    s.pixels.resize(std::size_t(w) * h);
    s.mask.assign(s.pixels.size(), 0);
    std::mt19937 rng(5);
    auto tone = [](int x, int y) { return 128.0 + 60.0 * std::sin(x / 40.0 + 0.5) * std::cos(y / 36.0 + 0.3); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int grain = int(rng() % 9) - 4;
            const int t = int(std::lround(tone(x, y)));
            s.pixels[std::size_t(y) * w + x] = rgb(t + grain, t + grain, t / 2 + grain);
        }
    markDisk(s, cx, cy, radius);
    const EngineResult r = runEngine(s, 12, 20, 7);
    ASSERT_EQ(r.status, StatusDone);
    double squares = 0.0;
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (s.mask[std::size_t(y) * w + x]) {
                const double d = double((r.pixels[std::size_t(y) * w + x] >> 8) & 255) - tone(x, y);
                squares += d * d;
                ++n;
            }
    EXPECT_LT(std::sqrt(squares / n), 10.5);
}

TEST(ToneGuide, KnownBlocksKeepTheirMeanAndHoleBlocksFollowTheMembrane)
{
    // A ramp in x: every block mean lies on it, and a harmonic fill of a linear field is that
    // field, so the hole's blocks continue the ramp. Blocks with some known pixels average those.
    const int w = 96, h = 64, b = ToneGuide::kBlock;
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    std::vector<std::uint8_t> mask(px.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[std::size_t(y) * w + x] = rgb(2 * x, 200 - x, 60);
    for (int y = 16; y < 48; ++y)
        for (int x = 24; x < 72; ++x)
            mask[std::size_t(y) * w + x] = 255;
    mask[std::size_t(8) * w + 8] = 255; // one unknown pixel in an otherwise known block
    ToneGuide guide;
    guide.build(px.data(), w, mask.data(), 0, w, h);
    auto blockMean = [&](int bx) { return bx * b + (b - 1) / 2.0; }; // mean x of a whole block
    for (int by = 0; by < h / b; ++by)
        for (int bx = 0; bx < w / b; ++bx) {
            // Against the block at x 0: red differs by 2 dx, green by -dx.
            const double dx = blockMean(bx) - blockMean(0);
            const double expected = (2 * dx) * (2 * dx) + dx * dx;
            EXPECT_NEAR(guide.penalty(bx * b, by * b, 0, by * b), expected, 0.02 * expected + 0.5)
                << bx << "," << by;
        }
    // The block with one unknown pixel: the mean of its other 63 (x = 8 left out).
    const double mean = (8 * (8 + 15) / 2.0 * 8 - 8) / 63.0;
    const double dx = mean - blockMean(1);
    EXPECT_NEAR(guide.penalty(8, 8, 8, 16), 5 * dx * dx, 1e-3);
    EXPECT_EQ(guide.penalty(30, 20, 31, 23), 0.0); // the same block
}

TEST(ToneGuide, GrainIsTheBlocksSpreadAndOnlyASmootherCandidateFallsShort)
{
    // A checkerboard of +-12 in green on the left half, flat on the right, a hole between: a
    // known block's grain is 12 exactly (its mean is the board's middle), the flat one's 0, and
    // the hole's blocks lie between, as the membrane carries them across.
    const int w = 96, h = 64, a = 12;
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    std::vector<std::uint8_t> mask(px.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[std::size_t(y) * w + x] = rgb(90, x < w / 2 ? 100 + ((x + y) % 2 ? a : -a) : 100, 40);
    for (int y = 16; y < 48; ++y)
        for (int x = 32; x < 64; ++x)
            mask[std::size_t(y) * w + x] = 255;
    ToneGuide guide;
    guide.build(px.data(), w, mask.data(), 0, w, h);
    const double full = (1 - ToneGuide::kGrainSlack) * a * (1 - ToneGuide::kGrainSlack) * a;
    EXPECT_NEAR(guide.grainShortfall(4, 4, 84, 4), full, 1e-3);
    EXPECT_NEAR(guide.grainShortfall(4, 60, 84, 20), full, 1e-3);
    EXPECT_EQ(guide.grainShortfall(84, 4, 4, 4), 0.0); // a rougher candidate
    EXPECT_EQ(guide.grainShortfall(4, 4, 20, 60), 0.0); // the same grain
    const double middle = guide.grainShortfall(44, 32, 84, 4);
    EXPECT_GT(middle, 0.05 * full);
    EXPECT_LT(middle, 0.95 * full);
    // The left hole blocks keep more of the board's grain than the right ones.
    EXPECT_GT(guide.grainShortfall(36, 32, 84, 4), guide.grainShortfall(60, 32, 84, 4));
}

struct GrainCase
{
    const char* name;
    std::function<std::uint32_t(int x, int y)> pixel; // the same in every block
    double least, most; // of the grain the hole's block takes
    double known;       // the spread of a known block
};

TEST(ToneGuide, AHoleTakesNoEdgesAsGrainButARampAndABoard)
{
    // A block's spread about its mean counts a sharp edge's contrast as grain; what changes
    // from pixel to pixel is grain, and only that reaches into the hole (one block), as does a
    // grain too faint to be an edge's. A known block keeps its whole spread: a candidate there
    // is judged by what it holds.
    const auto board = [](int x, int y, int a) { return (x + y) % 2 ? a : -a; };
    const double ramp = 6.0 * std::sqrt(5.25);       // RMS of 6 x (-3.5 .. 3.5)
    const double rampRim = 6.0 * std::sqrt(4.25);    // of 7 of its columns about the 8's mean
    const double boardStep = 8.0;                    // a board of +-4
    const double edgeOverBoard = std::sqrt(80.0 * 80.0 + 4.0 * 4.0);
    const double cap = ToneGuide::kEdgeGrainCap * boardStep;
    // Too faint for 8 bits to change most pixels, yet grain: one pixel in eight, one in each row
    // and column, 3 levels brighter (a sunlit surface's sparkle), and a ramp of a level in four
    // pixels in every channel (every pixel 0.5 off the block's mean).
    const auto speck = [](int x, int y) { return (3 * x + 5 * y) % 8 ? 0 : 3; };
    const double specks = 3.0 * std::sqrt(3.0 * (1.0 / 8.0) * (7.0 / 8.0));
    const double slowRamp = 0.5 * std::sqrt(3.0);
    const GrainCase cases[] = {
        {"edge", [](int x, int) { return rgb(x % 8 < 4 ? 200 : 40, 90, 60); }, 0.0, 0.0, 80.0},
        {"ramp", [](int x, int) { return rgb(10 + 6 * (x % 8), 90, 60); }, rampRim, ramp, ramp},
        {"board", [&](int x, int y) { return rgb(120, 100 + board(x, y, 12), 60); }, 12.0, 12.0, 12.0},
        {"edge over a board", [&](int x, int y) { return rgb(x % 8 < 4 ? 200 : 40, 100 + board(x, y, 4), 60); },
         cap, cap, edgeOverBoard},
        {"faint specks", [&](int x, int y) { return rgb(150 + speck(x, y), 110 + speck(x, y), 40 + speck(x, y)); },
         specks, specks, specks},
        {"slow ramp", [](int x, int) { return rgb(150 + x % 8 / 4, 110 + x % 8 / 4, 40 + x % 8 / 4); }, slowRamp,
         slowRamp, slowRamp},
    };
    const int w = 64, h = 64;
    for (const GrainCase& c : cases) {
        std::vector<std::uint32_t> px(std::size_t(w) * h);
        std::vector<std::uint8_t> mask(px.size(), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                px[std::size_t(y) * w + x] = c.pixel(x, y);
                mask[std::size_t(y) * w + x] = x >= 24 && x < 32 && y >= 24 && y < 32 ? 255 : 0;
            }
        ToneGuide guide;
        guide.build(px.data(), w, mask.data(), 0, w, h);
        EXPECT_GE(guide.grain(28, 28), c.least - 1e-3) << c.name;
        EXPECT_LE(guide.grain(28, 28), c.most + 1e-3) << c.name;
        EXPECT_NEAR(guide.grain(8, 8), c.known, 1e-3) << c.name;
    }
}

TEST(ToneGuide, ABandTheRimShowsOnBothSidesRunsAcrossTheHole)
{
    // A membrane over a disc takes the band's two short stretches of rim for a small part of the
    // rim's mean; the band's run across keeps its tone. A plain grain gets no run.
    auto guideOf = [](const Scene& s) {
        const QImage img = s.image();
        auto guide = std::make_unique<ToneGuide>();
        guide->build(reinterpret_cast<const std::uint32_t*>(img.constBits()), s.w, s.mask.data(), 0, s.w, s.h);
        return guide;
    };
    const int w = 240, h = 200, cx = 120, cy = 100, radius = 70, b = ToneGuide::kBlock;
    for (const double angle : {0.0, 30.0, 100.0}) {
        const StraightBand band{angle, 16.0, cx, cy};
        Scene s = bandScene(w, h, band, 31);
        markDisk(s, cx, cy, radius);
        const auto guide = guideOf(s);
        // Along the band's middle line every point inside the hole lies on or beside the run;
        // nothing 4 blocks off the band does.
        const double a = angle * 3.14159265358979323846 / 180.0;
        const double ux = std::cos(a), uy = std::sin(a);
        auto at = [&](double t, double side) {
            return std::make_pair(int(std::lround(cx + t * ux - side * uy)), int(std::lround(cy + t * uy + side * ux)));
        };
        for (int t = -radius + 2 * b; t <= radius - 2 * b; t += 4) {
            const auto on = at(t, 0.0), off = at(t, 4.0 * b);
            ASSERT_TRUE(guide->nearLine(on.first, on.second)) << "angle " << angle << " at " << t;
            EXPECT_FALSE(guide->nearLine(off.first, off.second)) << "angle " << angle << " beside " << t;
        }
        // At the middle of the disc the guide's tone is the band's: a candidate from the band at
        // the rim costs far less than one from the ground (the membrane alone: the other way).
        const auto fromBand = at(-(radius + 12.0), 0.0), fromGround = at(0.0, radius + 12.0);
        double least = std::numeric_limits<double>::infinity();
        for (int dy = -b; dy <= b; dy += b)
            for (int dx = -b; dx <= b; dx += b)
                least = std::min(least, guide->penalty(cx + dx, cy + dy, fromBand.first, fromBand.second)
                                            - 0.25 * guide->penalty(cx + dx, cy + dy, fromGround.first, fromGround.second));
        EXPECT_LT(least, 0.0) << "angle " << angle;
    }
    // The band of the model case that follows the run pair for pair.
    Scene model = bandScene(160, 120, StraightBand{20.0, 12.0, 80.0, 60.0}, 34);
    markDisk(model, 80, 60, 40);
    EXPECT_TRUE(guideOf(model)->nearLine(80, 60));
    Scene grain = grainScene(w, h, 32);
    markDisk(grain, cx, cy, radius);
    const auto plain = guideOf(grain);
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4)
            ASSERT_FALSE(plain->nearLine(x, y)) << "grain at " << x << "," << y;
}

namespace {

// Keeps the published value after every step, and cancels at a given step (0: never).
class RecordingProgress : public ProgressData
{
public:
    explicit RecordingProgress(int cancelAt = 0) : m_cancelAt(cancelAt) {}
    void step() override
    {
        ProgressData::step();
        values.push_back(value());
        if (m_cancelAt > 0 && int(values.size()) >= m_cancelAt)
            Cancel();
    }
    std::vector<double> values;

private:
    int m_cancelAt;
};

} // namespace

TEST(ImageRestorerImpl1, ProgressCoversThePassesAfterTheFillAndReachesTheEndLast)
{
    // Two fronts meet in the band: the passes after the fill change sources there, and the
    // bar must still have room for them when the last pixel is filled.
    Scene s = makeGrain(80, 72, 1, 2);
    markRect(s, 22, 30, 58, 43);
    const std::size_t holes = std::size_t(s.holeCount());
    for (const int passes : {6, 0}) {
        ImageRestorerImpl1::setRefinePasses(passes);
        EngineRun run(s, 12, 20, 7);
        RecordingProgress progress;
        run.p.progress = &progress;
        ImageRestorerImpl1 restorer(&run.p);
        restorer.prepare();
        ASSERT_EQ(restorer.run(), StatusDone);
        const std::vector<double>& v = progress.values;
        ASSERT_GT(v.size(), holes) << "passes " << passes;
        for (std::size_t i = 1; i < v.size(); ++i)
            ASSERT_GE(v[i], v[i - 1]) << "step " << i << " passes " << passes;
        EXPECT_NEAR(v.back(), 1.0, 1e-9) << "passes " << passes;
        EXPECT_LT(v[v.size() - 2], 0.999) << "passes " << passes;
        if (passes > 0) {
            // Every filled pixel is judged at least once more, each judgement a step.
            EXPECT_GE(v.size(), 2 * holes + 1);
            EXPECT_LT(v[holes - 1], 0.8);
            EXPECT_GT(v[2 * holes - 1], v[holes - 1]);
        }
    }
    ImageRestorerImpl1::setRefinePasses(6);
}

TEST(ImageRestorerImpl1, CancelDuringThePassesStopsTheRun)
{
    Scene s = makeGrain(80, 72, 1, 2);
    markRect(s, 22, 30, 58, 43);
    const int holes = s.holeCount();
    EngineRun run(s, 12, 20, 7);
    RecordingProgress progress(holes + 40);
    run.p.progress = &progress;
    ImageRestorerImpl1 restorer(&run.p);
    restorer.prepare();
    EXPECT_EQ(restorer.run(), StatusStopped);
    EXPECT_EQ(run.p.status.load(), StatusStopped);
    EXPECT_EQ(int(progress.values.size()), holes + 40);
    EXPECT_LT(progress.values.back(), 0.999);
}

TEST(ImageRestorerImpl1, ThinHolesFillWithPatchesAsCoherentAsThePicturesOwn)
{
    // In a scratch a few pixels wide the fill's window is mostly photo: single pixels from
    // many sources can each fit it while their 7 x 7 patches occur nowhere in the picture.
    // Measured against the picture's own patches under the same holes (within noise of them).
    double fill = 0, own = 0;
    for (const int blob : {4, 2})
        for (const unsigned seed : {1u, 2u, 3u}) {
            Scene s = makeGrain(84, 76, seed, blob);
            markRect(s, 8, 20, 76, 23);
            markRect(s, 30, 34, 33, 70);
            markRect(s, 44, 50, 80, 52);
            markDisk(s, 60, 64, 3);
            const EngineResult r = runEngine(s, 12, 20, 7);
            ASSERT_EQ(r.status, StatusDone);
            const double a = meanNearestPatch(r.pixels, s), b = meanNearestPatch(s.pixels, s);
            EXPECT_LT(a, 1.08 * b) << "blob " << blob << " seed " << seed;
            fill += a;
            own += b;
        }
    // Judged by the fill's window alone they come out 8 % above the picture's own.
    EXPECT_LT(fill, 1.03 * own);
}

// A sky-like ramp down the rows (red 40 + 0.6 y, green and blue following it) under a grain
// of up to `grain` levels either way.
double skyRamp(int y) { return 40.0 + 0.6 * y; }

Scene skyRampScene(int w, int h, int grain, unsigned seed)
{
    Scene s;
    s.w = w;
    s.h = h;
    s.pixels.resize(std::size_t(w) * h);
    s.mask.assign(s.pixels.size(), 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int g = grain ? int(rng() % unsigned(2 * grain + 1)) - grain : 0;
            const double t = skyRamp(y);
            s.pixels[std::size_t(y) * w + x] =
                rgb(int(std::lround(t)) + g, int(std::lround(0.9 * t + 20)) + g, int(std::lround(0.5 * t + 80)) + g);
        }
    return s;
}

// How far the rebuilt pixels' red lies off the ramp: RMS, the share more than 8 levels off, the worst.
struct RampFit
{
    double rms = 0.0;
    double offShare = 0.0;
    int worst = 0;
};

RampFit fitToSkyRamp(const Scene& s, const EngineResult& r)
{
    double squares = 0.0;
    int n = 0, off = 0;
    RampFit f;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.mask[std::size_t(y) * s.w + x]) {
                const int d = int((r.pixels[std::size_t(y) * s.w + x] >> 16) & 255) - int(std::lround(skyRamp(y)));
                squares += double(d) * d;
                off += std::abs(d) > 8;
                f.worst = std::max(f.worst, std::abs(d));
                ++n;
            }
    f.rms = std::sqrt(squares / n);
    f.offShare = double(off) / n;
    return f;
}

// The engine at its default settings over the scene's hole, against the ramp.
RampFit rebuildSkyRamp(const Scene& s)
{
    const EngineResult r = runEngine(s, 12, 20, 7);
    EXPECT_EQ(r.status, StatusDone);
    return fitToSkyRamp(s, r);
}

TEST(ImageRestorerImpl1, AWideHoleInARampTakesItsToneFromTheSides)
{
    // A ramp with a fine grain under a hole wider than high: the rim nearest to a deep pixel is
    // its top or bottom, up to 40 levels off its tone, and the rim of the same tone lies at the
    // sides, past every candidate of the nearest ones. A fill from the nearest rim alone lays
    // dark and light blocks over the middle (RMS 6.1 levels off the ramp, 38 at worst; searching
    // farther there, 3.8 and 17).
    Scene s = skyRampScene(300, 300, 2, 7);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const double ex = (x - 150) / 120.0, ey = (y - 160) / 70.0;
            if (ex * ex + ey * ey <= 1.0)
                s.mask[std::size_t(y) * s.w + x] = 255;
        }
    const RampFit f = rebuildSkyRamp(s);
    EXPECT_LT(f.rms, 4.8);
    EXPECT_LT(f.worst, 26);
}

TEST(ImageRestorerImpl1, FrontsMeetingInASmoothRampKeepItsTone)
{
    // A sky-like ramp without grain across a hole of 100 px radius: the fronts grow in from
    // rims of different tone and meet deep inside, where every window holds only filled pixels.
    // Judged by those windows alone, the passes after the fill let a front that drifted off the
    // ramp spread across the meeting line (RMS 1.58 levels off the ramp, 0.13 % of the pixels
    // more than 8 levels off); with half the guide's say they keep the ramp (1.37, 0.02 %).
    Scene s = skyRampScene(300, 300, 0, 1);
    markDisk(s, s.w / 2, s.h / 2, 100);
    const RampFit f = rebuildSkyRamp(s);
    EXPECT_LT(f.rms, 1.48);
    EXPECT_LT(f.offShare, 0.0006);
}

TEST(ImageRestorerImpl1, WideScratchesOverSoftSwellsKeepTheirToneAndGrain)
{
    // Swells of light and shade 20 to 30 px across under a fine grain, with scratches 5 and 6 px
    // wide across and aslant. A window that spans both rims of such a scratch lets each pixel
    // take a source whose surroundings fit on both sides; the close window weighs only the next
    // ring and leaves sources that each fit one rim (without the 7 x 7 round: RMS 4.59 and 6.87
    // levels off the truth, patches 0.99 and 1.06 times as far from the picture's own as the
    // picture itself; with it 4.47 and 6.71, 0.97 and 1.03).
    for (const int width : {5, 6}) {
        double error = 0, fill = 0, own = 0;
        for (const unsigned seed : {1u, 2u, 3u}) {
            Scene s;
            s.w = 96;
            s.h = 84;
            s.pixels.resize(std::size_t(s.w) * s.h);
            s.mask.assign(s.pixels.size(), 0);
            std::mt19937 rng(seed);
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    const double t = 128.0 + 60.0 * std::sin(x / 9.0 + 0.5) * std::cos(y / 7.0 + 0.3);
                    const int g = int(rng() % 9) - 4;
                    const int v = std::clamp(int(std::lround(t)) + g, 0, 255);
                    s.pixels[std::size_t(y) * s.w + x] =
                        rgb(v, std::clamp(v / 2 + 40 + g, 0, 255), std::clamp(220 - v / 2, 0, 255));
                }
            markRect(s, 6, 20, 90, 20 + width);
            markRect(s, 40, 8, 40 + width, 78);
            for (int x = 10; x < 60; ++x) { // aslant, about the line 0.8 x - 0.6 y + 10 = 0
                const int y = int((0.8 * x + 10) / 0.6) - width / 2;
                markRect(s, x, y, x + 1, y + width);
            }
            const EngineResult r = runEngine(s, 12, 20, 7);
            ASSERT_EQ(r.status, StatusDone);
            double squares = 0;
            int n = 0;
            for (std::size_t i = 0; i < s.mask.size(); ++i)
                if (s.mask[i])
                    for (int sh = 0; sh < 24; sh += 8, ++n) {
                        const double d = double((r.pixels[i] >> sh) & 255) - double((s.pixels[i] >> sh) & 255);
                        squares += d * d;
                    }
            error += std::sqrt(squares / n) / 3;
            fill += meanNearestPatch(r.pixels, s);
            own += meanNearestPatch(s.pixels, s);
        }
        EXPECT_LT(error, width == 5 ? 4.53 : 6.79) << "width " << width;
        EXPECT_LT(fill, (width == 5 ? 0.982 : 1.044) * own) << "width " << width;
    }
}

TEST(ImageRestorerImpl1, DeepInsideALargeHoleTheGrainStays)
{
    // A fine grain, a hole of 50 px radius. Beyond the 7 x 7 round's reach its window holds the
    // fill's own pixels only: judging them there only smooths the grain (the mean gradient of
    // the middle 16 px came out 0.808 of the picture's own over four seeds; 0.826 without). The
    // close round's one pass there still took sources whose surroundings spread less than the
    // grain around: 0.921, 0.961 without such moves. Central differences of green, against the
    // picture's own outside the hole.
    double ratio = 0;
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        Scene s = makeGrain(150, 140, seed, 2);
        markDisk(s, 75, 70, 50);
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        auto gradient = [&](const std::vector<std::uint32_t>& img, bool middle) {
            double g = 0;
            int n = 0;
            for (int y = 1; y < s.h - 1; ++y)
                for (int x = 1; x < s.w - 1; ++x) {
                    const double d = std::hypot(x - 75.0, y - 70.0);
                    if (middle ? d > 16 : d < 53)
                        continue;
                    auto v = [&](int px, int py) { return double((img[std::size_t(py) * s.w + px] >> 8) & 255); };
                    g += std::abs(v(x + 1, y) - v(x - 1, y)) + std::abs(v(x, y + 1) - v(x, y - 1));
                    ++n;
                }
            return g / n;
        };
        ratio += gradient(r.pixels, true) / gradient(s.pixels, false) / 4;
    }
    EXPECT_GT(ratio, 0.94);
}

TEST(ImageRestorerImpl1, GrainBelowASmoothBandFillsWithGrain)
{
    // A fine grain under a smooth band of the same tone (a blurred background above a sharp
    // surface), a hole deep in the grain whose top comes within 15 px of the band. A window of
    // grain lies closer to the band's flat pixels than to other grain, so the fill carried flat
    // blotches down from the band, which the guide's tone cannot tell from the grain (the same
    // mean). Of the pixels deeper than 36 px, 67 % spread less than a third of the grain's own
    // spread (green over 5 x 5; the picture's own pixels there 0.8-2.3 %); with the guide's
    // grain 3.8 %.
    const int w = 260, h = 260, band = 60, cx = 130, cy = 155, radius = 80;
    double flatShare = 0;
    for (const unsigned seed : {1u, 2u, 3u}) {
        Scene s = makeGrain(w, h, seed, 2);
        std::mt19937 rng(seed + 100);
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = 128 + int(rng() % 3) - 1;
                s.pixels[std::size_t(y) * w + x] = rgb(v, v + 30, 200 - v / 2);
            }
        markDisk(s, cx, cy, radius);
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        auto spread = [&](const std::vector<std::uint32_t>& img, int x, int y) {
            double sum = 0, squares = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const double v = double((img[std::size_t(y + dy) * w + x + dx] >> 8) & 255);
                    sum += v;
                    squares += v * v;
                }
            return std::sqrt(std::max(squares / 25 - sum * sum / 625, 0.0));
        };
        double own = 0;
        int ownCount = 0;
        for (int y = band + 4; y < h - 2; y += 3)
            for (int x = 2; x < w - 2; x += 3)
                if (std::hypot(x - cx, y - cy) > radius + 4) {
                    own += spread(s.pixels, x, y);
                    ++ownCount;
                }
        own /= ownCount;
        int flat = 0, deep = 0;
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if (std::hypot(x - cx, y - cy) < radius - 36) {
                    flat += spread(r.pixels, x, y) < own / 3;
                    ++deep;
                }
        flatShare += double(flat) / deep / 3;
    }
    EXPECT_LT(flatShare, 0.06);
}

TEST(ImageRestorerImpl1, SoftEdgeInsideAScratchKeepsItsCourse)
{
    // A soft edge (an erf step, sigma 2 px) that wavers gently (1.5 px, every 25 px) while it
    // runs inside a horizontal scratch 5 px wide. Where the edge lies at least 1 px from both
    // rims, its height in each column of the fill (where green crosses the middle level) is held
    // against the formula's. The fill's wide window cannot tell an edge a pixel off from the
    // right one there, and the passes that only weigh the neighbours' continuations left a
    // ragged line (over three seeds: largest miss 2.70 px, RMS 0.97 px); the 7 x 7 round judging
    // the whole 13 x 13 box around a thin hole's pixel keeps closer to the course (1.89 px,
    // 0.69 px).
    const int w = 240, h = 160;
    auto edge = [](int x) { return 80.0 + 0.05 * (x - 120) + 1.5 * std::sin(2.0 * M_PI * x / 25.0); };
    const int lowG = 27, highG = 140;
    double worst = 0, squares = 0, truthWorst = 0;
    int columns = 0;
    for (const unsigned seed : {1u, 2u, 3u}) {
        Scene s = blankScene(w, h);
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double t = 0.5 * (1.0 + std::erf((y - edge(x)) / (2.0 * std::sqrt(2.0))));
                auto mix = [&](int a, int b) { return int(std::lround(a + (b - a) * t)) + int(rng() % 3) - 1; };
                const int r = mix(165, 238), g = mix(lowG, highG), b = mix(2, 5);
                s.pixels[std::size_t(y) * w + x] = rgb(r, g, b);
            }
        markRect(s, 20, 78, 220, 83); // rows 77.5 .. 82.5
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        // Where green crosses the middle level going down the column, to a fraction of a pixel.
        auto crossing = [&](const std::vector<std::uint32_t>& img, int x) {
            const double mid = (lowG + highG) / 2.0;
            auto g = [&](int y) { return double((img[std::size_t(y) * w + x] >> 8) & 255); };
            for (int y = int(edge(x)) - 8; y < int(edge(x)) + 8; ++y)
                if (g(y) < mid && g(y + 1) >= mid)
                    return y + (mid - g(y)) / (g(y + 1) - g(y)) - edge(x);
            return 99.0;
        };
        for (int x = 20; x < 220; ++x) {
            if (std::abs(edge(x) - 80.0) > 1.5)
                continue;
            const double miss = crossing(r.pixels, x);
            worst = std::max(worst, std::abs(miss));
            squares += miss * miss;
            ++columns;
            truthWorst = std::max(truthWorst, std::abs(crossing(s.pixels, x)));
        }
    }
    ASSERT_GT(columns, 100);
    EXPECT_LT(truthWorst, 0.1); // the measure itself reads the picture's own edge exactly
    EXPECT_LT(worst, 2.3);
    EXPECT_LT(std::sqrt(squares / columns), 0.83);
}

// ---------------------------------------------------------------------------------------------
// A stem across a deep hole

namespace {

// A stem: a band of `width` px (across it) along y = y0 + slope x, light green, lighter towards
// its upper edge, over a soft background of dark green above and pale blue below, both grainy.
struct Stem
{
    double y0, slope, width;
    double centre(int x) const { return y0 + slope * x; }
    double height() const { return width * std::sqrt(1 + slope * slope); } // down a column
    bool holds(int x, int y) const { return std::abs(y - centre(x)) <= height() / 2; }
};

Scene stemScene(int w, int h, const Stem& stem, unsigned seed)
{
    Scene s = blankScene(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int n = int(rng() % 9) - 4;
            const double below = std::clamp((y - stem.centre(x)) / 60.0, 0.0, 1.0);
            std::uint32_t p = rgb(int(70 + 90 * below) + n, int(110 + 30 * below) + n, int(40 + 170 * below) + n);
            if (stem.holds(x, y)) {
                const double across = (y - stem.centre(x)) / stem.height() + 0.5; // 0 top .. 1 bottom
                p = rgb(int(190 - 60 * across) + n, int(235 - 40 * across) + n, int(120 - 50 * across) + n);
            }
            s.pixels[std::size_t(y) * w + x] = p;
        }
    return s;
}

bool stemLike(std::uint32_t p)
{
    const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
    return g > 180 && b < 130 && r > 110;
}

// The stem with its edges blurred by a Gaussian of `blur` px across them, as a stem outside the
// focus plane, under white noise of sigma `grain` in every channel.
struct SoftStem
{
    Stem stem;
    double blur, grain;
    // Signed distance of (x, y) from the stem's middle line, across it.
    double across(int x, int y) const { return (y - stem.centre(x)) / std::sqrt(1 + stem.slope * stem.slope); }
    // How much of (x, y) the stem covers: its band of `width` convolved with the Gaussian.
    double cover(int x, int y) const
    {
        const double d = across(x, y), k = 1.0 / (blur * std::sqrt(2.0));
        return 0.5 * (std::erf((stem.width / 2 - d) * k) - std::erf((-stem.width / 2 - d) * k));
    }
    // The noise-free colours of the ground and of the stem at (x, y), red first.
    void colours(int x, int y, double (&ground)[3], double (&band)[3]) const
    {
        const double below = std::clamp((y - stem.centre(x)) / 60.0, 0.0, 1.0);
        const double down = std::clamp((y - stem.centre(x)) / stem.height() + 0.5, 0.0, 1.0);
        const double g[3] = {70 + 90 * below, 110 + 30 * below, 40 + 170 * below};
        const double b[3] = {190 - 60 * down, 235 - 40 * down, 120 - 50 * down};
        std::copy(g, g + 3, ground);
        std::copy(b, b + 3, band);
    }
    // Where p lies between the ground's colour at (x, y) (0) and the stem's (1).
    double share(int x, int y, std::uint32_t p) const
    {
        double ground[3], band[3];
        colours(x, y, ground, band);
        const double v[3] = {double((p >> 16) & 255), double((p >> 8) & 255), double(p & 255)};
        double along = 0.0, norm = 0.0;
        for (int ch = 0; ch < 3; ++ch) {
            along += (v[ch] - ground[ch]) * (band[ch] - ground[ch]);
            norm += (band[ch] - ground[ch]) * (band[ch] - ground[ch]);
        }
        return along / norm;
    }
};

Scene softStemScene(int w, int h, const SoftStem& soft, unsigned seed)
{
    Scene s = blankScene(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double ground[3], band[3];
            soft.colours(x, y, ground, band);
            const double cover = soft.cover(x, y);
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                const double noise = gaussianNoise(rng, soft.grain);
                c[ch] = int(std::lround(ground[ch] * (1.0 - cover) + band[ch] * cover + noise));
            }
            s.pixels[std::size_t(y) * w + x] = rgb(c[0], c[1], c[2]);
        }
    return s;
}

// Soft stems of 6-24 px at several slopes, blurred by 1.5-3 px, under a grain of 4-6.
const SoftStem kSoftStems[] = {
    {{80, 0.35, 16}, 2.0, 5.0}, {{220, -0.3, 20}, 3.0, 4.0}, {{70, 0.25, 24}, 1.5, 6.0},
    {{150, 0.0, 10}, 2.5, 5.0}, {{40, 0.6, 12}, 2.0, 6.0},  {{250, -0.55, 8}, 1.5, 4.0},
};

} // namespace

TEST(ToneGuide, AHardEdgedSlantingBandRunsAcrossTheHole)
{
    // The stems' edges are not smoothed: at a slant they step a pixel at a time, and the gradient
    // of each step points along a row or a column. The orientation must still read as the band's.
    for (const Stem& stem : {Stem{220, -0.3, 20}, Stem{80, 0.35, 16}, Stem{70, 0.25, 24}}) {
        const int w = 360, h = 300, cx = 180, radius = 56;
        Scene s = stemScene(w, h, stem, 5);
        markDisk(s, cx, int(stem.centre(cx)), radius);
        const QImage img = s.image();
        ToneGuide guide;
        guide.build(reinterpret_cast<const std::uint32_t*>(img.constBits()), w, s.mask.data(), 0, w, h);
        for (int x = cx - radius / 2; x <= cx + radius / 2; x += 4)
            EXPECT_TRUE(guide.nearLine(x, int(std::lround(stem.centre(x))))) << "slope " << stem.slope << " at " << x;
    }
}

// Fills the disc of `radius` around (cx, the stem's centre there + offset) and checks every
// column of the hole: it holds the stem where the line puts it, as high as it is.
void expectStemContinues(const Stem& stem, int radius, int offset)
{
    const int w = 360, h = 300, cx = 180, cy = int(stem.centre(cx)) + offset;
    Scene s = stemScene(w, h, stem, 5);
    markDisk(s, cx, cy, radius);
    const EngineResult r = runEngine(s, 12, 20, 7);
    ASSERT_EQ(r.status, StatusDone);
    for (int x = cx - radius + 8; x <= cx + radius - 8; ++x) {
        int count = 0;
        double sum = 0;
        for (int y = 0; y < h; ++y)
            if (s.mask[std::size_t(y) * w + x] && stemLike(r.pixels[std::size_t(y) * w + x])) {
                ++count;
                sum += y;
            }
        const double half = std::sqrt(double(radius * radius - (x - cx) * (x - cx)));
        const double inHole = std::min(stem.centre(x) + stem.height() / 2, cy + half) -
                              std::max(stem.centre(x) - stem.height() / 2, cy - half);
        if (inHole <= 0)
            continue;
        ASSERT_GT(count, 0) << "column " << x << " slope " << stem.slope;
        EXPECT_NEAR(count, inHole, 4.0) << "column " << x << " slope " << stem.slope;
        EXPECT_NEAR(sum / count, stem.centre(x), 4.0) << "column " << x << " slope " << stem.slope;
    }
}

TEST(ImageRestorerImpl1, StemAcrossADeepHoleContinuesAtItsPlaceAndWidth)
{
    // A sloping band of its own colour over a background whose tone changes across it, the disc
    // a little off the band's middle: the fronts from the band's two ends meet inside it.
    expectStemContinues({80, 0.35, 16}, 48, -10);
    expectStemContinues({220, -0.3, 20}, 56, 9);
    expectStemContinues({70, 0.25, 24}, 64, -7);
}

TEST(ToneGuide, ASoftEdgedBandRunsAcrossTheHole)
{
    // Blurred edges under grain read 0.6-0.85 coherent at the rim, plain or Sobel; the band still
    // enters and leaves the hole at the same place across it, as wide and as light.
    unsigned seed = 11;
    for (const SoftStem& soft : kSoftStems) {
        const int w = 360, h = 300, cx = 180, radius = 56;
        Scene s = softStemScene(w, h, soft, seed++);
        markDisk(s, cx, int(soft.stem.centre(cx)), radius);
        const QImage img = s.image();
        ToneGuide guide;
        guide.build(reinterpret_cast<const std::uint32_t*>(img.constBits()), w, s.mask.data(), 0, w, h);
        for (int x = cx - radius / 2; x <= cx + radius / 2; x += 4)
            EXPECT_TRUE(guide.nearLine(x, int(std::lround(soft.stem.centre(x)))))
                << "slope " << soft.stem.slope << " width " << soft.stem.width << " at " << x;
    }
}

TEST(ToneGuide, SmoothedGrainAndASoftEdgeStartNoRun)
{
    // At the coarse scale blotches of smoothed grain (clouds, foliage out of focus) line up by
    // chance, and a soft edge reads as coherent as a soft band; neither is a band that leaves the
    // hole where it entered.
    const int w = 360, h = 300, cx = 180, cy = 150, radius = 70;
    std::vector<Scene> scenes;
    for (const unsigned seed : {3u, 4u, 5u}) {
        // Blotches: a coarse random field every 12 px, bilinear between, under a fine grain.
        std::mt19937 rng(seed);
        const int step = 12, across = w / step + 2, down = h / step + 2;
        std::vector<double> field(std::size_t(across) * down);
        for (double& v : field)
            v = double(rng() % 81) - 40.0;
        Scene s = blankScene(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = x / step, j = y / step;
                const double fx = double(x % step) / step, fy = double(y % step) / step;
                auto at = [&](int a, int b) { return field[std::size_t(b) * across + std::size_t(a)]; };
                const double v = (at(i, j) * (1 - fx) + at(i + 1, j) * fx) * (1 - fy)
                                 + (at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx) * fy + gaussianNoise(rng, 4.0);
                s.pixels[std::size_t(y) * w + x] = rgb(int(120 + v), int(140 + v), int(90 + v / 2));
            }
        scenes.push_back(s);
    }
    for (const double slope : {0.0, 0.35, -0.6}) {
        // A soft edge from dark green above to pale green below, blurred by 2.5 px.
        std::mt19937 rng(unsigned(10 + scenes.size()));
        Scene s = blankScene(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = (y - cy - slope * (x - cx)) / std::sqrt(1 + slope * slope);
                const double lit = 0.5 * (1 + std::erf(d / (2.5 * std::sqrt(2.0))));
                s.pixels[std::size_t(y) * w + x] = rgb(int(std::lround(70 + 110 * lit + gaussianNoise(rng, 5.0))),
                                                       int(std::lround(110 + 110 * lit + gaussianNoise(rng, 5.0))),
                                                       int(std::lround(40 + 90 * lit + gaussianNoise(rng, 5.0))));
            }
        scenes.push_back(s);
    }
    for (std::size_t k = 0; k < scenes.size(); ++k) {
        Scene& s = scenes[k];
        markDisk(s, cx, cy, radius);
        const QImage img = s.image();
        ToneGuide guide;
        guide.build(reinterpret_cast<const std::uint32_t*>(img.constBits()), w, s.mask.data(), 0, w, h);
        for (int y = cy - radius; y <= cy + radius; y += 4)
            for (int x = cx - radius; x <= cx + radius; x += 4)
                ASSERT_FALSE(guide.nearLine(x, y)) << "scene " << k << " at " << x << "," << y;
    }
}

TEST(ImageRestorerImpl1, SoftEdgedStemThroughADeepHoleKeepsItsPlaceAndWidth)
{
    // The fill of a disc centred on a soft stem, column by column: the pixels nearer the stem's
    // colour than the ground's lie where the stem's formula puts those it covers by more than
    // half, as many and centred alike. Across discs this deep the band used to end at the rim
    // with a straight cut (the second case).
    struct Case
    {
        SoftStem soft;
        int radius;
    };
    unsigned seed = 21;
    for (const Case& c : {Case{{{80, 0.35, 16}, 3.0, 5.0}, 90}, Case{{{70, 0.25, 24}, 3.0, 5.0}, 100},
                          Case{{{220, -0.3, 20}, 3.0, 4.0}, 80}, Case{{{70, 0.25, 24}, 1.5, 6.0}, 90},
                          Case{{{150, 0.0, 10}, 2.5, 5.0}, 90}, Case{{{40, 0.6, 12}, 2.0, 6.0}, 80},
                          Case{{{250, -0.55, 8}, 1.5, 4.0}, 70}}) {
        const SoftStem& soft = c.soft;
        const int w = 360, h = 300, cx = 180, cy = int(soft.stem.centre(cx));
        Scene s = softStemScene(w, h, soft, seed++);
        markDisk(s, cx, cy, c.radius);
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        for (int x = cx - c.radius + 8; x <= cx + c.radius - 8; ++x) {
            int count = 0, truth = 0;
            double sum = 0, truthSum = 0;
            for (int y = 0; y < h; ++y) {
                if (!s.mask[std::size_t(y) * w + x])
                    continue;
                if (soft.share(x, y, r.pixels[std::size_t(y) * w + x]) > 0.5) {
                    ++count;
                    sum += y;
                }
                if (soft.cover(x, y) > 0.5) {
                    ++truth;
                    truthSum += y;
                }
            }
            if (truth < 4)
                continue;
            ASSERT_GT(count, 0) << "column " << x << " slope " << soft.stem.slope << " width " << soft.stem.width;
            EXPECT_NEAR(count, truth, 4.0) << "column " << x << " slope " << soft.stem.slope << " width " << soft.stem.width;
            EXPECT_NEAR(sum / count, truthSum / truth, 4.0)
                << "column " << x << " slope " << soft.stem.slope << " width " << soft.stem.width;
        }
    }
}

TEST(ImageRestorerImpl1, StemThroughTheMiddleOfADeepHoleKeepsItsWidth)
{
    // The disc centred on the band: the fronts from its ends meet at the disc's middle, where
    // only the tone guide's line keeps the band whole (it pinched to 6-9 of its 21 px there).
    expectStemContinues({80, 0.35, 16}, 48, 0);
    expectStemContinues({220, -0.3, 20}, 56, 0);
    expectStemContinues({70, 0.25, 24}, 64, 0);
}

namespace {

// A fine grain drawn out along `angle` degrees (fur, hatching): white noise summed along a
// line of `length` px through each pixel (wrapping at the picture's edges), grey about 128.
Scene orientedGrain(int w, int h, double angle, int length, unsigned seed)
{
    Scene s = blankScene(w, h);
    std::mt19937 rng(seed);
    std::vector<double> noise(std::size_t(w) * h);
    for (double& v : noise)
        v = double(rng() % 1024) - 511.5;
    const double a = angle * 3.14159265358979323846 / 180.0;
    std::vector<std::pair<int, int>> line;
    for (int k = -length / 2; k <= length / 2; ++k)
        line.emplace_back(int(std::lround(k * std::cos(a))), int(std::lround(k * std::sin(a))));
    std::vector<double> field(noise.size());
    double sum = 0, sum2 = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 0;
            for (const auto& [dx, dy] : line)
                v += noise[std::size_t((y + dy + h) % h) * w + std::size_t((x + dx + w) % w)];
            field[std::size_t(y) * w + x] = v;
            sum += v;
            sum2 += v * v;
        }
    const double mean = sum / double(field.size()), sd = std::sqrt(sum2 / double(field.size()) - mean * mean);
    for (std::size_t i = 0; i < field.size(); ++i) {
        const int v = int(std::lround(128 + 40 * (field[i] - mean) / sd));
        s.pixels[i] = rgb(v, v, v);
    }
    return s;
}

} // namespace

TEST(ImageRestorerImpl1, FineOrientedGrainFillsWithoutRepeatingARimStrip)
{
    // A fine grain of strokes at one slant and a hole of 60 px radius. Deep inside, each target's
    // window holds the fill's own copies, which its sources near the rim fit best: the fronts laid
    // the same strip of the rim again and again, a few pixels off each time (a comb of short
    // dashes at a regular spacing). A copy of the picture itself takes every source pixel once;
    // the fill should come near that and keep the grain's strength (not trade the comb for a
    // smear).
    for (const double angle : {30.0, 100.0}) {
        Scene s = orientedGrain(200, 200, angle, 25, 7);
        markDisk(s, 100, 100, 60);
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        std::map<std::pair<int, int>, int> copies;
        for (const Pair& p : r.pairs)
            ++copies[{p.sx, p.sy}];
        std::size_t repeated = 0;
        for (const Pair& p : r.pairs)
            repeated += copies[{p.sx, p.sy}] >= 10;
        EXPECT_LT(double(repeated) / double(r.pairs.size()), 0.02) << angle << " degrees";
        // Mean absolute central differences of the fill's middle against the picture there.
        auto gradient = [&](const std::vector<std::uint32_t>& img) {
            double g = 0;
            int n = 0;
            for (int y = 60; y < 140; ++y)
                for (int x = 60; x < 140; ++x) {
                    if (std::hypot(x - 100.0, y - 100.0) > 40)
                        continue;
                    auto v = [&](int px, int py) { return double(img[std::size_t(py) * s.w + px] & 255); };
                    g += std::abs(v(x + 1, y) - v(x - 1, y)) + std::abs(v(x, y + 1) - v(x, y - 1));
                    ++n;
                }
            return g / n;
        };
        EXPECT_GT(gradient(r.pixels) / gradient(s.pixels), 0.8) << angle << " degrees";
    }
}

namespace {

// Of the targets deeper than 32 px in a disc hole, the share whose source pixel is copied by 10
// targets or more; a copy of the picture takes each source pixel once. 1 without deep targets.
double deepRepeatShare(const EngineResult& r, int cx, int cy, int radius)
{
    std::map<std::pair<int, int>, int> copies;
    for (const Pair& p : r.pairs)
        ++copies[{p.sx, p.sy}];
    std::size_t deep = 0, repeated = 0;
    for (const Pair& p : r.pairs) {
        if (radius - std::hypot(p.tx - cx, p.ty - cy) <= 32)
            continue;
        ++deep;
        repeated += copies[{p.sx, p.sy}] >= 10;
    }
    return deep ? double(repeated) / double(deep) : 1.0;
}

} // namespace

TEST(ImageRestorerImpl1, FaintSwellsDeepInALargeHoleAreNotLaidFromAFewRimPixels)
{
    // Faint soft swells under a fine grain (petals, a blurred board) and a hole of 85 px radius.
    // Deep inside, each target's window holds the fill's own flat copies, and the flat rim
    // pixels they came from fit it nearly as well as any other: the fronts laid a few of them
    // again and again (flat patches, a comb across a faint hatching). A copy of the picture takes
    // each source pixel once. The share of the targets deeper than 32 px whose source pixel is
    // copied 10 times or more, over two pictures where it showed (4.9 % and 1.8 %).
    const int cx = 120, cy = 120, radius = 85;
    double share = 0.0;
    for (const auto& [seed, blob] : {std::pair{3u, 16}, {8u, 12}}) {
        Scene s = makeGrain(240, 240, seed, blob, 0.3);
        markDisk(s, cx, cy, radius);
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        share += deepRepeatShare(r, cx, cy, radius) / 2.0;
    }
    EXPECT_LT(share, 0.015);
}

namespace {

// Sharp grain at a slant below a straight soft groove and a blurred board above it (wood under a
// shallow depth of field), a hole across the groove that lies mostly in the grain.
Scene grooveOverGrain(unsigned seed)
{
    Scene s = orientedGrain(240, 240, 15.0, 25, seed);
    const double groove = 70.0; // row of the groove's middle
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            std::uint32_t& p = s.pixels[std::size_t(y) * s.w + x];
            const int grain = int(p & 255);
            // Above the groove the grain fades to a smooth board of its own mean.
            const double sharp = std::clamp((y - groove + 10.0) / 20.0, 0.0, 1.0);
            const double dip = 45.0 * std::exp(-(y - groove) * (y - groove) / 50.0);
            const int v = int(std::lround(128.0 + sharp * (grain - 128) - dip));
            p = rgb(v, v, v);
        }
    return s;
}

} // namespace

TEST(ImageRestorerImpl1, GrainAcrossAGrooveKeepsItsStrengthDeepInTheHole)
{
    // The close 5 x 5 round of passes judged the deepest pixels in three passes, where its window
    // holds only the fill's own pixels: a window of grain lies closer to a smoother one than to
    // another piece of the same grain, so each pass traded grain for smoother sources (0.871 of
    // the picture's own over the two seeds; 0.885 in one pass, 0.919 in none, which leaves
    // mosaics). Its one pass still took sources smoother than the grain around them (0.878);
    // without those moves 0.892. Mean absolute central differences of the fill's grain deeper
    // than 30 px, against the picture's own grain outside the hole, both below the groove and
    // the board.
    double ratio = 0.0;
    for (const unsigned seed : {3u, 8u}) {
        Scene s = grooveOverGrain(seed);
        const int cx = 120, cy = 120, radius = 85;
        markDisk(s, cx, cy, radius);
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        auto gradient = [&](const std::vector<std::uint32_t>& img, bool inside) {
            double g = 0;
            int n = 0;
            for (int y = 100; y < s.h - 1; ++y)
                for (int x = 1; x < s.w - 1; ++x) {
                    const double d = std::hypot(x - cx, y - cy);
                    if (inside ? d > radius - 30 : d < radius + 3)
                        continue;
                    auto v = [&](int px, int py) { return double(img[std::size_t(py) * s.w + px] & 255); };
                    g += std::abs(v(x + 1, y) - v(x - 1, y)) + std::abs(v(x, y + 1) - v(x, y - 1));
                    ++n;
                }
            return g / n;
        };
        ratio += gradient(r.pixels, true) / gradient(s.pixels, false) / 2;
    }
    EXPECT_GT(ratio, 0.886);
}

// It failed for long (a mean of 98 copies: 71, 168 and 55, later 134). Rings that
// pass over the rim strip bring it to 27, but weaken the grain deep in the hole
// (GrainAcrossAGrooveKeepsItsStrengthDeepInTheHole 0.84) and the ramps' tone. The 168 are laid
// by the line box of the coherence step, which offers a neighbour's own source again; the 71
// and 55 grow in the wide round of passes (from 128 and 76 after the fill). With the repeat
// passes' grain term in full, passing over that source in the box (always: 32; once the fill
// has copied it 16 times: under 50; where two neighbours hold it: 52) keeps the fixtures here, but
// a band laid along its run repeats its rim pixels by design: object holes lose 0.3-0.5 dB
// across a storm's horizon, and the sets' medians drop.
// All three pixels lie on row 56, the top row of the tone guide's blocks 56-63, which reach from
// the board into the groove: the guide's grain term reads a candidate's spread from its block,
// so these smooth pixels count as grainy and pass free. The box's 168 go to neighbours that step
// across the groove's run, and the repeat passes leave pixels near a run alone. The spread read
// over the 8 x 8 window around the candidate (the lower of it and its block's): 16 (10, 12,
// 27), but the grain 0.864, the stem through the middle narrower, objects on hole sets 0-2
// -0.17 / -0.08 / -0.33 dB median. The box only for steps within 30 degrees of the run: 29, the
// soft stem at slope -0.55 4.5 px off its place, the grain 0.875, objects -0.27 dB on set 1 (a
// storm's horizon -0.5). Both: 18 and every fixture here but that stem, objects -0.1 to -0.2 dB.
// The window's spread only where it is under half its block's: under 50, the board's edge kept
// across the hole, but the grain 0.858 and objects -0.09 / +0.06 / -0.18 dB.
// Deep targets' draws kept to sources 12 or 24 px from the hole: 81-86, the grain 0.83-0.86.
// The close round's floor on its candidates' spread raised it from 109 to 134, and to 187 where
// it also held a source the repeat passes count as crowded: the round's moves to smoother
// sources had thinned the copies of a smooth rim pixel too.
// What holds: after the wide round the most copies were 315, 222 and 278, of a smooth pixel in
// the blocks over the groove's edge, whose grain the guide counts as the grain's; the repeat
// passes now read a candidate's spread from its own known pixels too, and judge the targets
// beside the groove's run (most of the 222) whose source is flat for the grain the guide asks:
// 14, the grain deep in the hole 0.892 -> 0.922 of the picture's.
TEST(ImageRestorerImpl1, DeepInsideAHoleAcrossAGrooveNoSourcePixelIsLaidOverAPatch)
{
    // Deep inside the hole the search box holds no known pixel and the nearest known ones are a
    // strip along the rim, half of whose window lies in the hole: the fill's own smooth copies
    // fit it best, and its continuation runs into the hole, where no copy may come from, so
    // target after target draws the same rim pixel again (168 copies of one pixel). A copy of
    // the picture takes each source pixel once. The most copies of one source pixel among the
    // targets deeper than 30 px, over three grains where it shows.
    double most = 0.0;
    for (const unsigned seed : {1u, 3u, 4u}) {
        Scene s = grooveOverGrain(seed);
        const int cx = 120, cy = 120, radius = 85;
        markDisk(s, cx, cy, radius);
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        std::map<std::pair<int, int>, int> copies;
        for (const Pair& p : r.pairs)
            if (radius - std::hypot(p.tx - cx, p.ty - cy) > 30)
                ++copies[{p.sx, p.sy}];
        int seedMost = 0;
        for (const auto& entry : copies)
            seedMost = std::max(seedMost, entry.second);
        most += seedMost / 3.0;
    }
    EXPECT_LT(most, 50.0);
}

TEST(ImageRestorerImpl1, CoarseGrainDeepInALargeHoleIsNotCombedFromOneStrip)
{
    // Coarse grain (fur, leaves) and a hole of 200 px radius. Deep inside, the fronts laid one
    // short strip of the rim again a few pixels on, a regular comb of dashes, each strip copied
    // only a handful of times over the hole but always beside its last copy. A copy of the
    // picture takes each source pixel once. The share of the targets deeper than 32 px whose
    // source pixel is copied 10 times or more, over two pictures (9.4 % and 10.2 % before).
    const int side = 480, cx = 240, cy = 240, radius = 200;
    double share = 0.0;
    for (const unsigned seed : {3u, 8u}) {
        Scene s = makeGrain(side, side, seed, 8);
        markDisk(s, cx, cy, radius);
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        share += deepRepeatShare(r, cx, cy, radius) / 2.0;
    }
    EXPECT_LT(share, 0.05);
}

TEST(ImageRestorerImpl1, FaintSwellsUnderFineGrainDeepInALargeHoleAreNotCombedFromOneStrip)
{
    // Broad faint swells under a fine grain (bokeh, a pale board), which the tone guide counts as
    // nearly smooth, and a hole of 200 px radius. Deep inside, the fronts laid one short strip of
    // the rim again a few pixels on, each strip copied a handful of times but always beside its
    // last copy. A copy of the picture takes each source pixel once. The share of the targets
    // deeper than 32 px whose source pixel is copied 10 times or more, over two pictures (10.1 %
    // and 7.8 % while the comb was weighed only where the guide reads a coarse grain).
    const int side = 480, cx = 240, cy = 240, radius = 200;
    double share = 0.0;
    for (const unsigned seed : {3u, 8u}) {
        Scene s = makeGrain(side, side, seed, 24, 0.3);
        markDisk(s, cx, cy, radius);
        const EngineResult r = runEngine(s, 12, 20, 7);
        ASSERT_EQ(r.status, StatusDone);
        share += deepRepeatShare(r, cx, cy, radius) / 2.0;
    }
    EXPECT_LT(share, 0.05);
}

namespace {

// The lit dashes laid apart from the rim of a disc hole of `radius` px at (cx, cy): 8-connected
// groups of lit filled pixels (green above 190) none of whose pixels lies within 4 px of the
// rim; a stroke carried on into the hole from the rim is a continuation, not a dash.
int litDashesApartFromTheRim(const Scene& s, const std::vector<std::uint32_t>& filled, int cx, int cy, int radius)
{
    auto lit = [&](int x, int y) {
        const std::size_t i = std::size_t(y) * std::size_t(s.w) + std::size_t(x);
        return s.mask[i] != 0 && ((filled[i] >> 8) & 0xffu) > 190;
    };
    std::vector<std::uint8_t> seen(filled.size(), 0);
    int dashes = 0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            if (seen[std::size_t(y) * std::size_t(s.w) + std::size_t(x)] || !lit(x, y))
                continue;
            bool apart = true;
            std::vector<std::pair<int, int>> todo{{x, y}};
            seen[std::size_t(y) * std::size_t(s.w) + std::size_t(x)] = 1;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                apart = apart && std::hypot(px - cx, py - cy) < radius - 4;
                for (int v = std::max(py - 1, 0); v <= std::min(py + 1, s.h - 1); ++v)
                    for (int u = std::max(px - 1, 0); u <= std::min(px + 1, s.w - 1); ++u) {
                        std::uint8_t& m = seen[std::size_t(v) * std::size_t(s.w) + std::size_t(u)];
                        if (!m && lit(u, v)) {
                            m = 1;
                            todo.push_back({u, v});
                        }
                    }
            }
            dashes += apart;
        }
    return dashes;
}

} // namespace

// A few short lit strokes on the rim of a large hole in fine grain. The guide reads their blocks
// as grass, and the deep fronts' seeds took boxes half on a stroke again and again: a row of short
// bright dashes far from any stroke (2.25 a stroke over these grains, 1.7 for five strokes).
TEST(ImageRestorerImpl1, LitStrokesOnTheRimAreNotLaidAsDashesDeepInTheGrain)
{
    struct Case
    {
        int strokes, length;
        double apart;
    };
    for (const Case c : {Case{3, 12, 20.0}, Case{5, 7, 12.0}}) {
        int dashes = 0;
        for (unsigned seed = 1; seed <= 8; ++seed) {
            const Scene s = litStrokesBesideAHole(260, 260, 130, 130, 90, c.strokes, c.length, c.apart, seed);
            const EngineResult r = runEngine(s, 12, 20, 7);
            ASSERT_EQ(r.status, StatusDone);
            dashes += litDashesApartFromTheRim(s, r.pixels, 130, 130, 90);
        }
        EXPECT_LT(double(dashes) / (8.0 * c.strokes), 1.6) << c.strokes << " strokes";
    }
}
