#pragma once
// The one row loop of the separable blend modes (SeparableModes.h) and of the whole-colour
// compositing kernel (HslBlend.h), and the modes' factory tables. Included by the files that
// make the kernels and their factories (SeparableModes*.cpp, HslBlend.cpp); not for other users.
//
// A block is worked row by row in passes of up to kPass elements, in three stages:
//  1. Each source is read as floats by a loop of its own sample type: n(v) is v × k8, v × k16 or a
//     float as it is. Colours are n(x1) and n(x2), or 1 − n(v) when the kernel's complement flag
//     is set; alphas n(a1) and n(a2). A float source that needs no complement is read in place.
//  2. The mode's formula, the only stage instantiated per mode (composePass): as = n(a2) × opacity
//     (the multiplication left out at opacity exactly 1 without the flag), ab = n(a1),
//     ar = (as + ab) − as·ab and, where ar is not 0, the numerator n = compose(cs, cb, as, ab) and
//     q = n / ar + 0 (a zero quotient is +0), or 1 where n ≥ ar.
//  3. A store loop of the destination and backdrop types: x1 converted to the destination where
//     ar is 0, else q converted (integers: trunc(q·max + 0.5), low bits; a float as it is), then
//     complemented back when the flag is set (not the copies of x1). A float destination over a
//     float backdrop without the flag takes stage 2's results directly.
// Every element sees the same single-precision operations in the same order as a loop written out
// per type combination would give it; only the number of instantiations differs. Kernels created
// with SSE2 run stages 1 and 3 sixteen elements at a time with the same operations and values.
//
// SSE2: a mode whose SIMD formula type is available (SeparableModes.h) runs stage 2 four lanes at a
// time (q = n / ar where n < ar, 1 elsewhere, NaN included), for blocks whose width is a positive
// multiple of 16 when the kernel was created with SSE2. Stage 3 rounds as the scalar store does
// (trunc(q·max + 0.5)) on every path: an element's value must not depend on the width of the block
// it is computed in (a crop or a tile edge changes the widths). When every operand and the
// destination are 8-bit, the three stages run fused, 16 elements at a time in registers
// (fusedRowU8), with the same operations in the same order and so the same bytes.
//
// Stateless apart from the caller's kernel fields; any number of blocks may run at once.

#include "processing/BlendModeKernel.h"
#include "processing/ProcessingFactories.h"
#include "processing/detail/SSE2Lanes.h"
#include "processing/detail/KernelInstances.h"
#include "storage/ChannelType.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cmath>
#include <emmintrin.h>
#include <type_traits>

