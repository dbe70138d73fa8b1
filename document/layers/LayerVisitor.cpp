#include "document/layers/LayerVisitor.h"

#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"

namespace Orvex::Document {

LayerVisitor::~LayerVisitor() = default;

void LayerVisitor::EnterGroup(LayerGroup& group)
{
    if (groupsFirst)
        VisitGroup(group);
}

void LayerVisitor::LeaveGroup(LayerGroup& group)
{
    if (!groupsFirst)
        VisitGroup(group);
}

void LayerVisitor::VisitGroup(LayerGroup& group)
{
    VisitLayer(group);
}

// The kinds declared here but defined by their own areas derive Layer alone, so a reference to
// one of them is a reference to its Layer part.
void LayerVisitor::VisitAdjustLayer(AdjustLayer& layer)
{
    VisitLayer(reinterpret_cast<Layer&>(layer));
}

void LayerVisitor::VisitRasterLayer(RasterLayer& layer)
{
    VisitLayer(layer);
}

void LayerVisitor::VisitShapesLayer(ShapesLayer& layer)
{
    VisitLayer(reinterpret_cast<Layer&>(layer));
}

void LayerVisitor::VisitTextLayer(TextLayer& layer)
{
    VisitLayer(reinterpret_cast<Layer&>(layer));
}

void LayerVisitor::VisitTextOnPathLayer(TextOnPathLayer& layer)
{
    VisitLayer(reinterpret_cast<Layer&>(layer));
}

void LayerVisitor::VisitSmartObjectLayer(SmartObjectLayer& layer)
{
    VisitLayer(reinterpret_cast<Layer&>(layer));
}

void LayerVisitor::VisitLayer(Layer&) {}

} // namespace Orvex::Document
