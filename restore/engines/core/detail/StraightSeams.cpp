#include "restore/engines/core/detail/StraightSeams.h"

#include "restore/engines/core/detail/GuideFilters.h"
#include "restore/shared/ClaimedPieces.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace Orvex {
namespace DataStorage {

namespace {

// How far from a border between pieces of different tone pixels may change side, in sigmas.
constexpr float kBandSigmas = 2.0f;
// The pixels of one job: fewer are not worth another thread.
constexpr int kBandPixels = 65536;
// Columns of one job down the image: a cache line of bytes a row.
constexpr unsigned kColumnBand = 64;

template <typename T>
std::unique_ptr<T[]> unsetPlane(std::size_t n)
{
    return std::unique_ptr<T[]>(new T[n]);
}

unsigned rowsPerBand(int w) { return unsigned(std::max(1, kBandPixels / std::max(1, w))); }

// f(y) for every row y of [0, h), rows in bands on the job pool.
template <typename F>
void eachRow(int w, int h, F&& f)
{
    forClaimedPieces(0, unsigned(std::max(0, h)), rowsPerBand(w), [&](unsigned from, unsigned to) {
        for (unsigned y = from; y < to; ++y)
            f(int(y));
    });
}

// A square max filter of radius r over a w x h byte map, in place: along the rows into `rows`
// (w x h), then down bands of columns with one running mark per column (row by row, in memory order).
void dilate(std::uint8_t* map, std::uint8_t* rows, int w, int h, int r)
{
    eachRow(w, h, [&](int y) {
        const std::uint8_t* in = map + std::size_t(y) * w;
        std::uint8_t* out = rows + std::size_t(y) * w;
        int last = -1 - 2 * r; // the last set pixel seen
        for (int x = 0; x < w + r; ++x) {
            if (x < w && in[x])
                last = x;
            if (x - r >= 0)
                out[x - r] = x - last <= 2 * r ? 1 : 0;
        }
    });
    forClaimedPieces(0, unsigned(w), kColumnBand, [&](unsigned from, unsigned to) {
        const int x0 = int(from), n = int(to - from);
        std::vector<int> last(std::size_t(n), -1 - 2 * r);
        for (int y = 0; y < h + r; ++y) {
            if (y < h) {
                const std::uint8_t* in = rows + std::size_t(y) * w + x0;
                for (int x = 0; x < n; ++x)
                    if (in[x])
                        last[std::size_t(x)] = y;
            }
            if (y - r >= 0) {
                std::uint8_t* out = map + std::size_t(y - r) * w + x0;
                for (int x = 0; x < n; ++x)
                    out[x] = y - last[std::size_t(x)] <= 2 * r ? 1 : 0;
            }
        }
    });
}

// The pixels of `side` value `which` that a square of radius r inside that side covers (a
// morphological opening): a strip narrower than the square has none.
std::unique_ptr<std::uint8_t[]> thickPart(const std::uint8_t* side, std::uint8_t which, int w, int h, int r,
                                          std::uint8_t* rows)
{
    std::unique_ptr<std::uint8_t[]> outside = unsetPlane<std::uint8_t>(std::size_t(w) * std::size_t(h));
    eachRow(w, h, [&](int y) {
        for (std::size_t i = std::size_t(y) * w; i < std::size_t(y + 1) * w; ++i)
            outside[i] = side[i] != which ? 1 : 0;
    });
    dilate(outside.get(), rows, w, h, r);
    eachRow(w, h, [&](int y) {
        for (std::size_t i = std::size_t(y) * w; i < std::size_t(y + 1) * w; ++i)
            outside[i] = outside[i] ? 0 : 1; // the eroded side
    });
    dilate(outside.get(), rows, w, h, r);
    return outside;
}

} // namespace

StraightSeams::StraightSeams(float sigma, float minStep) : m_sigma(sigma), m_minStep(minStep) {}

bool StraightSeams::findBox(const Field& f)
{
    // Bounds are minima and maxima: the bands' own combine the same in any order.
    std::atomic<int> ax0{f.width}, ax1{-1}, ay0{f.height}, ay1{-1};
    const auto lower = [](std::atomic<int>& a, int v) {
        for (int c = a.load(); v < c && !a.compare_exchange_weak(c, v);) {
        }
    };
    const auto raise = [](std::atomic<int>& a, int v) {
        for (int c = a.load(); v > c && !a.compare_exchange_weak(c, v);) {
        }
    };
    eachRow(f.width, f.height, [&](int y) {
        const std::int32_t* row = f.source + std::size_t(y) * f.width;
        int x = 0;
        while (x < f.width && row[x] < 0)
            ++x;
        if (x == f.width)
            return;
        int last = f.width - 1;
        while (row[last] < 0)
            --last;
        lower(ax0, x);
        raise(ax1, last);
        lower(ay0, y);
        raise(ay1, y);
    });
    const int x0 = ax0.load(), x1 = ax1.load(), y0 = ay0.load(), y1 = ay1.load();
    if (x1 < 0)
        return false;
    const int margin = int(std::ceil(m_sigma * (kBandSigmas + 3.0f))) + kToneRadius + 2;
    m_x0 = std::max(0, x0 - margin);
    m_y0 = std::max(0, y0 - margin);
    m_bw = std::min(f.width, x1 + margin + 1) - m_x0;
    m_bh = std::min(f.height, y1 + margin + 1) - m_y0;
    return true;
}

// Each pixel's piece is its offset to its source; the photo's own pixels make one piece.
void StraightSeams::readBox(const Field& f)
{
    const std::size_t n = std::size_t(m_bw) * std::size_t(m_bh);
    m_key = unsetPlane<std::int32_t>(n);
    m_luma = unsetPlane<float>(n);
    eachRow(m_bw, m_bh, [&](int by) {
        for (int bx = 0; bx < m_bw; ++bx) {
            const std::size_t i = std::size_t(m_y0 + by) * f.width + std::size_t(m_x0 + bx);
            const std::uint8_t* p = f.image + i * 3;
            m_luma[at(bx, by)] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
            m_key[at(bx, by)] = f.source[i] >= 0 ? f.source[i] - std::int32_t(i) : kPhoto;
        }
    });
}

// The mean tone of the pixel's own piece about it: a piece's grain does not tell it from its
// neighbour, its tone does.
float StraightSeams::toneOf(int bx, int by) const
{
    const std::int32_t key = m_key[at(bx, by)];
    float sum = 0.0f;
    int n = 0;
    for (int v = std::max(0, by - kToneRadius); v <= std::min(m_bh - 1, by + kToneRadius); ++v)
        for (int u = std::max(0, bx - kToneRadius); u <= std::min(m_bw - 1, bx + kToneRadius); ++u)
            if (m_key[at(u, v)] == key) {
                sum += m_luma[at(u, v)];
                ++n;
            }
    return sum / float(n);
}

// The tones of the pixels beside another piece, the only ones a border reads; -1 elsewhere.
void StraightSeams::markTones()
{
    m_tone = unsetPlane<float>(std::size_t(m_bw) * std::size_t(m_bh));
    eachRow(m_bw, m_bh, [&](int by) {
        for (int bx = 0; bx < m_bw; ++bx) {
            const std::int32_t key = m_key[at(bx, by)];
            if ((bx > 0 && m_key[at(bx - 1, by)] != key) || (bx + 1 < m_bw && m_key[at(bx + 1, by)] != key) ||
                (by > 0 && m_key[at(bx, by - 1)] != key) || (by + 1 < m_bh && m_key[at(bx, by + 1)] != key))
                m_tone[at(bx, by)] = toneOf(bx, by);
            else
                m_tone[at(bx, by)] = -1.0f;
        }
    });
}

float StraightSeams::toneAt(int bx, int by) const
{
    const float tone = m_tone[at(bx, by)];
    return tone >= 0.0f ? tone : toneOf(bx, by);
}

// The nearest pixel on the wanted side whose piece reaches (bx, by) from a usable photo pixel.
bool StraightSeams::takeNearest(const Field& f, int bx, int by, bool light, const std::uint8_t* side,
                                const std::uint8_t* moving, std::int32_t& newSource) const
{
    const int reach = int(std::ceil(m_sigma * kBandSigmas * 3.0f));
    long best = -1;
    for (int r = 1; r <= reach && best < 0; ++r)
        for (int v = by - r; v <= by + r; ++v) {
            if (v < 0 || v >= m_bh)
                continue;
            const int step = (v == by - r || v == by + r) ? 1 : 2 * r;
            for (int u = bx - r; u <= bx + r; u += step) {
                if (u < 0 || u >= m_bw)
                    continue;
                const std::size_t q = at(u, v);
                if (m_key[q] == kPhoto || moving[q] || (side[q] == 2) != light)
                    continue;
                // The piece's offset, as coordinates: the source of (u, v) less (u, v).
                const std::int32_t src = f.source[std::size_t(m_y0 + v) * f.width + std::size_t(m_x0 + u)];
                const int sx = src % f.width - u + bx, sy = src / f.width - v + by;
                if (sx < 0 || sy < 0 || sx >= f.width || sy >= f.height)
                    continue;
                const std::size_t s = std::size_t(sy) * f.width + std::size_t(sx);
                if (!f.usable[s] || f.source[s] >= 0)
                    continue;
                const long d = long(u - bx) * (u - bx) + long(v - by) * (v - by);
                if (best < 0 || d < best) {
                    best = d;
                    newSource = std::int32_t(s);
                }
            }
        }
    return best >= 0;
}

// Borders between pieces whose tones differ: the middle of the two tones (summed, with its
// count in weight) on both pixels of each such pair. Each pixel sums its own pairs, in the order
// up, left, right, down, so no two bands write one pixel. False when there is none.
bool StraightSeams::markBorders(float* middle, float* weight, std::uint8_t* band) const
{
    std::atomic<bool> any{false};
    eachRow(m_bw, m_bh, [&](int by) {
        bool found = false;
        for (int bx = 0; bx < m_bw; ++bx) {
            const std::size_t p = at(bx, by);
            middle[p] = 0.0f;
            weight[p] = 0.0f;
            band[p] = 0;
            const auto pair = [&](int u, int v) {
                if (u < 0 || v < 0 || u >= m_bw || v >= m_bh || m_key[p] == m_key[at(u, v)])
                    return;
                const float tp = m_tone[p], tq = m_tone[at(u, v)];
                if (std::fabs(tp - tq) < m_minStep)
                    return;
                middle[p] += 0.5f * (tp + tq);
                weight[p] += 1.0f;
                band[p] = 1;
                found = true;
            };
            pair(bx, by - 1);
            pair(bx - 1, by);
            pair(bx + 1, by);
            pair(bx, by + 1);
        }
        if (found)
            any.store(true, std::memory_order_relaxed);
    });
    return any.load();
}

// The side map over `reads`: 2 light, 1 dark, by the pixel's piece tone against the middle of
// the borders about it; 0 where no border is near.
StraightSeams::Plane<std::uint8_t> StraightSeams::sides(const std::uint8_t* reads, const float* middle,
                                                        const float* weight) const
{
    Plane<std::uint8_t> side = unsetPlane<std::uint8_t>(std::size_t(m_bw) * std::size_t(m_bh));
    eachRow(m_bw, m_bh, [&](int by) {
        for (int bx = 0; bx < m_bw; ++bx) {
            const std::size_t p = at(bx, by);
            side[p] = 0;
            if (reads[p] && weight[p] > 1e-6f)
                side[p] = toneAt(bx, by) > middle[p] / weight[p] ? 2 : 1;
        }
    });
    return side;
}

// The rebuilt pixels of the band whose side the smoothed map turns over (a pixel of no side
// does not count in it). A strip of one side narrower than the smoothing (a stem, a thin line
// the fill carried on) would shrink away under it: only a side's thick parts move.
std::vector<std::size_t> StraightSeams::turning(const std::uint8_t* band, const std::uint8_t* side, float* light,
                                                float* counted) const
{
    eachRow(m_bw, m_bh, [&](int by) {
        for (std::size_t p = at(0, by); p < at(0, by + 1); ++p) {
            light[p] = side[p] == 2 ? 1.0f : 0.0f;
            counted[p] = side[p] ? 1.0f : 0.0f;
        }
    });
    recursiveGaussianPooled(m_sigma, light, m_scratch.get(), m_bw, m_bh);
    recursiveGaussianPooled(m_sigma, counted, m_scratch.get(), m_bw, m_bh);
    const Plane<std::uint8_t> thickLight = thickPart(side, 2, m_bw, m_bh, kThinRadius, m_rows.get());
    const Plane<std::uint8_t> thickDark = thickPart(side, 1, m_bw, m_bh, kThinRadius, m_rows.get());
    // Each row's turning pixels on their own, then joined in row order.
    std::vector<std::vector<std::size_t>> rows(static_cast<std::size_t>(m_bh));
    eachRow(m_bw, m_bh, [&](int by) {
        for (std::size_t p = at(0, by); p < at(0, by + 1); ++p) {
            if (!band[p] || !side[p] || m_key[p] == kPhoto || counted[p] <= 1e-6f ||
                !(side[p] == 2 ? thickLight[p] : thickDark[p]))
                continue;
            if ((light[p] > 0.5f * counted[p]) != (side[p] == 2))
                rows[std::size_t(by)].push_back(p);
        }
    });
    std::vector<std::size_t> turned;
    for (const std::vector<std::size_t>& row : rows)
        turned.insert(turned.end(), row.begin(), row.end());
    return turned;
}

int StraightSeams::straighten(const Field& f)
{
    if (f.width <= 0 || f.height <= 0 || m_sigma <= 0.0f || !findBox(f))
        return 0;
    readBox(f);
    markTones();
    const std::size_t n = std::size_t(m_bw) * std::size_t(m_bh);
    const Plane<float> middle = unsetPlane<float>(n), weight = unsetPlane<float>(n);
    const Plane<std::uint8_t> band = unsetPlane<std::uint8_t>(n);
    if (!markBorders(middle.get(), weight.get(), band.get()))
        return 0;
    m_scratch = unsetPlane<float>(n);
    m_rows = unsetPlane<std::uint8_t>(n);
    recursiveGaussianPooled(2.0f * m_sigma, middle.get(), m_scratch.get(), m_bw, m_bh);
    recursiveGaussianPooled(2.0f * m_sigma, weight.get(), m_scratch.get(), m_bw, m_bh);
    dilate(band.get(), m_rows.get(), m_bw, m_bh, int(std::ceil(m_sigma * kBandSigmas)));
    // The side map reaches as far beyond the band as the smoothing reads.
    const Plane<std::uint8_t> reads = unsetPlane<std::uint8_t>(n);
    eachRow(m_bw, m_bh, [&](int by) { std::copy_n(band.get() + at(0, by), m_bw, reads.get() + at(0, by)); });
    dilate(reads.get(), m_rows.get(), m_bw, m_bh, int(std::ceil(m_sigma * 3.0f)));
    const Plane<std::uint8_t> side = sides(reads.get(), middle.get(), weight.get());
    // The smoothed borders are read: their planes take the side map's smoothing.
    const std::vector<std::size_t> turned = turning(band.get(), side.get(), middle.get(), weight.get());
    std::uint8_t* moving = reads.get();
    eachRow(m_bw, m_bh, [&](int by) { std::fill_n(moving + at(0, by), m_bw, std::uint8_t(0)); });
    for (std::size_t p : turned)
        moving[p] = 1;
    // Decided on the maps as they were, then written: the order of the writes does not matter.
    std::vector<std::int32_t> taken(turned.size(), -1);
    forClaimedPieces(0, unsigned(turned.size()), 256, [&](unsigned from, unsigned to) {
        for (unsigned k = from; k < to; ++k) {
            const std::size_t p = turned[k];
            const int bx = int(p % std::size_t(m_bw)), by = int(p / std::size_t(m_bw));
            std::int32_t s = -1;
            if (takeNearest(f, bx, by, side[p] != 2, side.get(), moving, s))
                taken[k] = s;
        }
    });
    int moved = 0;
    for (std::size_t k = 0; k < turned.size(); ++k) {
        if (taken[k] < 0)
            continue;
        const std::size_t p = turned[k];
        const std::size_t t = std::size_t(m_y0) * f.width + std::size_t(m_x0) + (p / std::size_t(m_bw)) * f.width +
                              p % std::size_t(m_bw);
        std::copy_n(f.image + std::size_t(taken[k]) * 3, 3, f.image + t * 3);
        f.source[t] = taken[k];
        ++moved;
    }
    return moved;
}

} // namespace DataStorage
} // namespace Orvex
