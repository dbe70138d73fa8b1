// libFuzzer entry of the PSD and PSB reader: any bytes through the header, colour-mode data,
// image resources (the thumbnail's JPEG decoded), layer records with every channel and descriptor
// block, and the merged image, refused with FileFormatError or read; a read record's channels must
// lie within what its bounds allow.
#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdTextLayerReader.h"

#include <QBuffer>

namespace {

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

// Every descriptor block of every record, as the layer building reads them.
void readDescriptors(const PsdFileStruct& psd)
{
    for (const PsdLayerRecord& r : psd.layers)
        for (const auto& [key, bytes] : r.blocks) {
            const int skip = PsdDescriptorReader::VersionBytes(key);
            if (skip < 0)
                continue;
            try {
                if (key == PsdKey("TySh"))
                    ReadTypeToolBlock(bytes);  // its warp descriptor and rectangle too
                else
                    PsdDescriptorReader::ReadBlock(bytes, skip, "block");
            } catch (const FileFormatError&) {
            }
        }
}

void checkRecords(const PsdFileStruct& psd)
{
    for (const PsdLayerRecord& r : psd.layers)
        for (const PsdChannelEntry& e : r.channels) {
            if (!e.data)
                continue;
            const PsdRect& rect = e.psdId == -3 ? (r.hasRealMask ? r.realMaskRect : r.maskRect)
                                : e.psdId == -2 ? r.maskRect : r.rect;
            if (e.data->width() != rect.Width() || e.data->height() != rect.Height())
                __builtin_trap();  // a channel of another size than its record says
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    try {
        PsdFileStruct psd(&dev, 1);
        psd.ReadUpToImageData();
        if (qint64(psd.width) * psd.height > (1 << 22))
            return 0;
        psd.ReadLayerAndMaskInfo();
        checkRecords(psd);
        readDescriptors(psd);
        PixelPlane thumbnail;
        psd.ReadThumbnailResource(thumbnail, 1, nullptr);  // never throws: false for a bad JPEG
        PixelPlane plane, preview;
        psd.ReadMergedImage(plane, &preview, 4);
    } catch (const FileFormatError&) {
    }
    // The thumbnail load's way: the light resource scan and a reduced read.
    try {
        PsdFileStruct psd(&dev, 1);
        psd.ReadHeader();
        psd.ReadColorModeData();
        psd.ScanThumbnailResources(psd.resourcesOffset);
        psd.SkipLayerAndMaskInfo();
        if (qint64(psd.width) * psd.height > (1 << 22))
            return 0;
        PixelPlane reduced;
        psd.ReadMergedImageReduced(reduced, psd.ReductionFactorFor(16));
    } catch (const FileFormatError&) {
    }
    return 0;
}
