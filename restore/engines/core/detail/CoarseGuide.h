#pragma once

#include "restore/engines/core/detail/CoarseSquareCost.h"
#include "restore/shared/ClaimedPieces.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// A whole fill of a deep hole on a copy reduced by K, which PentimoreCore's full-resolution
// targets deep in the hole follow.
//
// Filled at full resolution one square at a time, a deep hole is matched mostly against the fill
// just made beside each target: every side drags its own rim inward and the sides meet in
// wedges. At the reduced size the hole is small, so a fill of all of it lays the picture out
// across the hole before any full-resolution square is pasted: the engine's own fill of the
// reduced copy, from squares of the picture's own cells only, then settled by a few rounds of
// matching every hole cell's square anew and averaging what the squares bring (expectation
// maximisation, as in Wexler, Shechtman and Irani's space-time completion), which joins the
// pieces the fronts laid. Each hole cell keeps the centre of its last match (its source); a
// full-resolution target also rates the square at the same offset, which continues the picture
// where that layout says it goes on, not the fill beside the target.
//
// The copy: cell (cx, cy) stands for the block of full-resolution pixels [K cx, K cx + K - 1]^2
// clipped to the field; it is a hole cell when any pixel of its block is unknown, else it takes
// the rounded mean colour of the block's pixels whose colour counts and the strongest mark of the
// block (0 when none). Plain value of one engine thread; settle() and crossFade() run parts of
// their work on the job pool, with the same result at every thread count.

namespace Orvex {
namespace DataStorage {

class CoarseGuide
{
public:
    // The marks of a cell: hole (to rebuild), a known cell whose colour does not count, a known
    // cell that is no source, or 0.
    struct Marks
    {
        std::uint8_t hole = 4, blind = 1, forbidden = 2;
    };

    // Reduces a w x h field: image (three bytes a pixel), known (non-zero = known), content
    // (non-zero = the colour counts) and forbidden (1 = no source).
    void reduce(int K, int w, int h, const std::uint8_t* image, const std::uint8_t* known,
                const std::uint8_t* content, const std::uint8_t* forbidden, const Marks& marks);

    int factor() const { return m_K; }
    int width() const { return m_cw; }
    int height() const { return m_ch; }
    const std::vector<std::uint8_t>& image() const { return m_image; }
    const std::vector<std::uint8_t>& marks() const { return m_marks; }

    // What the reduced fill copied: for each cell it rebuilt, the cell index of the cell it was
    // copied from (cells it did not rebuild have none).
    void beginFill();
    void copied(int target, int source);
    // The cell a rebuilt cell was copied from (-1: none).
    int sourceOf(int cell) const
    {
        return cell >= 0 && std::size_t(cell) < m_source.size() ? m_source[std::size_t(cell)] : -1;
    }
    // A hole cell filled before the reduced fill (a structure line's strip): the settle keeps its
    // colour and its source.
    void pin(int cell);
    // A pinned cell's full-resolution targets start (dx, dy) away, where its source lies a
    // fraction of a cell off the cells' grid (a rim's period that is no whole number of cells).
    void shiftExactly(int cell, int dx, int dy);
    // Whether the full-resolution pixel (x, y) lies in a cell given such a shift.
    bool shiftedExactly(int x, int y) const
    {
        return !m_exactShift.empty() && x >= 0 && y >= 0 && x < m_w && y < m_h &&
               m_exactShift[(std::size_t(y / m_K) * m_cw + std::size_t(x / m_K)) * 2] != kNoShift;
    }
    // A pinned cell's full-resolution pixels are faded towards the copy from another source cell
    // by `weight` (0 to 1) once the fill is done (where a structure line's two ends meet).
    void fade(int cell, int other, float weight);
    // The same, keeping the grain: only the tone (each copy's mean over kToneRadius) mixes as
    // plainly. Two grains that do not line up, mixed, are softer than either, so the mix of the
    // rest is brought back to the strength between the two copies' grains (as sharp as the way
    // between them where the focus changes along the line). A pixel whose fill is softer than the
    // copy its cell was filled with (the fill laid a softer piece there) takes that copy's grain.
    void fadeKeepingGrain(int cell, int other, float weight);
    static constexpr int kToneRadius = 8;
    // The fade: image (three bytes a pixel, the w x h field) at every pixel of a faded cell for
    // which hole(x, y) holds, mixed with the pixel moved by K times the cell's offset to its
    // other source where usable(sx, sy) holds. Reads only pixels it does not write; hole and
    // usable are asked from the job pool's threads.
    template <class Hole, class Usable>
    void crossFade(std::uint8_t* image, Hole hole, Usable usable) const;
    // A hole cell beside the strip, whose pixels hold either end's ground once filled: they are
    // faded towards the copy from the other end's cell by `weight` once the fill is done.
    void fadeGround(int cell, int end0, int end1, float weight);
    bool fadesGround() const { return !m_groundEnds.empty(); }
    // That fade: side(x, y) tells which end's ground the pixel holds (0 or 1; -1: neither), and
    // share(x, y) in [0, 1] scales the cell's weight. Reads only pixels it does not write.
    template <class Hole, class Usable, class Side, class Share>
    void crossFadeGround(std::uint8_t* image, Hole hole, Usable usable, Side side, Share share) const;
    // A known cell no square of the settle may take (the known parts of that line: off the line
    // they would lay ghosts of it).
    void keepFromSources(int cell);

