#pragma once
// The separable blend modes: their per-element formulas, their kernel classes (one class
// template per mode over the five sample types dst, x1, a1, x2, a2) and their factories.
//
// Per element (single precision, one rounding per operation, in this order): integer samples are
// normalised by one multiplication (× the float nearest 1/255 or 1/65535), floats taken as
// stored; as = a2 × clampedOpacity (left out at exactly 1), ab = a1, ar = (as + ab) − as·ab.
// ar = 0 stores x1 converted to the destination type. Otherwise, with Cs, Cb the colours (their
// complements when `complement` is set), the mode's numerator n, by default
// ((Cs·as)·(1 − ab) + (Cb·ab)·(1 − as)) + (B(Cb, Cs)·ab)·as, gives the destination's maximum when
// n ≥ ar, else n / ar + 0 stored as float or as trunc(q·max + 0.5) (low bits); with `complement` the
// stored value is complemented back. The row loop around the formulas exists once
// (detail/SeparableFrame.h): each operand is converted once per sample type and each mode's
// formula is instantiated once, not per type combination.
//
// A mode is its formula type (compose(cs, cb, as, ab) → n, or blend(cb, cs) → B through
// BlendValueFormula), its SSE2 formula type in Simd (available = true and
// static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab), four lanes of the same
// numerator; the frame divides, caps and stores), and its line in ORVEX_FOR_EACH_SEPARABLE_MODE,
// from which SeparableModes.cpp makes its factory, checked entry and row loop (BlendModeRows) and
// SeparableModesU8/U16/F32.cpp its instances by destination type.
//
// Another family of modes on the same frame: its formula types and its own list macro of lines
// M(class, formula, SSE2 formula or Simd::VoidFn, stem) in its header, expanded there with
// ORVEX_SEPARABLE_MODE (blend/LightDifferenceModes.h is one); one .cpp expanding the list with ORVEX_SEPARABLE_INSTANCES_ELSEWHERE and
// ORVEX_DEFINE_SEPARABLE_MODE, and one per destination type with ORVEX_SEPARABLE_INSTANCES_U8,
// _U16 or _F32, each including detail/SeparableFrame.h. The frame itself does not change.
//
// Factories: (dst, x1, x2, a2), a1 taking x1's type; codes other than the three sample types
// (ChannelU8, ChannelU16, ChannelF32) give null and
// the critical message "( %d, %d, %d ) unsupported parameters type\n" (dst, x1, x2) on "lib.ds".
// Checked entries: (dst, x1, a1, x2, a2); x1 ≠ a1 ends the process with the fatal message
// "Assert x1 channelType same as a1 channelType\n". Any thread.

#include "processing/BlendModeKernel.h"
#include "processing/detail/ContrastModes.h"
#include "processing/detail/DodgePlusModes.h"

#include <cmath>

namespace Orvex::DataStorage {

namespace SeparableDetail {
// The general numerator of separable compositing with the blend value b.
inline float generalCompose(float cs, float cb, float as, float ab, float b)
{
    return ((cs * as) * (1.0f - ab) + (cb * ab) * (1.0f - as)) + (b * ab) * as;
}
inline float clamp01(float v)
{
    return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
}
inline float burn(float cb, float cs)
{
    if (cb >= 1.0f)
        return 1.0f;
    if (cs <= 0.0f)
        return 0.0f;
    const float t = (1.0f - cb) / cs;
    return 1.0f - (t > 1.0f ? 1.0f : t);
}
inline float dodge(float cb, float cs)
{
    if (cb <= 0.0f)
        return 0.0f;
    if (cs >= 1.0f)
        return 1.0f;
    const float t = cb / (1.0f - cs);
    return t > 1.0f ? 1.0f : t;
}
} // namespace SeparableDetail

// A formula type: compose(Cs, Cb, as, ab) gives the numerator n; modes that only define their
// blend value B(Cb, Cs) derive from BlendValueFormula.
template <class Mode> struct BlendValueFormula
{
    static float compose(float cs, float cb, float as, float ab)
    {
        return SeparableDetail::generalCompose(cs, cb, as, ab, Mode::blend(cb, cs));
    }
};

// Lab a and b: the layer's distance from the neutral middle added to the backdrop.
struct internalFuncPlusAb : BlendValueFormula<internalFuncPlusAb>
{
    static float blend(float cb, float cs) { return SeparableDetail::clamp01((cb + cs) - 0.5f); }
};

// The SSE2 formulas of the modes that get one; until a mode's formula exists its kernels run
// the scalar loop at every width.
namespace Simd {
#define ORVEX_SIMD_FORMULA_(name)                                                                                     \
    struct name                                                                                                       \
    {                                                                                                                 \
        static constexpr bool available = false;                                                                      \
    };
#undef ORVEX_SIMD_FORMULA_
} // namespace Simd

// The mode classes (the kernel class of the mode's formulas), their factories and checked entries.
#define ORVEX_SEPARABLE_MODE(cls, scalarFn, simdFn, stem)                                                             \
    template <int D, int X1, int A1, int X2, int A2>                                                                  \
    using cls = DataProcessing_combiner_fn<scalarFn, simdFn, D, X1, A1, X2, A2>;                                      \
    BaseDataProcessing::ptr_t create##stem##Processing(int dst, int x1, int x2, int a2);                              \
    BaseDataProcessing::ptr_t checkedCreate##stem##Processing(int dst, int x1, int a1, int x2, int a2);

#define ORVEX_FOR_EACH_SEPARABLE_MODE(M)                                                                              \
    M(DataProcessing_plus, internalFuncPlus, Simd::PlusFn, Plus)                                                      \
    M(DataProcessing_plus_ab, internalFuncPlusAb, Simd::VoidFn, PlusAb)                                               \
    M(DataProcessing_hard_light, internalFuncHardLight, Simd::HardLightFn, HardLight)                                 \
    M(DataProcessing_overlay, internalFuncOverlay, Simd::OverlayFn, Overlay)                                          \
    M(DataProcessing_soft_light, internalFuncSoftLight, Simd::SoftLightFn, SoftLight)

ORVEX_FOR_EACH_SEPARABLE_MODE(ORVEX_SEPARABLE_MODE)

} // namespace Orvex::DataStorage

// The mode families with files of their own; their factories are reached from here as well.
#include "processing/blend/ColorDodgeMode.h"
#include "processing/blend/ShadeModes.h"
#include "processing/blend/LightDifferenceModes.h"
