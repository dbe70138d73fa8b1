#include "restore/engines/core_v3/detail/ToneLines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

struct RimBlock
{
    int x, y;
    double gx, gy; // the tensor's main axis: across the structure's edges
    bool coarse;   // read at the coarse scale only: its runs must show one band at both ends
};

// A structure tensor: sums of the gradients' products.
struct Tensor
{
    double jxx = 0.0, jyy = 0.0, jxy = 0.0;
    void add(double gx, double gy)
    {
        jxx += gx * gx;
        jyy += gy * gy;
        jxy += gx * gy;
    }
    double spread() const { return std::sqrt((jxx - jyy) * (jxx - jyy) + 4.0 * jxy * jxy); }
    // (l1 - l2) / (l1 + l2), 0 without a gradient.
    double coherence() const { return jxx + jyy > 0.0 ? spread() / (jxx + jyy) : 0.0; }
    bool coherent() const { return jxx + jyy > 0.0 && spread() >= kLineCoherence * (jxx + jyy); }
    // The main axis, across the edges.
    void axis(double& gx, double& gy) const
    {
        const double angle = 0.5 * std::atan2(2.0 * jxy, jxx - jyy);
        gx = std::cos(angle);
        gy = std::sin(angle);
    }
};

// The picture as the lines read it: the sum of the three channels of the known pixels.
struct LumaPlane
{
    const std::uint32_t* pixels;
    int stride;
    const std::uint8_t* mask;
    std::uint8_t knownMarker;
    int width, height;

    bool known(int x, int y) const { return mask[std::size_t(y) * std::size_t(width) + std::size_t(x)] == knownMarker; }
    int luma(int x, int y) const
    {
        const std::uint32_t p = pixels[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
        return int(p & 255) + int((p >> 8) & 255) + int((p >> 16) & 255);
    }
};

// Pixel bounds [x0, x1) x [y0, y1) of the blocks within `reach` of (bx, by), inside the picture.
struct Window
{
    int x0, y0, x1, y1;
    Window(const LumaPlane& plane, int bx, int by, int block, int reach)
        : x0(std::max((bx - reach) * block, 0))
        , y0(std::max((by - reach) * block, 0))
        , x1(std::min((bx + reach + 1) * block, plane.width))
        , y1(std::min((by + reach + 1) * block, plane.height))
    {
    }
};

// Central differences and Sobel gradients of the known pixels over the 3 x 3 blocks around a
// rim block.
void fineTensors(const LumaPlane& plane, int bx, int by, int block, Tensor& plain, Tensor& sobel)
{
    const Window w(plane, bx, by, block, 1);
    auto luma = [&](int x, int y) { return plane.luma(x, y); };
    for (int y = std::max(w.y0, 1); y < std::min(w.y1, plane.height - 1); ++y)
        for (int x = std::max(w.x0, 1); x < std::min(w.x1, plane.width - 1); ++x) {
            if (!plane.known(x, y) || !plane.known(x - 1, y) || !plane.known(x + 1, y) || !plane.known(x, y - 1)
                || !plane.known(x, y + 1))
                continue;
            plain.add(double(luma(x + 1, y) - luma(x - 1, y)), double(luma(x, y + 1) - luma(x, y - 1)));
            if (!plane.known(x - 1, y - 1) || !plane.known(x + 1, y - 1) || !plane.known(x - 1, y + 1)
                || !plane.known(x + 1, y + 1))
                continue;
            sobel.add(double(luma(x + 1, y - 1) + 2 * luma(x + 1, y) + luma(x + 1, y + 1) - luma(x - 1, y - 1)
                             - 2 * luma(x - 1, y) - luma(x - 1, y + 1)),
                      double(luma(x - 1, y + 1) + 2 * luma(x, y + 1) + luma(x + 1, y + 1) - luma(x - 1, y - 1)
                             - 2 * luma(x, y - 1) - luma(x + 1, y - 1)));
        }
}

// Sobel gradients of the luma smoothed by a Gaussian (kCoarseSigma) over the blocks within
// kCoarseReach of a rim block, where the whole kernel lies on known pixels.
Tensor coarseTensor(const LumaPlane& plane, int bx, int by, int block)
{
    constexpr int r = kCoarseRadius;
    double weights[2 * r + 1];
    double total = 0.0;
    for (int k = -r; k <= r; ++k)
        total += weights[k + r] = std::exp(-double(k * k) / (2.0 * kCoarseSigma * kCoarseSigma));
    for (double& wk : weights)
        wk /= total;

    const Window w(plane, bx, by, block, kCoarseReach);
    // The patch holds the window and the kernel's and Sobel's reach around it; NaN: not all known.
    const int px0 = std::max(w.x0 - r - 1, 0), py0 = std::max(w.y0 - r - 1, 0);
    const int px1 = std::min(w.x1 + r + 1, plane.width), py1 = std::min(w.y1 + r + 1, plane.height);
    const int pw = px1 - px0, ph = py1 - py0;
    const double none = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> across(std::size_t(pw) * std::size_t(ph), none), smooth(across.size(), none);
    auto at = [pw](int x, int y) { return std::size_t(y) * std::size_t(pw) + std::size_t(x); };
    for (int y = 0; y < ph; ++y)
        for (int x = r; x + r < pw; ++x) {
            double sum = 0.0;
            bool whole = true;
            for (int k = -r; k <= r && whole; ++k) {
                whole = plane.known(px0 + x + k, py0 + y);
                sum += whole ? weights[k + r] * plane.luma(px0 + x + k, py0 + y) : 0.0;
            }
            if (whole)
                across[at(x, y)] = sum;
        }
    for (int y = r; y + r < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            double sum = 0.0;
            for (int k = -r; k <= r; ++k)
                sum += weights[k + r] * across[at(x, y + k)];
            smooth[at(x, y)] = sum; // NaN where any tap is
        }
    Tensor t;
    for (int y = std::max(w.y0, py0 + 1); y < std::min(w.y1, py1 - 1); ++y)
        for (int x = std::max(w.x0, px0 + 1); x < std::min(w.x1, px1 - 1); ++x) {
            auto v = [&](int dx, int dy) { return smooth[at(x - px0 + dx, y - py0 + dy)]; };
            const double gx = v(1, -1) + 2.0 * v(1, 0) + v(1, 1) - v(-1, -1) - 2.0 * v(-1, 0) - v(-1, 1);
            const double gy = v(-1, 1) + 2.0 * v(0, 1) + v(1, 1) - v(-1, -1) - 2.0 * v(0, -1) - v(1, -1);
            if (!std::isnan(gx) && !std::isnan(gy))
                t.add(gx, gy);
        }
    return t;
}

// The known pixels over the blocks within kProfileWindow of a rim block, in bins of kProfileBin px
// by their signed distance to a line: their channel sums and counts.
struct Profile
{
    static constexpr int kBins = 2 * kProfileReach / kProfileBin + 1;
    double sum[kBins][3] = {};
    int count[kBins] = {};