    // Settles the reduced fill (filled: its cells, three bytes each) by rounds of expectation
    // maximisation: every hole cell's square of radius p is matched anew against squares of the
    // picture's own cells, starting from its source, its neighbours' sources moved along, and
    // random tries around it; then each hole cell becomes the mean of what the squares covering
    // it bring. Sources afterwards are the last matches.
    void settle(const std::uint8_t* filled, int p, int rounds);

    // The full-resolution centre a target (x, y) starts from: moved by K times its cell's offset to
    // its source, clamped to the field. False when the cell has none.
    bool start(int x, int y, int& sx, int& sy) const;
    // The settled colour the layout gives the full-resolution pixel (x, y): its hole cell's three
    // bytes; nullptr outside the field or the hole.
    const std::uint8_t* laid(int x, int y) const
    {
        if (m_hole.empty() || x < 0 || y < 0 || x >= m_w || y >= m_h)
            return nullptr;
        const std::size_t j = std::size_t(y / m_K) * m_cw + std::size_t(x / m_K);
        return m_hole[j] ? &m_image[j * 3] : nullptr;
    }
    // Whether the full-resolution pixel (x, y) lies in a pinned cell: its target takes the start.
    bool held(int x, int y) const
    {
        return !m_pinned.empty() && x >= 0 && y >= 0 && x < m_w && y < m_h &&
               m_pinned[std::size_t(y / m_K) * m_cw + std::size_t(x / m_K)];
    }

private:
    int m_K = 1, m_w = 0, m_h = 0, m_cw = 0, m_ch = 0;
    std::vector<std::uint8_t> m_image, m_marks;
    std::vector<std::uint8_t> m_hole;  // 1 for hole cells
    std::vector<std::uint8_t> m_valid; // 1 for centres of squares of the picture's own cells
    std::vector<int> m_source;
    std::vector<std::uint8_t> m_pinned; // empty, or 1 for pinned cells
    std::vector<int> m_exactShift;      // empty, or each cell's dx, dy (kNoShift: none)
    static constexpr int kNoShift = -2147483647 - 1;
    std::uint8_t m_noSourceMark = 2;
    std::vector<int> m_fadeFrom;      // empty, or each cell's other source (-1: none)
    std::vector<float> m_fadeWeight;
    std::vector<std::uint8_t> m_fadeKeepsGrain;
    std::vector<int> m_groundEnds;    // empty, or each cell's two end cells (-1: not faded)
    std::vector<float> m_groundWeight;
    bool pinned(int j) const { return !m_pinned.empty() && m_pinned[std::size_t(j)]; }
    // The pixel p moved by `a` towards q.
    static void mixTowards(std::uint8_t* p, const std::uint8_t* q, float a)
    {
        for (int k = 0; k < 3; ++k)
            p[k] = std::uint8_t(float(p[k]) + a * (float(q[k]) - float(p[k])) + 0.5f);
    }
    CoarseSquareCostFunction m_cost = nullptr;

    // A pixel the fade changes: its index, the indices of the other end's pixel and of its own
    // copy's (kNoPixel: none usable), the weight and whether its grain is kept.
    struct FadedPixel
    {
        std::size_t at, from, own;
        float weight;
        bool keepsGrain;
    };
    static constexpr std::size_t kNoPixel = ~std::size_t(0);
    static constexpr unsigned kFadeCellRows = 4; // rows of cells a piece of the fade's list takes
    void fadeAt(int cell, int other, float weight, bool keepsGrain);
    // pixels in image order (by at), as the grain's bands take them.
    // readable: 1 where a copy's pixel may be read (outside the hole, usable), for the pixels'
    // copies' squares.
    void applyFades(std::uint8_t* image, std::vector<FadedPixel>& pixels,
                    const std::vector<std::uint8_t>& readable) const;
    void fadeGrainKept(std::uint8_t* image, const std::vector<FadedPixel>& pixels,
                       const std::vector<std::uint8_t>& readable) const;

