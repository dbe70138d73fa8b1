#pragma once

#include "restore/engines/core/detail/PatchSearch.h"

#include <cstdint>
#include <vector>

// The squares right beside a target, for PentimoreCore's search.
//
// The random search rates a few hundred centres of a window of some forty thousand, so the
// squares just beside a target, where an edge or a stem that enters the hole goes on, are seldom
// among them: structure stops at the hole's edge or breaks where it should run on. searchNearby
// rates every centre within a small radius of the target as well, but only squares made wholly of
// the photo's own pixels: a square of pixels filled earlier in the run, taken a few pixels along,
// copies the fill onto itself and drags one early colour along a whole scratch.

namespace Orvex {
namespace DataStorage {

// Which centres of a rectangle have their whole square of radius R inside the field and made of
// pixels that may serve as a source when the map is built (known, forbidden byte not 1).
class SourceSquares
{
public:
    // Over the centres of [x0, x1] x [y0, y1] (inclusive, clipped to the field).
    void build(const PatchField& field, int R, int x0, int x1, int y0, int y1);
    // False for a centre outside the rectangle.
    bool whole(int cx, int cy) const
    {
        return cx >= m_x0 && cy >= m_y0 && cx < m_x0 + m_w && cy < m_y0 + m_h &&
               m_whole[std::size_t(cy - m_y0) * std::size_t(m_w) + std::size_t(cx - m_x0)] != 0;
    }

private:
    int m_x0 = 0, m_y0 = 0, m_w = 0, m_h = 0;
    std::vector<std::uint8_t> m_whole;
};

// Rates, in row order, every centre within r of (tx, ty) whose square `squares` holds whole, with
// the cost of radius P under bound; a cost below bound makes the centre the result (sx, sy, ratio)
// and its cost the new bound, so the first of equal costs wins and a result of the caller's that
// costs bound stays unless one costs less. True when one did.
bool searchNearby(int r, int P, int tx, int ty, const PatchField& field, const SourceSquares& squares,
                  bool levelling, int& bound, int& sx, int& sy, float& ratio);

} // namespace DataStorage
} // namespace Orvex
