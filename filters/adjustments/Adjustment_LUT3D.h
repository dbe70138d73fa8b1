#pragma once
// 3D LUT: red, green and blue through a table of the LUT library named by the adjustment (three
// curves, then a 3D grid, tetrahedral or trilinear). The first apply takes the table from the
// library, which reads its file once and shares it; later applies keep that table. With no table,
// or one with nothing to apply, the colours stay as they are. Other colour models are handed to
// it as RGB.

#include "document/layers/Adjustment.h"
#include "filters/adjustments/lut/LutTable.h"

#include <QMutex>

namespace Orvex::Document {

class Adjustment_LUT3D : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "3D LUT")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/LUT3D")

public:
    Adjustment_LUT3D() = default;
    Adjustment_LUT3D(const Adjustment_LUT3D& other);

    Adjustment_LUT3D* Clone() const override { return new Adjustment_LUT3D(*this); }
    int GetAdjustmentType() const override { return 14; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    void RequestFormat(uint32_t& channels, int& type, DataStorage::ProfilePtr& profile) const override;

    // The table applied: the one params hold, else the library's entry of their name (kept from
    // then on); null when neither has data.
    std::shared_ptr<const cLUT_1D3_3D> table() const;
    // New parameters; the table taken from the library for the old ones is dropped.
    void setParams(const LutParams& p);

    // name and trilinear are the adjustment's own; a table set here is applied as it is.
    LutParams params;

private:
    std::shared_ptr<const cLUT_1D3_3D> snapshot(bool& trilinear) const;

    mutable QMutex m_lock;
    mutable std::shared_ptr<const cLUT_1D3_3D> m_held;
};

} // namespace Orvex::Document
