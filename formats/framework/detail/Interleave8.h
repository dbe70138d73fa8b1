#pragma once
// Row kernels between interleaved 8-bit pixels of k samples (k = 1 to 4) and k separate rows:
// split (interleaved -> rows) and join (rows -> interleaved). Portable forms and SSE2 forms
// (Interleave8SSE2.cpp) give identical bytes; the caller picks one pair once, by simdLevel().
// Pointers need no alignment; count may be any number of pixels.

#include <cstdint>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Detail {

using SplitRow8 = void (*)(const uint8_t* src, uint8_t* const* dst, int count);
using JoinRow8 = void (*)(uint8_t* dst, const uint8_t* const* src, int count);

SplitRow8 splitRow8(int k, bool sse2);
JoinRow8 joinRow8(int k, bool sse2);

// The portable forms (also the tails of the SSE2 forms).
void splitRow8Scalar(int k, const uint8_t* src, uint8_t* const* dst, int count);
void joinRow8Scalar(int k, uint8_t* dst, const uint8_t* const* src, int count);

// The SSE2 forms for k = 3 and 4 (other k use the portable form).
void splitRow8x3SSE2(const uint8_t* src, uint8_t* const* dst, int count);
void splitRow8x4SSE2(const uint8_t* src, uint8_t* const* dst, int count);
// The same for whole 16-pixel groups into 16-byte aligned rows, with stores that bypass the
// cache (for planes far larger than it); streamFence orders them before the rows are handed on.
void splitRow8x3SSE2Stream(const uint8_t* src, uint8_t* const* dst, int count);
void splitRow8x4SSE2Stream(const uint8_t* src, uint8_t* const* dst, int count);
void streamFence();
void joinRow8x3SSE2(uint8_t* dst, const uint8_t* const* src, int count);
void joinRow8x4SSE2(uint8_t* dst, const uint8_t* const* src, int count);

}  // namespace Detail
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
