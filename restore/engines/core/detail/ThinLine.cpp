#include "restore/engines/core/detail/ThinLine.h"

#include "restore/shared/ClaimedPieces.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr double kScales[] = {1.5, 2.5, 4.0, 6.5, 10.0, 15.0}; // ridge half widths looked for, cells
constexpr int kReach = 56;        // cells off the rim a crossing is read within
constexpr double kSupport = 0.9;  // least share of usable cells under a smoothing kernel
constexpr double kElongated = 3.0; // a ridge's curvature across it over that along it
constexpr double kLeastRidge = 8.0; // scale-normalised curvature: some 17 levels of contrast
constexpr double kLeastContrast = 14.0; // the centre over its two sides, luminance levels
// A broad soft band is a structure line's or a grain's: as broad as this (half width, cells) it
// is taken only standing out as strongly as a stem does from a soft ground.
constexpr double kBroad = 10.0, kLeastBroadContrast = 60.0;
constexpr double kSidesAgree = 0.6; // the sides differ by at most this share of the contrast
constexpr int kLeastCells = 12;
constexpr double kLeastLength = 10.0; // cells along the ridge, radially at least kLeastRun
constexpr double kLeastRun = 8.0;
constexpr double kAspect = 1.8;     // spread of a crossing's cells along its axis over across it
constexpr int kMostCrossings = 6;   // more crossings than this are texture, not structures
constexpr double kWidthRatio = 1.6; // two ends of one structure: widths,
constexpr double kColourApart = 120.0; // colours (RGB distance)
constexpr double kAngleApart = 30.0;  // and each direction against the chord (degrees)
constexpr double kLoose = 1.5;      // the loose limits over these
constexpr double kBundleGap = 3.0;  // cells between two readings of one structure at the rim
constexpr double kHoleShare = 0.8;  // of the chord's cells in the hole
constexpr double kBack = 3.0;       // cells beyond the rim a copy starts from (off its blur)
constexpr int kTileMost = 48;       // the known stretch of the stalk a strip repeats
constexpr int kTileLeast = 4;
constexpr std::size_t kCrestSteps = 6; // traced points the path's end is put on the crest by
constexpr double kSeam = 8.0;       // cells over which the two ends' copies meet
// An end's stretch this much rougher than the other's (its cross-section off its own median, in
// luminance levels: kRougher times and kRoughLeast more) is copied once at most; repeated, its
// bumps would line the strip in a row.
constexpr double kRougher = 1.5, kRoughLeast = 2.0;
constexpr int kTraceSmooth = 4; // steps either side a traced centre point is averaged over
// A stalk's tone drifts along its length and each end's stretch brings its own: the tone of a
// stretch is its mean over this many traced points either side, at the same offset across.
constexpr int kToneReach = 6;
// The strip's half width: the structure's times kStripWidth, and kStripMargin cells more.
constexpr double kStripWidth = 1.5, kStripMargin = 2.0;
// A seed narrows into its filament within kTaperLength times the difference of their half widths.
constexpr double kTaperLength = 4.0;

// Rows [0, h) of a box in bands on the job pool: every cell below is worked out from values
// that no other row of the same pass writes, in a fixed order, so any split gives the same bytes.
template <typename F>
void forRows(int h, F&& f)
{
    forClaimedPieces(0u, unsigned(std::max(0, h)), 8u, [&](unsigned from, unsigned to) {
        for (int y = int(from); y < int(to); ++y)
            f(y);
    });
}

struct Box
{
    int x0, y0, x1, y1; // inclusive
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};

// The cells of a box whose smoothed values are read, by blocks of kBlock columns of each row.
constexpr int kBlock = 64;
struct Needed
{
    int blocks = 0;                // a row's
    std::vector<std::uint8_t> row; // per row and block: 1 where a cell is read
    std::vector<int> below;        // per row and block: rows above the row that read it
    bool at(int y, int k) const { return row[std::size_t(y) * blocks + k] != 0; }
    // Whether any row from y0 to y1 (clipped to the box) reads block k.
    bool within(int y0, int y1, int k, int h) const
    {
        y0 = std::max(0, y0);
        y1 = std::min(h - 1, y1);
        return below[std::size_t(y1 + 1) * blocks + k] - below[std::size_t(y0) * blocks + k] > 0;
    }
};

// The zone cells and their eight neighbours: what the ridge reading takes of every scale.
Needed zoneAndNeighbours(const std::vector<std::uint8_t>& zone, int bw, int bh)
{
    Needed n;
    n.blocks = (bw + kBlock - 1) / kBlock;
    n.row.assign(std::size_t(bh) * n.blocks, 0);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            if (zone[std::size_t(y) * bw + x])
                for (int v = std::max(0, y - 1); v <= std::min(bh - 1, y + 1); ++v) {
                    n.row[std::size_t(v) * n.blocks + std::max(0, x - 1) / kBlock] = 1;
                    n.row[std::size_t(v) * n.blocks + std::min(bw - 1, x + 1) / kBlock] = 1;
                }
    n.below.assign(std::size_t(bh + 1) * n.blocks, 0);
    for (int y = 0; y < bh; ++y)
        for (int k = 0; k < n.blocks; ++k)
            n.below[std::size_t(y + 1) * n.blocks + k] =
                n.below[std::size_t(y) * n.blocks + k] + n.row[std::size_t(y) * n.blocks + k];
    return n;
}

