#pragma once

#include "storage/PixelFormat.h"

#include <vector>

// The order of the float samples of a pixel in the images that meet the models: blue, green, red
// until the upscaler switches it to red, green, blue for the rest of the process. Any thread.

namespace Orvex {
namespace NN {

// A copy of the current layout.
DataStorage::PixelFormat tensorLayout();
// The layout becomes these ids, every one a float sample.
void setTensorLayout(const std::vector<DataStorage::ChannelId>& ids);
void useRgbLayout();

} // namespace NN
} // namespace Orvex
