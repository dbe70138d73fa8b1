#pragma once
// The 8-bit alpha blend over a uniform source 2 (the alpha blend's mode 1): with w = b × opacity
// the same for the whole block, each result of the SIMD float form (alphaBlendSSE2 and
// alphaBlendU8Avx2, which give the same bytes) depends on its source 1 sample a alone. Those 256
// results are computed once by that form, and the block is then computed in integers by a line
// with m, c and k found so that all 256 come out the same: in 16-bit lanes as
// k + ⌊(⌊a·2^8·m / 2^16⌋ + c) / 2^8⌋ (one pmulhuw per eight lanes; m < 2^16, c < 2^8) where
// such a line exists, else as k + ⌊(a·m + c) / 2^15⌋ (one pmaddwd per four lanes; m, c < 2^15);
// where neither exists the caller runs the float form.
//
// alphaBlendUniformU8: false (nothing written) when source 2 is not uniform over the block (the
// caller's float form scales it per element) or without a line; rows 64 apart, the width a
// multiple of 16; AVX2 where the processor has it. The last line found is kept per thread.

#include "foundation/SizeT.h"

#include <cstdint>

namespace Orvex::DataStorage {

struct UniformAlphaLine
{
    bool narrow = false; // the 16-bit form
    int m = 0;           // 0 … 32767, narrow 0 … 65535
    int c = 0;           // 0 … 32767, narrow 0 … 255
    int k = 0;           // the result at a = 0
};

// The line that gives the 256 results `results` (indexed by a), if one exists: the narrow form
// where it can, else the wide one.
bool fitUniformAlphaLine(const uint8_t* results, UniformAlphaLine& line);
// One form only.
bool fitNarrowAlphaLine(const uint8_t* results, UniformAlphaLine& line);
bool fitWideAlphaLine(const uint8_t* results, UniformAlphaLine& line);

bool alphaBlendUniformU8(const ISize* size, float opacity, uint8_t* dst, const uint8_t* s1, const uint8_t* s2);

// The line of a block over source 2 uniformly b at `opacity` (the per-thread last one when it
// fits); false where none exists.
bool uniformAlphaLine(float opacity, uint8_t b, UniformAlphaLine& line);

// The rows by a line, AVX2 (only where cpuHasAVX2) or SSE2.
void uniformAlphaRowsAvx2(const ISize* size, const UniformAlphaLine& line, uint8_t* dst, const uint8_t* s1);
void uniformAlphaRowsSse2(const ISize* size, const UniformAlphaLine& line, uint8_t* dst, const uint8_t* s1);

} // namespace Orvex::DataStorage
