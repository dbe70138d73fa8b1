#pragma once
// The nodes that contain other nodes: a layer group (isolated, or Pass Through: its children
// composite straight onto what lies beneath it) and a clipping group (a base node with the nodes
// clipped to it, which show only where the base does). Each renders its content into its own
// level cache, which then serves as the evaluation context of the nodes inside, and composites
// that cache into the plane it was given with the blend options of the group or of the base.
//
// Scratch planes persist between evaluations: a pass-through group's holds a copy of its backdrop
// plus its children, an isolated group's the children alone on transparent black, a clipping
// group's the base and its clipped nodes with the base's transparency (a pass-through base's
// children blended with the backdrop, which is then taken out again). A clipping group borrows
// the base's blend options and effects for the duration of its Evaluate and always gives them
// back, cancelled or not. Threads and failures: RenderNode.h.

#include "document/scenegraph/RenderNode.h"

namespace Orvex::Document::Detail {

class cGroupLayerSG : public cBaseNodeSG
{
public:
    cGroupLayerSG() { kind = KindGroup; }

    cBaseNodeSG* FindNode(uint32_t id) override;
    void SetChanged(uint32_t channels, int target) override;
    void CommitLayer() override;
    void Rebind(const DocumentData& document) override;
    void Attach(const PixelFormat& format, const ISize& size, const ProfilePtr& profile, cBaseNodeSG* previous,
                int offset) override;
    void Prepare(ChannelRegions& affected, bool displayed, bool first, bool& startHere) override;
    void ExpandByEffects(int level, const IRect& contentRect, IRect& area) override;
    void Evaluate(NodeLevel& context, const ChannelRegions& requested, bool first, IRect& changed,
                  const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage) override;

    List children;
    int startChild = -1;

private:
    // The three ways; each leaves the group's own changed rectangle in y. False when cancelled.
    bool isolated(NodeLevel& context, ChannelRegions& work, bool passThrough, bool withEffects, IRect& y,
                  const ChannelRegions& requested, const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage);
    bool maskedPassThrough(NodeLevel& context, ChannelRegions& work, IRect& y, const ChannelRegions& requested,
                           const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage);
    bool plainPassThrough(NodeLevel& context, IRect& y, const ChannelRegions& requested, const CancelFlag& cancel,
                          AuxStore& aux, DataChannel* coverage);
    // The child index evaluation starts at.
    int startIndex(int level, const ChannelRegions& region) const;
};

class cClippingMaskSG : public cBaseNodeSG
{
public:
    cClippingMaskSG() { kind = KindClipping; }

    cBaseNodeSG* FindNode(uint32_t id) override;
    void CommitLayer() override;
    void Rebind(const DocumentData& document) override;
    void Attach(const PixelFormat& format, const ISize& size, const ProfilePtr& profile, cBaseNodeSG* previous,
                int offset) override;
    void Prepare(ChannelRegions& affected, bool displayed, bool first, bool& startHere) override;
    void ExpandByEffects(int level, const IRect& contentRect, IRect& area) override;
    void Evaluate(NodeLevel& context, const ChannelRegions& requested, bool first, IRect& changed,
                  const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage) override;

    ptr_t baseNode;
    List clippedNodes;
    int startClipped = -1;

private:
    // A pass-through group as the base: its children blend with the backdrop (copied into the
    // scratch plane first), and the result is turned into the group's own pixels with coverage
    // as transparency, which the clipped nodes then go over. False when cancelled.
    bool passThroughBase(NodeLevel& context, const ChannelRegions& work, bool first, IRect& y,
                         const CancelFlag& cancel, AuxStore& aux, DataChannel& coverage);
};

// Attaches the nodes of a list to their counterparts in the previous list: the first node with
// the same layer id is the match when it has the same kind too. True when any match moved or the
// lengths differ.
bool AttachMatched(cBaseNodeSG::List& nodes, const cBaseNodeSG::List& previous, const PixelFormat& format, const ISize& size,
                   const ProfilePtr& profile);

} // namespace Orvex::Document::Detail
