#pragma once

#include "restore/solver/GalerkinMultigrid.h"
#include "restore/solver/MembraneFill.h"

#include <cstdint>
#include <functional>
#include <vector>

// Blends the seams of a fill made of copied pixels in the gradient domain.
//
// A fill copies every rebuilt pixel p from a source pixel s(p); pieces from sources of different
// brightness meet in tonal steps. Each colour channel of the rebuilt pixels is solved again so
// that its differences towards the four neighbours follow a guidance field:
// - towards a neighbour q = p + d copied coherently (s(q) = s(p) + d): the fill's own difference;
// - across a seam: the mean of the two sources' own differences there, I(s(p) + d) - I(s(p)) and
//   I(s(q)) - I(s(q) - d), each only where it reads usable pixels (towards a kept pixel q, the
//   first alone); with neither, 0;
// - towards a kept pixel whose colour does not count (another area's defect): the fill's own
//   difference, so that the pixel neither pulls the fill nor lets it drift.
// Kept pixels are the fixed boundary. Coherent pieces keep their texture up to a smooth offset,
// steps that no source holds vanish, and an edge both sources share stays.
//
// Buffers: width x height pixels, row-major; source holds per pixel the index (y * width + x) of
// the pixel copied there, or -1 for a pixel that stays; usable, non-zero where a pixel's colour
// may be read. The image holds pixelSize bytes a pixel, of which the first `channels` are blended.
// Blob-shaped pieces are solved by V-cycles with Galerkin coarse levels (GalerkinMultigrid), thin
// ones by over-relaxed sweeps over their own pixels; in float, each result clamped to 0..255 and
// rounded. Calling thread only; the buffers are the caller's.

namespace Orvex {
namespace DataStorage {

class SeamBlend
{
public:
    using Cancelled = std::function<bool()>;

    SeamBlend(int width, int height, const std::int32_t* source, const std::uint8_t* usable);

    // Blends image in place; false when cancelled, and then the image is left as it was.
    bool blend(std::uint8_t* image, int pixelSize, int channels, const Cancelled& cancelled = Cancelled()) const;

    // The rebuilt pixels fall apart into pieces joined side to side; each is solved on its own.
    int pieceCount() const { return int(m_pieces.size()); }

private:
    // One piece: its pixels m_pixels[begin, end), its bounds grown by one (clipped to the image).
    struct Piece
    {
        std::size_t begin, end;
        int x0, y0, bw, bh;
    };

    struct Channel
    {
        const std::uint8_t* base;
        int pixelSize;
        float at(int i) const { return float(base[std::size_t(i) * pixelSize]); }
    };

    bool rebuilt(int i) const { return m_source[i] >= 0; }
    bool readable(int i, int dx, int dy) const;
    float guide(const Channel& c, int p, int dx, int dy) const;
    void findPieces();
    bool sparse(const Piece& piece) const;
    bool vCycles(MembraneValues& x, const MembraneValues& b, const GalerkinMultigrid& grid,
                 const Cancelled& cancelled) const;
    bool relaxPixels(const Piece& piece, MembraneValues& x, const MembraneValues& b, const Cancelled& cancelled) const;
    MembraneMask pieceMask(const Piece& piece) const;
    bool solvePiece(const Piece& piece, const GalerkinMultigrid* grid, const Channel& c, std::uint8_t* out,
                    const Cancelled& cancelled) const;

    int m_w, m_h;
    const std::int32_t* m_source;
    const std::uint8_t* m_usable;
    std::vector<int> m_pixels; // the rebuilt pixels, piece by piece
    std::vector<Piece> m_pieces;
};

} // namespace DataStorage
} // namespace Orvex
