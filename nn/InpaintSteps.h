#pragma once

#include "foundation/RectT.h"

#include <QString>

#include <vector>

// The image steps the inpainting pipeline runs around the network, on its 512 x 512 planes: the
// fill of fully transparent pixels, the packing of the network's input (known flag, red, green,
// blue; colours mapped to -1 to 1), the unpacking of its answer (keeping the known pixels), the
// enlargement back to the work size and the blend through the work mask. Each opens a progress
// sub-stage and stops early when cancelled, leaving its destination partly written.

namespace Orvex {
namespace DataStorage {
class DataChannel;
class PixelPlane;
class ProgressData;
} // namespace DataStorage

namespace NN {

constexpr int kNetSide = 512;

// Colours of pixels whose transparency is 0 become the transparency-weighted blur of the visible,
// unmarked pixels around them; the transparency itself is not changed.
void fillZeroData(DataStorage::PixelPlane& plane, const DataStorage::DataChannel& mask,
                  DataStorage::ProgressData* progress);
// Within rect, tile by tile: where the transparency is 0 the target takes the source's sample (a
// tile transparent throughout shares the source's tile, an opaque one is skipped). T is the
// sample type of all three channels (8-bit, 16-bit or float), all of one size; false when
// cancelled or when a channel is of another type or size.
template <typename T>
bool copyZeroTiles(const DataStorage::DataChannel& alpha, const DataStorage::DataChannel& source,
                   DataStorage::DataChannel& target, const IRect& rect, DataStorage::ProgressData* progress);
// rgb: channels 2, 3, 4 of floats; buffer: width x height x 4 floats.
void prepareInput(const DataStorage::PixelPlane& rgb, const DataStorage::DataChannel& mask, std::vector<float>& input,
                  DataStorage::ProgressData* progress);
// output: width x height x 3 floats, the network's answer; rewritten, then stored into rgb.
void prepareOutput(DataStorage::PixelPlane& rgb, const std::vector<float>& input, std::vector<float>& output,
                   DataStorage::ProgressData* progress);
bool scaleToOrigin(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination, int typeScale,
                   QString& error, DataStorage::ProgressData* progress);
// The colour channels (ids 1 to 12) of work become old x (1 - m) + result x m.
void mixScaledData(const DataStorage::PixelPlane& result, const DataStorage::DataChannel& mask,
                   DataStorage::PixelPlane& work, DataStorage::ProgressData* progress);

} // namespace NN
} // namespace Orvex
