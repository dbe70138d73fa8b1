#pragma once
// Selective colour: the cyan, magenta, yellow and black of nine colour ranges (reds, yellows,
// greens, cyans, blues, magentas, whites, neutrals, blacks) change separately. Every pixel
// belongs to each range to a degree from its colour, and a range acts in proportion to it, in
// relative mode (scaled by the room the pixel has) or absolute mode. RGB and CMYK planes of every
// sample type; Lab is handed to it as RGB.

#include "document/layers/Adjustment.h"

#include <array>

namespace Orvex::Document {

class Adjustment_SelectiveColor : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "SelectiveColor")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/SelectiveColor")

public:
    enum Range { Reds, Yellows, Greens, Cyans, Blues, Magentas, Whites, Neutrals, Blacks, RangeCount };
    enum Ink { Cyan, Magenta, Yellow, Black, InkCount };

    struct sParams
    {
        // Per range, the shifts of cyan, magenta, yellow and black as fractions -1..1.
        std::array<float, RangeCount * InkCount> ranges{};
        bool relative = true;

        float* range(int i) { return ranges.data() + 4 * i; }
        bool operator==(const sParams& o) const { return relative == o.relative && ranges == o.ranges; }
    };

    Adjustment_SelectiveColor() = default;
    Adjustment_SelectiveColor(const Adjustment_SelectiveColor& o) : Adjustment(o), params(o.params) {}

    Adjustment_SelectiveColor* Clone() const override { return new Adjustment_SelectiveColor(*this); }
    int GetAdjustmentType() const override { return 13; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    // The whole block directly in a group: "Realtive" and one sub-group per range.
    static void readParams(sParams& params, const SettingsGroupRO& group);
    static void writeParams(const sParams& params, SettingsGroupRW& group);
    void RequestFormat(uint32_t& channels, int& type, DataStorage::ProfilePtr& profile) const override;
    void ResetParams() { params = sParams(); }

    // One pixel in the sample units of a type whose full scale is F (255, 65535 or 1; integer
    // types truncate): three RGB or four CMYK samples, in place.
    void mapRgb(float px[3], float F) const;
    void mapCmyk(float px[4], float F) const;

    sParams params;
};

// The parameter record under the name the panel and its presets use.
using SelectiveColorParams = Adjustment_SelectiveColor::sParams;

} // namespace Orvex::Document
