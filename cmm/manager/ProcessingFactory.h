#pragma once
// The processing factory: how pixels change colour space. CreateColorProcessing fills in working
// profiles, decides whether a conversion is needed at all, takes the transform from the cache
// and hands it to CreateXFormProcessing, which builds the fixed-pair converter of the codes or
// the run-time converter. Every call builds a new processing object (only transforms are
// cached); an empty result means "no conversion": callers copy plainly. No lock of its own.
#include "cmm/engine/Processing.h"
#include "cmm/manager/XFormOptions.h"
#include "storage/PixelFormat.h"

#include <utility>

namespace Orvex::DataStorage {

CMM::cProcessing::ptr_t CreateColorProcessing(const PixelFormat &srcFormat, CMM::cProfile::ptr_t srcProfile,
                                              const PixelFormat &dstFormat, CMM::cProfile::ptr_t dstProfile,
                                              XFormOptions options = XFormOptions());

// The converter between two pixel formats and profiles by its plane-side name: a missing
// profile is the working one of the format's model; empty when the pairs agree or no converter
// can be made.
inline CMM::cProcessing::ptr_t transformPlaneColors(const PixelFormat &srcFormat, CMM::cProfile::ptr_t srcProfile,
                                                    const PixelFormat &dstFormat, CMM::cProfile::ptr_t dstProfile,
                                                    XFormOptions options = XFormOptions())
{
    return CreateColorProcessing(srcFormat, std::move(srcProfile), dstFormat, std::move(dstProfile), options);
}

// Fixed pair when neither code has an order bit and both sample types are float or both
// integer; else the run-time converter. Empty (with a critical message) for an invalid transform
// or a code with bit 12 or 13.
CMM::cProcessing::ptr_t CreateXFormProcessing(const CMM::cXForm::ptr_t &xform);

// The texture upload's own chooser: a fixed pair into 8-bit B G R (input without extra
// channels) or B G R A, chosen from the transform's input code alone; empty for another space.
CMM::cProcessing::ptr_t CreateTextureProcessing(const CMM::cXForm::ptr_t &xform);

// Plugs CreateColorProcessing into the storage's seam (storage/ColorProcessing.h), so that plane
// copies and buffer transfers convert between colour spaces. Idempotent; any thread.
void installColorProcessingFactory();

} // namespace Orvex::DataStorage
