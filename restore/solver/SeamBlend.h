#pragma once

#include "restore/solver/GalerkinMultigrid.h"
#include "restore/solver/MembraneFill.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Blends the seams of a fill made of copied pixels in the gradient domain.
//
// A fill copies every rebuilt pixel p from a source pixel s(p); pieces from sources of different
// brightness meet in tonal steps. Each colour channel of the rebuilt pixels is solved again so
// that its differences towards the four neighbours follow a guidance field:
// - towards a neighbour q = p + d copied coherently (s(q) = s(p) + d): the fill's own difference;
// - across a seam: the fill's own difference less its step from the sources' (the mean of their
//   own differences there, I(s(p) + d) - I(s(p)) and I(s(q)) - I(s(q) - d), each only where it
//   reads usable pixels; towards a kept pixel q, the first alone; with neither, 0). Of the line
//   that step follows along the seam between the same two pieces only what stands out of the
//   sources' grain is taken away, or summed over the seams of a large hole it would drift the
//   fill by levels far from any of them; each pixel's residual about the line goes whole. A
//   line stepping further than any tonal mismatch, in a picture whose own pixels step that sharply
//   (a building front), is an edge between structures the fill laid, and stays. In
//   pieces narrower than kDriftWidth (scratches, spots, strokes) there is no room for a drift:
//   the whole step goes;
// - in those wide pieces, on the coherent edges next to a seam between two rebuilt pieces (on
//   both sides, or neither): the fill's own difference and a quarter of the seam's kink (the
//   difference between the two sources' differences across it), so that a change of slope at
//   the seam spreads over four pixels;
// - towards a kept pixel whose colour does not count (another area's defect): the fill's own
//   difference, so that the pixel neither pulls the fill nor lets it drift.
// Kept pixels are the fixed boundary. Coherent pieces keep their texture up to a smooth offset,
// steps that no source holds vanish, and an edge both sources share stays.
//
// With three channels or more, the first three are blended as their mean (the tone) and two
// differences (R - G, B - G: the colour). The seams' differences come from single pixels of
// other places, and their noise summed over a large hole drifts the solution by some levels
// far from any seam: in tone that goes unseen, in colour it tints a grey fill pink and green.
// The colour is therefore also held to the fill's own (screened), so that a colour step at a
// seam is evened out over about kColourReach pixels and no further.
//
// Buffers: width x height pixels, row-major; source holds per pixel the index (y * width + x) of
// the pixel copied there, or -1 for a pixel that stays; usable, non-zero where a pixel's colour
// may be read. The image holds pixelSize bytes a pixel, of which the first `channels` are blended.
// Blob-shaped pieces are solved by V-cycles with Galerkin coarse levels (GalerkinMultigrid), thin
// ones by over-relaxed sweeps over their own pixels; in float, each result clamped to 0..255 and
// rounded. The pieces and planes are solved side by side on the job pool, with the same result at
// any thread count; cancelled may be asked from any of its threads. The buffers are the caller's.

namespace Orvex {
namespace DataStorage {

class SeamBlend
{
public:
    using Cancelled = std::function<bool()>;

    // How far a colour step at a seam is evened out, in pixels. Shorter reaches cost PSNR where
    // the colour changes within a picture (24: 0.1 dB over six sets of object holes, up to 0.9 on
    // one); 64 keeps every figure and takes a third of the tint off large grey fills.
    static constexpr float kColourReach = 64.0f;

    // The mean width (twice a piece's pixels over its rim pixels) from which the seams' grain is
    // kept: narrower pieces, held by their rims all over, do not drift, and there a seam's every
    // step is taken away (0.1-0.2 dB on scratches and spots).
    static constexpr double kDriftWidth = 48.0;

    SeamBlend(int width, int height, const std::int32_t* source, const std::uint8_t* usable);

    // Blends image in place; false when cancelled, and then the image is left as it was.
    bool blend(std::uint8_t* image, int pixelSize, int channels, const Cancelled& cancelled = Cancelled()) const;
    // The same solve, left unrounded and unclamped: out (width x height pixels of `channels` floats)
    // receives each rebuilt pixel's blended channels, in levels; other pixels are not written.
    // For planes deeper than the image, which take the change at their own precision.
    bool blendExact(const std::uint8_t* image, int pixelSize, int channels, float* out,
                    const Cancelled& cancelled = Cancelled()) const;

