#pragma once

#include "foundation/PointT.h"
#include "foundation/SizeT.h"

// Axis-aligned rectangle with exclusive right and bottom edges.
//
// A rectangle is empty when right <= left or bottom <= top. Nothing normalises a rectangle:
// an intersection that misses stays inverted (and so empty) exactly as computed, which callers
// rely on to tell "no overlap" cheaply. Plain value type, no locks.

namespace Orvex {
namespace Detail {

template <typename T>
struct RectT
{
    T left = T();
    T top = T();
    T right = T();    // one past the last column
    T bottom = T();   // one past the last row

    constexpr RectT() = default;
    constexpr RectT(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
    constexpr RectT(const PointT<T>& topLeft, const SizeT<T>& size)
        : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.width), bottom(topLeft.y + size.height) {}
    explicit constexpr RectT(const SizeT<T>& size) : RectT(T(), T(), size.width, size.height) {}

    constexpr T width() const { return right - left; }
    constexpr T height() const { return bottom - top; }
    constexpr SizeT<T> size() const { return SizeT<T>(width(), height()); }
    constexpr PointT<T> topLeft() const { return PointT<T>(left, top); }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }

    // Intersection. An empty *this is returned unchanged; the other's emptiness is not tested.
    constexpr RectT intersected(const RectT& o) const
    {
        RectT r = *this;
        r.intersect(o);
        return r;
    }

    constexpr RectT& intersect(const RectT& o)
    {
        if (isEmpty())
            return *this;
        if (o.left > left) left = o.left;
        if (o.top > top) top = o.top;
        if (o.right < right) right = o.right;
        if (o.bottom < bottom) bottom = o.bottom;
        return *this;
    }

    // Grows *this to cover o. An empty o changes nothing; an empty *this becomes o.
    constexpr RectT& unite(const RectT& o)
    {
        if (o.isEmpty())
            return *this;
        if (isEmpty()) {
            *this = o;
            return *this;
        }
        if (o.left < left) left = o.left;
        if (o.top < top) top = o.top;
        if (o.right > right) right = o.right;
        if (o.bottom > bottom) bottom = o.bottom;
        return *this;
    }

    constexpr RectT united(const RectT& o) const
    {
        RectT r = *this;
        r.unite(o);
        return r;
    }

    // Cuts o out of *this. Writes up to four disjoint pieces to out, in the order top strip
    // (full width), left piece, right piece (rows of the overlap only), bottom strip (full
    // width), and returns their number. 0 when either is empty, when they are equal, or when
    // o covers *this; 1 (a copy of *this) when they do not meet.
    constexpr int subtract(const RectT& o, RectT out[4]) const
    {
        if (isEmpty() || o.isEmpty() || *this == o)
            return 0;
        const RectT x = intersected(o);
        if (x.isEmpty()) {
            out[0] = *this;
            return 1;
        }
        int n = 0;
        if (x.top != top)
            out[n++] = RectT(left, top, right, x.top);
        if (x.left != left)
            out[n++] = RectT(left, x.top, x.left, x.bottom);
        if (x.right != right)
            out[n++] = RectT(x.right, x.top, right, x.bottom);
        if (x.bottom != bottom)
            out[n++] = RectT(left, x.bottom, right, bottom);
        return n;
    }

    // True when every pixel of o lies in *this (an empty o is contained in anything).
    constexpr bool contains(const RectT& o) const
    {
        return o.isEmpty() ||
               (!isEmpty() && o.left >= left && o.top >= top && o.right <= right && o.bottom <= bottom);
    }
    constexpr bool contains(T x, T y) const { return x >= left && x < right && y >= top && y < bottom; }
    constexpr bool intersects(const RectT& o) const { return !intersected(o).isEmpty(); }

    constexpr RectT translated(T dx, T dy) const { return RectT(left + dx, top + dy, right + dx, bottom + dy); }
    constexpr RectT& translate(T dx, T dy)
    {
        left += dx; top += dy; right += dx; bottom += dy;
        return *this;
    }

    constexpr bool operator==(const RectT& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const RectT& o) const { return !(*this == o); }
};

} // namespace Detail

using Detail::RectT;
using IRect = Detail::RectT<int>;

namespace DataStorage {
namespace Detail {
using ::Orvex::Detail::RectT;
} // namespace Detail
using ::Orvex::IRect;
using ::Orvex::RectT;
} // namespace DataStorage

} // namespace Orvex
