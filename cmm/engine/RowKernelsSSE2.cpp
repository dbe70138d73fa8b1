// SSE2 forms of the specialised rows. They give exactly the bytes of the portable forms in
// RowKernels.cpp: the same integer rules, only evaluated several values at a time. A row runs in
// blocks of pixels through a small working buffer of four words per pixel: the inputs are turned
// into words (float rows), the grid or matrix gives the words, and the output formats of a whole
// block are written in one pass.
#include "cmm/engine/detail/RowKernelParts.h"

#include "cmm/engine/Interpolation.h"
#include "cmm/engine/LUT.h"
#include "cmm/engine/MatShaper.h"

#include <cstdlib>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace Orvex::CMM::detail {

#if defined(__SSE2__) && defined(__x86_64__)
namespace {

constexpr int kBlock = 64; // pixels per pass through the working buffer

// the per-pixel pieces must melt into the row loops: a call per pixel costs more than the pixel
#define ORVEX_PIXEL inline __attribute__((always_inline))

inline __m128i load64(const quint8 *p)
{
    qint64 v;
    std::memcpy(&v, p, 8);
    return _mm_cvtsi64_si128(v);
}

// Two registers of four signed 32-bit lanes to eight words, each limited to 0..0xFFFF (the
// signed pack saturates around the shifted range).
inline __m128i packWords(__m128i a, __m128i b)
{
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i p = _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias));
    return _mm_xor_si128(p, _mm_set1_epi16(qint16(0x8000)));
}

// ---- float samples to working words (the exact product rounded half up, 0 for NaN) ----
inline __m128i wordsOfDoubles(__m128d x)
{
    x = _mm_mul_pd(x, _mm_set1_pd(65535.0));
    x = _mm_min_pd(_mm_max_pd(x, _mm_setzero_pd()), _mm_set1_pd(65535.0)); // max gives 0 for NaN
    return _mm_cvttpd_epi32(_mm_add_pd(x, _mm_set1_pd(0.5)));
}

void wordsFromFloats(const quint8 *src, quint16 *words, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(reinterpret_cast<const float *>(src + size_t(i) * 4));
        const __m128i lo = wordsOfDoubles(_mm_cvtps_pd(v));
        const __m128i hi = wordsOfDoubles(_mm_cvtps_pd(_mm_movehl_ps(v, v)));
        const __m128i w = _mm_unpacklo_epi64(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(words + i), packWords(w, w));
    }
    for (; i < n; ++i)
        words[i] = wordFromFloat(loadSample<float>(src + size_t(i) * 4));
}

// ---- tetrahedral interpolation, four outputs per pixel ----
struct sAxisV {
    qint32 off;  // byte offset of the lower node
    qint32 step; // byte distance to the upper node, 0 on the last node
    qint32 rest;
};

// round(Q / 0xFFFF) the way the scalar kernel divides: c0 + (N + 0x7FFF) / 0xFFFF truncated
// toward zero, where Q = N + 0x7FFF + 0xFFFF * c0 is the non-negative form of the numerator.
ORVEX_PIXEL __m128i divideTetra(__m128i q, __m128i c0)
{
    const __m128i a = _mm_srli_epi32(q, 16);
    const __m128i s = _mm_add_epi32(a, _mm_and_si128(q, _mm_set1_epi32(0xFFFF)));
    const __m128i ge1 = _mm_cmpgt_epi32(s, _mm_set1_epi32(65534));
    const __m128i ge2 = _mm_cmpgt_epi32(s, _mm_set1_epi32(131069));
    const __m128i floorQ = _mm_sub_epi32(_mm_sub_epi32(a, ge1), ge2);
    const __m128i exact = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(s, _mm_setzero_si128()),
                                                    _mm_cmpeq_epi32(s, _mm_set1_epi32(65535))),
                                       ge2);
    // a negative numerator rounds up (toward zero) where the division is not exact
    const __m128i up = _mm_andnot_si128(exact, _mm_cmplt_epi32(floorQ, c0));
    return _mm_sub_epi32(floorQ, up);
}

