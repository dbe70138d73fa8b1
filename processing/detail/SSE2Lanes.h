#pragma once
// Groups of 16 samples in SSE2 registers, their conversions and the rounded sample arithmetic:
// the building blocks of every SSE2 kernel of this folder, and the one tile loop they share.
//
// A group is one register of 16 bytes (Lanes8), two of eight 16-bit lanes (Lanes16) or four of
// four floats (LanesF). Conversions and products give exactly the per-element results of the
// kernel sample arithmetic except where a float becomes an integer: there the processor rounds to
// nearest with halves to even and an 8-bit result keeps the low byte of the value saturated to
// int16, where the scalar code adds one half and truncates. NaN, infinities and values outside
// int32 give 0 either way. No divide instruction: the divisions by 255, 257, 65535 and 65025 are
// exact multiply-high or add-and-shift forms.
//
// Header only, inline, stateless; SSE2 (the x86-64 baseline) only.

#include "foundation/SizeT.h"
#include "processing/KernelSupport.h"
#include "simd/SimdConstants.h"

#include <cstdint>
#include <emmintrin.h>
#include <type_traits>

namespace Orvex::DataStorage::Sse2 {

struct Lanes8 { __m128i v; };
struct Lanes16 { __m128i lo, hi; };
struct LanesF { __m128 q[4]; };

template <typename T> struct LanesOf;
template <> struct LanesOf<uint8_t> { using type = Lanes8; };
template <> struct LanesOf<uint16_t> { using type = Lanes16; };
template <> struct LanesOf<float> { using type = LanesF; };
template <typename T> using LanesT = typename LanesOf<T>::type;

namespace Detail {
// f(0) … f(3) with constant indices. A loop over the four registers of a LanesF is not unrolled
// at -O2 and sends every group through the stack (a store and a reload per register), which made
// the float kernels slower than their scalar twins; this keeps the quarters in registers.
template <class F> [[gnu::always_inline]] inline void eachQuarter(F&& f)
{
    f(std::integral_constant<int, 0>{});
    f(std::integral_constant<int, 1>{});
    f(std::integral_constant<int, 2>{});
    f(std::integral_constant<int, 3>{});
}
} // namespace Detail

// ---- loads (any alignment) ----

inline Lanes8 loadRaw(const uint8_t* p)
{
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
inline Lanes16 loadRaw(const uint16_t* p)
{
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))};
}
inline LanesF loadRaw(const float* p)
{
    return {{_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12)}};
}

// ---- broadcasts ----

inline Lanes8 broadcast(uint8_t v) { return {_mm_set1_epi8(char(v))}; }
inline Lanes16 broadcast(uint16_t v)
{
    const __m128i r = _mm_set1_epi16(short(v));
    return {r, r};
}
inline LanesF broadcast(float v)
{
    const __m128 r = _mm_set1_ps(v);
    return {{r, r, r, r}};
}

// ---- conversions between lane kinds ----

namespace Detail {

// Low 16 bits of each 32-bit lane of a and b, packed to eight 16-bit lanes (no saturation).
inline __m128i packLow16(__m128i a, __m128i b)
{
    a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
    return _mm_packs_epi32(a, b);
}

// (v + 127) / 257 on eight 16-bit lanes: 65281 × 257 = 2^24 + 1 makes the multiply-high exact,
// and the saturation only touches sums whose quotient is 255 anyway.
inline __m128i narrow16to8(__m128i v)
{
    const __m128i t = _mm_adds_epu16(v, simdConstI(kU16x8_127));
    return _mm_srli_epi16(_mm_mulhi_epu16(t, simdConstI(kU16x8_65281)), 8);
}

// ⌊(x + 32767) / 65535⌋ of the 32-bit x = hi·65536 + lo held as two sets of 16-bit halves, exact
// for every x up to 65535² (checked exhaustively). With t = x + 32768 the quotient is
// ⌊(t + ⌊t / 65536⌋) / 65536⌋: the high half of t plus the carry out of adding it to t's low half.
// Eight lanes without widening to 32 bits, about a third of the work of the 32-bit form.
inline __m128i div65535Round(__m128i lo, __m128i hi)
{
    const __m128i top = simdConstI(kU16x8_32768);
    const __m128i tHi = _mm_sub_epi16(hi, _mm_srai_epi16(lo, 15));  // the carry of lo + 32768
    // tLo + tHi carries when tHi > ~tLo (unsigned), and ~tLo with its top bit flipped is ~lo.
    const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(tHi, top), _mm_xor_si128(lo, simdConstI(kAllOnes)));
    return _mm_sub_epi16(tHi, carry);
}

