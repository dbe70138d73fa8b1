#pragma once
// ParamsPreset: a preset holding one parameter record of an adjustment, written and read by the
// adjustment's own functions for a settings group. A preset reads into a fresh record, so keys
// missing from a file keep the defaults; it is the default one when it equals a fresh record.

#include "document_ui/presets/Presets.h"

namespace Orvex::Document {

template <class ParamsT, void (*Write)(const ParamsT&, SettingsGroupRW&),
          void (*Read)(ParamsT&, const SettingsGroupRO&)>
struct ParamsPreset : public Presets::Preset
{
    ParamsT params;
    void save(SettingsGroupRW& group) const override { Write(params, group); }
    void load(const SettingsGroupRO& group) override
    {
        params = ParamsT();
        Read(params, group);
    }
    bool isDefault() const override { return params == ParamsT(); }
    bool isEqual(const Presets::Preset* other) const override
    {
        const auto* o = dynamic_cast<const ParamsPreset*>(other);
        return o && o->params == params;
    }
};

} // namespace Orvex::Document
