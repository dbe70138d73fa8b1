#pragma once

#include <cstdint>
#include <vector>

// A photograph's outermost row or column is sometimes a line of its own: a lighter or darker
// border that resampling, a scanner or a codec left, one pixel wide, unlike the pixels inside it.
// Beside a defect that runs along the edge such a border is the only ground on that side, and the
// fills would spread its tone over the whole width of the defect. On the sides where the image's
// edge is such a line, the line restorer keeps the border's pixels as they are but neither copies
// them, nor fits to them, nor levels or carries structure with them.

namespace Orvex {
namespace DataStorage {

// Whether an edge of the image is a border line. edge, inner and next: the outermost line of
// pixels and the two inside it, length pixels each, three bytes a pixel (R, G, B); known: three
// lines of length bytes in the same order, non-zero known. Compares, over the places where all
// three are known, the mean step from the edge to the inner line with the mean step from the
// inner to the next one (the larger channel each): a border line stands well clear of the image's
// own steps. False when too few places are known to tell.
bool lineIsBorderLine(int length, const std::uint8_t* edge, const std::uint8_t* inner, const std::uint8_t* next,
                      const std::uint8_t* known);

// The known pixels of a buffer's outermost rows and columns on the given sides (kLineEdge* of
// LineSearch.h). known: width x height bytes, row-major, non-zero known. Returns width x height
// bytes, 1 at those pixels.
std::vector<std::uint8_t> lineBorderPixels(int width, int height, const std::uint8_t* known, unsigned sides);

} // namespace DataStorage
} // namespace Orvex
