#include "processing/Mul3SSE2.h"

#include "processing/detail/KernelInstances.h"
#include "processing/detail/SSE2Lanes.h"

namespace Orvex::DataStorage {

namespace {

// ⌊v / 65025⌋ for 32-bit lanes holding v from 32258 to 255³ + 32258: v is exact as a float and
// truncating v × fl(1 / 65025) gives the exact quotient for every v of that range (checked
// exhaustively), at a third of the integer shift-and-add form's cost.
inline __m128i div65025(__m128i v)
{
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.0f / 65025.0f)));
}

// ⌊(a·b·c + 32258) / 65025⌋ for eight elements held in the low bytes of 16-bit lanes.
inline __m128i mul3Lanes8(__m128i a, __m128i b, __m128i c)
{
    const __m128i ab = _mm_mullo_epi16(a, b);  // at most 65025: exact in 16 bits
    const __m128i lo = _mm_mullo_epi16(ab, c);
    const __m128i hi = _mm_mulhi_epu16(ab, c);
    const __m128i r = _mm_set1_epi32(32258);
    const __m128i q0 = div65025(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), r));
    const __m128i q1 = div65025(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), r));
    return _mm_packs_epi32(q0, q1);  // quotients are 0…255
}

inline Sse2::Lanes8 mul3(const Sse2::Lanes8& a, const Sse2::Lanes8& b, const Sse2::Lanes8& c)
{
    const __m128i lowByte = simdConstI(kU16x8_255);
    const __m128i even = mul3Lanes8(_mm_and_si128(a.v, lowByte), _mm_and_si128(b.v, lowByte), _mm_and_si128(c.v, lowByte));
    const __m128i odd = mul3Lanes8(_mm_srli_epi16(a.v, 8), _mm_srli_epi16(b.v, 8), _mm_srli_epi16(c.v, 8));
    return {_mm_or_si128(even, _mm_slli_epi16(odd, 8))};
}

template <class L> inline L mul3(const L& a, const L& b, const L& c)
{
    return Sse2::mulSamples(Sse2::mulSamples(a, b), c);
}

} // namespace

template <int D, int S1, int S2, int S3>
void mul3SSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2,
              const KSample<S3>* s3)
{
    using W = WorkingSampleT<KSample<S1>, KSample<S2>, KSample<S3>>;
    Sse2::forEachGroup(
        size, step,
        [](const KSample<S1>* a, const KSample<S2>* b, const KSample<S3>* c) {
            return mul3(Sse2::load<W>(a), Sse2::load<W>(b), Sse2::load<W>(c));
        },
        dst, s1, s2, s3);
}

#define ORVEX_MUL3_SSE2(d, a, b, c)                                                                                  \
    template void mul3SSE2<d, a, b, c>(const ISize*, int, KSample<d>*, const KSample<a>*, const KSample<b>*,          \
                                       const KSample<c>*);
ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_MUL3_SSE2)

} // namespace Orvex::DataStorage