// Separable Gaussian of a box's values, zero outside the box; with `need`, only over the blocks it
// reads (0 elsewhere), the rows' pass over the blocks those read in turn.
std::vector<double> gaussian(const std::vector<double>& v, const Box& b, double sigma, const Needed* need)
{
    const int r = int(std::ceil(3 * sigma)), bw = b.w(), bh = b.h();
    std::vector<double> k(std::size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[std::size_t(i + r)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& x : k)
        x /= sum;
    // Each cell sums its taps from the lowest offset up, starting from 0, as a loop over its own
    // taps would; taken tap by tap over a whole row, the sums run along contiguous cells.
    std::vector<double> t(v.size(), 0.0), out(v.size(), 0.0);
    const int blocks = (bw + kBlock - 1) / kBlock;
    forRows(bh, [&](int y) {
        const double* in = v.data() + std::size_t(y) * bw;
        double* row = t.data() + std::size_t(y) * bw;
        for (int c = 0; c < blocks; ++c) {
            if (need && !need->within(y - r, y + r, c, bh))
                continue;
            const int c0 = c * kBlock, c1 = std::min(bw, c0 + kBlock) - 1;
            for (int i = -r; i <= r; ++i) {
                const double ki = k[std::size_t(i + r)];
                for (int x = std::max(c0, -i); x <= std::min(c1, bw - 1 - i); ++x)
                    row[x] += ki * in[x + i];
            }
        }
    });
    forRows(bh, [&](int y) {
        double* row = out.data() + std::size_t(y) * bw;
        for (int c = 0; c < blocks; ++c) {
            if (need && !need->at(y, c))
                continue;
            const int c0 = c * kBlock, c1 = std::min(bw, c0 + kBlock);
            for (int i = std::max(-r, -y); i <= std::min(r, bh - 1 - y); ++i) {
                const double ki = k[std::size_t(i + r)];
                const double* in = t.data() + std::size_t(y + i) * bw;
                for (int x = c0; x < c1; ++x)
                    row[x] += ki * in[x];
            }
        }
    });
    return out;
}

// The luminance smoothed over usable cells only, and the share of usable cells under the kernel.
struct Smoothed
{
    std::vector<double> value, support;
};

Smoothed smoothed(const std::vector<double>& lum, const std::vector<double>& usable, const Box& b, double sigma,
                  const Needed* need)
{
    const std::size_t bw = std::size_t(b.w());
    std::vector<double> weighted(lum.size());
    forRows(b.h(), [&](int y) {
        for (std::size_t i = std::size_t(y) * bw; i < std::size_t(y + 1) * bw; ++i)
            weighted[i] = lum[i] * usable[i];
    });
    Smoothed s{gaussian(weighted, b, sigma, need), gaussian(usable, b, sigma, need)};
    forRows(b.h(), [&](int y) {
        for (std::size_t i = std::size_t(y) * bw; i < std::size_t(y + 1) * bw; ++i)
            s.value[i] = s.support[i] > 1e-9 ? s.value[i] / s.support[i] : 0.0;
    });
    return s;
}

// A cell on a ridge: the scale it is strongest at, across-direction and sign.
struct Ridge
{
    int scale = -1;
    double strength = 0, nx = 0, ny = 0;
    bool bright = true;
    double contrast = 0;
};

// Chamfer distance off the hole, up to the reach; the hole's bounding box (empty: no hole).
Box holeDistance(int w, int h, const std::vector<std::uint8_t>& marks, std::uint8_t hole, std::vector<int>& dist)
{
    dist.assign(std::size_t(w) * h, 1 << 20);
    std::vector<int> queue;
    Box hb{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (marks[std::size_t(y) * w + x] == hole) {
                dist[std::size_t(y) * w + x] = 0;
                queue.push_back(y * w + x);
                hb = {std::min(hb.x0, x), std::min(hb.y0, y), std::max(hb.x1, x), std::max(hb.y1, y)};
            }
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const int i = queue[q], x = i % w, y = i / w, d = dist[std::size_t(i)];
        if (d >= kReach)
            continue;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u < 0 || v < 0 || u >= w || v >= h || dist[std::size_t(v) * w + u] <= d + 1)
                    continue;
                dist[std::size_t(v) * w + u] = d + 1;
                queue.push_back(v * w + u);
            }
    }
    return hb;
}

// Each zone cell's strongest ridge over the scales (scale-normalised Hessian); levels gets the
// luminance smoothed at every scale.
std::vector<Ridge> strongestRidges(const std::vector<double>& lum, const std::vector<double>& usable, const Box& b,
                                   const std::vector<std::uint8_t>& zone, std::vector<Smoothed>& levels)
{
    const int bw = b.w(), bh = b.h();
    std::vector<Ridge> ridge(lum.size());
    // The finest scale is read beside the ridges too (keepStandingOut): all of it.
    const Needed need = zoneAndNeighbours(zone, bw, bh);
    for (std::size_t k = 0; k < std::size(kScales); ++k)
        levels.push_back(smoothed(lum, usable, b, kScales[k], k == 0 ? nullptr : &need));
    // A cell's scales in order, as one scale after the other over all cells would take them.
    forRows(bh, [&](int y) {
        if (y < 1 || y + 1 >= bh)
            return;
        for (int x = 1; x + 1 < bw; ++x)
            for (std::size_t k = 0; k < std::size(kScales); ++k) {
                const double sigma = kScales[k];
                const Smoothed& s = levels[k];
                const std::size_t j = std::size_t(y) * bw + x;
                if (!zone[j] || s.support[j] < kSupport)
                    continue;
                const double* v = &s.value[j];
                const double xx = v[1] - 2 * v[0] + v[-1], yy = v[bw] - 2 * v[0] + v[-bw];
                const double xy = 0.25 * (v[bw + 1] - v[bw - 1] - v[-bw + 1] + v[-bw - 1]);
                const double mid = 0.5 * (xx + yy), root = std::sqrt(0.25 * (xx - yy) * (xx - yy) + xy * xy);
                const double l1 = std::fabs(mid + root) >= std::fabs(mid - root) ? mid + root : mid - root;
                const double l2 = 2 * mid - l1;
                if (std::fabs(l1) < kElongated * std::fabs(l2))
                    continue;
                const double strength = sigma * sigma * std::fabs(l1);
                if (strength < kLeastRidge || strength <= ridge[j].strength)
                    continue;
                // The across direction: the eigenvector of l1.
                double ex = xy, ey = l1 - xx;
                if (std::fabs(ex) + std::fabs(ey) < 1e-12) {
                    ex = l1 - yy;
                    ey = xy;
                }
                if (std::fabs(ex) + std::fabs(ey) < 1e-12) {
                    ex = std::fabs(xx) >= std::fabs(yy) ? 1 : 0;
                    ey = 1 - ex;
                }
                const double len = std::hypot(ex, ey);
                ridge[j] = {int(k), strength, ex / len, ey / len, l1 < 0};
            }
    });
    return ridge;
}

// Keeps the ridges whose profile stands out of both its sides alike, with their contrast.
void keepStandingOut(std::vector<Ridge>& ridge, const Smoothed& fine, int bw, int bh)
{
    auto fineAt = [&](double x, double y, double& v) {
        const int u = int(std::lround(x)), t = int(std::lround(y));
        if (u < 0 || t < 0 || u >= bw || t >= bh || fine.support[std::size_t(t) * bw + u] < kSupport)
            return false;
        v = fine.value[std::size_t(t) * bw + u];
        return true;
    };
    forRows(bh, [&](int y) {
        for (int x = 0; x < bw; ++x) {
            Ridge& r = ridge[std::size_t(y) * bw + x];
            if (r.scale < 0)
                continue;
            const double off = 2 * kScales[r.scale] + 2;
            double c = 0, lo = 0, hi = 0;
            bool ok = fineAt(x, y, c) && fineAt(x - off * r.nx, y - off * r.ny, lo) &&
                      fineAt(x + off * r.nx, y + off * r.ny, hi);
            const double contrast = (r.bright ? 1 : -1) * (c - 0.5 * (lo + hi));
            ok = ok && contrast >= kLeastContrast && std::fabs(lo - hi) <= kSidesAgree * contrast;
            if (!ok)
                r.scale = -1;
            r.contrast = contrast;
        }
    });
}

