#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// A reduced hole's rim that repeats along x or y (a façade's windows, a fence, tiles): the hole
// cells are laid as whole copies of the rim moved by multiples of the period.
//
// Grown from the rim, the reduced fill meets repeated shapes from every side and leaves halves of
// them; a copy of the rim one period along lays whole ones. The period along an axis is the
// smallest shift at which the known cells match themselves far better than at the typical shift
// (the mean squared difference of cell pairs that far apart). Rims that do not repeat give none,
// and the fill goes on as before. A straight line along the axis the rim repeats on is laid by
// the same copies (the period moves it along itself), with the shapes beside it.

namespace Orvex {
namespace DataStorage {

struct RimPeriodFill
{
    int periodX = 0, periodY = 0;          // cells; 0: that axis does not repeat
    std::vector<std::pair<int, int>> copies; // (hole cell, the known cell it was copied from)
    std::vector<std::pair<int, int>> shifts; // each copy's shift in cells, whole periods
};

// The period of cells (three bytes each, w x h) along x (alongX) or y over the cells whose mark
// is 0; 0 when they do not repeat.
int rimPeriod(int w, int h, const std::vector<std::uint8_t>& cells, const std::vector<std::uint8_t>& marks,
              bool alongX);

// The period along the axis of a w x h picture (three bytes a pixel; known: non-zero where
// known) within `spread` of `guess`: the shift at which its known pixels match best.
int refinePeriod(int w, int h, const std::uint8_t* image, const std::uint8_t* known, bool alongX, int guess,
                 int spread);

// Lays the hole cells (mark `hole`) whose copy one or more periods away has a square of radius
// `reach` of cells marked 0 about it; those get the copy's colour and the mark `filled`.
RimPeriodFill fillByRimPeriod(int w, int h, std::vector<std::uint8_t>& cells, std::vector<std::uint8_t>& marks,
                              std::uint8_t hole, std::uint8_t filled, int reach);

// Whether the fill laid every cell of a straight line's strip (its cells: the first of each pair)
// by a shift along the line: one that moves the line (normal angle `angle`, radians) across
// itself by at most half a cell.
bool periodCarriesLine(const RimPeriodFill& fill, double angle, const std::vector<std::pair<int, int>>& strip);

} // namespace DataStorage
} // namespace Orvex