namespace Orvex::DataStorage::SeparableFrame {

// Elements per pass: the float rows of a pass stay in the first-level cache.
inline constexpr int kPass = 64;

// The float rows of one pass (stage 1); `blend` is the whole-colour kernel's blended colour.
struct Pass
{
    int n;
    const float* cb;
    const float* ab;
    const float* cs;
    const float* as;  // the layer alpha as read, before the opacity
    const float* blend;
    float opacity;
};

// Stage 2: q and ar of the pass's n elements; where ar is 0, q is the colour underneath as read
// (the scalar form), or unset (the SSE2 form). q may be the destination itself when that and x1
// are float rows read in place: every element is read before it is written.
using ComposeFn = void (*)(const Pass& p, float* q, float* ar);

// All three stages over n elements (a multiple of 16) of one row of 8-bit operands and destination.
using FusedRowU8 = void (*)(int n, float opacity, uint8_t* dst, const uint8_t* x1, const uint8_t* a1,
                            const uint8_t* x2, const uint8_t* a2);

// The stage 2 of one mode, scalar and SSE2 (null when the mode has no SSE2 formula), each with
// the layer alpha as read [0] or times the opacity [1]; the fused 8-bit rows of the SSE2 formula
// by the same index, then the complement flag.
struct ModeRows
{
    ComposeFn scalar[2];
    ComposeFn sse2[2];
    FusedRowU8 fusedU8[2][2] = {};
    // A mode without an SSE2 formula may give stage 2 four lanes at a time with exactly the scalar
    // form's values (q included where ar is 0); stage 3 then keeps the scalar rounding.
    ComposeFn sameValuesSse2[2] = {};
    // fusedU8's AVX twins (null where the mode has no eight-lane formula).
    FusedRowU8 fusedU8Avx[2][2] = {};
};

// The shared part of stage 2; numerator(cs, cb, as, ab, i) gives n of element i. The opacity
// multiplies here rather than in stage 1, so that a float layer alpha is read in place. PlusZero:
// the quotient has +0 added, so that a float destination never receives a zero quotient as −0.
template <bool Scaled, bool PlusZero, class Numerator>
[[gnu::always_inline]] inline void composeEach(const Pass& p, float* q, float* ar, Numerator&& numerator)
{
    const float* cs = p.cs;
    const float* cb = p.cb;
    const float* lay = p.as;
    const float* under = p.ab;
    const float o = p.opacity;
    for (int i = 0; i < p.n; ++i) {
        float as = lay[i];
        if constexpr (Scaled)
            as = as * o;
        const float ab = under[i];
        const float a = (as + ab) - as * ab;
        ar[i] = a;
        if (a == 0.0f) {
            q[i] = cb[i];
            continue;
        }
        const float n = numerator(cs[i], cb[i], as, ab, i);
        q[i] = n >= a ? 1.0f : (PlusZero ? n / a + 0.0f : n / a);
    }
}

template <class Fn, bool Scaled> void composePass(const Pass& p, float* q, float* ar)
{
    composeEach<Scaled, true>(p, q, ar,
                        [](float cs, float cb, float as, float ab, int) { return Fn::compose(cs, cb, as, ab); });
}

// Stage 2 on four lanes; n is a multiple of 16 and numerator(cs, cb, as, ab, i) gives n of elements
// i .. i + 3. SameValues: exactly the scalar form's q (1 where n >= ar, which NaN is not; the
// colour underneath where ar is 0; no +0). Otherwise the SSE2 modes' rule: n / ar + 0 where n < ar,
// 1 elsewhere, NaN included.
template <bool Scaled, bool SameValues, bool PlusZero = false, class Numerator>
[[gnu::always_inline]] inline void composeEachSSE2(const Pass& p, float* q, float* ar, Numerator&& numerator)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 o = _mm_set1_ps(p.opacity);
    for (int i = 0; i < p.n; i += 4) {
        __m128 as = _mm_loadu_ps(p.as + i);
        if constexpr (Scaled)
            as = _mm_mul_ps(as, o);
        const __m128 ab = _mm_loadu_ps(p.ab + i);
        const __m128 a = _mm_sub_ps(_mm_add_ps(as, ab), _mm_mul_ps(as, ab));
        const __m128 cb = _mm_loadu_ps(p.cb + i);
        const __m128 n = numerator(_mm_loadu_ps(p.cs + i), cb, as, ab, i);
        __m128 r;
        if constexpr (SameValues) {
            const __m128 full = _mm_cmpge_ps(n, a);
            __m128 t = _mm_div_ps(n, a);
            if constexpr (PlusZero)
                t = _mm_add_ps(t, zero);
            r = _mm_or_ps(_mm_and_ps(full, one), _mm_andnot_ps(full, t));
            const __m128 empty = _mm_cmpeq_ps(a, zero);
            r = _mm_or_ps(_mm_and_ps(empty, cb), _mm_andnot_ps(empty, r));
        } else {
            const __m128 below = _mm_cmplt_ps(n, a);
            r = _mm_or_ps(_mm_and_ps(below, _mm_add_ps(_mm_div_ps(n, a), zero)), _mm_andnot_ps(below, one));
        }
        _mm_storeu_ps(q + i, r);
        _mm_storeu_ps(ar + i, a);
    }
}

// SimdFn::compose(cs, cb, as, ab) on four lanes. The quotient gets the scalar form's +0 (only a
// float destination can tell).
template <class SimdFn, bool Scaled> void composePassSSE2(const Pass& p, float* q, float* ar)
{
    composeEachSSE2<Scaled, false>(
        p, q, ar, [](__m128 cs, __m128 cb, __m128 as, __m128 ab, int) { return SimdFn::compose(cs, cb, as, ab); });
}

