/*
 * Carries masks, values and residuals from a fine level to one of half its size, brings the coarse
 * values back up, and clears the free pixels of a level. The passes between levels walk the fine
 * tiles and pair tile (tx, ty) with coarse tile (tx / 2, ty / 2), so up to four fine tiles work on
 * one coarse tile. On the way down, quarterOf() picks the coarse pixels a fine tile answers for,
 * and fineBlocks() gathers the blocks their stencils read. RestrictPass consults the coarse mask,
 * which therefore has to be filled before it runs.
 */
#include "restore/solver/detail/SolverTransferPasses.h"

#include "algorithms/multigrid/MultigridKernels.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kRowPitch = 64;

// Rounds down, so an odd last column or row gets no coarse pixel of its own: a side of 5 becomes
// 2.
inline ISize halved(const ISize& s)
{
    return ISize(s.width / 2, s.height / 2);
}

// Moves a writer to grid position (x, y) unless it is already there; consecutive fine tiles
// feed the same coarse tile, which need not be committed in between.
inline void moveWriter(TileWriter& w, int x, int y)
{
    // Fine tiles (0, 0) and (1, 0) both feed coarse tile (0, 0). In a wider level the walk moves
    // on to other coarse tiles before fine row 1 returns to this one, so a coarse tile can be
    // entered again half filled and its earlier content must stay.
    const int n = TileReader::gridTile(w.cursor().channel(), x, y);
    if (!w.isOnTile() || w.cursor().tileNumber() != n)
        w.switchTo(x, y);
}

// The coarse pixels whose block centre lies in fine tile rectangle r of tile (tx, ty).
struct Quarter
{
    int X0, X1, Y0, Y1;
    bool isEmpty() const { return X0 >= X1 || Y0 >= Y1; }
};
inline Quarter quarterOf(const IRect& r)
{
    // Coarse pixel X belongs to the rectangle that holds fine column 2X + 1, and rounding down
    // gives just that. A rectangle over columns 0 to 2 (right = 3) yields X = 0 alone, and one
    // starting at column 3 takes X = 1, so rectangles that meet neither share nor lose a coarse
    // pixel.
    return {r.left / 2, r.right / 2, r.top / 2, r.bottom / 2};
}

// The fine blocks that the 3 x 3 stencils of quarter q of tile (tx, ty) reach: the tile, its side
// neighbours and, when the block at the tile's bottom-right corner reaches it, the diagonal tile.
template <typename T>
TileBlocks<T> fineBlocks(const TileNeighbourhood& n, const Quarter& q, int tx, int ty, const ISize& fine)
{
    TileBlocks<T> b = n.blocks<T>();
    // The tile's last coarse pixel has its stencil centred on local (63, 63), and it alone reaches
    // local (64, 64). For tile (0, 0) that is coarse pixel (31, 31) reading fine pixel (64, 64),
    // which exists only if both sides of the level exceed 64.
    const int lastX = (tx << 5) + 31;
    const int lastY = (ty << 5) + 31;
    if (q.X1 - 1 == lastX && q.Y1 - 1 == lastY && 2 * lastX + 2 < fine.width && 2 * lastY + 2 < fine.height)
        b.downRight = reinterpret_cast<const T*>(n.diagonal(1, 1));
    return b;
}

// Whether the block of (X, Y), origin (bx, by) in the fine tile, lies in the tile and the level.
inline bool blockInside(int X, int Y, int bx, int by, const ISize& fine)
{
    // The stencil spans bx to bx + 2, hence the limit of 61. An origin is never left of or above
    // its tile, so only the right and lower sides need a test.
    return bx <= 61 && by <= 61 && 2 * X + 2 < fine.width && 2 * Y + 2 < fine.height;
}

