#include "restore/engines/line/detail/LineSearch.h"

#include "restore/shared/GridGraphCut.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kNoSum = 2147483647;

inline int clampIndex(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Sum of squared differences between the square around (x, y) and the target square over the
// target's known pixels, or -1 when the candidate is dropped (an unknown source pixel, or a
// partial sum that reaches best before a column).
int squareCost(int x, int y, const IPoint& t, int R, const std::uint8_t* mask, const std::uint8_t* image, int width,
               int height, int best)
{
    const int wMax = width - 1, hMax = height - 1;
    int sum = 0;
    for (int dx = -R; dx <= R; ++dx) {
        if (sum >= best)
            return -1;
        const int cx = clampIndex(x + dx, wMax);
        const int tx = clampIndex(t.x + dx, wMax);
        for (int dy = -R; dy <= R; ++dy) {
            const std::size_t c = std::size_t(clampIndex(y + dy, hMax)) * width + cx;
            if (!mask[c])
                return -1;
            const std::size_t p = std::size_t(clampIndex(t.y + dy, hMax)) * width + tx;
            if (!mask[p])
                continue;
            const std::uint8_t* a = image + c * 3;
            const std::uint8_t* b = image + p * 3;
            const int d0 = int(a[0]) - int(b[0]), d1 = int(a[1]) - int(b[1]), d2 = int(a[2]) - int(b[2]);
            // Wraps like the 32-bit sum it stands for; squares of side <= 2 * 60 + 1 stay far below.
            sum = int(unsigned(sum) + unsigned(d0 * d0 + d1 * d1 + d2 * d2));
        }
    }
    return sum;
}

} // namespace

bool rasterizeLineStroke(const std::vector<IPoint>& stroke, std::vector<IPoint>& path, std::size_t maxPoints)
{
    path.clear();
    if (stroke.empty())
        return true;
    // The length first, in 64 bits: far-away vertices must not turn into a huge allocation.
    long long total = 1;
    IPoint last = stroke.front();
    for (std::size_t k = 1; k < stroke.size(); ++k) {
        const IPoint& p = stroke[k];
        const long long dx = std::llabs((long long)p.x - last.x), dy = std::llabs((long long)p.y - last.y);
        total += std::max(dx, dy);
        if (total > (long long)maxPoints)
            return false;
        last = p;
    }
    path.reserve(std::size_t(total));
    path.push_back(stroke.front());
    for (std::size_t k = 1; k < stroke.size(); ++k) {
        const IPoint l = path.back();
        const IPoint& p = stroke[k];
        if (p == l)
            continue;
        const int dx = std::abs(p.x - l.x), dy = std::abs(p.y - l.y);
        const int sx = l.x < p.x ? 1 : -1, sy = l.y < p.y ? 1 : -1;
        if (dx >= dy) {
            const float ratio = float(dy) / float(dx);
            for (int i = 1; i <= dx; ++i)
                path.emplace_back(l.x + sx * i, l.y + sy * int(float(i) * ratio + 0.5f));
        } else {
            const float ratio = float(dx) / float(dy);
            for (int i = 1; i <= dy; ++i)
                path.emplace_back(l.x + sx * int(float(i) * ratio + 0.5f), l.y + sy * i);
        }
    }
    return true;
}