// The connected ridge cells of one sign and near scales from j0 on, labelled.
std::vector<int> ridgePiece(const std::vector<Ridge>& ridge, std::vector<int>& label, std::size_t j0, int bw, int bh)
{
    std::vector<int> cells{int(j0)};
    label[j0] = int(j0);
    for (std::size_t q = 0; q < cells.size(); ++q) {
        const int j = cells[q], x = j % bw, y = j / bw;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u < 0 || v < 0 || u >= bw || v >= bh)
                    continue;
                const std::size_t k = std::size_t(v) * bw + u;
                if (label[k] >= 0 || ridge[k].scale < 0 || ridge[k].bright != ridge[j0].bright ||
                    std::abs(ridge[k].scale - ridge[std::size_t(j)].scale) > 1)
                    continue;
                label[k] = int(j0);
                cells.push_back(int(k));
            }
    }
    return cells;
}

// What a crossing is read from: the box, the distance off the hole and the cells.
struct Field
{
    int w;
    Box b;
    const std::vector<int>& dist;
    const std::vector<std::uint8_t>& image;
    const std::vector<std::uint8_t>& marks;
    std::uint8_t hole;
    int distAt(int j) const { return dist[std::size_t(j / b.w() + b.y0) * w + j % b.w() + b.x0]; }
};

// A bent structure turns along the piece, so its direction at the rim (u, into the hole, and a
// point p on it) is read on the centres of the piece's three quarters nearest the rim: a parabola
// through them, its tangent at the nearest. False when a quarter holds no cell.
bool rimDirection(const Field& f, const std::vector<int>& cells, int dMin, int dMax, double& px, double& py,
                  double& ux, double& uy)
{
    const int bw = f.b.w();
    const double span = dMax - dMin;
    double band[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int j : cells) {
        const int q = int(4 * (f.distAt(j) - dMin) / std::max(1.0, span));
        if (q < 3) {
            band[q][0] += j % bw;
            band[q][1] += j / bw;
            band[q][2] += 1;
        }
    }
    if (band[0][2] <= 0 || band[1][2] <= 0 || band[2][2] <= 0)
        return false;
    double c[3][2];
    for (int q = 0; q < 3; ++q) {
        c[q][0] = band[q][0] / band[q][2];
        c[q][1] = band[q][1] / band[q][2];
    }
    px = c[0][0];
    py = c[0][1];
    const double vx = 3 * c[0][0] - 4 * c[1][0] + c[2][0], vy = 3 * c[0][1] - 4 * c[1][1] + c[2][1];
    const double vl = std::hypot(vx, vy);
    if (vl > 1e-9 && (vx * ux + vy * uy) / vl > 0.5) {
        ux = vx / vl;
        uy = vy / vl;
    }
    return true;
}

// The crossing a piece of ridge makes with the rim, when it is one: long and narrow, running up
// to the rim from well off it, its axis meeting the hole close by.
bool crossingOf(const Field& f, const std::vector<Ridge>& ridge, const std::vector<int>& cells, ThinCrossing& c)
{
    const int bw = f.b.w(), bh = f.b.h();
    double mx = 0, my = 0, md = 0, half = 0, contrast = 0, colour[3] = {0, 0, 0};
    int dMin = 1 << 20;
    for (int j : cells) {
        const int x = j % bw, y = j / bw;
        const std::size_t i = std::size_t(y + f.b.y0) * f.w + x + f.b.x0;
        mx += x;
        my += y;
        md += f.dist[i];
        dMin = std::min(dMin, f.dist[i]);
        half += kScales[ridge[std::size_t(j)].scale];
        contrast += ridge[std::size_t(j)].contrast;
        for (int k = 0; k < 3; ++k)
            colour[k] += f.image[i * 3 + k];
    }
    const double m = double(cells.size());
    mx /= m;
    my /= m;
    md /= m;
    half /= m;
    contrast /= m;
    double sxx = 0, syy = 0, sxy = 0;
    for (int j : cells) {
        const double dx = j % bw - mx, dy = j / bw - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const double mid = 0.5 * (sxx + syy) / m,
                 root = std::sqrt(0.25 * (sxx - syy) * (sxx - syy) / (m * m) + sxy * sxy / (m * m));
    const double along = mid + root, across = std::max(1e-9, mid - root);
    double ax = sxy / m, ay = along - sxx / m;
    if (std::fabs(ax) + std::fabs(ay) < 1e-12) {
        ax = sxx >= syy ? 1 : 0;
        ay = 1 - ax;
    }
    const double al = std::hypot(ax, ay);
    ax /= al;
    ay /= al;
    // Extent along the axis, and how the distance off the rim runs along it.
    double tMin = 1e30, tMax = -1e30, slope = 0;
    int dMax = 0;
    for (int j : cells) {
        const double t = (j % bw - mx) * ax + (j / bw - my) * ay;
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
        const int d = f.distAt(j);
        dMax = std::max(dMax, d);
        slope += t * (d - md);
    }
    const double length = tMax - tMin;
    if (length < kLeastLength || std::sqrt(along / across) < kAspect || dMax - dMin < kLeastRun ||
        dMin > 2 * half + 3 || length < 2 * 2 * half)
        return false;
    // Into the hole: the way the distance falls.
    double ux = slope > 0 ? -ax : ax, uy = slope > 0 ? -ay : ay;
    double px = 0, py = 0;
    if (!rimDirection(f, cells, dMin, dMax, px, py, ux, uy)) {
        const double start = slope > 0 ? tMin : -tMax;
        px = mx + ux * (-start);
        py = my + uy * (-start);
    }
    bool hit = false;
    for (double s = 0; s <= 4 * half + 12 && !hit; s += 0.5) {
        const int u = int(std::lround(px + ux * s)), v = int(std::lround(py + uy * s));
        if (u < 0 || v < 0 || u >= bw || v >= bh)
            break;
        if (f.marks[std::size_t(v + f.b.y0) * f.w + u + f.b.x0] == f.hole) {
            px = u;
            py = v;
            hit = true;
        }
    }
    if (!hit || (half > kBroad && contrast < kLeastBroadContrast))
        return false;
    c.x = px + f.b.x0;
    c.y = py + f.b.y0;
    c.ux = ux;
    c.uy = uy;
    c.half = half;
    c.contrast = contrast;
    for (int k = 0; k < 3; ++k)
        c.colour[k] = colour[k] / m;
    c.bright = ridge[std::size_t(cells[0])].bright;
    return true;
}

} // namespace

