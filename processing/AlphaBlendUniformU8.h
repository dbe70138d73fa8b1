#pragma once
// The 8-bit alpha blend over a uniform source 2 (the alpha blend's mode 1): with w = b × opacity
// the same for the whole block, each result of the SIMD float form (alphaBlendSSE2 and
// alphaBlendU8Avx2, which give the same bytes) depends on its source 1 sample a alone. Those 256
// results are computed once by that form, and the block is then computed in integers as
// k + ⌊(a·m + c) / 2^15⌋ (one pmaddwd per four lanes), with m, c and k found so that all 256
// come out the same; where no such line exists the caller runs the float form.
//
// alphaBlendUniformU8: false (nothing written) when source 2 is not uniform over the block (the
// caller's float form scales it per element) or without a line; rows 64 apart, the width a
// multiple of 16; AVX2 where the processor has it. The last line found is kept per thread.

#include "foundation/SizeT.h"

#include <cstdint>

namespace Orvex::DataStorage {

struct UniformAlphaLine
{
    int m = 0;  // 0 … 32767
    int c = 0;  // 0 … 32767
    int k = 0;  // the result at a = 0
};

// The line that gives the 256 results `results` (indexed by a), if one exists.
bool fitUniformAlphaLine(const uint8_t* results, UniformAlphaLine& line);

bool alphaBlendUniformU8(const ISize* size, float opacity, uint8_t* dst, const uint8_t* s1, const uint8_t* s2);

// The rows by a line, AVX2 (only where cpuHasAVX2) or SSE2.
void uniformAlphaRowsAvx2(const ISize* size, const UniformAlphaLine& line, uint8_t* dst, const uint8_t* s1);
void uniformAlphaRowsSse2(const ISize* size, const UniformAlphaLine& line, uint8_t* dst, const uint8_t* s1);

} // namespace Orvex::DataStorage
