#pragma once
// Render nodes: what the scene graph keeps per layer (or per group, clipping group or background
// anchor) between evaluations: a LevelSet with the node's rendered content per zoom level and the
// level areas that are no longer valid, the pending source changes, three change words, the
// document-space pyramids of the layer's pixels, mask and vector mask, counted references to the
// layer's blend settings, and one effect node per layer effect.
//
// The node base holds the operations all kinds share; the kinds are in LayerNodes.h (pixel layers
// and the anchor), GroupNodes.h (groups and clipping groups) and AdjustNode.h. Methods by file:
// RenderNode.cpp (state, change collection), NodeSources.cpp (source and mask pyramids),
// NodeDiff.cpp (what differs between two versions of a layer, effect lists), NodeComposite.cpp
// (compositing with effects, coverage, interpolation).
//
// Geometry: lists run from the bottom of the stack (index 0) up. Areas in `pending`,
// `sourceRect`, `maskRect` and `vectorMaskRect` are level-0 pixels of the document; Evaluate
// works in the pixels of its context's level (AtLevel). Change targets of SetChanged: -2 blend
// changed, -3 blend changed in Dissolve, -4 a group's Pass Through switched, any other value (an
// effect's index) content changed.
//
// Threads: nodes are built, attached and prepared on the GUI thread and evaluated on the scene
// graph's worker, never both at once (the scene graph decides); only the reference counts are
// atomic. Evaluate fails only by cancellation (any non-zero cancel word), leaving dirty areas
// dirty and borrowed state restored.

#include "algorithms/pyramid/LevelSet.h"
#include "algorithms/pyramid/PlanePyramid.h"
#include "document/compositing/AuxStore.h"
#include "document/compositing/LayerCombiner.h"
#include "document/compositing/LayerCombinerFilter.h"
#include "document/layers/Layer.h"
#include "document/layers/LayerEffect.h"

#include <QPointer>

#include <atomic>
#include <vector>

namespace Orvex::Document {
class DocumentData;
}

namespace Orvex::Document::Detail {

using DataStorage::ChannelRegions;
using DataStorage::DataChannel;
using DataStorage::LevelSet;
using DataStorage::PixelFormat;
using DataStorage::PixelPlane;
using DataStorage::PlanePyramid;
using DataStorage::ProfilePtr;
using CancelFlag = std::atomic<int>;
using NodeLevel = LevelSet::Level;

// One layer effect of a node: its type, its index in the layer's effect list, the cached output
// per level and counted references to the effect and its blend options.
class cEffectNodeSG : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = RefPtr<cEffectNodeSG>;

    // Exchanges everything but the type.
    void SwapState(cEffectNodeSG& other);

    int type = 12;
    int index = -1;
    LevelSet levels;
    bool disabled = false;
    LayerEffect::ptr_t effect;
    LayerCombiner::ptr_t firstCombiner;
    LayerCombiner::ptr_t secondCombiner;
};

// Which kinds of active effects a node has (HasActiveEffects).
struct EffectUse
{
    bool behind = false;
    bool onLayer = false;
    bool emboss = false;
    bool notKnockedOut = false;
    bool strokeBelow = false;
    bool strokeAbove = false;
};

