#pragma once
// Color dodge on the frame of SeparableModes.h: its per-element numerator, in the operation order
// its stored values depend on (single precision, one rounding per operation). Its SSE2 formula
// type is Simd::ColorDodgeFn; until that exists the kernels run the scalar numerator at every
// width, with the frame's SSE2 read and store loops where the kernel was made with SSE2.

#include "processing/SeparableModes.h"

namespace Orvex::DataStorage {

// Three cases, the first that holds: the dodge proper where the premultiplied layer colour lies
// below the layer alpha (so 1 − Cs is never 0 there), min(1, Cb / (1 − Cs)) weighting as·ab with a
// NaN quotient passing; a blend value of 1 where the premultiplied backdrop is not 0 (a NaN counts
// as not 0); else 0.
struct internalFuncColorDodge
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float both = as * ab;
        const float ps = cs * as, pb = cb * ab;
        if (as > ps) {
            const float q = cb / (1.0f - cs);
            const float b = q > 1.0f ? 1.0f : q;
            return b * both + ((1.0f - ab) * ps + (1.0f - as) * pb);
        }
        if (pb != 0.0f)
            return ((1.0f - as) * pb + (1.0f - ab) * ps) + both;
        return (1.0f - ab) * ps;
    }
};

namespace Simd {
struct ColorDodgeFn
{
    static constexpr bool available = false;
};
} // namespace Simd

#define ORVEX_FOR_EACH_DODGE_MODE(M)                                                                                  \
    M(DataProcessing_color_dodge, internalFuncColorDodge, Simd::ColorDodgeFn, ColorDodge)

ORVEX_FOR_EACH_DODGE_MODE(ORVEX_SEPARABLE_MODE)

} // namespace Orvex::DataStorage
