#pragma once
// Curves: per channel a tone curve through control points (a line through two, a natural cubic
// spline through three or more) or a list of sampled values; the composite entry (key 0) follows
// each channel's own curve and also reaches the colour channels of RGB and CMYK planes that have
// no entry. Curves become tables of 256 entries (8-bit) or 4096 (16-bit, float) for point curves,
// of their own length for value curves, read with interpolation. Never inverted for CMYK.

#include "document/layers/Adjustment.h"

#include <map>
#include <vector>

namespace Orvex::Document {

class Adjustment_Curves : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "Curves")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/Curves")

public:
    struct sCurve
    {
        struct sPoint
        {
            float x = 0, y = 0;
        };
        bool splineMode = true;
        std::vector<sPoint> points;
        std::vector<float> values;
        bool isIdentity() const;
        bool equals(const sCurve& other) const;
    };
    using ChannelMap = std::map<int, sCurve>;
    // The tables an apply keeps in its holder under "Curves" (curves/CurvesPrecalc.h).
    struct sPrecalcParams;

    Adjustment_Curves() = default;
    Adjustment_Curves(const Adjustment_Curves& other) : Adjustment(other), channels(other.channels) {}

    Adjustment_Curves* Clone() const override { return new Adjustment_Curves(*this); }
    int GetAdjustmentType() const override { return 1; }
    bool IsValidForColorModel(int model) const override;
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    // The map below "Channels" of a group, one sub-group per non-identity curve named by its
    // channel name; reading adds to the map.
    static void readChannelMap(ChannelMap& map, const SettingsGroupRO& group);
    static void writeChannelMap(const ChannelMap& map, SettingsGroupRW& group);
    void ResetParams() { channels.clear(); }

    // The table of a non-identity curve for a sample type (CurvesLUT); size 0 picks the
    // default length.
    template <typename T>
    static std::vector<T> table(const sCurve& curve, int size = 0);
    template <typename T>
    static T lookup(const std::vector<T>& table, T x);

    ChannelMap channels;

private:
    // The apply for one sample type, with the tables kept in cache: the channels whose tables
    // change samples through CurvesProcessing<T> rectangle by rectangle, the others copied.
    template <typename T>
    void applyTyped(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                    const DataStorage::ChannelRegions& regions, DataStorage::ProgressData* progress,
                    sPrecalcParams& cache) const;
};

} // namespace Orvex::Document

namespace Orvex::Detail {

// Both coordinates within the tolerance, bound included.
bool pointsWithin(const Document::Adjustment_Curves::sCurve::sPoint& a,
                  const Document::Adjustment_Curves::sCurve::sPoint& b, float tolerance);

} // namespace Orvex::Detail
