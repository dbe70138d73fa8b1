#pragma once
// The per-pixel stencil kernels of the multigrid solver, over 64 x 64 tiles and their neighbours.
//
// Each kernel is called for element i = row * 64 + column of a tile with the pixel's edge flags p
// (TileBlocks.h: the pixel lies on that side of its tile, or of the part of it being processed)
// and the tile's flags t (the tile lies on that side of the processed area). A neighbour on side s
// exists unless p and t both hold s; a diagonal one exists unless p and t share either of its two
// bits. Neighbours that do not exist are left out of every sum and count. With t = 0 nothing is
// tested, and for a pixel inside its tile (p = 0) everything folds to the plain stencil.
//
// Masks are 8-bit, 0 meaning free; values are floats. Sums run up, left, right, down; the 3 x 3
// restrictions weigh centre 4, sides 2, corners 1 and sum row by row. All arithmetic in 32-bit
// floats. The kernels hold no state and only read their blocks; they are always inlined, so that
// a call with constant flags compiles to the plain stencil.

#include "storage/TileBlocks.h"

#include <cstdint>

namespace Orvex {
namespace DataStorage {

namespace MultigridDetail {

// The sides whose neighbour does not exist.
[[gnu::always_inline]] inline int missing(int p, int t)
{
    return p & t;
}

[[gnu::always_inline]] inline int neighbourCount(int gone)
{
    return 4 - ((gone & TileEdgeTop) != 0) - ((gone & TileEdgeLeft) != 0) - ((gone & TileEdgeRight) != 0)
           - ((gone & TileEdgeBottom) != 0);
}

// The side neighbour of element i on one side.
template <typename T>
[[gnu::always_inline]] inline const T* sideOf(const TileBlocks<T>& b, int i, int p, int side)
{
    switch (side) {
    case TileEdgeTop:
        return b.upOf(i, p);
    case TileEdgeLeft:
        return b.leftOf(i, p);
    case TileEdgeRight:
        return b.rightOf(i, p);
    default:
        return b.downOf(i, p);
    }
}

// f(side) for each side whose neighbour exists, up, left, right, down.
template <class F>
[[gnu::always_inline]] inline void forSides(int gone, F&& f)
{
    if (!(gone & TileEdgeTop))
        f(int(TileEdgeTop));
    if (!(gone & TileEdgeLeft))
        f(int(TileEdgeLeft));
    if (!(gone & TileEdgeRight))
        f(int(TileEdgeRight));
    if (!(gone & TileEdgeBottom))
        f(int(TileEdgeBottom));
}

// f(address, weight) for the existing samples of the 3 x 3 block around an odd row and column
// (its centre, up, left and up-left always exist), row by row.
template <typename T, class F>
[[gnu::always_inline]] inline void forBlock3x3(const TileBlocks<T>& b, int i, int p, int gone, F&& f)
{
    const bool right = !(gone & TileEdgeRight);
    const bool down = !(gone & TileEdgeBottom);
    f(b.upLeftOf(i, p), 1);
    f(b.upOf(i, p), 2);
    if (right)
        f(b.upRightOf(i, p), 1);
    f(b.leftOf(i, p), 2);
    f(b.c + i, 4);
    if (right)
        f(b.rightOf(i, p), 2);
    if (down) {
        f(b.downLeftOf(i, p), 1);
        f(b.downOf(i, p), 2);
        if (right)
            f(b.downRightOf(i, p), 1);
    }
}

[[gnu::always_inline]] inline float divideByCount(float sum, int k)
{
    switch (k) {
    case 4:
        return sum * 0.25f;
    case 2:
        return sum * 0.5f;
    default:
        return sum / float(k);
    }
}

} // namespace MultigridDetail

// Sum over the existing neighbours n with mask 0 of (v(i) - v(n)); 0 without any.
[[gnu::always_inline]] inline float maskedNeighbourDifference(const TileBlocks<uint8_t>& mask, const TileBlocks<float>& v, int i, int p, int t)
{
    const int gone = MultigridDetail::missing(p, t);
    const float vi = v.c[i];
    float s = 0.0f;
    MultigridDetail::forSides(gone, [&](int side) {
        if (!*MultigridDetail::sideOf(mask, i, p, side))
            s += vi - *MultigridDetail::sideOf(v, i, p, side);
    });
    return s;
}

// As maskedNeighbourDifference over two fields: each counted neighbour adds dA = A(i) - A(n) when
// dA * dA > dB * dB, else dB = B(i) - B(n) (a tie takes dB).
[[gnu::always_inline]] inline float mixedGradientSum(const TileBlocks<uint8_t>& mask, const TileBlocks<float>& a, const TileBlocks<float>& b,
                              int i, int p, int t)
{
    const int gone = MultigridDetail::missing(p, t);
    const float ai = a.c[i];
    const float bi = b.c[i];
    float s = 0.0f;
    MultigridDetail::forSides(gone, [&](int side) {
        if (*MultigridDetail::sideOf(mask, i, p, side))
            return;
        const float da = ai - *MultigridDetail::sideOf(a, i, p, side);
        const float db = bi - *MultigridDetail::sideOf(b, i, p, side);
        s += da * da > db * db ? da : db;
    });
    return s;
}

// rhs(i) + sum over the existing neighbours of v(n), minus their count times v(i): inside, rhs +
// up + left + right + down - 4 v(i).
[[gnu::always_inline]] inline float residualStep(const float* rhs, const TileBlocks<float>& v, int i, int p, int t)
{
    const int gone = MultigridDetail::missing(p, t);
    float s = rhs[i];
    MultigridDetail::forSides(gone, [&](int side) { s += *MultigridDetail::sideOf(v, i, p, side); });
    return s - float(MultigridDetail::neighbourCount(gone)) * v.c[i];
}

// (rhs(i) + sum over the existing neighbours of v(n)) / their count; v(i) itself when there is no
// neighbour (a level of one pixel).
[[gnu::always_inline]] inline float jacobiStep(const float* rhs, const TileBlocks<float>& v, int i, int p, int t)
{
    const int gone = MultigridDetail::missing(p, t);
    const int k = MultigridDetail::neighbourCount(gone);
    if (k == 0)
        return v.c[i];
    float s = rhs[i];
    MultigridDetail::forSides(gone, [&](int side) { s += *MultigridDetail::sideOf(v, i, p, side); });
    return MultigridDetail::divideByCount(s, k);
}

// Weighted mean of the existing samples of the 3 x 3 block around an odd row and column.
[[gnu::always_inline]] inline float restrictFullWeighting(const TileBlocks<float>& v, int i, int p, int t)
{
    float sum = 0.0f;
    int weight = 0;
    MultigridDetail::forBlock3x3(v, i, p, MultigridDetail::missing(p, t), [&](const float* s, int w) {
        sum += float(w) * *s;
        weight += w;
    });
    return sum / float(weight);
}

// The same around a pixel whose whole block lies in its tile, grouped as (4 centre + 2 sides +
// corners) / 16.
[[gnu::always_inline]] inline float restrictFullWeightingInner(const float* v, int i)
{
    const float* c = v + i;
    const float sides = c[-64] + c[-1] + c[1] + c[64];
    const float corners = c[-65] + c[-63] + c[63] + c[65];
    return (4.0f * c[0] + 2.0f * sides + corners) * 0.0625f;
}

// The weighted mean over the block's samples with a non-zero mask when there is any, else over
// all of them.
[[gnu::always_inline]] inline float restrictPreferMasked(const TileBlocks<uint8_t>& mask, const TileBlocks<float>& v, int i, int p, int t)
{
    const int gone = MultigridDetail::missing(p, t);
    float sum[2] = {0.0f, 0.0f};
    int weight[2] = {0, 0};
    // Both walks visit the same positions in the same order.
    const uint8_t* ms[9];
    int n = 0;
    MultigridDetail::forBlock3x3(mask, i, p, gone, [&](const uint8_t* m, int) { ms[n++] = m; });
    n = 0;
    MultigridDetail::forBlock3x3(v, i, p, gone, [&](const float* s, int w) {
        const int g = *ms[n++] != 0;
        sum[g] += float(w) * *s;
        weight[g] += w;
    });
    const int g = weight[1] > 0 ? 1 : 0;
    return sum[g] / float(weight[g]);
}

// 1 when any existing sample of the block is non-zero, else 0.
[[gnu::always_inline]] inline uint8_t restrictMask(const TileBlocks<uint8_t>& mask, int i, int p, int t)
{
    int any = 0;
    MultigridDetail::forBlock3x3(mask, i, p, MultigridDetail::missing(p, t), [&](const uint8_t* m, int) { any |= *m; });
    return any ? 1 : 0;
}

// The coarse element that the fine pixel i of fine tile (tileX, tileY) sits on or next to.
[[gnu::always_inline]] inline int coarseIndexOf(int i, int tileX, int tileY)
{
    return ((i >> 7) << 6) + ((i & 63) >> 1) + 32 * (tileX & 1) + 2048 * (tileY & 1);
}

// Adds to fine[i] the mean of the coarse values around fine pixel i of fine tile (tileX, tileY):
// the coarse rows (row - 1) / 2 for an odd row, row / 2 - 1 and row / 2 for an even one, and the
// columns alike; points outside the coarse level (before the first row or column, or past the
// last when the fine side is odd) are left out, and without any point fine[i] is left alone.
// coarse holds the coarse tile under the fine one with the tiles above, left and up-left of it.
[[gnu::always_inline]] inline void prolongateCorrection(float* fine, const TileBlocks<float>& coarse, int i, int p, int t, int tileX,
                                 int tileY)
{
    const int gone = MultigridDetail::missing(p, t);
    const int row = i >> 6;
    const int col = i & 63;
    const bool evenRow = !(row & 1);
    const bool evenCol = !(col & 1);
    const bool rowAbove = evenRow && !(gone & TileEdgeTop);
    const bool rowAt = !evenRow || !(gone & TileEdgeBottom);
    const bool colLeft = evenCol && !(gone & TileEdgeLeft);
    const bool colAt = !evenCol || !(gone & TileEdgeRight);
    const int count = (int(rowAbove) + int(rowAt)) * (int(colLeft) + int(colAt));
    if (count == 0)
        return;
    const int cr = (row >> 1) + 32 * (tileY & 1);
    const int cc = (col >> 1) + 32 * (tileX & 1);
    // Row or column -1 lies in the coarse tile above or to the left.
    auto at = [&](int r, int q) {
        const float* block = r < 0 ? (q < 0 ? coarse.upLeft : coarse.up) : (q < 0 ? coarse.left : coarse.c);
        return block[(r & 63) * 64 + (q & 63)];
    };
    float sum = 0.0f;
    if (rowAbove) {
        if (colLeft)
            sum += at(cr - 1, cc - 1);
        if (colAt)
            sum += at(cr - 1, cc);
    }
    if (rowAt) {
        if (colLeft)
            sum += at(cr, cc - 1);
        if (colAt)
            sum += at(cr, cc);
    }
    fine[i] += count == 4 ? sum * 0.25f : (count == 2 ? sum * 0.5f : sum);
}

} // namespace DataStorage
} // namespace Orvex
