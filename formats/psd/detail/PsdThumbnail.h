#pragma once
// The JPEG of the thumbnail resource (1036) as the writer makes it: RGB at quality 100 with
// optimised Huffman tables, a JFIF header of 72 dots per inch and an Adobe marker. Empty when the
// image is empty or the encoder fails.

#include <QByteArray>
#include <QImage>

namespace Orvex {
namespace Document {
namespace FileFormat {

QByteArray EncodePsdThumbnail(const QImage& image);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
