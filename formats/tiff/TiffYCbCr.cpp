/*
 * Converts subsampled YCbCr blocks to 8-bit RGB using tables. The constructor folds the luma
 * coefficients and the reference black and white into one table entry per code, so that converting
 * a pixel takes only lookups, additions and one shift. ToRgb walks the stored blocks and calls
 * convert for each pixel inside the image; its input must hold the size StoredBytes gives.
 */
#include "formats/tiff/detail/TiffYCbCr.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

constexpr int Shift = 16;
constexpr qint32 OneHalf = 1 << (Shift - 1);

qint32 fix(float x)
{
    // Adding a half and truncating rounds correctly only for non-negative x, so callers negate the
    // result and not the argument.
    return qint32(x * float(1L << Shift) + 0.5f);
}

float clampf(float f, float lo, float hi)
{
    // The negated test also sends NaN to lo.
    return !(f >= lo) ? lo : f > hi ? hi : f;
}

// A code scaled from [black, white] to `range`, the way the reference black and white define it.
float codeToValue(int c, float black, float white, float range)
{
    // a reference black out of int's range would make the integer cast undefined: truncate as a float
    const float span = white - black != 0 ? white - black : 1;
    return (float(c) - std::trunc(black)) * range / span;
}

}  // namespace

TiffYCbCr::TiffYCbCr(const float luma[3], const float rbw[6], int horizontal, int vertical)
    : m_h(horizontal), m_v(vertical)
{
    const float red = luma[0], green = luma[1] != 0 ? luma[1] : 0.587f, blue = luma[2];
    const float f1 = 2 - 2 * red, f2 = red * f1 / green, f3 = 2 - 2 * blue, f4 = blue * f3 / green;
    // Factors up to 2 and chroma within ±4096 keep each product within 2^29, so the sums fit 32
    // bits.
    const qint32 d1 = fix(clampf(f1, 0, 2)), d2 = -fix(clampf(f2, 0, 2));
    const qint32 d3 = fix(clampf(f3, 0, 2)), d4 = -fix(clampf(f4, 0, 2));
    for (int i = 0, x = -128; i < 256; ++i, ++x) {
        const qint32 cr = qint32(clampf(codeToValue(x, rbw[4] - 128, rbw[5] - 128, 127), -128 * 32, 128 * 32));
        const qint32 cb = qint32(clampf(codeToValue(x, rbw[2] - 128, rbw[3] - 128, 127), -128 * 32, 128 * 32));
        m_crR[i] = (d1 * cr + OneHalf) >> Shift;
        m_cbB[i] = (d3 * cb + OneHalf) >> Shift;
        m_crG[i] = d2 * cr;
        // The green parts stay unshifted and just this one carries the half, so convert rounds
        // their sum once.
        m_cbG[i] = d4 * cb + OneHalf;
        m_y[i] = qint32(clampf(codeToValue(x + 128, rbw[0], rbw[1], 255), -128 * 32, 128 * 32));
    }
}

size_t TiffYCbCr::StoredBytes(quint32 width, quint32 rows) const
{
    // Partial blocks count whole: 5 × 3 pixels at 2 × 2 take 3 × 2 blocks of 6 bytes, 36 in all.
    const size_t across = (size_t(width) + size_t(m_h) - 1) / size_t(m_h);
    const size_t down = (size_t(rows) + size_t(m_v) - 1) / size_t(m_v);
    return across * down * size_t(m_h * m_v + 2);
}

void TiffYCbCr::convert(int y, int cb, int cr, quint8* rgb) const
{
    const int luma = m_y[y];
    const auto clamp = [](int v) { return quint8(std::min(255, std::max(0, v))); };
    rgb[0] = clamp(luma + m_crR[cr]);
    rgb[1] = clamp(luma + int((m_cbG[cb] + m_crG[cr]) >> Shift));
    rgb[2] = clamp(luma + m_cbB[cb]);
}

void TiffYCbCr::ToRgb(const quint8* stored, quint32 width, quint32 rows, quint8* rgb, size_t rgbRowBytes) const
{
    const int lumas = m_h * m_v;
    for (quint32 by = 0; by < rows; by += quint32(m_v)) {
        for (quint32 bx = 0; bx < width; bx += quint32(m_h)) {
            const quint8* block = stored;
            // Edge blocks are stored complete, so the full block is skipped even where some pixels
            // fall outside.
            stored += lumas + 2;
            const int cb = block[lumas], cr = block[lumas + 1];
            for (int j = 0; j < m_v && by + quint32(j) < rows; ++j)
                for (int i = 0; i < m_h && bx + quint32(i) < width; ++i)
                    convert(block[j * m_h + i], cb, cr, rgb + size_t(by + quint32(j)) * rgbRowBytes + size_t(bx + quint32(i)) * 3);
        }
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