// The tetrahedron walks from the lower node along the axes in the order of falling rests; the
// four nodes then weigh 0xFFFF - r1, r1 - r2, r2 - r3 and r3, which is the scalar sum rearranged.
// Equal rests give equal weights to either order, so ties need no rule of their own.
ORVEX_PIXEL __m128i tetraPixel(const quint8 *grid, const sAxisV &x, const sAxisV &y, const sAxisV &z)
{
    const int rx = x.rest, ry = y.rest, rz = z.rest;
    const bool xy = rx >= ry;
    const int ra = xy ? rx : ry, da = xy ? x.step : y.step;
    const int rb = xy ? ry : rx, db = xy ? y.step : x.step;
    const bool zTop = rz > ra, zLow = rz < rb;
    const int rmax = zTop ? rz : ra, dmax = zTop ? z.step : da;
    const int rmin = zLow ? rz : rb, dmin = zLow ? z.step : db;
    const int rmid = rx + ry + rz - rmax - rmin;
    const int v0 = x.off + y.off + z.off;
    const int v3 = v0 + x.step + y.step + z.step;
    const quint64 w = quint64(65535 - rmax) | quint64(rmax - rmid) << 16 | quint64(rmid - rmin) << 32
        | quint64(rmin) << 48;
    __m128i wv = _mm_cvtsi64_si128(qint64(w));
    wv = _mm_unpacklo_epi16(wv, wv);
    const __m128i w01 = _mm_unpacklo_epi32(wv, wv), w23 = _mm_unpackhi_epi32(wv, wv);
    const __m128i d01 = _mm_unpacklo_epi64(load64(grid + v0), load64(grid + v0 + dmax));
    const __m128i d23 = _mm_unpacklo_epi64(load64(grid + v3 - dmin), load64(grid + v3));
    const __m128i lo01 = _mm_mullo_epi16(d01, w01), hi01 = _mm_mulhi_epu16(d01, w01);
    const __m128i lo23 = _mm_mullo_epi16(d23, w23), hi23 = _mm_mulhi_epu16(d23, w23);
    __m128i q = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo01, hi01), _mm_unpackhi_epi16(lo01, hi01)),
                              _mm_add_epi32(_mm_unpacklo_epi16(lo23, hi23), _mm_unpackhi_epi16(lo23, hi23)));
    q = _mm_add_epi32(q, _mm_set1_epi32(0x7FFF));
    return divideTetra(q, _mm_unpacklo_epi16(d01, _mm_setzero_si128()));
}

// ---- a block of working words (four per pixel) to the output format ----
inline __m128i bytesOfWords(__m128i w)
{
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_adds_epu16(w, _mm_set1_epi16(127)), _mm_set1_epi16(qint16(65281))), 8);
}
inline __m128i labBytesOfWords(__m128i w)
{
    const __m128i c = _mm_sub_epi16(w, _mm_subs_epu16(w, _mm_set1_epi16(qint16(65280))));
    return _mm_srli_epi16(_mm_add_epi16(c, _mm_set1_epi16(127)), 8);
}
inline __m128i labWordsOfWords(__m128i w)
{
    const __m128i c = _mm_sub_epi16(w, _mm_subs_epu16(w, _mm_set1_epi16(qint16(65280))));
    return _mm_add_epi16(c, _mm_srli_epi16(_mm_add_epi16(c, _mm_set1_epi16(128)), 8));
}

// Four pixels of four bytes in a register to twelve bytes, the fourth byte of each dropped.
inline void storeThreeOfFour(quint8 *dst, __m128i bytes)
{
    quint64 h[2];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h), bytes);
    const quint64 a = (h[0] & 0xFFFFFFu) | ((h[0] >> 8) & 0xFFFFFF000000ull);
    const quint64 b = (h[1] & 0xFFFFFFu) | ((h[1] >> 8) & 0xFFFFFF000000ull);
    const quint64 first = a | (b << 48);
    const quint32 last = quint32(b >> 16);
    std::memcpy(dst, &first, 8);
    std::memcpy(dst + 8, &last, 4);
}

