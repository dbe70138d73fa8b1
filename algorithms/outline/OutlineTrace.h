#pragma once

#include "foundation/RectT.h"

#include <cstdint>
#include <vector>

// The boundary between the pixels of an 8-bit mask above a threshold (the inside) and all other
// pixels, as horizontal and vertical segments on the pixel grid: vertical grid line x lies
// between columns x - 1 and x, horizontal line y between rows y - 1 and y.
//
// Every unit edge inside the rectangle that separates inside from outside belongs to exactly one
// segment; each segment is a maximal run of such edges with one direction and one inside side
// (so lines through a checkerboard corner are split there). Pixels beyond the channel are
// outside; the cut along the rectangle's own border produces nothing.
//
// Reads the channel through read cursors and keeps its state per call: traces of different
// channels may run at once.

namespace Orvex {
namespace DataStorage {

class DataChannel;

struct OutlineSegment
{
    enum Flags : int32_t {
        InsideLower = 1,       // inside to the left of a vertical, above a horizontal segment
        Horizontal = 2,
        Visited = 1 << 30,     // chaining's mark (OutlinePolylines.h)
    };
    int32_t x0, y0, x1, y1;    // y0 == y1 and x0 < x1, or x0 == x1 and y0 < y1
    int32_t flags;
};

// Empties segments and fills it for the part of the channel inside rect.
void traceOutline(const DataChannel& channel, const IRect& rect, uint8_t threshold,
                  std::vector<OutlineSegment>& segments);

} // namespace DataStorage
} // namespace Orvex
