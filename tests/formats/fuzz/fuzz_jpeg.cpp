// libFuzzer entry of the JPEG stream: any bytes through the marker readers and the decode at a
// scale the input picks, with the EXIF orientation the input picks. Refused with FileFormatError
// or decoded; nothing outside the data is touched.
#include "formats/framework/FileFormatError.h"
#include "formats/jpeg/JpegFileStruct.h"
#include "fuzz/FuzzInput.h"

#include <QBuffer>


using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = quietFuzzInput(data, size);
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    const quint8 last = size ? data[size - 1] : 0;
    try {
        JpegFileStruct jpeg(&dev, 0);
        if (jpeg.SaveMarkers(true, true) != 1)
            return 0;
        // arithmetic coding can describe huge flat images in a few bytes: keep runs short
        if (quint64(jpeg.Width()) * jpeg.Height() > (quint64(1) << 22))
            return 0;
        PixelPlane plane;
        jpeg.DecodeImage(plane, 1 << (last & 3), (last & 4) != 0, quint16((last >> 3) % 9), nullptr);
    } catch (const FileFormatError&) {
    }
    return 0;
}
