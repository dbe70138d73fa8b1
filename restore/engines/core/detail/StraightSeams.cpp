#include "restore/engines/core/detail/StraightSeams.h"

#include "restore/engines/core/detail/GuideFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Orvex {
namespace DataStorage {

namespace {

// How far from a border between pieces of different tone pixels may change side, in sigmas.
constexpr float kBandSigmas = 2.0f;

// A square max filter of radius r over a w x h byte map, in place: along the rows, then down
// the columns with one running mark per column (row by row, in memory order).
void dilate(std::vector<std::uint8_t>& map, int w, int h, int r)
{
    std::vector<std::uint8_t> rows(map.size(), 0);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = map.data() + std::size_t(y) * w;
        std::uint8_t* out = rows.data() + std::size_t(y) * w;
        int last = -1 - 2 * r; // the last set pixel seen
        for (int x = 0; x < w + r; ++x) {
            if (x < w && in[x])
                last = x;
            if (x - r >= 0)
                out[x - r] = x - last <= 2 * r ? 1 : 0;
        }
    }
    std::vector<int> last(std::size_t(w), -1 - 2 * r);
    for (int y = 0; y < h + r; ++y) {
        if (y < h) {
            const std::uint8_t* in = rows.data() + std::size_t(y) * w;
            for (int x = 0; x < w; ++x)
                if (in[x])
                    last[std::size_t(x)] = y;
        }
        if (y - r >= 0) {
            std::uint8_t* out = map.data() + std::size_t(y - r) * w;
            for (int x = 0; x < w; ++x)
                out[x] = y - last[std::size_t(x)] <= 2 * r ? 1 : 0;
        }
    }
}

// The pixels of `side` value `which` that a square of radius r inside that side covers (a
// morphological opening): a strip narrower than the square has none.
std::vector<std::uint8_t> thickPart(const std::vector<std::uint8_t>& side, std::uint8_t which, int w, int h, int r)
{
    std::vector<std::uint8_t> outside(side.size());
    for (std::size_t i = 0; i < side.size(); ++i)
        outside[i] = side[i] != which ? 1 : 0;
    dilate(outside, w, h, r);
    for (std::uint8_t& v : outside)
        v = v ? 0 : 1; // the eroded side
    dilate(outside, w, h, r);
    return outside;
}

} // namespace

StraightSeams::StraightSeams(float sigma, float minStep) : m_sigma(sigma), m_minStep(minStep) {}