std::vector<ThinCrossing> findThinCrossings(int w, int h, const std::vector<std::uint8_t>& image,
                                            const std::vector<std::uint8_t>& marks, std::uint8_t hole,
                                            std::uint8_t blind)
{
    std::vector<ThinCrossing> out;
    std::vector<int> dist;
    const Box hb = holeDistance(w, h, marks, hole, dist);
    if (hb.x1 < hb.x0)
        return out;
    const int grow = kReach + int(std::ceil(3 * kScales[std::size(kScales) - 1])) + 2;
    const Box b{std::max(0, hb.x0 - grow), std::max(0, hb.y0 - grow), std::min(w - 1, hb.x1 + grow),
                std::min(h - 1, hb.y1 + grow)};
    const int bw = b.w(), bh = b.h();
    std::vector<double> lum(std::size_t(bw) * bh), usable(lum.size());
    std::vector<std::uint8_t> zone(lum.size(), 0);
    forRows(bh, [&](int y) {
        for (int x = 0; x < bw; ++x) {
            const std::size_t i = std::size_t(y + b.y0) * w + x + b.x0, j = std::size_t(y) * bw + x;
            const std::uint8_t* p = &image[i * 3];
            lum[j] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            usable[j] = marks[i] != hole && marks[i] != blind ? 1.0 : 0.0;
            zone[j] = dist[i] >= 1 && dist[i] <= kReach && usable[j] > 0;
        }
    });
    std::vector<Smoothed> levels;
    std::vector<Ridge> ridge = strongestRidges(lum, usable, b, zone, levels);
    keepStandingOut(ridge, levels.front(), bw, bh);
    const Field field{w, b, dist, image, marks, hole};
    std::vector<int> label(lum.size(), -1);
    for (std::size_t j0 = 0; j0 < lum.size(); ++j0) {
        if (ridge[j0].scale < 0 || label[j0] >= 0)
            continue;
        const std::vector<int> cells = ridgePiece(ridge, label, j0, bw, bh);
        ThinCrossing c;
        if (int(cells.size()) >= kLeastCells && crossingOf(field, ridge, cells, c))
            out.push_back(c);
    }
    return out;
}

namespace {

// The crossings that are readings of the same structure as crossing k: side by side along the
// rim, each within the two half widths and kBundleGap of the next, all running into the hole
// alike. A stalk with dark edges and a bright core (a seed's tip) is read as three such pieces.
std::vector<bool> sameStructure(const std::vector<ThinCrossing>& crossings, int k)
{
    const ThinCrossing& f = crossings[std::size_t(k)];
    const double cosMost = std::cos(kAngleApart * M_PI / 180);
    std::vector<bool> in(crossings.size(), false);
    in[std::size_t(k)] = true;
    std::vector<int> queue{k};
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const ThinCrossing& a = crossings[std::size_t(queue[q])];
        for (std::size_t j = 0; j < crossings.size(); ++j) {
            const ThinCrossing& c = crossings[j];
            if (in[j] || c.ux * f.ux + c.uy * f.uy < cosMost ||
                std::hypot(c.x - a.x, c.y - a.y) > a.half + c.half + kBundleGap)
                continue;
            in[j] = true;
            queue.push_back(int(j));
        }
    }
    return in;
}

// The readings of one structure (own, with crossing k) taken as one crossing: across k's
// direction, from the outer side of the first to that of the last, centred between them; its
// tone and sign those of the structure's reading nearest the centre, its direction their mean.
ThinCrossing wholeStructure(const std::vector<ThinCrossing>& crossings, const std::vector<bool>& own, int k)
{
    // The reading nearest the centre may lie between the body's (a core of the other sign).
    const std::vector<bool> all = sameStructure(crossings, k);
    const ThinCrossing& c = crossings[std::size_t(k)];
    const double nx = -c.uy, ny = c.ux;
    double lo = 1e30, hi = -1e30, ux = 0, uy = 0;
    for (std::size_t j = 0; j < crossings.size(); ++j)
        if (own[j]) {
            const ThinCrossing& m = crossings[j];
            const double o = (m.x - c.x) * nx + (m.y - c.y) * ny;
            lo = std::min(lo, o - m.half);
            hi = std::max(hi, o + m.half);
            ux += m.ux;
            uy += m.uy;
        }
    const double mid = 0.5 * (lo + hi);
    std::size_t nearest = std::size_t(k);
    for (std::size_t j = 0; j < crossings.size(); ++j) {
        const auto off = [&](std::size_t i) {
            return std::fabs((crossings[i].x - c.x) * nx + (crossings[i].y - c.y) * ny - mid);
        };
        if (all[j] && off(j) < off(nearest))
            nearest = j;
    }
    ThinCrossing whole = crossings[nearest];
    whole.x = c.x + nx * mid;
    whole.y = c.y + ny * mid;
    const double ul = std::max(1e-9, std::hypot(ux, uy));
    whole.ux = ux / ul;
    whole.uy = uy / ul;
    whole.half = 0.5 * (hi - lo);
    return whole;
}

} // namespace

