#pragma once
// RecordPanel: the adjustment panels whose parameters are one record, kept in the member
// `params` of the adjustment and in the `params` of one preset class: the record, the panel's
// preset list (Derived::presetsList), the defaults, presets and pushes of the panel base over it.
// Derived declares the signal DefferedUpdate and shows the record in showParams.

#include "filters/adjustments/panels/AdjustmentPanel.h"

namespace Orvex::Document {

template <class Derived, class AdjustmentT, class PresetT>
class RecordPanel : public AdjustmentPanel
{
public:
    using Params = decltype(PresetT::params);
    using sPreset = PresetT;

    explicit RecordPanel(AdjustLayer* layer) : AdjustmentPanel(layer) {}
    ~RecordPanel() override
    {
        if (Presets* list = Derived::presetsList())
            list->SaveIfChanged();
    }

    const Params& params() const { return params_; }

protected:
    // The layer's own record, and the name of the preset equal to it selected.
    void takeLayerParams()
    {
        if (const auto* own = qobject_cast<const AdjustmentT*>(layerAdjustment()))
            params_ = own->params;
        selectMatchingPreset<PresetT>(Derived::presetsList(), params_);
    }
    // After a control changed the record.
    void changed()
    {
        SetCustomPreset();
        emitUpdate();
    }

    Presets* panelPresets() const override { return Derived::presetsList(); }
    bool paramsAtDefaults() const override { return params_ == Params(); }
    void resetParams() override { params_ = Params(); }
    void takePreset(const QString& key) override
    {
        params_ = presetParams<PresetT>(Derived::presetsList(), key, Params());
    }
    Presets::Preset::ptr_t presetOfParams() const override { return presetOf<PresetT>(params_); }
    void pushRecord() override { pushParams(params_, &AdjustmentT::params); }
    void emitUpdate() override { emit static_cast<Derived*>(this)->DefferedUpdate(); }

    Params params_;
};

} // namespace Orvex::Document