    // The rebuilt pixels fall apart into pieces joined side to side; each is solved on its own.
    int pieceCount() const { return int(m_pieces.size()); }
    // The pieces solved by multigrid (the others are too thin to need it).
    int blobCount() const { return int(blobs().size()); }

    // The blobs' multigrid levels depend on the pieces' shapes alone: made here ahead, while the
    // image may still change, for a blend of `channels` channels, blend() takes them in place of
    // making its own (and gives the same result). Every blob's levels are then held at once, not
    // one blob's at a time. Not to be called while blend() runs.
    void prepareLevels(int channels);

private:
    // One piece: its pixels m_pixels[begin, end), its bounds grown by one (clipped to the image),
    // its mean width.
    struct Piece
    {
        std::size_t begin, end;
        int x0, y0, bw, bh;
        double width;
    };

    // A plane blended on its own: a weighted sum of `taps` bytes of every pixel.
    struct Channel
    {
        const std::uint8_t* base;
        int pixelSize;
        int taps;
        float weight[3];
        // The picture's own pixels step sharply (hardSteps): seams may keep lines that step so.
        bool hard = false;
        float at(int i) const
        {
            const std::uint8_t* px = base + std::size_t(i) * pixelSize;
            float v = 0.0f;
            for (int t = 0; t < taps; ++t)
                v += weight[t] * float(px[t]);
            return v;
        }
    };

    // A blob's levels: the tone's (or a single plane's), and the screened colour planes'.
    struct BlobLevels
    {
        std::unique_ptr<GalerkinMultigrid> grid, colourGrid;
    };
    std::vector<const Piece*> blobs() const;
    // Job k of making blob levels (0 the grid, 1 the colour grid) over the piece's mask.
    static void makeLevel(BlobLevels& levels, unsigned k, const MembraneMask& mask);

    bool rebuilt(int i) const { return m_source[i] >= 0; }
    bool inImage(int i, int dx, int dy) const;
    bool readable(int i, int dx, int dy) const;
    bool seamStep(const Channel& c, int p, int dx, int dy, float& step, float& grain) const;
    bool samePair(int p, int p2, int d) const;
    bool coherent(int p, int dx, int dy) const;
    bool seamKink(const Channel& c, int p, int dx, int dy, float& kink) const;
    float kinkRamp(const Channel& c, int p, int dx, int dy) const;
    float guide(const Channel& c, int p, int dx, int dy, bool wide) const;
    bool hardSteps(const Channel& c) const;
    // A row's stretch of pixels [x0, x1).
    struct Run
    {
        int y, x0, x1;
    };
    void findPieces();
    std::size_t fillRuns(int start, std::vector<std::uint8_t>& seen, std::vector<Run>& runs, std::vector<Run>& seeds,
                         Piece& piece) const;
    void walk(int start, std::vector<std::uint8_t>& seen);
    bool sparse(const Piece& piece) const;
    bool vCycles(MembraneValues& x, const MembraneValues& b, const GalerkinMultigrid& grid,
                 const Cancelled& cancelled) const;
    bool relaxPixels(const Piece& piece, MembraneValues& x, const MembraneValues& b, float screen,
                     const Cancelled& cancelled) const;
    MembraneMask pieceMask(const Piece& piece) const;
    std::size_t local(const Piece& piece, int p) const;
    void setUp(const Piece& piece, const Channel& c, float screen, MembraneValues& x, MembraneValues& b) const;
    void store(const Piece& piece, const MembraneValues& x, std::int16_t* out) const;
    bool solvePiece(const Piece& piece, const Channel& c, float screen, std::int16_t* out,
                    const Cancelled& cancelled) const;
    // Every piece's planes solved, in sixteenths of a level; null when cancelled.
    std::unique_ptr<std::int16_t[]> solveAll(const std::uint8_t* image, int pixelSize, int channels,
                                             const Cancelled& cancelled) const;
    float solvedValue(std::size_t k, int ch, int channels, const std::int16_t* solved) const;

    int m_w, m_h;
    const std::int32_t* m_source;
    const std::uint8_t* m_usable;
    std::vector<int> m_pixels; // the rebuilt pixels, piece by piece
    std::vector<Piece> m_pieces;
    std::vector<BlobLevels> m_levels; // prepareLevels(): one per blob, in blobs()' order
    bool m_levelsInColour = false;
};

} // namespace DataStorage
} // namespace Orvex
