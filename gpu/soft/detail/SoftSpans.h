#pragma once
// The inner rows of the image-tile span loop: one output row of a rectangle, its texels taken
// from two texture rows by per-column taps. Scalar and SSE2 forms give the same bytes
// (bilinearARGB's arithmetic); the form is chosen once, from the processor's SIMD level when the
// span loop is first used (spanRowsFor with level -1), or explicitly by tests and benchmarks.

#include <cstdint>

namespace Orvex::GPU::Soft {

struct Taps
{
    int i0, i1;
    uint32_t w;  // weight of i1, 0 .. 255
};

// Bilinear row of 32-bit texels into 32-bit pixels (the top byte set to 0xFF); columns whose
// `keep` byte is 0 are left alone (keep may be null: every column is written). Returns the number
// of pixels written.
using LinearRow32 = int (*)(uint32_t* out, const uint32_t* r0, const uint32_t* r1, const Taps* cols, int count,
                            uint32_t fy, const uint8_t* keep);

int linearRow32Scalar(uint32_t* out, const uint32_t* r0, const uint32_t* r1, const Taps* cols, int count, uint32_t fy,
                      const uint8_t* keep);
int linearRow32Sse2(uint32_t* out, const uint32_t* r0, const uint32_t* r1, const Taps* cols, int count, uint32_t fy,
                    const uint8_t* keep);

// level: 1 SSE2, 0 scalar, -1 this processor's level (cached after the first call).
LinearRow32 linearRow32For(int level);

}  // namespace Orvex::GPU::Soft
