// The document as SVG: the root with the size, the paths in "defs", then the layer records by
// kind; groups and raster images here.
#include "formats/svg/SvgDocumentWriter.h"

#include "document/layers/LayerTransforms.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

void SvgDocumentWriter::Build()
{
    SVG::GroupNode* root = tree.BeginDocument();
    // Bound as an image alone (no document): the picture is the drawing.
    const bool pictureOnly = !m_options.layers && m_options.plane.width() > 0 && m_options.plane.height() > 0;
    root->SetAttribute("width", pictureOnly ? m_options.plane.width() : m_options.width);
    root->SetAttribute("height", pictureOnly ? m_options.plane.height() : m_options.height);
    if (pictureOnly) {
        SVGLayerStruct picture;
        picture.kind = SVGLayerStruct::Image;
        picture.plane = m_options.plane;
        WriteImage(picture);
    }
    if (!m_options.paths.empty()) {
        tree.BeginDefs();
        for (size_t i = 0; i < m_options.paths.size(); ++i) {
            const DocPath::ptr_t& path = m_options.paths[i];
            if (!path || !path->GetData() || !path->GetData()->paths)
                continue;
            const DocPath::sDataHolder& d = *path->GetData();
            const DRect box = d.paths->GetBounds(true);
            const DAffineTransform m = Then(DAffineTransform::translation(-box.left, -box.top), d.GetXForm(1).matrix);
            if (SVG::Node* n = ShapeFromPaths(*d.paths, m))
                n->SetAttribute("id", "SVG::Path" + QByteArray::number(qulonglong(i)));
        }
        tree.EndElement();
    }
    if (m_options.layers)
        for (const auto& child : m_options.layers->children)
            WriteLayer(*child);
    tree.EndElement();
}

void SvgDocumentWriter::WriteLayer(const SVGLayerStruct& record)
{
    SVG::GroupNode* parent = tree.Top();
    const size_t before = parent ? parent->children.size() : 0;
    switch (record.kind) {
    case SVGLayerStruct::Group: WriteGroup(record); break;
    case SVGLayerStruct::Shapes: WriteShapes(record); break;
    case SVGLayerStruct::Image: WriteImage(record); break;
    case SVGLayerStruct::Text: WriteText(record); break;
    case SVGLayerStruct::TextOnPath: WriteTextOnPath(record); break;
    default: break;
    }
    // A hidden layer stays in the file as a hidden element: the style form keeps it for a
    // reader that makes layers, where the attribute would drop it.
    if (!record.visible && parent && parent->children.size() > before)
        parent->children.back()->SetAttribute("style", QByteArray("display:none"));
}

void SvgDocumentWriter::WriteGroup(const SVGLayerStruct& record)
{
    SVG::GroupNode* g = tree.BeginGroup();
    if (!record.name.isEmpty())
        g->SetAttribute("id", record.name.toUtf8());
    g->SetAttribute("opacity", record.opacity);
    for (const auto& child : record.children)
        WriteLayer(*child);
    tree.EndElement();
}

void SvgDocumentWriter::WriteImage(const SVGLayerStruct& record)
{
    if (record.plane.width() <= 0 || record.plane.height() <= 0)
        return;
    SVG::Node* n = tree.AddNode("image");
    n->SetAttribute("width", record.plane.width());
    n->SetAttribute("height", record.plane.height());
    n->SetAttribute("xlink:href", QVariant::fromValue(SVG::PlaneValue{record.plane}));
    if (!record.name.isEmpty())
        n->SetAttribute("id", record.name.toUtf8());
    n->SetAttribute("x", record.x);
    n->SetAttribute("y", record.y);
    // Raster layers keep their opacity like groups and shapes do.
    n->SetAttribute("opacity", record.opacity);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