    bool held(int i) const { return i >= 0 && i < kBins && count[i] >= kProfileCount; }
    double luma(int i) const { return (sum[i][0] + sum[i][1] + sum[i][2]) / count[i]; }
    // The bin of a signed distance, or -1 beyond the reach.
    static int bin(double s)
    {
        const double i = std::floor(s / kProfileBin + 0.5) + kProfileReach / kProfileBin;
        return i >= 0.0 && i < kBins ? int(i) : -1;
    }
};

// The line runs through (ox, oy) along (ux, uy); its normal is (-uy, ux).
Profile profileAcross(const LumaPlane& plane, int bx, int by, int block, double ox, double oy, double ux, double uy)
{
    Profile p;
    const Window w(plane, bx, by, block, kProfileWindow);
    for (int y = w.y0; y < w.y1; ++y)
        for (int x = w.x0; x < w.x1; ++x) {
            if (!plane.known(x, y))
                continue;
            const int i = Profile::bin((y + 0.5 - oy) * ux - (x + 0.5 - ox) * uy);
            if (i < 0)
                continue;
            const std::uint32_t v = plane.pixels[std::size_t(y) * std::size_t(plane.stride) + std::size_t(x)];
            for (int ch = 0; ch < 3; ++ch)
                p.sum[i][ch] += double((v >> (8 * ch)) & 255);
            ++p.count[i];
        }
    return p;
}

// The correlation of two profiles' luma over the bins both hold, the second shifted by `shift`
// bins; -1 where they share fewer than kProfileShared bins or either is flat.
double profileAgreement(const Profile& a, const Profile& b, int shift)
{
    double ma = 0.0, mb = 0.0;
    int n = 0;
    auto both = [&](int i) { return a.held(i) && b.held(i + shift); };
    for (int i = 0; i < Profile::kBins; ++i)
        if (both(i)) {
            ma += a.luma(i);
            mb += b.luma(i + shift);
            ++n;
        }
    if (n < kProfileShared)
        return -1.0;
    ma /= n;
    mb /= n;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < Profile::kBins; ++i)
        if (both(i)) {
            const double da = a.luma(i) - ma, db = b.luma(i + shift) - mb;
            ab += da * db;
            aa += da * da;
            bb += db * db;
        }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : -1.0;
}

