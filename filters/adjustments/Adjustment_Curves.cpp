/*
 * Applies tone curves through lookup tables that outlive a single call. Apply fetches the cache
 * from the holder and dispatches on the destination's sample type; applyTyped works out which
 * curve reaches which channel, rebuilds the tables if the cache no longer matches, and runs them
 * over the regions. The identity and equality tests on sCurve decide which tables do any work and
 * when two adjustments count as the same.
 */
#include "filters/adjustments/Adjustment_Curves.h"

#include "filters/adjustments/curves/CurvesLUT.h"
#include "filters/adjustments/curves/CurvesPrecalc.h"
#include "filters/adjustments/curves/CurvesProcessing.h"
#include "filters/adjustments/detail/ApplyProgress.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "filters/adjustments/detail/ComposedTables.h"
#include "filters/adjustments/detail/TableSetApply.h"
#include "filters/adjustments/detail/TableSets.h"
#include "processing/ProcessingRunner.h"
#include "storage/ChannelId.h"

#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

// The bound is included; a NaN is near nothing, so a curve holding one does not equal itself.
bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

} // namespace

// Recognises only the plain forms: no values in value mode, or fewer than two points, or exactly
// (0,0) then (1,1), in spline mode. Three points on the diagonal, or values that happen to form a
// straight ramp, still count as a change.
bool Adjustment_Curves::sCurve::isIdentity() const
{
    if (!splineMode)
        return values.empty();
    if (points.size() < 2)
        return true;
    return points.size() == 2 && std::fabs(points[0].x) <= 1e-6f && std::fabs(points[0].y) <= 1e-6f &&
           Orvex::Detail::pointsWithin(points[1], sPoint{1, 1}, 1e-6f);
}

// Both lists are compared in either mode, so two spline curves with the same points but different
// leftover values are unequal.
bool Adjustment_Curves::sCurve::equals(const sCurve& o) const
{
    if (splineMode != o.splineMode || points.size() != o.points.size() || values.size() != o.values.size())
        return false;
    for (size_t i = 0; i < points.size(); ++i)
        if (!near(points[i].x, o.points[i].x) || !near(points[i].y, o.points[i].y))
            return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (!near(values[i], o.values[i]))
            return false;
    return true;
}

template <typename T>
std::vector<T> Adjustment_Curves::table(const sCurve& curve, int size)
{
    CurvesLUT<T> lut(curve);
    lut.fill(size);
    // A member of a local is not moved implicitly on return; without std::move the whole table
    // would be copied.
    return std::move(lut.table);
}

template <typename T>
T Adjustment_Curves::lookup(const std::vector<T>& table, T x)
{
    return CurvesLUT<T>::lookup(table, x);
}

bool Adjustment_Curves::IsValidForColorModel(int model) const
{
    return detail::channelMapFits(channels, model);
}

bool Adjustment_Curves::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_Curves*>(&other);
    return o && detail::channelMapsEqual(channels, o->channels);
}

template <typename T>
void Adjustment_Curves::applyTyped(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                   ProgressData* progress, sPrecalcParams& cache) const
{
    const unsigned colours = source.channelMask(0x1FFEu);
    const ChannelMap curves = detail::reachedChannels(channels, colours);
    // The tables are read back below as CurvesLUT<T>, so ones built for another sample type must
    // not be reused. A different set of source colour channels or changed curves also forces a
    // rebuild: an 8-bit apply followed by a 16-bit one with the same holder builds twice.
    if (cache.sampleType != detail::sampleCode<T>() || cache.colours != colours || cache.differsFrom(curves)) {
        CurvesLUT<T>::build(cache.tables, curves, 0);
        cache.sampleType = detail::sampleCode<T>();
        cache.colours = colours;
    }
    detail::applyTableSet<CurvesProcessing<T>, CurvesLUT<T>>(
        destination, source, regions, cache.tables,
        [](const CurvesLUT_Base& lut) { return !lut.curve.isIdentity(); }, progress);
}

void Adjustment_Curves::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                              ProgressData* progress, PrecalcHolder& holder) const
{
    const RefPtr<sPrecalcParams> cache = holder.get<sPrecalcParams>(QStringLiteral("Curves"), true);
    // Named so that it lasts until Apply returns; an unnamed temporary would end at once.
    const detail::ProgressLevel level(progress);
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        applyTyped<decltype(sample)>(destination, source, regions, progress, *cache);
    });
}

// The template bodies are in this .cpp, so other sources can link only to the types instantiated
// here; a new sample type needs its own pair of lines.
template std::vector<uint8_t> Adjustment_Curves::table<uint8_t>(const sCurve&, int);
template std::vector<uint16_t> Adjustment_Curves::table<uint16_t>(const sCurve&, int);
template std::vector<float> Adjustment_Curves::table<float>(const sCurve&, int);
template uint8_t Adjustment_Curves::lookup<uint8_t>(const std::vector<uint8_t>&, uint8_t);
template uint16_t Adjustment_Curves::lookup<uint16_t>(const std::vector<uint16_t>&, uint16_t);
template float Adjustment_Curves::lookup<float>(const std::vector<float>&, float);

} // namespace Orvex::Document

namespace Orvex::Detail {

bool pointsWithin(const Document::Adjustment_Curves::sCurve::sPoint& a,
                  const Document::Adjustment_Curves::sCurve::sPoint& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

} // namespace Orvex::Detail
