#pragma once

#include "foundation/RectT.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The parts of a grid of width w, within box, of the cells for which member(i) holds, joined side
// to side or corner to corner (cells are y * w + x). Each part goes to visit(cells) once, its
// cells in the order a depth-first walk meets them, neighbours row by row from the top left;
// parts in the order of their first cell, row by row.

namespace Orvex {
namespace DataStorage {

template <typename Member, typename Visit>
void forEachGridPart(int w, const IRect& box, const Member& member, const Visit& visit)
{
    if (w <= 0 || box.isEmpty())
        return;
    std::vector<std::uint8_t> seen(std::size_t(box.bottom) * std::size_t(w), 0);
    std::vector<std::size_t> part, stack;
    for (int y0 = box.top; y0 < box.bottom; ++y0)
        for (int x0 = box.left; x0 < box.right; ++x0) {
            const std::size_t start = std::size_t(y0) * std::size_t(w) + std::size_t(x0);
            if (seen[start] || !member(start))
                continue;
            part.clear();
            seen[start] = 1;
            stack.push_back(start);
            while (!stack.empty()) {
                const std::size_t c = stack.back();
                stack.pop_back();
                part.push_back(c);
                const int x = int(c % std::size_t(w)), y = int(c / std::size_t(w));
                for (int v = y - 1; v <= y + 1; ++v)
                    for (int u = x - 1; u <= x + 1; ++u) {
                        if (u < box.left || u >= box.right || v < box.top || v >= box.bottom)
                            continue;
                        const std::size_t j = std::size_t(v) * std::size_t(w) + std::size_t(u);
                        if (!seen[j] && member(j)) {
                            seen[j] = 1;
                            stack.push_back(j);
                        }
                    }
            }
            visit(part);
        }
}

} // namespace DataStorage
} // namespace Orvex
