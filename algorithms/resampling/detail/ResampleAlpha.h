#pragma once
// The two per-tile routines of alpha-weighted resampling: colour x alpha into a float channel
// before resampling, and colour / alpha back into the sample type after it.
//
// premultiplyByAlpha<T>: colour of type T, alpha and output float. A tile whose alpha is the
// uniform 0.0 becomes the shared uniform 0.0 tile without reading colour.
// divideByAlpha<T>: colour and alpha float, output of type T. A tile whose alpha is the uniform 0.0
// is skipped; samples with |alpha| <= 1e-6 keep their old value; quotients are clamped to 0 .. 1 and
// integers rounded halves away from zero.
//
// Both walk the rectangle's tiles, step the job's progress record once per tile and stop after a
// tile when it reports a cancel (the caller reads the flag). Calling thread only.

#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"
#include "storage/TileReader.h"

namespace Orvex {
namespace DataStorage {

// The work record of one premultiply or divide run over channels of one size.
struct AlphaTileJob
{
    AlphaTileJob(const DataChannel& colourChannel, const DataChannel& alphaChannel, DataChannel& outputChannel,
                 ProgressData* progressRecord)
        : progress(progressRecord), colour(colourChannel), alpha(alphaChannel), output(outputChannel)
    {
    }
    // Commits the writer's current tile; the readers release their pins.
    ~AlphaTileJob() { output.commit(); }
    AlphaTileJob(const AlphaTileJob&) = delete;
    AlphaTileJob& operator=(const AlphaTileJob&) = delete;

    IRect rect;
    int tileX = 0;
    int tileY = 0;
    ProgressData* progress;
    TileReader colour;
    TileReader alpha;
    TileWriter output;
};

template <typename T>
void premultiplyByAlpha(AlphaTileJob& job, const IRect& rect);
template <typename T>
void divideByAlpha(AlphaTileJob& job, const IRect& rect);

}  // namespace DataStorage
}  // namespace Orvex
