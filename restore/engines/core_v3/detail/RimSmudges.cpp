#include "restore/engines/core_v3/detail/RimSmudges.h"

#include "restore/engines/core/detail/MaskedBoxMean.h"
#include "restore/shared/ChamferDistance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

// The ground a pixel stands out from: a square wider than a blot and its halo together.
constexpr int kMeanRadius = 15;
// An outlier lies in this tail of the band's measures, and this many robust spreads above their
// median.
constexpr double kTailShare = 0.005;
constexpr double kSpreads = 8.0;
// A flat rim has no spread at all: at or below this measure (RGB levels) nothing is an outlier.
constexpr double kLeastMeasure = 16.0;
// The second measure leaves out of the means the pixels whose first one exceeds this share of
// the outlier threshold.
constexpr double kClearShare = 0.25;

// A blot's shape, px: how near the hole it comes, how far from it and how far across it reaches.
constexpr int kTouch = 2;
constexpr int kMostDepth = 16;
constexpr int kMostExtent = 20;
// Its pixels, halo included: fewer than kLeastArea is a speck that shows nowhere.
constexpr int kMostArea = 400;
constexpr int kLeastArea = 9;

// The hole beside it is deep when a pixel of the square kDeepReach px around the blot's box lies
// kDeepHole px or more inside.
constexpr int kDeepHole = 24;
constexpr int kDeepReach = 24;

// Its ground: the frame kGroundNear to kGroundFar px around its box, read at this quantile; the
// blot's peak must stand kFlatRatio times above it.
constexpr int kGroundNear = 6;
constexpr int kGroundFar = 16;
constexpr double kGroundQuantile = 0.9;
constexpr double kFlatRatio = 16.0;

// The halo is taken level by level, each this share of the one before, down to this measure.
constexpr double kHaloStep = 0.7;
constexpr double kHaloFloor = 4.0;

// Measures are kept in eighths of a level.
constexpr double kMeasureScale = 8.0;

constexpr std::uint32_t thirds(int px) { return std::uint32_t(px) * DataStorage::kChamferStep; }

struct Rim
{
    int w = 0, h = 0;
    std::vector<std::uint32_t> depth;   // thirds of a px from the hole (ChamferDistance)
    std::vector<std::uint32_t> inner;   // of the hole's pixels, thirds of a px from the rest
    std::vector<std::uint16_t> measure; // eighths of a level, 0 off the band
    std::vector<int> band;              // indices of the band's pixels, in row order

    std::size_t at(int x, int y) const { return std::size_t(y) * std::size_t(w) + std::size_t(x); }
    bool inBand(std::size_t i) const { return depth[i] > 0 && depth[i] <= thirds(kRimBand); }
};

struct Box
{
    int left, top, right, bottom; // inclusive
};

bool isHole(std::uint8_t m, std::uint8_t excluded) { return m != 0 && m != excluded; }

// The known pixels within kRimBand px of the hole, their measures not yet taken.
Rim rimBand(const std::vector<std::uint8_t>& mask, int w, int h, std::uint8_t excluded)
{
    Rim rim;
    rim.w = w;
    rim.h = h;
    std::vector<std::uint8_t> hole(mask.size()), rest(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i) {
        hole[i] = isHole(mask[i], excluded);
        rest[i] = !hole[i];
    }
    rim.depth = DataStorage::chamferDistances(hole, w, h, false);
    rim.inner = DataStorage::chamferDistances(rest, w, h, false);
    rim.measure.assign(mask.size(), 0);
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i] == 0 && rim.inBand(i))
            rim.band.push_back(int(i));
    return rim;
}

// Each band pixel's RGB distance from the mean of the pixels marked in use around it. A window
// with no pixel in use (only inside a run of outliers far wider than a blot) reads a mean of 0.
void measureRim(Rim& rim, const std::vector<std::int32_t>& bgr, const std::vector<unsigned char>& use)
{
    const std::vector<float> mean = DataStorage::maskedBoxMean(bgr, use, rim.w, rim.h, 3, kMeanRadius);
    for (int i : rim.band) {
        double d2 = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double d = double(bgr[std::size_t(i) * 3 + c]) - double(mean[std::size_t(i) * 3 + c]);
            d2 += d * d;
        }
        rim.measure[std::size_t(i)] = std::uint16_t(std::min(65535L, std::lround(std::sqrt(d2) * kMeasureScale)));
    }
}

