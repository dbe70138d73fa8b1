#pragma once
// Conversion of raw sample memory between channel types, and copies of equal types.
//
// Channel types: ChannelU8, ChannelU16, ChannelF32, ChannelF64; a positive type is a user element
// of that many bytes. Integers stand for 0…1 at full scale (255, 65535). Formulas per element are
// convertSample() of processing/simd/SampleArithmetic.h: floats are not clamped and wrap when they
// become integers; NaN and huge values give 0. Callers that may hold such floats clamp first.
//
// When simdLevel() >= 1, the pairs among 8-bit, 16-bit and float send every contiguous run
// through the SSE2 row converters except its last (count mod 16) elements. Those converters
// round float→integer to nearest-even instead of adding 0.5, so results at exact halves (and for
// values below -0.5) depend on the path taken.
//
// Supported: any pair of the four standard types, and the same user type on both sides (bytes
// copied). Anything else logs "can't convert memory for src type: %d, dst type: %d\n" at critical
// level on "lib.ds", returns false and writes nothing.
//
// Source and destination must not overlap. Negative counts, widths and rows convert nothing.
// Stateless; any number of threads may convert disjoint memory at once.

#include <cstddef>
#include <cstdint>

#include "storage/ChannelType.h"

namespace Orvex::DataStorage {

// count contiguous elements.
bool convertSamples(void* dst, const void* src, ChannelType dstType, ChannelType srcType,
                    std::ptrdiff_t count);

// rows × width elements; element i of row r lies at base + r·stride + i·step (bytes) on each side.
bool convertSamplesStrided(void* dst, const void* src, ChannelType dstType, ChannelType srcType,
                           int width, int rows, std::ptrdiff_t dstStep, std::ptrdiff_t srcStep,
                           std::ptrdiff_t dstStride, std::ptrdiff_t srcStride);

// Typed run for a known pair (To, From ∈ uint8_t, uint16_t, float, double); same rules as
// convertSamples, including the SSE2 part. Pointers need no particular alignment.
template <typename To, typename From>
void convertSampleRun(To* dst, const From* src, std::ptrdiff_t count);

} // namespace Orvex::DataStorage
