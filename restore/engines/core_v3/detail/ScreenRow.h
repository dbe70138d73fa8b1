#pragma once

#include <cstdint>

// A quick single-precision row sum for ruling out candidates of the restorer's neighbourhood
// distance before the exact evaluation: the sum over the elements i below count of
// w'(i) * (squared B, G, R difference between candidate and target pixel), where w'(i) is
// weights[i] when the candidate pixel is known and 0 when not (a null mask means all are known),
// and the sum of the w'(i). Alpha is ignored.
//
// The elements are summed in four interleaved lanes, lane l taking the elements i with
// i mod 4 = l, then ((lane 0 + lane 2) + (lane 1 + lane 3)); the scalar and the SSE2 form give
// identical results. The relative error against the exact sums is at most
// (count / 4 + 4) * 2^-24 on top of the rounding of the weights to single precision.
//
// weights and target hold count rounded up to a multiple of 4 elements (weights 0 past count);
// candidate and candidateMask are read only below count. weightSum is written only when
// candidateMask is not null. Any thread.

namespace Orvex {
namespace ns_Pentimore_v3 {

using ScreenRowFunction = float (*)(const std::uint32_t* candidate, const std::uint8_t* candidateMask,
                                    std::uint8_t knownMarker, const std::uint32_t* target, const float* weights,
                                    int count, float* weightSum);

float screenRowScalar(const std::uint32_t* candidate, const std::uint8_t* candidateMask, std::uint8_t knownMarker,
                      const std::uint32_t* target, const float* weights, int count, float* weightSum);
// Needs simdLevel() >= 1.
float screenRowSSE2(const std::uint32_t* candidate, const std::uint8_t* candidateMask, std::uint8_t knownMarker,
                    const std::uint32_t* target, const float* weights, int count, float* weightSum);

// The same for four candidates against one target row at once: sums[j] and weightSums[j] are
// what the single form gives for candidates[j] and candidateMasks[j] (weightSums[j] written
// only for a mask that is not null).
using ScreenRow4Function = void (*)(const std::uint32_t* const candidates[4], const std::uint8_t* const candidateMasks[4],
                                    std::uint8_t knownMarker, const std::uint32_t* target, const float* weights,
                                    int count, float sums[4], float weightSums[4]);

void screenRow4Scalar(const std::uint32_t* const candidates[4], const std::uint8_t* const candidateMasks[4],
                      std::uint8_t knownMarker, const std::uint32_t* target, const float* weights, int count,
                      float sums[4], float weightSums[4]);
// Needs simdLevel() >= 1.
void screenRow4SSE2(const std::uint32_t* const candidates[4], const std::uint8_t* const candidateMasks[4],
                    std::uint8_t knownMarker, const std::uint32_t* target, const float* weights, int count,
                    float sums[4], float weightSums[4]);

// The SSE2 forms when the processor level allows it, else the scalar ones.
ScreenRowFunction selectScreenRow();
ScreenRow4Function selectScreenRow4();

} // namespace ns_Pentimore_v3
} // namespace Orvex
