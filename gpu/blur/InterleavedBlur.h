#pragma once
// A Gaussian-like blur of the channels of an interleaved 8-bit image (several bytes per pixel,
// rows with a stride): three extended box passes per direction over 64-line float blocks, down
// the columns and then along the rows, optionally weighted by an alpha channel. The viewport uses
// it for the soft halo of its caption. The box sizes and passes are those of the plane blur
// (algorithms/blur).
//
// Calling thread only; the caller may keep the work buffer and the workspace between calls.
// A cancel through the progress record stops between blocks and leaves the destination partly
// written.

#include "foundation/RectT.h"
#include "foundation/SizeT.h"

#include <cstdint>

namespace Orvex::DataStorage {
class GaussianBlurWorkspace;
class ProgressData;
}  // namespace Orvex::DataStorage

namespace Orvex::GPU {

// source and destination (may be the same buffer) with their strides in pixels; one flag byte per
// channel (non-zero: blurred); work: one float per image pixel, or null; workspace: made for the
// image size and the work rectangle, or null; alphaIndex: the transparency channel or -1 (it takes
// effect with at least two channels).
void blurInterleaved(const uint8_t* source, int sourceStride, uint8_t* destination, int destinationStride,
                     int channels, const uint8_t* channelFlags, float* work,
                     DataStorage::GaussianBlurWorkspace* workspace, float sigmaX, float sigmaY, const IRect& target,
                     const ISize& size, DataStorage::ProgressData* progress, int alphaIndex);

}  // namespace Orvex::GPU
