/*
 * Computes, tile by tile, the right-hand sides, the residual and the in-place relaxation of one
 * solver level. Each run() hands its processTile() to the shared walk, which calls it with tileX
 * and tileY set, then commits the writer and resets the readers, also after a cancel.
 * processTile() looks at the mask tile first and moves its other cursors only if something there
 * is free. forTilePixels() then splits the rectangle into runs that need no edge flags and pixels
 * that do, and the kernels do the arithmetic on block pointers, a pixel index and two sets of
 * flags.
 */
#include "restore/solver/detail/SolverLevelPasses.h"

#include "algorithms/multigrid/MultigridKernels.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {

namespace {

// Elements per tile row: pixel (lx, ly) of a tile is element ly * 64 + lx, so (3, 2) is element
// 131.
constexpr int kRowPitch = 64;

// Visits the pixels of tile rectangle r (tile tx, ty) row by row, left to right. Pixels whose four
// neighbours lie in the same block and inside the level go to inner(ly, lxBegin, lxEnd) as one
// run per row; every other pixel goes to edge(lx, ly, p) with its edge flags p, to be read with
// the tile flags levelTileFlags(tx, ty, level).
template <class Edge, class Inner>
void forTilePixels(const IRect& r, int tx, int ty, const ISize& level, Edge&& edge, Inner&& inner)
{
    const int ox = tx << 6;
    const int oy = ty << 6;
    const int lx0 = r.left - ox;
    const int lx1 = r.right - ox;
    const int ly0 = r.top - oy;
    const int ly1 = r.bottom - oy;
    // The last column and row of this tile that are still in the level: a level 100 wide ends at
    // local column 35 of tile 1.
    const int lastX = lastInTile(tx, level.width);
    const int lastY = lastInTile(ty, level.height);
    // An inner pixel needs both side neighbours in this tile and in the level. In tile 1 of a
    // level 100 wide the upper bound is min(36, 63, 35) = 35, so columns 1 to 34 are inner and
    // column 35 gets its edge flags.
    const int ix0 = std::max(lx0, 1);
    const int ix1 = std::min({lx1, 63, level.width - 1 - ox});
    auto edgeRun = [&](int ly, int a, int b) __attribute__((always_inline)) {
        for (int lx = a; lx < b; ++lx)
            edge(lx, ly, pixelEdgeFlags(lx, ly, lastX, lastY));
    };
    for (int ly = ly0; ly < ly1; ++ly) {
        const bool innerRow = ly >= 1 && ly <= 62 && oy + ly + 1 < level.height;
        // Without an inner run the row goes through edge() whole. Splitting it regardless could
        // visit a pixel twice: in tile 1 of a level 65 wide, ix0 is 1 and ix1 is 0, so both edge
        // runs would cover column 0.
        if (!innerRow || ix0 >= ix1) {
            edgeRun(ly, lx0, lx1);
            continue;
        }
        // The three runs stay in column order, because RelaxPass needs the pixel to the left
        // updated before the current one.
        edgeRun(ly, lx0, ix0);
        inner(ly, ix0, ix1);
        edgeRun(ly, ix1, lx1);
    }
}

template <typename T>
inline T* writable(TileWriter& w)
{
    return reinterpret_cast<T*>(w.data());
}

} // namespace

// ---- RhsPass

RhsPass::RhsPass(const DataChannel& values, const DataChannel& mask, DataChannel& rhs, ProgressData* progress)
    : SolverTileWalk(progress), size_(values.size()), values_(values), mask_(mask), rhs_(rhs)
{
}

int RhsPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, skipNone, [this](const IRect& r) { processTile(r); }, rhs_, values_, mask_);
}

