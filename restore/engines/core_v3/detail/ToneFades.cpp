#include "restore/engines/core_v3/detail/ToneFades.h"

#include "restore/shared/GridParts.h"
#include "restore/shared/RestoreLog.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

using Tones = DataStorage::MembraneValues[3];

struct Blocks
{
    const std::vector<std::uint32_t>& counts;
    int across, down;
    std::uint32_t solid; // known pixels of a solid block

    std::size_t at(int bx, int by) const { return std::size_t(by) * std::size_t(across) + std::size_t(bx); }
    bool inside(int bx, int by) const { return bx >= 0 && by >= 0 && bx < across && by < down; }
    bool hole(int bx, int by) const { return counts[at(bx, by)] == 0; }
    bool isSolid(int bx, int by) const { return inside(bx, by) && counts[at(bx, by)] >= solid; }
};

struct Hole
{
    std::vector<std::size_t> cells;
    int x0, y0, x1, y1; // bounds, inclusive
};

// The hole blocks joined side to side or corner to corner.
std::vector<Hole> holes(const Blocks& b)
{
    std::vector<Hole> out;
    const auto hole = [&](std::size_t c) { return b.counts[c] == 0; };
    DataStorage::forEachGridPart(b.across, IRect(0, 0, b.across, b.down), hole, [&](const std::vector<std::size_t>& cells) {
        Hole h;
        h.cells = cells;
        h.x0 = h.y0 = std::numeric_limits<int>::max();
        h.x1 = h.y1 = -1;
        for (std::size_t c : cells) {
            const int x = int(c % std::size_t(b.across)), y = int(c / std::size_t(b.across));
            h.x0 = std::min(h.x0, x);
            h.x1 = std::max(h.x1, x);
            h.y0 = std::min(h.y0, y);
            h.y1 = std::max(h.y1, y);
        }
        out.push_back(std::move(h));
    });
    return out;
}

double luma(const Tones& tone, std::size_t c)
{
    return (double(tone[0].data()[c]) + double(tone[1].data()[c]) + double(tone[2].data()[c])) / 3.0;
}

// How far the solid blocks' tone steps within kFadeRing of the hole run one way (0..1, the
// coherence of their structure tensor), and the way across them.
double rimCourse(const Blocks& b, const Hole& h, const Tones& tone, double& gx, double& gy)
{
    double jxx = 0.0, jyy = 0.0, jxy = 0.0;
    for (int y = std::max(h.y0 - kFadeRing, 0); y <= std::min(h.y1 + kFadeRing, b.down - 1); ++y)
        for (int x = std::max(h.x0 - kFadeRing, 0); x <= std::min(h.x1 + kFadeRing, b.across - 1); ++x) {
            if (!b.isSolid(x, y) || !b.isSolid(x - 1, y) || !b.isSolid(x + 1, y) || !b.isSolid(x, y - 1)
                || !b.isSolid(x, y + 1))
                continue;
            const double dx = 0.5 * (luma(tone, b.at(x + 1, y)) - luma(tone, b.at(x - 1, y)));
            const double dy = 0.5 * (luma(tone, b.at(x, y + 1)) - luma(tone, b.at(x, y - 1)));
            jxx += dx * dx;
            jyy += dy * dy;
            jxy += dx * dy;
        }
    const double sum = jxx + jyy;
    if (sum <= 0.0)
        return 0.0;
    const double angle = 0.5 * std::atan2(2.0 * jxy, jxx - jyy);
    gx = std::cos(angle);
    gy = std::sin(angle);
    return std::sqrt((jxx - jyy) * (jxx - jyy) + 4.0 * jxy * jxy) / sum;
}

// The tone at (px, py), in blocks, between the centres of the four solid blocks around it;
// false unless all four are.
bool between(const Blocks& b, const Tones& tone, double px, double py, double (&out)[3])
{
    const double u = px - 0.5, v = py - 0.5;
    const int x = int(std::floor(u)), y = int(std::floor(v));
    if (!b.isSolid(x, y) || !b.isSolid(x + 1, y) || !b.isSolid(x, y + 1) || !b.isSolid(x + 1, y + 1))
        return false;
    const double fx = u - x, fy = v - y;
    for (int ch = 0; ch < 3; ++ch) {
        const float* t = tone[ch].data();
        const double top = (1.0 - fx) * t[b.at(x, y)] + fx * t[b.at(x + 1, y)];
        const double bottom = (1.0 - fx) * t[b.at(x, y + 1)] + fx * t[b.at(x + 1, y + 1)];
        out[ch] = (1.0 - fy) * top + fy * bottom;
    }
    return true;
}

