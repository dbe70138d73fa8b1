/*
 * Runs each colour sample through ExposureContext::tone, one channel at a time. RequestFormat and
 * Apply share one rule on channel sets: the former asks for a layout that the latter accepts, and
 * Apply returns without writing for any other.
 */
#include "filters/adjustments/Adjustment_Exposure.h"

#include "filters/adjustments/ExposureContext.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "storage/ChannelId.h"

#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

Adjustment_Exposure::Adjustment_Exposure(const Adjustment_Exposure& o)
    : Adjustment(o), exposition(o.exposition), offset(o.offset), gamma(o.gamma), black(o.black), grey(o.grey),
      white(o.white)
{
}

void Adjustment_Exposure::ResetParams()
{
    // A fresh object supplies the values, so the defaults are stated in one place. Members are
    // listed singly here, in the copy constructor and in IsEqual; a new one must be added to all
    // three.
    const Adjustment_Exposure defaults;
    exposition = defaults.exposition;
    offset = defaults.offset;
    gamma = defaults.gamma;
    black = defaults.black;
    grey = defaults.grey;
    white = defaults.white;
}

bool Adjustment_Exposure::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_Exposure*>(&other);
    // black, grey and white must match exactly and count here even though the tone formula is not
    // given them.
    return o && std::fabs(o->gamma - gamma) <= 1e-6f && std::fabs(o->exposition - exposition) <= 1e-6f &&
           std::fabs(o->offset - offset) <= 1e-6f && o->black == black && o->grey == grey && o->white == white;
}

void Adjustment_Exposure::RequestFormat(uint32_t& channels, int&, ProfilePtr& profile) const
{
    const unsigned colours = channels & 0x1FFEu;
    if (colours == 0x2u || colours == 0x1Cu)
        return;
    // Bits 2, 3 and 4 replace the colour set and bit 13 is kept if present. The old profile
    // described the replaced channels, so it is cleared.
    channels = 0x1Cu | (channels & (1u << 13));
    profile = ProfilePtr();
}

float Adjustment_Exposure::curve(float v) const
{
    return ExposureContext(exposition, offset, gamma).tone(v);
}

void Adjustment_Exposure::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                                ProgressData* progress, PrecalcHolder&) const
{
    const unsigned colours = source.channelMask(0x1FFEu);
    if (colours != 0x2u && colours != 0x1Cu)
        return;
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        const float top = detail::sampleTop<T>();
        const ExposureContext context(exposition, offset, gamma, top);
        detail::forEachChannel(colours & regions.mask(), progress, [&](ChannelId id) {
            detail::mapChannel<T>(destination, source, regions.colorRegion(), id, progress, [&](T v) {
                // tone works on samples scaled by the top of their range. Float results may exceed
                // the top, while integer ones are capped first: 300 in 8 bits becomes 255 instead
                // of overflowing the type.
                const float r = top * context.tone(float(v) / top);
                if constexpr (std::is_same_v<T, float>)
                    return r;
                else
                    return T(r > top ? top : r);
            });
        });
    });
}

} // namespace Orvex::Document
