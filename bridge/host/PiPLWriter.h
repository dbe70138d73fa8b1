#pragma once
// The PiPL property list a host reads to find and classify the filter module: ten properties in
// the Windows PiPL layout, four-character codes as little-endian 32-bit integers.

#include <cstdint>
#include <vector>

namespace Orvex {
namespace Thunk {

std::vector<uint8_t> buildPiPL();

}  // namespace Thunk
}  // namespace Orvex