namespace {

// One search over the centres [xLo, xHi] x [yLo, yHi] that the windows of the known path points
// reach.
IPoint searchAlong(const IPoint& t, int c, int Rs, const std::uint8_t* mask, const std::uint8_t* image,
                   const std::vector<IPoint>& path, const IPoint& origin, int width, int height, int xLo, int xHi,
                   int yLo, int yHi)
{
    int best = kNoSum;
    IPoint result(-1, -1);
    if (xHi < xLo || yHi < yLo)
        return result;

    // Windows of neighbouring path points overlap. A candidate rated once can never win later
    // (the best only falls and ties keep the first), so candidates inside the window of a
    // recently searched point are passed over: the same result at a fraction of the work.
    constexpr int kRecent = 8;
    IPoint recent[kRecent];
    int recentCount = 0, recentNext = 0;
    auto seen = [&](int x, int y) {
        for (int k = 0; k < recentCount; ++k)
            if (std::abs(x - recent[k].x) <= c && std::abs(y - recent[k].y) <= c)
                return true;
        return false;
    };

    for (const IPoint& q : path) {
        const IPoint p(q.x - origin.x, q.y - origin.y);
        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height || !mask[std::size_t(p.y) * width + p.x])
            continue;
        bool same = false;
        for (int k = 0; k < recentCount && !same; ++k)
            same = recent[k] == p;
        if (same)
            continue;
        const int x0 = std::max(p.x - c, xLo), x1 = std::min(p.x + c, xHi);
        const int y0 = std::max(p.y - c, yLo), y1 = std::min(p.y + c, yHi);
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                if (!mask[std::size_t(y) * width + x] || seen(x, y))
                    continue;
                const int sum = squareCost(x, y, t, Rs, mask, image, width, height, best);
                if (sum >= 0 && sum < best) {
                    best = sum;
                    result = IPoint(x, y);
                }
            }
        }
        recent[recentNext] = p;
        recentNext = (recentNext + 1) % kRecent;
        recentCount = std::min(recentCount + 1, kRecent);
    }
    return result;
}

} // namespace

bool lineSquareHoldsKnown(int width, int height, const IPoint& t, int R, const std::uint8_t* known)
{
    for (int y = std::max(t.y - R, 0); y <= std::min(t.y + R, height - 1); ++y)
        for (int x = std::max(t.x - R, 0); x <= std::min(t.x + R, width - 1); ++x)
            if (known[std::size_t(y) * width + x])
                return true;
    return false;
}

namespace {

// The mean colour of the ground nearest the square of half-size R around t above and below it:
// in each of its columns, the first few ground pixels met going out from the square's top and
// bottom rows. False when no column meets ground within reach.
bool rimMean(int width, int height, const IPoint& t, int R, const std::uint8_t* ground, const std::uint8_t* image,
             double mean[3])
{
    const int depth = 3, reach = 4 * (2 * R + 1);
    double sum[3] = {0.0, 0.0, 0.0};
    int n = 0;
    for (int x = std::max(t.x - R, 0); x <= std::min(t.x + R, width - 1); ++x)
        for (int dir : {-1, 1}) {
            int taken = 0;
            for (int k = 0, y = t.y + dir * (R + 1); k < reach && taken < depth && y >= 0 && y < height;
                 ++k, y += dir) {
                const std::size_t p = std::size_t(y) * width + x;
                if (!ground[p]) {
                    if (taken)
                        break;
                    continue;
                }
                for (int c = 0; c < 3; ++c)
                    sum[c] += image[p * 3 + c];
                ++taken;
                ++n;
            }
        }
    for (int c = 0; c < 3; ++c)
        mean[c] = n ? sum[c] / n : 0.0;
    return n > 0;
}

// How far a copy laid wholly inside a mark keeps the level of the ground beside the mark: 1
// within a few levels of the rim's mean, down to 0 a dozen levels beyond.
float rimAgreement(int width, int height, const IPoint& t, int R, const std::uint8_t* patch,
                   const std::uint8_t* ground, const std::uint8_t* image)
{
    double rim[3];
    if (!rimMean(width, height, t, R, ground, image, rim))
        return 0.f;
    const int count = (2 * R + 1) * (2 * R + 1);
    double worst = 0.0;
    for (int c = 0; c < 3; ++c) {
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
            sum += patch[i * 3 + c];
        worst = std::max(worst, std::fabs(sum / count - rim[c]));
    }
    return float(std::clamp(1.0 - (worst - 6.0) / 12.0, 0.0, 1.0));
}

// How far a copy of the square of half-size R around q may stand: the least trust of its pixels
// that were pasted (not ground), 1 when it is all ground.
float copiedTrust(int width, int height, const IPoint& q, int R, const std::uint8_t* ground, const float* trust)
{
    float least = 1.f;
    for (int y = std::max(q.y - R, 0); y <= std::min(q.y + R, height - 1); ++y)
        for (int x = std::max(q.x - R, 0); x <= std::min(q.x + R, width - 1); ++x)
            if (!ground[std::size_t(y) * width + x])
                least = std::min(least, trust[std::size_t(y) * width + x]);
    return least;
}

} // namespace

