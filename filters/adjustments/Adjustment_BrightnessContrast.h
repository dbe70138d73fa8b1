#pragma once
// Brightness and contrast: every colour sample x becomes gain x + offset, that is
// f (k (x - m) + m) with m the middle of the sample range, the contrast factor k = C/200 + 1 and
// the brightness factor f = B/200 + 1 (a positive brightness counts double). 8- and 16-bit
// samples use the gain and offset scaled by 2000 as integers, truncating; CMYK inverts the
// offset so that light changes as in RGB; Lab changes only L. Other sample types are left alone.

#include "document/layers/Adjustment.h"

namespace Orvex::Document {

class Adjustment_BrightnessContrast : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "Brightness/Contrast")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/BrightnessContrast")

public:
    Adjustment_BrightnessContrast() = default;
    Adjustment_BrightnessContrast(const Adjustment_BrightnessContrast& other);

    Adjustment_BrightnessContrast* Clone() const override;
    int GetAdjustmentType() const override { return 2; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    // The pair directly in a group (the panel's presets), 0 for a missing key.
    static void readParams(double& brightness, double& contrast, const SettingsGroupRO& group);
    static void writeParams(double brightness, double contrast, SettingsGroupRW& group);
    void ResetParams() { brightness = contrast = 0; }

    // The gain and offset of (B, C) for a sample range middle m and top M; CMYK when cmyk.
    static void gainOffset(double brightness, double contrast, float middle, float top, bool cmyk, float& gain,
                           float& offset);

    double brightness = 0;
    double contrast = 0;
};

} // namespace Orvex::Document