std::vector<ThinLine> pairThinCrossings(const std::vector<ThinCrossing>& crossings, int w, int h,
                                        const std::vector<std::uint8_t>& marks, std::uint8_t hole)
{
    std::vector<ThinLine> out;
    const int n = int(crossings.size());
    if (n < 2 || n > kMostCrossings)
        return out;
    // A match within the limits, or (loose) within limits half as wide again: a crossing that
    // has another loose match besides its partner is no sure pairing.
    auto matches = [&](const ThinCrossing& a, const ThinCrossing& b, bool loose) {
        const double slack = loose ? kLoose : 1.0;
        if (a.bright != b.bright ||
            std::max(a.half, b.half) > (1 + slack * (kWidthRatio - 1)) * std::min(a.half, b.half))
            return false;
        if (std::sqrt((a.colour[0] - b.colour[0]) * (a.colour[0] - b.colour[0]) +
                      (a.colour[1] - b.colour[1]) * (a.colour[1] - b.colour[1]) +
                      (a.colour[2] - b.colour[2]) * (a.colour[2] - b.colour[2])) > slack * kColourApart)
            return false;
        const double vx = b.x - a.x, vy = b.y - a.y, len = std::hypot(vx, vy);
        if (len < 4 * std::max(a.half, b.half))
            return false;
        const double cosMost = std::cos(slack * kAngleApart * M_PI / 180);
        if ((a.ux * vx + a.uy * vy) / len < cosMost || -(b.ux * vx + b.uy * vy) / len < cosMost)
            return false;
        int in = 0, all = 0;
        for (double t = 0; t <= len; t += 1.0, ++all) {
            const int x = int(std::lround(a.x + vx * t / len)), y = int(std::lround(a.y + vy * t / len));
            in += x >= 0 && y >= 0 && x < w && y < h && marks[std::size_t(y) * w + x] == hole;
        }
        return in >= kHoleShare * all;
    };
    // Each crossing's partner: its one match, with no other loose one (-1: none). A loose match
    // where the partner crosses the rim (within its half width) is the partner read again at a
    // neighbouring scale, no rival: a stem that pales towards a leaf gives two such pieces. Nor is
    // one beside the partner, running alike (sameStructure): another piece of the same structure.
    std::vector<int> partner(static_cast<std::size_t>(n), -1);
    // For each crossing, its partner's readings beside it that would have been rivals: the
    // partner's body, which its end then stands for as a whole (with the partner).
    std::vector<std::vector<bool>> body(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        int strict = 0, found = -1;
        std::vector<int> loose;
        for (int j = 0; j < n; ++j) {
            if (i == j)
                continue;
            const ThinCrossing &a = crossings[std::size_t(i)], &b = crossings[std::size_t(j)];
            if (matches(a, b, true) || matches(b, a, true))
                loose.push_back(j);
            if (matches(a, b, false)) {
                ++strict;
                found = j;
            }
        }
        if (strict != 1)
            continue;
        const ThinCrossing& f = crossings[std::size_t(found)];
        const std::vector<bool> own = sameStructure(crossings, found);
        std::vector<bool> beside(static_cast<std::size_t>(n), false);
        bool alone = true;
        for (int j : loose) {
            const ThinCrossing& c = crossings[std::size_t(j)];
            if (j == found || (c.bright == f.bright && std::hypot(c.x - f.x, c.y - f.y) <= f.half))
                continue;
            beside[std::size_t(j)] = own[std::size_t(j)];
            alone = alone && own[std::size_t(j)];
        }
        if (!alone)
            continue;
        partner[std::size_t(i)] = found;
        if (std::find(beside.begin(), beside.end(), true) != beside.end()) {
            beside[std::size_t(found)] = true;
            body[std::size_t(i)] = std::move(beside);
        }
    }
    for (int i = 0; i < n; ++i) {
        const int j = partner[std::size_t(i)];
        if (j <= i || partner[std::size_t(j)] != i)
            continue;
        ThinLine line{{crossings[std::size_t(i)], crossings[std::size_t(j)]}};
        // End e's body is what its partner's search excused.
        for (int e = 0; e < 2; ++e) {
            const std::vector<bool>& own = body[std::size_t(e == 0 ? j : i)];
            if (!own.empty()) {
                line.ends[e] = wholeStructure(crossings, own, e == 0 ? i : j);
                line.tapered = true;
            }
        }
        out.push_back(line);
    }
    return out;
}

namespace {

// A line's path: points of the cubic through both ends along their directions, with their
// tangents and arc lengths.
struct Path
{
    std::vector<double> x, y, tx, ty, s;
};

Path cubicPath(const ThinLine& line)
{
    const ThinCrossing &a = line.ends[0], &b = line.ends[1];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    // Tangents as long as the chord: the curve leaves each end along its direction.
    const double m0x = a.ux * len, m0y = a.uy * len, m1x = -b.ux * len, m1y = -b.uy * len;
    Path p;
    const int steps = std::max(8, int(4 * len));
    double s = 0;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps, t2 = t * t, t3 = t2 * t;
        const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
        const double x = h00 * a.x + h10 * m0x + h01 * b.x + h11 * m1x;
        const double y = h00 * a.y + h10 * m0y + h01 * b.y + h11 * m1y;
        double dx = (6 * t2 - 6 * t) * a.x + (3 * t2 - 4 * t + 1) * m0x + (-6 * t2 + 6 * t) * b.x + (3 * t2 - 2 * t) * m1x;
        double dy = (6 * t2 - 6 * t) * a.y + (3 * t2 - 4 * t + 1) * m0y + (-6 * t2 + 6 * t) * b.y + (3 * t2 - 2 * t) * m1y;
        const double dl = std::max(1e-9, std::hypot(dx, dy));
        if (i > 0)
            s += std::hypot(x - p.x.back(), y - p.y.back());
        p.x.push_back(x);
        p.y.push_back(y);
        p.tx.push_back(dx / dl);
        p.ty.push_back(dy / dl);
        p.s.push_back(s);
    }
    return p;
}

// A point of a stalk's centre line beyond an end, with the path's normal there (as offsets
// across the path are measured).
struct Trace
{
    double x, y, nx, ny;
};

// The centre line from kBack cells beyond the end outward, kTileMost points at most: each step
// goes on along the way so far and then across onto the crest (the extreme of the tone across,
// each sample the mean of three along), while every cell read is usable.
template <class Usable>
std::vector<Trace> traceOutward(int w, const std::vector<std::uint8_t>& image, Usable usable,
                                const ThinCrossing& c, bool farEnd)
{
    std::vector<Trace> out;
    auto lum = [&](double x, double y, double& v) {
        const int u = int(std::lround(x)), t = int(std::lround(y));
        if (!usable(u, t))
            return false;
        const std::uint8_t* p = &image[(std::size_t(t) * w + u) * 3];
        v = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        return true;
    };
    double px = c.x - c.ux * kBack, py = c.y - c.uy * kBack, dx = -c.ux, dy = -c.uy;
    const double sign = c.bright ? 1.0 : -1.0;
    while (int(out.size()) < kTileMost) {
        // The path runs inward at the first end, outward at the other.
        const double tx = farEnd ? dx : -dx, ty = farEnd ? dy : -dy;
        out.push_back({px, py, -ty, tx});
        const double qx = px + dx, qy = py + dy, ax = -dy, ay = dx;
        double v[5];
        bool ok = true;
        for (int o = -2; o <= 2 && ok; ++o) {
            double a = 0, b = 0, m = 0;
            ok = lum(qx + ax * o - dx, qy + ay * o - dy, a) && lum(qx + ax * o, qy + ay * o, b) &&
                 lum(qx + ax * o + dx, qy + ay * o + dy, m);
            v[o + 2] = sign * (a + b + m);
        }
        if (!ok)
            break;
        const int best = int(std::max_element(v + 1, v + 4) - v);
        // The crest between samples, at most a cell off the way so far.
        const double l = v[best - 1], m = v[best], r = v[best + 1], curve = l - 2 * m + r;
        double off = best - 2 + (curve < 0 ? std::clamp(0.5 * (l - r) / curve, -0.5, 0.5) : 0.0);
        off = std::clamp(off, -1.0, 1.0);
        const double nx = qx + ax * off, ny = qy + ay * off;
        double ex = 0.7 * dx + 0.3 * (nx - px), ey = 0.7 * dy + 0.3 * (ny - py);
        const double el = std::hypot(ex, ey);
        if (el < 1e-9)
            break;
        dx = ex / el;
        dy = ey / el;
        px = nx;
        py = ny;
    }
    return out;
}

