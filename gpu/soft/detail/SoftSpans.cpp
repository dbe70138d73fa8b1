/*
 * Blends one output row from two texture rows pixel by pixel, and picks the scalar or the SSE2 row
 * function by SIMD level.
 */
#include "gpu/soft/detail/SoftSpans.h"

#include "gpu/soft/detail/SoftTexels.h"
#include "simd/SimdLevel.h"

namespace Orvex::GPU::Soft {

int linearRow32Scalar(uint32_t* out, const uint32_t* r0, const uint32_t* r1, const Taps* cols, int count, uint32_t fy,
                      const uint8_t* keep)
{
    int written = 0;
    for (int i = 0; i < count; ++i) {
        if (keep && !keep[i])
            continue;
        const Taps& t = cols[i];
        out[i] = 0xFF000000u | bilinearARGB(r0[t.i0], r0[t.i1], r1[t.i0], r1[t.i1], t.w, fy);
        ++written;
    }
    return written;
}

LinearRow32 linearRow32For(int level)
{
    // The static's initializer calls this function again with the detected level, which must not
    // be negative or initialization would re-enter itself.
    if (level < 0) {
        static const LinearRow32 chosen = linearRow32For(DataStorage::simdLevel());
        return chosen;
    }
    return level >= 1 ? &linearRow32Sse2 : &linearRow32Scalar;
}

}  // namespace Orvex::GPU::Soft
