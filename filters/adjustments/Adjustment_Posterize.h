#pragma once
// Posterize: each colour channel of the plane's model (a and b of Lab too) falls into `levels`
// equal input bands, band k giving output k / (levels - 1). An input on a band boundary stays in
// the lower band; transparency and masks are never changed. Fewer than two levels leave the
// plane alone (no band width can be formed).

#include "document/layers/Adjustment.h"

namespace Orvex::Document {

class Adjustment_Posterize : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "Posterize")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/Posterize")

public:
    Adjustment_Posterize() = default;
    Adjustment_Posterize(const Adjustment_Posterize& other)
        : Adjustment(other), levels(other.levels), secondValue(other.secondValue)
    {
    }

    Adjustment_Posterize* Clone() const override { return new Adjustment_Posterize(*this); }
    int GetAdjustmentType() const override { return 8; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    static int32_t readLevels(const SettingsGroupRO& group);
    static void writeLevels(int32_t levels, SettingsGroupRW& group);
    void ResetParams() { levels = 4; }

    // The output of one sample normalised to 0..1 (what every sample type stores, scaled).
    static float posterized(float x, int32_t levels);

    int32_t levels = 4;
    int32_t secondValue = 2; // stored beside the levels; no panel sets it
};

} // namespace Orvex::Document
