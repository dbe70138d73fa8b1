#pragma once
// Vibrance and saturation: only the HSV saturation of RGB pixels changes; hue and the largest
// component stay. Vibrance raises dull colours more than strong ones and colours near yellow less
// than those far from it (a negative one lowers weak saturations relatively more); saturation then
// scales along hue-weighted curves. Works on float RGB: other planes are handed to it converted.

#include "document/layers/Adjustment.h"

namespace Orvex::Document {

class Adjustment_VibranceSaturation : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "Vibrance/Saturation")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/VibranceSaturation")

public:
    Adjustment_VibranceSaturation() = default;
    Adjustment_VibranceSaturation(const Adjustment_VibranceSaturation& o)
        : Adjustment(o), vibrance(o.vibrance), saturation(o.saturation)
    {
    }

    Adjustment_VibranceSaturation* Clone() const override { return new Adjustment_VibranceSaturation(*this); }
    int GetAdjustmentType() const override { return 3; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    static void readParams(double& vibrance, double& saturation, const SettingsGroupRO& group);
    static void writeParams(double vibrance, double saturation, SettingsGroupRW& group);
    void RequestFormat(uint32_t& channels, int& type, DataStorage::ProfilePtr& profile) const override;
    void ResetParams() { vibrance = saturation = 0; }

    double vibrance = 0;   // percent, -100..100
    double saturation = 0; // percent, -100..100
};

} // namespace Orvex::Document
