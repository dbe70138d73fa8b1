#pragma once
// Solid gradient map: every pixel takes the colour of a gradient of colour and opacity stops at
// its luminance; with useAlpha the gradient's opacity there multiplies its transparency. The
// smoothness eases the segments. Grey, RGB, CMYK and Lab planes.

#include "algorithms/gradient/GradientData.h"
#include "document/layers/Adjustment.h"

namespace Orvex::Document {

// The parameter block, as the adjustment stores it and hands it to its rendering.
struct GradientMapSolidParams
{
    float smoothness = 100; // 0..100
    bool useAlpha = false;
    DataStorage::GradientData gradient;
    // Exact smoothness (NaN equals nothing), same stops, same gradient smoothness.
    bool operator==(const GradientMapSolidParams& o) const;
    bool operator!=(const GradientMapSolidParams& o) const { return !(*this == o); }
};

class Adjustment_GradientMapSolid : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "GradientMapSolid")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/GradientMapSolid")

public:
    using sParams = GradientMapSolidParams;

    Adjustment_GradientMapSolid() = default;
    Adjustment_GradientMapSolid(const Adjustment_GradientMapSolid& o) : Adjustment(o), params(o.params) {}

    Adjustment_GradientMapSolid* Clone() const override { return new Adjustment_GradientMapSolid(*this); }
    int GetAdjustmentType() const override { return 11; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool UsesTransparency() const override { return true; }
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    // The whole record directly in one group: the switches and the array "gradientsPoints".
    static void readParams(sParams& params, const SettingsGroupRO& group);
    static void writeParams(const sParams& params, SettingsGroupRW& group);
    static void readStops(DataStorage::GradientData& gradient, const SettingsGroupRO& group);
    static void writeStops(const DataStorage::GradientData& gradient, SettingsGroupRW& group);
    void ResetParams() { params = sParams(); }

    sParams params;
};

} // namespace Orvex::Document