// Where the ray from block (bx, by) along (ux, uy) leaves the hole: the tone a little beyond the
// rim, between the solid blocks there (a slanted ray seldom meets a block's centre), else that
// of the first known block; its distance in blocks. False past the edge.
bool rayEnd(const Blocks& b, const Tones& tone, int bx, int by, double ux, double uy, double (&end)[3],
            double& distance)
{
    const double cx = bx + 0.5, cy = by + 0.5;
    for (int k = 1;; ++k) {
        const int x = int(std::floor(cx + k * ux)), y = int(std::floor(cy + k * uy));
        if (!b.inside(x, y))
            return false;
        if (b.hole(x, y))
            continue;
        for (int half = 2 * k; half <= 2 * (k + kFadeRing); ++half) {
            distance = 0.5 * half;
            if (between(b, tone, cx + distance * ux, cy + distance * uy, end))
                return true;
        }
        for (int ch = 0; ch < 3; ++ch)
            end[ch] = tone[ch].data()[b.at(x, y)];
        distance = k;
        return true;
    }
}

// How far the hole reaches from block (bx, by) along (ux, uy) and back, in blocks; 0 past the edge.
int reach(const Blocks& b, int bx, int by, double ux, double uy)
{
    int sum = 0;
    for (double sign : {-1.0, 1.0})
        for (int k = 1;; ++k) {
            const int x = int(std::floor(bx + 0.5 + sign * k * ux)), y = int(std::floor(by + 0.5 + sign * k * uy));
            if (!b.inside(x, y))
                return 0;
            if (!b.hole(x, y)) {
                sum += k;
                break;
            }
        }
    return sum;
}

// Block c of the hole takes the tone between the ends of its level line, the more, the better
// they agree against how far that tone lies from the membrane's, and the less, the further the
// hole reaches along the line than across it; returns how well the ends agree, times those shares.
double layLevelLine(const Blocks& b, std::size_t c, double lx, double ly, double say, Tones& tone)
{
    const int bx = int(c % std::size_t(b.across)), by = int(c / std::size_t(b.across));
    double a[3], e[3], da = 0.0, de = 0.0;
    if (!rayEnd(b, tone, bx, by, -lx, -ly, a, da) || !rayEnd(b, tone, bx, by, lx, ly, e, de))
        return 0.0;
    const int across = reach(b, bx, by, ly, -lx), along = reach(b, bx, by, lx, ly);
    say *= along > 0 ? std::min(kFadeAspect * double(across) / double(along), 1.0) : 0.0;
    if (!(say > 0.0))
        return 0.0;
    const double t = da / (da + de);
    double line[3], dev = 0.0, gap = 0.0;
    for (int ch = 0; ch < 3; ++ch) {
        line[ch] = a[ch] + (e[ch] - a[ch]) * t;
        const double d = line[ch] - double(tone[ch].data()[c]);
        dev += d * d;
        gap += (e[ch] - a[ch]) * (e[ch] - a[ch]);
    }
    const double w = say * (dev > 0.0 ? dev / (dev + gap / kFadeShare) : 1.0);
    for (int ch = 0; ch < 3; ++ch) {
        float& v = tone[ch].data()[c];
        v = float(double(v) + w * (line[ch] - double(v)));
    }
    return say * kFadeAgree / (kFadeAgree + gap);
}

} // namespace

void continueToneFades(const std::vector<std::uint32_t>& counts, int block, int across, int down,
                       const std::vector<std::uint8_t>& onLine, DataStorage::MembraneValues (&tone)[3],
                       std::vector<float>& sure)
{
    sure.assign(counts.size(), 0.0f);
    const Blocks b{counts, across, down, std::uint32_t(std::ceil(kSolidShare * block * block))};
    for (const Hole& h : holes(b)) {
        double gx = 0.0, gy = 0.0;
        const double coherence = rimCourse(b, h, tone, gx, gy);
        const double say = std::clamp((coherence - kFadeCoherence) / (kFadeWhole - kFadeCoherence), 0.0, 1.0);
        qCDebug(lcRestore, "ToneFades: hole of %d blocks, coherence %.3f", int(h.cells.size()), coherence);
        if (say <= 0.0)
            continue;
        for (std::size_t c : h.cells)
            if (!onLine[c])
                sure[c] = float(layLevelLine(b, c, -gy, gx, say, tone));
    }
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
