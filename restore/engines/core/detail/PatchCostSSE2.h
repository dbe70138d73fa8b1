#pragma once

#include "restore/engines/core/detail/PatchSearch.h"

// The SSE2 form of patchCostScalar: the same rows, the same early stop, the same sums. Source
// rows are checked for unknown and forbidden pixels 16 at a time; the squared differences of
// eight pixels (24 samples) are summed per step with the known mask widened to every sample.
// Loads never reach past the ends of the caller's buffers. Needs simdLevel() >= 1.

namespace Orvex {
namespace DataStorage {

int patchCostSSE2(int P, int tx, int ty, int sx, int sy, const PatchField& field, int bound);

} // namespace DataStorage
} // namespace Orvex
