#pragma once
// The LUT editor's polar grid: S sectors by C circles of nodes over the colour wheel of one
// model, each node with an offset (x, y in unit-disc coordinates with y down, z a lightness
// offset in -1..1). Circle 0 is the centre (its S elements stay equal). makeLutByOffsets turns
// the offsets into an N^3 RGB table (red index slowest): every cell's colour goes to the wheel,
// is moved by the bilinear blend of the four nodes around it and comes back. A colour of
// radius rho lies at grid radius 0.86 rho, inside the outermost polygon for six or more sectors.
// Threads: const functions; the table build spreads large tables over threads.

#include "filters/adjustments/lutedit/PolarColorModel.h"

#include <cstddef>
#include <vector>

namespace Orvex::Document {

struct GridPoint
{
    float x = 0, y = 0, z = 0;
    bool operator==(const GridPoint& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct OffsetGrid
{
    int sectors = 8, circles = 8;
    std::vector<GridPoint> offsets = std::vector<GridPoint>(64);

    OffsetGrid() = default;
    OffsetGrid(int s, int c) : sectors(s), circles(c), offsets(size_t(s) * size_t(c)) {}
    GridPoint& at(int sector, int circle) { return offsets[size_t(circle) * size_t(sectors) + size_t(sector)]; }
    const GridPoint& at(int sector, int circle) const
    {
        return offsets[size_t(circle) * size_t(sectors) + size_t(sector)];
    }
    bool anyMoved() const;
    // The rest position of a node: circle fraction c/(C-1) at angle s 2pi/S.
    void restPoint(int sector, int circle, float& x, float& y) const;
    bool operator==(const OffsetGrid& o) const
    {
        return sectors == o.sectors && circles == o.circles && offsets == o.offsets;
    }
};

struct PolarMove
{
    bool moved = false;
    PolarPoint to;
};

class PolarGrid
{
public:
    static constexpr float kColourRadius = 0.86f;

    // Fills N^3 RGB triples (table holds 3 N^3 floats); true when some offset is not zero.
    static bool makeLutByOffsets(const PolarColorModel& converter, int model, const OffsetGrid& grid,
                                 std::vector<float>& table, int n);
    // Where the colour (angle, radius, lightness) goes; rest and moved from pairGrid.
    static PolarMove rgbOffsetAt(const PolarPoint& colour, const OffsetGrid& grid, const std::vector<GridPoint>& rest,
                              const std::vector<GridPoint>& moved);
    // The rest points and displaced points (z: the lightness factor, 0.5 no change) of every node.
    static void pairGrid(const OffsetGrid& grid, std::vector<GridPoint>& rest, std::vector<GridPoint>& moved);
    // Where a point of the unit disc is shown after the offsets.
    static void displacedPoint(const OffsetGrid& grid, float px, float py, float& outX, float& outY);
};

} // namespace Orvex::Document
