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
// numerator; the frame divides, caps and stores), and its row in blend/BlendModeTable.h (how a
// mode is added is written there). ORVEX_FOR_EACH_SEPARABLE_MODE gives the table's separable rows
// (and the kernels that are no mode of their own) as lines M(class, formula, SSE2 formula, stem),
// from which SeparableModes.cpp makes the factories, checked entries and row loops (BlendModeRows)
// and SeparableModesU8/U16/F32.cpp the instances by destination type.
//
// Factories: (dst, x1, x2, a2), a1 taking x1's type; codes other than the three sample types
// (ChannelU8, ChannelU16, ChannelF32) give null and
// the critical message "( %d, %d, %d ) unsupported parameters type\n" (dst, x1, x2) on "lib.ds".
// Checked entries: (dst, x1, a1, x2, a2); x1 ≠ a1 ends the process with the fatal message
// "Assert x1 channelType same as a1 channelType\n". Any thread.

#include "processing/BlendModeKernel.h"
#include "processing/blend/BlendModeTable.h"
#include "processing/blend/SeparableFormula.h"
#include "processing/blend/ColorDodgeMode.h"
#include "processing/blend/LightDifferenceModes.h"
#include "processing/blend/ShadeModes.h"
#include "processing/detail/ContrastModes.h"
#include "processing/detail/DodgePlusModes.h"

namespace Orvex::DataStorage {

// Lab a and b: the layer's distance from the neutral middle added to the backdrop.
struct internalFuncPlusAb : BlendValueFormula<internalFuncPlusAb>
{
    static float blend(float cb, float cs) { return SeparableDetail::clamp01((cb + cs) - 0.5f); }
};

// The mode classes (the kernel class of the mode's formulas), their factories and checked entries.
#define ORVEX_SEPARABLE_MODE(cls, scalarFn, simdFn, stem)                                                             \
    template <int D, int X1, int A1, int X2, int A2>                                                                  \
    using cls = DataProcessing_combiner_fn<scalarFn, simdFn, D, X1, A1, X2, A2>;                                      \
    BaseDataProcessing::ptr_t create##stem##Processing(int dst, int x1, int x2, int a2);                              \
    BaseDataProcessing::ptr_t checkedCreate##stem##Processing(int dst, int x1, int a1, int x2, int a2);

#define ORVEX_SEPARABLE_OWN_ROW_(M, ...)
#define ORVEX_SEPARABLE_SEP_ROW_(M, code, stem, name, box, kernelStem, cls, scalarFn, simdFn, lab, ink, dual, hint)  \
    M(cls, scalarFn, simdFn, kernelStem)

// Every separable kernel as M(class, formula, SSE2 formula or Simd::VoidFn, stem): the table's
// separable modes, then the kernels that are no mode of their own (Lab a and b of the plus family).
#define ORVEX_FOR_EACH_SEPARABLE_MODE(M)                                                                              \
    ORVEX_BLEND_MODE_TABLE(ORVEX_SEPARABLE_OWN_ROW_, ORVEX_SEPARABLE_SEP_ROW_, M)                                     \
    M(DataProcessing_plus_ab, internalFuncPlusAb, Simd::VoidFn, PlusAb)

ORVEX_FOR_EACH_SEPARABLE_MODE(ORVEX_SEPARABLE_MODE)

} // namespace Orvex::DataStorage