// A band in a profile: the bins about the one that lies farthest from the line through the
// profile's two ends, as long as they lie at least half as far from it on the same side. Not
// found where that is less than kBandDepth, where the other side reaches kBandOpposite of it
// (grain, or an edge in the middle, whose step leaves the line on both sides), where the band
// runs to the profile's end (no ground on that side) or where the band stands less than
// kBandDepth, or kBandFlankShare of its height over the other, above the ground on either side
// (an edge: one side lies as light or as dark as the step's top).
struct Crossing
{
    bool found = false;
    double centre = 0.0, width = 0.0, depth = 0.0; // px from the line, px, luma
};

Crossing crossingIn(const Profile& p)
{
    Crossing c;
    int first = -1, last = -1, held = 0;
    for (int i = 0; i < Profile::kBins; ++i)
        if (p.held(i)) {
            first = first < 0 ? i : first;
            last = i;
            ++held;
        }
    if (held < kProfileShared || last - first < 4)
        return c;
    auto deviation = [&](int i) {
        return p.luma(i) - p.luma(first) - (p.luma(last) - p.luma(first)) * double(i - first) / double(last - first);
    };
    int peak = first;
    for (int i = first; i <= last; ++i)
        if (p.held(i) && std::abs(deviation(i)) > std::abs(deviation(peak)))
            peak = i;
    const double depth = deviation(peak), sign = depth > 0.0 ? 1.0 : -1.0;
    if (std::abs(depth) < kBandDepth)
        return c;
    for (int i = first; i <= last; ++i)
        if (p.held(i) && -sign * deviation(i) > kBandOpposite * std::abs(depth))
            return c;
    int left = peak, right = peak;
    while (left - 1 > first && (!p.held(left - 1) || sign * deviation(left - 1) >= 0.5 * std::abs(depth)))
        --left;
    while (right + 1 < last && (!p.held(right + 1) || sign * deviation(right + 1) >= 0.5 * std::abs(depth)))
        ++right;
    if (left - 1 <= first || right + 1 >= last)
        return c;
    double flanks[2] = {};
    for (int side = 0; side < 2; ++side) {
        double sum = 0.0;
        int bins = 0;
        for (int i = side ? right + 1 : first; i <= (side ? last : left - 1); ++i)
            if (p.held(i)) {
                sum += p.luma(i);
                ++bins;
            }
        if (bins < 2)
            return c;
        flanks[side] = sign * (p.luma(peak) - sum / bins);
    }
    if (std::min(flanks[0], flanks[1]) < std::max(kBandDepth, kBandFlankShare * std::max(flanks[0], flanks[1])))
        return c;
    c.found = true;
    c.centre = (0.5 * (left + right) - kProfileReach / kProfileBin) * kProfileBin;
    c.width = double(right - left + 1) * kProfileBin;
    c.depth = depth;
    return c;
}

// The known pixels beside both ends of a run show the same band across it, which the run follows:
// it enters and leaves as wide and as dark or light, at nearly the same place across the run, and
// the run lies within it. Grain whose smoothed gradients happen to line up, an edge or a ramp
// starts no run. `ends` gets the two ends' profiles, `centres` the band's place in each.
bool sameBand(const LumaPlane& plane, const RimBlock& a, const RimBlock& b, int block, double ux, double uy,
              Profile (&ends)[2], double (&centres)[2])
{
    const double ox = (a.x + 0.5) * block, oy = (a.y + 0.5) * block;
    ends[0] = profileAcross(plane, a.x, a.y, block, ox, oy, ux, uy);
    ends[1] = profileAcross(plane, b.x, b.y, block, ox, oy, ux, uy);
    const Crossing ca = crossingIn(ends[0]), cb = crossingIn(ends[1]);
    if (!ca.found || !cb.found || ca.depth * cb.depth <= 0.0)
        return false;
    const double wider = std::max(ca.width, cb.width);
    if (std::abs(ca.centre - cb.centre) > kBandShift || std::abs(ca.width - cb.width) > kBandWidthShare * wider
        || std::min(std::abs(ca.depth), std::abs(cb.depth)) < kBandDepthShare * std::max(std::abs(ca.depth), std::abs(cb.depth)))
        return false;
    if (std::abs(ca.centre) > 0.5 * ca.width + 0.5 * block || std::abs(cb.centre) > 0.5 * cb.width + 0.5 * block)
        return false;
    centres[0] = ca.centre;
    centres[1] = cb.centre;
    const int shift = int(std::lround((cb.centre - ca.centre) / kProfileBin));
    return profileAgreement(ends[0], ends[1], shift) >= kProfileAgreement;
}

