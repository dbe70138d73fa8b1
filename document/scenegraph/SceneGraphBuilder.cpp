/*
 * Turns a walk over the layer tree into nested lists of render nodes. The list being filled is the
 * one behind list_: entering a group parks the outer list inside the new group node and leaves
 * list_ empty for the children, and leaving the group swaps the two back. Layers that yield pixels
 * go through append, which also counts the clipped ones, so that closing a level folds clipped
 * runs onto their bases only while that count is above zero. Enter and leave calls must therefore
 * come strictly nested.
 */
#include "document/scenegraph/SceneGraphBuilder.h"

#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/AdjustNode.h"
#include "document/scenegraph/GroupNodes.h"
#include "document/scenegraph/LayerNodes.h"
#include "storage/ChannelId.h"

namespace Orvex::Document::Detail {

namespace {
// Reads the flag of previousLayer, which append and EnterGroup set to the layer the node was made
// for; a null pointer counts as not clipped.
bool clipped(const cBaseNodeSG& n)
{
    const Layer* l = n.previousLayer.data();
    return l && (l->GetFlags() & Layer::FlagClipped);
}
} // namespace

BuildSceneGraph::BuildSceneGraph(int colorModel, cBaseNodeSG::List& list)
    : LayerVisitor(true, false), colorModel_(colorModel), list_(&list)
{
}

BuildSceneGraph::~BuildSceneGraph() = default;

int BuildSceneGraph::ColorModelOf(uint32_t channels)
{
    return DataStorage::FormatColorModel(channels);
}

void BuildSceneGraph::append(cBaseNodeSG* raw, Layer& layer)
{
    const cBaseNodeSG::ptr_t node(raw);
    node->parentId = currentGroup_ ? currentGroup_->layerId : 0;
    node->layerId = layer.GetId();
    node->previousLayer = &layer;
    node->currentLayer = &layer;
    if (layer.GetFlags() & Layer::FlagClipped)
        ++clippedCount_;
    list_->push_back(node);
}

void BuildSceneGraph::EnterGroup(LayerGroup& group)
{
    if (group.GetId() == 0)
        return;
    const bool isClipped = group.GetFlags() & Layer::FlagClipped;
    // The outer count is saved with this group already included, because its node sits in the
    // outer list: one clipped layer followed by a clipped group saves 2, which LeaveGroup
    // restores.
    groupStack_.emplace_back(currentGroup_, clippedCount_ + (isClipped ? 1 : 0));
    const cBaseNodeSG::ptr_t node(new cGroupLayerSG());
    node->parentId = currentGroup_ ? currentGroup_->layerId : 0;
    node->layerId = group.GetId();
    node->previousLayer = &group;
    node->currentLayer = &group;
    currentGroup_ = node;
    clippedCount_ = 0;
    list_->push_back(node);
    // From here the outer list, whose last entry is this very node, rests in the node's own
    // children. The node holds a reference to itself until LeaveGroup swaps back.
    list_->swap(static_cast<cGroupLayerSG&>(*node).children);
}

void BuildSceneGraph::wrapClippedRuns()
{
    cBaseNodeSG::List& list = *list_;
    int t = int(list.size()) - 1;
    // Runs are folded from the top down. With A, clipped B, clipped C and D, t stops at C and b at
    // A; A's slot receives the holder with B and C in clippedNodes, and the list becomes holder,
    // D.
    while (t >= 0 && clippedCount_ > 0) {
        if (!clipped(*list[size_t(t)])) {
            --t;
            continue;
        }
        int b = t;
        while (b >= 0 && clipped(*list[size_t(b)]))
            --b;
        if (b < 0)
            break;
        cBaseNodeSG& base = *list[size_t(b)];
        const cBaseNodeSG::ptr_t holder(new cClippingMaskSG());
        auto& mask = static_cast<cClippingMaskSG&>(*holder);
        mask.layerId = base.layerId;
        mask.previousLayer = base.previousLayer;
        mask.currentLayer = base.currentLayer;
        mask.parentId = currentGroup_ ? currentGroup_->layerId : 0;
        mask.combiner = LayerCombiner::ptr_t(new LayerCombiner());
        mask.baseNode = list[size_t(b)];
        for (int i = b + 1; i <= t; ++i)
            mask.clippedNodes.push_back(list[size_t(i)]);
        list[size_t(b)] = holder;
        list.erase(list.begin() + b + 1, list.begin() + t + 1);
        clippedCount_ -= t - b;
        t = b - 1;
    }
}

void BuildSceneGraph::LeaveGroup(LayerGroup& group)
{
    // Must come before the swap below: here list_ and clippedCount_ still describe this group's
    // children, afterwards the outer level.
    wrapClippedRuns();
    if (group.GetId() == 0)
        return;
    cBaseNodeSG::ptr_t node = currentGroup_;
    if (node && node->layerId == group.GetId()) {
        list_->swap(static_cast<cGroupLayerSG&>(*node).children);
        currentGroup_ = groupStack_.back().first;
        clippedCount_ = groupStack_.back().second;
        groupStack_.pop_back();
        auto& g = static_cast<cGroupLayerSG&>(*node);
        if (g.children.empty() && !group.GetMask() && !group.GetVectorMask() && !list_->empty() &&
            list_->back() == node) {
            list_->pop_back();
            if (group.GetFlags() & Layer::FlagClipped)
                --clippedCount_;
        }
    }
}

void BuildSceneGraph::VisitAdjustLayer(AdjustLayer& layer)
{
    const Adjustment* a = layer.GetAdjustment().get();
    if (a && a->IsValidForColorModel(colorModel_))
        append(new cAdjustLayerSG(), layer);
}

void BuildSceneGraph::VisitRasterLayer(RasterLayer& layer)
{
    append(new cRasterLayerSG(), layer);
}

// The kinds defined by their own areas derive Layer alone (LayerVisitor.cpp).
void BuildSceneGraph::VisitShapesLayer(ShapesLayer& layer)
{
    append(new cShapesLayerSG(), reinterpret_cast<Layer&>(layer));
}

void BuildSceneGraph::VisitTextLayer(TextLayer& layer)
{
    append(new cTextLayerSG(), reinterpret_cast<Layer&>(layer));
}

void BuildSceneGraph::VisitTextOnPathLayer(TextOnPathLayer& layer)
{
    append(new cTextOnPathLayerSG(), reinterpret_cast<Layer&>(layer));
}

void BuildSceneGraph::VisitSmartObjectLayer(SmartObjectLayer& layer)
{
    append(new cSmartObjectSG(), reinterpret_cast<Layer&>(layer));
}

} // namespace Orvex::Document::Detail
