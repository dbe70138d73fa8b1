#pragma once
// The apply of a counted table set (levels, curves): the channels of the regions whose table
// changes samples (changes(table)) go through Kernel (made from the channel's table and area)
// with runProcessing2, rectangle by rectangle, each a progress stage of its share of the area
// and of the channel count; between planes the other requested channels are copied first. Stops
// after the rectangle during which a cancel was seen; what was written stays written.
// Threads: the planes' writer rules; the tables are only read.

#include "filters/adjustments/detail/ApplyProgress.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "foundation/RefPtr.h"
#include "processing/ProcessingRunner.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"
#include "storage/PixelPlane.h"

#include <bitset>
#include <map>

namespace Orvex::Document::detail {

template <class Kernel, class Lut, class Table, class Changes>
void applyTableSet(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                   const DataStorage::ChannelRegions& regions, const std::map<int, RefPtr<Table>>& tables,
                   Changes changes, DataStorage::ProgressData* progress)
{
    using namespace DataStorage;
    unsigned active = 0;
    for (const auto& [key, lut] : tables)
        if (key > 0 && key < 32 && (regions.mask() >> key & 1u) && changes(*lut))
            active |= 1u << key;
    if (&source != &destination)
        for (ChannelIdIterator it(regions.mask() & ~active); !it.atEnd(); ++it)
            if (source.channel(*it) && destination.channel(*it))
                destination.channelRW(*it)->copyRects(*source.channel(*it), regions.region(*it), IPoint(0, 0));
    const double count = double(std::bitset<32>(active).count());
    for (ChannelIdIterator it(active); !it.atEnd(); ++it) {
        // Between planes the source is held: writing the destination may replace a shared channel
        // object. In place the destination channel itself is the source (holding it would make
        // every tile written a copy).
        const bool inPlace = &source == &destination;
        const DataChannel::ptr_t from(inPlace ? nullptr : source.channel(*it));
        if (!(inPlace || from) || !destination.channel(*it))
            continue;
        const RectRegion& region = regions.region(*it);
        const uint64_t area = areaOf(region);
        Kernel kernel(static_cast<const Lut*>(tables.at(int(*it)).get()), area);
        const double total = double(area);
        for (const IRect& r : region) {
            if (staged(progress) && total > 0)
                progress->NextStage(double(rectArea(r)) / total / count);
            ProcessingTarget target;
            target.channel = destination.channelRW(*it);
            target.area = RectRegion(r);
            runProcessing2(kernel, target, ProcessingSource{inPlace ? target.channel : from.get(), IPoint(0, 0)},
                           progress);
            if (cancelled(progress))
                return;
        }
    }
}

} // namespace Orvex::Document::detail
