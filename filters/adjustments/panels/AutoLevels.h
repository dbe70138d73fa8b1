#pragma once
// The automatic colour correction of the levels and curves panels: from each colour channel's
// histogram an input black and white point that clip the given percentages of the darkest and
// brightest samples, per channel or mixed into one pair for every channel (monochromatic).
// The options live in the subgroup "Auto" of the panel's settings group.

#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/stats/HistogramData.h"

#include <vector>

namespace Orvex {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Orvex

namespace Orvex::Document {

struct ACCOptions
{
    int Algorithm = 1; // 1 monochromatic, 2 per channel; 0: not read yet
    float ShadowsClip = 0.1f;
    float HighlightsClip = 0.1f;

    static void Read(const SettingsGroupRO& group, ACCOptions& out);
    static void Write(SettingsGroupRW& group, const ACCOptions& options);
};

// Writes the black and white points of the set's colour channels (CMYK without black) into the
// map; other entries keep their values.
void ComputeAutoLevels(const ACCOptions& options, uint32_t channels,
                       const std::vector<DataStorage::ChannelHistogram>& histograms,
                       Adjustment_Levels::ChannelMap& map);

} // namespace Orvex::Document
