#include "restore/engines/core/detail/CoarseGuide.h"

#include "restore/engines/core/detail/ClearSquares.h"
#include "restore/engines/core/detail/MaskedBoxMean.h"

#include "foundation/JobsPool.h"
#include "restore/shared/ClaimedPieces.h"
#include "restore/shared/ReadyTiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <deque>
#include <iterator>
#include <memory>

namespace Orvex {
namespace DataStorage {

void CoarseGuide::reduce(int K, int w, int h, const std::uint8_t* image, const std::uint8_t* known,
                         const std::uint8_t* content, const std::uint8_t* forbidden, const Marks& marks)
{
    m_K = std::max(1, K);
    m_w = w;
    m_h = h;
    m_cw = (w + m_K - 1) / m_K;
    m_ch = (h + m_K - 1) / m_K;
    m_image.assign(std::size_t(m_cw) * m_ch * 3, 0);
    m_marks.assign(std::size_t(m_cw) * m_ch, 0);
    m_source.clear();
    m_pinned.clear();
    m_exactShift.clear();
    m_fadeFrom.clear();
    m_fadeWeight.clear();
    m_fadeKeepsGrain.clear();
    m_groundEnds.clear();
    m_groundWeight.clear();
    m_noSourceMark = marks.forbidden;
    m_hole.assign(std::size_t(m_cw) * m_ch, 0);
    // Every cell on its own: rows of cells on the job pool.
    constexpr int kCellsPerPiece = 4096;
    const unsigned rows = unsigned(std::max(1, kCellsPerPiece / std::max(1, m_cw)));
    forClaimedPieces(0, unsigned(m_ch), rows, [&](unsigned from, unsigned to) {
        for (int cy = int(from); cy < int(to); ++cy)
            for (int cx = 0; cx < m_cw; ++cx) {
                bool hole = false, blind = false, noSource = false;
                int sum[3] = {0, 0, 0}, n = 0;
                for (int y = cy * m_K; y < std::min(h, (cy + 1) * m_K); ++y)
                    for (int x = cx * m_K; x < std::min(w, (cx + 1) * m_K); ++x) {
                        const std::size_t i = std::size_t(y) * w + x;
                        hole = hole || !known[i];
                        noSource = noSource || forbidden[i] == 1;
                        if (known[i] && content[i]) {
                            for (int c = 0; c < 3; ++c)
                                sum[c] += image[i * 3 + c];
                            ++n;
                        } else if (known[i]) {
                            blind = true;
                        }
                    }
                const std::size_t j = std::size_t(cy) * m_cw + cx;
                if (n > 0)
                    for (int c = 0; c < 3; ++c)
                        m_image[j * 3 + c] = std::uint8_t((sum[c] + n / 2) / n);
                m_hole[j] = hole ? 1 : 0;
                m_marks[j] = hole ? marks.hole : blind ? marks.blind : noSource ? marks.forbidden : 0;
            }
    });
}

void CoarseGuide::beginFill()
{
    m_source.assign(std::size_t(m_cw) * m_ch, -1);
}

void CoarseGuide::pin(int cell)
{
    if (cell < 0 || std::size_t(cell) >= std::size_t(m_cw) * m_ch)
        return;
    if (m_pinned.empty())
        m_pinned.assign(std::size_t(m_cw) * m_ch, 0);
    m_pinned[std::size_t(cell)] = 1;
}

void CoarseGuide::fade(int cell, int other, float weight)
{
    fadeAt(cell, other, weight, false);
}

void CoarseGuide::fadeKeepingGrain(int cell, int other, float weight)
{
    fadeAt(cell, other, weight, true);
}

void CoarseGuide::fadeAt(int cell, int other, float weight, bool keepsGrain)
{
    const std::size_t n = std::size_t(m_cw) * m_ch;
    if (cell < 0 || other < 0 || std::size_t(cell) >= n || std::size_t(other) >= n)
        return;
    if (m_fadeFrom.empty()) {
        m_fadeFrom.assign(n, -1);
        m_fadeWeight.assign(n, 0.f);
        m_fadeKeepsGrain.assign(n, 0);
    }
    m_fadeFrom[std::size_t(cell)] = other;
    m_fadeWeight[std::size_t(cell)] = std::clamp(weight, 0.f, 1.f);
    m_fadeKeepsGrain[std::size_t(cell)] = keepsGrain ? 1 : 0;
}

namespace {

constexpr unsigned kFadePiece = 8192; // faded pixels a piece of the pool's takes

} // namespace

void CoarseGuide::applyFades(std::uint8_t* image, std::vector<FadedPixel>& pixels,
                             const std::vector<std::uint8_t>& readable) const
{
    // Plain mixes read only pixels outside the hole: they may be written at once, in any order.
    forClaimedPieces(0, unsigned(pixels.size()), kFadePiece, [&](unsigned from, unsigned to) {
        for (unsigned n = from; n < to; ++n)
            if (!pixels[n].keepsGrain)
                mixTowards(image + pixels[n].at * 3, image + pixels[n].from * 3, pixels[n].weight);
    });
    std::vector<FadedPixel> keeping;
    if (std::all_of(pixels.begin(), pixels.end(), [](const FadedPixel& p) { return p.keepsGrain; }))
        keeping.swap(pixels);
    else
        std::copy_if(pixels.begin(), pixels.end(), std::back_inserter(keeping),
                     [](const FadedPixel& p) { return p.keepsGrain; });
    fadeGrainKept(image, keeping, readable);
}

namespace {

// What the means of a grain-keeping fade are taken of, for each faded pixel: its samples, the
// other end's copy less them, its own copy less them, and for the sums of the three samples of
// the pixel and of both copies their squares and the pixel's product with the other end's (the
// grains' energies and how far the pixel's and the other end's go together).
enum FadeMean { kPixel = 0, kOther = 3, kOwn = 6, kPixel2 = 9, kOther2, kOwn2, kPixelOther, kFadeMeans };
constexpr int kFadeBandRows = 128; // rows of faded pixels whose means are taken at a time
constexpr int kFadeBandColumns = 256; // and columns
constexpr float kMostGain = 1.5f;  // the most the mixed grain is strengthened by (two grains that
                                   // do not line up, mixed half and half, need 1.41)

void fadeValues(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, std::int32_t* v)
{
    const int sa = a[0] + a[1] + a[2], sb = b[0] + b[1] + b[2], sc = c[0] + c[1] + c[2];
    for (int k = 0; k < 3; ++k) {
        v[kPixel + k] = a[k];
        v[kOther + k] = int(b[k]) - int(a[k]);
        v[kOwn + k] = int(c[k]) - int(a[k]);
    }
    v[kPixel2] = sa * sa;
    v[kOther2] = sb * sb;
    v[kOwn2] = sc * sc;
    v[kPixelOther] = sa * sb;
}

// The means of pixel at's two copies (from, and own unless kNoPixel) over the offsets of the
// square of radius r whose pixels are faded too, the footprint the pixel's own means are taken
// over, and at which both copies may be read (at itself is one). Measured over one footprint, the
// pixel and its copies take the same slice of what runs through them, however the border or the
// hole cuts the copies' squares: out holds other's, then own's (out[3] = -1: none).
void footprintMeans(const std::uint8_t* image, const std::uint8_t* readable, const std::uint8_t* faded, int w,
                    int h, std::size_t at, std::size_t from, std::size_t own, int r, float* out)
{
    const bool hasOwn = own != ~std::size_t(0);
    const int x = int(at % std::size_t(w)), y = int(at / std::size_t(w));
    const int fx = int(from % std::size_t(w)) - x, fy = int(from / std::size_t(w)) - y;
    const int ox = hasOwn ? int(own % std::size_t(w)) - x : 0, oy = hasOwn ? int(own / std::size_t(w)) - y : 0;
    // Offsets (u, v) keep all three places inside the field.
    const int u0 = std::max({-r, -x, -x - fx, -x - ox}), u1 = std::min({r, w - 1 - x, w - 1 - x - fx, w - 1 - x - ox});
    const int v0 = std::max({-r, -y, -y - fy, -y - oy}), v1 = std::min({r, h - 1 - y, h - 1 - y - fy, h - 1 - y - oy});
    std::int32_t sum[6] = {0, 0, 0, 0, 0, 0}, n = 0;
    for (int v = v0; v <= v1; ++v) {
        const std::ptrdiff_t row = std::ptrdiff_t(y + v) * w + x;
        const std::ptrdiff_t rowFrom = row + std::ptrdiff_t(fy) * w + fx, rowOwn = row + std::ptrdiff_t(oy) * w + ox;
        for (int u = u0; u <= u1; ++u)
            if (faded[row + u] && readable[rowFrom + u] && (!hasOwn || readable[rowOwn + u])) {
                const std::uint8_t* p = image + (rowFrom + u) * 3;
                const std::uint8_t* q = image + (rowOwn + u) * 3;
                for (int k = 0; k < 3; ++k) {
                    sum[k] += p[k];
                    sum[3 + k] += q[k];
                }
                ++n;
            }
    }
    for (int k = 0; k < 3; ++k) {
        out[k] = n ? float(sum[k]) / float(n) : float(image[from * 3 + k]);
        out[3 + k] = n ? float(sum[3 + k]) / float(n) : float(image[(hasOwn ? own : at) * 3 + k]);
    }
    if (!hasOwn)
        out[3] = -1.f;
}

// One pixel's new samples from its values v, their means m around it and the means c of both
// copies over its footprint at their own places (other's, then own's; c[3] < 0: no copy of its
// own). A copy's grain is taken about its own place: the faded pixels beside it may come from
// elsewhere (each cell has its own offsets), and about their mean a copy's grain would carry the
// cells' steps.
void keepGrain(const std::int32_t* v, const float* m, const float* c, float weight, std::uint8_t* out)
{
    const float sp = m[kPixel] + m[kPixel + 1] + m[kPixel + 2];
    const float sq = sp + m[kOther] + m[kOther + 1] + m[kOther + 2];
    const float sn = sp + m[kOwn] + m[kOwn + 1] + m[kOwn + 2];
    const float ep = std::max(0.f, m[kPixel2] - sp * sp), eq = std::max(0.f, m[kOther2] - sq * sq);
    const float en = std::max(0.f, m[kOwn2] - sn * sn);
    // Softer than its own copy: that copy's grain stands in for the pixel's. So it does by the
    // meeting (weights near a half), where the pixel beyond mixes the same two copies the other
    // way round: measured alike, the two sides' grains join without a step.
    const float lost = std::max(std::clamp((en - ep) / std::max(1.f, en + ep), 0.f, 1.f),
                                std::clamp(8.f * weight - 3.f, 0.f, 1.f));
    const float er = ep + lost * (en - ep), together = (1.f - lost) * (m[kPixelOther] - sp * sq);
    // Part the pixel's, part its copy's, its grain is softer than either (the two do not line up).
    const float ownMixed = c[3] < 0.f ? er : (1.f - lost) * (1.f - lost) * ep + lost * lost * en;
    const float a = weight, target = (1.f - a) * er + a * eq;
    const float mixed = (1.f - a) * (1.f - a) * ownMixed + a * a * eq + 2.f * a * (1.f - a) * together;
    const float gain = target < 1.f || mixed <= 0.f ? 1.f : std::clamp(std::sqrt(target / mixed), 1.f, kMostGain);
    for (int k = 0; k < 3; ++k) {
        const float tone = m[kPixel + k] + a * m[kOther + k];
        const float pixel = float(v[kPixel + k]) - m[kPixel + k];
        const float copy = c[3] < 0.f ? pixel : float(v[kPixel + k] + v[kOwn + k]) - c[3 + k];
        const float own = pixel + lost * (copy - pixel);
        const float other = float(v[kPixel + k] + v[kOther + k]) - c[k];
        const float grain = own + a * (other - own);
        out[k] = std::uint8_t(std::clamp(tone + gain * grain, 0.f, 255.f) + 0.5f);
    }
}

} // namespace

// pixels: sorted by position. All values are read before any pixel is written; the means are
// taken over bands of rows so their buffers stay small however long the strip.
void CoarseGuide::fadeGrainKept(std::uint8_t* image, const std::vector<FadedPixel>& pixels,
                                const std::vector<std::uint8_t>& readable) const
{
    if (pixels.empty())
        return;
    std::vector<std::int32_t> values(pixels.size() * kFadeMeans);
    std::vector<float> copyMeans(pixels.size() * 6);
    std::vector<std::uint8_t> faded(std::size_t(m_w) * m_h, 0);
    for (const FadedPixel& p : pixels)
        faded[p.at] = 1;
    // Each pixel's values on its own: pieces on the pool.
    forClaimedPieces(0, unsigned(pixels.size()), kFadePiece, [&](unsigned from, unsigned to) {
        for (std::size_t n = from; n < to; ++n) {
            const std::uint8_t* a = image + pixels[n].at * 3;
            // Without a copy of its own the pixel stands for it.
            const std::uint8_t* c = pixels[n].own == kNoPixel ? a : image + pixels[n].own * 3;
            fadeValues(a, image + pixels[n].from * 3, c, &values[n * kFadeMeans]);
            footprintMeans(image, readable.data(), faded.data(), m_w, m_h, pixels[n].at, pixels[n].from,
                           pixels[n].own, kToneRadius, &copyMeans[n * 6]);
        }
    });
    const int r = kToneRadius;
    const auto row = [&](std::size_t n) { return int(pixels[n].at / m_w); };
    const auto firstAt = [&](int y) {
        return std::size_t(std::lower_bound(pixels.begin(), pixels.end(), std::size_t(std::max(0, y)) * m_w,
                                            [](const FadedPixel& p, std::size_t at) { return p.at < at; }) -
                           pixels.begin());
    };
    const int bh = kFadeBandRows + 2 * r, first = row(0);
    const unsigned bands = unsigned((row(pixels.size() - 1) - first) / kFadeBandRows + 1);
    const unsigned stretches = unsigned((m_w + kFadeBandColumns - 1) / kFadeBandColumns);
    // A band's stretch of columns writes only its own pixels from values read before: they go to
    // the pool's threads, each with buffers of its own (a band across a long strip alone kept a
    // thread busy for a seventh of the fade). A field spans only the columns its pixels take,
    // within the stretch and r either side: cells without a value add nothing to a mean, and the
    // sums are exact.
    const unsigned units = bands * stretches;
    std::atomic<unsigned> next{0};
    JobsPool::parallelFor(0, std::min(units, unsigned(std::max(1, parallelChunkLimit))), [&](unsigned, unsigned) {
        std::vector<std::int32_t> field;
        std::vector<unsigned char> has;
        MaskedBoxMean means;
        for (unsigned k = next.fetch_add(1, std::memory_order_relaxed); k < units;
             k = next.fetch_add(1, std::memory_order_relaxed)) {
            const int y = first + int(k / stretches) * kFadeBandRows, yEnd = y + kFadeBandRows, top = y - r;
            const std::size_t c0 = std::size_t(k % stretches) * kFadeBandColumns;
            const std::size_t c1 = std::min(std::size_t(m_w), c0 + kFadeBandColumns);
            const std::size_t f0 = c0 >= std::size_t(r) ? c0 - r : 0, f1 = c1 + r;
            const auto inField = [&](std::size_t n) {
                const std::size_t x = pixels[n].at % m_w;
                return x >= f0 && x < f1;
            };
            const auto inStretch = [&](std::size_t n) {
                const std::size_t x = pixels[n].at % m_w;
                return x >= c0 && x < c1;
            };
            const std::size_t begin = firstAt(top), end = firstAt(yEnd + r);
            const std::size_t outBegin = firstAt(y), outEnd = firstAt(yEnd);
            bool writes = false;
            for (std::size_t n = outBegin; n < outEnd && !writes; ++n)
                writes = inStretch(n);
            if (!writes)
                continue;
            std::size_t x0 = std::size_t(m_w), x1 = 0;
            for (std::size_t n = begin; n < end; ++n)
                if (inField(n)) {
                    x0 = std::min(x0, pixels[n].at % m_w);
                    x1 = std::max(x1, pixels[n].at % m_w);
                }
            const int bw = int(x1 - x0 + 1);
            field.assign(std::size_t(bw) * bh * kFadeMeans, 0);
            has.assign(std::size_t(bw) * bh, 0);
            const auto cell = [&](std::size_t n) {
                return std::size_t(row(n) - top) * bw + (pixels[n].at % m_w - x0);
            };
            for (std::size_t n = begin; n < end; ++n)
                if (inField(n)) {
                    std::copy_n(&values[n * kFadeMeans], int(kFadeMeans), &field[cell(n) * kFadeMeans]);
                    has[cell(n)] = 1;
                }
            const std::vector<float>& mean = means(field, has, bw, bh, kFadeMeans, r);
            for (std::size_t n = outBegin; n < outEnd; ++n)
                if (inStretch(n))
                    keepGrain(&values[n * kFadeMeans], &mean[cell(n) * kFadeMeans], &copyMeans[n * 6],
                              pixels[n].weight, image + pixels[n].at * 3);
        }
    });
}

void CoarseGuide::fadeGround(int cell, int end0, int end1, float weight)
{
    const std::size_t n = std::size_t(m_cw) * m_ch;
    if (cell < 0 || end0 < 0 || end1 < 0 || std::size_t(cell) >= n || std::size_t(end0) >= n || std::size_t(end1) >= n)
        return;
    if (m_groundEnds.empty()) {
        m_groundEnds.assign(2 * n, -1);
        m_groundWeight.assign(n, 0.f);
    }
    m_groundEnds[2 * std::size_t(cell)] = end0;
    m_groundEnds[2 * std::size_t(cell) + 1] = end1;
    m_groundWeight[std::size_t(cell)] = std::clamp(weight, 0.f, 1.f);
}

void CoarseGuide::keepFromSources(int cell)
{
    if (cell >= 0 && std::size_t(cell) < m_marks.size() && m_marks[std::size_t(cell)] == 0)
        m_marks[std::size_t(cell)] = m_noSourceMark;
}

void CoarseGuide::copied(int target, int source)
{
    if (target < 0 || source < 0 || std::size_t(target) >= m_source.size() || std::size_t(source) >= m_source.size())
        return;
    m_source[std::size_t(target)] = source;
}

void CoarseGuide::shiftExactly(int cell, int dx, int dy)
{
    const std::size_t n = std::size_t(m_cw) * m_ch;
    if (cell < 0 || std::size_t(cell) >= n)
        return;
    if (m_exactShift.empty())
        m_exactShift.assign(n * 2, kNoShift);
    m_exactShift[std::size_t(cell) * 2] = dx;
    m_exactShift[std::size_t(cell) * 2 + 1] = dy;
}

bool CoarseGuide::start(int x, int y, int& sx, int& sy) const
{
    if (m_source.empty() || x < 0 || y < 0 || x >= m_w || y >= m_h)
        return false;
    const int cx = x / m_K, cy = y / m_K;
    const std::size_t j = std::size_t(cy) * m_cw + cx;
    if (!m_exactShift.empty() && m_exactShift[j * 2] != kNoShift && m_source[j] >= 0) {
        sx = std::clamp(x + m_exactShift[j * 2], 0, m_w - 1);
        sy = std::clamp(y + m_exactShift[j * 2 + 1], 0, m_h - 1);
        return true;
    }
    const int o = m_source[std::size_t(cy) * m_cw + cx];
    if (o < 0)
        return false;
    sx = std::clamp(x + m_K * (o % m_cw - cx), 0, m_w - 1);
    sy = std::clamp(y + m_K * (o / m_cw - cy), 0, m_h - 1);
    return true;
}

namespace {

std::uint32_t nextRandom(std::uint32_t& s)
{
    s = s * 214013u + 2531011u;
    return (s >> 16) & 0x7fff;
}

} // namespace

// The part of the square of radius p around cell t that lies inside the cells.
CoarseGuide::Square CoarseGuide::targetSquare(int t, int p) const
{
    const int tx = t % m_cw, ty = t / m_cw;
    Square q;
    q.i0 = std::max(-p, -ty);
    q.k0 = std::max(-p, -tx);
    q.rows = std::min(p, m_ch - 1 - ty) - q.i0 + 1;
    q.rowBytes = (std::min(p, m_cw - 1 - tx) - q.k0 + 1) * 3;
    q.a = &m_image[(std::size_t(ty + q.i0) * m_cw + tx + q.k0) * 3];
    return q;
}

// Squared RGB difference of target square t and the same cells around (sx, sy), whose square
// lies inside whole; stops once a row reaches bound.
int CoarseGuide::squareCost(const Square& t, int sx, int sy, int bound) const
{
    const std::uint8_t* b = &m_image[(std::size_t(sy + t.i0) * m_cw + sx + t.k0) * 3];
    return m_cost(t.a, b, t.rowBytes, t.rows, std::size_t(m_cw) * 3, bound);
}

// One cell of a round: its square matched anew from its source, its neighbours' sources moved
// along (the neighbours a round in this direction has visited before it) and random tries
// drawn from seed.
void CoarseGuide::matchCell(int j, int p, int step, std::uint32_t seed)
{
    const Square target = targetSquare(j, p);
    const int x = j % m_cw, y = j / m_cw;
    const int reach = std::max(m_cw, m_ch);
    int best = m_source[std::size_t(j)];
    int cost = 0x7fffffff;
    // The random tries centre on the best so far, else on the cell itself.
    int bx = x, by = y;
    if (m_valid[std::size_t(best)]) {
        bx = best % m_cw;
        by = best / m_cw;
        cost = squareCost(target, bx, by, cost);
    } else {
        best = -1;
    }
    const auto tryCell = [&](int cx, int cy) {
        if (cx < 0 || cy < 0 || cx >= m_cw || cy >= m_ch)
            return;
        const int c = cy * m_cw + cx;
        if (!m_valid[std::size_t(c)] || c == best)
            return;
        const int v = squareCost(target, cx, cy, cost);
        if (v < cost) {
            cost = v;
            best = c;
            bx = cx;
            by = cy;
        }
    };
    const int nx = x - step, ny = y - step;
    if (nx >= 0 && nx < m_cw && m_hole[std::size_t(y * m_cw + nx)] && m_source[std::size_t(y * m_cw + nx)] >= 0) {
        const int o = m_source[std::size_t(y * m_cw + nx)];
        tryCell(o % m_cw + step, o / m_cw);
    }
    if (ny >= 0 && ny < m_ch && m_hole[std::size_t(ny * m_cw + x)] && m_source[std::size_t(ny * m_cw + x)] >= 0) {
        const int o = m_source[std::size_t(ny * m_cw + x)];
        tryCell(o % m_cw, o / m_cw + step);
    }
    // Two named draws: in one call's arguments their order would be the compiler's choice.
    for (int r = reach; r >= 1; r /= 2) {
        const int dy = int(nextRandom(seed) % unsigned(2 * r + 1));
        const int dx = int(nextRandom(seed) % unsigned(2 * r + 1));
        tryCell(bx - r + dx, by - r + dy);
    }
    if (best >= 0)
        m_source[std::size_t(j)] = best;
}

// A round visits the hole cells in row order (backward: the reverse) and each one reads only its
// own source and those of the two neighbours visited just before it in its row and column. So a
// tile of cells can go once the tiles before it in its row and its column are done, each in the
// round's order inside, with every cell's random draws starting where the round in order would
// start them: the same sources at every thread count. A tile goes to a thread only once both
// tiles it reads are done, and the thread that finishes the second of them goes on with it: the
// chain along the diagonals never waits for a thread to be woken or given a core again. Loops
// that each took the next tile in diagonal order and waited for its two left the chain with a
// thread the loaded system had put aside (the rounds of the 12 MP Wood object hole took 0.08-0.11 s
// each on 15 threads against 0.12 s on one).
void CoarseGuide::matchRound(int p, bool forward, std::uint32_t& seed)
{
    const int n = m_cw * m_ch, step = forward ? 1 : -1;
    int draws = 0;
    for (int r = std::max(m_cw, m_ch); r >= 1; r /= 2)
        draws += 2;
    // The generator moved on by one cell's draws, as one affine step.
    std::uint32_t mul = 1, add = 0;
    for (int d = 0; d < draws; ++d) {
        mul *= 214013u;
        add = add * 214013u + 2531011u;
    }
    const auto visited = [&](int j) { return m_hole[std::size_t(j)] && m_source[std::size_t(j)] >= 0; };
    constexpr int kTile = 16;
    const int tw = (m_cw + kTile - 1) / kTile, th = (m_ch + kTile - 1) / kTile;
    // Tiles without a cell to visit change nothing: they count as done from the start.
    std::vector<std::uint8_t> busy(std::size_t(tw) * th, 0);
    std::vector<std::uint32_t> starts(std::size_t(n), 0);
    for (int j = forward ? 0 : n - 1; j >= 0 && j < n; j += step)
        if (visited(j)) {
            starts[std::size_t(j)] = seed;
            seed = seed * mul + add;
            busy[std::size_t((j / m_cw) / kTile * tw + (j % m_cw) / kTile)] = 1;
        }
    const auto runs = [&](int tx, int ty) { return tx >= 0 && ty >= 0 && tx < tw && ty < th && busy[std::size_t(ty * tw + tx)]; };
    // Per tile to run: how many of the two it reads are still to run.
    std::unique_ptr<std::atomic<int>[]> waiting(new std::atomic<int>[std::size_t(tw) * th]);
    std::deque<int> ready;
    int tiles = 0;
    for (int wave = 0; wave < tw + th - 1; ++wave) {
        const int d = forward ? wave : tw + th - 2 - wave;
        for (int ty = std::max(0, d - (tw - 1)); ty <= std::min(th - 1, d); ++ty) {
            const int tx = d - ty;
            if (!runs(tx, ty))
                continue;
            ++tiles;
            const int before = (runs(tx - step, ty) ? 1 : 0) + (runs(tx, ty - step) ? 1 : 0);
            waiting[std::size_t(ty * tw + tx)].store(before, std::memory_order_relaxed);
            if (before == 0)
                ready.push_back(ty * tw + tx);
        }
    }
    const auto runTile = [&](int t) {
        const int tx = t % tw, ty = t / tw;
        const int x0 = tx * kTile, x1 = std::min(m_cw, x0 + kTile) - 1;
        const int y0 = ty * kTile, y1 = std::min(m_ch, y0 + kTile) - 1;
        for (int y = forward ? y0 : y1; y >= y0 && y <= y1; y += step)
            for (int x = forward ? x0 : x1; x >= x0 && x <= x1; x += step) {
                const int j = y * m_cw + x;
                if (visited(j) && !pinned(j))
                    matchCell(j, p, step, starts[std::size_t(j)]);
            }
    };
    // The tiles that read a tile: the next ones along its row and down its column.
    runTilesWhenReady(tiles, parallelChunkLimit, waiting.get(), std::move(ready), runTile, [&](int t, auto&& freeTile) {
        const int tx = t % tw, ty = t / tw;
        if (runs(tx + step, ty))
            freeTile(ty * tw + tx + step);
        if (runs(tx, ty + step))
            freeTile((ty + step) * tw + tx);
    });
}

// Each hole cell gathers what the squares covering it bring; integer sums, so the bands of rows
// on the job pool give what one pass in order would. Three passes, each over rows of cells on
// the job pool: the voters' shifts (a square's cell then costs one read, not three), the sums,
// and the means, written only once every sum has read the cells. Nothing is cleared or left
// in turn on one thread: each pass writes every cell it covers.
void CoarseGuide::vote(int p, std::vector<int>& acc, std::vector<int>& count, std::vector<int>& shift)
{
    const std::size_t n = std::size_t(m_cw) * m_ch;
    acc.resize(n * 3);
    count.resize(n);
    shift.resize(n);
    // The rows across the hole's middle hold most of its cells: a few rows a piece.
    constexpr int kCellsPerPiece = 2048;
    const unsigned rows = unsigned(std::max(1, kCellsPerPiece / std::max(1, m_cw)));
    const auto eachRow = [&](auto&& f) {
        forClaimedPieces(0, unsigned(m_ch), rows, [&](unsigned from, unsigned to) {
            for (int y = int(from); y < int(to); ++y)
                f(y);
        });
    };
    // Cell t's source lies at t + shift[t]; kNoVote where t is no voter.
    constexpr int kNoVote = -0x7fffffff - 1;
    eachRow([&](int y) {
        for (std::size_t t = std::size_t(y) * m_cw; t < std::size_t(y + 1) * m_cw; ++t)
            shift[t] = m_hole[t] && m_source[t] >= 0 && m_valid[std::size_t(m_source[t])] ? m_source[t] - int(t)
                                                                                          : kNoVote;
    });
    eachRow([&](int qy) {
        for (int qx = 0; qx < m_cw; ++qx) {
            const std::size_t q = std::size_t(qy) * m_cw + qx;
            count[q] = 0;
            if (!m_hole[q])
                continue;
            // Cell q of t's square takes the cell at q + (s - t).
            int sum[3] = {0, 0, 0}, votes = 0;
            const int tx0 = std::max(0, qx - p), tx1 = std::min(m_cw - 1, qx + p);
            for (int ty = std::max(0, qy - p); ty <= std::min(m_ch - 1, qy + p); ++ty) {
                const int* row = &shift[std::size_t(ty) * m_cw];
                for (int tx = tx0; tx <= tx1; ++tx) {
                    if (row[tx] == kNoVote)
                        continue;
                    const std::uint8_t* from3 = &m_image[std::size_t(std::ptrdiff_t(q) + row[tx]) * 3];
                    sum[0] += from3[0];
                    sum[1] += from3[1];
                    sum[2] += from3[2];
                    ++votes;
                }
            }
            for (int c = 0; c < 3; ++c)
                acc[q * 3 + c] = sum[c];
            count[q] = votes;
        }
    });
    eachRow([&](int y) {
        for (std::size_t q = std::size_t(y) * m_cw; q < std::size_t(y + 1) * m_cw; ++q)
            if (count[q] > 0 && !pinned(int(q)))
                for (int c = 0; c < 3; ++c)
                    m_image[q * 3 + c] = std::uint8_t((acc[q * 3 + c] + count[q] / 2) / count[q]);
    });
}

void CoarseGuide::settle(const std::uint8_t* filled, int p, int rounds)
{
    if (m_source.empty() || rounds <= 0)
        return;
    const std::size_t n = std::size_t(m_cw) * m_ch;
    std::copy(filled, filled + n * 3, m_image.begin());
    // Centres whose whole square lies on the picture's own cells.
    m_valid = clearSquareCentres(m_cw, m_ch, m_marks, p);
    m_cost = selectCoarseSquareCost();
    std::uint32_t seed = std::uint32_t(m_cw + m_ch);
    std::vector<int> acc, count, shift;
    for (int r = 0; r < rounds; ++r) {
        matchRound(p, r % 2 == 0, seed);
        vote(p, acc, count, shift);
    }
}

} // namespace DataStorage
} // namespace Orvex
