#pragma once
// SvgLayerVisitor: copies a document's layer tree into SVGLayerStruct records, bottom layer
// first (SVG's painting order): groups, raster layers (a private copy of their pixels over their
// bounds), shapes, text and text on a path (their data shared). Adjustment and smart-object
// layers make no record. Run on the thread that owns the document version.

#include "document/layers/DocPath.h"
#include "document/layers/LayerVisitor.h"
#include "formats/svg/SvgLayerStruct.h"

#include <map>
#include <memory>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class SvgLayerVisitor : public LayerVisitor
{
public:
    explicit SvgLayerVisitor(const IRect& documentRect);
    ~SvgLayerVisitor() override;

    void EnterGroup(LayerGroup& group) override;
    void LeaveGroup(LayerGroup& group) override;
    void VisitRasterLayer(RasterLayer& layer) override;
    void VisitShapesLayer(ShapesLayer& layer) override;
    void VisitTextLayer(TextLayer& layer) override;
    void VisitTextOnPathLayer(TextOnPathLayer& layer) override;

    const std::shared_ptr<SVGLayerStruct>& Root() const { return m_root; }
    // Text-on-path layer id -> the document path it follows (possibly none).
    const std::map<int, DocPath::ptr_t>& TextPaths() const { return m_textPaths; }

private:
    std::shared_ptr<SVGLayerStruct> record(Layer& layer, int kind);
    void append(const std::shared_ptr<SVGLayerStruct>& r);

    IRect m_documentRect;
    std::vector<std::vector<std::shared_ptr<SVGLayerStruct>>*> m_stack;
    std::shared_ptr<SVGLayerStruct> m_root;
    std::map<int, DocPath::ptr_t> m_textPaths;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