// The k-th smallest of values (copied).
std::uint16_t kthOf(std::vector<std::uint16_t> values, std::size_t k)
{
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

// Above this measure a band pixel is an outlier of the whole rim.
double outlierLevel(const Rim& rim)
{
    std::vector<std::uint16_t> v;
    v.reserve(rim.band.size());
    for (int i : rim.band)
        v.push_back(rim.measure[std::size_t(i)]);
    const std::size_t n = v.size();
    const double median = kthOf(v, n / 2);
    std::vector<std::uint16_t> dev(n);
    for (std::size_t i = 0; i < n; ++i)
        dev[i] = std::uint16_t(std::abs(double(v[i]) - median));
    const double spread = 1.4826 * kthOf(dev, n / 2);
    const std::size_t tail = std::min(n - 1, std::size_t(double(n) * (1.0 - kTailShare)));
    return std::max({double(kthOf(v, tail)), median + kSpreads * spread, kLeastMeasure * kMeasureScale});
}

// The 8-connected region of band pixels whose measure exceeds level that holds seed, its pixels
// stamped with id; empty once it would hold more than cap pixels.
std::vector<int> regionAbove(const Rim& rim, double level, int seed, std::vector<int>& stamp, int id,
                             std::size_t cap)
{
    std::vector<int> run{seed};
    stamp[std::size_t(seed)] = id;
    for (std::size_t k = 0; k < run.size(); ++k) {
        const int x = run[k] % rim.w, y = run[k] / rim.w;
        for (int ny = std::max(0, y - 1); ny <= std::min(rim.h - 1, y + 1); ++ny)
            for (int nx = std::max(0, x - 1); nx <= std::min(rim.w - 1, x + 1); ++nx) {
                const std::size_t j = rim.at(nx, ny);
                if (stamp[j] == id || rim.measure[j] <= level)
                    continue;
                if (run.size() >= cap)
                    return {};
                stamp[j] = id;
                run.push_back(int(j));
            }
    }
    return run;
}

Box boxOf(const Rim& rim, const std::vector<int>& region)
{
    Box b{rim.w, rim.h, -1, -1};
    for (int i : region) {
        b.left = std::min(b.left, i % rim.w);
        b.right = std::max(b.right, i % rim.w);
        b.top = std::min(b.top, i / rim.w);
        b.bottom = std::max(b.bottom, i / rim.w);
    }
    return b;
}

// Small, touching the hole and shallow. An edge that runs along the rim stays as shallow as a
// blot, but not as short.
bool isBlot(const Rim& rim, const std::vector<int>& region)
{
    if (region.empty() || int(region.size()) > kMostArea)
        return false;
    const Box b = boxOf(rim, region);
    if (b.right - b.left >= kMostExtent || b.bottom - b.top >= kMostExtent)
        return false;
    std::uint32_t nearest = DataStorage::kChamferFar, farthest = 0;
    for (int i : region) {
        nearest = std::min(nearest, rim.depth[std::size_t(i)]);
        farthest = std::max(farthest, rim.depth[std::size_t(i)]);
    }
    // A diagonal step is 4 thirds: kTouch px allows a diagonal neighbour of the hole's pixels too.
    return nearest <= thirds(kTouch) + 1 && farthest <= thirds(kMostDepth);
}

// Whether the hole beside the blot is deep enough for fronts to meet far from the rim: across a
// thin hole the blot goes no farther than it would have reached anyway.
bool deepHoleBeside(const Rim& rim, const Box& b)
{
    for (int y = std::max(0, b.top - kDeepReach); y <= std::min(rim.h - 1, b.bottom + kDeepReach); ++y)
        for (int x = std::max(0, b.left - kDeepReach); x <= std::min(rim.w - 1, b.right + kDeepReach); ++x)
            if (rim.depth[rim.at(x, y)] == 0 && rim.inner[rim.at(x, y)] >= thirds(kDeepHole))
                return true;
    return false;
}

// The kGroundQuantile measure of the band pixels of the frame between the blot's box grown by
// kGroundNear and grown by kGroundFar: the ground it lies on, clear of its own halo. A high
// quantile, so that an edge passing the blot counts even where it fills little of the frame.
double groundMeasure(const Rim& rim, const Box& b)
{
    std::vector<std::uint16_t> v;
    for (int y = std::max(0, b.top - kGroundFar); y <= std::min(rim.h - 1, b.bottom + kGroundFar); ++y)
        for (int x = std::max(0, b.left - kGroundFar); x <= std::min(rim.w - 1, b.right + kGroundFar); ++x) {
            const bool near = x >= b.left - kGroundNear && x <= b.right + kGroundNear && y >= b.top - kGroundNear &&
                              y <= b.bottom + kGroundNear;
            if (!near && rim.inBand(rim.at(x, y)))
                v.push_back(rim.measure[rim.at(x, y)]);
        }
    if (v.empty())
        return 0.0;
    const std::size_t k = std::min(v.size() - 1, std::size_t(double(v.size()) * kGroundQuantile));
    return kthOf(std::move(v), k);
}

// A blot that the fill would lay again and again: big enough to show, beside a deep hole, on a
// flat ground.
bool standsAlone(const Rim& rim, const std::vector<int>& blot)
{
    if (int(blot.size()) < kLeastArea)
        return false;
    const Box b = boxOf(rim, blot);
    if (!deepHoleBeside(rim, b))
        return false;
    int peak = 0;
    for (int i : blot)
        peak = std::max(peak, int(rim.measure[std::size_t(i)]));
    return peak >= kFlatRatio * std::max(groundMeasure(rim, b), kMeasureScale);
}

// What the search has visited: each region stamped with its own id, and the outliers already
// judged as part of a run.
struct Visits
{
    explicit Visits(std::size_t n) : stamp(n, 0), judged(n, 0) {}
    std::vector<int> stamp;
    std::vector<std::uint8_t> judged;
    int id = 0;
};

// The blot whose run of outliers holds seed, grown over its halo; empty when the run is no blot.
std::vector<int> blotFrom(const Rim& rim, double outlier, int seed, Visits& visits)
{
    std::vector<int> blot = regionAbove(rim, outlier, seed, visits.stamp, ++visits.id, rim.band.size());
    for (int i : blot)
        visits.judged[std::size_t(i)] = 1;
    if (!isBlot(rim, blot))
        return {};
    // The halo: the region at ever lower levels, as long as it stays a blot.
    for (double level = outlier * kHaloStep; level >= kHaloFloor * kMeasureScale; level *= kHaloStep) {
        std::vector<int> wider = regionAbove(rim, level, seed, visits.stamp, ++visits.id, std::size_t(kMostArea));
        if (!isBlot(rim, wider))
            break;
        blot.swap(wider);
    }
    return blot;
}

} // namespace

