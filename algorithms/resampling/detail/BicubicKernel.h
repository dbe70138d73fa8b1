#pragma once
// The cubic convolution kernel of Keys (a = -0.75) over 4 x 4 taps, in single precision, shared by
// the plane and channel forms of the supersampled transform. Internal to resampling; pure.

#include <cmath>
#include <cstddef>

namespace Orvex {
namespace DataStorage {
namespace Detail {

inline float keysNear(float d) { return (1.25f * d - 2.25f) * d * d + 1.f; }       // 0 <= d <= 1
inline float keysFar(float d) { return ((-0.75f * d + 3.75f) * d - 6.f) * d + 3.f; } // 1 <= d <= 2

// Weights of the taps -1 .. 2 for a fraction t in [0, 1). Both pieces give exactly 0 at d = 1 and
// the outer one at d = 2, so the piece of each tap is fixed and no branch is needed; t = 0 gives
// (0, 1, 0, 0).
inline void keysWeights(float t, float w[4])
{
    w[0] = keysFar(1.f + t);
    w[1] = keysNear(t);
    w[2] = keysNear(1.f - t);
    w[3] = keysFar(2.f - t);
}

// The 16 products wy[r] * wx[c], row by row.
inline void outerWeights(const float wx[4], const float wy[4], float w[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            w[r * 4 + c] = wy[r] * wx[c];
}

// The 16-tap sum of one channel starting at p (tap (-1, -1)); columns step apart, rows rowStep.
// The rows are summed apart so that the additions do not form one long dependency chain.
inline float taps16(const float* p, size_t step, size_t rowStep, const float w[16])
{
    float rows[4];
    for (int r = 0; r < 4; ++r, p += rowStep)
        rows[r] = w[r * 4] * p[0] + w[r * 4 + 1] * p[step] + w[r * 4 + 2] * p[2 * step] + w[r * 4 + 3] * p[3 * step];
    return (rows[0] + rows[1]) + (rows[2] + rows[3]);
}

// Buffer cell (ix, iy) and fractions of a buffer coordinate pair: floor and remainder.
inline void floorCell(float fx, float fy, int& ix, int& iy, float& tx, float& ty)
{
    const float flx = std::floor(fx), fly = std::floor(fy);
    tx = fx - flx;
    ty = fy - fly;
    ix = int(flx);
    iy = int(fly);
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
