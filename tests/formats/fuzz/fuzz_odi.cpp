// libFuzzer entry of the ODI package: any bytes through the ZIP entry devices, the content
// document's image name and every reading slot of the format (check, image information,
// thumbnail sizes, thumbnail, metadata, the full image). Every input must be refused with the
// format's last error or read, never touch memory outside its data, and never loop.
#include "formats/odi/FileFormatODI.h"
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
    FileFormatODI format;
    format.CheckFormat(&dev);
    ImageInfo info;
    format.GetImageInfo(&dev, &info);
    format.GetThumbnailSizes(&dev);
    QImage thumb;
    format.LoadThumbnail(&dev, &thumb, 64, nullptr);
    MetaData::ptr_t metadata(new MetaData());
    format.LoadMetaInfo(&dev, metadata);
    PixelPlane plane;
    ProfilePtr profile;
    QImage preview;
    format.LoadPlane(&dev, plane, profile, metadata, &preview, nullptr);
    return 0;
}
