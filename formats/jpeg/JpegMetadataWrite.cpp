// The metadata markers the JPEG writer emits between the start of compression and the first row:
// EXIF (with its thumbnail), XMP, IPTC and the ICC profile chunks.
#include "formats/jpeg/JpegFileStruct.h"

#include "algorithms/resampling/QtImageFit.h"
#include "formats/framework/TagsFileStruct.h"

#include <QBuffer>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {
constexpr int kIccChunk = 65519;
constexpr int kMarkerBytes = 65533;  // the payload of one marker at most
const char kXmpId[] = "http://ns.adobe.com/xap/1.0/";

QByteArray exifMarker(const ContainerNode::ptr_t& ifd0, const ContainerNode::ptr_t& ifd1)
{
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadWrite);
    BaseReadWrite target(&buffer, BaseReadWrite::BigEndianMark);
    JpegFileStruct::WriteExifBody(ifd0, ifd1, target);
    return QByteArray("Exif\0\0", 6) + body;
}

}  // namespace

void JpegFileStruct::WriteExifBody(const ContainerNode::ptr_t& ifd0, const ContainerNode::ptr_t& ifd1,
                                   BaseReadWrite& target)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    TagsFileStruct tags(&buffer, BigEndianMark);
    tags.WriteU16(BigEndianMark);
    tags.WriteU16(42);
    tags.WriteU32(8);
    TagsFileStruct::Relocations relocations;
    quint32 next = 0;
    if (tags.WriteDirectory(ifd0, tags, relocations, next) > 0 && ifd1) {
        // A directory starts on a word boundary, as its values do.
        if (tags.GetSize() % 2) {
            tags.SetPos(tags.GetSize());
            tags.WriteU8(0);
        }
        const qint64 end = tags.GetSize();
        tags.SetPos(next);
        tags.WriteU32(quint32(end));
        tags.SetPos(end);
    }
    if (ifd1) {
        relocations.clear();
        quint32 ignored = 0;
        tags.WriteDirectory(ifd1, tags, relocations, ignored);
    }
    buffer.close();
    target.SetPos(target.GetSize());
    target.WriteBytes(bytes.constData(), bytes.size());
}

void JpegFileStruct::WriteExif(const ContainerNode::ptr_t& ifd0, const ContainerNode::ptr_t& ifd1)
{
    QByteArray marker = exifMarker(ifd0, ifd1);
    // A marker holds at most 65533 bytes of data. The thumbnail directory is ours and the
    // file's camera data, dates and GPS are not: a thumbnail of a noisy picture alone can
    // fill the marker, so it goes first; a block still too large is left out.
    if (marker.size() >= 65531 && ifd1)
        marker = exifMarker(ifd0, ContainerNode::ptr_t());
    if (marker.size() < 65531)
        jpeg_write_marker(Compressor(), JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(marker.constData()),
                          unsigned(marker.size()));
}

void JpegFileStruct::WriteXmpMarker(const QByteArray& packet)
{
    if (packet.isEmpty() || packet.size() > 65503)
        return;
    const QByteArray marker = QByteArray(kXmpId, 29) + packet;
    jpeg_write_marker(Compressor(), JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(marker.constData()),
                      unsigned(marker.size()));
}

void JpegFileStruct::WriteIptcMarker(const MetaData::ptr_t& metadata)
{
    const QByteArray iim = TagsFileStruct::WriteIptc(metadata);
    if (iim.isEmpty())
        return;
    QByteArray block;
    QBuffer buffer(&block);
    buffer.open(QIODevice::ReadWrite);
    BaseReadWrite s(&buffer, BigEndianMark);
    s.WriteBytes("Photoshop 3.0\0", 14);
    s.WriteU32(0x3842494Du);
    s.WriteU16(0x0404);
    s.WriteU16(0);
    s.WriteU32(quint32(iim.size()));
    s.WriteBytes(iim.constData(), iim.size());
    if (iim.size() & 1)
        s.WriteU8(0);
    // A block longer than a marker holds goes on in further markers behind the identifier alone,
    // as Photoshop and exiftool split it and the reader joins it.
    const QByteArray identifier("Photoshop 3.0\0", 14);
    for (int at = 0; at < block.size();) {
        const QByteArray part = at == 0 ? block.left(kMarkerBytes)
                                        : identifier + block.mid(at, kMarkerBytes - identifier.size());
        at += at == 0 ? part.size() : part.size() - identifier.size();
        jpeg_write_marker(Compressor(), JPEG_APP0 + 13, reinterpret_cast<const JOCTET*>(part.constData()),
                          unsigned(part.size()));
    }
}

void JpegFileStruct::WriteIccMarkers(const QByteArray& profile)
{
    const int total = (profile.size() + kIccChunk - 1) / kIccChunk;
    // The sequence number and the count are single bytes.
    if (total > 255)
        return;
    for (int c = 1, at = 0; at < profile.size(); ++c, at += kIccChunk) {
        const int n = std::min(kIccChunk, profile.size() - at);
        jpeg_write_m_header(Compressor(), JPEG_APP0 + 2, unsigned(n + 14));
        for (const char ch : QByteArray("ICC_PROFILE\0", 12))
            jpeg_write_m_byte(Compressor(), quint8(ch));
        jpeg_write_m_byte(Compressor(), c);
        jpeg_write_m_byte(Compressor(), total);
        for (int i = 0; i < n; ++i)
            jpeg_write_m_byte(Compressor(), quint8(profile[at + i]));
    }
}

QByteArray JpegFileStruct::MakeExifThumbnail(const PixelPlane& plane)
{
    QImage image;
    if (!toQImage(image, plane, 256))
        return QByteArray();
    // Flattened over white and without alpha, as the thumbnail of a photograph is shown.
    QImage rgb(image.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        QImage over = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb* src = reinterpret_cast<const QRgb*>(over.constScanLine(y));
            uchar* dst = rgb.scanLine(y);
            for (int x = 0; x < rgb.width(); ++x) {
                const int a = qAlpha(src[x]);
                dst[3 * x] = uchar(qRed(src[x]) + 255 - a);
                dst[3 * x + 1] = uchar(qGreen(src[x]) + 255 - a);
                dst[3 * x + 2] = uchar(qBlue(src[x]) + 255 - a);
            }
        }
    }
    return EncodeRgbImage(rgb, 90);
}

QByteArray JpegFileStruct::EncodeRgbImage(QImage& rgb, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        JpegFileStruct w(&buffer);
        jpeg_compress_struct* c = w.Compressor();
        c->image_width = JDIMENSION(rgb.width());
        c->image_height = JDIMENSION(rgb.height());
        c->input_components = 3;
        c->in_color_space = JCS_RGB;
        w.SetDefaults();
        c->write_Adobe_marker = TRUE;
        c->density_unit = 1;
        c->X_density = c->Y_density = 72;
        c->optimize_coding = TRUE;
        w.SetQuality(quality);
        w.StartCompress(true);
        for (int y = 0; y < rgb.height(); ++y) {
            JSAMPROW row = rgb.scanLine(y);
            w.WriteScanlines(&row, 1);
        }
        w.FinishCompress();
    }
    buffer.close();
    return bytes;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