void RhsPass::processTile(const IRect& r)
{
    mask_.switchTo(tileX, tileY);
    const MaskTileKind kind = maskTileKind(mask_.centre().tile());
    if (kind == MaskTileKind::Fixed)
        return;
    values_.switchTo(tileX, tileY);
    rhs_.switchTo(tileX, tileY);
    const TileBlocks<float> v = values_.blocks<float>();
    const TileBlocks<uint8_t> m = mask_.blocks<uint8_t>();
    float* out = writable<float>(rhs_);
    // This speaks for the centre tile only. A neighbouring mask tile may still hold fixed pixels,
    // so the kernel gets the mask blocks even when allFree is true.
    const bool allFree = kind == MaskTileKind::Free;
    const int t = levelTileFlags(tileX, tileY, size_);

    forTilePixels(
        r, tileX, tileY, size_,
        [&](int lx, int ly, int p) __attribute__((always_inline)) {
            const int i = ly * kRowPitch + lx;
            // A value of 5 with free neighbours 1, 2, 3 and 4 gives 20 - 10 = 10; if the 4 is
            // fixed it drops out, leaving 15 - 6 = 9.
            if (allFree || !m.c[i])
                out[i] = maskedNeighbourDifference(m, v, i, p, t);
        },
        [&](int ly, int a, int b) __attribute__((always_inline)) {
            const int row = ly * kRowPitch;
            for (int i = row + a; i < row + b; ++i) {
                if (allFree || !m.c[i])
                    out[i] = maskedNeighbourDifference(m, v, i, 0, 0);
            }
        });
}

// ---- MixedRhsPass

MixedRhsPass::MixedRhsPass(const DataChannel& values, const DataChannel& guide, const DataChannel& mask,
                           DataChannel& rhs, ProgressData* progress)
    : SolverTileWalk(progress), size_(values.size()), values_(values), guide_(guide), mask_(mask), rhs_(rhs)
{
}

int MixedRhsPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, skipNone, [this](const IRect& r) { processTile(r); }, rhs_, values_, guide_, mask_);
}

void MixedRhsPass::processTile(const IRect& r)
{
    mask_.switchTo(tileX, tileY);
    const MaskTileKind kind = maskTileKind(mask_.centre().tile());
    if (kind == MaskTileKind::Fixed)
        return;
    values_.switchTo(tileX, tileY);
    guide_.switchTo(tileX, tileY);
    rhs_.switchTo(tileX, tileY);
    const TileBlocks<float> v = values_.blocks<float>();
    const TileBlocks<float> g = guide_.blocks<float>();
    const TileBlocks<uint8_t> m = mask_.blocks<uint8_t>();
    float* out = writable<float>(rhs_);
    const bool allFree = kind == MaskTileKind::Free;
    const int t = levelTileFlags(tileX, tileY, size_);

    forTilePixels(
        r, tileX, tileY, size_,
        [&](int lx, int ly, int p) __attribute__((always_inline)) {
            const int i = ly * kRowPitch + lx;
            // With a value difference of 3 and a guide difference of -4 towards a neighbour, 9 >
            // 16 fails and -4 is added, sign included. Equal magnitudes take the guide too.
            if (allFree || !m.c[i])
                out[i] = mixedGradientSum(m, v, g, i, p, t);
        },
        [&](int ly, int a, int b) __attribute__((always_inline)) {
            const int row = ly * kRowPitch;
            for (int i = row + a; i < row + b; ++i) {
                if (allFree || !m.c[i])
                    out[i] = mixedGradientSum(m, v, g, i, 0, 0);
            }
        });
}

// ---- ResidualPass

ResidualPass::ResidualPass(const DataChannel& values, const DataChannel& rhs, const DataChannel& mask,
                           DataChannel& residual, ProgressData* progress)
    : SolverTileWalk(progress), size_(values.size()), values_(values), rhs_(rhs), mask_(mask), residual_(residual)
{
}

int ResidualPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, skipNone, [this](const IRect& r) { processTile(r); }, residual_, values_, rhs_, mask_);
}

