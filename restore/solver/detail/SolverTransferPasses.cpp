#include "restore/solver/detail/SolverTransferPasses.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kRowPitch = 64;
constexpr int kLastRow = 63 * 64;
constexpr int kBinomial[3] = {1, 2, 1};

inline ISize halved(const ISize& s)
{
    return ISize(s.width / 2, s.height / 2);
}

// Moves a writer to grid position (x, y) unless it is already there; consecutive fine tiles
// feed the same coarse tile, which need not be committed in between.
inline void moveWriter(TileWriter& w, int x, int y)
{
    const int n = TileReader::gridTile(w.cursor().channel(), x, y);
    if (!w.isOnTile() || w.cursor().tileNumber() != n)
        w.switchTo(x, y);
}

// The fine blocks that a quarter's 3 x 3 stencils reach: the tile, its right and lower
// neighbours and, for the one block at its bottom-right corner, the diagonal tile. lx and ly are
// local to the tile, 0 .. 64.
template <typename T>
struct FineBlocks
{
    const T* c = nullptr;
    const T* right = nullptr;
    const T* below = nullptr;
    const T* diag = nullptr;

    T at(int lx, int ly) const
    {
        if (lx < 64)
            return ly < 64 ? c[ly * kRowPitch + lx] : below[lx];
        return ly < 64 ? right[ly * kRowPitch] : *diag;
    }
};

template <typename T>
FineBlocks<T> fineBlocks(const TileNeighbourhood& n, const TileReader& diag)
{
    auto block = [](const uint8_t* d) { return reinterpret_cast<const T*>(d); };
    return {block(n.centre().data()), block(n.right().data()), block(n.below().data()), block(diag.data())};
}

// The coarse pixels whose block centre lies in fine tile rectangle r of tile (tx, ty).
struct Quarter
{
    int X0, X1, Y0, Y1;
    bool isEmpty() const { return X0 >= X1 || Y0 >= Y1; }
};
inline Quarter quarterOf(const IRect& r)
{
    return {r.left / 2, r.right / 2, r.top / 2, r.bottom / 2};
}

// Opens the diagonal read cursor when the block at the tile's bottom-right corner reaches it.
inline void openDiagonal(TileReader& diag, const Quarter& q, int tx, int ty, const ISize& fine)
{
    const int lastX = (tx << 5) + 31;
    const int lastY = (ty << 5) + 31;
    if (q.X1 - 1 == lastX && q.Y1 - 1 == lastY && 2 * lastX + 2 < fine.width && 2 * lastY + 2 < fine.height)
        diag.switchTo(tx + 1, ty + 1);
    else
        diag.reset();
}

// Whether the block of (X, Y), origin (bx, by) in the fine tile, lies in the tile and the level.
inline bool blockInside(int X, int Y, int bx, int by, const ISize& fine)
{
    return bx <= 61 && by <= 61 && 2 * X + 2 < fine.width && 2 * Y + 2 < fine.height;
}

// Calls f(i, j, weight) for the block pixels of (X, Y) inside the fine level, rows first.
template <class F>
inline void forBlockPixels(int X, int Y, const ISize& fine, F&& f)
{
    for (int j = 0; j < 3; ++j) {
        if (2 * Y + j >= fine.height)
            break;
        for (int i = 0; i < 3; ++i) {
            if (2 * X + i >= fine.width)
                break;
            f(i, j, kBinomial[i] * kBinomial[j]);
        }
    }
}

bool holdsNoCentre(const IRect& r)
{
    return quarterOf(r).isEmpty();
}

} // namespace

// ---- ReduceMaskPass

ReduceMaskPass::ReduceMaskPass(const DataChannel& fineMask, DataChannel& coarseMask, ProgressData* progress)
    : SolverTileWalk(progress), fine_(fineMask.size()), coarse_(halved(fineMask.size())), fineChannel_(fineMask),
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
    TileReader diag(&fineChannel_);
    openDiagonal(diag, q, tileX, tileY, fine_);
    moveWriter(out_, tileX >> 1, tileY >> 1);
    const FineBlocks<uint8_t> m = fineBlocks<uint8_t>(mask_, diag);
    uint8_t* out = out_.data();
    const int ox = tileX << 6;
    const int oy = tileY << 6;

    for (int Y = q.Y0; Y < q.Y1; ++Y) {
        const int by = 2 * Y - oy;
        uint8_t* row = out + (Y & 63) * kRowPitch;
        for (int X = q.X0; X < q.X1; ++X) {
            const int bx = 2 * X - ox;
            int any = 0;
            if (blockInside(X, Y, bx, by, fine_)) {
                const uint8_t* p = m.c + by * kRowPitch + bx;
                any = p[0] | p[1] | p[2] | p[64] | p[65] | p[66] | p[128] | p[129] | p[130];
            } else {
                forBlockPixels(X, Y, fine_, [&](int i, int j, int) { any |= m.at(bx + i, by + j); });
            }
            row[X & 63] = any ? 1 : 0;
        }
    }
}

