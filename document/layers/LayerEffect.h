#pragma once
// The layer effects as the layer model and the compositor see them: shared Scriptable objects
// that report their kind (0 drop shadow and outer glow, drawn behind the layer; 1 colour
// overlay, inner shadow, satin, inner glow and colour stroke, drawn on it; 2 the emboss family,
// drawn above it), their type and drawing rank, their blend options, which layer pixels they
// read and how far a layer change spreads through them. The effects themselves, their engines
// and panels derive from this class and fill in the rendering; this base renders nothing.
//
// Threads: GUI thread for changes (on detached copies); Apply, GetSourceRect,
// AddAffectedRegion and the queries run on the compositing worker over shared, unchanging
// objects.

#include "document/compositing/LayerCombiner.h"
#include "document/compositing/LayerCombinerFilter.h"
#include "document/core/BufferMgr.h"
#include "document/core/Scriptable.h"
#include "storage/ChannelRegions.h"
#include "storage/PixelPlane.h"

#include <atomic>

namespace Orvex::Document {

class LayerEffect : public Scriptable
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<LayerEffect>;

    // Types.
    enum Type : int {
        TypeEmboss = 0,
        TypeColorOverlay = 1,
        TypeDropShadow = 2,
        TypeInnerShadow = 3,
        TypeSatin = 4,
        TypeOuterGlow = 5,
        TypeInnerGlow = 6,
        TypeColorStroke = 7,
        TypeBevel = 8,
        TypeScarf = 9,
    };

    LayerEffect() = default;
    LayerEffect(const LayerEffect& other) : Scriptable(other), disabled_(other.disabled_) {}
    ~LayerEffect() override;

    LayerEffect* Clone() const override = 0;
    // The kind (0, 1 or 2).
    virtual int GetEffectKind() const = 0;
    virtual int GetEffectType() const = 0;
    // The stroke position (0 inner, 1 centre, 2 outer), the style of the emboss family, 3 else.
    virtual int GetPosition() const;
    virtual bool IsKnockedOut() const;
    // Same class and equal parameters, Disabled aside; the base knows no parameters and answers
    // true.
    virtual bool IsEqual(const Scriptable& other) const;
    // The pixel sizes multiplied by factor (rounded half away from zero) and clamped per effect.
    virtual void ScaleParams(float factor) = 0;
    // The effect's blend options; the second only for the emboss family.
    virtual LayerCombiner::ptr_t GetCombiner() const = 0;
    // Where the record holds its blend options, for holders that replace them.
    virtual LayerCombiner::ptr_t* GetCombinerRef() = 0;
    virtual LayerCombiner::ptr_t GetSecondCombiner() const;
    // Adds under channels, within bounds, what the effect redraws when the layer changes over
    // the regions' union.
    virtual void AddAffectedRegion(const IRect& bounds, uint32_t channels, DataStorage::ChannelRegions& regions) const;
    // The layer rectangle whose pixels the effect reads to render an output rectangle at a scale.
    virtual IRect GetSourceRect(const IRect& rect, float scale) const;
    // Renders the output over the regions into the level plane and widens bounds by what it drew;
    // the kernels take their scratch planes and blocks from the render's owner.
    virtual void Apply(const DataStorage::ChannelRegions& regions, const DataStorage::DataChannel& inputAlpha,
                       float scale, DataStorage::PixelPlane& output, IRect& bounds, const std::atomic<int>& cancel,
                       BufferMgr& buffers) const;

    // The "Disabled" setting: a disabled effect draws nothing.
    bool IsDisabled() const { return disabled_; }
    void SetDisabled(bool on) { disabled_ = on; }

private:
    bool disabled_ = false;
};

// The rank of a type in the drawing order of a layer's effects (lower first): 0 -> 12, 1 -> 5,
// 2 -> 1, 3 -> 8, 4 -> 6, 5 -> 2, 6 -> 7, 7 -> 9, 8 -> 11, 9 -> 10, 10 -> 4, 11 -> 3, others -1.
int effectTypeOrder(int type);
// Whether a layer may carry several effects of the type (1, 2, 3, 7 and 10).
bool isMultiInstanceEffectType(int type);

} // namespace Orvex::Document
