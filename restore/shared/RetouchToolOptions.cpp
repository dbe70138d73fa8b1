/*
 * Brings the four integer options of a copy into their declared ranges; the switches pass through
 * and the original record stays unchanged.
 */
#include "restore/shared/RetouchToolOptions.h"

namespace Orvex {
namespace Document {
namespace Filters {

RetouchToolOptions RetouchToolOptions::sanitized() const
{
    RetouchToolOptions o = *this;
    o.zone = kLineZoneRange.clamp(zone);
    o.radius = kLineRadiusRange.clamp(radius);
    o.spotSize = kSpotSizeRange.clamp(spotSize);
    o.patchSize = kPatchSizeRange.clamp(patchSize);
    return o;
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
