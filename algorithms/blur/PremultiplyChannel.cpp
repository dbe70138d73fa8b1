/*
 * Runs a multiply or divide kernel over tiles, with the instantiation chosen by the sample type of
 * the integer or float channel involved. Both entry points reject unsuitable channel types first,
 * then pass the kernel to one shared runner that brackets it with progress and turns a cancel into
 * false.
 */
#include "algorithms/blur/PremultiplyChannel.h"

#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"
#include "storage/ResampleAlpha.h"

namespace Orvex {
namespace DataStorage {

namespace {

template <typename Kernel>
bool runAlphaJob(const IRect& rect, ProgressData* progress, const DataChannel& colour, const DataChannel& alpha,
                 DataChannel& destination, Kernel kernel)
{
    ProgressData::BeginTileSubStage(progress, rect);
    {
        // The inner scope destroys the job before the cancel state is read and the sub-stage
        // closed, so nothing of the job outlives its stage.
        AlphaTileJob job(colour, alpha, destination, progress);
        kernel(job, rect);
    }
    // Read before the sub-stage ends; false means the caller cannot count on a complete
    // destination.
    const bool finished = !(progress && progress->IsCanceled());
    if (progress)
        progress->EndSubStage();
    return finished;
}

} // namespace

bool premultiplyChannel(int type, const IRect& rect, ProgressData* progress, const DataChannel& colour,
                        const DataChannel& alpha, DataChannel& destination)
{
    // The kernels read tiles by these types: anything else would read past the tiles.
    if (colour.type() != type || alpha.type() != ChannelF32 || destination.type() != ChannelF32)
        return false;
    switch (type) {
    case ChannelF64:
        return runAlphaJob(rect, progress, colour, alpha, destination, premultiplyByAlpha<double>);
    case ChannelF32:
        return runAlphaJob(rect, progress, colour, alpha, destination, premultiplyByAlpha<float>);
    case ChannelU16:
        return runAlphaJob(rect, progress, colour, alpha, destination, premultiplyByAlpha<uint16_t>);
    case ChannelU8:
        return runAlphaJob(rect, progress, colour, alpha, destination, premultiplyByAlpha<uint8_t>);
    // A type without a kernel can pass the check above, since that only compares the types; it
    // ends here before any progress stage is begun.
    default:
        return false;
    }
}

bool unpremultiplyChannel(int type, const IRect& rect, ProgressData* progress, const DataChannel& colour,
                          const DataChannel& alpha, DataChannel& destination)
{
    // Here type describes the destination, not the colour: ChannelU8 needs float colour, float
    // transparency and an 8-bit destination.
    if (destination.type() != type || colour.type() != ChannelF32 || alpha.type() != ChannelF32)
        return false;
    switch (type) {
    case ChannelF64:
        return runAlphaJob(rect, progress, colour, alpha, destination, divideByAlpha<double>);
    case ChannelF32:
        return runAlphaJob(rect, progress, colour, alpha, destination, divideByAlpha<float>);
    case ChannelU16:
        return runAlphaJob(rect, progress, colour, alpha, destination, divideByAlpha<uint16_t>);
    case ChannelU8:
        return runAlphaJob(rect, progress, colour, alpha, destination, divideByAlpha<uint8_t>);
    default:
        return false;
    }
}

} // namespace DataStorage
} // namespace Orvex
