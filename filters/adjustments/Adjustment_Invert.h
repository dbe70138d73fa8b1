#pragma once
// Invert: every sample of the colour channels becomes its complement (255 - v, 65535 - v, 1 - v,
// floats unclamped). An update that names one channel alone (a layer mask, the transparency)
// inverts that channel instead. No parameters; other channels keep what they held.

#include "document/layers/Adjustment.h"

namespace Orvex::Document {

class Adjustment_Invert : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "Invert")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/Invert")

public:
    Adjustment_Invert() = default;
    Adjustment_Invert(const Adjustment_Invert& other) : Adjustment(other) {}

    Adjustment_Invert* Clone() const override { return new Adjustment_Invert(*this); }
    int GetAdjustmentType() const override { return 6; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
};

} // namespace Orvex::Document
