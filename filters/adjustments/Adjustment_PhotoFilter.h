#pragma once
// Photo filter: each pixel's XYZ is multiplied by a blend (the density) of white and the filter
// colour's white-relative XYZ, one of twenty preset filters or a colour of one's own; optionally
// each pixel keeps its luma (RGB, CMYK) or lightness (Lab). RGB and Lab are filtered as they are,
// CMYK on its inks when luminosity is kept, and otherwise handed to it as RGB.

#include "document/layers/Adjustment.h"

#include <QColor>

namespace Orvex::Document {

class Adjustment_PhotoFilter : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "PhotoFilter")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/PhotoFilter")

public:
    struct sParams
    {
        int density = 50; // percent
        QColor color{128, 128, 128};
        bool isFilter = true; // the preset filterType rather than color
        int filterType = 0;   // 0..19
        bool preserveLuminosity = false;

        bool operator==(const sParams& o) const
        {
            return density == o.density && color == o.color && isFilter == o.isFilter &&
                   filterType == o.filterType && preserveLuminosity == o.preserveLuminosity;
        }
    };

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

    // One pixel in sample units of full scale F: RGB, L*a*b* or CMYK inks (in place).
    void mapRgb(float px[3], float F) const;
    void mapLab(float px[3], float F) const;
    void mapInks(float px[4], float F) const;

    sParams params;
};

} // namespace Orvex::Document