template <int OM, int NOUT>
void packBlock(const quint16 *buf, quint8 *dst, int n)
{
    const __m128i *v = reinterpret_cast<const __m128i *>(buf);
    constexpr int px = NOUT * outBytes<OM>();
    int i = 0;
    if constexpr (OM == Out8 || OM == OutLab8) {
        for (; i + 4 <= n; i += 4, v += 2) {
            const __m128i lo = OM == Out8 ? bytesOfWords(_mm_load_si128(v)) : labBytesOfWords(_mm_load_si128(v));
            const __m128i hi = OM == Out8 ? bytesOfWords(_mm_load_si128(v + 1)) : labBytesOfWords(_mm_load_si128(v + 1));
            const __m128i bytes = _mm_packus_epi16(lo, hi);
            if constexpr (NOUT == 4)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i * px), bytes);
            else
                storeThreeOfFour(dst + i * px, bytes);
        }
    } else if constexpr (OM == Out16 || OM == OutLab16) {
        if constexpr (NOUT == 4 && OM == Out16) {
            std::memcpy(dst, buf, size_t(n) * 8);
            return;
        }
        for (; i + 2 <= n; i += 2, ++v) {
            __m128i w = _mm_load_si128(v);
            if constexpr (OM == OutLab16)
                w = labWordsOfWords(w);
            quint64 h[2];
            _mm_storeu_si128(reinterpret_cast<__m128i *>(h), w);
            if constexpr (NOUT == 4) {
                std::memcpy(dst + i * px, h, 16);
            } else {
                std::memcpy(dst + i * px, &h[0], 6);
                std::memcpy(dst + i * px + 6, &h[1], 6);
            }
        }
    } else {
        const __m128 scaleLab = _mm_setr_ps(kLabL, 1.0f / 256.0f, 1.0f / 256.0f, 1.0f / 256.0f);
        const __m128 offsetLab = _mm_setr_ps(0.0f, 128.0f, 128.0f, 128.0f);
        const __m128 scale = _mm_set1_ps(inv65535());
        for (; i + 2 <= n; i += 2, ++v) {
            const __m128i w = _mm_load_si128(v);
            __m128 f[2] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(w, _mm_setzero_si128())),
                           _mm_cvtepi32_ps(_mm_unpackhi_epi16(w, _mm_setzero_si128()))};
            for (int k = 0; k < 2; ++k) {
                f[k] = OM == OutF ? _mm_mul_ps(f[k], scale) : _mm_sub_ps(_mm_mul_ps(f[k], scaleLab), offsetLab);
                float *p = reinterpret_cast<float *>(dst + (i + k) * px);
                if constexpr (NOUT == 4) {
                    _mm_storeu_ps(p, f[k]);
                } else {
                    _mm_storel_pi(reinterpret_cast<__m64 *>(p), f[k]);
                    _mm_store_ss(p + 2, _mm_movehl_ps(f[k], f[k]));
                }
            }
        }
    }
    for (; i < n; ++i)
        for (int o = 0; o < NOUT; ++o)
            storeWord<OM>(dst + i * px + o * outBytes<OM>(), o, buf[i * 4 + o]);
}

// ---- precalculated link: optional input curves, then a tetrahedral 3-input grid ----
template <int IM, int OM, int NOUT>
struct sLinkRowSSE2 final : sRowState {
    std::vector<quint16> padded; // three-output grids widened to four words a node
    const quint8 *grid;
    std::vector<sAxisV> axis8[3];
    quint32 domain;
    int stride[3]; // bytes, first input slowest
    bool curves;
    int curveDomain;
    const quint16 *curve[3];

