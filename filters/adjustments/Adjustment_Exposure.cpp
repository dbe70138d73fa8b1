#include "filters/adjustments/Adjustment_Exposure.h"

#include "filters/adjustments/panels/ExposureProcessing.h"
#include "storage/ChannelRegions.h"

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
    return o && std::fabs(o->gamma - gamma) <= 1e-6f && std::fabs(o->exposition - exposition) <= 1e-6f &&
           std::fabs(o->offset - offset) <= 1e-6f && o->black == black && o->grey == grey && o->white == white;
}

void Adjustment_Exposure::RequestFormat(uint32_t& channels, int&, ProfilePtr& profile) const
{
    const unsigned colours = channels & 0x1FFEu;
    if (colours == 0x2u || colours == 0x1Cu)
        return;
    channels = 0x1Cu | (channels & (1u << 13));
    profile = ProfilePtr();
}

void Adjustment_Exposure::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                                ProgressData* progress, PrecalcHolder& holder) const
{
    ExposureParams params;
    params.readFrom(*this);
    applyExposure(source, destination, params, regions.colorRegion(), holder, progress);
}

} // namespace Orvex::Document