IPoint lineSearchAlongPath(const IPoint& t, int c, int Rs, const std::uint8_t* mask, const std::uint8_t* image,
                           const std::vector<IPoint>& path, const IPoint& origin, int width, int height,
                           unsigned imageEdges)
{
    if (width <= 0 || height <= 0 || c < 0 || Rs < 0)
        return IPoint(-1, -1);
    const IPoint q = searchAlong(t, c, Rs, mask, image, path, origin, width, height, Rs, width - Rs - 1, Rs,
                                 height - Rs - 1);
    if (q.x >= 0 || !(imageEdges & kAllLineEdges))
        return q;
    // Along the image's edge a square may not fit at all (a path on the border row, a buffer
    // narrower than the square): there it may cross the edge, its outside pixels being those of
    // the edge, as the target's own square does.
    return searchAlong(t, c, Rs, mask, image, path, origin, width, height, (imageEdges & kLineEdgeLeft) ? 0 : Rs,
                       (imageEdges & kLineEdgeRight) ? width - 1 : width - Rs - 1,
                       (imageEdges & kLineEdgeTop) ? 0 : Rs,
                       (imageEdges & kLineEdgeBottom) ? height - 1 : height - Rs - 1);
}

IPoint lineRefineMatch(int r0, int s, const IPoint& coarse, int R, const IPoint& t, const std::uint8_t* mask,
                       const std::uint8_t* image, int width, int height)
{
    int best = kNoSum;
    IPoint result(-1, -1);
    if (width <= 0 || height <= 0 || r0 < 0)
        return result;
    const long long cx = (long long)s * coarse.x, cy = (long long)s * coarse.y;
    const int y0 = int(std::max(cy - r0, 0LL)), y1 = int(std::min(cy + r0, (long long)height - 1));
    const int x0 = int(std::max(cx - r0, 0LL)), x1 = int(std::min(cx + r0, (long long)width - 1));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const int sum = squareCost(x, y, t, R, mask, image, width, height, best);
            if (sum >= 0 && sum < best) {
                best = sum;
                result = IPoint(x, y);
            }
        }
    }
    return result;
}

namespace {

// The membrane over a square of side `side`: every free value (role 1) becomes the mean of its
// neighbours inside the square that lie in the buffer (role non-zero), the fixed ones (role 2)
// held. Over-relaxed Gauss-Seidel sweeps in a fixed order keep it deterministic; they stop once
// no value moves by a hundredth of a level. Free values start at the mean of the fixed ones.
void solveSquareMembrane(int side, const std::vector<std::uint8_t>& role, std::vector<float>& value)
{
    const int n = side * side;
    double sum[3] = {0, 0, 0};
    int fixedCount = 0;
    for (int k = 0; k < n; ++k)
        if (role[k] == 2) {
            for (int c = 0; c < 3; ++c)
                sum[c] += value[k * 3 + c];
            ++fixedCount;
        }
    if (fixedCount == 0)
        return;
    for (int k = 0; k < n; ++k)
        if (role[k] == 1)
            for (int c = 0; c < 3; ++c)
                value[k * 3 + c] = float(sum[c] / fixedCount);
    constexpr float kOmega = 1.7f;
    const int maxSweeps = 8 * side + 64;
    for (int sweep = 0; sweep < maxSweeps; ++sweep) {
        float moved = 0.f;
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const int k = j * side + i;
                if (role[k] != 1)
                    continue;
                float acc[3] = {0.f, 0.f, 0.f};
                int m = 0;
                auto add = [&](int kk) {
                    if (!role[kk])
                        return;
                    for (int c = 0; c < 3; ++c)
                        acc[c] += value[kk * 3 + c];
                    ++m;
                };
                if (i > 0)
                    add(k - 1);
                if (i + 1 < side)
                    add(k + 1);
                if (j > 0)
                    add(k - side);
                if (j + 1 < side)
                    add(k + side);
                if (!m)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    float& v = value[k * 3 + c];
                    const float step = kOmega * (acc[c] / float(m) - v);
                    v += step;
                    moved = std::max(moved, std::fabs(step));
                }
            }
        if (moved < 0.01f)
            break;
    }
}