// ---- ReduceValuesPass

ReduceValuesPass::ReduceValuesPass(const DataChannel& fineValues, const DataChannel& fineMask,
                                   DataChannel& coarseValues, ProgressData* progress)
    : SolverTileWalk(progress), fine_(fineValues.size()), coarse_(halved(fineValues.size())),
      valuesChannel_(fineValues), maskChannel_(fineMask), values_(fineValues), mask_(fineMask), out_(coarseValues)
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
    values_.switchTo(tileX, tileY);
    mask_.switchTo(tileX, tileY);
    TileReader valuesDiag(&valuesChannel_);
    TileReader maskDiag(&maskChannel_);
    openDiagonal(valuesDiag, q, tileX, tileY, fine_);
    openDiagonal(maskDiag, q, tileX, tileY, fine_);
    moveWriter(out_, tileX >> 1, tileY >> 1);
    const FineBlocks<float> v = fineBlocks<float>(values_, valuesDiag);
    const FineBlocks<uint8_t> m = fineBlocks<uint8_t>(mask_, maskDiag);
    float* out = reinterpret_cast<float*>(out_.data());
    const int ox = tileX << 6;
    const int oy = tileY << 6;

    for (int Y = q.Y0; Y < q.Y1; ++Y) {
        const int by = 2 * Y - oy;
        float* row = out + (Y & 63) * kRowPitch;
        for (int X = q.X0; X < q.X1; ++X) {
            const int bx = 2 * X - ox;
            // Index 0 the free group, 1 the fixed group.
            float sum[2] = {0.0f, 0.0f};
            int weight[2] = {0, 0};
            if (blockInside(X, Y, bx, by, fine_)) {
                const int p0 = by * kRowPitch + bx;
                for (int j = 0; j < 3; ++j) {
                    for (int i = 0; i < 3; ++i) {
                        const int p = p0 + j * kRowPitch + i;
                        const int g = m.c[p] != 0;
                        const int w = kBinomial[i] * kBinomial[j];
                        sum[g] += float(w) * v.c[p];
                        weight[g] += w;
                    }
                }
            } else {
                forBlockPixels(X, Y, fine_, [&](int i, int j, int w) {
                    const int g = m.at(bx + i, by + j) != 0;
                    sum[g] += float(w) * v.at(bx + i, by + j);
                    weight[g] += w;
                });
            }
            const int g = weight[1] > 0 ? 1 : 0;
            row[X & 63] = sum[g] / float(weight[g]);
        }
    }
}

// ---- RestrictPass

