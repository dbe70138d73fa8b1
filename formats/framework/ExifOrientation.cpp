#include "formats/framework/ExifOrientation.h"

#include <cstring>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

template <typename T>
void gather(T* dst, const T* src, int width, int rows, int srcStride, bool transposed, bool flipX, bool flipY,
            int extent)
{
    // dst holds rows x width destination elements; src the band of the source (see below)
    for (int j = 0; j < rows; ++j) {
        T* out = dst + std::ptrdiff_t(j) * width;
        for (int x = 0; x < width; ++x) {
            if (!transposed) {
                // src: the source rows of this band, full width, row j of the band is row j
                const int sx = flipX ? width - 1 - x : x;
                out[x] = src[std::ptrdiff_t(j) * srcStride + sx];
            } else {
                // src: source columns of this band (one per destination row), all source rows
                const int sy = flipY ? extent - 1 - x : x;
                out[x] = src[std::ptrdiff_t(sy) * srcStride + j];
            }
        }
    }
}

}  // namespace

void ApplyOrientation(PixelPlane& plane, quint16 orientation)
{
    if (orientation < 2 || orientation > 8 || plane.width() <= 0 || plane.height() <= 0)
        return;
    const int W = plane.width();
    const int H = plane.height();
    const bool transposed = orientation >= 5;
    const int W2 = transposed ? H : W;
    const int H2 = transposed ? W : H;
    // flipX / flipY: the source column / row mirrored (for 5 to 8 the source row follows the
    // destination column); srcRev: the source column runs backwards with the destination row
    bool flipX = false, flipY = false;
    bool srcRev = false;
    switch (orientation) {
    case 2: flipX = true; break;
    case 3: flipX = flipY = true; break;
    case 4: flipY = true; break;
    case 5: break;                            // (y, x)
    case 6: flipY = true; break;              // (y, H-1-x)
    case 7: flipY = true; srcRev = true; break;  // (W-1-y, H-1-x)
    case 8: srcRev = true; break;             // (W-1-y, x)
    default: break;
    }

    PixelPlane result;
    for (ChannelIdIterator it(ChannelMasks::AllIds); !it.atEnd(); ++it) {
        const DataChannel* src = plane.channel(*it);
        if (!src)
            continue;
        const int es = src->elementSize();
        DataChannel dst(ISize(W2, H2), src->type());
        std::vector<uint8_t> band;
        std::vector<uint8_t> out(size_t(W2) * TileSide * size_t(es));
        for (int y0 = 0; y0 < H2; y0 += TileSide) {
            const int rows = std::min(TileSide, H2 - y0);
            IRect srcRect;
            int stride;
            if (!transposed) {
                const int sy0 = flipY ? H - y0 - rows : y0;
                srcRect = IRect(0, sy0, W, sy0 + rows);
                stride = W;
            } else {
                const int sx0 = srcRev ? W - y0 - rows : y0;
                srcRect = IRect(sx0, 0, sx0 + rows, H);
                stride = rows;
            }
            band.resize(size_t(srcRect.width()) * size_t(srcRect.height()) * size_t(es));
            getData(*src, srcRect, band.data(), unsigned(stride * es));
            if (!transposed && flipY) {
                // the band's rows run backwards: swap them into destination order first
                for (int a = 0, b = rows - 1; a < b; ++a, --b)
                    std::swap_ranges(band.begin() + std::ptrdiff_t(a) * stride * es,
                                     band.begin() + std::ptrdiff_t(a + 1) * stride * es,
                                     band.begin() + std::ptrdiff_t(b) * stride * es);
            }
            if (transposed && srcRev) {
                // the band's columns run backwards: mirror each source row of the band
                for (int r = 0; r < H; ++r)
                    for (int a = 0, b = rows - 1; a < b; ++a, --b)
                        std::swap_ranges(band.begin() + (std::ptrdiff_t(r) * stride + a) * es,
                                         band.begin() + (std::ptrdiff_t(r) * stride + a + 1) * es,
                                         band.begin() + (std::ptrdiff_t(r) * stride + b) * es);
            }
            switch (es) {
            case 1:
                gather(out.data(), band.data(), W2, rows, stride, transposed, flipX, flipY, H);
                break;
            case 2:
                gather(reinterpret_cast<uint16_t*>(out.data()), reinterpret_cast<const uint16_t*>(band.data()), W2,
                       rows, stride, transposed, flipX, flipY, H);
                break;
            case 4:
                gather(reinterpret_cast<uint32_t*>(out.data()), reinterpret_cast<const uint32_t*>(band.data()), W2,
                       rows, stride, transposed, flipX, flipY, H);
                break;
            case 8:
                gather(reinterpret_cast<uint64_t*>(out.data()), reinterpret_cast<const uint64_t*>(band.data()), W2,
                       rows, stride, transposed, flipX, flipY, H);
                break;
            default:
                // user element sizes: element by element
                for (int j = 0; j < rows; ++j)
                    for (int x = 0; x < W2; ++x) {
                        const std::ptrdiff_t s = transposed
                            ? (std::ptrdiff_t(flipY ? H - 1 - x : x) * stride + j)
                            : (std::ptrdiff_t(j) * stride + (flipX ? W - 1 - x : x));
                        std::memcpy(out.data() + (std::ptrdiff_t(j) * W2 + x) * es, band.data() + s * es, size_t(es));
                    }
                break;
            }
            setData(dst, IRect(0, y0, W2, y0 + rows), out.data(), unsigned(W2 * es));
        }
        result.setChannel(*it, dst);
    }
    result.setProfile(plane.profile());
    result.setPalette(plane.palette());
    plane.swap(result);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
