#pragma once

#include <cstdint>

// The products of one window row of the restorer's neighbourhood distance: for each element i
// below count, w'(i) times the squared B, G, R difference between the candidate pixel and the
// target pixel, where w'(i) is weights[i] when the candidate pixel is known and +0.0 when not
// (a null mask means all are known). The target side is already folded into the weights (0
// where the target pixel is unknown). Alpha is ignored.
//
// Each product is one multiplication of the weight by the integer difference, exactly as the
// plain distance forms it, and an element that does not count gives +0.0, which leaves a
// non-negative running sum unchanged: the caller's sums in element order equal the plain ones
// bit for bit. The scalar and the SSE2 form give identical products.
//
// weights, target, products and countedWeights hold count rounded up to a multiple of 4
// elements (weights 0 past count); candidate and candidateMask are read only below count.
// countedWeights receives the w'(i) and may be null when candidateMask is. Any thread.

namespace Orvex {
namespace ns_Pentimore_v3 {

using RowProductsFunction = void (*)(const std::uint32_t* candidate, const std::uint8_t* candidateMask,
                                     std::uint8_t knownMarker, const std::uint32_t* target, const double* weights,
                                     int count, double* products, double* countedWeights);

void rowProductsScalar(const std::uint32_t* candidate, const std::uint8_t* candidateMask, std::uint8_t knownMarker,
                       const std::uint32_t* target, const double* weights, int count, double* products,
                       double* countedWeights);
// Needs simdLevel() >= 1.
void rowProductsSSE2(const std::uint32_t* candidate, const std::uint8_t* candidateMask, std::uint8_t knownMarker,
                     const std::uint32_t* target, const double* weights, int count, double* products,
                     double* countedWeights);

// The SSE2 form when the processor level allows it, else the scalar one.
RowProductsFunction selectRowProducts();

} // namespace ns_Pentimore_v3
} // namespace Orvex
