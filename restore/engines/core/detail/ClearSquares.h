#pragma once

#include <cstdint>
#include <vector>

namespace Orvex {
namespace DataStorage {

// Of a w x h field of cell marks: 1 at the centres of squares of radius r that lie inside the
// field and hold only cells marked 0, 0 elsewhere (by a summed table of the marked cells).
std::vector<std::uint8_t> clearSquareCentres(int w, int h, const std::vector<std::uint8_t>& marks, int r);

} // namespace DataStorage
} // namespace Orvex
