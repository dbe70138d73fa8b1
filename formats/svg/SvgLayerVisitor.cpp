/*
 * Builds the record tree during one walk over the layers: record copies the fields that layers
 * share, the Visit methods add their own data, and append hangs the result under the group entered
 * last. m_stack holds the child lists of the groups still open, so each EnterGroup needs its
 * LeaveGroup. The first group entered becomes the root, and since nothing resets it, a visitor
 * serves a single walk.
 */
#include "formats/svg/SvgLayerVisitor.h"

#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"

#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

SvgLayerVisitor::SvgLayerVisitor(const IRect& documentRect)
    : LayerVisitor(true, false), m_documentRect(documentRect)
{
}

SvgLayerVisitor::~SvgLayerVisitor() = default;

std::shared_ptr<SVGLayerStruct> SvgLayerVisitor::record(Layer& layer, int kind)
{
    auto r = std::make_shared<SVGLayerStruct>();
    r->layerId = qint32(layer.GetId());
    r->kind = kind;
    r->name = layer.GetName();
    // floor takes -3.25 to -4, where a plain cast would give -3 and round towards the origin on
    // both sides of it.
    r->x = int(std::floor(layer.GetPosition().x));
    r->y = int(std::floor(layer.GetPosition().y));
    r->bounds = layer.GetBounds();
    r->visible = layer.IsVisible();
    r->opacity = layer.GetCombiner() ? double(layer.GetCombiner()->GetOpacity()) : 1.0;
    return r;
}

void SvgLayerVisitor::append(const std::shared_ptr<SVGLayerStruct>& r)
{
    if (!m_stack.empty())
        m_stack.back()->push_back(r);
}

void SvgLayerVisitor::EnterGroup(LayerGroup& group)
{
    std::shared_ptr<SVGLayerStruct> r = record(group, SVGLayerStruct::Group);
    if (group.GetId() != 0 && m_root)
        append(r);
    else if (!m_root)
        m_root = r;
    else
        append(r);
    // The stack points into the record, so the parent's list or m_root has to keep the record
    // alive until LeaveGroup.
    m_stack.push_back(&r->children);
}

void SvgLayerVisitor::LeaveGroup(LayerGroup&)
{
    if (!m_stack.empty())
        m_stack.pop_back();
}

void SvgLayerVisitor::VisitRasterLayer(RasterLayer& layer)
{
    std::shared_ptr<SVGLayerStruct> r = record(layer, SVGLayerStruct::Image);
    const DataStorage::PixelPlane* source = layer.GetPlane().get();
    if (!source)
        return;
    IRect b = r->bounds;
    if (b.left >= b.right || b.top >= b.bottom)
        b = m_documentRect;
    b = b.intersected(source->rect());
    // A layer with no pixels inside the crop makes no record at all.
    if (b.left >= b.right || b.top >= b.bottom)
        return;
    r->bounds = b;
    // The copy starts at the crop's corner, so the position moves along: a layer at x 10 cropped
    // at left 5 is placed at 15.
    r->x += b.left;
    r->y += b.top;
    const unsigned set = source->channelMask(0x7FFFFFFEu);
    DataStorage::PixelPlane copy(set, source->commonType(), ISize(b.width(), b.height()));
    copy.copyChannelsRect(*source, set, b, IPoint(0, 0));
    copy.setProfile(source->profile());
    r->plane.swap(copy);
    append(r);
}

void SvgLayerVisitor::VisitShapesLayer(ShapesLayer& layer)
{
    std::shared_ptr<SVGLayerStruct> r = record(layer, SVGLayerStruct::Shapes);
    r->shapesData = layer.GetData();
    append(r);
}

void SvgLayerVisitor::VisitTextLayer(TextLayer& layer)
{
    std::shared_ptr<SVGLayerStruct> r = record(layer, SVGLayerStruct::Text);
    r->textData = layer.GetData();
    append(r);
}

void SvgLayerVisitor::VisitTextOnPathLayer(TextOnPathLayer& layer)
{
    std::shared_ptr<SVGLayerStruct> r = record(layer, SVGLayerStruct::TextOnPath);
    r->textOnPathData = layer.GetData();
    m_textPaths[r->layerId] = r->textOnPathData ? r->textOnPathData->path : DocPath::ptr_t();
    append(r);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
