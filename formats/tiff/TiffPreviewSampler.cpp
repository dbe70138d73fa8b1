#include "formats/tiff/detail/TiffPreviewSampler.h"

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// The first multiple of f at or after v, divided by f.
int firstTaken(int v, int f)
{
    return (v + f - 1) / f;
}

}  // namespace

TiffPreviewSampler::TiffPreviewSampler(PixelPlane& preview, int factor, const PixelFormat& format)
    : m_writer(preview, format), m_factor(factor), m_pixelBytes(size_t(format.pixelSize())),
      m_width(preview.width())
{
}

void TiffPreviewSampler::Take(const IRect& rect, const quint8* data, size_t stride)
{
    const int f = m_factor;
    const IRect taken(firstTaken(rect.left, f), firstTaken(rect.top, f), firstTaken(rect.right, f),
                      firstTaken(rect.bottom, f));
    if (taken.isEmpty())
        return;
    const size_t row = size_t(taken.width()) * m_pixelBytes;
    m_buffer.resize(row * size_t(taken.height()));
    for (int y = taken.top; y < taken.bottom; ++y) {
        const quint8* in = data + size_t(y * f - rect.top) * stride;
        quint8* out = m_buffer.data() + size_t(y - taken.top) * row;
        for (int x = taken.left; x < taken.right; ++x)
            std::memcpy(out + size_t(x - taken.left) * m_pixelBytes, in + size_t(x * f - rect.left) * m_pixelBytes,
                        m_pixelBytes);
    }
    // whole rows of a strip go in as rows, which keeps the tiles of a tile row open between them
    if (taken.left == 0 && taken.right == m_width && taken.height() == 1)
        m_writer.WriteRow(taken.top, m_buffer.data());
    else
        m_writer.Write(taken, m_buffer.data(), int(row));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
