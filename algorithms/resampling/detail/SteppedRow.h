#pragma once
// The row record of the resamplers' fast paths (BilinearRows.h, BicubicRows.h) and the walk that
// feeds it: one row of a destination tile whose source block lies in a buffer, the positions of
// its pixels stepped by addition from three mapped pixel centres. Internal to resampling.

#include "foundation/AffineTransform.h"
#include "foundation/RectT.h"
#include "storage/TileWalk.h"

#include <cstddef>

namespace Orvex {
namespace DataStorage {
namespace Detail {

template <typename T, typename Source, int MaxChannels>
struct SteppedRow
{
    // The tile's (reduced) source block: n interleaved samples per pixel, rows stride pixels
    // apart, w x h pixels, its first pixel at source (left, top), blocks of gx x gy when reduced.
    const Source* colour = nullptr;
    size_t stride = 0;
    int n = 0;
    int pixel = 0;  // samples per pixel in colour when more than n (padded pixels), else 0
    int w = 0, h = 0;
    int left = 0, top = 0;
    int gx = 1, gy = 1;
    // The first pixel's source position (image of its centre) and the step to the next pixel.
    double x = 0, y = 0, dx = 0, dy = 0;
    int count = 0;
    // Element of the row's first pixel in each destination channel's tile; consecutive pixels.
    T* out[MaxChannels] = {};
};

// Runs kernel over the rows of A (at least 2 x 2 pixels): the positions of the first pixel, of the
// last one of the first row and of the first one of the last row mapped through t, each row
// starting one row step after the previous and each pixel one column step after the previous
// (repeated double additions). cursors[k] is the write cursor of destination channel k on A's tile.
template <typename T, typename Source, int MaxChannels, class Cursor>
void runSteppedRows(SteppedRow<T, Source, MaxChannels>& row, const IRect& A, const tAffineTransform<double>& t,
                    const Cursor* cursors, void (*kernel)(const SteppedRow<T, Source, MaxChannels>&))
{
    row.count = A.width();
    const DPoint p00 = t.map(DPoint(A.left + 0.5, A.top + 0.5));
    const DPoint p10 = t.map(DPoint(A.right - 0.5, A.top + 0.5));
    const DPoint p01 = t.map(DPoint(A.left + 0.5, A.bottom - 0.5));
    row.dx = (p10.x - p00.x) / (A.width() - 1);
    row.dy = (p10.y - p00.y) / (A.width() - 1);
    const double rdx = (p01.x - p00.x) / (A.height() - 1), rdy = (p01.y - p00.y) / (A.height() - 1);
    row.x = p00.x;
    row.y = p00.y;
    for (int y = A.top; y < A.bottom; ++y) {
        for (int k = 0; k < row.n; ++k)
            row.out[k] = reinterpret_cast<T*>(cursors[k].data()) + tileIndex(A.left, y);
        kernel(row);
        row.x += rdx;
        row.y += rdy;
    }
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
