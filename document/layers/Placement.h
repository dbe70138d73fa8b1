#pragma once
// Positions of layers, masks and selections are kept within ±PlacementLimit pixels. Files may
// place content anywhere (an SVG rectangle at x = -1e300, a translation by -3e9), and every user
// of a position rounds it to int pixels and adds a plane's size: the limit leaves room for both.
// Not a number counts as 0.

#include "foundation/PointT.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

inline constexpr double PlacementLimit = double(1 << 28);

inline double BoundedPlacement(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, -PlacementLimit, PlacementLimit);
}

inline DPoint BoundedPlacement(const DPoint& p)
{
    return DPoint(BoundedPlacement(p.x), BoundedPlacement(p.y));
}

// The pixel holding a position: the position rounded down, within the limit.
inline IPoint PlacementPixel(const DPoint& p)
{
    return IPoint(int(std::floor(BoundedPlacement(p.x))), int(std::floor(BoundedPlacement(p.y))));
}

// Whether a box of content can be drawn in pixels: finite and inside the limit on every side.
inline bool PlaceableBox(double left, double top, double right, double bottom)
{
    for (double v : {left, top, right, bottom})
        if (!(std::fabs(v) <= PlacementLimit))
            return false;
    return true;
}

} // namespace Orvex::Document
