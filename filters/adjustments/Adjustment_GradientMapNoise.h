#pragma once
// Noise gradient map: every pixel takes the colour of a seeded noise gradient (1024 colours in
// RGB, HSB or Lab, each channel within its range) at its luminance, optionally dithered, and
// optionally a noise opacity that multiplies its transparency. Grey, RGB, CMYK and Lab planes.

#include "document/layers/Adjustment.h"

namespace Orvex::Document {

// The parameter block, as the adjustment stores it and hands it to its rendering.
struct GradientMapNoiseParams
{
    int colorModel = 0; // 0 RGB, 1 HSB, 2 Lab
    int seed = 0;
    float minimum[3] = {0, 0, 0};
    float maximum[3] = {1, 1, 1};
    float roughness = 50; // 0..100
    bool useTransparency = false;
    bool dithering = false;
    // All eleven values exactly equal.
    bool operator==(const GradientMapNoiseParams& o) const;
    bool operator!=(const GradientMapNoiseParams& o) const { return !(*this == o); }
};

class Adjustment_GradientMapNoise : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "GradientMapNoise")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/GradientMapNoise")

public:
    using sParams = GradientMapNoiseParams;

    Adjustment_GradientMapNoise() = default;
    Adjustment_GradientMapNoise(const Adjustment_GradientMapNoise& o) : Adjustment(o), params(o.params) {}

    Adjustment_GradientMapNoise* Clone() const override { return new Adjustment_GradientMapNoise(*this); }
    int GetAdjustmentType() const override { return 12; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool UsesTransparency() const override { return true; }
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    // The eleven values directly in one group.
    static void readParams(sParams& params, const SettingsGroupRO& group);
    static void writeParams(const sParams& params, SettingsGroupRW& group);
    void ResetParams() { params = sParams(); }

    sParams params;
};

} // namespace Orvex::Document
