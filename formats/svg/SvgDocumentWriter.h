#pragma once
// SvgDocumentWriter: turns the layer records of one save into the SVG node tree: the root "svg"
// with the document size, the paths into "defs", then each record by its kind (groups, images,
// shapes, text, text on a path). One per save, on the save thread.

#include "algorithms/paths/VPaths.h"
#include "formats/svg/FileSaveOptionsSVG.h"
#include "formats/svg/SvgGradient.h"
#include "formats/svg/SvgNodeTree.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class SvgDocumentWriter
{
public:
    explicit SvgDocumentWriter(const FileSaveOptionsSVG& options) : m_options(options) {}

    // The whole document into the builder.
    void Build();
    void WriteLayer(const SVGLayerStruct& record);
    void WriteGroup(const SVGLayerStruct& record);
    void WriteImage(const SVGLayerStruct& record);
    void WriteShapes(const SVGLayerStruct& record);
    void WriteText(const SVGLayerStruct& record);
    void WriteTextOnPath(const SVGLayerStruct& record);

    // One element for the path set with every point mapped by m; none for an empty set or one
    // whose outline does not start with a move.
    SVG::Node* ShapeFromPaths(const DataStorage::VPaths& paths, const DAffineTransform& m);

    SVG::NodeTree tree;

private:
    const FileSaveOptionsSVG& m_options;
};

// The gradient of a fill over a box in document pixels: a linear one by its start point and
// vector, a radial one by its centre and radius.
SVG::Gradient OutputGradient(const sFillParams& fill, const DRect& box);

// The font weight scale 0..99 as an SVG font-weight word.
QByteArray FontWeightName(int weight);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
