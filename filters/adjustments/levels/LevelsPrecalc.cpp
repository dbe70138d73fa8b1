/*
 * Decides whether kept tables still fit a channel map by comparing the parameters each was made
 * from.
 */
#include "filters/adjustments/levels/LevelsPrecalc.h"

namespace Orvex::Document {

bool Adjustment_Levels::sPrecalcParams::differsFrom(const ChannelMap& channels) const
{
    return detail::tableSetDiffers(channels, tables,
                                   [](const DataStorage::LevelsLUT_Base& t) -> const sChannelParams& { return t.params; });
}

} // namespace Orvex::Document
