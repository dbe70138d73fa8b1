#pragma once
// LayerCombiner: the blend options of a layer or of a layer effect: blend mode, opacity, fill
// opacity and the combine function the mode selects (kept in step with the mode by every
// operation that changes it). Shared by reference count between layer copies; GUI thread for the
// setters; Combine runs on the job that composites (the scene graph's worker) and only reads.
//
// Settings: the child group "Combiner" with "Mode" (the mode's name without blanks, empty for an
// id outside the table), "OpacityCoeff" and "FillOpacity". Loading an unknown mode gives
// "Normal"; a value that is not a finite number loads as 1.

#include "document/compositing/BlendModes.h"
#include "document/core/Scriptable.h"

namespace Orvex::Document {

class LayerCombiner : public Scriptable
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<LayerCombiner>;
    using PixelPlane = DataStorage::PixelPlane;
    using DataChannel = DataStorage::DataChannel;

    LayerCombiner();
    LayerCombiner(const LayerCombiner& other);
    ~LayerCombiner() override;

    LayerCombiner* Clone() const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    // Composites the layer over the destination (also the backdrop) with the combiner's function
    // at (withOwnOpacity ? opacity : 1) × factor; nothing for Pass Through or a zero product. A
    // destination without transparency counts as an opaque backdrop.
    virtual void Combine(PixelPlane& destination, const RectRegion& area, const uint32_t* channels,
                         const PixelPlane& layer, const DataChannel& layerAlpha, const IPoint* layerOffset,
                         bool alphaFollowsOffset, ScratchPlaneCache* cache, float factor, bool withOwnOpacity) const;
    // The same with the backdrop read from `backdrop` (at the destination's origin, of its size
    // and channels) instead of the destination, which receives the result inside the area: one
    // pass where a copy of the backdrop and then Combine would write every tile twice. False,
    // with nothing written, when the product of the opacities is zero (the caller copies then).
    bool CombineOver(PixelPlane& destination, const PixelPlane& backdrop, const RectRegion& area,
                     const uint32_t* channels, const PixelPlane& layer, const DataChannel& layerAlpha,
                     const IPoint* layerOffset, bool alphaFollowsOffset, ScratchPlaneCache* cache, float factor,
                     bool withOwnOpacity) const;

    int GetMode() const { return mode_; }
    float GetOpacity() const { return opacity_; }
    float GetFillOpacity() const { return fillOpacity_; }
    CombineFunction GetFunction() const { return function_; }

    void SetMode(int id);
    // Limited to 0..1 (a NaN is kept as it is).
    void SetOpacity(float value);
    void SetFillOpacity(float value);
    bool Equals(const LayerCombiner& other) const;

    // Null for Pass Through, CmbFn_Normal for every id without a function of its own.
    static CombineFunction GetCombineFunction(int id);
    // The cached scratch plane "<base>_Float" / "_16bit" / "_8bit" with exactly the channels of
    // mask, resized as asked (contents not kept); owned by the cache.
    static PixelPlane* GetTypedPlane(ScratchPlaneCache& cache, const QString& baseName, int channelType,
                                     const ISize& size, unsigned mask, bool exactSize);

private:
    float opacity_ = 1.0f;
    float fillOpacity_ = 1.0f;
    int mode_ = ModeNormal;
    CombineFunction function_;
};

} // namespace Orvex::Document
