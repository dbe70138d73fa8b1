#pragma once
// The one place where the layer, mask and selection transforms resample: a plane or an 8-bit
// (16-bit, float) channel into a rectangle of a destination through a destination-to-source
// matrix, in one of the three modes of the options word (0 nearest, 1 bilinear, 2 supersampled).
//
// A matrix that is an exact whole-pixel translation copies (tiles on the same 64-pixel grid are
// shared, every sample is kept bit for bit) in every mode. Otherwise mode 0 takes the source
// element under the mapped centre of each destination pixel (0 outside the source), mode 1
// interpolates bilinearly and mode 2 bicubically, both with block averaging when shrinking (the
// bilinear and supersampled resamplers of the resampling area, plane and channel forms).
//
// Only `rect` of the destination is written. Returns false, leaving what was written, when
// cancelled, and without writing when the types do not fit (a plane of mixed sample types, a
// destination of another type). The caller's thread; rows may run on the job pool.

#include "foundation/AffineTransform.h"
#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <cstdint>

namespace Orvex::Document::Detail {

// 0 nearest (option bit 0x1 or 0x400), 1 bilinear (0x800), 2 supersampled (the default).
int ResamplingMode(uint32_t optionsWord);

// The destination must have the source's channels (ids 1 to 30).
bool TransformPlane(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination, const IRect& rect,
                    const DAffineTransform& toSource, int mode, DataStorage::ProgressData* progress);
// Pixels no source element reaches become 0.
bool TransformChannel(const DataStorage::DataChannel& source, DataStorage::DataChannel& destination,
                      const IRect& rect, const DAffineTransform& toSource, int mode,
                      DataStorage::ProgressData* progress);

// Whether the matrix is an exact translation by whole pixels (its offset goes to `shift`).
bool IsWholePixelTranslation(const DAffineTransform& m, IPoint& shift);

} // namespace Orvex::Document::Detail
