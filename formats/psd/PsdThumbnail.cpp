// The thumbnail resource's JPEG: decoded for previews and thumbnails when it is large enough,
// encoded when a file is saved.
#include "formats/psd/detail/PsdThumbnail.h"

#include "formats/framework/FileFormatError.h"
#include "formats/jpeg/JpegFileStruct.h"
#include "formats/psd/detail/PsdFileStruct.h"

#include <QBuffer>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

// Any failure of the JPEG only means the caller draws from the merged image instead.
bool PsdFileStruct::ReadThumbnailResource(PixelPlane& plane, int requestedSize, ProgressData* progress)
{
    if (thumbnailData.isEmpty())
        return false;
    try {
        QByteArray bytes = thumbnailData;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        JpegFileStruct jpeg(&buffer, 0);
        if (jpeg.SaveMarkers(true, false) != 1)
            return false;
        if (qint64(std::max(jpeg.Width(), jpeg.Height())) < qint64(requestedSize))
            return false;
        PixelPlane decoded;
        jpeg.DecodeImage(decoded, 1, false, 1, progress);
        plane.swap(decoded);
        return true;
    } catch (...) {
        return false;
    }
}

QByteArray EncodePsdThumbnail(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    try {
        return JpegFileStruct::EncodeRgbImage(rgb, 100);
    } catch (const FileFormatError&) {
        return QByteArray();
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
