#include "restore/engines/core/detail/RimLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kRimStrip = 8;      // known cells this close to the hole vote
const int kBlur = std::getenv("PENTIMORE_RIM_BLUR") ? std::atoi(std::getenv("PENTIMORE_RIM_BLUR")) : 4;         // box radius of the blur before the edges are taken
constexpr int kAngles = 180;      // normal angle bins over pi
constexpr double kStripHalf = 30.0; // half width of the filled strip, in cells
constexpr int kProfileHalf = 20;  // half width of the cross profiles compared at the two ends
constexpr int kEndCells = 4;       // cells along the line each end's colour is the mean of
constexpr double kBeyond = 2.0;    // cells past the rim the line's colour is read (off the rim's blur)

} // namespace

bool rimLineWanted()
{
    const char* v = std::getenv("PENTIMORE_RIM_LINE");
    return v && std::strcmp(v, "1") == 0;
}

RimLineFill fillAlongRimLine(int w, int h, std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& marks,
                             std::uint8_t hole, std::uint8_t blind, std::uint8_t known)
{
    RimLineFill out;
    const std::size_t n = std::size_t(w) * h;
    auto isHole = [&](int x, int y) { return marks[std::size_t(y) * w + x] == hole; };
    auto usable = [&](int x, int y) {
        const std::uint8_t m = marks[std::size_t(y) * w + x];
        return m != hole && m != blind;
    };
    // Chessboard distance to the hole, out to kRimStrip, and the hole's centre.
    std::vector<int> dist(n, 1 << 20);
    double cx = 0, cy = 0;
    long long count = 0;
    std::vector<int> queue;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (isHole(x, y)) {
                dist[std::size_t(y) * w + x] = 0;
                queue.push_back(y * w + x);
                cx += x;
                cy += y;
                ++count;
            }
    if (count == 0)
        return out;
    cx /= double(count);
    cy /= double(count);
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const int i = queue[q], x = i % w, y = i / w, d = dist[std::size_t(i)];
        if (d >= kRimStrip)
            continue;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u < 0 || v < 0 || u >= w || v >= h)
                    continue;
                const std::size_t j = std::size_t(v) * w + u;
                if (dist[j] > d + 1) {
                    dist[j] = d + 1;
                    queue.push_back(int(j));
                }
            }
    }
    // Luminance of the usable cells, blurred (box twice) so that fine texture such as grain
    // drops out and the broad structure's edges stay.
    std::vector<double> L(n, 0.0), wt(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        if (marks[i] != hole && marks[i] != blind) {
            const std::uint8_t* p = &image[i * 3];
            L[i] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            wt[i] = 1.0;
        }
    auto boxPass = [&](std::vector<double>& v, int r) {
        std::vector<double> t(n, 0.0);
        for (int y = 0; y < h; ++y) {
            double acc = 0;
            for (int x = -r; x < w; ++x) {
                if (x + r < w)
                    acc += v[std::size_t(y) * w + x + r];
                if (x - r - 1 >= 0)
                    acc -= v[std::size_t(y) * w + x - r - 1];
                if (x >= 0)
                    t[std::size_t(y) * w + x] = acc;
            }
        }
        for (int x = 0; x < w; ++x) {
            double acc = 0;
            for (int y = -r; y < h; ++y) {
                if (y + r < h)
                    acc += t[std::size_t(y + r) * w + x];
                if (y - r - 1 >= 0)
                    acc -= t[std::size_t(y - r - 1) * w + x];
                if (y >= 0)
                    v[std::size_t(y) * w + x] = acc;
            }
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        boxPass(L, kBlur);
        boxPass(wt, kBlur);
        for (std::size_t i = 0; i < n; ++i)
            L[i] = wt[i] > 0 ? L[i] / wt[i] : 0.0;
        for (std::size_t i = 0; i < n; ++i)
            wt[i] = (marks[i] != hole && marks[i] != blind) ? 1.0 : 0.0;
        for (std::size_t i = 0; i < n; ++i)
            L[i] *= wt[i];
    }
    auto lum = [&](int x, int y) { return L[std::size_t(y) * w + x]; };
    // Votes: per normal angle and offset, separately for the two sides of the hole along the line.
    const double diag = std::hypot(double(w), double(h));
    const int offsets = int(2 * diag) + 3;
    std::vector<double> side[2] = {std::vector<double>(std::size_t(kAngles) * offsets, 0.0),
                                   std::vector<double>(std::size_t(kAngles) * offsets, 0.0)};
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const int d = dist[std::size_t(y) * w + x];
            if (d < 2 || d > kRimStrip)
                continue;
            bool ok = true;
            for (int dy = -1; dy <= 1 && ok; ++dy)
                for (int dx = -1; dx <= 1 && ok; ++dx)
                    ok = usable(x + dx, y + dy);
            if (!ok)
                continue;
            const double gx = (lum(x + 1, y - 1) + 2 * lum(x + 1, y) + lum(x + 1, y + 1)) -
                              (lum(x - 1, y - 1) + 2 * lum(x - 1, y) + lum(x - 1, y + 1));
            const double gy = (lum(x - 1, y + 1) + 2 * lum(x, y + 1) + lum(x + 1, y + 1)) -
                              (lum(x - 1, y - 1) + 2 * lum(x, y - 1) + lum(x + 1, y - 1));
            const double mag = std::hypot(gx, gy);
            if (mag < 4.0)
                continue;
            double phi = std::atan2(gy, gx);
            if (phi < 0)
                phi += M_PI;
            if (phi >= M_PI)
                phi -= M_PI;
            const int a0 = int(phi / M_PI * kAngles);
            for (int da = -2; da <= 2; ++da) {
                const int a = ((a0 + da) % kAngles + kAngles) % kAngles;
                const double ph = (a + 0.5) * M_PI / kAngles;
                const double c = std::cos(ph), s = std::sin(ph);
                const double rho = x * c + y * s;
                const double t = -x * s + y * c, tc = -cx * s + cy * c;
                const int r = int(std::lround(rho + diag));
                for (int dr = -1; dr <= 1; ++dr) {
                    const int rr = r + dr;
                    if (rr < 0 || rr >= offsets)
                        continue;
                    side[t < tc ? 0 : 1][std::size_t(a) * offsets + rr] += mag * (dr == 0 ? 1.0 : 0.5);
                }
            }
        }
    // The line must cross the hole: score by the weaker side, and by how much of the hole the
    // line crosses (a chord close to the rim has support on both sides without crossing).
    double top = 0;
    for (std::size_t k = 0; k < side[0].size(); ++k)
        top = std::max(top, std::min(side[0][k], side[1][k]));
    auto chord = [&](int a, int r) {
        const double ph = (a + 0.5) * M_PI / kAngles, c = std::cos(ph), s = std::sin(ph), rho = r - diag;
        int cells = 0;
        for (double t = -diag; t <= diag; t += 1.0) {
            const int x = int(std::lround(-t * s + rho * c)), y = int(std::lround(t * c + rho * s));
            if (x >= 0 && y >= 0 && x < w && y < h && isHole(x, y))
                ++cells;
        }
        return cells;
    };
    const double diameter = 2.0 * std::sqrt(double(count) / M_PI);
    // How well the blurred cross profiles of a band along the line agree beyond its two ends
    // (correlation, 0 when negative or unknown): a structure that runs across keeps its profile.
    auto profilesAgree = [&](int a, int r) {
        const double ph = (a + 0.5) * M_PI / kAngles, c = std::cos(ph), s = std::sin(ph), rho = r - diag;
        double t0 = 1e30, t1 = -1e30;
        for (int d = -kProfileHalf; d <= kProfileHalf; ++d)
            for (double t = -diag; t <= diag; t += 1.0) {
                const int x = int(std::lround(-t * s + (rho + d) * c)), y = int(std::lround(t * c + (rho + d) * s));
                if (x >= 0 && y >= 0 && x < w && y < h && isHole(x, y)) {
                    t0 = std::min(t0, t);
                    t1 = std::max(t1, t);
                }
            }
        if (t0 > t1)
            return 0.0;
        double pa[2 * kProfileHalf + 1], pb[2 * kProfileHalf + 1];
        for (int d = -kProfileHalf; d <= kProfileHalf; ++d) {
            const double ta = t0 - kBeyond - 1, tb = t1 + kBeyond + 1;
            const int xa = int(std::lround(-ta * s + (rho + d) * c)), ya = int(std::lround(ta * c + (rho + d) * s));
            const int xb = int(std::lround(-tb * s + (rho + d) * c)), yb = int(std::lround(tb * c + (rho + d) * s));
            if (xa < 0 || ya < 0 || xa >= w || ya >= h || xb < 0 || yb < 0 || xb >= w || yb >= h || !usable(xa, ya) ||
                !usable(xb, yb))
                return 0.0;
            pa[d + kProfileHalf] = lum(xa, ya);
            pb[d + kProfileHalf] = lum(xb, yb);
        }
        constexpr int m = 2 * kProfileHalf + 1;
        double ma = 0, mb = 0;
        for (int i = 0; i < m; ++i) {
            ma += pa[i] / m;
            mb += pb[i] / m;
        }
        double ab = 0, aa = 0, bb = 0;
        for (int i = 0; i < m; ++i) {
            ab += (pa[i] - ma) * (pb[i] - mb);
            aa += (pa[i] - ma) * (pa[i] - ma);
            bb += (pb[i] - mb) * (pb[i] - mb);
        }
        return aa > 0 && bb > 0 ? std::max(0.0, ab / std::sqrt(aa * bb)) : 0.0;
    };
    int bestA = -1, bestR = -1;
    double best = 0;
    for (int a = 0; a < kAngles; ++a)
        for (int r = 0; r < offsets; ++r) {
            const std::size_t k = std::size_t(a) * offsets + r;
            double s = std::min(side[0][k], side[1][k]);
            if (s <= 0.0 || s < 0.2 * top)
                continue;
            s *= std::min(1.0, chord(a, r) / diameter);
            if (s <= best)
                continue;
            s *= profilesAgree(a, r);
            if (s > best) {
                best = s;
                bestA = a;
                bestR = r;
            }
        }
    // Prototype: a line given by hand (normal angle in degrees, offset), to try the fill alone.
    if (const char* force = std::getenv("PENTIMORE_RIM_FORCE")) {
        double deg = 0, off = 0;
        if (std::sscanf(force, "%lf,%lf", &deg, &off) == 2) {
            bestA = std::clamp(int(deg / 180.0 * kAngles), 0, kAngles - 1);
            bestR = int(std::lround(off + diag));
        }
    }
    if (bestA < 0)
        return out;
    out.found = true;
    out.angle = (bestA + 0.5) * M_PI / kAngles;
    out.offset = bestR - diag;
    out.score = best;
    const double c = std::cos(out.angle), s = std::sin(out.angle);
    // Direction along the line (-s, c); normal (c, s).
    auto cellAt = [&](double t, double d, int& x, int& y) {
        x = int(std::lround(-t * s + (out.offset + d) * c));
        y = int(std::lround(t * c + (out.offset + d) * s));
        return x >= 0 && y >= 0 && x < w && y < h;
    };
    const std::vector<std::uint8_t> before = image;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!isHole(x, y))
                continue;
            const double d = x * c + y * s - out.offset;
            if (std::fabs(d) > kStripHalf)
                continue;
            const double t = -x * s + y * c;
            // The known cells along the line at this offset beyond each end of the hole.
            double ends[2] = {0, 0};
            int ex[2] = {-1, -1}, ey[2] = {-1, -1};
            for (int e = 0; e < 2; ++e) {
                const double step = e == 0 ? -0.5 : 0.5;
                double tt = t;
                int u = x, v = y;
                while (cellAt(tt, d, u, v) && isHole(u, v))
                    tt += step;
                tt += step * 2 * kBeyond;
                if (cellAt(tt, d, u, v) && usable(u, v)) {
                    ends[e] = tt;
                    ex[e] = u;
                    ey[e] = v;
                }
            }
            const bool a = ex[0] >= 0, b = ex[1] >= 0;
            if (!a && !b)
                continue;
            double wb = a && b ? (t - ends[0]) / (ends[1] - ends[0]) : b ? 1.0 : 0.0;
            wb = std::clamp(wb, 0.0, 1.0);
            const std::size_t j = std::size_t(y) * w + x;
            // Each end's colour: the mean of a few usable cells on, away from the hole.
            double mean[2][3] = {{0, 0, 0}, {0, 0, 0}};
            for (int e = 0; e < 2; ++e) {
                if (ex[e] < 0)
                    continue;
                int m = 0;
                for (int i = 0; i < kEndCells; ++i) {
                    int u = 0, v = 0;
                    if (!cellAt(ends[e] + (e == 0 ? -i : i), d, u, v) || !usable(u, v))
                        break;
                    for (int k = 0; k < 3; ++k)
                        mean[e][k] += before[(std::size_t(v) * w + u) * 3 + k];
                    ++m;
                }
                for (int k = 0; k < 3; ++k)
                    mean[e][k] /= m;
            }
            for (int k = 0; k < 3; ++k)
                image[j * 3 + k] = std::uint8_t(std::lround((1 - wb) * mean[0][k] + wb * mean[1][k]));
            const int near = wb < 0.5 ? 0 : 1;
            out.copies.emplace_back(int(j), ey[near] * w + ex[near]);
        }
    for (const auto& cp : out.copies)
        marks[std::size_t(cp.first)] = known;
    return out;
}

} // namespace DataStorage
} // namespace Orvex
