/*
 * Multiplies a colour channel by alpha, or divides it again, tile by tile. Each public function
 * checks the three channel types, then runForSampleType picks the kernel for the integer or float
 * side and runAlphaJob runs it inside a progress sub-stage.
 */
#include "algorithms/resampling/PremultiplyChannel.h"

#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"
#include "algorithms/resampling/detail/ResampleAlpha.h"

namespace Orvex {
namespace DataStorage {

namespace {

template <typename Kernel>
bool runAlphaJob(const IRect& rect, ProgressData* progress, const DataChannel& colour, const DataChannel& alpha,
                 DataChannel& destination, Kernel kernel)
{
    ProgressData::BeginTileSubStage(progress, rect);
    {
        // The inner braces destroy the job before the cancel flag is read and the sub-stage is
        // closed.
        AlphaTileJob job(colour, alpha, destination, progress);
        kernel(job, rect);
    }
    const bool finished = !(progress && progress->IsCanceled());
    if (progress)
        progress->EndSubStage();
    return finished;
}

// The job with kernelFor(sample) for the sample type of `type`; false for any other type.
template <typename KernelFor>
bool runForSampleType(int type, const IRect& rect, ProgressData* progress, const DataChannel& colour,
                      const DataChannel& alpha, DataChannel& destination, KernelFor kernelFor)
{
    // The value passed to kernelFor is a dummy: just its type matters, and it selects the kernel's
    // template argument.
    switch (type) {
    case ChannelF64:
        return runAlphaJob(rect, progress, colour, alpha, destination, kernelFor(double()));
    case ChannelF32:
        return runAlphaJob(rect, progress, colour, alpha, destination, kernelFor(float()));
    case ChannelU16:
        return runAlphaJob(rect, progress, colour, alpha, destination, kernelFor(uint16_t()));
    case ChannelU8:
        return runAlphaJob(rect, progress, colour, alpha, destination, kernelFor(uint8_t()));
    default:
        return false;
    }
}

} // namespace

bool premultiplyChannel(int type, const IRect& rect, ProgressData* progress, const DataChannel& colour,
                        const DataChannel& alpha, DataChannel& destination)
{
    // The kernels read tiles by these types: anything else would read past the tiles.
    if (colour.type() != type || alpha.type() != ChannelF32 || destination.type() != ChannelF32)
        return false;
    // Here type describes the colour being read, while the product is float. A refused type
    // returns before a sub-stage is opened.
    return runForSampleType(type, rect, progress, colour, alpha, destination,
                            [](auto sample) { return premultiplyByAlpha<decltype(sample)>; });
}

bool unpremultiplyChannel(int type, const IRect& rect, ProgressData* progress, const DataChannel& colour,
                          const DataChannel& alpha, DataChannel& destination)
{
    if (destination.type() != type || colour.type() != ChannelF32 || alpha.type() != ChannelF32)
        return false;
    return runForSampleType(type, rect, progress, colour, alpha, destination,
                            [](auto sample) { return divideByAlpha<decltype(sample)>; });
}

} // namespace DataStorage
} // namespace Orvex
