#pragma once
// Row converters between the sample types 8-bit, 16-bit and float: the fast path of the storage's
// sample conversions.
//
// Each converter takes (count, destination, source), converts elements [0, 16·⌊count/16⌋) and
// returns that number (0 for counts below 16; a negative multiple of 16 for counts of -16 or
// less, writing nothing). The caller converts the remaining elements itself. When both pointers
// are 16-byte aligned the SSE2 form uses aligned accesses, and for runs whose converted part
// spans at least kRowConverterStreamingBytes of destination it writes with non-temporal stores
// (fenced before returning); otherwise it uses unaligned accesses. All paths give the same
// values. Runs must not overlap. Stateless, reentrant, never fails.
//
// Per element:
//   16 → 8:     ⌊(s + 127) / 257⌋
//   float → 8:  low 8 bits of clamp(round(s × 255), -32768, 32767)
//   8 → 16:     s × 257
//   float → 16: low 16 bits of round(s × 65535)
//   8 → float:  s × k8,  k8 the float nearest 1/255
//   16 → float: s × k16, k16 the float nearest 1/65535
// round() is nearest with halves to even; NaN, ±inf and products outside int32 round to
// INT32_MIN, so they give 0. This differs from the scalar sample conversion (add 0.5 and
// truncate) at exact halves and below -0.5.
//
// convertRowScalar is the portable twin of each converter, bit-identical to it.

#include <cstdint>

namespace Orvex::DataStorage {

// Destination bytes from which an aligned run bypasses the cache. Shorter runs (tiles, rows,
// planes that fit the last-level cache) are read again soon, and non-temporal stores there cost
// up to six times more; beyond the cache they save about a third.
inline constexpr long kRowConverterStreamingBytes = 8L << 20;

int convertRowSSE2(int count, uint8_t* dst, const uint16_t* src);
int convertRowSSE2(int count, uint8_t* dst, const float* src);
int convertRowSSE2(int count, uint16_t* dst, const uint8_t* src);
int convertRowSSE2(int count, uint16_t* dst, const float* src);
int convertRowSSE2(int count, float* dst, const uint8_t* src);
int convertRowSSE2(int count, float* dst, const uint16_t* src);

int convertRowScalar(int count, uint8_t* dst, const uint16_t* src);
int convertRowScalar(int count, uint8_t* dst, const float* src);
int convertRowScalar(int count, uint16_t* dst, const uint8_t* src);
int convertRowScalar(int count, uint16_t* dst, const float* src);
int convertRowScalar(int count, float* dst, const uint8_t* src);
int convertRowScalar(int count, float* dst, const uint16_t* src);

} // namespace Orvex::DataStorage