class cBaseNodeSG : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = RefPtr<cBaseNodeSG>;
    using List = std::vector<ptr_t>;

    enum Kind : int {
        KindGroup = 0,
        KindAdjust = 1,
        KindRaster = 2,
        KindText = 3,
        KindShapes = 4,
        KindTextOnPath = 5,
        KindSmartObject = 6,
        KindClipping = 7,
        KindAnchor = 8,
    };
    // The smallest level side of node and composite levels.
    static constexpr int MinimumSide = 512;

    cBaseNodeSG() = default;
    cBaseNodeSG(const cBaseNodeSG&) = delete;
    cBaseNodeSG& operator=(const cBaseNodeSG&) = delete;
    ~cBaseNodeSG() override;

    // ---- Virtual operations.
    // This node when the id matches and its layer is alive; containers search their nodes.
    virtual cBaseNodeSG* FindNode(uint32_t id);
    virtual void SetChanged(uint32_t channels, int target);
    virtual bool AddDirtyRegion(uint32_t channels, const RectRegion& region);
    virtual void AddDirtyRect(uint32_t channels, const IRect& rect);
    virtual void CommitLayer();
    virtual void Rebind(const DocumentData& document);
    virtual void Attach(const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                        cBaseNodeSG* previous, int offset) = 0;
    virtual void Prepare(ChannelRegions& affected, bool displayed, bool first, bool& startHere) = 0;
    virtual void ExpandByEffects(int level, const IRect& contentRect, IRect& area);
    virtual void SwapState(cBaseNodeSG& other);
    virtual void UpdateMasks(ChannelRegions& changed);
    virtual void UpdateSource(const PixelPlane& pixels, ChannelRegions& changed);
    virtual void Evaluate(NodeLevel& context, const ChannelRegions& requested, bool first, IRect& changed,
                          const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage) = 0;
    // True on an anchor whose cached level is valid over the region (and that may start a list).
    virtual bool IsLevelValid(int level, const ChannelRegions& region) const;

    // ---- Shared operations.
    void Initialise(const PixelFormat& format, const ISize& size, const ProfilePtr& profile);
    // Turns the node's changes into dirty areas; returns the number of active effects.
    int CollectChanges(ChannelRegions& affected, ChannelRegions& changed, bool displayed, bool first);
    void MarkAllPending();
    uint32_t ChannelMask() const;
    bool IsDisplayed() const;
    static void ExchangeBlend(cBaseNodeSG& a, cBaseNodeSG& b, bool withEffects);
    // (0, 0, size of level 0), empty without levels.
    IRect Level0Rect() const;
    Layer* layer() const { return currentLayer.data(); }
    // A level-0 rectangle at a level (divisions rounding toward zero, right and bottom up).
    static IRect AtLevel(const IRect& rect, int level);
    // The node's own pixels: refreshes the blend settings and channel set from the layer.
    void ReadLayerSettings();
    // The layer-mask and vector-mask rectangles at a level, empty when the mask does not apply.
    IRect MaskAt(int level) const;
    IRect VectorMaskAt(int level) const;
    // Produces transparency over area from the source's times the masks that apply (the node's
    // mask pyramids at the level); false when no mask applies.
    bool ApplyMasks(int level, DataChannel& out, const DataChannel& source, const RectRegion& area);

    // ---- Compositing with effects (NodeComposite.cpp).
    void Composite(NodeLevel& context, const ChannelRegions& requested, IRect& bounds, const CancelFlag& cancel,
                   AuxStore& aux, DataChannel* coverage);
    void ApplyEffects(int group, int pass, int level, PixelPlane& target, const ChannelRegions& requested,
                      IRect& bounds, const CancelFlag& cancel, AuxStore& aux, const PixelPlane& backdrop,
                      const DataChannel& nodeAlpha, DataChannel* coverage);
    bool HasActiveEffects(EffectUse* use) const;
    static void AccumulateCoverage(DataChannel& coverage, const DataChannel& alpha, float opacity,
                                   const RectRegion& region);
    static void InterpolatePlanes(PixelPlane& dst, const PixelPlane& a, const PixelPlane& b, const DataChannel* weight,
                                  float factor, const RectRegion& area, uint32_t channels, const CancelFlag& cancel);

    // ---- Change detection (NodeDiff.cpp).
    int DiffLayer(cBaseNodeSG* previous, bool moved);
    // The version of the layer a rebuilt node is compared with: the previous node's layer, or,
    // when copy-on-write editing already re-pointed that node to the new object, the version it
    // showed before (its layer at the last commit).
    Layer* ComparedLayer(const cBaseNodeSG* previous) const;
    int DiffPixels(cBaseNodeSG* previous);
    void RefreshEffects(const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                        cBaseNodeSG* previous);
    static void CollectEffects(const Layer& layer, int group, std::vector<cEffectNodeSG::ptr_t>& list);
    static int CompareEffects(const Layer* a, const Layer* b, int group);

    // ---- State (the names of the compositing records).
    int kind = -1;
    uint32_t parentId = 0;
    uint32_t layerId = 0;
    QPointer<Layer> previousLayer;
    QPointer<Layer> currentLayer;
    LevelSet levels;
    std::vector<cEffectNodeSG::ptr_t> effects[3];
    RectRegion effectMargin;
    ChannelRegions pending;
    uint32_t contentChanged = 0;
    uint32_t blendChanged = 0;
    uint32_t dissolveChanged = 0;
    bool displayed = true;
    bool effectsHidden = false;
    PlanePyramid maskPyramid;
    IRect maskRect;
    PlanePyramid vectorMaskPyramid;
    IRect vectorMaskRect;
    PlanePyramid sourcePyramid;
    IRect sourceRect;
    uint32_t channels = 0;
    bool hasMask = false;
    bool hasVectorMask = false;
    LayerCombiner::ptr_t combiner;
    LayerCombinerFilter::ptr_t blendIf;
};

} // namespace Orvex::Document::Detail
