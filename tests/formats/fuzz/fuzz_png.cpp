// libFuzzer entry of the PNG path: any bytes through the chunk directory, the colour profile,
// the full decode with a preview, a reduced decode, and small images written back. Every input
// must be refused with FileFormatError or decoded, never touch memory outside its data, and
// never allocate more than the declared size allows relative to the data.
#include "formats/framework/FileFormatError.h"
#include "formats/png/detail/PngFileStruct.h"
#include "fuzz/FuzzInput.h"

#include <QBuffer>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = quietFuzzInput(data, size);
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    const int factor = size ? 1 << (data[size - 1] & 3) : 1;
    try {
        PngFileStruct png(&dev);
        png.ReadChunkDirectory();
        ProfilePtr profile;
        png.ReadColorProfile(profile);
        png.ReadTime();
        PixelPlane plane, preview;
        png.ReadImage(plane, preview, 16, nullptr);
        PngFileStruct again(&dev);
        again.ReadChunkDirectory();
        PixelPlane reduced;
        again.ReadReducedImage(reduced, factor, nullptr);
        if (qint64(plane.width()) * plane.height() <= 4096) {
            QByteArray out;
            QBuffer sink(&out);
            sink.open(QIODevice::WriteOnly);
            PngFileStruct w(&sink);
            w.width = quint32(plane.width());
            w.height = quint32(plane.height());
            w.bitDepth = plane.commonType() == ChannelU16 ? 16 : 8;
            w.colorModel = png.colorModel;
            w.colorType = png.colorModel == 1 ? 4 : 6;
            w.samplesPerPixel = png.colorModel == 1 ? 2 : 4;
            w.interlaceMethod = png.interlaceMethod;
            w.WriteHeader();
            if (w.bitDepth == 16)
                w.WriteImage16(plane, true, factor, nullptr);
            else
                w.WriteImage8(plane, true, factor, nullptr);
            w.WriteEnd();
        }
    } catch (const FileFormatError&) {
    }
    return 0;
}