// Passes over a tile that owns no coarse pixel, without a progress step. In a level 129 wide, tile
// column 2 holds only pixel column 128; the coarse level is 64 wide, so the coarse tile column 1
// it would map to does not exist.
bool holdsNoCentre(const IRect& r)
{
    return quarterOf(r).isEmpty();
}

} // namespace

// ---- ReduceMaskPass

ReduceMaskPass::ReduceMaskPass(const DataChannel& fineMask, DataChannel& coarseMask, ProgressData* progress)
    : SolverTileWalk(progress), fine_(fineMask.size()), coarse_(halved(fineMask.size())),
      mask_(fineMask), out_(coarseMask)
{
}

int ReduceMaskPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, holdsNoCentre, [this](const IRect& r) { processTile(r); }, out_, mask_);
}

void ReduceMaskPass::processTile(const IRect& r)
{
    const Quarter q = quarterOf(r);
    mask_.switchTo(tileX, tileY);
    moveWriter(out_, tileX >> 1, tileY >> 1);
    const TileBlocks<uint8_t> m = fineBlocks<uint8_t>(mask_, q, tileX, tileY, fine_);
    uint8_t* out = out_.data();
    const int ox = tileX << 6;
    const int oy = tileY << 6;
    const int t = levelTileFlags(tileX, tileY, fine_);
    const int lastX = lastInTile(tileX, fine_.width);
    const int lastY = lastInTile(tileY, fine_.height);

    for (int Y = q.Y0; Y < q.Y1; ++Y) {
        const int by = 2 * Y - oy;
        // A fine tile fills at most a 32 x 32 quarter of the coarse tile: tile column 1 gives X =
        // 32 to 63, the right half of coarse tile column 0.
        uint8_t* row = out + (Y & 63) * kRowPitch;
        for (int X = q.X0; X < q.X1; ++X) {
            const int bx = 2 * X - ox;
            // The stencil is centred on the lower right pixel of the 2 x 2 block, fine pixel (2X +
            // 1, 2Y + 1).
            const int i = (by + 1) * kRowPitch + bx + 1;
            // Near a border both sets of flags are needed: local column 63 is flagged as the last
            // one in every full tile, and only t tells whether the level ends there too.
            row[X & 63] = blockInside(X, Y, bx, by, fine_)
                              ? restrictMask(m, i, 0, 0)
                              : restrictMask(m, i, pixelEdgeFlags(bx + 1, by + 1, lastX, lastY), t);
        }
    }
}

// ---- ReduceValuesPass

ReduceValuesPass::ReduceValuesPass(const DataChannel& fineValues, const DataChannel& fineMask,
                                   DataChannel& coarseValues, ProgressData* progress)
    : SolverTileWalk(progress), fine_(fineValues.size()), coarse_(halved(fineValues.size())),
      values_(fineValues), mask_(fineMask), out_(coarseValues)
{
}

int ReduceValuesPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, holdsNoCentre, [this](const IRect& r) { processTile(r); }, out_, values_, mask_);
}

void ReduceValuesPass::processTile(const IRect& r)
{
    const Quarter q = quarterOf(r);
    // Both neighbourhoods stand on the same fine tile, so index i means the same pixel in v and in
    // m. Unlike RestrictPass, this pass writes every coarse pixel of the quarter, whatever its
    // mask.
    values_.switchTo(tileX, tileY);
    mask_.switchTo(tileX, tileY);
    moveWriter(out_, tileX >> 1, tileY >> 1);
    const TileBlocks<float> v = fineBlocks<float>(values_, q, tileX, tileY, fine_);
    const TileBlocks<uint8_t> m = fineBlocks<uint8_t>(mask_, q, tileX, tileY, fine_);
    float* out = reinterpret_cast<float*>(out_.data());
    const int ox = tileX << 6;
    const int oy = tileY << 6;
    const int t = levelTileFlags(tileX, tileY, fine_);
    const int lastX = lastInTile(tileX, fine_.width);
    const int lastY = lastInTile(tileY, fine_.height);

    for (int Y = q.Y0; Y < q.Y1; ++Y) {
        const int by = 2 * Y - oy;
        float* row = out + (Y & 63) * kRowPitch;
        for (int X = q.X0; X < q.X1; ++X) {
            const int bx = 2 * X - ox;
            const int i = (by + 1) * kRowPitch + bx + 1;
            row[X & 63] = blockInside(X, Y, bx, by, fine_)
                              ? restrictPreferMasked(m, v, i, 0, 0)
                              : restrictPreferMasked(m, v, i, pixelEdgeFlags(bx + 1, by + 1, lastX, lastY), t);
        }
    }
}

