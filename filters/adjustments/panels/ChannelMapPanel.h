#pragma once
// ChannelMapPanel: the levels and curves panels, whose parameters are a map of per-channel
// entries kept in the adjustment's `channels`: the map, the panel's preset list
// (Derived::presetsList) and the panel base's hooks over it. A preset keeps the colour space it
// was taken in and fits only documents of that space. Derived declares DefferedUpdate and shows
// and pushes the map.

#include "filters/adjustments/panels/AdjustmentPanel.h"
#include "filters/adjustments/panels/ChannelMapPreset.h"

namespace Orvex::Document {

template <class Derived, class AdjustmentT>
class ChannelMapPanel : public AdjustmentPanel
{
public:
    using ChannelMap = typename AdjustmentT::ChannelMap;
    using sPreset = ChannelMapPreset<AdjustmentT>;

    explicit ChannelMapPanel(AdjustLayer* layer) : AdjustmentPanel(layer) {}
    ~ChannelMapPanel() override
    {
        if (Presets* list = Derived::presetsList())
            list->SaveIfChanged();
    }

    const ChannelMap& params() const { return map_; }

protected:
    // Selects the name of the preset equal to the map ("Default", a stored one or "Custom").
    void selectMatchingMap()
    {
        Presets* list = Derived::presetsList();
        if (!list || !presetsUI())
            return;
        sPreset probe;
        probe.map = map_;
        selectPreset(list, list->FindPresetName(&probe));
    }
    Presets* panelPresets() const override { return Derived::presetsList(); }
    bool paramsAtDefaults() const override { return map_.empty(); }
    void resetParams() override { map_.clear(); }
    void takePreset(const QString& key) override
    {
        map_.clear();
        if (key != QLatin1String("Default"))
            if (Presets* list = Derived::presetsList())
                if (const auto* preset = dynamic_cast<const sPreset*>(list->find(key).get()))
                    map_ = preset->map;
    }
    Presets::Preset::ptr_t presetOfParams() const override
    {
        return sPreset::of(map_, documentChannels(), colorSpaceCode(documentChannels()));
    }
    bool presetFits(const Presets::Preset* preset) const override
    {
        return sPreset::fits(preset, colorSpaceCode(documentChannels()));
    }
    void emitUpdate() override { emit static_cast<Derived*>(this)->DefferedUpdate(); }

    ChannelMap map_;
};

} // namespace Orvex::Document
