#pragma once

#include <cstdint>
#include <vector>

// How deep a hole is, and the patch size PentimoreCore fills it with.
//
// Small squares fill a deep hole badly: far from the edge every square is matched against the
// fill just made beside it, so each side of the hole is dragged inward from its own rim and the
// sides meet in wedges and pale blocks. A square that spans a larger part of the hole's depth
// brings whole pieces of the picture instead. Thin holes (scratches, spots, strokes) lose with
// larger squares, so the size only grows once the hole is several times deeper than they are.

namespace Orvex {
namespace DataStorage {

// The largest distance of a pixel equal to hole from a pixel that is not (pixels outside the
// w x h rectangle count as not hole), in pixels, by a 3-4 chamfer (within 8 % of the Euclidean
// distance); 0 when there is no hole pixel.
int holeDepth(const std::uint8_t* marks, int w, int h, std::uint8_t hole);

// The same distance for every pixel of the rectangle (row-major; 0 outside the hole).
std::vector<int> holeDistances(const std::uint8_t* marks, int w, int h, std::uint8_t hole);

// Of each pixel of the rectangle, whether it lies in a part of the hole (8-connected pixels of
// distances above 0) whose deepest pixel is deeper than depth; distances as holeDistances() gives.
std::vector<std::uint8_t> deepParts(const std::vector<int>& distances, int w, int h, int depth);

// The half side of a patch at the search resolution (reduced by K) for a hole of that depth: the
// setting, or depth / (kDepthPerPatchStep K) when that is larger, at most kMaxGrownPatchSize.
constexpr int kDepthPerPatchStep = 25;
constexpr int kMaxGrownPatchSize = 16;
int patchSizeForDepth(int patchSize, int K, int depth);

} // namespace DataStorage
} // namespace Orvex
