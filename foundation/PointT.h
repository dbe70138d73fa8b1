#pragma once

// Plain 2D points in image coordinates. Value types without locks.

namespace Orvex {

template <typename T>
struct PointT
{
    T x = T();
    T y = T();

    constexpr PointT() = default;
    constexpr PointT(T px, T py) : x(px), y(py) {}

    constexpr bool operator==(const PointT& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const PointT& o) const { return !(*this == o); }
};

using IPoint = PointT<int>;     // integer pixel position
using DPoint = PointT<double>;  // sub-pixel position (transforms, paths)

namespace DataStorage {
using ::Orvex::DPoint;
using ::Orvex::IPoint;
using ::Orvex::PointT;
} // namespace DataStorage

} // namespace Orvex