    explicit sLinkRowSSE2(const cLUT &lut)
    {
        const sInterpParams &p = lut.gridParams;
        if constexpr (NOUT == 3) {
            padded.assign(lut.grid.size() / 3 * 4, 0);
            for (size_t k = 0; k < lut.grid.size() / 3; ++k)
                std::copy(lut.grid.begin() + ptrdiff_t(k * 3), lut.grid.begin() + ptrdiff_t(k * 3 + 3), padded.begin() + ptrdiff_t(k * 4));
            grid = reinterpret_cast<const quint8 *>(padded.data());
        } else {
            grid = reinterpret_cast<const quint8 *>(lut.grid.data());
        }
        domain = quint32(p.domain);
        stride[2] = 8;
        stride[1] = 8 * p.samples;
        stride[0] = 8 * p.samples * p.samples;
        curves = lut.flags & cLUT::HasInputCurves;
        curveDomain = lut.inCurves.domain;
        for (int c = 0; c < 3; ++c)
            curve[c] = lut.inCurves.curves[size_t(c)].table.data();
        if constexpr (IM == In8)
            for (int c = 0; c < 3; ++c) {
                axis8[c].resize(256);
                for (int v = 0; v < 256; ++v)
                    axis8[c][size_t(v)] = axisOf(c, quint16(v * 257));
            }
    }
    ORVEX_PIXEL sAxisV axisOf(int c, quint16 w) const
    {
        if (curves)
            w = curveValue16(curveDomain, w, curve[c]);
        const quint32 f = toFixedDomain(quint32(w) * domain);
        return {stride[c] * int(f >> 16), w == 0xFFFF ? 0 : stride[c], qint32(f & 0xFFFF)};
    }
    // the axis of a word already in 16.16 cells; the top cell is reached by 0xFFFF alone
    ORVEX_PIXEL sAxisV axisOfFixed(int c, quint32 f) const
    {
        const int cell = int(f >> 16);
        return {stride[c] * cell, quint32(cell) == domain ? 0 : stride[c], qint32(f & 0xFFFF)};
    }
    // n words (any alignment) times the domain, in 16.16 cells
    void fixedOfWords(const quint8 *src, quint32 *f, int n) const
    {
        const __m128i d = _mm_set1_epi16(qint16(domain));
        auto fixed = [](__m128i x) {
            const __m128i y = _mm_add_epi32(x, _mm_set1_epi32(0x7FFF));
            const __m128i a = _mm_srli_epi32(y, 16);
            const __m128i s = _mm_add_epi32(a, _mm_and_si128(y, _mm_set1_epi32(0xFFFF)));
            // y / 0xFFFF is a + (a + low half) / 0xFFFF, and that sum stays below 2 * 0xFFFF
            return _mm_add_epi32(x, _mm_sub_epi32(a, _mm_cmpgt_epi32(s, _mm_set1_epi32(65534))));
        };
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i * 2));
            const __m128i lo = _mm_mullo_epi16(w, d), hi = _mm_mulhi_epu16(w, d);
            _mm_store_si128(reinterpret_cast<__m128i *>(f + i), fixed(_mm_unpacklo_epi16(lo, hi)));
            _mm_store_si128(reinterpret_cast<__m128i *>(f + i + 4), fixed(_mm_unpackhi_epi16(lo, hi)));
        }
        for (; i < n; ++i)
            f[i] = toFixedDomain(quint32(loadSample<quint16>(src + i * 2)) * domain);
    }
    ORVEX_PIXEL __m128i fixedPixel(const quint32 *f) const
    {
        return tetraPixel(grid, axisOfFixed(0, f[0]), axisOfFixed(1, f[1]), axisOfFixed(2, f[2]));
    }
    // n pixels of three words (any alignment) to the buffer
    void interpolateWords(const quint8 *src, quint16 *buf, int n) const
    {
        alignas(16) quint32 f[kBlock * 3];
        fixedOfWords(src, f, n * 3);
        int i = 0;
        for (; i + 2 <= n; i += 2) {
            const __m128i a = fixedPixel(f + i * 3), b = fixedPixel(f + i * 3 + 3);
            _mm_store_si128(reinterpret_cast<__m128i *>(buf + i * 4), packWords(a, b));
        }
        if (i < n) {
            const __m128i a = fixedPixel(f + i * 3);
            _mm_store_si128(reinterpret_cast<__m128i *>(buf + i * 4), packWords(a, a));
        }
    }
    // the input curves of n pixels into words
    void applyCurves(const quint8 *src, quint16 *words, int n) const
    {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                words[i * 3 + c] = curveValue16(curveDomain, loadSample<quint16>(src + (i * 3 + c) * 2), curve[c]);
    }
    void interpolateBytes(const quint8 *src, quint16 *buf, int n) const
    {
        const sAxisV *t0 = axis8[0].data(), *t1 = axis8[1].data(), *t2 = axis8[2].data();
        int i = 0;
        for (; i + 2 <= n; i += 2) {
            const quint8 *s = src + i * 3;
            const __m128i a = tetraPixel(grid, t0[s[0]], t1[s[1]], t2[s[2]]);
            const __m128i b = tetraPixel(grid, t0[s[3]], t1[s[4]], t2[s[5]]);
            _mm_store_si128(reinterpret_cast<__m128i *>(buf + i * 4), packWords(a, b));
        }
        if (i < n) {
            const quint8 *s = src + i * 3;
            const __m128i a = tetraPixel(grid, t0[s[0]], t1[s[1]], t2[s[2]]);
            _mm_store_si128(reinterpret_cast<__m128i *>(buf + i * 4), packWords(a, a));
        }
    }
    void run(const quint8 *src, quint8 *dst, unsigned count) const override
    {
        alignas(16) quint16 buf[kBlock * 4];
        alignas(16) quint16 words[kBlock * 3];
        while (count) {
            const int n = int(std::min<unsigned>(count, kBlock));
            if constexpr (IM == In8) {
                interpolateBytes(src, buf, n);
            } else {
                const quint8 *w = reinterpret_cast<const quint8 *>(words);
                if constexpr (IM == InF)
                    wordsFromFloats(src, words, n * 3);
                if (curves)
                    applyCurves(IM == InF ? w : src, words, n);
                interpolateWords(IM == InF || curves ? w : src, buf, n);
            }
            packBlock<OM, NOUT>(buf, dst, n);
            src += n * 3 * inBytes<IM>();
            dst += n * NOUT * outBytes<OM>();
            count -= unsigned(n);
        }
    }
};

