#pragma once
// Exposure: every grey or RGB sample is scaled by e^(0.31 exposition), passed through a shadow
// offset curve (a parabola joining a straight line shifted by the offset), clamped, raised to
// 1 / gamma and clamped again; 8- and 16-bit results truncated. Other models work as RGB. The
// pixel work is the panels' exposure renderer (panels/ExposureProcessing.h). The three reference
// colours belong to the panel and are only carried.

#include "document/layers/Adjustment.h"

#include <QColor>

namespace Orvex::Document {

class Adjustment_Exposure : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "Exposure")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/Exposure")

public:
    Adjustment_Exposure() = default;
    Adjustment_Exposure(const Adjustment_Exposure& other);

    Adjustment_Exposure* Clone() const override { return new Adjustment_Exposure(*this); }
    int GetAdjustmentType() const override { return 15; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    void RequestFormat(uint32_t& channels, int& type, DataStorage::ProfilePtr& profile) const override;
    void ResetParams();

    float exposition = 0, offset = 0, gamma = 1;
    QColor black{0, 0, 0}, grey{128, 128, 128}, white{255, 255, 255};
};

} // namespace Orvex::Document
