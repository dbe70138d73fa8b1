#pragma once
// LayerVisitor: the visitor that walks a layer tree through Layer::Accept.
//
// Three switches: stop (a group that is entered does nothing and a group's loop over its children
// ends before the next child; LeaveGroup still runs), groupsFirst (EnterGroup visits the group
// before its children; otherwise LeaveGroup visits it after them) and forward (children from
// index 0, the topmost, to the last; otherwise from the last to 0). Every specific visit calls
// VisitLayer, which does nothing. Visitors are stack objects run on the thread that owns the
// walked document version; the tree never changes during a walk.

namespace Orvex::Document {

class Layer;
class LayerGroup;
class RasterLayer;
class SmartObjectLayer;
class AdjustLayer;
class TextLayer;
class ShapesLayer;
class TextOnPathLayer;

class LayerVisitor
{
public:
    LayerVisitor(bool groupsFirst, bool forward) : groupsFirst(groupsFirst), forward(forward) {}
    virtual ~LayerVisitor();

    virtual void EnterGroup(LayerGroup& group);
    virtual void LeaveGroup(LayerGroup& group);
    virtual void VisitGroup(LayerGroup& group);
    virtual void VisitAdjustLayer(AdjustLayer& layer);
    virtual void VisitRasterLayer(RasterLayer& layer);
    virtual void VisitShapesLayer(ShapesLayer& layer);
    virtual void VisitTextLayer(TextLayer& layer);
    virtual void VisitTextOnPathLayer(TextOnPathLayer& layer);
    virtual void VisitSmartObjectLayer(SmartObjectLayer& layer);
    virtual void VisitLayer(Layer& layer);

    bool stop = false;
    bool groupsFirst;
    bool forward;
};

} // namespace Orvex::Document