// ⌊(p + 127) / 255⌋ on 16-bit lanes holding p ≤ 65025: multiply-high by 32897, shift by 7.
inline __m128i div255Round(__m128i p)
{
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_adds_epu16(p, simdConstI(kU16x8_127)), simdConstI(kU16x8_32897)), 7);
}

inline __m128 k8() { return simdConstF(kF32x4_K8); }
inline __m128 k16() { return simdConstF(kF32x4_K16); }

// Quarter i (elements 4i … 4i + 3) of a group as fractions: v × k8, v × k16, or the floats.
template <int I> [[gnu::always_inline]] inline __m128 quarterF(const Lanes8& a)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = I < 2 ? _mm_unpacklo_epi8(a.v, zero) : _mm_unpackhi_epi8(a.v, zero);
    const __m128i q = (I & 1) ? _mm_unpackhi_epi16(half, zero) : _mm_unpacklo_epi16(half, zero);
    return _mm_mul_ps(_mm_cvtepi32_ps(q), k8());
}
template <int I> [[gnu::always_inline]] inline __m128 quarterF(const Lanes16& a)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = I < 2 ? a.lo : a.hi;
    const __m128i q = (I & 1) ? _mm_unpackhi_epi16(half, zero) : _mm_unpacklo_epi16(half, zero);
    return _mm_mul_ps(_mm_cvtepi32_ps(q), k16());
}
template <int I> [[gnu::always_inline]] inline __m128 quarterF(const LanesF& a)
{
    return a.q[I];
}

} // namespace Detail

inline Lanes8 toU8(Lanes8 a) { return a; }
inline Lanes8 toU8(Lanes16 a)
{
    return {_mm_packus_epi16(Detail::narrow16to8(a.lo), Detail::narrow16to8(a.hi))};
}
inline Lanes8 toU8(LanesF a)
{
    const __m128 s = simdConstF(kF32x4_255);
    const __m128i p0 = _mm_packs_epi32(_mm_cvtps_epi32(_mm_mul_ps(a.q[0], s)), _mm_cvtps_epi32(_mm_mul_ps(a.q[1], s)));
    const __m128i p1 = _mm_packs_epi32(_mm_cvtps_epi32(_mm_mul_ps(a.q[2], s)), _mm_cvtps_epi32(_mm_mul_ps(a.q[3], s)));
    const __m128i lowByte = simdConstI(kU16x8_255);
    return {_mm_packus_epi16(_mm_and_si128(p0, lowByte), _mm_and_si128(p1, lowByte))};
}

inline Lanes16 toU16(Lanes8 a)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k257 = _mm_set1_epi16(257);
    return {_mm_mullo_epi16(_mm_unpacklo_epi8(a.v, zero), k257), _mm_mullo_epi16(_mm_unpackhi_epi8(a.v, zero), k257)};
}
inline Lanes16 toU16(Lanes16 a) { return a; }
inline Lanes16 toU16(LanesF a)
{
    const __m128 s = simdConstF(kF32x4_65535);
    return {Detail::packLow16(_mm_cvtps_epi32(_mm_mul_ps(a.q[0], s)), _mm_cvtps_epi32(_mm_mul_ps(a.q[1], s))),
            Detail::packLow16(_mm_cvtps_epi32(_mm_mul_ps(a.q[2], s)), _mm_cvtps_epi32(_mm_mul_ps(a.q[3], s)))};
}

inline LanesF toF(Lanes8 a)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(a.v, zero);
    const __m128i hi = _mm_unpackhi_epi8(a.v, zero);
    const __m128 k = Detail::k8();
    return {{_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), k),
             _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), k),
             _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), k),
             _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), k)}};
}
inline LanesF toF(Lanes16 a)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128 k = Detail::k16();
    return {{_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(a.lo, zero)), k),
             _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(a.lo, zero)), k),
             _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(a.hi, zero)), k),
             _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(a.hi, zero)), k)}};
}
inline LanesF toF(LanesF a) { return a; }

