#pragma once
// A one-source kernel run with runProcessing2 over the region in each channel of `ids` that both
// planes hold, source channel into the same destination channel, with a progress stage per channel.
// Threads: the planes' writer rules; the kernel serves one run at a time.

#include "filters/adjustments/detail/ApplyProgress.h"
#include "foundation/RectRegion.h"
#include "processing/BaseDataProcessing.h"
#include "processing/ProcessingRunner.h"
#include "storage/PixelPlane.h"

namespace Orvex::Document::detail {

inline void runOnChannels(DataStorage::BaseDataProcessing& kernel, unsigned ids, DataStorage::PixelPlane& destination,
                          const DataStorage::PixelPlane& source, const RectRegion& region,
                          DataStorage::ProgressData* progress)
{
    forEachChannel(ids, progress, [&](DataStorage::ChannelId id) {
        // Held: writing the destination (possibly the same plane) may replace the channel object.
        const DataStorage::DataChannel::ptr_t from(source.channel(id));
        if (!from || !destination.channel(id))
            return;
        DataStorage::ProcessingTarget target;
        target.channel = destination.channelRW(id);
        target.area = region;
        DataStorage::runProcessing2(kernel, target, DataStorage::ProcessingSource{from.get(), IPoint(0, 0)}, progress);
    });
}

} // namespace Orvex::Document::detail