template <int IM>
std::unique_ptr<sRowState> linkByOutput(const cLUT &lut, int om, int nOut)
{
    if (nOut == 4) {
        switch (om) {
        case Out8: return std::make_unique<sLinkRowSSE2<IM, Out8, 4>>(lut);
        case Out16: return std::make_unique<sLinkRowSSE2<IM, Out16, 4>>(lut);
        case OutF: return std::make_unique<sLinkRowSSE2<IM, OutF, 4>>(lut);
        default: return nullptr;
        }
    }
    switch (om) {
    case Out8: return std::make_unique<sLinkRowSSE2<IM, Out8, 3>>(lut);
    case Out16: return std::make_unique<sLinkRowSSE2<IM, Out16, 3>>(lut);
    case OutF: return std::make_unique<sLinkRowSSE2<IM, OutF, 3>>(lut);
    case OutLab8: return std::make_unique<sLinkRowSSE2<IM, OutLab8, 3>>(lut);
    case OutLab16: return std::make_unique<sLinkRowSSE2<IM, OutLab16, 3>>(lut);
    default: return std::make_unique<sLinkRowSSE2<IM, OutLabF, 3>>(lut);
    }
}

// ---- joined matrix-shaper: curves B, matrix, curves A ----
// The matrix runs in double lanes: every product of a 15.16 coefficient and a 17-bit value, and
// every sum of three, is exact there, so (sum + 0x8000) >> 16 comes out as the integer rule's.
template <int IM, int OM>
struct sShaperRowSSE2 final : sRowState {
    const sShaperTables tables;
    alignas(16) double column[3][4]; // column c of the matrix over 65536, rows 0, 1, 2, then 0

