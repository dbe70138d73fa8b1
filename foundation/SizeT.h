#pragma once

// Integer sizes in image coordinates: width (elements per row), then height (rows).

namespace Orvex {

template <typename T>
struct SizeT
{
    T width = T();
    T height = T();

    constexpr SizeT() = default;
    constexpr SizeT(T w, T h) : width(w), height(h) {}

    // A size without pixels in either direction.
    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }

    constexpr bool operator==(const SizeT& o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(const SizeT& o) const { return !(*this == o); }
};

using ISize = SizeT<int>;

namespace DataStorage {
using ::Orvex::ISize;
using ::Orvex::SizeT;
} // namespace DataStorage

} // namespace Orvex
