#include "restore/engines/core/detail/HoleDepth.h"

#include <algorithm>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kMaxDepth = 255;

// The distance of a neighbour, 0 beyond the map.
inline int at(const std::vector<std::uint8_t>& d, int w, int h, int x, int y)
{
    return x < 0 || y < 0 || x >= w || y >= h ? 0 : d[std::size_t(y) * std::size_t(w) + std::size_t(x)];
}

} // namespace

int holeDepth(const std::uint8_t* map, int w, int h, std::uint8_t hole)
{
    if (!map || w <= 0 || h <= 0)
        return 0;
    // Two passes of the 8-neighbour chamfer: the first carries the distance down and right, the
    // second up and left.
    std::vector<std::uint8_t> d(std::size_t(w) * std::size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (map[i] != hole)
                continue;
            const int m = std::min({at(d, w, h, x - 1, y), at(d, w, h, x - 1, y - 1), at(d, w, h, x, y - 1),
                                    at(d, w, h, x + 1, y - 1)});
            d[i] = std::uint8_t(std::min(kMaxDepth, m + 1));
        }
    int deepest = 0;
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (map[i] != hole)
                continue;
            const int m = std::min({at(d, w, h, x + 1, y), at(d, w, h, x + 1, y + 1), at(d, w, h, x, y + 1),
                                    at(d, w, h, x - 1, y + 1)});
            d[i] = std::uint8_t(std::min<int>(d[i], m + 1));
            deepest = std::max<int>(deepest, d[i]);
        }
    return deepest;
}

} // namespace DataStorage
} // namespace Orvex
