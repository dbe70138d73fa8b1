// libFuzzer entry of the camera RAW path: any bytes through LibRaw's identification and what our
// side makes of it (image information, thumbnail sizes, the metadata tree and the development
// record, the embedded thumbnail or, without one, the developed image). Every input must be
// refused with the format's last error or read, never touch memory outside LibRaw's buffers.
#include "formats/raw/FileFormatLibRaw.h"
#include "fuzz/FuzzInput.h"

#include <QBuffer>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = quietFuzzInput(data, size, "lib.*=false\ndefault=false");
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    FileFormatLibRaw format;
    ImageInfo info;
    if (!format.GetImageInfo(&dev, &info))
        return 0;
    format.GetThumbnailSizes(&dev);
    MetaData::ptr_t metadata(new MetaData());
    format.LoadMetaInfo(&dev, metadata);
    QImage thumb;
    format.LoadThumbnail(&dev, &thumb, 64, nullptr);
    return 0;
}
