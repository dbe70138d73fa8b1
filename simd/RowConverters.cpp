/*
 * Converts rows between 8-bit, 16-bit and float samples in groups of sixteen, once with a plain
 * loop and once with SSE2. The public overloads hold no logic: the scalar ones hand a per-sample
 * function to one shared loop, the SSE2 ones name a kernel struct for a shared driver. The driver
 * picks the kind of memory access from alignment and run length and passes it down as a template
 * argument through the kernel to the load and store helpers. A kernel and its scalar twin must
 * change together, because builds without SSE2 use the twin under the same name.
 */
#include "simd/RowConverters.h"

#include "simd/SampleArithmetic.h"
#include "simd/SimdConstants.h"

#include <cstddef>

namespace Orvex::DataStorage {

namespace {

// Elements handled per step; the tail is the caller's.
constexpr int kGroup = 16;

template <typename D, typename S, typename Fn>
int convertGroupsScalar(int count, D* dst, const S* src, Fn convert)
{
    // Division truncates toward zero: 40 gives 2 groups, so 32 elements are converted and 8 are
    // left over; -40 gives -2, and -32 is returned with nothing written.
    const int groups = count / kGroup;
    if (groups <= 0)
        return kGroup * groups;
    const std::ptrdiff_t n = std::ptrdiff_t(groups) * kGroup;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        dst[i] = convert(src[i]);
    return kGroup * groups;
}

} // namespace

int convertRowScalar(int count, uint8_t* dst, const uint16_t* src)
{
    return convertGroupsScalar(count, dst, src, [](uint16_t s) { return convertSample<uint8_t>(s); });
}

int convertRowScalar(int count, uint8_t* dst, const float* src)
{
    // convertSample would not match the SSE2 kernel here: a scaled value of 2.5 rounds to 2 this
    // way but to 3 there, and 40000 saturates to 32767 and gives 255 instead of its own low byte,
    // 64.
    return convertGroupsScalar(count, dst, src, [](float s) { return convertSampleRoundEven<uint8_t>(s); });
}

int convertRowScalar(int count, uint16_t* dst, const uint8_t* src)
{
    return convertGroupsScalar(count, dst, src, [](uint8_t s) { return convertSample<uint16_t>(s); });
}

int convertRowScalar(int count, uint16_t* dst, const float* src)
{
    return convertGroupsScalar(count, dst, src, [](float s) { return convertSampleRoundEven<uint16_t>(s); });
}

int convertRowScalar(int count, float* dst, const uint8_t* src)
{
    return convertGroupsScalar(count, dst, src, [](uint8_t s) { return convertSample<float>(s); });
}

int convertRowScalar(int count, float* dst, const uint16_t* src)
{
    return convertGroupsScalar(count, dst, src, [](uint16_t s) { return convertSample<float>(s); });
}

#if defined(__SSE2__)

namespace {

// How a run is accessed: unaligned, aligned with ordinary stores, aligned with non-temporal stores.
enum Access { Unaligned, Aligned, Streaming };

template <int A> inline __m128i loadI(const void* p)
{
    const auto* v = static_cast<const __m128i*>(p);
    // Streaming concerns stores only; its loads are ordinary aligned ones, which fault on an
    // address that is not a multiple of 16.
    return A == Unaligned ? _mm_loadu_si128(v) : _mm_load_si128(v);
}

template <int A> inline void storeI(void* p, __m128i x)
{
    auto* v = static_cast<__m128i*>(p);
    if constexpr (A == Streaming)
        _mm_stream_si128(v, x);
    else if constexpr (A == Aligned)
        _mm_store_si128(v, x);
    else
        _mm_storeu_si128(v, x);
}

template <int A> inline __m128 loadF(const float* p)
{
    return A == Unaligned ? _mm_loadu_ps(p) : _mm_load_ps(p);
}

template <int A> inline void storeF(float* p, __m128 x)
{
    if constexpr (A == Streaming)
        _mm_stream_ps(p, x);
    else if constexpr (A == Aligned)
        _mm_store_ps(p, x);
    else
        _mm_storeu_ps(p, x);
}

// Kernels share one shape: group<A> converts exactly sixteen elements, and A applies to source and
// destination alike, so both pointers must meet its alignment.
struct U16ToU8 {
    template <int A> static void group(uint8_t* d, const uint16_t* s)
    {
        // The saturating add loses nothing: sums above 65535 are cut to 65535, which still divides
        // to 255. At a step, s = 129 gives 256 × 65281 >> 24 = 0 and s = 130 gives 257 × 65281 >>
        // 24 = 1.
        const __m128i bias = simdConstI(kU16x8_127);
        const __m128i mul = simdConstI(kU16x8_65281);
        // (s + 127) saturated, × 65281 >> 24: exact ⌊(s + 127) / 257⌋ since 65281 × 257 = 2^24 + 1.
        __m128i lo = _mm_srli_epi16(_mm_mulhi_epu16(_mm_adds_epu16(loadI<A>(s), bias), mul), 8);
        __m128i hi = _mm_srli_epi16(_mm_mulhi_epu16(_mm_adds_epu16(loadI<A>(s + 8), bias), mul), 8);
        storeI<A>(d, _mm_packus_epi16(lo, hi));
    }
};

struct F32ToU8 {
    template <int A> static void group(uint8_t* d, const float* s)
    {
        const __m128 scale = simdConstF(kF32x4_255);
        const __m128i lowByte = simdConstI(kU16x8_255);
        // The conversion rounds by the current floating-point mode, halves to even by default. NaN
        // and values outside int32 become INT32_MIN, which the pack below turns into -32768, whose
        // low byte is 0.
        const __m128i a = _mm_cvtps_epi32(_mm_mul_ps(loadF<A>(s), scale));
        const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(loadF<A>(s + 4), scale));
        const __m128i c = _mm_cvtps_epi32(_mm_mul_ps(loadF<A>(s + 8), scale));
        const __m128i e = _mm_cvtps_epi32(_mm_mul_ps(loadF<A>(s + 12), scale));
        // Signed saturation to 16 bits, then the low byte of each; the byte pack cannot saturate.
        const __m128i lo = _mm_and_si128(_mm_packs_epi32(a, b), lowByte);
        // Without the mask the byte pack would clamp instead of wrap: s = 2.0 scales to 510
        // (0x1FE) and must give 254, not 255.
        const __m128i hi = _mm_and_si128(_mm_packs_epi32(c, e), lowByte);
        storeI<A>(d, _mm_packus_epi16(lo, hi));
    }
};

struct U8ToU16 {
    template <int A> static void group(uint16_t* d, const uint8_t* s)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i x = loadI<A>(s);
        // s × 257 is s in both bytes.
        const __m128i lo = _mm_unpacklo_epi8(x, zero);
        const __m128i hi = _mm_unpackhi_epi8(x, zero);
        // For example 0x12 widens to 0x0012 and becomes 0x1212, which is 18 × 257 = 4626.
        storeI<A>(d, _mm_or_si128(lo, _mm_slli_epi16(lo, 8)));
        storeI<A>(d + 8, _mm_or_si128(hi, _mm_slli_epi16(hi, 8)));
    }
};