// A mode without an SSE2 formula whose SimdFn has sameValues = true: stage 2 on four lanes with
// SimdFn::compose, which gives the scalar numerator bit for bit, so q is the scalar form's q.
template <class SimdFn, bool Scaled> void composePassSameValues(const Pass& p, float* q, float* ar)
{
    composeEachSSE2<Scaled, true, true>(
        p, q, ar, [](__m128 cs, __m128 cb, __m128 as, __m128 ab, int) { return SimdFn::compose(cs, cb, as, ab); });
}

template <class SimdFn, class = void> struct HasSameValues : std::false_type
{
};
template <class SimdFn>
struct HasSameValues<SimdFn, std::void_t<decltype(SimdFn::sameValues)>> : std::bool_constant<SimdFn::sameValues>
{
};

template <class SimdFn, bool Scaled> constexpr ComposeFn sameValuesComposeOf()
{
    if constexpr (!SimdFn::available && HasSameValues<SimdFn>::value)
        return &composePassSameValues<SimdFn, Scaled>;
    else
        return nullptr;
}

template <class SimdFn, bool Scaled> constexpr ComposeFn sse2ComposeOf()
{
    if constexpr (SimdFn::available)
        return &composePassSSE2<SimdFn, Scaled>;
    else
        return nullptr;
}

// Quotients in 0…1 as bytes, as the scalar store makes them: trunc(q·255 + 0.5) (the low byte of
// the value saturated to int16).
[[gnu::always_inline]] inline Sse2::Lanes8 bytesHalfUp(const Sse2::LanesF& q)
{
    const __m128 s = _mm_set1_ps(255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    __m128i t[4];
    Sse2::Detail::eachQuarter([&](auto k) { t[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(q.q[k], s), half)); });
    const __m128i lowByte = _mm_set1_epi16(255);
    const __m128i lo = _mm_and_si128(_mm_packs_epi32(t[0], t[1]), lowByte);
    const __m128i hi = _mm_and_si128(_mm_packs_epi32(t[2], t[3]), lowByte);
    return {_mm_packus_epi16(lo, hi)};
}

// The three stages of the SSE2 path on 16 8-bit elements at a time, nothing leaving the registers:
// the reads of readRow, the arithmetic of composePassSSE2 and the store of storeLanes,
// operation for operation. A group whose lanes all have n >= ar (or NaN) skips the division, whose
// result none of them would keep; 16 elements whose alphas are all 0 keep the backdrop at once,
// and 16 whose alpha bytes are none 0 leave out the tests for ar = 0.
// An 8-bit store cannot tell −0 from +0, so the quotient's +0 is left out here.
template <class SimdFn, bool Scaled, bool Complement>
void fusedRowU8(int n, float opacity, uint8_t* dst, const uint8_t* x1, const uint8_t* a1, const uint8_t* x2,
                const uint8_t* a2)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 o = _mm_set1_ps(opacity);
    const bool emptyKeeps = !Scaled || !std::isnan(opacity);
    // ar = (as + ab) − as·ab with as, ab in 0…1 is 0 exactly where both are; with an opacity that
    // cannot round a byte's alpha to 0, that is where both alpha bytes are 0.
    const bool emptyByBytes = !Scaled || (opacity >= 1e-20f && opacity <= 1.0f);
    // One group; NoEmpty: the bytes showed no ar of 0, so the zero tests and the merge are left out.
    auto group = [&](int i, auto noEmpty) {
        const Sse2::Lanes8 under = Sse2::loadRaw(x1 + i);
        const Sse2::Lanes8 underAlpha = Sse2::loadRaw(a1 + i);
        const Sse2::Lanes8 layerAlpha = Sse2::loadRaw(a2 + i);
        const Sse2::Lanes8 ub = Complement ? Sse2::invertSamples(under) : under;
        Sse2::Lanes8 layer = Sse2::loadRaw(x2 + i);
        if constexpr (Complement)
            layer = Sse2::invertSamples(layer);
        Sse2::LanesF q;
        __m128 z[4];
        int empty = 0;
        // One quarter at a time, converted as it is used, so that few values stay live.
        Sse2::Detail::eachQuarter([&](auto k) {
            const __m128 cb = Sse2::Detail::quarterF<k>(ub);
            const __m128 cs = Sse2::Detail::quarterF<k>(layer);
            const __m128 ab = Sse2::Detail::quarterF<k>(underAlpha);
            __m128 as = Sse2::Detail::quarterF<k>(layerAlpha);
            if constexpr (Scaled)
                as = _mm_mul_ps(as, o);
            const __m128 a = _mm_sub_ps(_mm_add_ps(as, ab), _mm_mul_ps(as, ab));
            const __m128 num = SimdFn::compose(cs, cb, as, ab);
            // ar is never negative here (nor −0), so min(n / ar, 1) is n / ar exactly where n < ar and
            // 1 elsewhere, a NaN included (minps gives its second operand).
            __m128 v = one;
            if (_mm_movemask_ps(_mm_cmplt_ps(num, a)) != 0)
                v = _mm_min_ps(_mm_div_ps(num, a), one);
            if constexpr (decltype(noEmpty)::value) {
                q.q[k] = v;
            } else {
                z[k] = _mm_cmpeq_ps(a, zero);
                empty |= _mm_movemask_ps(z[k]);
                q.q[k] = _mm_andnot_ps(z[k], v);
            }
        });
        Sse2::Lanes8 r = bytesHalfUp(q);
        if constexpr (Complement)
            r = Sse2::invertSamples(r);
        // Where ar is 0 the backdrop stays as it is (complemented twice with the flag).
        if (empty != 0)
            r = Sse2::Detail::mergeLanes<uint8_t>(z, under, r);
        Sse2::storeRaw(dst + i, r, false);
    };
    for (int i = 0; i < n; i += 16) {
        // Both alphas 0 throughout: every ar is 0 and the backdrop stays, without reading the layer
        // colour. A NaN opacity makes ar NaN instead, so such groups go the long way.
        if (emptyKeeps) {
            const __m128i either = _mm_or_si128(Sse2::loadRaw(a1 + i).v, Sse2::loadRaw(a2 + i).v);
            const int zeroBytes = _mm_movemask_epi8(_mm_cmpeq_epi8(either, _mm_setzero_si128()));
            if (zeroBytes == 0xffff) {
                Sse2::storeRaw(dst + i, Sse2::loadRaw(x1 + i), false);
                continue;
            }
            if (emptyByBytes && zeroBytes == 0) {
                group(i, std::true_type{});
                continue;
            }
        }
        group(i, std::false_type{});
    }
}

} // namespace Orvex::DataStorage::SeparableFrame

