/*
 * Blends a layer's colour and alpha over a backdrop's, one element at a time, with a separate
 * template instance for each combination of sample types. A factory picks a maker from a mode's
 * table by four type codes. The kernel's process then casts the untyped pointers to the sample
 * types of its codes and chooses one of three loops from its complement flag and opacity. The loop
 * passes each element through float arithmetic and stores the result in the destination type.
 */
#pragma once
// The per-element loop of the separable blend-mode kernels (formula: SeparableModes.h) and the
// factory tables, included by the files that instantiate the modes (SeparableModes*.cpp) and by
// HslBlend.cpp. Not for other users.

#include "processing/detail/KernelInstances.h"
#include "processing/ProcessingFactories.h"
#include "processing/SeparableModes.h"

#include <QtGlobal>
#include <array>

namespace Orvex::DataStorage {

namespace SeparableDetail {

template <typename T> inline float norm(T v)
{
    return convertSample<float>(v);
}

// The formula gives a numerator still weighted by alpha, so dividing by the united alpha recovers
// the colour: as = 0.5 and ab = 0.5 give ar = 0.75, and n = 0.3 is stored as 0.4.
template <class Fn, typename Dst, typename C1, typename A1, typename C2, typename A2, bool OpacityOne, bool Complement>
inline Dst element(C1 x1, A1 a1, C2 x2, A2 a2, float o)
{
    float as = norm(a2);
    if constexpr (!OpacityOne)
        as = as * o;
    const float ab = norm(a1);
    const float ar = (as + ab) - as * ab;
    // With both alphas 0 the quotient would be 0 / 0. The backdrop colour is returned before any
    // complement, so it must not be inverted on the way out.
    if (ar == 0.0f)
        return convertSample<Dst>(x1);
    float cb = norm(x1), cs = norm(x2);
    if constexpr (Complement) {
        cb = 1.0f - cb;
        cs = 1.0f - cs;
    }
    const float n = Fn::compose(cs, cb, as, ab);
    Dst r;
    // Caps the colour at full before dividing, so rounding that lifts n slightly above ar cannot
    // push the quotient past 1. A NaN fails this test and goes to the division.
    if (n >= ar)
        r = fullSample<Dst>();
    else
        r = convertSample<Dst>(n / ar);
    if constexpr (Complement)
        return invertSample(r);
    else
        return r;
}

// Each element's operands are read before its result is written, so dst may be x1 itself when
// their types match. An empty size writes nothing.
template <class Fn, typename Dst, typename C1, typename A1, typename C2, typename A2, bool OpacityOne, bool Complement>
void loop(const ISize& size, float o, Dst* dst, const C1* x1, const A1* a1, const C2* x2,
          const A2* a2)
{
    for (int y = 0; y < size.height; ++y) {
        for (int i = 0; i < size.width; ++i)
            dst[i] = element<Fn, Dst, C1, A1, C2, A2, OpacityOne, Complement>(x1[i], a1[i], x2[i], a2[i], o);
        // The pitch counts elements, not bytes, so the same step suits operands of different
        // sample types.
        dst += KernelRowPitch;
        x1 += KernelRowPitch;
        a1 += KernelRowPitch;
        x2 += KernelRowPitch;
        a2 += KernelRowPitch;
    }
}

} // namespace SeparableDetail

template <class ScalarFn, class SimdFn, int... Codes>
void DataProcessing_combiner_fn<ScalarFn, SimdFn, Codes...>::process(void* dstV, const void* x1V, const void* a1V,
                                                                     const void* x2V, const void* a2V,
                                                                     const ISize* size, int)
{
    if constexpr (sizeof...(Codes) == 5) {
        using Dst = KSample<code(0)>;
        using C1 = KSample<code(1)>;
        using A1 = KSample<code(2)>;
        using C2 = KSample<code(3)>;
        using A2 = KSample<code(4)>;
        auto* dst = static_cast<Dst*>(dstV);
        auto* x1 = static_cast<const C1*>(x1V);
        auto* a1 = static_cast<const A1*>(a1V);
        auto* x2 = static_cast<const C2*>(x2V);
        auto* a2 = static_cast<const A2*>(a2V);
        // The choice is made once per block. The complement loop multiplies even at opacity 1,
        // which leaves the alpha unchanged.
        const float o = clampedOpacity;
        // The multiplication by an opacity of exactly 1 changes nothing; the loop without it is
        // the common case.
        // The complement flag is mostly clear; keep its test out of the element loop.
        if (complement)
            SeparableDetail::loop<ScalarFn, Dst, C1, A1, C2, A2, false, true>(*size, o, dst, x1, a1, x2, a2);
        else if (o == 1.0f)
            SeparableDetail::loop<ScalarFn, Dst, C1, A1, C2, A2, true, false>(*size, o, dst, x1, a1, x2, a2);
        else
            SeparableDetail::loop<ScalarFn, Dst, C1, A1, C2, A2, false, false>(*size, o, dst, x1, a1, x2, a2);
    } else {
        // Instances with any other number of codes have no typed loop and defer to the base class.
        BaseDataProcessing::process(dstV, x1V, a1V, x2V, a2V, size, 0);
    }
}

namespace SeparableDetail {
// The backdrop's alpha shares its colour's type, hence x1 twice in the maker: four free codes of
// three types give 3^4 = 81 entries. Their order has to agree with the index createFromTable forms
// from {dst, x1, x2, a2}.
template <template <int, int, int, int, int> class K> struct Table
{
#define ORVEX_SEPARABLE_MAKER_(d, x1, x2, a2) +[]() -> BaseDataProcessing* { return new K<d, x1, x1, x2, a2>(); },
    static constexpr std::array<Detail::KernelMaker, 81> makers = {ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_SEPARABLE_MAKER_)};
#undef ORVEX_SEPARABLE_MAKER_
};
} // namespace SeparableDetail

// The unchecked factory takes no a1 type, so a differing one would be read as x1's; the checked
// entry stops the program instead.
#define ORVEX_DEFINE_SEPARABLE_MODE(cls, scalarFn, simdFn, stem)                                                      \
    BaseDataProcessing::ptr_t create##stem##Processing(int dst, int x1, int x2, int a2)                               \
    {                                                                                                                 \
        return Detail::createFromTable(SeparableDetail::Table<cls>::makers, {dst, x1, x2, a2});                       \
    }                                                                                                                 \
    BaseDataProcessing::ptr_t checkedCreate##stem##Processing(int dst, int x1, int a1, int x2, int a2)                \
    {                                                                                                                 \
        if (x1 != a1)                                                                                                 \
            qFatal("Assert x1 channelType same as a1 channelType\n");                                                 \
        return create##stem##Processing(dst, x1, x2, a2);                                                             \
    }

} // namespace Orvex::DataStorage
