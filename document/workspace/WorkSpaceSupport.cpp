/*
 * Small helpers for layer clipping, the undo step tags and tolerance tests. Releasing clipped
 * layers edits a group in place and reports each replaced layer, so the caller must pass a group
 * it may already change. The other methods work on the undo tree or on plain numbers.
 */
#include "document/workspace/WorkSpace.h"

#include <cmath>

namespace Orvex::Document {

int WorkSpace::ReleaseClippedLayers(unsigned& changes, DocumentData::ptr_t& holder, LayerGroup& group,
                                    uint32_t layerId)
{
    (void)holder;
    // With children A, B clipped, C clipped and D, passing D's id releases C and then B, and the
    // walk stops at A. An unclipped layer directly below, or index 0, changes nothing.
    const std::vector<Layer::ptr_t>& children = group.children();
    const int i = group.childIndex(layerId);
    if (i <= 0 || children[size_t(i)]->IsClipped() || !children[size_t(i - 1)]->IsClipped())
        return 0;
    // Ids are gathered first because detaching a slot may replace the layer object behind it.
    std::vector<uint32_t> released;
    for (int k = i - 1; k >= 0 && children[size_t(k)]->IsClipped(); --k)
        released.push_back(children[size_t(k)]->GetId());
    for (uint32_t id : released) {
        Layer::ptr_t& slot = group.FindLayerForEdit(id);
        Layer* before = slot.get();
        Layer::ptr_t::Detach(slot);
        NotifyLayerReplaced(id, slot.get(), slot.get() != before, holder, 0);
        slot->SetFlags(slot->GetFlags() & ~Layer::FlagClipped);
    }
    changes |= Changes::LayerProperties;
    return int(Changes::LayerProperties);
}

void WorkSpace::ClearUserTag()
{
    // True when the root node's newest step is the active one, so nothing is left to redo in it.
    auto lastActive = [](UndoRedo* node) {
        return node && node->id == 0 && node->active >= 0 && node->active == int(node->steps.size()) - 1;
    };
    UndoRedo* node = undoTree_.CurrentNode();
    sUndoStep* step = nullptr;
    if (lastActive(node)) {
        step = &node->steps[size_t(node->active)];
    } else if (undoTree_.IsSavedDifferent()) {
        UndoRedo* saved = undoTree_.GetNode(undoTree_.Saved());
        if (lastActive(saved))
            step = &saved->steps[size_t(saved->active)];
    }
    // Last resort is the step just after the active one; an active index of -1 gives step 0.
    if (!step && node && node->id == 0 && node->active + 1 < int(node->steps.size()))
        step = &node->steps[size_t(node->active + 1)];
    if (step)
        UndoRedoTree::StripUserTag(*step);
}

// Both coordinates are compared with the same value, and the tolerance is a square: (0.4, 0.4) is
// near 0 at tolerance 0.5 although its distance is about 0.57.
bool IsNear(const double point[2], int value, double tolerance)
{
    return std::fabs(point[0] - value) <= tolerance && std::fabs(point[1] - value) <= tolerance;
}

bool IsIdentityXForm(const XFormUtils::XFormParams& x)
{
    // Scales are compared with 1, the other terms with 0.
    constexpr double eps = 1e-6;
    return std::fabs(x.angle) <= 1e-6f && std::fabs(x.scaleX - 1.0) <= eps && std::fabs(x.scaleY - 1.0) <= eps &&
           std::fabs(x.shearX) <= eps && std::fabs(x.shearY) <= eps && std::fabs(x.perspectiveX) <= eps &&
           std::fabs(x.perspectiveY) <= eps;
}

} // namespace Orvex::Document
