#pragma once

#include "foundation/PointT.h"

#include <cmath>
#include <limits>

// Rectangle of doubles collecting the bounds of mapped points. Right and bottom are exclusive;
// empty when left >= right or top >= bottom. Plain value type.

namespace Orvex {

struct DRect
{
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    constexpr DRect() = default;
    constexpr DRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}

    bool isEmpty() const { return !(left < right) || !(top < bottom); }
    double width() const { return right - left; }
    double height() const { return bottom - top; }

    // Grows the rectangle to contain p; since right and bottom are exclusive, they move to the
    // next double above the point. An empty rectangle becomes the smallest one around p.
    DRect& include(const DPoint& p)
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double rx = std::nextafter(p.x, inf);
        const double ry = std::nextafter(p.y, inf);
        if (isEmpty()) {
            left = p.x;
            top = p.y;
            right = rx;
            bottom = ry;
        } else {
            if (p.x < left) left = p.x;
            if (p.y < top) top = p.y;
            if (rx > right) right = rx;
            if (ry > bottom) bottom = ry;
        }
        return *this;
    }

    bool operator==(const DRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const DRect& o) const { return !(*this == o); }
};

} // namespace Orvex