    struct Square
    {
        const std::uint8_t* a;
        int i0, k0, rows, rowBytes;
    };
    Square targetSquare(int t, int p) const;
    int squareCost(const Square& t, int sx, int sy, int bound) const;
    void matchCell(int j, int p, int step, std::uint32_t seed);
    void matchRound(int p, bool forward, std::uint32_t& seed);
    void vote(int p, std::vector<int>& acc, std::vector<int>& count, std::vector<int>& shift);
};

template <class Hole, class Usable>
void CoarseGuide::crossFade(std::uint8_t* image, Hole hole, Usable usable) const
{
    if (m_fadeFrom.empty())
        return;
    const auto at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < m_w && y < m_h && !hole(x, y) && usable(x, y) ? std::size_t(y) * m_w + x
                                                                                      : kNoPixel;
    };
    // Rows of cells on the job pool, each row's pixels in image order (only the strip's cells are
    // faded): joined in order, the list is in image order, as the grain's bands take it.
    std::vector<std::vector<FadedPixel>> rows(static_cast<std::size_t>(m_ch));
    forClaimedPieces(0, unsigned(m_ch), kFadeCellRows, [&](unsigned from, unsigned to) {
        for (int cy = int(from); cy < int(to); ++cy)
            for (int y = cy * m_K; y < std::min(m_h, (cy + 1) * m_K); ++y)
                for (int cx = 0; cx < m_cw; ++cx) {
                    const std::size_t c = std::size_t(cy) * m_cw + cx;
                    const int o = m_fadeFrom[c];
                    if (o < 0)
                        continue;
                    const int dx = m_K * (o % m_cw - cx), dy = m_K * (o / m_cw - cy);
                    const int s = m_source.empty() ? -1 : m_source[c];
                    const int ox = s < 0 ? 0 : m_K * (s % m_cw - cx), oy = s < 0 ? 0 : m_K * (s / m_cw - cy);
                    for (int x = cx * m_K; x < std::min(m_w, (cx + 1) * m_K); ++x) {
                        const std::size_t from = at(x + dx, y + dy);
                        if (!hole(x, y) || from == kNoPixel)
                            continue;
                        rows[std::size_t(cy)].push_back({std::size_t(y) * m_w + x, from,
                                                         s < 0 ? kNoPixel : at(x + ox, y + oy), m_fadeWeight[c],
                                                         m_fadeKeepsGrain[c] != 0});
                    }
                }
    });
    std::size_t count = 0;
    for (const std::vector<FadedPixel>& r : rows)
        count += r.size();
    std::vector<FadedPixel> pixels;
    pixels.reserve(count);
    for (std::vector<FadedPixel>& r : rows) {
        pixels.insert(pixels.end(), r.begin(), r.end());
        std::vector<FadedPixel>().swap(r);
    }
    // The copies' grains are taken about their own squares: where they may be read.
    std::vector<std::uint8_t> readable;
    if (std::any_of(pixels.begin(), pixels.end(), [](const FadedPixel& p) { return p.keepsGrain; })) {
        readable.assign(std::size_t(m_w) * m_h, 0);
        forClaimedPieces(0, unsigned(m_h), kFadeCellRows * unsigned(m_K), [&](unsigned from, unsigned to) {
            for (int y = int(from); y < int(to); ++y)
                for (int x = 0; x < m_w; ++x)
                    readable[std::size_t(y) * m_w + x] = !hole(x, y) && usable(x, y) ? 1 : 0;
        });
    }
    applyFades(image, pixels, readable);
}

template <class Hole, class Usable, class Side, class Share>
void CoarseGuide::crossFadeGround(std::uint8_t* image, Hole hole, Usable usable, Side side, Share share) const
{
    if (m_groundEnds.empty())
        return;
    // A pixel is written from one that is no hole, which no pixel of the fade is: rows of cells
    // on the job pool.
    forClaimedPieces(0, unsigned(m_ch), kFadeCellRows, [&](unsigned from, unsigned to) {
        for (int cy = int(from); cy < int(to); ++cy)
            for (int cx = 0; cx < m_cw; ++cx) {
                const std::size_t c = std::size_t(cy) * m_cw + cx;
                if (m_groundEnds[2 * c] < 0)
                    continue;
                const float a = m_groundWeight[c];
                for (int y = cy * m_K; y < std::min(m_h, (cy + 1) * m_K); ++y)
                    for (int x = cx * m_K; x < std::min(m_w, (cx + 1) * m_K); ++x) {
                        const int e = hole(x, y) ? side(x, y) : -1;
                        if (e < 0)
                            continue;
                        const int o = m_groundEnds[2 * c + std::size_t(1 - e)];
                        const int sx = x + m_K * (o % m_cw - cx), sy = y + m_K * (o / m_cw - cy);
                        if (sx < 0 || sy < 0 || sx >= m_w || sy >= m_h || hole(sx, sy) || !usable(sx, sy))
                            continue;
                        const float b = a * std::clamp(float(share(x, y)), 0.f, 1.f);
                        mixTowards(image + (std::size_t(y) * m_w + x) * 3,
                                   image + (std::size_t(sy) * m_w + sx) * 3, b);
                    }
            }
    });
}

} // namespace DataStorage
} // namespace Orvex
