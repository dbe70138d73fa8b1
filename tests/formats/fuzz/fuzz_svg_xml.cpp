// libFuzzer entry of the SVG reader up to its layer records: any bytes parsed into the DOM with
// every value fetched, decoded and read as path data; then the whole reading (walk, styles,
// references, sizes, shapes and paints); only FileFormatError may come out. Last the format's
// whole load into a layered document, which reports every failure as its error text.
#include "formats/framework/FileFormatError.h"
#include "formats/svg/FileFormatSVG.h"
#include "formats/svg/SvgFileStruct.h"

#include <QBuffer>

#include <vector>

namespace {

using namespace Orvex::Document::FileFormat;

void visitValues(SvgFileStruct& svg, const std::shared_ptr<XmlData>& root)
{
    std::vector<std::shared_ptr<XmlData>> pending{root};
    while (!pending.empty()) {
        const std::shared_ptr<XmlData> node = pending.back();
        pending.pop_back();
        for (const auto& attribute : node->Attributes()) {
            const QVariant& value = attribute.second;
            svg.AttributeText(value);
            svg.VariantToText(value);
            try {
                svg.ParsePathData(value);
            } catch (const FileFormatError&) {
            }
        }
        svg.VariantToText(node->GetValue());
        for (unsigned i = 0; i < node->GetChildCount(); ++i)
            pending.push_back(node->GetChild(i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    try {
        SvgFileStruct svg(&dev);
        const std::shared_ptr<XmlData> document = svg.ParseDocument();
        visitValues(svg, document);
        SvgFileStruct whole(&dev);
        whole.Read();
    } catch (const FileFormatError&) {
    }
    FileFormatSVG format;
    DocumentList loaded;
    format.LoadData(&dev, loaded, nullptr);
    return 0;
}
