#include "restore/engines/core_v3/detail/BandProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

// The bin of a signed distance, or -1 beyond the reach.
int binOf(double s)
{
    const double i = std::floor(s / kProfileBin + 0.5) + kProfileReach / kProfileBin;
    return i >= 0.0 && i < Profile::kBins ? int(i) : -1;
}

// The line runs through (ox, oy) along (ux, uy); its normal is (-uy, ux).
Profile profileAcross(const LumaPlane& plane, int bx, int by, int block, double ox, double oy, double ux, double uy)
{
    Profile p;
    const Window w(plane, bx, by, block, kProfileWindow);
    for (int y = w.y0; y < w.y1; ++y)
        for (int x = w.x0; x < w.x1; ++x) {
            if (!plane.known(x, y))
                continue;
            const int i = binOf((y + 0.5 - oy) * ux - (x + 0.5 - ox) * uy);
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
} // namespace

bool sameBand(const LumaPlane& plane, int ax, int ay, int bx, int by, int block, double ux, double uy,
              Profile (&ends)[2], double (&centres)[2])
{
    const double ox = (ax + 0.5) * block, oy = (ay + 0.5) * block;
    ends[0] = profileAcross(plane, ax, ay, block, ox, oy, ux, uy);
    ends[1] = profileAcross(plane, bx, by, block, ox, oy, ux, uy);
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

namespace {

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

} // namespace

// Lays a band's profiles along its run from a to b: every hole block between the ends within the
// profiles' reach of the line takes their tone over the block's width across the line, from a's
// to b's by its place along the run, each profile moved so that the band runs straight from its
// place at one end to its place at the other. The tones of the rim blocks, each the mean of what
// of it is known, differ where the band's edges are soft; the profiles hold its cross-section.
void layProfile(const Profile (&ends)[2], const double (&centres)[2], int ax, int ay, int bx, int by, int block,
                const std::vector<std::uint8_t>& known, int across, int down, std::vector<double>& sums,
                std::vector<std::uint32_t>& runs)
{
    const double ox = (ax + 0.5) * block, oy = (ay + 0.5) * block;
    const double dx = double(bx - ax) * block, dy = double(by - ay) * block;
    const double length = std::sqrt(dx * dx + dy * dy), ux = dx / length, uy = dy / length;
    const int reach = kProfileReach / block + 1;
    for (int cy = std::max(std::min(ay, by) - reach, 0); cy <= std::min(std::max(ay, by) + reach, down - 1); ++cy)
        for (int cx = std::max(std::min(ax, bx) - reach, 0); cx <= std::min(std::max(ax, bx) + reach, across - 1);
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

} // namespace ns_Pentimore_v3
} // namespace Orvex
