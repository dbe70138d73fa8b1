#pragma once
// The adjustment-layer node: its output cache holds, per level, a copy of the backdrop with the
// adjustment applied (in the adjustment's working format when that differs, through a second
// level set), and Evaluate blends it over the backdrop with the layer's blend mode and opacity,
// weighted by its masks, its Dissolve pattern and its Blend If ranges (tested on the backdrop;
// without a mask they weigh an opaque base, as the mask would). It never grows the area composited so far, and it leaves the backdrop's
// transparency alone unless the adjustment changes transparency: the output planes then carry an
// all-opaque channel 16 that stands in for the backdrop's transparency during the blend (the two
// are exchanged and always exchanged back). Threads and failures: RenderNode.h.

#include "document/layers/AdjustLayer.h"
#include "document/scenegraph/RenderNode.h"

namespace Orvex::Document::Detail {

class cAdjustLayerSG : public cBaseNodeSG
{
public:
    cAdjustLayerSG() { kind = KindAdjust; }

    void Attach(const PixelFormat& format, const ISize& size, const ProfilePtr& profile, cBaseNodeSG* previous,
                int offset) override;
    void Prepare(ChannelRegions& affected, bool displayed, bool first, bool& startHere) override;
    void Evaluate(NodeLevel& context, const ChannelRegions& requested, bool first, IRect& changed,
                  const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage) override;
    void SwapState(cBaseNodeSG& other) override;

    Adjustment::ptr_t adjustment;
    LevelSet workLevels;
    PrecalcHolder precalcHolder;

private:
    const Adjustment* layerAdjustment() const;
};

} // namespace Orvex::Document::Detail
