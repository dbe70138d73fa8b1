#pragma once
// The photo filter's pixel routine: each pixel's XYZ is multiplied by a blend (the density) of
// white and the filter colour's white-relative XYZ and converted back, optionally keeping its luma
// (RGB, CMYK inks) or L (Lab). RGB, CMYK and Lab planes of 8-bit, 16-bit and float samples;
// single precision; 8- and 16-bit results clamped and truncated, float clamped to [0, 1]. CMYK
// with kept luminosity is filtered on its inks (black unchanged), otherwise as the working RGB.
// A source with a colour profile is filtered in the working profile of its model: a working copy
// of the region, converted there and back (no transform where the profiles agree). Channels 13
// and above are copied over the region when the planes differ; other colour sets are left alone.
//
// Progress: a stage per rectangle weighted by its area, one step per 64 x 64 tile; a cancel ends
// the run after the current tile (the tiles done stay written, the rest of the region holds the
// source). Threads: the calling thread with bands of tile rows on the job pool.

#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "storage/PixelPlane.h"

#include <QColor>

namespace Orvex::Document {

// The photo filter's parameters, in their stored order.
struct PhotoFilterParams
{
    int density = 50; // percent ("coef_lightness")
    QColor color{128, 128, 128};
    bool isFilter = true; // the preset filterType rather than color
    int filterType = 0;   // 0..19 ("filterColor")
    bool preserveLuminosity = false;

    bool operator==(const PhotoFilterParams& o) const
    {
        return density == o.density && color == o.color && isFilter == o.isFilter && filterType == o.filterType &&
               preserveLuminosity == o.preserveLuminosity;
    }
};

// Runs the RGB, CMYK or Lab routine by the source's colour channels (ids 1 to 12).
void ApplyPhotoFilter(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                      const PhotoFilterParams& params, const RectRegion& region, DataStorage::ProgressData* progress);
void ApplyPhotoFilterRGB(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                         const PhotoFilterParams& params, const RectRegion& region,
                         DataStorage::ProgressData* progress);
void ApplyPhotoFilterCMYK(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                          const PhotoFilterParams& params, const RectRegion& region,
                          DataStorage::ProgressData* progress);
void ApplyPhotoFilterLab(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                         const PhotoFilterParams& params, const RectRegion& region,
                         DataStorage::ProgressData* progress);

// The routine as the photo filter adjustment calls it.
inline void applyPhotoFilter(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                             const PhotoFilterParams& params, const RectRegion& region,
                             DataStorage::ProgressData* progress)
{
    ApplyPhotoFilter(source, destination, params, region, progress);
}

} // namespace Orvex::Document
