#pragma once

#include <cstdint>
#include <vector>

// The two sides of a structure line's structure on the cells of a reduced fill.
//
// A hole a line's strip crosses is first filled as if there were no line. Knowing nothing of the
// edge, that fill's front, grown from a rim where the far ground comes up to the hole, laid that
// ground on the near side as well (a blot of dark ground on a leaf). So each side is filled from
// its own side of the structure, and once the strip is laid, the cells whose colour still came
// from the structure are filled again with the cells beside the strip, again side by side.

namespace Orvex {
namespace DataStorage {

class LineSides
{
public:
    // The line's normal angle (radians) and offset (x cos + y sin), the structure's own edges as
    // offsets from it, and the width of the cells' rows.
    LineSides(double angle, double offset, int edgeLo, int edgeHi, int width);

    // -1 before the structure's lower edge, +1 beyond its upper edge, 0 on the structure.
    int side(int cell) const;

    // The known cell a rebuilt cell's colour came from: its source, followed through copies of
    // copies (cells marked hole in marks) to a cell that is not; -1 when the chain breaks off.
    static int origin(int cell, const std::vector<int>& sources, const std::vector<std::uint8_t>& marks,
                      std::uint8_t hole);

    // A rebuilt cell on one side whose colour came from the structure or the other side.
    bool crossed(int cell, const std::vector<int>& sources, const std::vector<std::uint8_t>& marks,
                 std::uint8_t hole) const;

    // The marks of a fill of one side (-1 or +1): the hole cells on that side stay holes (on the
    // structure: with side -1), those on the other side get the mark other, and the plain known
    // cells (mark 0) beyond the structure on the other side become forbidden. None of that side's
    // cells a hole: empty.
    std::vector<std::uint8_t> oneSide(const std::vector<std::uint8_t>& marks, int which, std::uint8_t hole,
                                      std::uint8_t forbidden, std::uint8_t other) const;

private:
    double m_c, m_s, m_offset;
    int m_edgeLo, m_edgeHi, m_width;
};

} // namespace DataStorage
} // namespace Orvex
