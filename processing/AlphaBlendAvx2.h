#pragma once
// The 8-bit alpha blend alphaBlendSSE2<u8, u8, u8> 32 lanes at a time with AVX2: each lane sees
// the SSE2 form's operations in the same order (no fused multiply-add), so the bytes are its
// bytes. width × height elements, rows 64 apart, the width a positive multiple of 16 (a last 16
// columns go to the SSE2 form). Only on a processor with AVX2 (cpuHasAVX2); the caller picks it.

#include "foundation/SizeT.h"

#include <cstdint>

namespace Orvex::DataStorage {

void alphaBlendU8Avx2(const ISize* size, float opacity, uint8_t* dst, const uint8_t* s1, const uint8_t* s2);

} // namespace Orvex::DataStorage