// Lanes of any kind as lanes of sample type W.
template <typename W, class L> inline LanesT<W> convertLanes(const L& a)
{
    if constexpr (std::is_same_v<W, uint8_t>)
        return toU8(a);
    else if constexpr (std::is_same_v<W, uint16_t>)
        return toU16(a);
    else
        return toF(a);
}

// 16 elements of type S read as lanes of type W.
template <typename W, typename S> inline LanesT<W> load(const S* p)
{
    return convertLanes<W>(loadRaw(p));
}

// ---- stores: streaming only where a caller asks for it ----

inline void storeRaw(uint8_t* p, const Lanes8& a, bool stream)
{
    __m128i* d = reinterpret_cast<__m128i*>(p);
    if (stream)
        _mm_stream_si128(d, a.v);
    else
        _mm_storeu_si128(d, a.v);
}
inline void storeRaw(uint16_t* p, const Lanes16& a, bool stream)
{
    __m128i* d = reinterpret_cast<__m128i*>(p);
    if (stream) {
        _mm_stream_si128(d, a.lo);
        _mm_stream_si128(d + 1, a.hi);
    } else {
        _mm_storeu_si128(d, a.lo);
        _mm_storeu_si128(d + 1, a.hi);
    }
}
inline void storeRaw(float* p, const LanesF& a, bool stream)
{
    if (stream) {
        Detail::eachQuarter([&](auto i) { _mm_stream_ps(p + 4 * i, a.q[i]); });
    } else {
        Detail::eachQuarter([&](auto i) { _mm_storeu_ps(p + 4 * i, a.q[i]); });
    }
}

// Lanes of any kind stored as 16 elements of type D.
template <typename D, class L> inline void store(D* p, const L& a, bool stream)
{
    storeRaw(p, convertLanes<D>(a), stream);
}

// ---- arithmetic in one sample type ----

// Rounded product: ⌊(a·b + 127) / 255⌋, ⌊(a·b + 32767) / 65535⌋, or a·b.
inline Lanes8 mulSamples(const Lanes8& a, const Lanes8& b)
{
    const __m128i lowByte = simdConstI(kU16x8_255);
    const __m128i even = Detail::div255Round(_mm_mullo_epi16(_mm_and_si128(a.v, lowByte), _mm_and_si128(b.v, lowByte)));
    const __m128i odd = Detail::div255Round(_mm_mullo_epi16(_mm_srli_epi16(a.v, 8), _mm_srli_epi16(b.v, 8)));
    return {_mm_or_si128(even, _mm_slli_epi16(odd, 8))};
}
inline __m128i mulSamples16(__m128i a, __m128i b)
{
    return Detail::div65535Round(_mm_mullo_epi16(a, b), _mm_mulhi_epu16(a, b));
}
inline Lanes16 mulSamples(const Lanes16& a, const Lanes16& b)
{
    return {mulSamples16(a.lo, b.lo), mulSamples16(a.hi, b.hi)};
}
inline LanesF mulSamples(const LanesF& a, const LanesF& b)
{
    LanesF r;
    Detail::eachQuarter([&](auto i) { r.q[i] = _mm_mul_ps(a.q[i], b.q[i]); });
    return r;
}

// Complement: 255 − v, 65535 − v, 1 − v.
inline Lanes8 invertSamples(const Lanes8& a)
{
    return {_mm_xor_si128(a.v, simdConstI(kAllOnes))};
}
inline Lanes16 invertSamples(const Lanes16& a)
{
    const __m128i ones = simdConstI(kAllOnes);
    return {_mm_xor_si128(a.lo, ones), _mm_xor_si128(a.hi, ones)};
}
inline LanesF invertSamples(const LanesF& a)
{
    const __m128 one = simdConstF(kF32x4_1);
    LanesF r;
    Detail::eachQuarter([&](auto i) { r.q[i] = _mm_sub_ps(one, a.q[i]); });
    return r;
}