#include "processing/detail/FusedRowU8Avx.h"

namespace Orvex::DataStorage::SeparableFrame {

template <class SimdFn, bool Scaled, bool Complement> constexpr FusedRowU8 fusedRowOf()
{
    if constexpr (SimdFn::available)
        return &fusedRowU8<SimdFn, Scaled, Complement>;
    else
        return nullptr;
}

template <class ScalarFn, class SimdFn>
inline constexpr ModeRows modeRows = {
    {&composePass<ScalarFn, false>, &composePass<ScalarFn, true>},
    {sse2ComposeOf<SimdFn, false>(), sse2ComposeOf<SimdFn, true>()},
    {{fusedRowOf<SimdFn, false, false>(), fusedRowOf<SimdFn, false, true>()},
     {fusedRowOf<SimdFn, true, false>(), fusedRowOf<SimdFn, true, true>()}},
    {sameValuesComposeOf<SimdFn, false>(), sameValuesComposeOf<SimdFn, true>()},
    {{fusedRowAvxOf<SimdFn, false, false>(), fusedRowAvxOf<SimdFn, false, true>()},
     {fusedRowAvxOf<SimdFn, true, false>(), fusedRowAvxOf<SimdFn, true, true>()}}};

// The sample types of one kernel instance; a1 has x1's.
struct Operands
{
    int dst, x1, x2, a2;
};

// One block (rows 64 elements apart in every operand, `blend` included when given).
void runBlock(const ModeRows& mode, const Operands& types, float opacity, bool complement, bool simd, void* dst,
              const void* x1, const void* a1, const void* x2, const void* a2, const float* blend,
              const ISize& size);

} // namespace Orvex::DataStorage::SeparableFrame

