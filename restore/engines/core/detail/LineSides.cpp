/*
 * Sorts the cells of a row-major grid by their signed distance from a line, traces copied cells
 * back to known ones, and rewrites marks so that one side can be filled alone. Both crossed() and
 * oneSide() rest on side(); crossed() also applies it to the cell origin() reaches.
 */
#include "restore/engines/core/detail/LineSides.h"

#include <cmath>
#include <cstddef>

namespace Orvex {
namespace DataStorage {

LineSides::LineSides(double angle, double offset, int edgeLo, int edgeHi, int width)
    : m_c(std::cos(angle)), m_s(std::sin(angle)), m_offset(offset), m_edgeLo(edgeLo), m_edgeHi(edgeHi),
      m_width(width)
{
}

int LineSides::side(int cell) const
{
    // Both edges count as structure: with width 10, angle 0, offset 5 and edges -1 and 2, cell 23
    // (x = 3) has d = -2 and gives -1, while cell 27 has d = 2 and gives 0.
    const double d = (cell % m_width) * m_c + (cell / m_width) * m_s - m_offset;
    return d < m_edgeLo ? -1 : d > m_edgeHi ? 1 : 0;
}

int LineSides::origin(int cell, const std::vector<int>& sources, const std::vector<std::uint8_t>& marks,
                      std::uint8_t hole)
{
    // A chain longer than the cells are many has a loop.
    for (std::size_t steps = 0; steps <= marks.size(); ++steps) {
        if (cell < 0 || std::size_t(cell) >= marks.size() || std::size_t(cell) >= sources.size())
            return -1;
        const int from = sources[std::size_t(cell)];
        if (from < 0 || std::size_t(from) >= marks.size())
            return -1;
        // Only the source's mark is tested, not the starting cell's, so a known cell passed in
        // also yields its source.
        if (marks[std::size_t(from)] != hole)
            return from;
        cell = from;
    }
    return -1;
}

bool LineSides::crossed(int cell, const std::vector<int>& sources, const std::vector<std::uint8_t>& marks,
                        std::uint8_t hole) const
{
    const int at = side(cell);
    const int from = origin(cell, sources, marks, hole);
    // An origin of -1 counts as not crossed.
    return at != 0 && from >= 0 && side(from) != at;
}

std::vector<std::uint8_t> LineSides::oneSide(const std::vector<std::uint8_t>& marks, int which, std::uint8_t hole,
                                             std::uint8_t forbidden, std::uint8_t other) const
{
    std::vector<std::uint8_t> out = marks;
    bool any = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int at = side(int(i));
        if (out[i] == hole) {
            // Holes on the structure (none while the strip spans it) go with the lower side.
            const bool mine = at == which || (at == 0 && which < 0);
            any = any || mine;
            if (!mine)
                out[i] = other;
        } else if (out[i] == 0 && at == -which)
            out[i] = forbidden;
    }
    if (!any)
        out.clear();
    return out;
}

} // namespace DataStorage
} // namespace Orvex
