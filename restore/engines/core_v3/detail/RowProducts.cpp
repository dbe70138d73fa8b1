/*
 * Forms a row's weighted squared colour differences one element at a time, and picks between this
 * loop and the SSE2 one by the processor level.
 */
#include "restore/engines/core_v3/detail/RowProducts.h"

#include "simd/SimdLevel.h"

namespace Orvex {
namespace ns_Pentimore_v3 {

void rowProductsScalar(const std::uint32_t* candidate, const std::uint8_t* candidateMask, std::uint8_t knownMarker,
                       const std::uint32_t* target, const double* weights, int count, double* products,
                       double* countedWeights)
{
    // Rounds up to whole groups of four, as the SSE2 form stores them: count 5 gives 8, so
    // products[5] to products[7] are written too.
    const int padded = (count + 3) & ~3;
    for (int i = 0; i < padded; ++i) {
        // Past count the weight is 0 and the candidate is not read.
        const bool inside = i < count;
        const std::uint32_t c = inside ? candidate[i] : 0u;
        const bool known = !inside || !candidateMask || candidateMask[i] == knownMarker;
        const double w = known ? weights[i] : 0.0;
        const std::uint32_t t = target[i];
        // Each difference lies in -255..255, so the sum of squares is at most 3 * 65025 = 195075
        // and fits an int.
        const int db = int(t & 0xff) - int(c & 0xff);
        const int dg = int((t >> 8) & 0xff) - int((c >> 8) & 0xff);
        const int dr = int((t >> 16) & 0xff) - int((c >> 16) & 0xff);
        products[i] = w * double(db * db + dg * dg + dr * dr);
        if (countedWeights)
            countedWeights[i] = w;
    }
}

RowProductsFunction selectRowProducts()
{
    return DataStorage::simdLevel() >= 1 ? &rowProductsSSE2 : &rowProductsScalar;
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
