#pragma once
// The normal blend's source-over of several 8-bit colour channels that share the alpha underneath
// (a1) and the layer alpha (the mask a2, the mask times an opacity, or one constant): each
// destination gets, bit for bit, what blendOverSSE2 / blendMaskSSE2 / blendConstSSE2 of the same
// types write for that channel alone.
//
// What a pixel shares is computed once for all its channels: the weight of the layer colour,
// s / u, in fixed point. A channel's byte then is the lerp x1 + (x2 − x1)·w in 32-bit integers,
// and the lanes whose lerp lies too near a half for the fixed point to decide (about one in
// 1300) are computed again by the per-channel float arithmetic (detail/NormalBlendFixedU8.h
// has the bounds). Groups with a lane whose alphas are both zero go to the per-channel code as a
// whole.
//
// blendChannelsU8 answers false (writing nothing) where the bounds do not hold: a layer alpha or
// opacity outside [1/1024, 1]; the caller then runs the per-channel kernels. `size`: width ×
// height elements of each operand, rows 64 apart (a whole tile: 4096 in one row), the width a
// multiple of 16; at most 8 channels. The AVX2 form runs where the processor has AVX2, the SSE2
// form elsewhere; both give the same bytes. Ordinary stores (the result is read again soon).
// Stateless, any thread.
//
// unionDst: also the union alpha of each element, so that the caller may skip the 8-bit alpha
// blend. The mask kinds write rne(255 · ((s + b) − s·b)) with s the layer alpha as above and b
// the alpha underneath (both as fractions in single precision), which the weights compute anyway:
// bit for bit the alpha blend's SIMD forms at opacity k (alphaBlendSSE2, alphaBlendU8Avx2; at 1
// also alphaUnionSSE2). The constant kind writes those forms' bytes for a2 uniformly a2[0] at
// `unionOpacity` (0 … 1; it answers false with any other) by their integer line
// (AlphaBlendUniformU8.h), and false where there is none. unionDst may be a1: each group's lanes
// are written after their last read.

#include "foundation/SizeT.h"

#include <cstdint>

namespace Orvex::DataStorage {

enum class ChannelsLayerAlpha { Mask, MaskTimesOpacity, Constant };

bool blendChannelsU8(ChannelsLayerAlpha kind, float k, int channels, const ISize* size, uint8_t* const* dst,
                     const uint8_t* const* x1, const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2,
                     uint8_t* unionDst = nullptr, float unionOpacity = -1.0f);

// One form chosen by the caller (tests, benchmarks); Avx2 only where cpuHasAVX2().
enum class ChannelsForm { Sse2, Avx2 };
bool blendChannelsU8(ChannelsForm form, ChannelsLayerAlpha kind, float k, int channels, const ISize* size,
                     uint8_t* const* dst, const uint8_t* const* x1, const uint8_t* a1, const uint8_t* const* x2,
                     const uint8_t* a2, uint8_t* unionDst = nullptr, float unionOpacity = -1.0f);

} // namespace Orvex::DataStorage
