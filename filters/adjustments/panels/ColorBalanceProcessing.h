#pragma once
// The colour balance's pixel routine. RGB, and CMYK on the complements of its inks (black
// unchanged): per channel, the shadow offsets raise the black point and the highlight offsets
// lower the white point (by at most 0.4), and the midtones bend the remapped value with a bump;
// with kept luminosity only the differences between the axes count. Lab: a and b move by bumps
// weighted by lightness (the cyan-red axis and the flag play no part). 8-bit, 16-bit and float
// samples normalised to [0, 1], single precision; integer results rounded half away from zero
// (over a large area through a table of every sample value, made once from the same formulas).
// Channels 13 and above are copied over the region when the planes differ; other colour sets are
// left alone.
//
// Progress: a stage per rectangle weighted by its area, one step per 64 x 64 tile; a cancel ends
// the run after the current tile (the tiles done stay written, the rest of the region holds the
// source). Threads: the calling thread with bands of tile rows on the job pool.

#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "storage/PixelPlane.h"

#include <array>

namespace Orvex::Document {

// The colour balance's parameters, in their stored order.
struct ColorBalanceParams
{
    // Shadows, midtones, highlights; each cyan-red, magenta-green, yellow-blue (-100..100).
    std::array<int, 9> shifts{};
    bool preserveLuminosity = false;

    bool operator==(const ColorBalanceParams& o) const
    {
        return shifts == o.shifts && preserveLuminosity == o.preserveLuminosity;
    }
};

// Runs the RGB, CMYK or Lab routine by the source's colour channels (ids 1 to 12).
void ApplyColorBalance(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                       const ColorBalanceParams& params, const RectRegion& region, DataStorage::ProgressData* progress);
void ApplyColorBalanceRGB(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                          const ColorBalanceParams& params, const RectRegion& region,
                          DataStorage::ProgressData* progress);
void ApplyColorBalanceCMYK(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                           const ColorBalanceParams& params, const RectRegion& region,
                           DataStorage::ProgressData* progress);
void ApplyColorBalanceLab(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                          const ColorBalanceParams& params, const RectRegion& region,
                          DataStorage::ProgressData* progress);

// The routine as the colour balance adjustment calls it.
inline void applyColorBalance(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                              const ColorBalanceParams& params, const RectRegion& region,
                              DataStorage::ProgressData* progress)
{
    ApplyColorBalance(source, destination, params, region, progress);
}

} // namespace Orvex::Document
