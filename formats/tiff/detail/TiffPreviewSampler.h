#pragma once
// TiffPreviewSampler: the preview that a TIFF decode draws in the same pass as the image: every
// g-th pixel of every g-th row, counted from the image's top-left corner, taken from the rows and
// tiles as they are decoded and written into the preview plane (⌈W/g⌉ × ⌈H/g⌉) through the
// decode's pixel format. One thread; the preview plane must not be used meanwhile.

#include "formats/framework/BandTransfer.h"

#include <QtGlobal>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class TiffPreviewSampler
{
public:
    TiffPreviewSampler(DataStorage::PixelPlane& preview, int factor, const DataStorage::PixelFormat& format);

    // A decoded block of the image at rect: its top-left pixel at data, rows stride bytes apart,
    // pixels laid out by the format. Rows of the plane's full width go in row by row.
    void Take(const IRect& rect, const quint8* data, size_t stride);
    void Flush() { m_writer.Flush(); }

private:
    PlaneBandWriter m_writer;
    int m_factor;
    size_t m_pixelBytes;
    int m_width;  // of the preview
    std::vector<quint8> m_buffer;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