// ---- RestrictPass

RestrictPass::RestrictPass(const DataChannel& fineResidual, const DataChannel& coarseMask, DataChannel& coarseRhs,
                           ProgressData* progress)
    : SolverTileWalk(progress), fine_(fineResidual.size()), coarse_(halved(fineResidual.size())),
      residual_(fineResidual), coarseMask_(coarseMask), out_(coarseRhs)
{
}

int RestrictPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, holdsNoCentre, [this](const IRect& r) { processTile(r); }, out_, residual_, coarseMask_);
}

// The coarse right-hand side is the weighted mean of the fine residual times 4: the level's
// Laplacian is unscaled, and its grid spacing doubles. Without the factor the coarse correction is a
// quarter of what it should be and the smooth error hardly falls.
void RestrictPass::processTile(const IRect& r)
{
    // The coarse mask decides what is written, since the output is a coarse channel. Where it is
    // fixed, the right-hand side keeps what it had.
    coarseMask_.switchTo(tileX >> 1, tileY >> 1);
    const MaskTileKind kind = maskTileKind(coarseMask_.tile());
    if (kind == MaskTileKind::Fixed)
        return;
    const Quarter q = quarterOf(r);
    residual_.switchTo(tileX, tileY);
    moveWriter(out_, tileX >> 1, tileY >> 1);
    const TileBlocks<float> v = fineBlocks<float>(residual_, q, tileX, tileY, fine_);
    const uint8_t* cm = coarseMask_.data();
    float* out = reinterpret_cast<float*>(out_.data());
    const bool allFree = kind == MaskTileKind::Free;
    const int ox = tileX << 6;
    const int oy = tileY << 6;
    const int t = levelTileFlags(tileX, tileY, fine_);
    const int lastX = lastInTile(tileX, fine_.width);
    const int lastY = lastInTile(tileY, fine_.height);

    for (int Y = q.Y0; Y < q.Y1; ++Y) {
        const int by = 2 * Y - oy;
        const int coarseRow = (Y & 63) * kRowPitch;
        for (int X = q.X0; X < q.X1; ++X) {
            const int cp = coarseRow + (X & 63);
            if (!allFree && cm[cp])
                continue;
            const int bx = 2 * X - ox;
            const int i = (by + 1) * kRowPitch + bx + 1;
            // Away from the borders the whole stencil lies in the centre block, so the inner
            // kernel needs neither flags nor side blocks.
            const float mean = blockInside(X, Y, bx, by, fine_)
                                   ? restrictFullWeightingInner(v.c, i)
                                   : restrictFullWeighting(v, i, pixelEdgeFlags(bx + 1, by + 1, lastX, lastY), t);
            out[cp] = 4.0f * mean;
        }
    }
}

// ---- ZeroFreePass

ZeroFreePass::ZeroFreePass(const DataChannel& mask, DataChannel& values, ProgressData* progress)
    : SolverTileWalk(progress), valuesChannel_(values), mask_(mask), out_(values)
{
}

int ZeroFreePass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, skipNone, [this](const IRect& r) { processTile(r); }, out_, mask_);
}

