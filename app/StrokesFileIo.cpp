// The strokes file itself: the map as a palette PNG and back, and stretched to a document.
#include "app/StrokesFile.h"

#include "algorithms/resampling/Resample.h"
#include "foundation/AtomicFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <zlib.h>

namespace Orvex {

namespace {

// Qt also reads grey PNGs of 2 and 4 bits, and transparent grey ones, as palette images of grey
// levels; only a header of palette colour (type 3) makes a strokes file.
bool isPalettePng(QIODevice& file)
{
    const QByteArray head = file.peek(26); // signature, IHDR length and type, width, height, depth, type
    return head.size() == 26 && head.mid(12, 4) == "IHDR" && head.at(25) == 3;
}

quint32 bigEndianWord(const QByteArray& bytes, int at)
{
    const auto b = [&](int i) { return quint32(quint8(bytes.at(at + i))); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

QByteArray bigEndianBytes(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

quint32 chunkCrc(const QByteArray& png, int at, int length)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + at + 4), uInt(4 + length)));
}

// Qt's reader turns every index beyond the palette into 0, yet the indices are the stroke kinds
// as they were written, whatever palette came with them: a short palette is padded to the bit
// depth's full count before Qt sees it. A damaged palette chunk is left for the reader to refuse.
void padPalette(QByteArray& png)
{
    if (png.size() < 26)
        return;
    const int depth = quint8(png.at(24));
    if (depth > 8)
        return;
    const int full = 1 << depth;
    for (int at = 8; at + 12 <= png.size();) {
        const quint32 length = bigEndianWord(png, at);
        if (length > quint32(png.size() - at - 12))
            return;
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IDAT")
            return;
        if (type == "PLTE") {
            const int entries = int(length / 3);
            if (length % 3 != 0 || entries >= full || bigEndianWord(png, at + 8 + int(length)) != chunkCrc(png, at, int(length)))
                return;
            QByteArray chunk = bigEndianBytes(quint32(full * 3)) + png.mid(at + 4, 4 + int(length)) +
                               QByteArray((full - entries) * 3, '\0');
            chunk += bigEndianBytes(chunkCrc(chunk, 0, full * 3));
            png.replace(at, 12 + int(length), chunk);
            return;
        }
        at += 12 + int(length);
    }
}

} // namespace

QImage strokesImage(const DataStorage::DataChannel& map)
{
    if (map.width() < 1 || map.height() < 1 || map.type() != DataStorage::ChannelU8)
        return QImage();
    QImage image(map.width(), map.height(), QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    image.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255)});
    DataStorage::getData(map, map.rect(), image.bits(), unsigned(image.bytesPerLine()));
    return image;
}

bool writeStrokesFile(const DataStorage::DataChannel& map, const QString& path)
{
    const QImage image = strokesImage(map);
    if (image.isNull() || path.isEmpty())
        return false;
    AtomicFileWriter writer(path);
    QFile* file = writer.prepare() ? writer.file() : nullptr;
    return file && image.save(file, "PNG") && writer.commit();
}

bool readStrokesFile(const QString& path, DataStorage::DataChannel& map)
{
    // A pipe would block the window in its open until a writer came: only files are read.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || !isPalettePng(file))
        return false;
    QByteArray png = file.readAll();
    padPalette(png);
    const QImage image = QImage::fromData(png, "PNG");
    if (image.width() < 1 || image.height() < 1 || image.format() != QImage::Format_Indexed8)
        return false;
    DataStorage::DataChannel channel(ISize(image.width(), image.height()), DataStorage::ChannelU8);
    DataStorage::setData(channel, channel.rect(), image.constBits(), unsigned(image.bytesPerLine()));
    map = std::move(channel);
    return true;
}

DataStorage::DataChannel strokesForSize(const DataStorage::DataChannel& map, const ISize& size)
{
    if (map.width() == size.width && map.height() == size.height)
        return map;
    DataStorage::DataChannel scaled(size, DataStorage::ChannelU8);
    DataStorage::resampleRect(scaled, map, scaled.rect(), map.rect(), nullptr);
    return scaled;
}

} // namespace Orvex
