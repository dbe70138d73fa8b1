#pragma once

#include <cstdint>

// The sample conversions at the two ends of a blur direction, one line at a time.
//
// loadLine8: 8-bit samples into floats (0..255 scale), times weight x (1 / 255) when a weight
// line is given. storeLine8: floats into 8-bit samples: divided by the normalising line where
// its magnitude exceeds 1e-6 (when one is given), rounded half away from zero, then clamped to
// 0..255 or reduced to the low 8 bits (values beyond int32 and NaN count as INT32_MIN).
//
// The SSE2 and AVX2 forms give the same bytes and floats as the scalar forms (the AVX2 ones only
// where the processor has AVX2); pointers need no alignment.
// Stateless and thread-safe.

namespace Orvex {
namespace DataStorage {

void loadLine8(const uint8_t* samples, const uint8_t* weights, float* out, int n);
void loadLine8Sse2(const uint8_t* samples, const uint8_t* weights, float* out, int n);
void storeLine8(const float* values, const float* normalising, uint8_t* out, int n, bool clamp);
void storeLine8Sse2(const float* values, const float* normalising, uint8_t* out, int n, bool clamp);
void loadLine8Avx2(const uint8_t* samples, const uint8_t* weights, float* out, int n);
void storeLine8Avx2(const float* values, const float* normalising, uint8_t* out, int n, bool clamp);

using LoadLine8Fn = void (*)(const uint8_t*, const uint8_t*, float*, int);
using StoreLine8Fn = void (*)(const float*, const float*, uint8_t*, int, bool);

// The AVX2 forms when the processor has them and SSE2 is allowed (hasSSE()), else the SSE2 forms
// when allowed, else the scalar ones.
LoadLine8Fn selectLoadLine8();
StoreLine8Fn selectStoreLine8();

} // namespace DataStorage
} // namespace Orvex
