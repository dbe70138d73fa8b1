#pragma once
// A hash pattern for 8-bit test channels: every channel id gets its own samples, so a copy
// from the wrong channel or the wrong place shows.

#include "storage/DataChannel.h"

#include <cstdint>

namespace PlanePattern {

inline uint8_t pattern(int id, int x, int y)
{
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(id) * 97u;
    return uint8_t(h ^ (h >> 11));
}

// Writes pattern(id, x, y) into every element of an 8-bit channel through write cursors.
inline void paint(Orvex::DataStorage::DataChannel& c, int id)
{
    for (int n = 0; n < c.tileCount(); ++n) {
        Orvex::DataStorage::TileReadWrite w(&c, n, 0);
        const Orvex::IRect r = c.tileRect(n);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                *w.element(x, y) = pattern(id, x, y);
    }
}

} // namespace PlanePattern
