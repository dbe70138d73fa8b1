#pragma once
// Interleaving planar 8-bit rows into pixels of three or four samples: the plane resamplers read
// a tile's source area channel by channel (whole-row copies) and interleave it here, which is far
// cheaper than a strided copy per sample. The SSE2 form writes the same bytes as the portable
// one and nothing past the last pixel; the resampler picks one when it starts. Internal to
// resampling; stateless.

#include <cstdint>

namespace Orvex {
namespace DataStorage {
namespace Detail {

// dst[i * n + k] = planes[k][i] for i < count, k < n (n = 3 or 4).
void interleaveRowScalar(const uint8_t* const* planes, int n, int count, uint8_t* dst);
void interleaveRowSSE2(const uint8_t* const* planes, int n, int count, uint8_t* dst);

using InterleaveRowKernel = void (*)(const uint8_t* const* planes, int n, int count, uint8_t* dst);

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
