#pragma once

#include "restore/engines/core/detail/PatchSearch.h"

#include <cstdint>
#include <vector>

// The reduced copies of PentimoreCore's work buffers on which the coarse-to-fine search
// runs for large images: cells of K x K pixels, cw = (w + K/2) / K by ch = (h + K/2) / K. A cell
// (cx, cy) averages the block [K cx - o, K cx + o]^2 (o = (K + 1) / 2) clipped to the work area:
// known and forbidden as rounded integer means (so a cell is known or forbidden when at least
// half its block is), RGB as the rounded integer mean of the block's known pixels only (0 when
// it has none), luminance as the float mean (held only once a reduction is given a
// full-resolution luminance; field().luminance is null before). The engine keeps them up to date
// around every pasted patch. Plain value, one engine thread (a large reduction runs its rows on
// the job pool, with the same cells).

namespace Orvex {
namespace DataStorage {

class CoarseBuffers
{
public:
    // Sizes the cells for a w x h work area (K >= 2; contents zero until reduced).
    CoarseBuffers(int K, int w, int h);

    // Recomputes the cells from ((x0 + K/2) / K, (y0 + K/2) / K) to ((x1 + K/2) / K, (y1 + K/2) / K),
    // clipped to the cells, from the full-resolution buffers.
    void reduce(const PatchField& full, int x0, int x1, int y0, int y1);

    int factor() const { return m_K; }
    int width() const { return m_cw; }
    int height() const { return m_ch; }
    PatchField field() const;

private:
    void reduceRows(const PatchField& full, int cy0, int cy1, int cx0, int cx1);

    int m_K, m_w, m_h, m_cw, m_ch;
    std::vector<std::uint8_t> m_image, m_known, m_forbidden;
    std::vector<float> m_luminance;
};

} // namespace DataStorage
} // namespace Orvex