// The part of v (3 floats a pixel) that the plane a + b x + c y fitted to the known pixels (role
// 2) of a square of side `side` leaves, channel by channel (least squares), into detail: at every
// pixel of the square inside the buffer (role non-zero), 0 elsewhere.
void planeResidual(int side, const std::vector<std::uint8_t>& role, const float* v, std::vector<double>& detail)
{
    const std::size_t n = role.size();
    detail.assign(n * 3, 0.0);
    double sxx = 0, sxy = 0, syy = 0, sx = 0, sy = 0, count = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (role[k] == 2) {
            const double x = double(int(k) % side), y = double(int(k) / side);
            sxx += x * x, sxy += x * y, syy += y * y, sx += x, sy += y, count += 1;
        }
    if (count == 0)
        return;
    for (int c = 0; c < 3; ++c) {
        double sv = 0, sxv = 0, syv = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (role[k] == 2) {
                const double x = double(int(k) % side), y = double(int(k) / side);
                sv += v[k * 3 + c], sxv += x * v[k * 3 + c], syv += y * v[k * 3 + c];
            }
        // Centred normal equations; a degenerate direction (one row or column) keeps its mean.
        const double mx = sx / count, my = sy / count, mv = sv / count;
        const double cxx = sxx / count - mx * mx, cyy = syy / count - my * my, cxy = sxy / count - mx * my;
        const double cxv = sxv / count - mx * mv, cyv = syv / count - my * mv;
        const double det = cxx * cyy - cxy * cxy;
        double b = 0, d = 0;
        if (det > 1e-9) {
            b = (cxv * cyy - cyv * cxy) / det;
            d = (cyv * cxx - cxv * cxy) / det;
        } else if (cxx > 1e-9) {
            b = cxv / cxx;
        } else if (cyy > 1e-9) {
            d = cyv / cyy;
        }
        for (std::size_t k = 0; k < n; ++k)
            if (role[k] != 0) {
                const double x = double(int(k) % side), y = double(int(k) / side);
                detail[k * 3 + c] = v[k * 3 + c] - (mv + b * (x - mx) + d * (y - my));
            }
    }
}

// The mean square of v's three channels over the square's known pixels (role 2); -1 when none.
template <class T>
double knownMeanSquare(const std::vector<std::uint8_t>& role, const T* v)
{
    double sum = 0.0;
    long long samples = 0;
    for (std::size_t k = 0; k < role.size(); ++k)
        if (role[k] == 2)
            for (int ch = 0; ch < 3; ++ch) {
                const double d = double(v[k * 3 + ch]);
                sum += d * d;
                ++samples;
            }
    return samples ? sum / double(samples) : -1.0;
}

} // namespace

