#pragma once
// The blocks of one 64 x 64 tile and its eight neighbours as plain pointers, and the address of
// each neighbour of element i = row * 64 + column for kernels that read across tile borders.
//
// Edge flags p of a pixel: TileEdgeTop (top row of its tile or of the part processed),
// TileEdgeBottom, TileEdgeLeft, TileEdgeRight. A set bit sends that side's neighbour to the
// adjacent block; a diagonal neighbour goes to the diagonal block when both of its bits are set,
// and to the side block of the one bit that is set otherwise. The caller asks only for
// neighbours that exist; a block it does not reach may be null.

#include <cstdint>

namespace Orvex {
namespace DataStorage {

enum TileEdge : int { TileEdgeTop = 1, TileEdgeBottom = 2, TileEdgeLeft = 4, TileEdgeRight = 8 };

template <typename T>
struct TileBlocks
{
    static constexpr int kPitch = 64;
    static constexpr int kLastRow = 63 * 64;

    const T* c = nullptr;
    const T* up = nullptr;
    const T* left = nullptr;
    const T* right = nullptr;
    const T* down = nullptr;
    const T* upLeft = nullptr;
    const T* upRight = nullptr;
    const T* downLeft = nullptr;
    const T* downRight = nullptr;

    const T* upOf(int i, int p) const { return p & TileEdgeTop ? up + i + kLastRow : c + i - kPitch; }
    const T* leftOf(int i, int p) const { return p & TileEdgeLeft ? left + i + 63 : c + i - 1; }
    const T* rightOf(int i, int p) const { return p & TileEdgeRight ? right + i - 63 : c + i + 1; }
    const T* downOf(int i, int p) const { return p & TileEdgeBottom ? down + i - kLastRow : c + i + kPitch; }

    const T* upLeftOf(int i, int p) const
    {
        switch (p & (TileEdgeTop | TileEdgeLeft)) {
        case TileEdgeTop | TileEdgeLeft:
            return upLeft + 4095;
        case TileEdgeTop:
            return up + i + kLastRow - 1;
        case TileEdgeLeft:
            return left + i - 1;
        default:
            return c + i - 65;
        }
    }
    const T* upRightOf(int i, int p) const
    {
        switch (p & (TileEdgeTop | TileEdgeRight)) {
        case TileEdgeTop | TileEdgeRight:
            return upRight + 4032;
        case TileEdgeTop:
            return up + i + kLastRow + 1;
        case TileEdgeRight:
            return right + i - 127;
        default:
            return c + i - 63;
        }
    }
    const T* downLeftOf(int i, int p) const
    {
        switch (p & (TileEdgeBottom | TileEdgeLeft)) {
        case TileEdgeBottom | TileEdgeLeft:
            return downLeft + 63;
        case TileEdgeBottom:
            return down + i - kLastRow - 1;
        case TileEdgeLeft:
            return left + i + 127;
        default:
            return c + i + 63;
        }
    }
    const T* downRightOf(int i, int p) const
    {
        switch (p & (TileEdgeBottom | TileEdgeRight)) {
        case TileEdgeBottom | TileEdgeRight:
            return downRight;
        case TileEdgeBottom:
            return down + i - kLastRow + 1;
        case TileEdgeRight:
            return right + i + 1;
        default:
            return c + i + 65;
        }
    }
};

} // namespace DataStorage
} // namespace Orvex