void ResidualPass::processTile(const IRect& r)
{
    mask_.switchTo(tileX, tileY);
    const MaskTileKind kind = maskTileKind(mask_.tile());
    if (kind == MaskTileKind::Fixed)
        return;
    values_.switchTo(tileX, tileY);
    rhs_.switchTo(tileX, tileY);
    residual_.switchTo(tileX, tileY);
    const TileBlocks<float> v = values_.blocks<float>();
    // The centre tile of the mask is enough here, because the residual counts fixed neighbours as
    // well as free ones.
    const uint8_t* m = mask_.data();
    const float* b = reinterpret_cast<const float*>(rhs_.data());
    float* out = writable<float>(residual_);
    const bool allFree = kind == MaskTileKind::Free;
    const int t = levelTileFlags(tileX, tileY, size_);

    forTilePixels(
        r, tileX, tileY, size_,
        [&](int lx, int ly, int p) __attribute__((always_inline)) {
            const int i = ly * kRowPitch + lx;
            // With rhs 10, value 5 and neighbours 1, 2, 3 and 4 this is 10 + (10 - 20) = 0: a
            // pixel that already solves its equation leaves no residual.
            if (allFree || !m[i])
                out[i] = residualStep(b, v, i, p, t);
        },
        [&](int ly, int a, int e) __attribute__((always_inline)) {
            const int row = ly * kRowPitch;
            for (int i = row + a; i < row + e; ++i) {
                if (allFree || !m[i])
                    out[i] = residualStep(b, v, i, 0, 0);
            }
        });
}

// ---- RelaxPass

RelaxPass::RelaxPass(DataChannel& values, const DataChannel& rhs, const DataChannel& mask, ProgressData* progress)
    : SolverTileWalk(progress), size_(values.size()), values_(values), writer_(values), rhs_(rhs), mask_(mask)
{
}

int RelaxPass::run(const IRect& rect)
{
    return walkAndRelease(
        rect, skipNone, [this](const IRect& r) { processTile(r); }, writer_, values_, rhs_, mask_);
}

void RelaxPass::processTile(const IRect& r)
{
    mask_.switchTo(tileX, tileY);
    const MaskTileKind kind = maskTileKind(mask_.tile());
    if (kind == MaskTileKind::Fixed)
        return;
    // The writer first: it may replace a shared tile by a private copy, and the neighbourhood's
    // centre must be that very copy so that the sweep reads what it has just written.
    values_.reset();
    writer_.switchTo(tileX, tileY);
    values_.switchTo(tileX, tileY);
    rhs_.switchTo(tileX, tileY);
    TileBlocks<float> v = values_.blocks<float>();
    float* c = writable<float>(writer_);
    // The kernel now reads the centre block through the pointer that the loop writes, so the next
    // pixel sees the new value; the side blocks still come from the neighbourhood.
    v.c = c;
    const uint8_t* m = mask_.data();
    const float* b = reinterpret_cast<const float*>(rhs_.data());
    const bool allFree = kind == MaskTileKind::Free;
    const int t = levelTileFlags(tileX, tileY, size_);

    // In place: each update reads the values written before it (a Gauss-Seidel sweep).
    forTilePixels(
        r, tileX, tileY, size_,
        [&](int lx, int ly, int p) __attribute__((always_inline)) {
            const int i = ly * kRowPitch + lx;
            // With rhs 2 and neighbours 1, 2, 3 and 4 the new value is (2 + 10) / 4 = 3. At the
            // level's border the divisor falls with the number of neighbours.
            if (allFree || !m[i])
                c[i] = jacobiStep(b, v, i, p, t);
        },
        [&](int ly, int a, int e) __attribute__((always_inline)) {
            const int row = ly * kRowPitch;
            if (allFree) {
                for (int i = row + a; i < row + e; ++i)
                    c[i] = jacobiStep(b, v, i, 0, 0);
                return;
            }
            for (int i = row + a; i < row + e; ++i) {
                if (!m[i])
                    c[i] = jacobiStep(b, v, i, 0, 0);
            }
        });
}

} // namespace DataStorage
} // namespace Orvex
