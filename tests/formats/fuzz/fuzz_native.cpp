// libFuzzer entry of the native layered format: any bytes through every reading slot of the
// format (documents, flattened image with preview, metadata, image information, thumbnail
// sizes, thumbnails). Every input must be refused with the format's last error or read, never
// touch memory outside its data, and never allocate more than its declared blocks can hold.
#include "formats/native/FileFormatOrvex.h"

#include "fuzz/FuzzGuiApplication.h"
#include "fuzz/FuzzReadingSlots.h"

#include <QBuffer>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startFuzzGuiApplication("fuzz_formats_native");
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    FileFormatOrvex format;
    readEverySlot(format, dev);
    return 0;
}
