#pragma once
// The normal blend's source-over of several 8-bit colour channels that share the alpha underneath
// (a1) and the layer alpha (the mask a2, the mask times an opacity, or one constant): each
// destination gets, bit for bit, what blendOverSSE2 / blendMaskSSE2 / blendConstSSE2 of the same
// types write for that channel alone.
//
// What a pixel shares is computed once for all its channels: the alphas as fractions, the union
// alpha u and its reciprocal (rcpps and one Newton step), and from them the weights
// w1 = b·(1 − s)/u and w2 = s/u in units of 1/1024 of an output step. A channel's result then is
// F = x1·w1 + x2·w2 (capped at 255), which lies within 1.3e-4 of the value 255 × min(n / u, 1)
// that the per-channel kernels round (measured over every operand set of the mask kinds). F thus
// rounds to the same integer except within 2/1024 of a half, and such lanes (about one in 250)
// are computed again by the per-channel arithmetic. Groups of 16 with a union alpha of zero go
// to the per-channel code as a whole.
//
// blendChannelsU8 answers false (writing nothing) where the shortcut's bounds do not hold: a layer
// alpha or opacity outside [1/1024, 1]; the caller then runs the per-channel kernels.
// `size`: width × height elements of each operand, rows 64 apart (a whole tile: 4096 in one
// row), the width a multiple of 16; at most 8 channels. Ordinary stores (the result is read again soon). SSE2 only;
// stateless, any thread.

#include "foundation/SizeT.h"

#include <cstdint>

namespace Orvex::DataStorage {

enum class ChannelsLayerAlpha { Mask, MaskTimesOpacity, Constant };

bool blendChannelsU8(ChannelsLayerAlpha kind, float k, int channels, const ISize* size, uint8_t* const* dst,
                     const uint8_t* const* x1, const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2);

} // namespace Orvex::DataStorage