// The mean colour of a profile's bins within half a block of `side`; false without enough pixels.
bool profileTone(const Profile& profile, double side, int block, double (&tone)[3])
{
    double sum[3] = {};
    int count = 0;
    for (int i = 0; i < Profile::kBins; ++i)
        if (std::abs(double((i - kProfileReach / kProfileBin) * kProfileBin) - side) <= 0.5 * block) {
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += profile.sum[i][ch];
            count += profile.count[i];
        }
    if (count < kProfileCount)
        return false;
    for (int ch = 0; ch < 3; ++ch)
        tone[ch] = sum[ch] / count;
    return true;
}

// Lays a band's profiles along its run from a to b: every hole block between the ends within the
// profiles' reach of the line takes their tone over the block's width across the line, from a's
// to b's by its place along the run, each profile moved so that the band runs straight from its
// place at one end to its place at the other. The tones of the rim blocks, each the mean of what
// of it is known, differ where the band's edges are soft; the profiles hold its cross-section.
void layProfile(const Profile (&ends)[2], const double (&centres)[2], const RimBlock& a, const RimBlock& b, int block,
                const std::vector<std::uint8_t>& known, int across, int down, std::vector<double>& sums,
                std::vector<std::uint32_t>& runs)
{
    const double ox = (a.x + 0.5) * block, oy = (a.y + 0.5) * block;
    const double dx = double(b.x - a.x) * block, dy = double(b.y - a.y) * block;
    const double length = std::sqrt(dx * dx + dy * dy), ux = dx / length, uy = dy / length;
    const int reach = kProfileReach / block + 1;
    for (int cy = std::max(std::min(a.y, b.y) - reach, 0); cy <= std::min(std::max(a.y, b.y) + reach, down - 1); ++cy)
        for (int cx = std::max(std::min(a.x, b.x) - reach, 0); cx <= std::min(std::max(a.x, b.x) + reach, across - 1);
             ++cx) {
            const std::size_t c = std::size_t(cy) * std::size_t(across) + std::size_t(cx);
            if (known[c])
                continue;
            const double px = (cx + 0.5) * block - ox, py = (cy + 0.5) * block - oy;
            const double along = px * ux + py * uy, side = py * ux - px * uy;
            if (along <= 0.0 || along >= length || std::abs(side) + 0.5 * block > kProfileReach)
                continue;
            const double place = along / length, band = centres[0] + (centres[1] - centres[0]) * place;
            double from[3], to[3];
            const bool hasFrom = profileTone(ends[0], side - band + centres[0], block, from);
            const bool hasTo = profileTone(ends[1], side - band + centres[1], block, to);
            if (!hasFrom && !hasTo)
                continue;
            const double f = !hasFrom ? 1.0 : !hasTo ? 0.0 : place;
            ++runs[c];
            for (int ch = 0; ch < 3; ++ch)
                sums[c * 3 + std::size_t(ch)] += (hasFrom ? from[ch] * (1.0 - f) : 0.0) + (hasTo ? to[ch] * f : 0.0);
        }
}

// p / q to the nearest integer, halves away from zero; q > 0.
int divRound(int p, int q) { return p >= 0 ? (2 * p + q) / (2 * q) : -((-2 * p + q) / (2 * q)); }

double gap(const DataStorage::MembraneValues (&tone)[3], std::size_t a, const double (&b)[3])
{
    double sum = 0.0;
    for (int ch = 0; ch < 3; ++ch) {
        const double d = double(tone[ch].data()[a]) - b[ch];
        sum += d * d;
    }
    return sum;
}

} // namespace

