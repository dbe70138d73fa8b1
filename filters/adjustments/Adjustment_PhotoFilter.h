#pragma once
// Photo filter: each pixel's XYZ is multiplied by a blend (the density) of white and the filter
// colour's white-relative XYZ, one of twenty preset filters or a colour of one's own; optionally
// each pixel keeps its luma (RGB, CMYK) or lightness (Lab). RGB and Lab are filtered as they are,
// CMYK on its inks when luminosity is kept, and otherwise handed to it as RGB. The pixel work is
// the panels' photo filter routine (panels/PhotoFilterProcessing.h).

#include "document/layers/Adjustment.h"
#include "filters/adjustments/panels/PhotoFilterProcessing.h"

namespace Orvex::Document {

class Adjustment_PhotoFilter : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "PhotoFilter")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/PhotoFilter")

public:
    using sParams = PhotoFilterParams;

    Adjustment_PhotoFilter() = default;
    Adjustment_PhotoFilter(const Adjustment_PhotoFilter& o) : Adjustment(o), params(o.params) {}

    Adjustment_PhotoFilter* Clone() const override { return new Adjustment_PhotoFilter(*this); }
    int GetAdjustmentType() const override { return 10; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    void RequestFormat(uint32_t& channels, int& type, DataStorage::ProfilePtr& profile) const override;
    void ResetParams() { params = sParams(); }

    sParams params;
};

} // namespace Orvex::Document
