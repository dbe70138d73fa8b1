/*
 * Maps each channel through a levels curve, using lookup tables kept in the holder between calls.
 * Apply fetches the cache and picks the sample type; applyTyped rebuilds the tables if they no
 * longer fit the channel map or the plane's colours, then applies the set. The curve itself is
 * sChannelParams::map, on a 0..1 scale.
 */
#include "filters/adjustments/Adjustment_Levels.h"

#include "filters/adjustments/detail/ApplyProgress.h"
#include "filters/adjustments/detail/ComposedTables.h"
#include "filters/adjustments/detail/TableSetApply.h"
#include "filters/adjustments/detail/TableSets.h"
#include "filters/adjustments/levels/LevelsLUT.h"
#include "filters/adjustments/levels/LevelsPrecalc.h"
#include "filters/adjustments/levels/LevelsProcessing.h"
#include "storage/ChannelId.h"

#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

// The tolerance is finer than one 16-bit step, which is about 1.5e-5 on the 0..1 scale.
bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

} // namespace

bool Adjustment_Levels::sChannelParams::isIdentity() const
{
    return near(SrcDark, 0) && near(SrcLight, 1) && near(Gamma, 1) && near(DstDark, 0) && near(DstLight, 1);
}

bool Adjustment_Levels::sChannelParams::equals(const sChannelParams& o) const
{
    return near(SrcDark, o.SrcDark) && near(SrcLight, o.SrcLight) && near(Gamma, o.Gamma) &&
           near(DstDark, o.DstDark) && near(DstLight, o.DstLight);
}

float Adjustment_Levels::sChannelParams::map(float v) const
{
    // Ties go to the dark side; the end branches are the output points themselves.
    if (SrcDark >= v)
        return DstDark;
    // If SrcDark is not below SrcLight, one of the two branches takes every number and the curve
    // becomes a step; the division below is reached only with a positive width.
    if (v >= SrcLight)
        return DstLight;
    float f = (v - SrcDark) / (SrcLight - SrcDark);
    // With source points 0.2 and 0.8, v = 0.35 gives f = 0.25, and gamma 2 raises it to 0.5. A
    // gamma of about 1 skips the power.
    if (std::fabs(Gamma - 1.0f) > 1e-6f)
        f = std::pow(f, 1.0f / Gamma);
    // DstDark may lie above DstLight; the ramp then falls.
    const float c = DstDark + (DstLight - DstDark) * f;
    return c > 1.0f ? 1.0f : (c < 0.0f ? 0.0f : c);
}

template <typename T>
std::vector<T> Adjustment_Levels::table(const sChannelParams& p, bool inverted)
{
    LevelsLUT<T> lut(p, inverted);
    // The table is a member of a local object, so without the move it would be copied.
    return std::move(lut.table);
}

template <typename T>
T Adjustment_Levels::lookup(const std::vector<T>& table, T x)
{
    return LevelsLUT<T>::lookup(table, x);
}

bool Adjustment_Levels::IsValidForColorModel(int model) const
{
    return detail::channelMapFits(channels, model);
}

bool Adjustment_Levels::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_Levels*>(&other);
    return o && detail::channelMapsEqual(channels, o->channels);
}

template <typename T>
void Adjustment_Levels::applyTyped(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                   ProgressData* progress, sPrecalcParams& cache) const
{
    const unsigned colours = source.channelMask(0x1FFEu);
    // Tables depend on more than the channel map: the sample type sets their element type and CMYK
    // inverts them. Both facts are therefore stored beside the tables after a build.
    if (cache.differsFrom<T>(channels, colours)) {
        // Inks (CMYK) are mapped as ink values through inverted tables.
        LevelsLUT<T>::build(cache.tables, detail::reachedChannels(channels, colours), FormatColorModel(colours) == 3);
        cache.sampleType = detail::sampleCode<T>();
        cache.colours = colours;
    }
    // The predicate tells which tables change anything; parameters within the tolerance of the
    // neutral ones count as identity.
    detail::applyTableSet<LevelsProcessing<T>, LevelsLUT<T>>(
        destination, source, regions, cache.tables,
        [](const LevelsLUT_Base& lut) { return !lut.params.isIdentity(); }, progress);
}

void Adjustment_Levels::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                              ProgressData* progress, PrecalcHolder& holder) const
{
    const RefPtr<sPrecalcParams> cache = holder.get<sPrecalcParams>(QStringLiteral("Levels"), true);
    // Lives until Apply returns, so it spans the table build as well as the pixel work.
    const detail::ProgressLevel level(progress);
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        applyTyped<decltype(sample)>(destination, source, regions, progress, *cache);
    });
}

// The template bodies are in this source file, so other sources can link only to the sample types
// instantiated here; a new type needs its own pair of lines.
template std::vector<uint8_t> Adjustment_Levels::table<uint8_t>(const sChannelParams&, bool);
template std::vector<uint16_t> Adjustment_Levels::table<uint16_t>(const sChannelParams&, bool);
template std::vector<float> Adjustment_Levels::table<float>(const sChannelParams&, bool);
template uint8_t Adjustment_Levels::lookup<uint8_t>(const std::vector<uint8_t>&, uint8_t);
template uint16_t Adjustment_Levels::lookup<uint16_t>(const std::vector<uint16_t>&, uint16_t);
template float Adjustment_Levels::lookup<float>(const std::vector<float>&, float);

} // namespace Orvex::Document
