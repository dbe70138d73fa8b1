#pragma once
// FileSaveOptionsSVG: the SVG save offers no choices (no page, no settings) and always keeps the
// layers; it carries what SetSaveDocument collects until Save writes it: the document size, the
// tree of layer records, the paths written into "defs" and the names text-on-path layers use.

#include "document/layers/DocPath.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/svg/SvgLayerStruct.h"

#include <map>
#include <memory>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsSVG : public FileSaveOptionsBase
{
public:
    FileSaveOptionsSVG(FileFormatBase* format, int model, int sampleType, int used, int lost,
                       const QString& settingsGroup);
    ~FileSaveOptionsSVG() override;

    int width = 0, height = 0;
    std::shared_ptr<SVGLayerStruct> layers;
    std::vector<DocPath::ptr_t> paths;
    std::map<int, QByteArray> pathNames;  // text-on-path layer id -> "SVG::Path<n>"
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