double lineSourceError(const IPoint& t, const IPoint& q, int Rs, const std::uint8_t* mask, const std::uint8_t* image,
                       int width, int height, bool planeOut)
{
    if (width <= 0 || height <= 0 || Rs < 0)
        return -1.0;
    const int side = 2 * Rs + 1, wMax = width - 1, hMax = height - 1;
    std::vector<std::uint8_t> role(std::size_t(side) * side, 0);
    std::vector<float> offset(role.size() * 3, 0.f);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const std::size_t p = std::size_t(clampIndex(t.y - Rs + j, hMax)) * width + clampIndex(t.x - Rs + i, wMax);
            if (!mask[p])
                continue;
            const std::size_t c = std::size_t(clampIndex(q.y - Rs + j, hMax)) * width + clampIndex(q.x - Rs + i, wMax);
            const std::size_t k = std::size_t(j) * side + i;
            role[k] = 2;
            for (int ch = 0; ch < 3; ++ch)
                offset[k * 3 + ch] = float(int(image[c * 3 + ch]) - int(image[p * 3 + ch]));
        }
    if (!planeOut)
        return knownMeanSquare(role, offset.data());
    std::vector<double> rest;
    planeResidual(side, role, offset.data(), rest);
    return knownMeanSquare(role, rest.data());
}

namespace {

// What the unknown pixels take of the patch's own detail (above its membrane). `weight` is how
// far that detail can be trusted to be the image's: the correlation of the two over the known
// pixels of the square once each channel's plane is taken out (level and slope are the
// membrane's business), channels pooled. Detail of under a level squared per sample is rounding,
// not texture: 1 where neither has more, 0 where only one has. Detail that follows the image's
// this closely is taken whole: what is left is a step of the level between the sides, which the
// membrane carries. `grain` is the root mean square of the image's own detail there, and
// `grainShare` how much of a grain unrelated to the image's may stand for it: all of it, less as
// the patch's detail runs against the image's (a pattern out of phase), none when it plainly does.
// `whiteShare` is how much of that grain a faint, pixel-to-pixel noise keeps (below).
struct PatchDetail
{
    float weight = 1.f;
    float grain = 0.f;
    float grainShare = 1.f;
    float whiteShare = 1.f;
};

// A faint noise whose neighbouring pixels do not go together (a sensor's, a few levels) cannot be
// foretold under the line from any source: a copied grain adds its whole variance to the error and
// reads as no texture at that strength. It is left out as the known pixels' detail (a, plane
// residuals) turns white and faint; a grain that is strong or has a grain size of its own stays.
// On the 12 mate-backgrounds photos (two hole sets) this lifts Blinds from 0.2-0.4 dB below
// Telea to 0.1-0.6 above it, Storm by 0.4-0.6 dB; the scratches' median gradient goes
// 0.86/0.88 -> 0.83/0.87, the other photos within 0.1 dB.
float whiteGrainShare(int side, const std::vector<std::uint8_t>& role, const std::vector<double>& a, float grain)
{
    constexpr double kWhite = 0.2, kGrained = 0.5; // lag-1 autocorrelation
    constexpr double kFaint = 4.0, kStrong = 6.0;  // root mean square, levels
    double along = 0, power = 0;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const std::size_t k = std::size_t(j) * side + i;
            if (role[k] != 2)
                continue;
            for (int c = 0; c < 3; ++c) {
                power += 2 * a[k * 3 + c] * a[k * 3 + c];
                if (i + 1 < side && role[k + 1] == 2)
                    along += a[k * 3 + c] * a[(k + 1) * 3 + c];
                if (j + 1 < side && role[k + side] == 2)
                    along += a[k * 3 + c] * a[(k + side) * 3 + c];
            }
        }
    if (!(power > 0))
        return 1.f;
    const double correlated = std::clamp((along / power - kWhite) / (kGrained - kWhite), 0.0, 1.0);
    const double strong = std::clamp((double(grain) - kFaint) / (kStrong - kFaint), 0.0, 1.0);
    return float(std::max(correlated, strong));
}

