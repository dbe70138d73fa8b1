#pragma once
// Which columns of each row of a source block the bilinear taps of one destination tile can read.
// A rotated tile maps onto a slanted parallelogram: its axis-aligned block holds about half as
// many pixels again as the taps reach, and interleaving only the reached columns saves that.
// Internal to resampling; pure.

#include "foundation/AffineTransform.h"
#include "foundation/RectT.h"

#include <vector>

namespace Orvex {
namespace DataStorage {
namespace Detail {

// Columns left .. right - 1 of one row; empty when right <= left.
struct ColumnSpan
{
    int left = 0, right = 0;
};

// For each row of B (spans[y - B.top]), the columns within B that the four taps of a pixel centre
// of A mapped by the affine t can read, widened by a pixel on each side for the rounding of
// stepped positions.
void bilinearRowSpans(const IRect& A, const tAffineTransform<double>& t, const IRect& B,
                      std::vector<ColumnSpan>& spans);

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
