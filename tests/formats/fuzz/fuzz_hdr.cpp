// libFuzzer entry of the HDR decoder: any bytes through the header, the resolution line, the codec
// choice and the row loop (full plane with preview, and reduced), refused with FileFormatError or
// decoded; a decoded raster is written back and must read back as RGBE holds it (pixels below the
// smallest value the writer keeps come back black).
#include "formats/framework/FileFormatError.h"
#include "formats/hdr/detail/HdrFileStruct.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>

namespace {

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

std::vector<float> samples(const PixelPlane& plane)
{
    const PixelFormat format(0x1Cu, ChannelF32);
    std::vector<float> out(size_t(plane.width()) * size_t(plane.height()) * 3);
    tGetData(plane, plane.rect(), out.data(), 0, format);
    return out;
}

void roundTrip(const PixelPlane& plane)
{
    QByteArray coded;
    QBuffer dev(&coded);
    dev.open(QIODevice::ReadWrite);
    HdrFileStruct out(&dev);
    out.Write(plane, "fuzz", nullptr);
    dev.seek(0);
    HdrFileStruct back(&dev);
    back.ReadHeader();
    if (!back.ReadResolution())
        __builtin_trap();
    back.ChooseCodec();
    PixelPlane again;
    back.DecodeReduced(again, 1, nullptr, true);
    std::vector<float> expected = samples(plane);
    for (size_t i = 0; i + 2 < expected.size(); i += 3) {
        quint8 rgbe[4];
        FloatToRgbe(&expected[i], rgbe);
        RgbeToFloat(rgbe, &expected[i]);
    }
    if (samples(again) != expected)
        __builtin_trap();  // the writer and the reader disagree
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    try {
        HdrFileStruct hdr(&dev);
        hdr.ReadHeader();
        if (!hdr.ReadResolution() || qint64(hdr.width) * hdr.height > (1 << 22))
            return 0;
        const qint64 rows = dev.pos();
        hdr.ChooseCodec();
        PixelPlane plane, preview;
        hdr.DecodeWithPreview(plane, preview, 8, nullptr);
        dev.seek(rows);
        hdr.ChooseCodec();
        PixelPlane raw;
        hdr.DecodeReduced(raw, 1, nullptr, true);
        if (qint64(raw.width()) * raw.height() <= (1 << 16))
            roundTrip(raw);
    } catch (const FileFormatError&) {
    }
    return 0;
}
