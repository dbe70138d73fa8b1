// libFuzzer entry of the PSD and PSB loading as a layered document: any bytes through the format's
// reading slots (the layer tree with its adjustments, effects, fills, strokes, placed, text and
// shape layers and paths, the flattened image with preview, metadata, image information,
// thumbnail sizes, thumbnails). Text layers are kept as text for inputs of odd length, drawn
// for even ones. Every input must be refused with the format's last error or read, never touch
// memory outside its data. Documents beyond 4 megapixels are left out, as a header alone
// declares them.
#include "formats/framework/FileFormatError.h"
#include "formats/psd/FileFormatPSB.h"
#include "formats/psd/detail/PsdFileStruct.h"

#include "fuzz/FuzzGuiApplication.h"
#include "fuzz/FuzzReadingSlots.h"

#include <QBuffer>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

bool smallDocument(QBuffer& dev)
{
    try {
        PsdFileStruct psd(&dev, 1);
        psd.ReadHeader();
        return qint64(psd.width) * psd.height <= (1 << 22);
    } catch (const FileFormatError&) {
        return true;  // the format refuses it with its error
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startFuzzGuiApplication("fuzz_formats_psd_document");
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    if (!smallDocument(dev))
        return 0;
    FileFormatPSB format;  // the PSD reader under the PSB's larger side limit
    format.SetOptionFlags(size % 2 ? 0x2 : 0);
    readEverySlot(format, dev);
    return 0;
}
