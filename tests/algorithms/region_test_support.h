#pragma once
// Reference helpers of the region tests: a plain 4-connected flood fill, written without tiles so
// that it can judge the tiled engines, and a channel read back into bytes.

#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "storage/DataChannel.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace RegionTest {

using Bytes = std::vector<uint8_t>;

// The whole of an 8-bit channel, row-major.
inline std::vector<uint8_t> readMask(const Orvex::DataStorage::DataChannel& c)
{
    std::vector<uint8_t> v(size_t(c.width()) * size_t(c.height()));
    Orvex::DataStorage::getData(c, c.rect(), v.data(), unsigned(c.width()));
    return v;
}

// Marks 255 in a w x h row-major mask every pixel 4-connected to the seed inside the bounds
// through pixels for which takes(x, y) holds; grows result by each marked pixel.
template <typename Takes>
void floodFill(std::vector<uint8_t>& mask, int w, const Orvex::IRect& bounds, const Orvex::IPoint& seed,
               Orvex::IRect& result, Takes takes)
{
    std::deque<Orvex::IPoint> queue;
    auto take = [&](int x, int y) {
        if (!bounds.contains(x, y) || mask[size_t(y * w + x)] || !takes(x, y))
            return;
        mask[size_t(y * w + x)] = 255;
        result.unite(Orvex::IRect(x, y, x + 1, y + 1));
        queue.emplace_back(x, y);
    };
    take(seed.x, seed.y);
    while (!queue.empty()) {
        const Orvex::IPoint p = queue.front();
        queue.pop_front();
        take(p.x, p.y - 1);
        take(p.x - 1, p.y);
        take(p.x + 1, p.y);
        take(p.x, p.y + 1);
    }
}

} // namespace RegionTest