void continueToneLines(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, std::uint8_t knownMarker,
                       int width, int height, int block, const std::vector<std::uint8_t>& known,
                       int across, int down, DataStorage::MembraneValues (&tone)[3], std::vector<std::uint8_t>& onLine)
{
    auto knownBlock = [&](int bx, int by) { return known[std::size_t(by) * std::size_t(across) + std::size_t(bx)] != 0; };
    const LumaPlane plane{pixels, pixelStride, mask, knownMarker, width, height};

    // Rim blocks whose known pixels around show one coherent orientation.
    std::vector<RimBlock> rim;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            if (!knownBlock(bx, by))
                continue;
            const bool beside = (bx > 0 && !knownBlock(bx - 1, by)) || (bx + 1 < across && !knownBlock(bx + 1, by))
                                || (by > 0 && !knownBlock(bx, by - 1)) || (by + 1 < down && !knownBlock(bx, by + 1));
            if (!beside)
                continue;
            Tensor plain, sobel, coarse;
            fineTensors(plane, bx, by, block, plain, sobel);
            // A hard edge at a slant steps a pixel at a time and central differences point each
            // step along a row or a column: a stem at 15-20 degrees reads 0.6-0.7, its Sobel
            // gradients 0.85-0.92. On soft grain (clouds, foliage) Sobel gains under 0.1 and would
            // start lines across every stroke there, so only a large gain takes its reading.
            // A soft edge under grain reads 0.6-0.85 either way, its smoothed gradients over a
            // wider window 0.9 and more; grain smoothed may line up as well, so those readings
            // start only the runs whose two ends show one band across them (sameBand()).
            const Tensor* reading = &plain;
            bool soft = false;
            if (!plain.coherent()) {
                if (sobel.coherent() && sobel.coherence() - plain.coherence() >= kLineStepGain) {
                    reading = &sobel;
                } else {
                    coarse = coarseTensor(plane, bx, by, block);
                    if (!coarse.coherent())
                        continue;
                    reading = &coarse;
                    soft = true;
                }
            }
            double gx = 0.0, gy = 0.0;
            reading->axis(gx, gy);
            rim.push_back({bx, by, gx, gy, soft});
        }

    const std::size_t cells = std::size_t(across) * std::size_t(down);
    std::vector<double> sums(cells * 3, 0.0);
    std::vector<std::uint32_t> runs(cells, 0);
    std::vector<std::size_t> path;
    Profile profiles[2];
    double centres[2];
    onLine.assign(cells, 0);
    for (std::size_t i = 0; i < rim.size(); ++i)
        for (std::size_t j = i + 1; j < rim.size(); ++j) {
            const RimBlock& a = rim[i];
            const RimBlock& b = rim[j];
            const int dx = b.x - a.x, dy = b.y - a.y;
            const int n = std::max(std::abs(dx), std::abs(dy));
            if (n < 3)
                continue;
            const double length = std::sqrt(double(dx * dx + dy * dy));
            const double ux = dx / length, uy = dy / length;
            if (std::abs(ux * a.gx + uy * a.gy) > kLineAngleSine || std::abs(ux * b.gx + uy * b.gy) > kLineAngleSine)
                continue;
            path.clear();
            bool through = true;
            for (int k = 1; k < n && through; ++k) {
                const int x = a.x + divRound(k * dx, n), y = a.y + divRound(k * dy, n);
                through = !knownBlock(x, y);
                path.push_back(std::size_t(y) * std::size_t(across) + std::size_t(x));
            }
            if (!through)
                continue;
            const std::size_t ca = std::size_t(a.y) * std::size_t(across) + std::size_t(a.x);
            const std::size_t cb = std::size_t(b.y) * std::size_t(across) + std::size_t(b.x);
            double ends[3], half[3];
            for (int ch = 0; ch < 3; ++ch) {
                ends[ch] = double(tone[ch].data()[cb]);
                const double from = double(tone[ch].data()[ca]);
                half[ch] = from + (ends[ch] - from) * double(n / 2) / double(n);
            }
            const double contrast = gap(tone, path[std::size_t(n / 2 - 1)], half);
            if (contrast < kLineContrast)
                continue;
            if (a.coarse || b.coarse) {
                if (!sameBand(plane, a, b, block, ux, uy, profiles, centres))
                    continue;
                layProfile(profiles, centres, a, b, block, known, across, down, sums, runs);
            } else {
                if (gap(tone, ca, ends) > kLineShare * contrast)
                    continue;
                for (int k = 1; k < n; ++k) {
                    const std::size_t c = path[std::size_t(k - 1)];
                    ++runs[c];
                    for (int ch = 0; ch < 3; ++ch) {
                        const double from = double(tone[ch].data()[ca]);
                        sums[c * 3 + std::size_t(ch)] +=
                            from + (double(tone[ch].data()[cb]) - from) * double(k) / double(n);
                    }
                }
            }
            for (const std::size_t c : path)
                onLine[c] = 1;
        }
    for (std::size_t c = 0; c < cells; ++c) {
        if (!runs[c])
            continue;
        for (int ch = 0; ch < 3; ++ch)
            tone[ch].data()[c] = float(sums[c * 3 + std::size_t(ch)] / double(runs[c]));
    }
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
