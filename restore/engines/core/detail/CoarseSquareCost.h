#pragma once

#include <cstddef>
#include <cstdint>

// The squared difference of two squares of three-byte cells on one plane: rows rows of rowBytes
// bytes each, a and b at their first bytes, stride bytes from row to row. Rows are summed in
// order and the sum is returned as soon as it reaches bound after a whole row (so a caller
// comparing against bound sees the same answer from either form). The SSE2 form gives the same
// sums, reads only the rows' own bytes and needs simdLevel() >= 1.

namespace Orvex {
namespace DataStorage {

using CoarseSquareCostFunction = int (*)(const std::uint8_t* a, const std::uint8_t* b, int rowBytes, int rows,
                                         std::size_t stride, int bound);

int coarseSquareCostScalar(const std::uint8_t* a, const std::uint8_t* b, int rowBytes, int rows,
                           std::size_t stride, int bound);
int coarseSquareCostSSE2(const std::uint8_t* a, const std::uint8_t* b, int rowBytes, int rows, std::size_t stride,
                         int bound);

// The SSE2 form where the processor has it, else the scalar one.
CoarseSquareCostFunction selectCoarseSquareCost();

} // namespace DataStorage
} // namespace Orvex
