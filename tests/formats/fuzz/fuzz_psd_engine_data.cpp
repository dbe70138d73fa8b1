// libFuzzer entry of the PSD text-engine data parser: any bytes parsed as engine data (it raises
// no error), then as a descriptor (refused with FileFormatError or read); every string and word
// of the tree must lie within the input.
#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdEngineDataParser.h"

namespace {

using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

void check(const ContainerNode& c, qint64 size)
{
    for (int i = 0; i < c.dataNodeCount(); ++i)
        for (const QVariant& v : c.GetDataNodeAt(i)->values()) {
            // numbers are written back in their own form (".5" as "0.5", "1e3" as "1000")
            const int type = v.userType();
            if ((type == QMetaType::QByteArray && v.toByteArray().size() > size) ||
                (type == QMetaType::QString && v.toString().size() > size))
                __builtin_trap();  // a string or word longer than the data it came from
        }
    for (int i = 0; i < c.childCount(); ++i)
        check(*c.GetChildAt(i), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    ContainerNode::ptr_t root = ContainerNode::Create("root");
    EngineDataParser(bytes, 0, bytes.size()).Parse("EngineData", root);
    check(*root, bytes.size());
    try {
        PsdDescriptorReader::Read(bytes, 0, ContainerNode::Create("root"));
    } catch (const FileFormatError&) {
    }
    return 0;
}
