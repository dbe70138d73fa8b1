#pragma once
// Float pixel formats that several readers share; built once, on first use.

#include "storage/PixelFormat.h"

namespace Orvex::DataStorage {

// Blue, green, red as 32-bit floats: the planes the neural-network engine feeds its models.
const PixelFormat& nnBgrFloatFormat();

// Red, green, blue and transparency (mask 0x201C) as 32-bit floats: what colour values convert
// through on their way to a QColor.
const PixelFormat& rgbaFloatFormat();

} // namespace Orvex::DataStorage
