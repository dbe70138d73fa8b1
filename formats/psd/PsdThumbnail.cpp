// The thumbnail resource's JPEG: decoded for previews and thumbnails when it is large enough,
// encoded when a file is saved.
#include "formats/psd/detail/PsdThumbnail.h"

#include "formats/framework/FileFormatError.h"
#include "formats/jpeg/JpegFileStruct.h"
#include "formats/psd/detail/PsdFileStruct.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

void PsdFileStruct::ScanThumbnailResources(quint64 offset)
{
    if (!SetPos(qint64(offset)) || GetPos() + 4 > GetSize())
        ThrowFileFormatError("Read error!");
    const quint32 length = ReadU32();
    layerInfoOffset = offset + 4 + length;
    const qint64 end = std::min<qint64>(qint64(layerInfoOffset), GetSize());
    while (GetPos() + 12 <= end) {
        if (ReadU32() != PsdKey("8BIM"))
            break;
        const quint16 id = ReadU16();
        const quint8 nameLength = ReadU8();
        if (!Skip(nameLength | 1) || GetPos() + 4 > end)
            break;
        const quint32 size = ReadU32();
        const qint64 data = GetPos();
        const qint64 even = qint64(size) + (size & 1);
        if (data + size > end)
            break;
        if (id == 1036)
            ReadThumbnailHeader(size);
        else if (id == 1039)
            iccProfile = ReadByteArray(size);
        else
            readTransparencyResource(id, size);
        if (!SetPos(data + even))
            break;
    }
    deriveMergedAlpha();
}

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
    if (image.hasAlphaChannel()) {
        // A JPEG has no transparency: the document shows on white, as in its merged image.
        rgb.fill(Qt::white);
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    }
    try {
        return JpegFileStruct::EncodeRgbImage(rgb, 100);
    } catch (const FileFormatError&) {
        return QByteArray();
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