// Low 16 bits of each 32-bit lane, packed: sign-extending them first keeps the signed pack from
// saturating. The multiply-add of the 16-bit halves with (1, 0) is that sign extension in one
// instruction instead of two shifts.
inline __m128i packLow16(__m128i a, __m128i b)
{
    // Each lane is 1 in its low half and 0 in its high half. A lane of 65535 has the low half
    // 0xFFFF, read as -1; it packs to 0xFFFF, where packing the lane directly would saturate to
    // 32767.
    const __m128i lowOne = _mm_set1_epi32(1);
    return _mm_packs_epi32(_mm_madd_epi16(a, lowOne), _mm_madd_epi16(b, lowOne));
}

struct F32ToU16 {
    template <int A> static void group(uint16_t* d, const float* s)
    {
        const __m128 scale = simdConstF(kF32x4_65535);
        const __m128i a = _mm_cvtps_epi32(_mm_mul_ps(loadF<A>(s), scale));
        const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(loadF<A>(s + 4), scale));
        const __m128i c = _mm_cvtps_epi32(_mm_mul_ps(loadF<A>(s + 8), scale));
        const __m128i e = _mm_cvtps_epi32(_mm_mul_ps(loadF<A>(s + 12), scale));
        // Out-of-range values wrap: s = 2.0 scales to 131070 (0x1FFFE) and gives 65534.
        storeI<A>(d, packLow16(a, b));
        storeI<A>(d + 8, packLow16(c, e));
    }
};

