#pragma once
// Black and white: RGB pixels become grey through a mixer of six weights over the hue circle
// (grey = min + (max - min) x the weight at the pixel's hue, interpolated between sectors), with
// an optional tint: the grey value becomes the lightness of an HSL colour of the tint's Hue and
// Saturation. It works in RGB: other colour models are handed to it converted.

#include "document/layers/Adjustment.h"

namespace Orvex::Document {

class Adjustment_BlackAndWhite : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "Black && White")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/BlackAndWhite")

public:
    struct sParams
    {
        // Stored order: red, green, blue, cyan, magenta, yellow.
        float weights[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        float hue = 0;        // "Hue": fraction of a turn
        float saturation = 0; // "Saturation": the tint is on above 1e-6
        float coloration = 0; // "Coloration": kept with the values, read by no formula
        static bool equals(const sParams& a, const sParams& b);
        bool operator==(const sParams& o) const { return equals(*this, o); }
        bool operator!=(const sParams& o) const { return !equals(*this, o); }
    };

    Adjustment_BlackAndWhite() = default;
    Adjustment_BlackAndWhite(const Adjustment_BlackAndWhite& other);

    Adjustment_BlackAndWhite* Clone() const override;
    int GetAdjustmentType() const override { return 9; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    static void readParams(sParams& params, const SettingsGroupRO& group);
    static void writeParams(const sParams& params, SettingsGroupRW& group);
    // Red, green and blue (with transparency when present) and no profile unless already RGB.
    void RequestFormat(uint32_t& channels, int& type, DataStorage::ProfilePtr& profile) const override;
    void ResetParams() { params = sParams(); }

    sParams params;
};

// The parameter record under the name the panel and its presets use.
using BlackAndWhiteParams = Adjustment_BlackAndWhite::sParams;

} // namespace Orvex::Document
