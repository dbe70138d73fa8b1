// libFuzzer entry of the metadata each format embeds: any bytes that a format's own check takes
// (JPEG, PNG, TIFF, WebP, PSD) through its metadata reading (EXIF, XMP, IPTC, the ICC profile,
// text chunks, image resources) and its thumbnail listing and, for images of at most 4
// megapixels, the thumbnail itself. Refused with the format's last error or read; never an access
// outside the data, an exception out of a reader or a loop.
#include "cmm/manager/ManagerCMM_XForm.h"
#include "formats/jpeg/FileFormatJpeg.h"
#include "formats/png/FileFormatPNG.h"
#include "formats/psd/FileFormatPSD.h"
#include "formats/tiff/FileFormatTIFF.h"
#include "formats/webp/FileFormatWebp.h"
#include "fuzz/FuzzInput.h"

#include <QBuffer>

#include <memory>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// Each input's embedded profile is a new profile, and the transform cache keeps an entry for ten
// minutes of its clock: the clock moves on eleven minutes a call, so that thousands of inputs a
// minute do not fill the memory with transforms.
int fastClock()
{
    static int now = 0;
    now = (now + 11 * 60 * 1000) % (24 * 60 * 60 * 1000);
    return now;
}

void readMetadata(FileFormatBase& format, QBuffer& dev)
{
    dev.seek(0);
    if (!format.CheckFormat(&dev))
        return;
    dev.seek(0);
    ImageInfo info;
    const bool small = format.GetImageInfo(&dev, &info) && qint64(info.width) * info.height <= (qint64(1) << 22);
    dev.seek(0);
    MetaData::ptr_t metadata(new MetaData());
    format.LoadMetaInfo(&dev, metadata);
    dev.seek(0);
    format.GetThumbnailSizes(&dev);
    if (small) {
        dev.seek(0);
        QImage thumb;
        format.LoadThumbnail(&dev, &thumb, 64, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        cManagerCMM_XForm::setTimeSource(fastClock);
        return true;
    }();
    (void)once;
    QByteArray bytes = quietFuzzInput(data, size);
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    FileFormatJpeg jpeg;
    FileFormatPNG png;
    FileFormatTIFF tiff;
    FileFormatWebp webp;
    FileFormatPSD psd;
    for (FileFormatBase* format : {static_cast<FileFormatBase*>(&jpeg), static_cast<FileFormatBase*>(&png),
                                   static_cast<FileFormatBase*>(&tiff), static_cast<FileFormatBase*>(&webp),
                                   static_cast<FileFormatBase*>(&psd)})
        readMetadata(*format, dev);
    return 0;
}
