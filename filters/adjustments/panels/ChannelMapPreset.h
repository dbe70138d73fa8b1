#pragma once
// The preset of the levels and curves panels: a per-channel map with the colour-space code of
// the document it was taken in ("ColorSpace", 0 for a preset without entries), stored through
// the adjustment's own map writer and reader (the map is read only for a code other than 0).
// Default when every entry is the identity; equal when the maps are (the code is not compared).

#include "document_ui/presets/Presets.h"
#include "filters/adjustments/detail/ComposedTables.h"
#include "filters/adjustments/detail/SettingsValues.h"
#include "filters/adjustments/panels/NormalizeChannelMap.h"
#include "foundation/SettingsGroup.h"

namespace Orvex::Document {

template <class AdjustmentT>
struct ChannelMapPreset : public Presets::Preset
{
    using ChannelMap = typename AdjustmentT::ChannelMap;

    int ColorSpace = 0;
    ChannelMap map;

    void save(SettingsGroupRW& group) const override
    {
        group.setValue(QStringLiteral("ColorSpace"), ColorSpace);
        AdjustmentT::writeChannelMap(map, group);
    }
    // From an empty map: the writer leaves out identity channels, and a preset replaced on
    // import must not keep its own channels there.
    void load(const SettingsGroupRO& group) override
    {
        map.clear();
        ColorSpace = detail::readInt(group, QStringLiteral("ColorSpace"), 0);
        if (ColorSpace != 0)
            AdjustmentT::readChannelMap(map, group);
    }
    bool isDefault() const override
    {
        for (const auto& entry : map)
            if (!entry.second.isIdentity())
                return false;
        return true;
    }
    bool isEqual(const Presets::Preset* other) const override
    {
        const auto* o = dynamic_cast<const ChannelMapPreset*>(other);
        return o && detail::channelMapsEqual(map, o->map);
    }

    // A panel's map as a preset: normalised for the document's channels, identities dropped,
    // the colour-space code kept when entries remain.
    static Presets::Preset::ptr_t of(ChannelMap m, uint32_t channels, int colorSpace)
    {
        NormalizeChannelMap(m, channels);
        DropIdentityEntries(m);
        auto* made = new ChannelMapPreset();
        made->map = m;
        if (!made->map.empty())
            made->ColorSpace = colorSpace;
        return Presets::Preset::ptr_t(made);
    }
    static bool fits(const Presets::Preset* preset, int colorSpace)
    {
        const auto* p = dynamic_cast<const ChannelMapPreset*>(preset);
        return p && p->ColorSpace == colorSpace;
    }
};

} // namespace Orvex::Document