// Mix from a (weight 0) to b (full weight) by k: ⌊(a·(255 − k) + b·k + 127) / 255⌋,
// ⌊(a·(65535 − k) + b·k + 32767) / 65535⌋ (the sum rounded once), or (1 − k)·a + k·b.
inline Lanes8 lerpSamples(const Lanes8& a, const Lanes8& b, const Lanes8& k)
{
    const __m128i lowByte = simdConstI(kU16x8_255);
    const __m128i ke = _mm_and_si128(k.v, lowByte);
    const __m128i ko = _mm_srli_epi16(k.v, 8);
    const __m128i se = _mm_adds_epu16(_mm_mullo_epi16(_mm_and_si128(a.v, lowByte), _mm_sub_epi16(lowByte, ke)),
                                      _mm_mullo_epi16(_mm_and_si128(b.v, lowByte), ke));
    const __m128i so = _mm_adds_epu16(_mm_mullo_epi16(_mm_srli_epi16(a.v, 8), _mm_sub_epi16(lowByte, ko)),
                                      _mm_mullo_epi16(_mm_srli_epi16(b.v, 8), ko));
    return {_mm_or_si128(Detail::div255Round(se), _mm_slli_epi16(Detail::div255Round(so), 8))};
}
inline __m128i lerpSamples16(__m128i a, __m128i b, __m128i k)
{
    const __m128i top = simdConstI(kU16x8_32768);
    const __m128i nk = _mm_xor_si128(k, simdConstI(kAllOnes));
    const __m128i aLo = _mm_mullo_epi16(a, nk);
    const __m128i lo = _mm_add_epi16(aLo, _mm_mullo_epi16(b, k));
    // The low halves carried when their sum is below one of them (unsigned, top bits flipped).
    const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(aLo, top), _mm_xor_si128(lo, top));
    const __m128i hi = _mm_sub_epi16(_mm_add_epi16(_mm_mulhi_epu16(a, nk), _mm_mulhi_epu16(b, k)), carry);
    return Detail::div65535Round(lo, hi);  // the sum is at most 65535²
}
inline Lanes16 lerpSamples(const Lanes16& a, const Lanes16& b, const Lanes16& k)
{
    return {lerpSamples16(a.lo, b.lo, k.lo), lerpSamples16(a.hi, b.hi, k.hi)};
}
inline LanesF lerpSamples(const LanesF& a, const LanesF& b, const LanesF& k)
{
    const __m128 one = simdConstF(kF32x4_1);
    LanesF r;
    Detail::eachQuarter([&](auto i) {
        r.q[i] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, k.q[i]), a.q[i]), _mm_mul_ps(k.q[i], b.q[i]));
    });
    return r;
}

// ---- lane selection ----

namespace Detail {

inline __m128i selectBits(__m128i m, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

// Lanes whose quarter mask z is set take `keep`, the others `value`.
template <typename D>
[[gnu::always_inline]] inline LanesT<D> mergeLanes(const __m128 (&z)[4], const LanesT<D>& keep, const LanesT<D>& value)
{
    if constexpr (std::is_same_v<D, float>) {
        LanesF r;
        eachQuarter([&](auto i) { r.q[i] = _mm_or_ps(_mm_and_ps(z[i], keep.q[i]), _mm_andnot_ps(z[i], value.q[i])); });
        return r;
    } else {
        // All-ones and zero lanes survive the signed packs unchanged.
        const __m128i m01 = _mm_packs_epi32(_mm_castps_si128(z[0]), _mm_castps_si128(z[1]));
        const __m128i m23 = _mm_packs_epi32(_mm_castps_si128(z[2]), _mm_castps_si128(z[3]));
        if constexpr (std::is_same_v<D, uint16_t>)
            return {selectBits(m01, keep.lo, value.lo), selectBits(m23, keep.hi, value.hi)};
        else
            return {selectBits(_mm_packs_epi16(m01, m23), keep.v, value.v)};
    }
}

} // namespace Detail

// ---- the tile loop ----

template <class... P> inline bool allAligned16(const P*... p)
{
    return ((reinterpret_cast<uintptr_t>(p) | ...) & 15u) == 0;
}

// For every group of 16 elements of width × height (rows 64 elements apart in every operand):
// dst group = fn(source group pointers...). Widths are multiples of the step; a whole tile may
// come as one row of 4096; a height or width of 0 or less does nothing. Ordinary stores at any
// alignment: a tile's destination is read again soon (by the next kernel or the compositor), and
// non-temporal stores sent it past the cache, which made tile-sized runs up to a third slower.
template <class Fn, class D, class... S>
inline void forEachGroup(const ISize* size, int step, Fn&& fn, D* dst, const S*... src)
{
    for (int y = 0; y < size->height; ++y) {
        for (int x = 0; x < size->width; x += step)
            store(dst + x, fn((src + x)...), false);
        dst += KernelRowPitch;
        ((src += KernelRowPitch), ...);
    }
}

} // namespace Orvex::DataStorage::Sse2
