#pragma once

#include <cstdint>
#include <vector>

namespace Orvex {
namespace DataStorage {

// How well a line lies along the edges of the known cells it runs over beyond a rim: the share of
// their gradients' energy across the line (1: every edge there runs with it, about 0.5: the edges
// run every way, 0: they all cross it). Read from the end (x, y) outward along the unit direction
// (dx, dy), from `from` to `to` cells on and within `half` cells either side; cells of the marks
// `hole` and `blind`, and steps to them, are left out. -1 when nothing there has an edge.
double edgeAlignment(int w, int h, const std::vector<float>& lum, const std::vector<std::uint8_t>& marks,
                     std::uint8_t hole, std::uint8_t blind, double x, double y, double dx, double dy, int from, int to,
                     int half);

} // namespace DataStorage
} // namespace Orvex
