#pragma once
// Rectangles as sets of pixels, so that geometry results can be checked by plain set algebra.

#include "foundation/RectT.h"

#include <set>
#include <utility>

namespace PixelSets {

using Pixels = std::set<std::pair<int, int>>;

inline Pixels pixelsOf(const Orvex::IRect& r)
{
    Pixels p;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            p.insert({x, y});
    return p;
}

} // namespace PixelSets
