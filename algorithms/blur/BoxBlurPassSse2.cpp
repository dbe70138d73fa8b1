#include "algorithms/blur/BoxBlurPass.h"

#include <emmintrin.h>

#include <algorithm>

namespace Orvex {
namespace DataStorage {

namespace {

struct Rows
{
    const float* a;  // row j + r
    const float* b;  // row j - r - 1
    const float* c;  // row j + r - 1
    const float* d;  // row j - r
};

inline Rows rowsAt(const LineRing& in, int j, int r)
{
    return Rows{in.row(j + r), in.row(j - r - 1), in.row(j + r - 1), in.row(j - r)};
}

// sum + (J (a - b) + G (c - d)): the scalar pass's order of operations.
inline __m128 advance(__m128 s, const Rows& x, int l, __m128 J, __m128 G)
{
    const __m128 t1 = _mm_mul_ps(J, _mm_sub_ps(_mm_load_ps(x.a + l), _mm_load_ps(x.b + l)));
    const __m128 t2 = _mm_mul_ps(G, _mm_sub_ps(_mm_load_ps(x.c + l), _mm_load_ps(x.d + l)));
    return _mm_add_ps(s, _mm_add_ps(t1, t2));
}

} // namespace

void boxBlurPass4(const LineRing& in, const LineRing& out, float* sums, const BoxParams& p, int rowBegin,
                  int rowEnd, int lanes, bool transposed)
{
    const int r = p.radius;
    const __m128 J = _mm_set1_ps(p.outer), G = _mm_set1_ps(p.innerOnly);
    const int width = (lanes + 3) & ~3;

    if (!transposed) {
        // Up to 64 rows at a time: their addresses once, then 32 lanes at a time down those
        // rows with the sums kept in registers.
        constexpr int kRows = 64;
        const float* pa[kRows];
        const float* pb[kRows];
        const float* pc[kRows];
        const float* pd[kRows];
        float* po[kRows];
        for (int j0 = rowBegin; j0 < rowEnd; j0 += kRows) {
            const int rows = std::min(kRows, rowEnd - j0);
            for (int k = 0; k < rows; ++k) {
                const Rows x = rowsAt(in, j0 + k, r);
                pa[k] = x.a;
                pb[k] = x.b;
                pc[k] = x.c;
                pd[k] = x.d;
                po[k] = out.row(j0 + k);
            }
            int l = 0;
            for (; l + 32 <= width; l += 32) {
                // Eight named sums: the compiler keeps them in registers.
                __m128 s0 = _mm_load_ps(sums + l), s1 = _mm_load_ps(sums + l + 4);
                __m128 s2 = _mm_load_ps(sums + l + 8), s3 = _mm_load_ps(sums + l + 12);
                __m128 s4 = _mm_load_ps(sums + l + 16), s5 = _mm_load_ps(sums + l + 20);
                __m128 s6 = _mm_load_ps(sums + l + 24), s7 = _mm_load_ps(sums + l + 28);
                for (int k = 0; k < rows; ++k) {
                    const Rows x{pa[k] + l, pb[k] + l, pc[k] + l, pd[k] + l};
                    float* o = po[k] + l;
                    s0 = advance(s0, x, 0, J, G);
                    _mm_store_ps(o, s0);
                    s1 = advance(s1, x, 4, J, G);
                    _mm_store_ps(o + 4, s1);
                    s2 = advance(s2, x, 8, J, G);
                    _mm_store_ps(o + 8, s2);
                    s3 = advance(s3, x, 12, J, G);
                    _mm_store_ps(o + 12, s3);
                    s4 = advance(s4, x, 16, J, G);
                    _mm_store_ps(o + 16, s4);
                    s5 = advance(s5, x, 20, J, G);
                    _mm_store_ps(o + 20, s5);
                    s6 = advance(s6, x, 24, J, G);
                    _mm_store_ps(o + 24, s6);
                    s7 = advance(s7, x, 28, J, G);
                    _mm_store_ps(o + 28, s7);
                }
                _mm_store_ps(sums + l, s0);
                _mm_store_ps(sums + l + 4, s1);
                _mm_store_ps(sums + l + 8, s2);
                _mm_store_ps(sums + l + 12, s3);
                _mm_store_ps(sums + l + 16, s4);
                _mm_store_ps(sums + l + 20, s5);
                _mm_store_ps(sums + l + 24, s6);
                _mm_store_ps(sums + l + 28, s7);
            }
            for (; l < width; l += 4) {
                __m128 s0 = _mm_load_ps(sums + l);
                for (int k = 0; k < rows; ++k) {
                    s0 = advance(s0, Rows{pa[k], pb[k], pc[k], pd[k]}, l, J, G);
                    _mm_store_ps(po[k] + l, s0);
                }
                _mm_store_ps(sums + l, s0);
            }
        }
        return;
    }

    // Groups of four rows become four lanes' columns through a 4 x 4 transpose; the rows left
    // over at the end are stored one by one.
    const size_t os = size_t(out.stride);
    int j = rowBegin;
    for (; j + 4 <= rowEnd; j += 4) {
        const Rows x0 = rowsAt(in, j, r), x1 = rowsAt(in, j + 1, r);
        const Rows x2 = rowsAt(in, j + 2, r), x3 = rowsAt(in, j + 3, r);
        for (int l = 0; l < width; l += 4) {
            __m128 v0 = advance(_mm_load_ps(sums + l), x0, l, J, G);
            __m128 v1 = advance(v0, x1, l, J, G);
            __m128 v2 = advance(v1, x2, l, J, G);
            __m128 v3 = advance(v2, x3, l, J, G);
            _mm_store_ps(sums + l, v3);
            _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
            float* o = out.base + size_t(l) * os + size_t(j - out.firstRow);
            _mm_storeu_ps(o, v0);
            _mm_storeu_ps(o + os, v1);
            _mm_storeu_ps(o + 2 * os, v2);
            _mm_storeu_ps(o + 3 * os, v3);
        }
    }
    for (; j < rowEnd; ++j) {
        const Rows x = rowsAt(in, j, r);
        for (int l = 0; l < width; l += 4) {
            const __m128 s = advance(_mm_load_ps(sums + l), x, l, J, G);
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