namespace Orvex::DataStorage {

template <class ScalarFn, class SimdFn>
void BlendModeRows<ScalarFn, SimdFn>::process(void* dst, const void* x1, const void* a1, const void* x2,
                                              const void* a2, const ISize* size, int)
{
    processRows(SeparableFrame::modeRows<ScalarFn, SimdFn>, dst, x1, a1, x2, a2, *size);
}

namespace SeparableDetail {

// The makers of a mode's 27 instances with destination type D, x1 slowest and a2 fastest. Each
// destination's are instantiated in its own file, SeparableModesU8/U16/F32.cpp.
template <class ScalarFn, class SimdFn, int D> const Detail::KernelMaker* makersFor()
{
#define ORVEX_SEPARABLE_MAKER_(x1, x2, a2)                                                                            \
    &Detail::makeKernel<DataProcessing_combiner_fn<ScalarFn, SimdFn, D, x1, x1, x2, a2>>,
    static constexpr Detail::KernelMaker makers[27] = {ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_SEPARABLE_MAKER_)};
#undef ORVEX_SEPARABLE_MAKER_
    return makers;
}

// The factory of a mode over its 81 instances, the destination slowest.
template <class ScalarFn, class SimdFn> BaseDataProcessing::ptr_t create(int dst, int x1, int x2, int a2)
{
    static const std::array<Detail::KernelMaker, 81> makers = [] {
        const Detail::KernelMaker* byDestination[3] = {makersFor<ScalarFn, SimdFn, ChannelU8>(),
                                                      makersFor<ScalarFn, SimdFn, ChannelU16>(),
                                                      makersFor<ScalarFn, SimdFn, ChannelF32>()};
        std::array<Detail::KernelMaker, 81> all{};
        for (int d = 0; d < 3; ++d)
            std::copy(byDestination[d], byDestination[d] + 27, all.begin() + 27 * d);
        return all;
    }();
    return Detail::createFromTable(makers, {dst, x1, x2, a2});
}

} // namespace SeparableDetail

// The factory and the checked entry of one mode (a line of ORVEX_FOR_EACH_SEPARABLE_MODE).
#define ORVEX_DEFINE_SEPARABLE_MODE(cls, scalarFn, simdFn, stem)                                                      \
    BaseDataProcessing::ptr_t create##stem##Processing(int dst, int x1, int x2, int a2)                               \
    {                                                                                                                 \
        return SeparableDetail::create<scalarFn, simdFn>(dst, x1, x2, a2);                                            \
    }                                                                                                                 \
    BaseDataProcessing::ptr_t checkedCreate##stem##Processing(int dst, int x1, int a1, int x2, int a2)                \
    {                                                                                                                 \
        if (x1 != a1)                                                                                                 \
            qFatal("Assert x1 channelType same as a1 channelType\n");                                                 \
        return create##stem##Processing(dst, x1, x2, a2);                                                             \
    }

// A mode's instances with destination d (where they are made) and the declaration that they are
// made elsewhere (where the factories are, and the mode's row loop, compiled once).
#define ORVEX_SEPARABLE_INSTANCES_(d, cls, scalarFn, simdFn, stem)                                                    \
    extern template class BlendModeRows<scalarFn, simdFn>;                                                            \
    template const Detail::KernelMaker* SeparableDetail::makersFor<scalarFn, simdFn, d>();
#define ORVEX_SEPARABLE_INSTANCES_U8(...) ORVEX_SEPARABLE_INSTANCES_(ChannelU8, __VA_ARGS__)
#define ORVEX_SEPARABLE_INSTANCES_U16(...) ORVEX_SEPARABLE_INSTANCES_(ChannelU16, __VA_ARGS__)
#define ORVEX_SEPARABLE_INSTANCES_F32(...) ORVEX_SEPARABLE_INSTANCES_(ChannelF32, __VA_ARGS__)
#define ORVEX_SEPARABLE_INSTANCES_ELSEWHERE(cls, scalarFn, simdFn, stem)                                              \
    template class BlendModeRows<scalarFn, simdFn>;                                                                   \
    extern template const Detail::KernelMaker* SeparableDetail::makersFor<scalarFn, simdFn, ChannelU8>();             \
    extern template const Detail::KernelMaker* SeparableDetail::makersFor<scalarFn, simdFn, ChannelU16>();            \
    extern template const Detail::KernelMaker* SeparableDetail::makersFor<scalarFn, simdFn, ChannelF32>();

} // namespace Orvex::DataStorage