RestrictPass::RestrictPass(const DataChannel& fineResidual, const DataChannel& coarseMask, DataChannel& coarseRhs,
                           ProgressData* progress)
    : SolverTileWalk(progress), fine_(fineResidual.size()), coarse_(halved(fineResidual.size())),
      residualChannel_(fineResidual), residual_(fineResidual), coarseMask_(coarseMask), out_(coarseRhs)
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
    coarseMask_.switchTo(tileX >> 1, tileY >> 1);
    const MaskTileKind kind = maskTileKind(coarseMask_.tile());
    if (kind == MaskTileKind::Fixed)
        return;
    const Quarter q = quarterOf(r);
    residual_.switchTo(tileX, tileY);
    TileReader diag(&residualChannel_);
    openDiagonal(diag, q, tileX, tileY, fine_);
    moveWriter(out_, tileX >> 1, tileY >> 1);
    const FineBlocks<float> v = fineBlocks<float>(residual_, diag);
    const uint8_t* cm = coarseMask_.data();
    float* out = reinterpret_cast<float*>(out_.data());
    const bool allFree = kind == MaskTileKind::Free;
    const int ox = tileX << 6;
    const int oy = tileY << 6;

    for (int Y = q.Y0; Y < q.Y1; ++Y) {
        const int by = 2 * Y - oy;
        const int coarseRow = (Y & 63) * kRowPitch;
        for (int X = q.X0; X < q.X1; ++X) {
            const int cp = coarseRow + (X & 63);
            if (!allFree && cm[cp])
                continue;
            const int bx = 2 * X - ox;
            if (blockInside(X, Y, bx, by, fine_)) {
                const float* p = v.c + (by + 1) * kRowPitch + bx + 1;
                const float sides = p[-kRowPitch] + p[-1] + p[1] + p[kRowPitch];
                const float corners = p[-kRowPitch - 1] + p[-kRowPitch + 1] + p[kRowPitch - 1] + p[kRowPitch + 1];
                out[cp] = (4.0f * p[0] + 2.0f * sides + corners) * 0.25f;
            } else {
                float sum = 0.0f;
                int weight = 0;
                forBlockPixels(X, Y, fine_, [&](int i, int j, int w) {
                    sum += float(w) * v.at(bx + i, by + j);
                    weight += w;
                });
                out[cp] = 4.0f * sum / float(weight);
            }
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
    : SolverTileWalk(progress), fine_(fineValues.size()), coarse_(coarseValues.size()), coarseChannel_(coarseValues),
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
    const int cx = tileX >> 1;
    const int cy = tileY >> 1;
    coarseValues_.switchTo(cx, cy);
    // The coarse pixel up and left of the coarse tile is needed only by fine pixel (0, 0) of a
    // tile in an even column and row.
    TileReader diag(&coarseChannel_);
    if (!(tileX & 1) && !(tileY & 1) && cx > 0 && cy > 0)
        diag.switchTo(cx - 1, cy - 1);
    moveWriter(out_, tileX, tileY);

    auto block = [](const uint8_t* d) { return reinterpret_cast<const float*>(d); };
    const float* cc = block(coarseValues_.centre().data());
    const float* cUp = block(coarseValues_.above().data());
    const float* cLeft = block(coarseValues_.left().data());
    const float* cDiag = block(diag.data());
    const uint8_t* m = mask_.data();
    float* out = reinterpret_cast<float*>(out_.data());
    const bool allFree = kind == MaskTileKind::Free;
    const int ox = cx << 6;
    const int oy = cy << 6;

    // Candidate coarse columns of every fine column of the rectangle, as local coordinates of the
    // coarse tile (-1 = last column of the tile to the left).
    int colCount[64];
    int cols[64][2];
    for (int x = r.left; x < r.right; ++x) {
        const int X = x >> 1;
        int n = 0;
        if (!(x & 1) && X - 1 >= 0)
            cols[x & 63][n++] = X - 1 - ox;
        if (X < coarse_.width)
            cols[x & 63][n++] = X - ox;
        colCount[x & 63] = n;
    }

    for (int y = r.top; y < r.bottom; ++y) {
        const int Y = y >> 1;
        // Per candidate row: the row in the coarse tile (or the tile above) and the element of the
        // tile to the left (or the diagonal tile) for column -1.
        const float* rowCentre[2];
        const float* rowLeft[2];
        int rows = 0;
        auto addRow = [&](int Yc) {
            const int cyLocal = Yc - oy;
            // a missing tile (past the coarse grid's edge) gives no row; no column reads it then
            if (cyLocal >= 0) {
                rowCentre[rows] = cc ? cc + cyLocal * kRowPitch : nullptr;
                rowLeft[rows] = cLeft ? cLeft + cyLocal * kRowPitch + 63 : nullptr;
            } else {
                rowCentre[rows] = cUp ? cUp + kLastRow : nullptr;
                rowLeft[rows] = cDiag ? cDiag + kLastRow + 63 : nullptr;
            }
            ++rows;
        };
        if (!(y & 1) && Y - 1 >= 0)
            addRow(Y - 1);
        if (Y < coarse_.height)
            addRow(Y);
        if (rows == 0)
            continue;

        const int fineRow = (y & 63) * kRowPitch;
        for (int x = r.left; x < r.right; ++x) {
            const int lx = x & 63;
            const int p = fineRow + lx;
            if (!allFree && m[p])
                continue;
            const int nc = colCount[lx];
            if (nc == 0)
                continue;
            float sum = 0.0f;
            for (int j = 0; j < rows; ++j) {
                for (int i = 0; i < nc; ++i) {
                    const int c = cols[lx][i];
                    sum += c >= 0 ? rowCentre[j][c] : *rowLeft[j];
                }
            }
            const int count = rows * nc;
            out[p] += count == 4 ? sum * 0.25f : (count == 2 ? sum * 0.5f : sum);
        }
    }
}

} // namespace DataStorage
} // namespace Orvex
