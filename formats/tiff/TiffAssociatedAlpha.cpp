/*
 * Turns colours that were multiplied by alpha into straight colours, in place.
 * DivideOutAssociatedAlpha picks the sample type, and divideRows reads, divides and writes back
 * one interleaved row at a time, leaving alpha itself and pixels with alpha 0 as they are.
 */
#include "formats/tiff/detail/TiffAssociatedAlpha.h"

#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// alpha must be above zero; divideRows checks that before the call.
template <typename T>
T straight(T colour, T alpha)
{
    if constexpr (std::is_floating_point_v<T>) {
        return std::min(colour / alpha, T(1));
    } else {
        const quint64 full = std::numeric_limits<T>::max();
        // Adding half the divisor rounds to nearest: 8-bit colour 64 under alpha 128 gives (2 * 64
        // * 255 + 128) / 256 = 128. A colour above its alpha is cut to full. The 64 bits are
        // needed because 16-bit samples give products beyond 32 bits.
        return T(std::min<quint64>(full, (2 * quint64(colour) * full + alpha) / (2 * quint64(alpha))));
    }
}

template <typename T>
void divideRows(PixelPlane& plane, const PixelFormat& format)
{
    const int k = format.count(), a = format.slot(ChannelIds::Alpha);
    std::vector<T> row(size_t(plane.width()) * size_t(k));
    for (int y = 0; y < plane.height(); ++y) {
        const IRect line(0, y, plane.width(), y + 1);
        tGetData(plane, line, row.data(), 0, format);
        for (size_t p = 0; p < row.size(); p += size_t(k))
            if (row[p + size_t(a)] > T(0))
                for (int c = 0; c < k; ++c)
                    if (c != a)
                        row[p + size_t(c)] = straight(row[p + size_t(c)], row[p + size_t(a)]);
        tSetData(plane, line, row.data(), 0, format);
    }
}

}  // namespace

void DivideOutAssociatedAlpha(PixelPlane& plane)
{
    const PixelFormat format = plane.pixelFormat(ChannelMasks::RegionIds);
    // A plane with alpha alone has no colour to divide.
    if (!format.has(ChannelIds::Alpha) || format.count() < 2)
        return;
    switch (plane.commonType()) {
    case ChannelU8: return divideRows<quint8>(plane, format);
    case ChannelU16: return divideRows<quint16>(plane, format);
    case ChannelF32: return divideRows<float>(plane, format);
    default: return;
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
