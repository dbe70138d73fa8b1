#include "algorithms/blur/BoxBlurPass.h"
#include "algorithms/blur/detail/BoxBlurRows.h"

#include <emmintrin.h>

#include <algorithm>

namespace Orvex {
namespace DataStorage {

namespace {

// sum + (J (a - b) + G (c - d)): the scalar pass's order of operations.
inline __m128 advance(__m128 s, __m128 a, __m128 b, __m128 c, __m128 d, __m128 J, __m128 G)
{
    return _mm_add_ps(s, _mm_add_ps(_mm_mul_ps(J, _mm_sub_ps(a, b)), _mm_mul_ps(G, _mm_sub_ps(c, d))));
}

// Row j reads rows j + r, j - r - 1, j + r - 1 and j - r. The last two are the first two of row
// j - 1 and j + 1 (clamping included), so c is the previous row's a and b the previous row's d.
using RowPointers = BoxRowPointers;

// One row of four lanes: a and d are new, c and b carried over from the row before.
inline void carriedStep(__m128& s, __m128& c, __m128& b, const float* a, const float* d, float* o, __m128 J,
                        __m128 G)
{
    const __m128 x = _mm_load_ps(a), y = _mm_load_ps(d);
    s = advance(s, x, b, c, y, J, G);
    _mm_store_ps(o, s);
    c = x;
    b = y;
}

// Four groups of four lanes down `rows` rows, sums kept in registers.
inline void sixteenLanes(const RowPointers& p, const float* c0, const float* b0, float* sums, int rows, int l,
                         __m128 J, __m128 G)
{
    __m128 s0 = _mm_load_ps(sums + l), s1 = _mm_load_ps(sums + l + 4);
    __m128 s2 = _mm_load_ps(sums + l + 8), s3 = _mm_load_ps(sums + l + 12);
    __m128 c_0 = _mm_load_ps(c0 + l), c_1 = _mm_load_ps(c0 + l + 4);
    __m128 c_2 = _mm_load_ps(c0 + l + 8), c_3 = _mm_load_ps(c0 + l + 12);
    __m128 b_0 = _mm_load_ps(b0 + l), b_1 = _mm_load_ps(b0 + l + 4);
    __m128 b_2 = _mm_load_ps(b0 + l + 8), b_3 = _mm_load_ps(b0 + l + 12);
    for (int k = 0; k < rows; ++k) {
        const float* a = p.a[k] + l;
        const float* d = p.d[k] + l;
        float* o = p.o[k] + l;
        carriedStep(s0, c_0, b_0, a, d, o, J, G);
        carriedStep(s1, c_1, b_1, a + 4, d + 4, o + 4, J, G);
        carriedStep(s2, c_2, b_2, a + 8, d + 8, o + 8, J, G);
        carriedStep(s3, c_3, b_3, a + 12, d + 12, o + 12, J, G);
    }
    _mm_store_ps(sums + l, s0);
    _mm_store_ps(sums + l + 4, s1);
    _mm_store_ps(sums + l + 8, s2);
    _mm_store_ps(sums + l + 12, s3);
}

inline void fourLanes(const RowPointers& p, const float* c0, const float* b0, float* sums, int rows, int l,
                      __m128 J, __m128 G)
{
    __m128 s = _mm_load_ps(sums + l), c = _mm_load_ps(c0 + l), b = _mm_load_ps(b0 + l);
    for (int k = 0; k < rows; ++k)
        carriedStep(s, c, b, p.a[k] + l, p.d[k] + l, p.o[k] + l, J, G);
    _mm_store_ps(sums + l, s);
}

} // namespace

void boxBlurPass4(const LineRing& in, const LineRing& out, float* sums, const BoxParams& p, int rowBegin,
                  int rowEnd, int lanes, bool transposed)
{
    const int r = p.radius;
    const __m128 J = _mm_set1_ps(p.outer), G = _mm_set1_ps(p.innerOnly);
    const int width = (lanes + 3) & ~3;

    if (!transposed) {
        // Up to 64 rows at a time: their addresses once, then 16 lanes at a time down them.
        RowPointers rp;
        for (int j0 = rowBegin; j0 < rowEnd; j0 += kBoxRows) {
            const int rows = std::min(kBoxRows, rowEnd - j0);
            gatherBoxRows(in, out, r, j0, rows, width, rp);
            const float* c0 = in.row(j0 + r - 1);
            const float* b0 = in.row(j0 - r - 1);
            int l = 0;
            for (; l + 16 <= width; l += 16)
                sixteenLanes(rp, c0, b0, sums, rows, l, J, G);
            for (; l < width; l += 4)
                fourLanes(rp, c0, b0, sums, rows, l, J, G);
        }
        return;
    }

    // Groups of four rows become four lanes' columns through a 4 x 4 transpose; the rows left
    // over at the end are stored one by one. Rows j .. j + 3 read a at j + r .. j + r + 3 and
    // d at j - r .. j - r + 3; c and b are the row before's a and d.
    const size_t os = size_t(out.stride);
    int j = rowBegin;
    for (; j + 4 <= rowEnd; j += 4) {
        const float* a0 = in.row(j + r);
        const float* a1 = in.row(j + r + 1);
        const float* a2 = in.row(j + r + 2);
        const float* a3 = in.row(j + r + 3);
        const float* d0 = in.row(j - r);
        const float* d1 = in.row(j - r + 1);
        const float* d2 = in.row(j - r + 2);
        const float* d3 = in.row(j - r + 3);
        const float* c0 = in.row(j + r - 1);
        const float* b0 = in.row(j - r - 1);
        float* o = out.base + size_t(j - out.firstRow);
        for (int l = 0; l < width; l += 4, o += 4 * os) {
            const __m128 x0 = _mm_load_ps(a0 + l), x1 = _mm_load_ps(a1 + l);
            const __m128 x2 = _mm_load_ps(a2 + l), x3 = _mm_load_ps(a3 + l);
            const __m128 y0 = _mm_load_ps(d0 + l), y1 = _mm_load_ps(d1 + l);
            const __m128 y2 = _mm_load_ps(d2 + l), y3 = _mm_load_ps(d3 + l);
            __m128 v0 = advance(_mm_load_ps(sums + l), x0, _mm_load_ps(b0 + l), _mm_load_ps(c0 + l), y0, J, G);
            __m128 v1 = advance(v0, x1, y0, x0, y1, J, G);
            __m128 v2 = advance(v1, x2, y1, x1, y2, J, G);
            __m128 v3 = advance(v2, x3, y2, x2, y3, J, G);
            _mm_store_ps(sums + l, v3);
            _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
            _mm_storeu_ps(o, v0);
            _mm_storeu_ps(o + os, v1);
            _mm_storeu_ps(o + 2 * os, v2);
            _mm_storeu_ps(o + 3 * os, v3);
        }
    }
    for (; j < rowEnd; ++j) {
        const float* a = in.row(j + r);
        const float* b = in.row(j - r - 1);
        const float* c = in.row(j + r - 1);
        const float* d = in.row(j - r);
        for (int l = 0; l < width; l += 4) {
            const __m128 s = advance(_mm_load_ps(sums + l), _mm_load_ps(a + l), _mm_load_ps(b + l),
                                     _mm_load_ps(c + l), _mm_load_ps(d + l), J, G);
            _mm_store_ps(sums + l, s);
            alignas(16) float v[4];
            _mm_store_ps(v, s);
            for (int t = 0; t < 4; ++t)
                out.base[size_t(l + t) * os + size_t(j - out.firstRow)] = v[t];
        }
    }
}

} // namespace DataStorage
} // namespace Orvex