bool StraightSeams::findBox(const Field& f)
{
    int x0 = f.width, x1 = -1, y0 = f.height, y1 = -1;
    for (int y = 0; y < f.height; ++y) {
        const std::int32_t* row = f.source + std::size_t(y) * f.width;
        for (int x = 0; x < f.width; ++x)
            if (row[x] >= 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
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
    m_key.assign(n, kPhoto);
    m_luma.assign(n, 0.0f);
    m_tone.assign(n, -1.0f);
    for (int by = 0; by < m_bh; ++by)
        for (int bx = 0; bx < m_bw; ++bx) {
            const std::size_t i = std::size_t(m_y0 + by) * f.width + std::size_t(m_x0 + bx);
            const std::uint8_t* p = f.image + i * 3;
            m_luma[at(bx, by)] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
            if (f.source[i] >= 0)
                m_key[at(bx, by)] = f.source[i] - std::int32_t(i);
        }
}

// The mean tone of the pixel's own piece about it: a piece's grain does not tell it from its
// neighbour, its tone does.
float StraightSeams::toneAt(int bx, int by)
{
    float& tone = m_tone[at(bx, by)];
    if (tone >= 0.0f)
        return tone;
    const std::int32_t key = m_key[at(bx, by)];
    float sum = 0.0f;
    int n = 0;
    for (int v = std::max(0, by - kToneRadius); v <= std::min(m_bh - 1, by + kToneRadius); ++v)
        for (int u = std::max(0, bx - kToneRadius); u <= std::min(m_bw - 1, bx + kToneRadius); ++u)
            if (m_key[at(u, v)] == key) {
                sum += m_luma[at(u, v)];
                ++n;
            }
    tone = sum / float(n);
    return tone;
}

// The nearest pixel on the wanted side whose piece reaches (bx, by) from a usable photo pixel.
bool StraightSeams::takeNearest(const Field& f, int bx, int by, bool light, const std::vector<std::uint8_t>& side,
                                const std::vector<std::uint8_t>& moving, std::int32_t& newSource) const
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
// count in weight) on both pixels of each such pair. False when there is none.
bool StraightSeams::markBorders(std::vector<float>& middle, std::vector<float>& weight,
                                std::vector<std::uint8_t>& band)
{
    bool any = false;
    for (int by = 0; by < m_bh; ++by)
        for (int bx = 0; bx < m_bw; ++bx) {
            const std::size_t p = at(bx, by);
            for (int dir = 0; dir < 2; ++dir) {
                const int u = bx + (dir == 0), v = by + (dir == 1);
                if (u >= m_bw || v >= m_bh || m_key[p] == m_key[at(u, v)])
                    continue;
                const float tp = toneAt(bx, by), tq = toneAt(u, v);
                if (std::fabs(tp - tq) < m_minStep)
                    continue;
                const std::size_t q = at(u, v);
                middle[p] += 0.5f * (tp + tq);
                middle[q] += 0.5f * (tp + tq);
                weight[p] += 1.0f;
                weight[q] += 1.0f;
                band[p] = band[q] = 1;
                any = true;
            }
        }
    return any;
}

// The side map over `reads`: 2 light, 1 dark, by the pixel's piece tone against the middle of
// the borders about it; 0 where no border is near.
std::vector<std::uint8_t> StraightSeams::sides(const std::vector<std::uint8_t>& reads,
                                               const std::vector<float>& middle, const std::vector<float>& weight)
{
    std::vector<std::uint8_t> side(reads.size(), 0);
    for (int by = 0; by < m_bh; ++by)
        for (int bx = 0; bx < m_bw; ++bx) {
            const std::size_t p = at(bx, by);
            if (reads[p] && weight[p] > 1e-6f)
                side[p] = toneAt(bx, by) > middle[p] / weight[p] ? 2 : 1;
        }
    return side;
}

// The rebuilt pixels of the band whose side the smoothed map turns over (a pixel of no side
// does not count in it). A strip of one side narrower than the smoothing (a stem, a thin line
// the fill carried on) would shrink away under it: only a side's thick parts move.
std::vector<std::size_t> StraightSeams::turning(const std::vector<std::uint8_t>& band,
                                                const std::vector<std::uint8_t>& side)
{
    const std::size_t n = side.size();
    std::vector<float> light(n, 0.0f), counted(n, 0.0f), scratch(n);
    for (std::size_t p = 0; p < n; ++p) {
        light[p] = side[p] == 2 ? 1.0f : 0.0f;
        counted[p] = side[p] ? 1.0f : 0.0f;
    }
    recursiveGaussian(m_sigma, light.data(), scratch.data(), m_bw, m_bh);
    recursiveGaussian(m_sigma, counted.data(), scratch.data(), m_bw, m_bh);
    const std::vector<std::uint8_t> thickLight = thickPart(side, 2, m_bw, m_bh, kThinRadius);
    const std::vector<std::uint8_t> thickDark = thickPart(side, 1, m_bw, m_bh, kThinRadius);
    std::vector<std::size_t> turned;
    for (std::size_t p = 0; p < n; ++p) {
        if (!band[p] || !side[p] || m_key[p] == kPhoto || counted[p] <= 1e-6f ||
            !(side[p] == 2 ? thickLight[p] : thickDark[p]))
            continue;
        if ((light[p] > 0.5f * counted[p]) != (side[p] == 2))
            turned.push_back(p);
    }
    return turned;
}

int StraightSeams::straighten(const Field& f)
{
    if (f.width <= 0 || f.height <= 0 || m_sigma <= 0.0f || !findBox(f))
        return 0;
    readBox(f);
    const std::size_t n = std::size_t(m_bw) * std::size_t(m_bh);
    std::vector<float> middle(n, 0.0f), weight(n, 0.0f), scratch(n);
    std::vector<std::uint8_t> band(n, 0);
    if (!markBorders(middle, weight, band))
        return 0;
    recursiveGaussian(2.0f * m_sigma, middle.data(), scratch.data(), m_bw, m_bh);
    recursiveGaussian(2.0f * m_sigma, weight.data(), scratch.data(), m_bw, m_bh);
    dilate(band, m_bw, m_bh, int(std::ceil(m_sigma * kBandSigmas)));
    // The side map reaches as far beyond the band as the smoothing reads.
    std::vector<std::uint8_t> reads = band;
    dilate(reads, m_bw, m_bh, int(std::ceil(m_sigma * 3.0f)));
    const std::vector<std::uint8_t> side = sides(reads, middle, weight);
    const std::vector<std::size_t> turned = turning(band, side);
    std::vector<std::uint8_t> moving(n, 0);
    for (std::size_t p : turned)
        moving[p] = 1;
    // Decided on the maps as they were, then written: the order of the writes does not matter.
    std::vector<std::pair<std::size_t, std::int32_t>> takes;
    for (std::size_t p : turned) {
        const int bx = int(p % std::size_t(m_bw)), by = int(p / std::size_t(m_bw));
        std::int32_t s = -1;
        if (takeNearest(f, bx, by, side[p] != 2, side, moving, s))
            takes.emplace_back(std::size_t(m_y0 + by) * f.width + std::size_t(m_x0 + bx), s);
    }
    for (const auto& t : takes) {
        std::copy_n(f.image + std::size_t(t.second) * 3, 3, f.image + t.first * 3);
        f.source[t.first] = t.second;
    }
    return int(takes.size());
}

} // namespace DataStorage
} // namespace Orvex