// The traced centre line with each point the mean of its neighbours within kTraceSmooth steps
// (fewer at the ends): the crest of a flat-topped stalk wanders with the noise, and read off a
// wandering line a plain stalk's edges look as rough as a hairy one's.
std::vector<Trace> smoothedTrace(const std::vector<Trace>& trace)
{
    std::vector<Trace> out = trace;
    const int n = int(trace.size());
    for (int k = 0; k < n; ++k) {
        const int r = std::min({kTraceSmooth, k, n - 1 - k});
        double x = 0, y = 0;
        for (int j = k - r; j <= k + r; ++j) {
            x += trace[std::size_t(j)].x;
            y += trace[std::size_t(j)].y;
        }
        out[std::size_t(k)].x = x / (2 * r + 1);
        out[std::size_t(k)].y = y / (2 * r + 1);
    }
    return out;
}

// How far the stretch's cross-sections (luminance across it, a cell apart) stray from their
// median cross-section, on average over its usable cells.
template <class Usable>
double roughness(int w, const std::vector<std::uint8_t>& image, Usable usable, const std::vector<Trace>& trace,
                 double half)
{
    double sum = 0;
    int n = 0;
    std::vector<double> across;
    for (double d = -half; d <= half; d += 1.0) {
        across.clear();
        for (const Trace& t : trace) {
            const int x = int(std::lround(t.x + t.nx * d)), y = int(std::lround(t.y + t.ny * d));
            if (!usable(x, y))
                continue;
            const std::uint8_t* p = &image[(std::size_t(y) * w + x) * 3];
            across.push_back(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
        }
        if (across.empty())
            continue;
        std::vector<double> sorted = across;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        for (double v : across)
            sum += std::fabs(v - median);
        n += int(across.size());
    }
    return n ? sum / n : 0.0;
}

// The arc length where the two ends' copies meet: half way, or, where one end's stretch is much
// the rougher, as far from that end as its stretch reaches (less the seam), so it is copied once.
double meetingAt(const double rough[2], const int tile[2], double total)
{
    for (int e = 0; e < 2; ++e)
        if (tile[e] > 0 && tile[1 - e] > 0 && rough[e] > kRougher * rough[1 - e] + kRoughLeast) {
            const double reach = std::clamp(double(tile[e]) - 0.5 * kSeam, 0.0, 0.5 * total);
            return e == 0 ? reach : total - reach;
        }
    return 0.5 * total;
}

// The low-pass tone of an end's stretch: at every traced point and whole offset across it, the
// mean colour of the usable cells within kToneReach points either side at that offset.
class StretchTone
{
public:
    template <class Usable>
    StretchTone(int w, const std::vector<std::uint8_t>& image, Usable usable, const std::vector<Trace>& trace,
                int reach)
        : m_n(int(trace.size())), m_reach(reach), m_mean(std::size_t(m_n) * (2 * reach + 1) * 3, 0.0),
          m_has(std::size_t(m_n) * (2 * reach + 1), 0)
    {
        const int across = 2 * reach + 1;
        for (int o = -reach; o <= reach; ++o) {
            // Running sums along the stretch at offset o.
            std::vector<double> sum(std::size_t(m_n + 1) * 3, 0.0);
            std::vector<int> count(std::size_t(m_n + 1), 0);
            for (int k = 0; k < m_n; ++k) {
                const Trace& t = trace[std::size_t(k)];
                const int x = int(std::lround(t.x + t.nx * o)), y = int(std::lround(t.y + t.ny * o));
                const bool ok = usable(x, y);
                count[std::size_t(k + 1)] = count[std::size_t(k)] + ok;
                for (int c = 0; c < 3; ++c)
                    sum[std::size_t(k + 1) * 3 + c] =
                        sum[std::size_t(k) * 3 + c] + (ok ? image[(std::size_t(y) * w + x) * 3 + c] : 0);
            }
            for (int k = 0; k < m_n; ++k) {
                const int a = std::max(0, k - kToneReach), b = std::min(m_n, k + kToneReach + 1);
                const int n = count[std::size_t(b)] - count[std::size_t(a)];
                const std::size_t j = std::size_t(k) * across + o + reach;
                if (n == 0)
                    continue;
                m_has[j] = 1;
                for (int c = 0; c < 3; ++c)
                    m_mean[j * 3 + c] = (sum[std::size_t(b) * 3 + c] - sum[std::size_t(a) * 3 + c]) / n;
            }
        }
    }
    // The tone at traced point k and offset d; null where none was read.
    const double* at(int k, double d) const
    {
        const int o = int(std::lround(d));
        if (k < 0 || k >= m_n || o < -m_reach || o > m_reach)
            return nullptr;
        const std::size_t j = std::size_t(k) * (2 * m_reach + 1) + o + m_reach;
        return m_has[j] ? &m_mean[j * 3] : nullptr;
    }

    // The tone on the crest and a cell to either side at traced point k; false where none was read.
    bool crest(int k, double v[3]) const
    {
        int n = 0;
        std::fill_n(v, 3, 0.0);
        for (int o = -1; o <= 1; ++o)
            if (const double* t = at(k, o)) {
                ++n;
                for (int c = 0; c < 3; ++c)
                    v[c] += t[c];
            }
        for (int c = 0; c < 3; ++c)
            v[c] /= std::max(1, n);
        return n > 0;
    }

private:
    int m_n, m_reach;
    std::vector<double> m_mean;
    std::vector<std::uint8_t> m_has;
};

// The ramp a line's copies take their tone off, from one end's tone at the rim to the other's:
// the stalk's own tone drifts along it, and copied outward from each end the drift runs back, so
// the two ends' copies met in a step. Off the crest the ramp moves a copy no further than it
// moves the crest's, nor the other way: an edge's hair or beads by one rim are no tone to ramp
// from.
class ToneRamp
{
public:
    template <class Usable>
    ToneRamp(int w, const std::vector<std::uint8_t>& image, Usable usable, const std::vector<Trace>* traces,
             int reach)
        : m_tones{StretchTone(w, image, usable, traces[0], reach), StretchTone(w, image, usable, traces[1], reach)}
    {
        m_ramped = m_tones[0].crest(0, m_rim[0]) && m_tones[1].crest(0, m_rim[1]);
    }
    // The shift onto the ramp of a copy from end e's traced point k at offset d, a share f of the
    // way from end 0 to end 1 (none where a tone is missing).
    void shift(int e, int k, double d, double f, double out[3]) const
    {
        std::fill_n(out, 3, 0.0);
        double crest[3];
        const double *own = m_tones[e].at(k, d), *near = m_tones[0].at(0, d), *far = m_tones[1].at(0, d);
        if (!m_ramped || !own || !near || !far || !m_tones[e].crest(k, crest))
            return;
        for (int c = 0; c < 3; ++c) {
            const double onCrest = m_rim[0][c] + f * (m_rim[1][c] - m_rim[0][c]) - crest[c];
            out[c] = std::clamp(near[c] + f * (far[c] - near[c]) - own[c], std::min(0.0, onCrest),
                                std::max(0.0, onCrest));
        }
    }

private:
    StretchTone m_tones[2];
    double m_rim[2][3] = {{0, 0, 0}, {0, 0, 0}};
    bool m_ramped = false;
};

// The colour at (px, py) between the four cells about it, where all are usable, else the nearest
// cell's: taken off the nearest cell, a copy along a slanted strip steps from cell to cell.
template <class Usable>
void sampled(int w, const std::vector<std::uint8_t>& image, Usable usable, double px, double py,
             std::size_t nearest, double v[3])
{
    const int x0 = int(std::floor(px)), y0 = int(std::floor(py));
    const double ax = px - x0, ay = py - y0;
    const bool all = usable(x0, y0) && usable(x0 + 1, y0) && usable(x0, y0 + 1) && usable(x0 + 1, y0 + 1);
    for (int c = 0; c < 3; ++c) {
        if (!all) {
            v[c] = image[nearest * 3 + c];
            continue;
        }
        const auto at = [&](int x, int y) { return double(image[(std::size_t(y) * w + x) * 3 + c]); };
        v[c] = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
               ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
    }
}

// The line with its ends put on the traced crests: off them, the copies (laid at their offsets
// from the crest) would meet the other end's in a step.
ThinLine onCrests(const ThinLine& found, const std::vector<Trace>* traces)
{
    ThinLine line = found;
    for (int e = 0; e < 2; ++e) {
        ThinCrossing& c = line.ends[e];
        const double ax = -c.uy, ay = c.ux;
        double off = 0;
        int n = 0;
        for (std::size_t k = 1; k < std::min<std::size_t>(traces[e].size(), kCrestSteps + 1); ++k, ++n)
            off += (traces[e][k].x - c.x) * ax + (traces[e][k].y - c.y) * ay;
        if (n > 0) {
            c.x += ax * off / n;
            c.y += ay * off / n;
        }
    }
    return line;
}

// The nearest path point of every cell of a box about the path within reach of it (-1: none).
struct Nearest
{
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    std::vector<int> index;
    int at(int x, int y) const { return index[std::size_t(y - y0) * (x1 - x0 + 1) + x - x0]; }
};

Nearest nearestOnPath(const Path& p, int reach, int w, int h)
{
    Nearest out;
    double bx0 = 1e30, by0 = 1e30, bx1 = -1e30, by1 = -1e30;
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        bx0 = std::min(bx0, p.x[i]);
        by0 = std::min(by0, p.y[i]);
        bx1 = std::max(bx1, p.x[i]);
        by1 = std::max(by1, p.y[i]);
    }
    out.x0 = std::max(0, int(bx0) - reach);
    out.y0 = std::max(0, int(by0) - reach);
    out.x1 = std::min(w - 1, int(bx1) + reach + 1);
    out.y1 = std::min(h - 1, int(by1) + reach + 1);
    if (out.x0 > out.x1 || out.y0 > out.y1)
        return out;
    const int bw = out.x1 - out.x0 + 1;
    std::vector<double> best(std::size_t(bw) * (out.y1 - out.y0 + 1), 1e30);
    out.index.assign(best.size(), -1);
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        const int cx = int(std::lround(p.x[i])), cy = int(std::lround(p.y[i]));
        for (int y = std::max(out.y0, cy - reach); y <= std::min(out.y1, cy + reach); ++y)
            for (int x = std::max(out.x0, cx - reach); x <= std::min(out.x1, cx + reach); ++x) {
                const double d = std::hypot(x - p.x[i], y - p.y[i]);
                const std::size_t k = std::size_t(y - out.y0) * bw + x - out.x0;
                if (d < best[k]) {
                    best[k] = d;
                    out.index[k] = int(i);
                }
            }
    }
    return out;
}

