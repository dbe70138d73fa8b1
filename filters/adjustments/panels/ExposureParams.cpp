/*
 * Compares exposure values and copies them to and from the adjustment; a new field has to be added
 * to all three functions.
 */
#include "filters/adjustments/panels/ExposureParams.h"

#include "filters/adjustments/Adjustment_Exposure.h"

#include <cmath>

namespace Orvex::Document {

bool ExposureParams::operator==(const ExposureParams& o) const
{
    // The tolerance is absolute and inclusive. A NaN in any of the three numbers makes the sets
    // unequal, even when compared with themselves.
    constexpr float same = 1e-6f;
    return std::fabs(gamma - o.gamma) <= same && std::fabs(exposition - o.exposition) <= same &&
           std::fabs(offset - o.offset) <= same && blackPoint == o.blackPoint && grayPoint == o.grayPoint &&
           whitePoint == o.whitePoint;
}

void ExposureParams::readFrom(const Adjustment_Exposure& a)
{
    exposition = a.exposition;
    offset = a.offset;
    gamma = a.gamma;
    blackPoint = a.black;
    grayPoint = a.grey;
    whitePoint = a.white;
}

void ExposureParams::writeTo(Adjustment_Exposure& a) const
{
    a.exposition = exposition;
    a.offset = offset;
    a.gamma = gamma;
    a.black = blackPoint;
    a.grey = grayPoint;
    a.white = whitePoint;
}

} // namespace Orvex::Document
