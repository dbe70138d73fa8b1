// libFuzzer entry of the tag directories: any bytes read as a TIFF-style directory in both byte
// orders (main chain, EXIF, GPS, Interoperability, XMP, the private layer chain), the embedded
// image catalogue of the result, and the same bytes as an IPTC-IIM block. Refused with
// FileFormatError or read; never an access outside the data.
#include "formats/framework/FileFormatError.h"
#include "formats/framework/TagsFileStruct.h"
#include "formats/jpeg/JpegFileStruct.h"
#include "fuzz/FuzzInput.h"

#include <QBuffer>

using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = quietFuzzInput(data, size);
    for (quint32 order : {quint32(BaseReadWrite::LittleEndianMark), quint32(BaseReadWrite::BigEndianMark)}) {
        QBuffer dev(&bytes);
        dev.open(QIODevice::ReadOnly);
        try {
            TagsFileStruct tags(&dev, order);
            ContainerNode::ptr_t root = ContainerNode::Create("/");
            tags.ReadDirectory(root);
            tags.ListEmbeddedImages(root, &JpegFileStruct::HeaderSize);
        } catch (const FileFormatError&) {
        }
    }
    ContainerNode::ptr_t iptc = ContainerNode::Create("/");
    TagsFileStruct::ReadIptc(iptc, bytes);
    return 0;
}