struct U8ToF32 {
    template <int A> static void group(float* d, const uint8_t* s)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128 k = simdConstF(kF32x4_K8);
        const __m128i x = loadI<A>(s);
        const __m128i lo = _mm_unpacklo_epi8(x, zero);
        const __m128i hi = _mm_unpackhi_epi8(x, zero);
        // Widening with zeros keeps the lanes non-negative for the signed conversion, which is
        // exact for such small integers. Only the multiplication rounds, as in the scalar form.
        storeF<A>(d, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), k));
        storeF<A>(d + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), k));
        storeF<A>(d + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), k));
        storeF<A>(d + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), k));
    }
};

struct U16ToF32 {
    template <int A> static void group(float* d, const uint16_t* s)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128 k = simdConstF(kF32x4_K16);
        const __m128i lo = loadI<A>(s);
        const __m128i hi = loadI<A>(s + 8);
        // Interleaving with zero matters here: a sign-extending widening would turn 65535 into -1.
        storeF<A>(d, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), k));
        storeF<A>(d + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), k));
        storeF<A>(d + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), k));
        storeF<A>(d + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), k));
    }
};

inline bool aligned16(const void* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0;
}

// n must be a multiple of kGroup; otherwise the last step would read and write past it.
template <int A, typename K, typename D, typename S> void runGroups(std::ptrdiff_t n, D* dst, const S* src)
{
    for (std::ptrdiff_t i = 0; i < n; i += kGroup)
        K::template group<A>(dst + i, src + i);
}

template <typename K, typename D, typename S> int convertGroupsSse2(int count, D* dst, const S* src)
{
    const int groups = count / kGroup;
    if (groups <= 0)
        return kGroup * groups;
    // On 64-bit targets the wide type also keeps the byte count below from overflowing: close to
    // 2^31 floats take close to 2^33 bytes.
    const std::ptrdiff_t n = std::ptrdiff_t(groups) * kGroup;
    // One test covers the whole run, since a group advances either pointer by 16, 32 or 64 bytes
    // and the kernels step inside it by 16. One misaligned pointer sends both to unaligned access,
    // so such a run is not streamed however long it is.
    if (!aligned16(dst) || !aligned16(src)) {
        runGroups<Unaligned, K>(n, dst, src);
    } else if (n * std::ptrdiff_t(sizeof(D)) < kRowConverterStreamingBytes) {
        // A run this short is usually read again soon (a tile, a row, a plane): keep it cached.
        runGroups<Aligned, K>(n, dst, src);
    } else {
        // The limit counts destination bytes, so float output gets here from 2097152 elements and
        // 8-bit output from 8388608.
        runGroups<Streaming, K>(n, dst, src);
        // Non-temporal stores are weakly ordered: make them visible before a lock release or
        // flag store of the caller publishes the run to another thread.
        _mm_sfence();
    }
    return kGroup * groups;
}

} // namespace

int convertRowSSE2(int count, uint8_t* dst, const uint16_t* src)
{
    return convertGroupsSse2<U16ToU8>(count, dst, src);
}

int convertRowSSE2(int count, uint8_t* dst, const float* src)
{
    return convertGroupsSse2<F32ToU8>(count, dst, src);
}

int convertRowSSE2(int count, uint16_t* dst, const uint8_t* src)
{
    return convertGroupsSse2<U8ToU16>(count, dst, src);
}

int convertRowSSE2(int count, uint16_t* dst, const float* src)
{
    return convertGroupsSse2<F32ToU16>(count, dst, src);
}

int convertRowSSE2(int count, float* dst, const uint8_t* src)
{
    return convertGroupsSse2<U8ToF32>(count, dst, src);
}

int convertRowSSE2(int count, float* dst, const uint16_t* src)
{
    return convertGroupsSse2<U16ToF32>(count, dst, src);
}

#else  // no SSE2 on this target: the twins stand in, so callers link everywhere.

// The returned count is the same as with SSE2, so the caller's loop for the remaining elements
// works unchanged.
int convertRowSSE2(int count, uint8_t* dst, const uint16_t* src) { return convertRowScalar(count, dst, src); }
int convertRowSSE2(int count, uint8_t* dst, const float* src) { return convertRowScalar(count, dst, src); }
int convertRowSSE2(int count, uint16_t* dst, const uint8_t* src) { return convertRowScalar(count, dst, src); }
int convertRowSSE2(int count, uint16_t* dst, const float* src) { return convertRowScalar(count, dst, src); }
int convertRowSSE2(int count, float* dst, const uint8_t* src) { return convertRowScalar(count, dst, src); }
int convertRowSSE2(int count, float* dst, const uint16_t* src) { return convertRowScalar(count, dst, src); }

#endif

} // namespace Orvex::DataStorage
