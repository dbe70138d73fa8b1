#include "processing/AlphaBlendUniformU8.h"

#include "foundation/CpuFeatures.h"
#include "processing/KernelSupport.h"
#include "processing/detail/SimdDispatch.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace Orvex::DataStorage {

namespace {

constexpr int kShift = 15;
constexpr long long kUnit = 1LL << kShift;
constexpr int kMaxWeight = int(kUnit) - 1;
constexpr int kNarrowSlope = 65535;
constexpr int kNarrowOffset = 255;

// The bounds that results[] set on c for one m: [lo, hi], empty when lo > hi.
void weightBounds(const uint8_t* results, int m, long long& lo, long long& hi)
{
    lo = 0;
    hi = kMaxWeight;
    for (int a = 0; a < 256; ++a) {
        const long long q = results[a] - results[0];
        // q may be negative for results that fall: products, not shifts.
        lo = std::max(lo, q * kUnit - (long long)a * m);
        hi = std::min(hi, (q + 1) * kUnit - 1 - (long long)a * m);
    }
}

// The last line per thread, with what it was found for.
struct LineCache
{
    bool valid = false;
    bool found = false;
    uint32_t opacityBits = 0;
    uint8_t b = 0;
    UniformAlphaLine line;
};

thread_local LineCache lastLine;

bool lineFor(float opacity, uint8_t b, UniformAlphaLine& line)
{
    uint32_t bits;
    std::memcpy(&bits, &opacity, sizeof bits);
    LineCache& cache = lastLine;
    if (!cache.valid || cache.opacityBits != bits || cache.b != b) {
        alignas(16) uint8_t a[256], s2[256], results[256];
        for (int i = 0; i < 256; ++i)
            a[i] = uint8_t(i), s2[i] = b;
        const ISize size(KernelRowPitch, 256 / KernelRowPitch);
        tryAlphaBlendRowsSimd<ChannelU8, ChannelU8, ChannelU8>(true, &size, opacity, results, a, s2);
        cache.found = fitUniformAlphaLine(results, cache.line);
        cache.opacityBits = bits;
        cache.b = b;
        cache.valid = true;
    }
    line = cache.line;
    return cache.found;
}

// The offsets that results[] allow for one narrow slope m: [lo, hi], empty when lo > hi. t is
// pmulhuw's ⌊a·2^8·m / 2^16⌋, the sum t + c stays below 2^16 for results up to 255.
void narrowOffsetBounds(const uint8_t* results, int m, int& lo, int& hi)
{
    lo = 0;
    hi = kNarrowOffset;
    for (int a = 0; a < 256; ++a) {
        const int q = results[a] - results[0];
        const int t = int((uint32_t(a) * 256u * uint32_t(m)) >> 16);
        lo = std::max(lo, q * 256 - t);
        hi = std::min(hi, q * 256 + 255 - t);
    }
}

// The narrow line's rows: a·2^8 as the high byte of each 16-bit lane.
void narrowRowsSse2(const ISize* size, const UniformAlphaLine& line, uint8_t* dst, const uint8_t* s1)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i m = _mm_set1_epi16(int16_t(uint16_t(line.m)));
    const __m128i c = _mm_set1_epi16(int16_t(line.c));
    const __m128i k = _mm_set1_epi8(char(line.k));
    auto half = [&](__m128i a8) { return _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(a8, m), c), 8); };
    for (int y = 0; y < size->height; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t(y) * KernelRowPitch;
        for (int x = 0; x < size->width; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + row + x));
            const __m128i r = _mm_packus_epi16(half(_mm_unpacklo_epi8(zero, a)), half(_mm_unpackhi_epi8(zero, a)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + row + x), _mm_add_epi8(r, k));
        }
    }
}

} // namespace

bool fitNarrowAlphaLine(const uint8_t* results, UniformAlphaLine& line)
{
    const int rise = results[255] - results[0];
    if (rise < 0)
        return false;
    // The slope in 2^-16 units, and steps either side for the roundings of the float form.
    const int m0 = rise * 65536 / 255;
    for (int d = 0; d <= 256; ++d)
        for (int m : {m0 + d, m0 - d}) {
            if (m < 0 || m > kNarrowSlope)
                continue;
            int lo, hi;
            narrowOffsetBounds(results, m, lo, hi);
            if (lo <= hi) {
                line.narrow = true;
                line.m = m;
                line.c = lo;
                line.k = results[0];
                return true;
            }
        }
    return false;
}

