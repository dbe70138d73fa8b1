#pragma once
// Threshold: pixels brighter than a level (a whole percentage of the sample range) become white,
// the others black. RGB pixels are judged by their luminance (299 R + 587 G + 114 B) / 1000 and
// set alike; Lab pixels by L, with a and b made neutral; any other plane sample by sample on the
// named colour channels (or the one channel an update names alone). CMYK works as RGB.

#include "document/layers/Adjustment.h"

namespace Orvex::Document {

class Adjustment_Threshold : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "Threshold")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/Threshold")

public:
    Adjustment_Threshold() = default;
    Adjustment_Threshold(const Adjustment_Threshold& other) : Adjustment(other), threshold(other.threshold) {}

    Adjustment_Threshold* Clone() const override { return new Adjustment_Threshold(*this); }
    int GetAdjustmentType() const override { return 7; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    static void readParams(int32_t& level, const SettingsGroupRO& group);
    static void writeParams(int32_t level, SettingsGroupRW& group);
    void RequestFormat(uint32_t& channels, int& type, DataStorage::ProfilePtr& profile) const override;
    void ResetParams() { threshold = 50; }

    int32_t threshold = 50; // percent
};

} // namespace Orvex::Document