PatchDetail patchDetail(int side, const std::vector<std::uint8_t>& role, const std::uint8_t* patch,
                        const std::vector<float>& imageValue)
{
    std::vector<float> patchValue(role.size() * 3);
    for (std::size_t k = 0; k < patchValue.size(); ++k)
        patchValue[k] = float(patch[k]);
    std::vector<double> a, b;
    planeResidual(side, role, imageValue.data(), a);
    planeResidual(side, role, patchValue.data(), b);
    double vi = 0, vp = 0, cov = 0, samples = 0;
    for (std::size_t k = 0; k < role.size(); ++k)
        if (role[k] == 2)
            for (int c = 0; c < 3; ++c) {
                vi += a[k * 3 + c] * a[k * 3 + c];
                vp += b[k * 3 + c] * b[k * 3 + c];
                cov += a[k * 3 + c] * b[k * 3 + c];
                samples += 1;
            }
    PatchDetail d;
    if (samples == 0)
        return d;
    d.grain = float(std::sqrt(vi / samples));
    if (vi <= samples || vp <= samples) {
        d.weight = vi <= samples && vp <= samples ? 1.f : 0.f;
        return d;
    }
    d.whiteShare = whiteGrainShare(side, role, a, d.grain);
    // Over a square's few known pixels two unrelated grains correlate by -0.2 now and then.
    constexpr double kWhole = 0.95, kChance = -0.2, kAgainst = -0.6;
    const double correlation = cov / std::sqrt(vi * vp);
    d.weight = float(std::clamp(correlation / kWhole, 0.0, 1.0));
    d.grainShare = float(std::clamp((correlation - kAgainst) / (kChance - kAgainst), 0.0, 1.0));
    return d;
}

// The grain of a detail d (3 floats a pixel, defined on the square's unknown pixels, 0 at the
// known ones): d less half the mean of d over its 3 x 3 inside the buffer's part of the square. A
// stretch of the patch's own shade along a thin hole (a dark dash where its edge lay) is mostly
// taken out; a pixel-scale grain keeps nearly all of its strength.
std::vector<float> detailGrain(int side, const std::vector<std::uint8_t>& role, const std::vector<float>& d)
{
    std::vector<float> grain(d.size(), 0.f);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const int k = j * side + i;
            if (role[k] != 1)
                continue;
            float sum[3] = {0.f, 0.f, 0.f};
            int m = 0;
            for (int v = std::max(0, j - 1); v <= std::min(side - 1, j + 1); ++v)
                for (int u = std::max(0, i - 1); u <= std::min(side - 1, i + 1); ++u) {
                    const int kk = v * side + u;
                    if (!role[kk])
                        continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += d[kk * 3 + c];
                    ++m;
                }
            for (int c = 0; c < 3; ++c)
                grain[k * 3 + c] = d[k * 3 + c] - 0.5f * sum[c] / float(m);
        }
    return grain;
}

// How far a copy can stand as it is: 1 where the patch differs from the image's known pixels
// only by a plane (an exact copy of a pattern or an edge, moved or shaded), falling to 0 as the
// rest of that difference reaches kTrustRms levels (root mean square over the known pixels): a
// copy that far from the image is a grain of its own, not the image's.
float copyTrust(int side, const std::vector<std::uint8_t>& role, const std::vector<float>& offset)
{
    constexpr float kTrustRms = 6.f;
    std::vector<double> rest;
    planeResidual(side, role, offset.data(), rest);
    const double meanSquare = knownMeanSquare(role, rest.data());
    const double rms = meanSquare >= 0.0 ? std::sqrt(meanSquare) : 0.0;
    return float(std::clamp(1.0 - rms / kTrustRms, 0.0, 1.0));
}

} // namespace

