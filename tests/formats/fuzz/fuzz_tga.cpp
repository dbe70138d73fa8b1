// libFuzzer entry of the TGA decoder: any bytes through the header, colour map, footer and row
// loop (full plane with preview, and reduced), refused with FileFormatError or decoded; a decoded
// image is written back run-length coded and must read back equal.
#include "formats/framework/FileFormatError.h"
#include "formats/tga/detail/TgaFileStruct.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>

namespace {

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

std::vector<quint8> samples(const PixelPlane& plane, unsigned mask)
{
    const PixelFormat format(mask, ChannelU8);
    std::vector<quint8> out(size_t(plane.width()) * size_t(plane.height()) * size_t(format.count()));
    tGetData(plane, plane.rect(), out.data(), 0, format);
    return out;
}

void roundTrip(TgaFileStruct& read, const PixelPlane& plane)
{
    QByteArray coded;
    QBuffer dev(&coded);
    dev.open(QIODevice::ReadWrite);
    TgaFileStruct out(&dev);
    const bool grey = plane.hasChannel(ChannelIds::Gray);
    out.colorModel = grey ? 1 : 2;
    out.imageType = grey ? 11 : 10;
    out.width = plane.width();
    out.height = plane.height();
    out.pixelDepth = grey ? 16 : 32;
    out.descriptor = read.fromTop ? 0x28 : 0x08;
    out.fromTop = read.fromTop;
    out.WriteHeader();
    out.WriteRows(plane, nullptr);
    out.WriteFooter();
    dev.seek(0);
    TgaFileStruct back(&dev);
    back.ReadHeader();
    PixelPlane again;
    back.ReadReduced(again, 1, nullptr);
    const unsigned mask = grey ? 0x2002u : 0x201Cu;
    if (samples(again, mask) != samples(plane, mask))
        __builtin_trap();  // the writer and the reader disagree
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    try {
        TgaFileStruct tga(&dev);
        tga.ReadHeader();
        tga.ReadFooter();
        if (qint64(tga.width) * tga.height > (1 << 22))
            return 0;
        PixelPlane plane, preview;
        tga.ReadRows(plane, preview, 8, nullptr);
        PixelPlane reduced;
        tga.ReadReduced(reduced, 3, nullptr);
        if (qint64(plane.width()) * plane.height() <= (1 << 16))
            roundTrip(tga, plane);
    } catch (const FileFormatError&) {
    }
    return 0;
}