bool fitUniformAlphaLine(const uint8_t* results, UniformAlphaLine& line)
{
    return fitNarrowAlphaLine(results, line) || fitWideAlphaLine(results, line);
}

bool fitWideAlphaLine(const uint8_t* results, UniformAlphaLine& line)
{
    const int rise = results[255] - results[0];
    if (rise < 0)
        return false;
    // The slope in 2^-15 units, and a few steps either side for the roundings of the float form.
    const int m0 = int(rise * kUnit / 255);
    for (int d = 0; d <= 64; ++d)
        for (int m : {m0 + d, m0 - d}) {
            if (m < 0 || m > kMaxWeight)
                continue;
            long long lo, hi;
            weightBounds(results, m, lo, hi);
            if (lo <= hi) {
                line.narrow = false;
                line.m = m;
                line.c = int(lo);
                line.k = results[0];
                return true;
            }
        }
    return false;
}

void uniformAlphaRowsSse2(const ISize* size, const UniformAlphaLine& line, uint8_t* dst, const uint8_t* s1)
{
    if (line.narrow) {
        narrowRowsSse2(size, line, dst, s1);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i mc = _mm_set1_epi32(int(uint32_t(line.m) | (uint32_t(line.c) << 16)));
    const __m128i k = _mm_set1_epi16(int16_t(line.k));
    auto quarter = [&](__m128i a16, bool high) {
        const __m128i pair = high ? _mm_unpackhi_epi16(a16, one) : _mm_unpacklo_epi16(a16, one);
        return _mm_srai_epi32(_mm_madd_epi16(pair, mc), kShift);
    };
    for (int y = 0; y < size->height; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t(y) * KernelRowPitch;
        for (int x = 0; x < size->width; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + row + x));
            const __m128i lo = _mm_unpacklo_epi8(a, zero), hi = _mm_unpackhi_epi8(a, zero);
            const __m128i r0 = _mm_add_epi16(_mm_packs_epi32(quarter(lo, false), quarter(lo, true)), k);
            const __m128i r1 = _mm_add_epi16(_mm_packs_epi32(quarter(hi, false), quarter(hi, true)), k);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + row + x), _mm_packus_epi16(r0, r1));
        }
    }
}

namespace {

// Whether every sample of the block is its first. Four lines a step where the width allows,
// each into its own mask: one mask and'ed by every step made a chain of 256.
bool uniformBlock(const ISize* size, const uint8_t* s2)
{
    const __m128i b = _mm_set1_epi8(char(s2[0]));
    __m128i m0 = _mm_set1_epi8(-1), m1 = m0, m2 = m0, m3 = m0;
    const int wide = size->width & ~63;
    for (int y = 0; y < size->height; ++y) {
        const __m128i* row = reinterpret_cast<const __m128i*>(s2 + std::ptrdiff_t(y) * KernelRowPitch);
        int i = 0;
        for (; 16 * i < wide; i += 4) {
            m0 = _mm_and_si128(m0, _mm_cmpeq_epi8(_mm_loadu_si128(row + i), b));
            m1 = _mm_and_si128(m1, _mm_cmpeq_epi8(_mm_loadu_si128(row + i + 1), b));
            m2 = _mm_and_si128(m2, _mm_cmpeq_epi8(_mm_loadu_si128(row + i + 2), b));
            m3 = _mm_and_si128(m3, _mm_cmpeq_epi8(_mm_loadu_si128(row + i + 3), b));
        }
        for (; 16 * i < size->width; ++i)
            m0 = _mm_and_si128(m0, _mm_cmpeq_epi8(_mm_loadu_si128(row + i), b));
    }
    return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(m0, m1), _mm_and_si128(m2, m3))) == 0xFFFF;
}

} // namespace

bool uniformAlphaLine(float opacity, uint8_t b, UniformAlphaLine& line)
{
    return lineFor(opacity, b, line);
}

bool alphaBlendUniformU8(const ISize* size, float opacity, uint8_t* dst, const uint8_t* s1, const uint8_t* s2)
{
    if (size->width <= 0 || size->width % 16 != 0 || !uniformBlock(size, s2))
        return false;
    UniformAlphaLine line;
    if (!uniformAlphaLine(opacity, s2[0], line))
        return false;
    if (cpuHasAVX2())
        uniformAlphaRowsAvx2(size, line, dst, s1);
    else
        uniformAlphaRowsSse2(size, line, dst, s1);
    return true;
}

} // namespace Orvex::DataStorage
