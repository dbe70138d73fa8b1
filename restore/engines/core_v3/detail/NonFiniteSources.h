#pragma once
// Known pixels of a float plane whose colour holds a NaN or an infinity: copied into the hole they
// would put samples there that no later step can compare or blend, so the restorer is told to
// leave them alone as it leaves protected pixels.

#include "foundation/RectT.h"

#include <cstdint>
#include <vector>

namespace Orvex {
namespace DataStorage {
class PixelPlane;
}
namespace Document {
namespace Filters {

// Sets `excluded` in mask (rect's pixels, row-major) where the mask holds `known` and a colour
// sample of the plane's pixel is not finite. Planes of integer samples are left as they are.
void excludeNonFiniteSources(const DataStorage::PixelPlane& plane, const IRect& rect, std::vector<std::uint8_t>& mask,
                             std::uint8_t known, std::uint8_t excluded);

} // namespace Filters
} // namespace Document
} // namespace Orvex