void ZeroFreePass::processTile(const IRect& r)
{
    mask_.switchTo(tileX, tileY);
    const MaskTileKind kind = maskTileKind(mask_.tile());
    if (kind == MaskTileKind::Fixed)
        return;
    const int n = valuesChannel_.tileNumber(tileX, tileY);
    // The tile may be replaced whole only if the rectangle covers all its valid pixels. With a
    // smaller rectangle that would wipe values outside it, so such a tile is cleared row by row
    // below.
    if (kind == MaskTileKind::Free && r == valuesChannel_.validTileRect(n)) {
        // The whole tile becomes the shared zero tile: nothing to write.
        valuesChannel_.fillTile(n, nullptr);
        return;
    }
    moveWriter(out_, tileX, tileY);
    const uint8_t* m = mask_.data();
    float* out = reinterpret_cast<float*>(out_.data());
    const int lx0 = r.left & 63;
    const int width = r.width();
    for (int y = r.top; y < r.bottom; ++y) {
        const int row = (y & 63) * kRowPitch + lx0;
        if (kind == MaskTileKind::Free) {
            // A float of all zero bits is 0.0f, and the run cannot leave the tile because the walk
            // has cut r to it.
            std::memset(out + row, 0, sizeof(float) * size_t(width));
            continue;
        }
        for (int p = row; p < row + width; ++p) {
            if (!m[p])
                out[p] = 0.0f;
        }
    }
}

// ---- ProlongPass

ProlongPass::ProlongPass(const DataChannel& fineMask, const DataChannel& coarseValues, DataChannel& fineValues,
                         ProgressData* progress)
    : SolverTileWalk(progress), fine_(fineValues.size()), coarse_(coarseValues.size()),
      mask_(fineMask), coarseValues_(coarseValues), out_(fineValues)
{
}

int ProlongPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, skipNone, [this](const IRect& r) { processTile(r); }, out_, mask_, coarseValues_);
}

void ProlongPass::processTile(const IRect& r)
{
    mask_.switchTo(tileX, tileY);
    const MaskTileKind kind = maskTileKind(mask_.tile());
    if (kind == MaskTileKind::Fixed)
        return;
    // Fine tiles (2, 0) and (3, 0) both read coarse tile (1, 0), the first its left half and the
    // second its right. The second starts at local coarse column 32, whose left neighbour is in
    // the same tile.
    coarseValues_.switchTo(tileX >> 1, tileY >> 1);
    TileBlocks<float> coarse = coarseValues_.blocks<float>();
    // The coarse pixel up and left of the coarse tile is needed only by fine pixel (0, 0) of a
    // tile in an even column and row.
    if (!(tileX & 1) && !(tileY & 1) && tileX > 0 && tileY > 0)
        coarse.upLeft = reinterpret_cast<const float*>(coarseValues_.diagonal(-1, -1));
    moveWriter(out_, tileX, tileY);
    const uint8_t* m = mask_.data();
    float* out = reinterpret_cast<float*>(out_.data());
    const bool allFree = kind == MaskTileKind::Free;
    const int t = levelTileFlags(tileX, tileY, fine_);
    const int lastX = lastInTile(tileX, fine_.width);
    const int lastY = lastInTile(tileY, fine_.height);

    for (int y = r.top; y < r.bottom; ++y) {
        const int ly = y & 63;
        // Column -1 matches neither 0 nor lastX, so this yields the top and bottom flags alone;
        // the inner loop adds left and right for each pixel.
        const int rowFlags = pixelEdgeFlags(-1, ly, lastX, lastY);
        for (int x = r.left; x < r.right; ++x) {
            const int lx = x & 63;
            const int i = ly * kRowPitch + lx;
            const int p = rowFlags | (lx == 0 ? int(TileEdgeLeft) : 0) | (lx == lastX ? int(TileEdgeRight) : 0);
            if (allFree || !m[i])
                prolongateCorrection(out, coarse, i, p, t, tileX, tileY);
        }
    }
}

} // namespace DataStorage
} // namespace Orvex
