#pragma once
// The pixel-layer nodes (raster, text, shapes, text-on-path and smart-object layers share one
// implementation: the layer hands its rendered pixels through GetPixelPlane) and the background
// anchor, a node that keeps a snapshot of the composite beneath it so that an evaluation can
// start there instead of at the bottom of its list.
//
// Pixel-layer output cache, per level: the layer's pixels with masks, dissolve and Blend If
// applied (not its blend options or effects), refreshed over areas both dirty and requested. The
// anchor's cache holds the composite of everything beneath it, and its sourceRect the level-0
// bounds of that composite when the snapshot was taken. Threads and failures: RenderNode.h.

#include "document/scenegraph/RenderNode.h"

namespace Orvex::Document::Detail {

class cBaseRasterLayerSG : public cBaseNodeSG
{
public:
    void Attach(const PixelFormat& format, const ISize& size, const ProfilePtr& profile, cBaseNodeSG* previous,
                int offset) override;
    void Prepare(ChannelRegions& affected, bool displayed, bool first, bool& startHere) override;
    void Evaluate(NodeLevel& context, const ChannelRegions& requested, bool first, IRect& changed,
                  const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage) override;
};

class cRasterLayerSG : public cBaseRasterLayerSG
{
public:
    cRasterLayerSG() { kind = KindRaster; }
};

class cTextLayerSG : public cBaseRasterLayerSG
{
public:
    cTextLayerSG() { kind = KindText; }
};

class cShapesLayerSG : public cBaseRasterLayerSG
{
public:
    cShapesLayerSG() { kind = KindShapes; }
};

class cTextOnPathLayerSG : public cBaseRasterLayerSG
{
public:
    cTextOnPathLayerSG() { kind = KindTextOnPath; }
};

class cSmartObjectSG : public cBaseRasterLayerSG
{
public:
    cSmartObjectSG() { kind = KindSmartObject; }
};

class cAnchorBgrSG : public cBaseNodeSG
{
public:
    cAnchorBgrSG() { kind = KindAnchor; }

    void Attach(const PixelFormat& format, const ISize& size, const ProfilePtr& profile, cBaseNodeSG* previous,
                int markAll) override;
    void Prepare(ChannelRegions& affected, bool displayed, bool first, bool& startHere) override;
    void Evaluate(NodeLevel& context, const ChannelRegions& requested, bool first, IRect& changed,
                  const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage) override;
    void SwapState(cBaseNodeSG& other) override;
    bool IsLevelValid(int level, const ChannelRegions& region) const override;
    // The anchor has no layer; it is found by its marker id alone.
    cBaseNodeSG* FindNode(uint32_t id) override { return layerId == id ? this : nullptr; }

    bool startCandidate = false;
};

} // namespace Orvex::Document::Detail
