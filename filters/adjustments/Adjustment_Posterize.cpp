#include "filters/adjustments/Adjustment_Posterize.h"

#include "filters/adjustments/PosterizeProcessing.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <bitset>
#include <vector>

namespace Orvex::Document {

using namespace DataStorage;

bool Adjustment_Posterize::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_Posterize*>(&other);
    return o && o->levels == levels;
}

float Adjustment_Posterize::posterized(float x, int32_t levels)
{
    const float stepOut = 255.0f / float(levels - 1), stepIn = 255.0f / float(levels);
    // The small bias keeps an input on a band boundary (and 1 itself) in the lower band.
    const float t = x * 255.0f / stepIn - 0.001f;
    const float k = float(int64_t(std::max(0.0f, std::min(t, float(levels)))));
    return std::min(1.0f, std::max(0.0f, k * stepOut / 255.0f));
}

namespace {

// The channels of the model that the colour ids of a plane form.
unsigned modelChannels(unsigned colours)
{
    switch (SubsetColorModel(colours)) {
    case 2:
        return 0x1Cu;
    case 3:
        return 0x1E0u;
    case 4:
        return 0xE00u;
    default:
        return 0x2u;
    }
}

template <typename T>
void posterizeRegion(DataStorage::PixelPlane& output, const DataStorage::PixelPlane& work, unsigned ids,
                     const RectRegion& region, int32_t n, ProgressData* progress)
{
    using Kernel = PosterizeProcessing<T>;
    const typename Kernel::Map map(n, detail::areaOf(region) * uint64_t(std::bitset<32>(ids).count()));
    const int model = planeColorModel(work);
    // The channels are taken once, before the bands make their kernels on the pool.
    std::vector<const DataChannel*> from;
    std::vector<DataChannel*> to;
    for (ChannelIdIterator it(ids); !it.atEnd(); ++it) {
        from.push_back(work.channel(*it));
        to.push_back(output.channelRW(*it));
    }
    const auto make = [&] {
        Kernel kernel(model, n, map);
        kernel.readers.reserve(from.size());
        kernel.writers.reserve(to.size());
        for (const DataChannel* channel : from)
            kernel.read(channel);
        for (DataChannel* channel : to)
            kernel.write(channel);
        return kernel;
    };
    detail::runTileKernels(region, work.rect(), progress, make,
                           [](Kernel& kernel, int tx, int ty, const IRect& part) { kernel.process(tx, ty, part); });
}

} // namespace

void Adjustment_Posterize::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                                 ProgressData* progress, PrecalcHolder&) const
{
    const int32_t n = levels;
    const unsigned set = regions.mask() & 0x1FFEu;
    const int type = destination.channelType(0);
    if (set == 0 || (type != ChannelU8 && type != ChannelU16 && type != ChannelF32))
        return;
    // The model's channels of the set that both planes hold.
    const unsigned ids = modelChannels(set) & set & source.channelMask(set) & destination.channelMask(set);
    if (!ids)
        return;
    ChannelRegions bound(regions);
    bound.setMask(regions.mask() & ids);
    if (n < 2) {
        // Stored levels below 2 have no bands: the image stays as it is, also in another plane.
        if (&destination != &source)
            destination.copyChannelRegionsWithOffset(source, bound, 0, 0);
        return;
    }
    // The kernel reads a working copy and writes an output plane sharing its tiles; the regions'
    // areas go back into the destination afterwards, also those done before a cancel.
    PixelPlane work(ids, type, source.size());
    work.copyChannelsRect(source, ids, source.rect(), IPoint(0, 0));
    PixelPlane output(work);
    const RectRegion region = regions.unitedRegion();
    detail::forSampleType(type, [&](auto sample) {
        posterizeRegion<decltype(sample)>(output, work, ids, region, n, progress);
    });
    destination.copyChannelRegionsWithOffset(output, bound, 0, 0);
}

} // namespace Orvex::Document
