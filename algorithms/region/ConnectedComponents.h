#pragma once

#include "foundation/RectT.h"

#include <cstdint>
#include <vector>

// The 4-connected components of the pixels of a byte channel that hold one value: a 32-bit label
// per pixel (0 where the pixel does not match) and one record per component.
//
// One pass over the 64 x 64 tiles with label equivalences, then a relabelling pass and a merge of
// the records. A component keeps the smallest provisional label it met, so labels are increasing
// but not consecutive. Uniform tiles cost one union per border pixel and one shared label tile.
// Calling thread only.

namespace Orvex {
namespace DataStorage {

class DataChannel;

// Element type of the label channel: a user type of 4 bytes (int32 labels).
constexpr int LabelChannelType = 4;

struct ComponentInfo
{
    int label = 0;        // as found in the label channel
    IRect bounds;         // of the component's pixels
    int pixelCount = 0;
};

// labels is replaced by a new channel of the input's size; components is cleared and filled in
// increasing label order. Always true.
bool labelComponents(DataChannel& labels, std::vector<ComponentInfo>& components, const DataChannel& input,
                     uint8_t value);

} // namespace DataStorage
} // namespace Orvex
