#pragma once

#include <cstdint>
#include <limits>
#include <vector>

// The 3-4 chamfer distance transform both restoration engines read a hole's depth from: in thirds
// of a pixel (3 a step along a row or column, 4 a diagonal one; within 8 % of the Euclidean
// distance), two raster passes, each on the job pool with the same result at any thread count.

namespace Orvex {
namespace DataStorage {

constexpr std::uint32_t kChamferStep = 3;
// What a pixel no seed reaches keeps (with outsideIsSeed false and no seed in the grid).
constexpr std::uint32_t kChamferFar = std::numeric_limits<std::uint32_t>::max() / 2;

// Of every pixel of the w x h grid (row-major), the distance to the nearest seed (seeds[i] != 0);
// pixels beyond the grid count as seeds when outsideIsSeed, else as nothing.
std::vector<std::uint32_t> chamferDistances(const std::vector<std::uint8_t>& seeds, int w, int h, bool outsideIsSeed);

// Of every pixel, the index (y * w + x) of the nearest seed by the same metric, in two raster
// passes on one thread (the first seed met wins a tie); -1 where no seed lies in the grid.
std::vector<int> chamferNearestSeeds(const std::vector<std::uint8_t>& seeds, int w, int h);

} // namespace DataStorage
} // namespace Orvex
