/*
 * Judges sizes by arithmetic alone, without state: Check() asks Admits() and throws the text of
 * Refusal(), so a reader can call it before allocating. Vector boxes have a looser rule of their
 * own, measured against the document that holds them.
 */
#include "formats/framework/LargestDocument.h"

#include "formats/framework/FileFormatError.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Rounds up to a multiple of 64: 1 gives 64, 64 stays 64 and 65 gives 128.
long long tiled(long long side) { return (side + 63) / 64 * 64; }

}  // namespace

bool LargestDocument::Admits(long long width, long long height)
{
    // The side tests run first and keep the product far inside 64 bits. 32768 × 32768 is exactly
    // 2^30 and is admitted, while 32769 × 32768 counts as 32832 × 32768 and is refused.
    return width > 0 && height > 0 && width <= Side && height <= Side && tiled(width) * tiled(height) <= TiledPixels;
}

bool LargestDocument::AdmitsVectorBox(double left, double top, double width, double height, long long docWidth,
                                      long long docHeight)
{
    // NaN would make the comparisons below meaningless, so non-finite values are turned away
    // first.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(width) || !std::isfinite(height) ||
        width < 0 || height < 0)
        return false;
    const double side = double(std::max(docWidth, docHeight));
    // For a 1000 × 500 document the limit is 4 * 1000 + 16384 = 20384 pixels a side or offset, and
    // the area may reach 2000000 + 16777216 pixels.
    const double limit = 4 * side + 16384;
    const double area = 4 * double(docWidth) * double(docHeight) + double(1 << 24);
    return width <= limit && height <= limit && width * height <= area && std::fabs(left) <= limit &&
           std::fabs(top) <= limit;
}

QString LargestDocument::Refusal(long long width, long long height)
{
    const QLocale c = QLocale::c();
    if (width < 1 || height < 1)
        return QCoreApplication::translate("FileFormat", "The image is %1 × %2 pixels: it has no pixels to show.")
            .arg(c.toString(width), c.toString(height));
    // The shift by 20 turns 2^30 pixels into the 1024 shown as megapixels.
    return QCoreApplication::translate("FileFormat",
                                       "The image is %1 × %2 pixels, larger than the largest document: %3 pixels a "
                                       "side and %4 megapixels (a very thin or wide image counts each side rounded up "
                                       "to 64 pixels).")
        .arg(c.toString(width), c.toString(height), c.toString(Side), c.toString(TiledPixels >> 20));
}

void LargestDocument::Check(long long width, long long height)
{
    if (!Admits(width, height))
        throw FileFormatError(Refusal(width, height));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
