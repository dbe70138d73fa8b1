#pragma once
// BuildSceneGraph: the layer visitor that turns a document's layer tree into lists of render
// nodes, bottom of the stack first: one node per layer kind that contributes pixels, one group
// node per layer group (holding its children's list) and one clipping-group node for every base
// layer with layers clipped to it (clipping never crosses a group boundary; layers clipped to
// nothing stay ordinary). It does not look at visibility, opacity or effects. An adjustment layer
// whose adjustment refuses the document's colour model gets no node; an empty group without masks
// disappears.
//
// The scene graph makes one on the stack per rebuild, lets the root group accept it and owns the
// filled list. GUI thread.

#include "document/layers/LayerVisitor.h"
#include "document/scenegraph/RenderNode.h"

#include <utility>
#include <vector>

namespace Orvex::Document::Detail {

class BuildSceneGraph : public LayerVisitor
{
public:
    BuildSceneGraph(int colorModel, cBaseNodeSG::List& list);
    ~BuildSceneGraph() override;

    // The colour-model code of a document channel set (1 grey ... 5 single channel, 0 other).
    static int ColorModelOf(uint32_t channels);

    void EnterGroup(LayerGroup& group) override;
    void LeaveGroup(LayerGroup& group) override;
    void VisitAdjustLayer(AdjustLayer& layer) override;
    void VisitRasterLayer(RasterLayer& layer) override;
    void VisitShapesLayer(ShapesLayer& layer) override;
    void VisitTextLayer(TextLayer& layer) override;
    void VisitTextOnPathLayer(TextOnPathLayer& layer) override;
    void VisitSmartObjectLayer(SmartObjectLayer& layer) override;

private:
    void append(cBaseNodeSG* node, Layer& layer);
    void wrapClippedRuns();

    int colorModel_;
    cBaseNodeSG::List* list_;
    cBaseNodeSG::ptr_t currentGroup_;
    int clippedCount_ = 0;
    std::vector<std::pair<cBaseNodeSG::ptr_t, int>> groupStack_;
};

} // namespace Orvex::Document::Detail
