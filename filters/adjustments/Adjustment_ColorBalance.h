#pragma once
// Colour balance: the shadows, midtones and highlights shift separately along the cyan-red,
// magenta-green and yellow-blue axes (offsets -100..100), optionally keeping luminosity (then
// only the differences between the axes count). RGB and CMYK (on the ink complements) move black
// and white points and bend the midtones; Lab moves a and b by lightness-weighted bumps. The
// pixel work is the panels' colour balance routine (panels/ColorBalanceProcessing.h).

#include "document/layers/Adjustment.h"
#include "filters/adjustments/panels/ColorBalanceProcessing.h"

namespace Orvex::Document {

class Adjustment_ColorBalance : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "ColorBalance")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/ColorBalance")

public:
    using sParams = ColorBalanceParams;

    Adjustment_ColorBalance() = default;
    Adjustment_ColorBalance(const Adjustment_ColorBalance& o) : Adjustment(o), params(o.params) {}

    Adjustment_ColorBalance* Clone() const override { return new Adjustment_ColorBalance(*this); }
    int GetAdjustmentType() const override { return 5; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    void ResetParams() { params = sParams(); }

    sParams params;
};

} // namespace Orvex::Document