int excludeRimSmudges(const std::uint32_t* px, int stride, std::vector<std::uint8_t>& mask, int w, int h,
                      std::uint8_t excluded)
{
    if (!px || w <= 0 || h <= 0 || stride < w || mask.size() < std::size_t(w) * std::size_t(h))
        return 0;
    Rim rim = rimBand(mask, w, h, excluded);
    if (rim.band.empty())
        return 0;
    std::vector<std::int32_t> bgr(std::size_t(w) * std::size_t(h) * 3);
    std::vector<unsigned char> use(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = px[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
            for (int c = 0; c < 3; ++c)
                bgr[rim.at(x, y) * 3 + std::size_t(c)] = std::int32_t((p >> (8 * c)) & 0xffu);
            use[rim.at(x, y)] = mask[rim.at(x, y)] == 0;
        }
    measureRim(rim, bgr, use);
    // A blot darkens the mean around it, which hides its halo and lights up the ground beside it:
    // measured again without the pixels that stand out.
    const double clear = std::max(outlierLevel(rim) * kClearShare, kLeastMeasure * kMeasureScale / 2);
    for (int i : rim.band)
        use[std::size_t(i)] = rim.measure[std::size_t(i)] <= clear;
    measureRim(rim, bgr, use);

    const double outlier = outlierLevel(rim);
    Visits visits(mask.size());
    int marked = 0;
    for (int i : rim.band) {
        if (visits.judged[std::size_t(i)] || rim.measure[std::size_t(i)] <= outlier)
            continue;
        const std::vector<int> blot = blotFrom(rim, outlier, i, visits);
        if (blot.empty() || !standsAlone(rim, blot))
            continue;
        for (int j : blot)
            mask[std::size_t(j)] = excluded;
        marked += int(blot.size());
    }
    return marked;
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
