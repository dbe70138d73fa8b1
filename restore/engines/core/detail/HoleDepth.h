#pragma once

#include <cstdint>

// How deep a hole reaches: the chessboard distance from its pixels to the nearest pixel outside
// it, for PentimoreCore's choice of search resolution and patch size.

namespace Orvex {
namespace DataStorage {

// The greatest chessboard distance (1 for a pixel next to one outside the hole) of the pixels
// equal to hole in the row-major w x h map, pixels beyond the map counting as outside; at most
// 255. 0 when there is none.
int holeDepth(const std::uint8_t* map, int w, int h, std::uint8_t hole);

} // namespace DataStorage
} // namespace Orvex
