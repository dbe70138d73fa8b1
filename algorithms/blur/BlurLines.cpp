/*
 * Turns lines of 8-bit samples into floats for the blur and the results back into bytes, and picks
 * the widest form of each that the processor allows. The SSE2 and AVX2 forms leave their last
 * elements to these scalar ones, so the arithmetic must stay the same in all of them.
 */
#include "algorithms/blur/detail/BlurLines.h"

#include "algorithms/blur/BoxBlurPass.h"
#include "foundation/CpuFeatures.h"
#include "simd/SampleArithmetic.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {

namespace {
constexpr float kWeightScale = 0.003921569f;  // 1 / 255
constexpr float kNormalisingFloor = 1e-6f;
} // namespace

void loadLine8(const uint8_t* samples, const uint8_t* weights, float* out, int n)
{
    if (weights) {
        for (int i = 0; i < n; ++i)
            out[i] = float(samples[i]) * (float(weights[i]) * kWeightScale);
    } else {
        for (int i = 0; i < n; ++i)
            out[i] = float(samples[i]);
    }
}

void storeLine8(const float* values, const float* normalising, uint8_t* out, int n, bool clamp)
{
    for (int i = 0; i < n; ++i) {
        float v = values[i];
        if (normalising && std::fabs(normalising[i]) > kNormalisingFloor)
            v /= normalising[i];
        // Half rounds away from zero: 2.5 gives 3 and -2.5 gives -3.
        const int32_t r = Detail::truncToInt32(v < 0.0f ? v - 0.5f : v + 0.5f);
        // Unclamped results wrap modulo 256: 256 gives 0 and -1 gives 255.
        out[i] = clamp ? uint8_t(std::min(std::max(r, 0), 255)) : uint8_t(uint32_t(r) & 255u);
    }
}

LoadLine8Fn selectLoadLine8()
{
    if (!hasSSE())
        return loadLine8;
    return cpuHasAVX2() ? loadLine8Avx2 : loadLine8Sse2;
}

StoreLine8Fn selectStoreLine8()
{
    if (!hasSSE())
        return storeLine8;
    return cpuHasAVX2() ? storeLine8Avx2 : storeLine8Sse2;
}

} // namespace DataStorage
} // namespace Orvex
