#pragma once
// The layer effects as the layer model and the compositor see them: shared Scriptable objects
// that report their group (0 drop shadow and outer glow, drawn behind the layer; 1 colour
// overlay, inner shadow, satin, inner glow and colour stroke, drawn on it; 2 the emboss family,
// drawn above it), their type and stacking rank, their blend options, and how far their output
// reaches. The effects themselves, their engines and panels derive from this class and fill in
// the rendering; this base renders nothing and has no blend options, so an effect that does not
// override GetCombiner never counts as active.
//
// Threads: GUI thread for changes (on detached copies); Render, GetAffectedRect and the queries
// run on the compositing worker over shared, unchanging objects.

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
    // The group (0, 1 or 2).
    virtual int GetKind() const = 0;
    int GetGroup() const { return GetKind(); }
    // The effect's type; -1 for an effect without one (it sorts first).
    virtual int GetType() const;
    // The stroke position (0 inner, 1 centre, 2 outer), the style of the emboss family, 3 else.
    virtual int GetPosition() const;
    virtual bool IsKnockedOut() const;
    // Same type and equal parameters; the base knows no parameters and answers false.
    virtual bool SameParameters(const LayerEffect& other) const;
    // The effect's blend options; the second only for the emboss family.
    virtual LayerCombiner::ptr_t GetCombiner() const;
    virtual LayerCombiner::ptr_t GetSecondCombiner() const;
    // Grows the regions by what the output can change, within bounds.
    virtual void ExpandRegions(const IRect& bounds, uint32_t channels, DataStorage::ChannelRegions& regions) const;
    // The rectangle the output covers for an input rectangle at a scale.
    virtual IRect GetAffectedRect(const IRect& rect, float scale) const;
    // Renders the output over the regions into the level plane and widens bounds by what it drew;
    // the kernels take their scratch planes and blocks from the render's owner.
    virtual void Render(const DataStorage::ChannelRegions& regions, const DataStorage::DataChannel& inputAlpha,
                        float scale, DataStorage::PixelPlane& output, IRect& bounds, const std::atomic<int>& cancel,
                        BufferMgr& buffers) const;

    // The "Disabled" setting: a disabled effect draws nothing.
    bool IsDisabled() const { return disabled_; }
    void SetDisabled(bool on) { disabled_ = on; }

    // The rank of a type in the drawing order of its list (lower first): 0 -> 12, 1 -> 5, 2 -> 1,
    // 3 -> 8, 4 -> 6, 5 -> 2, 6 -> 7, 7 -> 9, 8 -> 11, 9 -> 10, 10 -> 4, 11 -> 3, others -1.
    static int StackingRank(int type);

private:
    bool disabled_ = false;
};

} // namespace Orvex::Document
