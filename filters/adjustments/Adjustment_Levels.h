#pragma once
// Levels: per channel an input black and white point, a gamma and an output black and white
// point, all in 0..1; the composite entry (key 0) follows each channel's own mapping. Mappings
// are tables of 256 entries (8-bit) or 2048 (16-bit, float, read with interpolation); CMYK
// samples are mapped as inks, through inverted tables. The composite also reaches the colour
// channels of an RGB or CMYK plane that have no entry of their own, as the panel means it to.

#include "document/layers/Adjustment.h"

#include <map>
#include <vector>

namespace Orvex::Document {

class Adjustment_Levels : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "Levels")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/Levels")

public:
    struct sChannelParams
    {
        float SrcDark = 0, SrcLight = 1, Gamma = 1, DstDark = 0, DstLight = 1;
        bool isIdentity() const;
        bool equals(const sChannelParams& other) const;
        // The mapping of one input in 0..1.
        float map(float v) const;
    };
    using ChannelMap = std::map<int, sChannelParams>;
    // The tables an apply keeps in its holder under "Levels" (levels/LevelsPrecalc.h).
    struct sPrecalcParams;

    Adjustment_Levels() = default;
    Adjustment_Levels(const Adjustment_Levels& other) : Adjustment(other), channels(other.channels) {}

    Adjustment_Levels* Clone() const override { return new Adjustment_Levels(*this); }
    int GetAdjustmentType() const override { return 0; }
    bool IsValidForColorModel(int model) const override;
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    // The map below "Channels" of a group, one sub-group per non-identity channel named by its
    // channel name; reading adds to the map and stops at the first value out of range.
    static void readChannelMap(ChannelMap& map, const SettingsGroupRO& group);
    static void writeChannelMap(const ChannelMap& map, SettingsGroupRW& group);
    void ResetParams() { channels.clear(); }

    // The table of one mapping for a sample type: 256 entries of 8-bit samples, 2048 of 16-bit
    // samples or floats; inverted maps ink values (1 - c of the mapping of 1 - v).
    template <typename T>
    static std::vector<T> table(const sChannelParams& p, bool inverted);
    // A sample looked up in such a table (16-bit and float with interpolation).
    template <typename T>
    static T lookup(const std::vector<T>& table, T x);

    ChannelMap channels;

private:
    // The apply for one sample type, with the tables kept in cache: the channels whose tables
    // change samples through LevelsProcessing<T> rectangle by rectangle, the others copied.
    template <typename T>
    void applyTyped(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                    const DataStorage::ChannelRegions& regions, DataStorage::ProgressData* progress,
                    sPrecalcParams& cache) const;
};

} // namespace Orvex::Document