float lineMatchPatchToKnown(int width, int height, const IPoint& t, int R, std::uint8_t* patch,
                            const std::uint8_t* image, const std::uint8_t* known)
{
    const int side = 2 * R + 1;
    const int n = side * side;
    // Per square pixel: 0 outside the buffer, 1 unknown (solved), 2 known (fixed).
    std::vector<std::uint8_t> role(std::size_t(n), 0);
    std::vector<float> offset(std::size_t(n) * 3, 0.f), imageValue(std::size_t(n) * 3, 0.f);
    int fixedCount = 0, freeCount = 0;
    for (int j = 0; j < side; ++j) {
        const int y = t.y - R + j;
        for (int i = 0; i < side; ++i) {
            const int x = t.x - R + i;
            if (x < 0 || y < 0 || x >= width || y >= height)
                continue;
            const int k = j * side + i;
            if (!known[std::size_t(y) * width + x]) {
                role[k] = 1;
                ++freeCount;
                continue;
            }
            role[k] = 2;
            const std::uint8_t* a = image + (std::size_t(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c) {
                imageValue[k * 3 + c] = float(a[c]);
                offset[k * 3 + c] = float(int(a[c]) - int(patch[k * 3 + c]));
            }
            ++fixedCount;
        }
    }
    if (fixedCount == 0)
        return 0.f;
    const float trust = copyTrust(side, role, offset);
    // The patch's detail that is not the image's (an edge beside the image's, a speck) only adds
    // error, so the unknown pixels keep it only as far as the patch follows the image where both
    // are known. Its grain, up to the image's own grain there, is kept whole even so: the
    // membrane alone is the image's level without its texture, a smooth streak along the line.
    std::vector<float> smooth, detailValue, grain;
    PatchDetail detail;
    if (freeCount > 0) {
        solveSquareMembrane(side, role, offset);
        detail = patchDetail(side, role, patch, imageValue);
        smooth.assign(std::size_t(n) * 3, 0.f);
        for (std::size_t k = 0; k < smooth.size(); ++k)
            smooth[k] = float(patch[k]);
        solveSquareMembrane(side, role, smooth);
        detailValue.assign(std::size_t(n) * 3, 0.f);
        for (int k = 0; k < n; ++k)
            if (role[k] == 1)
                for (int c = 0; c < 3; ++c)
                    detailValue[k * 3 + c] = float(patch[k * 3 + c]) - smooth[k * 3 + c];
        grain = detailGrain(side, role, detailValue);
    }
    constexpr float kGrainReach = 1.5f;
    const float reach = kGrainReach * detail.grain;
    const float grainPart = (1.f - detail.weight) * detail.grainShare * detail.whiteShare;
    for (int k = 0; k < n; ++k) {
        if (!role[k])
            continue;
        for (int c = 0; c < 3; ++c) {
            float v = float(patch[k * 3 + c]) + offset[k * 3 + c];
            if (role[k] == 1) {
                const std::size_t e = std::size_t(k) * 3 + c;
                const float kept = detail.weight * detailValue[e] + grainPart * std::clamp(grain[e], -reach, reach);
                v = smooth[e] + offset[e] + kept;
            }
            const int q = int(std::lround(v));
            patch[k * 3 + c] = std::uint8_t(q < 0 ? 0 : (q > 255 ? 255 : q));
        }
    }
    return trust;
}

void placeLinePatch(int width, int height, const IPoint& t, int R, std::uint8_t* patch, std::uint8_t* image,
                    std::uint8_t* mask, const IPoint& q, GridGraphCut& cut, float* trust, const std::uint8_t* ground)
{
    if (width <= 0 || height <= 0)
        return;
    const int wMax = width - 1, hMax = height - 1;
    const float copied = ground && trust ? copiedTrust(width, height, q, R, ground, trust) : 1.f;
    std::uint8_t* out = patch;
    for (int sy = q.y - R; sy <= q.y + R; ++sy) {
        const int cy = clampIndex(sy, hMax);
        const int ty = clampIndex(t.y + sy - q.y, hMax);
        for (int sx = q.x - R; sx <= q.x + R; ++sx, out += 3) {
            std::memcpy(out, image + (std::size_t(cy) * width + clampIndex(sx, wMax)) * 3, 3);
            mask[std::size_t(ty) * width + clampIndex(t.x + sx - q.x, wMax)] = 1;
        }
    }
    // Pixels the cut still holds unknown take the patch whatever the seam; given the patch's
    // colour now, what they held before (the defect) no longer weighs on where the seam runs.
    const int side = 2 * R + 1;
    const GridGraphCut::Labels& labels = cut.labels();
    if (labels.width() == width && labels.height() == height) {
        // Squares pasted earlier in the run are known to the cut but are copies themselves: fitted
        // to them, a copy of a copy matches exactly and its tone drifts along the run unchecked.
        // A square wholly inside a mark wider than it has only those copies to be fitted to: it
        // stands as far as its mean keeps to the ground beside the mark (a periodic pattern
        // carried along does, a dark ground carried past an edge does not). A copy of copies,
        // even one fitted to a rim of ground, stands no better than what it copied.
        const bool onGround = ground && lineSquareHoldsKnown(width, height, t, R, ground);
        float fit = lineMatchPatchToKnown(width, height, t, R, patch, image, onGround ? ground : labels.data());
        if (ground && !onGround)
            fit = std::min(fit, rimAgreement(width, height, t, R, patch, ground, image));
        fit = std::min(fit, copied);
        for (int j = 0; j < side; ++j) {
            const int y = t.y - R + j;
            if (y < 0 || y >= height)
                continue;
            for (int i = 0; i < side; ++i) {
                const int x = t.x - R + i;
                if (x < 0 || x >= width || labels.at(x, y) != 0)
                    continue;
                std::memcpy(image + (std::size_t(y) * width + x) * 3, patch + (std::size_t(j) * side + i) * 3, 3);
                if (trust)
                    trust[std::size_t(y) * width + x] = fit;
            }
        }
    }
    cut.cutAndPaste(0, 0, t.x - R, t.y - R, side, side);
}

void lineBoxDownsample(int s, int left, int top, int right, int bottom, std::uint8_t* coarseImage,
                       std::uint8_t* coarseMask, int coarseWidth, int coarseHeight, const std::uint8_t* image,
                       const std::uint8_t* mask, int width, int height)
{
    if (s < 1 || width <= 0 || height <= 0)
        return;
    const int h = s / 2, l = (s + 1) / 2;
    const int i0 = std::max(0, (left + h) / s), i1 = std::min((right + h) / s, coarseWidth - 1);
    const int k0 = std::max(0, (top + h) / s), k1 = std::min((bottom + h) / s, coarseHeight - 1);
    for (int k = k0; k <= k1; ++k) {
        const int by0 = std::max(0, s * k - l), by1 = std::min(height - 1, s * k + l);
        for (int i = i0; i <= i1; ++i) {
            const int bx0 = std::max(0, s * i - l), bx1 = std::min(width - 1, s * i + l);
            unsigned sum[3] = {0, 0, 0}, knownSum[3] = {0, 0, 0};
            unsigned known = 0;
            for (int y = by0; y <= by1; ++y) {
                const std::size_t row = std::size_t(y) * width;
                for (int x = bx0; x <= bx1; ++x) {
                    const std::uint8_t* p = image + (row + x) * 3;
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    if (mask[row + x]) {
                        ++known;
                        knownSum[0] += p[0];
                        knownSum[1] += p[1];
                        knownSum[2] += p[2];
                    }
                }
            }
            const unsigned m = unsigned(by1 - by0 + 1) * unsigned(bx1 - bx0 + 1);
            const std::size_t c = std::size_t(k) * coarseWidth + i;
            for (int ch = 0; ch < 3; ++ch)
                coarseImage[c * 3 + ch] = known ? std::uint8_t((knownSum[ch] + known / 2) / known)
                                                : std::uint8_t((sum[ch] + m / 2) / m);
            coarseMask[c] = std::uint8_t((known + m / 2) / m);
        }
    }
}

} // namespace DataStorage
} // namespace Orvex
