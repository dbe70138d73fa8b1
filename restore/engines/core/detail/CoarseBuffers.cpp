/*
 * Keeps a reduced copy of the search field, each cell summarising a small block of full-resolution
 * pixels. reduce() turns a pixel rectangle into a range of cells and shares out their rows, and
 * reduceRows() recomputes each cell from the full field alone. field() exposes the buffers as the
 * same kind of view that a full-resolution field has.
 */
#include "restore/engines/core/detail/CoarseBuffers.h"

#include "restore/shared/ClaimedPieces.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {

CoarseBuffers::CoarseBuffers(int K, int w, int h)
    : m_K(std::max(K, 1)), m_w(std::max(w, 0)), m_h(std::max(h, 0)), m_cw((m_w + m_K / 2) / m_K),
      m_ch((m_h + m_K / 2) / m_K), m_image(std::size_t(m_cw) * m_ch * 3), m_known(std::size_t(m_cw) * m_ch),
      m_forbidden(std::size_t(m_cw) * m_ch)
{
}

// The view points into this object's own buffers, so it must not outlive them. Its luminance stays
// null until reduce() has been given a field that has one.
PatchField CoarseBuffers::field() const
{
    PatchField f;
    f.width = m_cw;
    f.height = m_ch;
    f.known = m_known.data();
    f.forbidden = m_forbidden.data();
    f.image = m_image.data();
    f.luminance = m_luminance.empty() ? nullptr : m_luminance.data();
    return f;
}

void CoarseBuffers::reduce(const PatchField& full, int x0, int x1, int y0, int y1)
{
    const int K = m_K;
    // The pixel bounds are inclusive, and each is rounded to the nearest cell centre: with K = 4,
    // x from 2 to 9 gives cells 1 to 2.
    const int cx0 = std::max(0, (x0 + K / 2) / K), cx1 = std::min(m_cw - 1, (x1 + K / 2) / K);
    const int cy0 = std::max(0, (y0 + K / 2) / K), cy1 = std::min(m_ch - 1, (y1 + K / 2) / K);
    // The luminance serves levelling only: without a full-resolution one there is none to reduce.
    if (full.luminance && m_luminance.empty())
        m_luminance.assign(std::size_t(m_cw) * m_ch, 0.0f);
    if (cx0 > cx1 || cy0 > cy1)
        return;
    // Every cell on its own: the whole field's rows on the job pool, a paste's window (a few
    // hundred cells, one piece) on the calling thread.
    constexpr int kCellsPerPiece = 4096;
    // A range 100 cells wide gets 40 rows a piece; one wider than 4096 would get 0, hence the
    // minimum of 1.
    const unsigned rows = unsigned(std::max(1, kCellsPerPiece / (cx1 - cx0 + 1)));
    forClaimedPieces(unsigned(cy0), unsigned(cy1) + 1, rows, [&](unsigned from, unsigned to) {
        reduceRows(full, int(from), int(to) - 1, cx0, cx1);
    });
}

void CoarseBuffers::reduceRows(const PatchField& full, int cy0, int cy1, int cx0, int cx1)
{
    // Cell cx is centred on pixel K * cx and reaches o pixels each way, so neighbours share
    // pixels: with K = 4, cell 1 covers 2 to 6 and cell 2 covers 6 to 10.
    const int K = m_K, o = (K + 1) / 2;
    for (int cy = cy0; cy <= cy1; ++cy) {
        const int by0 = std::max(0, K * cy - o), by1 = std::min(m_h - 1, K * cy + o);
        for (int cx = cx0; cx <= cx1; ++cx) {
            const int bx0 = std::max(0, K * cx - o), bx1 = std::min(m_w - 1, K * cx + o);
            long long r = 0, g = 0, b = 0, known = 0, forbidden = 0;
            float lum = 0.0f;
            long long n = 0;
            for (int y = by0; y <= by1; ++y) {
                const std::size_t row = std::size_t(y) * m_w;
                for (int x = bx0; x <= bx1; ++x) {
                    const std::size_t p = row + x;
                    // What an unknown pixel holds (the defect) means nothing: only known
                    // pixels make up the cell's colour.
                    if (full.known[p]) {
                        const std::uint8_t* px = full.image + p * 3;
                        r += px[0];
                        g += px[1];
                        b += px[2];
                        ++known;
                    }
                    forbidden += full.forbidden[p] == 1 ? 1 : 0;
                    if (full.luminance)
                        lum += full.luminance[p];
                    ++n;
                }
            }
            const std::size_t c = std::size_t(cy) * m_cw + cx;
            if (n == 0)
                continue;
            const long long half = n / 2;
            // A cell with no known pixel divides zero sums by 1 and comes out black.
            const long long kh = known / 2, kn = std::max(known, 1LL);
            m_image[c * 3 + 0] = std::uint8_t((r + kh) / kn);
            m_image[c * 3 + 1] = std::uint8_t((g + kh) / kn);
            m_image[c * 3 + 2] = std::uint8_t((b + kh) / kn);
            // Adding half makes this a majority vote with ties going to 1: of 25 pixels, 13 known
            // ones give 1 and 12 give 0. The forbidden mask votes alike, counting only bytes equal
            // to 1.
            m_known[c] = std::uint8_t((known + half) / n);
            m_forbidden[c] = std::uint8_t((forbidden + half) / n);
            // Unlike the colour, the luminance is averaged over all n pixels, unknown ones
            // included.
            if (full.luminance)
                m_luminance[c] = lum / float(n);
        }
    }
}

} // namespace DataStorage
} // namespace Orvex
