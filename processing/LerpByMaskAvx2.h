#pragma once
// The 8-bit interpolation by mask lerpByMaskSSE2<u8, u8, u8, u8> 32 lanes at a time with AVX2, the
// same bytes: ⌊(a·(255 − m) + b·m + 127) / 255⌋. Groups whose mask is all 0 or all 255 are copies
// of a or b (that formula at m = 0 and m = 255). width × height elements, rows 64 apart, the width
// a multiple of 16 (a last 16 columns go to the SSE2 form). Only on a processor with AVX2
// (cpuHasAVX2); the caller picks it. dst may be a or b.

#include "foundation/SizeT.h"

#include <cstdint>

namespace Orvex::DataStorage {

void lerpByMaskU8Avx2(const ISize* size, uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* m);

} // namespace Orvex::DataStorage