    explicit sShaperRowSSE2(const sMatShaper &ms) : tables(ms, IM == In8, OM == Out8)
    {
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r)
                column[c][r] = ms.matrix[r * 3 + c] / 65536.0;
            column[c][3] = 0.0;
        }
    }
    // Rows whose sums could leave the exact range of the lanes stay with the portable form.
    static bool fits(const sMatShaper &ms)
    {
        for (int r = 0; r < 3; ++r) {
            qint64 sum = 0;
            for (int c = 0; c < 3; ++c)
                sum += std::abs(qint64(ms.matrix[r * 3 + c]));
            if (sum >= (qint64(1) << 29))
                return false;
        }
        return true;
    }
    // The three words of one pixel after the matrix and the from-fixed step, clamped.
    ORVEX_PIXEL __m128i matrixPixel(int v0, int v1, int v2) const
    {
        const __m128d *col = reinterpret_cast<const __m128d *>(column);
        const __m128d a = _mm_set1_pd(v0), b = _mm_set1_pd(v1), c = _mm_set1_pd(v2);
        // + 0.5 rounds as the integer + 0x8000; the bias keeps the truncation a floor
        const __m128d bias = _mm_set1_pd(1073741824.5);
        const __m128d r01 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(a, col[0]), _mm_mul_pd(b, col[2])),
                                       _mm_add_pd(_mm_mul_pd(c, col[4]), bias));
        const __m128d r23 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(a, col[1]), _mm_mul_pd(b, col[3])),
                                       _mm_add_pd(_mm_mul_pd(c, col[5]), bias));
        const __m128i r = _mm_sub_epi32(_mm_unpacklo_epi64(_mm_cvttpd_epi32(r01), _mm_cvttpd_epi32(r23)),
                                        _mm_set1_epi32(1 << 30));
        const __m128i w = _mm_sub_epi32(r, _mm_srai_epi32(_mm_add_epi32(r, _mm_set1_epi32(0x7FFF)), 16));
        return packWords(w, w); // the pack's saturation is the clamp to 0..0xFFFF
    }
    ORVEX_PIXEL __m128i wordPixel(const quint8 *s) const
    {
        return matrixPixel(tables.inFix(0, loadSample<quint16>(s)), tables.inFix(1, loadSample<quint16>(s + 2)),
                           tables.inFix(2, loadSample<quint16>(s + 4)));
    }
    // curve A of one pixel's words into the buffer
    ORVEX_PIXEL void curvesA(__m128i w, quint16 *out) const
    {
        if (!tables.hasA) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), w);
            return;
        }
        out[0] = tables.o16[0][_mm_extract_epi16(w, 0)];
        out[1] = tables.o16[1][_mm_extract_epi16(w, 1)];
        out[2] = tables.o16[2][_mm_extract_epi16(w, 2)];
    }
    void run(const quint8 *src, quint8 *dst, unsigned count) const override
    {
        alignas(16) quint16 buf[kBlock * 4];
        alignas(16) quint16 words[kBlock * 3];
        const qint32 *t0 = tables.in8[0].data(), *t1 = tables.in8[1].data(), *t2 = tables.in8[2].data();
        while (count) {
            const int n = int(std::min<unsigned>(count, kBlock));
            const quint8 *s = src;
            if constexpr (IM == InF) {
                wordsFromFloats(src, words, n * 3);
                s = reinterpret_cast<const quint8 *>(words);
            }
            for (int i = 0; i < n; ++i) {
                __m128i w;
                if constexpr (IM == In8)
                    w = matrixPixel(t0[s[i * 3]], t1[s[i * 3 + 1]], t2[s[i * 3 + 2]]);
                else
                    w = wordPixel(s + i * 6);
                if constexpr (OM == Out8) {
                    quint8 *d = dst + i * 3;
                    d[0] = tables.o8[0][_mm_extract_epi16(w, 0)];
                    d[1] = tables.o8[1][_mm_extract_epi16(w, 1)];
                    d[2] = tables.o8[2][_mm_extract_epi16(w, 2)];
                } else {
                    curvesA(w, buf + i * 4);
                }
            }
            if constexpr (OM != Out8)
                packBlock<OM, 3>(buf, dst, n);
            src += n * 3 * inBytes<IM>();
            dst += n * 3 * outBytes<OM>();
            count -= unsigned(n);
        }
    }
};

template <int IM>
std::unique_ptr<sRowState> shaperByOutput(const sMatShaper &ms, int om)
{
    switch (om) {
    case Out8: return std::make_unique<sShaperRowSSE2<IM, Out8>>(ms);
    case Out16: return std::make_unique<sShaperRowSSE2<IM, Out16>>(ms);
    case OutF: return std::make_unique<sShaperRowSSE2<IM, OutF>>(ms);
    default: return nullptr;
    }
}

} // namespace
#undef ORVEX_PIXEL

std::unique_ptr<sRowState> linkRowSSE2(const cLUT &lut, int inMode, int outMode, int nOut)
{
    switch (inMode) {
    case In8: return linkByOutput<In8>(lut, outMode, nOut);
    case In16: return linkByOutput<In16>(lut, outMode, nOut);
    default: return linkByOutput<InF>(lut, outMode, nOut);
    }
}

std::unique_ptr<sRowState> shaperRowSSE2(const sMatShaper &ms, int inMode, int outMode)
{
    if (!sShaperRowSSE2<In8, Out8>::fits(ms))
        return nullptr;
    switch (inMode) {
    case In8: return shaperByOutput<In8>(ms, outMode);
    case In16: return shaperByOutput<In16>(ms, outMode);
    default: return shaperByOutput<InF>(ms, outMode);
    }
}

#else

std::unique_ptr<sRowState> linkRowSSE2(const cLUT &, int, int, int) { return nullptr; }
std::unique_ptr<sRowState> shaperRowSSE2(const sMatShaper &, int, int) { return nullptr; }

#endif

} // namespace Orvex::CMM::detail
