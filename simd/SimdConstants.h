#pragma once
// The 128-bit constants of the SSE2 kernels, as constant data: no constructors run for them, so
// they are safe in files built with special instruction flags. Each value is kept as raw 32-bit
// words so float and double lanes hold exact bit patterns.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvex::DataStorage {

struct alignas(16) SimdVector {
    uint32_t words[4];
};

namespace Detail {
constexpr SimdVector simdU8x16(uint8_t v)
{
    const uint32_t w = uint32_t(v) * 0x01010101u;
    return {{w, w, w, w}};
}
constexpr SimdVector simdU16x8(uint16_t v)
{
    const uint32_t w = uint32_t(v) | (uint32_t(v) << 16);
    return {{w, w, w, w}};
}
constexpr SimdVector simdU32x4(uint32_t w)
{
    return {{w, w, w, w}};
}
constexpr SimdVector simdU64x2(uint64_t v)
{
    const uint32_t lo = uint32_t(v);
    const uint32_t hi = uint32_t(v >> 32);
    return {{lo, hi, lo, hi}};
}
} // namespace Detail

// 16-bit lanes
inline constexpr SimdVector kU16x8_255 = Detail::simdU16x8(255);
inline constexpr SimdVector kU16x8_127 = Detail::simdU16x8(127);
inline constexpr SimdVector kU16x8_32768 = Detail::simdU16x8(32768);
inline constexpr SimdVector kU16x8_32897 = Detail::simdU16x8(32897);  // 0x8081
inline constexpr SimdVector kU16x8_65281 = Detail::simdU16x8(65281);  // 0xFF01: (s+127)/257 as mulhi
// 8-bit lanes
inline constexpr SimdVector kU8x16_1 = Detail::simdU8x16(1);
inline constexpr SimdVector kU8x16_0x80 = Detail::simdU8x16(0x80);
// 32-bit lanes
inline constexpr SimdVector kU32x4_255 = Detail::simdU32x4(255);
inline constexpr SimdVector kU32x4_65280 = Detail::simdU32x4(65280);
inline constexpr SimdVector kU32x4_65535 = Detail::simdU32x4(65535);
inline constexpr SimdVector kU32x4_32767 = Detail::simdU32x4(32767);
inline constexpr SimdVector kU32x4_0x80008001 = Detail::simdU32x4(0x80008001u);
inline constexpr SimdVector kU32x4_65535Squared = Detail::simdU32x4(0xFFFE0001u);
inline constexpr SimdVector kU32x4_0xFFFF0000 = Detail::simdU32x4(0xFFFF0000u);
inline constexpr SimdVector kF32AbsMask = Detail::simdU32x4(0x7FFFFFFFu);
inline constexpr SimdVector kF32SignMask = Detail::simdU32x4(0x80000000u);
// 64-bit lanes
inline constexpr SimdVector kU64x2_65535 = Detail::simdU64x2(65535);
inline constexpr SimdVector kU64x2_32767 = Detail::simdU64x2(32767);
inline constexpr SimdVector kU64x2_0xFFFFFFFF = Detail::simdU64x2(0xFFFFFFFFu);
// float lanes (bit patterns)
inline constexpr SimdVector kF32x4_1 = Detail::simdU32x4(0x3F800000u);
inline constexpr SimdVector kF32x4_Half = Detail::simdU32x4(0x3F000000u);
inline constexpr SimdVector kF32x4_2 = Detail::simdU32x4(0x40000000u);
inline constexpr SimdVector kF32x4_255 = Detail::simdU32x4(0x437F0000u);
inline constexpr SimdVector kF32x4_256_5 = Detail::simdU32x4(0x43804000u);
inline constexpr SimdVector kF32x4_65535 = Detail::simdU32x4(0x477FFF00u);
inline constexpr SimdVector kF32x4_65536 = Detail::simdU32x4(0x47800000u);
inline constexpr SimdVector kF32x4_K8 = Detail::simdU32x4(0x3B808081u);   // nearest float to 1/255
inline constexpr SimdVector kF32x4_K16 = Detail::simdU32x4(0x37800080u);  // nearest float to 1/65535
// double lanes (bit patterns)
inline constexpr SimdVector kF64x2_2p20 = Detail::simdU64x2(0x4130000000000000ull);
inline constexpr SimdVector kF64x2_2p52 = Detail::simdU64x2(0x4330000000000000ull);
inline constexpr SimdVector kF64x2_65535 = Detail::simdU64x2(0x40EFFFE000000000ull);
// whole register
inline constexpr SimdVector kAllOnes = Detail::simdU32x4(0xFFFFFFFFu);
inline constexpr SimdVector kZero = Detail::simdU32x4(0);

// The full set in its fixed order (41 entries; some values recur).
inline constexpr SimdVector kSimdConstantTable[41] = {
    kU16x8_255, kU8x16_1, kU16x8_32768, kU16x8_32897, kU16x8_65281,
    kAllOnes, kAllOnes, kU16x8_255, kU16x8_127, kU32x4_255,
    kU32x4_65280, kU32x4_65535, kF32AbsMask, kF32SignMask, kU32x4_0x80008001,
    kU32x4_65535Squared, kU32x4_0xFFFF0000, kU32x4_65535, kU32x4_32767, kU64x2_65535,
    kF64x2_2p52, kU64x2_0xFFFFFFFF, kU64x2_65535, kU64x2_32767, kU8x16_0x80,
    kAllOnes, kF64x2_2p20, kF64x2_2p52, kF64x2_65535, kF32x4_1,
    kF32x4_K8, kF32x4_Half, kF32x4_K16, kF32x4_255, kF32x4_2,
    kF32x4_65536, kF32x4_256_5, kF32x4_65535, kZero, kAllOnes,
    kZero,
};

#if defined(__SSE2__)
inline __m128i simdConstI(const SimdVector& v)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(v.words));
}
inline __m128 simdConstF(const SimdVector& v)
{
    return _mm_castsi128_ps(simdConstI(v));
}
inline __m128d simdConstD(const SimdVector& v)
{
    return _mm_castsi128_pd(simdConstI(v));
}
#endif

} // namespace Orvex::DataStorage
