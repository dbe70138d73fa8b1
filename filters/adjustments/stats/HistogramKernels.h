#pragma once
// The counting kernels of the histograms: samples into 256 bins (8-bit as they are, 16-bit
// v x 255 / 65535, floats v x 255 truncated; floats beyond the range in the end bins, NaN in
// none), tile by tile, only where the mask is not zero. A uniform data tile counts its area at
// once (under a mask, the pixels it lets through). The colour pass counts three (RGB) or four (CMYK, as complements) channels and the
// luminosity in one walk.

#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Orvex::DataStorage {

// A bin is a 32-bit count: past the largest one it stays there instead of wrapping.
inline void addSaturated(int32_t& bin, int64_t n)
{
    bin = int32_t(std::min<int64_t>(int64_t(bin) + n, std::numeric_limits<int32_t>::max()));
}

// bins: 256 counts, added to. One progress step per tile; a cancel leaves the counts partial.
void countChannel(int32_t* bins, const DataChannel& data, const DataChannel* mask,
                  ProgressData* progress = nullptr);
// targets: one per source, then the luminosity's.
void countColorChannels(int32_t* const* targets, const DataChannel* const* sources, int count,
                        const DataChannel* mask, ProgressData* progress = nullptr);

} // namespace Orvex::DataStorage
