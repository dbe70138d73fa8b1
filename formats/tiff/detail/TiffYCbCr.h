#pragma once
// TiffYCbCr: 8-bit YCbCr samples of uncompressed or LZW strips and tiles to RGB. The stored data
// is a sequence of blocks, each of h × v luma samples followed by one Cb and one Cr that the whole
// block shares; rows are padded to whole blocks. The conversion follows the luma coefficients and
// the reference black and white of the directory, in 16-bit fixed point. Any thread.

#include <QtGlobal>

#include <cstddef>

namespace Orvex {
namespace Document {
namespace FileFormat {

class TiffYCbCr
{
public:
    TiffYCbCr(const float luma[3], const float referenceBlackWhite[6], int horizontal, int vertical);

    // Stored bytes of a chunk of width × rows pixels.
    size_t StoredBytes(quint32 width, quint32 rows) const;
    // A chunk of StoredBytes(width, rows) bytes into rows of width RGB pixels.
    void ToRgb(const quint8* stored, quint32 width, quint32 rows, quint8* rgb, size_t rgbRowBytes) const;

private:
    void convert(int y, int cb, int cr, quint8* rgb) const;

    int m_h, m_v;
    int m_crR[256], m_cbB[256], m_crG[256], m_cbG[256], m_y[256];
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