// The known cells of the stalk's stretches beyond its ends, within half of their crests, get
// the no-source mark.
void keepStalkFromSources(const std::vector<Trace>* traces, double half, int w, int h,
                          std::vector<std::uint8_t>& marks, std::uint8_t known, std::vector<int>& kept)
{
    for (int e = 0; e < 2; ++e)
        for (const Trace& t : traces[e])
            for (double d = -half; d <= half; d += 0.5) {
                const int x = int(std::lround(t.x + t.nx * d)), y = int(std::lround(t.y + t.ny * d));
                if (x < 0 || y < 0 || x >= w || y >= h)
                    continue;
                const std::size_t j = std::size_t(y) * w + x;
                if (marks[j] == 0) {
                    marks[j] = known;
                    kept.push_back(int(j));
                }
            }
}

} // namespace

ThinLineFill fillAlongThinLines(int w, int h, const std::vector<ThinLine>& lines, std::vector<std::uint8_t>& image,
                                std::vector<std::uint8_t>& marks, std::uint8_t hole, std::uint8_t blind,
                                std::uint8_t known)
{
    ThinLineFill out;
    auto usable = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return false;
        const std::uint8_t m = marks[std::size_t(y) * w + x];
        return m != hole && m != blind;
    };
    for (const ThinLine& found : lines) {
        // A tapered strip's half width runs from one end's to the other's along it (its widest
        // bounds the reach), a plain one's is their mean throughout.
        const double endHalf[2] = {kStripWidth * found.ends[0].half + kStripMargin,
                                   kStripWidth * found.ends[1].half + kStripMargin};
        const double half = found.tapered
                                ? std::max(endHalf[0], endHalf[1])
                                : kStripWidth * 0.5 * (found.ends[0].half + found.ends[1].half) + kStripMargin;
        // Each end's known stretch beyond the rim, repeated along the strip: its centre line
        // traced outward, so a bent stalk's copies stay on it.
        std::vector<Trace> traces[2];
        int tile[2];
        for (int e = 0; e < 2; ++e) {
            traces[e] = traceOutward(w, image, usable, found.ends[e], e == 1);
            const int run = int(traces[e].size());
            tile[e] = run >= kTileLeast ? run : 0;
        }
        if (tile[0] == 0 && tile[1] == 0)
            continue;
        const Path p = cubicPath(onCrests(found, traces));
        const double total = p.s.back();
        double rough[2] = {0, 0};
        for (int e = 0; e < 2; ++e)
            rough[e] = roughness(w, image, usable, smoothedTrace(traces[e]), half);
        // A tapered line narrows half way whatever its ends' roughness.
        const double meet = found.tapered ? 0.5 * total : meetingAt(rough, tile, total);
        const Nearest nearest = nearestOnPath(p, int(std::ceil(half)) + 1, w, h);
        if (nearest.index.empty())
            continue;
        const std::vector<std::uint8_t> before = image;
        const ToneRamp ramp(w, image, usable, traces, int(std::ceil(half)));
        // Tapered, the broad end narrows to the thin end's width where the two ends' copies meet,
        // and keeps that width on: the thin end's copies are never widened.
        const int broad = endHalf[0] >= endHalf[1] ? 0 : 1;
        // It keeps its own width up to a tip as short as a seed's, which ends where the copies meet.
        const double taper = kTaperLength * std::fabs(found.ends[0].half - found.ends[1].half);
        const auto narrowing = [&](double s) {
            const double from = broad == 0 ? s : total - s, to = broad == 0 ? meet : total - meet;
            const double start = std::max(0.0, to - taper);
            return std::clamp((from - start) / std::max(1e-9, to - start), 0.0, 1.0);
        };
        const auto stripHalf = [&](double s) {
            return found.tapered ? endHalf[broad] + narrowing(s) * (endHalf[1 - broad] - endHalf[broad]) : half;
        };
        const auto stalkHalf = [&](double s) {
            const double a = found.ends[broad].half, b = found.ends[1 - broad].half;
            return found.tapered ? a + narrowing(s) * (b - a) : 0.5 * (found.ends[0].half + found.ends[1].half);
        };
        // The copy from end e to arc length s and offset d: its cell (-1: none), its colour and
        // the shift the ramp gives it (the copy keeps its source's texture).
        const auto from = [&](int e, double s, double d, double v[3], double shift[3]) {
            if (tile[e] == 0)
                return -1;
            // Tapered, the broad end's cross-section is squeezed to the strip's width here; the
            // thin end's reaches its own width only.
            if (found.tapered && e == broad)
                d *= endHalf[e] / stripHalf(s);
            else if (found.tapered && std::fabs(d) > endHalf[e])
                return -1;
            const double into = e == 0 ? s : total - s;
            // Out along the stretch and back: repeated from its start again, its far end would
            // meet its near one in a seam across the stalk (its edges and crest a little apart).
            int k0 = int(std::fmod(into, double(2 * tile[e])));
            if (k0 >= tile[e])
                k0 = 2 * tile[e] - 1 - k0;
            // Nearer the rim first, then farther: by a slanted rim the stretch's side beside the
            // rim lies in the hole, and the other end's copy would bring its own stalk's side there.
            for (int step = 0; step < tile[e]; ++step) {
                const int k = step <= k0 ? k0 - step : step;
                const Trace& t = traces[e][std::size_t(k)];
                const double px = t.x + t.nx * d, py = t.y + t.ny * d;
                const int x = int(std::lround(px)), y = int(std::lround(py));
                if (!usable(x, y))
                    continue;
                const std::size_t cell = std::size_t(y) * w + x;
                sampled(w, before, usable, px, py, cell, v);
                // Tapered, the two ends' crests need not share a sign (a seed's pale core, a dark
                // filament): each end keeps its own tones, which meet where the seed has narrowed.
                if (found.tapered)
                    std::fill_n(shift, 3, 0.0);
                else
                    ramp.shift(e, k, d, std::clamp(s / std::max(1e-9, total), 0.0, 1.0), shift);
                return int(cell);
            }
            return -1;
        };
        std::vector<std::pair<int, int>> copies;
        std::vector<ThinCopyPlace> places;
        for (int y = nearest.y0; y <= nearest.y1; ++y)
            for (int x = nearest.x0; x <= nearest.x1; ++x) {
                const std::size_t j = std::size_t(y) * w + x;
                const int i = nearest.at(x, y);
                if (i < 0 || marks[j] != hole)
                    continue;
                // Past either end the path has no cells of its own.
                if (i == 0 || i + 1 == int(p.x.size()))
                    continue;
                const std::size_t q = std::size_t(i);
                const double d = (x - p.x[q]) * -p.ty[q] + (y - p.y[q]) * p.tx[q];
                const double s = p.s[q];
                if (std::fabs(d) > stripHalf(s))
                    continue;
                const int nearer = s <= meet ? 0 : 1;
                double v[3], vOther[3], shift[3], shiftOther[3];
                int src = from(nearer, s, d, v, shift), other = from(1 - nearer, s, d, vOther, shiftOther);
                if (src < 0) {
                    src = other;
                    other = -1;
                    std::copy_n(vOther, 3, v);
                    std::copy_n(shiftOther, 3, shift);
                }
                if (src < 0)
                    continue;
                const double wOther =
                    other < 0 ? 0.0 : std::clamp(0.5 - std::fabs(s - meet) / kSeam, 0.0, 0.5);
                for (int c = 0; c < 3; ++c) {
                    if (other >= 0) {
                        v[c] += wOther * (vOther[c] - v[c]);
                        shift[c] += wOther * (shiftOther[c] - shift[c]);
                    }
                    image[j * 3 + c] = std::uint8_t(std::lround(std::clamp(v[c] + shift[c], 0.0, 255.0)));
                }
                // Held over the stalk, not its ground, and less towards the rim, where a finer fill
                // meets the stalk's known stretch on its own.
                const double rimward = std::clamp(std::min(s, total - s) / kSeam, 0.0, 1.0);
                places.push_back({out.lines, float(s), float(d),
                                  float(rimward * std::clamp((stalkHalf(s) + 1 - std::fabs(d)) / 2, 0.0, 1.0)),
                                  {float(shift[0]), float(shift[1]), float(shift[2])}});
                copies.emplace_back(int(j), src);
            }
        if (copies.empty())
            continue;
        for (const auto& cp : copies)
            marks[std::size_t(cp.first)] = known;
        out.copies.insert(out.copies.end(), copies.begin(), copies.end());
        out.places.insert(out.places.end(), places.begin(), places.end());
        ++out.lines;
        // With a no-source mark, the stalk's known stretches the strip copies are no source
        // either: copied off the stalk they would lay ghosts of it beside the strip.
        if (known != 0)
            keepStalkFromSources(traces, half, w, h, marks, known, out.kept);
    }
    return out;
}

} // namespace DataStorage
} // namespace Orvex
