/*
 * Sums a row's weighted squared differences in single precision, for one candidate or, by
 * repeating that, for four. Both selectors test the same processor level, so the single and the
 * fourfold form they return are of the same kind.
 */
#include "restore/engines/core_v3/detail/ScreenRow.h"

#include "simd/SimdLevel.h"

namespace Orvex {
namespace ns_Pentimore_v3 {

float screenRowScalar(const std::uint32_t* candidate, const std::uint8_t* candidateMask, std::uint8_t knownMarker,
                      const std::uint32_t* target, const float* weights, int count, float* weightSum)
{
    // Float addition rounds at each step, so its order matters: one running sum could differ in
    // the last bits from the SSE2 form, which keeps four partial sums in a register.
    float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float laneW[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int padded = (count + 3) & ~3;
    for (int i = 0; i < padded; ++i) {
        const bool inside = i < count;
        const std::uint32_t c = inside ? candidate[i] : 0u;
        const bool known = !inside || !candidateMask || candidateMask[i] == knownMarker;
        const float w = known ? weights[i] : 0.0f;
        const std::uint32_t t = target[i];
        const int db = int(t & 0xff) - int(c & 0xff);
        const int dg = int((t >> 8) & 0xff) - int((c >> 8) & 0xff);
        const int dr = int((t >> 16) & 0xff) - int((c >> 16) & 0xff);
        // The integer is at most 195075, below 2^24, so its conversion to float is exact and only
        // the product and the sum round.
        lane[i & 3] += w * float(db * db + dg * dg + dr * dr);
        laneW[i & 3] += w;
    }
    // Without a mask weightSum is not dereferenced.
    if (candidateMask)
        *weightSum = (laneW[0] + laneW[2]) + (laneW[1] + laneW[3]);
    return (lane[0] + lane[2]) + (lane[1] + lane[3]);
}

void screenRow4Scalar(const std::uint32_t* const candidates[4], const std::uint8_t* const candidateMasks[4],
                      std::uint8_t knownMarker, const std::uint32_t* target, const float* weights, int count,
                      float sums[4], float weightSums[4])
{
    for (int j = 0; j < 4; ++j)
        sums[j] = screenRowScalar(candidates[j], candidateMasks[j], knownMarker, target, weights, count, weightSums + j);
}

ScreenRowFunction selectScreenRow()
{
    return DataStorage::simdLevel() >= 1 ? &screenRowSSE2 : &screenRowScalar;
}

ScreenRow4Function selectScreenRow4()
{
    return DataStorage::simdLevel() >= 1 ? &screenRow4SSE2 : &screenRow4Scalar;
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
