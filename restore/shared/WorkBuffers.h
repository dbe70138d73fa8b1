#pragma once

#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "foundation/SizeT.h"
#include "storage/ColorProcessing.h"
#include "storage/PixelFormat.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// The private 8-bit RGB buffers in which the restoration engines work, and the helpers that move
// plane pixels into them and back: w x h pixels of three bytes (R, G, B), row-major, rows back to
// back; a grey plane keeps its value in all three bytes. A buffer knows only its size; its
// rectangle in plane coordinates travels with every transfer.
//
// Buffers are plain values, not thread-safe; the engine that owns one uses it on its own thread.
// The transfers run on the calling thread and take the plane's channels through tile cursors, so
// the plane must not be resized meanwhile. Nothing here throws except the size guard below and
// std::bad_alloc. The value search over a stroke map is ValueBoundsScanner.h; the dense matrices
// are foundation/MatrixDynamic.h (element (x, y) at y * width + x).

namespace Orvex {
namespace DataStorage {

class WorkImageBuffer
{
public:
    static constexpr int kPixelSize = 3;
    // Larger buffers than this are refused: an engine never works on more than a tile-aligned
    // part of one document, and a bad size must not turn into a huge allocation.
    static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 30;

    WorkImageBuffer() = default;

    // Zero-filled buffer; negative sizes count as 0. Throws std::length_error past kMaxPixels.
    WorkImageBuffer(int width, int height) { resize(width, height); }

    void resize(int width, int height)
    {
        width = width < 0 ? 0 : width;
        height = height < 0 ? 0 : height;
        const std::int64_t pixels = std::int64_t(width) * height;
        if (pixels > kMaxPixels)
            throw std::length_error("WorkImageBuffer too large");
        m_width = width;
        m_height = height;
        m_data.assign(std::size_t(pixels) * kPixelSize, 0);
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_width == 0 || m_height == 0; }
    int rowBytes() const { return m_width * kPixelSize; }

    std::uint8_t* data() { return m_data.data(); }
    const std::uint8_t* data() const { return m_data.data(); }

    // Pixel (x, y) in buffer coordinates; no bounds check.
    std::uint8_t* pixel(int x, int y) { return m_data.data() + (std::size_t(y) * m_width + x) * kPixelSize; }
    const std::uint8_t* pixel(int x, int y) const
    {
        return m_data.data() + (std::size_t(y) * m_width + x) * kPixelSize;
    }

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_data;
};

class PixelPlane;

// ---- Grey planes as RGB work buffers. The buffer covers `rect` (row width = rect width, three
// bytes a pixel); only the part of rect inside the plane moves, buffer pixels outside it are left
// untouched. Tile by tile, one cursor at a time. A grey channel of a type other than 8-bit, 16-bit
// or float stops the transfer at its first tile; a plane without grey does nothing.

// 8-bit as is, 16-bit / 257 (truncated), float * 255 rounded half away from zero (low 8 bits).
void readGreyAsRgb8(const PixelPlane& plane, const IRect& rect, std::uint8_t* buffer);
// Stores the first byte b of each buffer pixel over rect (clipped to the plane): b, b * 257 or
// b / 255. The buffer covers bufferRect. The grey channel is made private to the plane first.
void writeGreyFromRgb8(PixelPlane& plane, const IRect& bufferRect, const std::uint8_t* buffer, const IRect& rect);

// The 8-bit R, G, B pixel format of every work buffer (channels 2, 3, 4, three bytes a pixel).
PixelFormat rgb8WorkFormat();

// The colour transform between two (format, profile) pairs, or null when they already agree or
// no transform can be built. The two integers and the flag word are options of the colour
// manager; the engines pass -1, -1 and 128. The storage factory takes no options yet, so they
// are not forwarded.
ColorProcessing::ptr_t makeColorTransform(const PixelFormat& srcFormat, ProfilePtr srcProfile,
                                          const PixelFormat& dstFormat, ProfilePtr dstProfile, int first,
                                          int second, unsigned flags);

// ---- Rectangle helpers for the areas the engines report as changed.

inline IRect rectFromCornerSize(const IPoint& corner, const ISize& size) { return IRect(corner, size); }
// The point moved by (-n, -n).
inline IPoint pointBack(const IPoint& p, int n) { return IPoint(p.x - n, p.y - n); }
inline IPoint pointSum(const IPoint& a, const IPoint& b) { return IPoint(a.x + b.x, a.y + b.y); }
// Left and top rounded down, right and bottom rounded up to multiples of 64 (negatives included).
inline IRect alignOutward64(const IRect& r)
{
    auto down = [](int v) { return v & ~63; };
    auto up = [](int v) { return int((static_cast<long long>(v) + 63) & ~63LL); };
    return IRect(down(r.left), down(r.top), up(r.right), up(r.bottom));
}
// hi when v > hi, else lo when v < lo, else v (so hi wins when lo > hi).
template <typename T>
inline T clampTo(T v, T lo, T hi)
{
    return v > hi ? hi : (v < lo ? lo : v);
}

} // namespace DataStorage
} // namespace Orvex
