#pragma once

#include "algorithms/blur/BoxBlurParams.h"
#include "foundation/PointT.h"
#include "foundation/RectT.h"

// One direction of the separable Gaussian blur: every column of the work rectangle is filtered
// by the box passes, one tile column (64 lanes) at a time, and written transposed, so that two
// directions blur both axes and bring the result back in the source orientation.
//
// Runs of uniform input tiles deeper than the passes reach are neither loaded nor computed and
// are written as uniform tiles. Calling thread only (getData and setData may use the job pool);
// the channels must not be resized meanwhile. A cancel seen through the progress record after a
// tile row of a pass ends the direction (false); the output then holds the columns written so far.

namespace Orvex {
namespace DataStorage {

class DataChannel;
class GaussianBlurWorkspace;
class ProgressData;

struct BlurDirectionArgs
{
    const DataChannel* input = nullptr;        // 8-bit, 16-bit or float
    const DataChannel* weight = nullptr;       // the input's type and size: samples times weight / full scale
    DataChannel* output = nullptr;             // float, or 8-bit / 16-bit from a float input
    const DataChannel* normalising = nullptr;  // float, output coordinates: results divided by it
    BoxParams params;
    GaussianBlurWorkspace* workspace = nullptr;
    IRect work;          // input coordinates; columns are filtered over all its rows
    IPoint outOffset;    // input (x, y) lands at output (y - work.top + outOffset.x, x - work.left + outOffset.y)
    IRect outClip;       // output coordinates: only this part is written
    ProgressData* progress = nullptr;
    bool clamp = false;  // 8-bit results to 0..255, 16-bit to 0..65535, float to 0..1
};

// One direction: 8-bit, 16-bit or float input into a float output (values on the sample
// scale), weighted by a transparency of the input's type (samples times weight / 255, / 65535
// or times the float weight); or float input into an 8-bit or 16-bit output, rounded half away
// from zero; or float into float (clamp limits to 0..1). False for other pairs, when cancelled or when
// the workspace does not fit.
bool boxBlurAxisPass(const BlurDirectionArgs& args);

// Both directions at once when the first writes the float intermediate the second reads (its
// whole rectangle, of at least bandedBlurMinBytes()): the first goes a tile row at a time across
// its columns and the second takes each band as soon as it is complete, while it is still in the
// cache. ran: whether it did (false: nothing was done, the directions go one after the other);
// the result as for boxBlurAxisPass, both directions' progress in one stage.
bool boxBlurInBands(const BlurDirectionArgs& first, const BlurDirectionArgs& second, bool& ran);

// Smaller intermediates stay in the cache anyway, and the columns' own lines would cost more than
// they save (measured: slower at 4 MB, faster at 16 MB): 12 MB. Test seam: a negative value
// restores it. For blurs that start after the call.
long long bandedBlurMinBytes();
void setBandedBlurMinBytes(long long bytes);

} // namespace DataStorage
} // namespace Orvex
