#include "algorithms/blur/detail/BoxChainStep.h"

#include "algorithms/blur/detail/BoxAdvanceAvx.h"

#include <utility>

namespace Orvex {
namespace DataStorage {

namespace {

// The three sums of sixteen lanes and the carried lines of passes 2 and 3 stay in registers
// down the step; the other lines are read again (the cache has them).
ORVEX_AVX void sixteenLanes(const BoxChainRows& p, float* sums, float* stage, int steps, int l, __m256 J, __m256 G)
{
    const int h = l + 8;
    __m256 s1 = _mm256_loadu_ps(sums + l), s2 = _mm256_loadu_ps(sums + 64 + l);
    __m256 s3 = _mm256_loadu_ps(sums + 128 + l);
    __m256 t1 = _mm256_loadu_ps(sums + h), t2 = _mm256_loadu_ps(sums + 64 + h);
    __m256 t3 = _mm256_loadu_ps(sums + 128 + h);
    __m256 c2 = _mm256_loadu_ps(p.c2 + l), c3 = _mm256_loadu_ps(p.c3 + l);
    __m256 e2 = _mm256_loadu_ps(p.c2 + h), e3 = _mm256_loadu_ps(p.c3 + h);
    for (int k = 0; k < steps; ++k) {
        // Pass 3 takes pass 2's row of the step before, pass 2 pass 1's: the three are
        // independent within a step.
        const float *a = p.a1[k + 1], *c = p.a1[k], *b1 = p.d1[k], *d1 = p.d1[k + 1];
        const float *b2 = p.d2[k], *d2 = p.d2[k + 1], *b3 = p.d3[k], *d3 = p.d3[k + 1];
        const __m256 n3 = advance8(s3, s2, _mm256_loadu_ps(b3 + l), c3, _mm256_loadu_ps(d3 + l), J, G);
        const __m256 m3 = advance8(t3, t2, _mm256_loadu_ps(b3 + h), e3, _mm256_loadu_ps(d3 + h), J, G);
        c3 = s2;
        e3 = t2;
        const __m256 n2 = advance8(s2, s1, _mm256_loadu_ps(b2 + l), c2, _mm256_loadu_ps(d2 + l), J, G);
        const __m256 m2 = advance8(t2, t1, _mm256_loadu_ps(b2 + h), e2, _mm256_loadu_ps(d2 + h), J, G);
        c2 = s1;
        e2 = t1;
        s1 = advance8(s1, _mm256_loadu_ps(a + l), _mm256_loadu_ps(b1 + l), _mm256_loadu_ps(c + l),
                      _mm256_loadu_ps(d1 + l), J, G);
        t1 = advance8(t1, _mm256_loadu_ps(a + h), _mm256_loadu_ps(b1 + h), _mm256_loadu_ps(c + h),
                      _mm256_loadu_ps(d1 + h), J, G);
        s2 = n2;
        t2 = m2;
        s3 = n3;
        t3 = m3;
        _mm256_storeu_ps(p.w1[k] + l, s1);
        _mm256_storeu_ps(p.w1[k] + h, t1);
        _mm256_storeu_ps(p.w2[k] + l, s2);
        _mm256_storeu_ps(p.w2[k] + h, t2);
        _mm256_storeu_ps(stage + size_t(k) * 64 + size_t(l), s3);
        _mm256_storeu_ps(stage + size_t(k) * 64 + size_t(h), t3);
    }
    _mm256_storeu_ps(sums + l, s1);
    _mm256_storeu_ps(sums + 64 + l, s2);
    _mm256_storeu_ps(sums + 128 + l, s3);
    _mm256_storeu_ps(sums + h, t1);
    _mm256_storeu_ps(sums + 64 + h, t2);
    _mm256_storeu_ps(sums + 128 + h, t3);
}

// Radius r <= 2: all that passes 2 and 3 read of the pass before are its last 2r + 2 rows, few
// enough to keep in registers with the sums. Per row only the input's rows j + r and j - r are
// loaded and pass 3's row is stored; the rings get the last 2r + 2 rows of passes 1 and 2 at the
// end of the step, which is all that the next step or the passes run one by one read of them.
// u[i]: pass 1's row t - 1 - i (u[0] its sum); v[i]: pass 2's row m - 1 - i (v[0] its sum).
// Straight-line code over the windows (no loops), so that they stay in registers.
template <int W>
struct Windows
{
    __m256 u[W], v[W];

    template <size_t... I>
    ORVEX_AVX void load(const BoxChainRows& p, int l, std::index_sequence<I...>)
    {
        ((u[I + 2] = _mm256_loadu_ps(p.d2[W - 3 - I] + l), v[I + 2] = _mm256_loadu_ps(p.d3[W - 3 - I] + l)), ...);
    }
    // Row by row: u[i] becomes u[i - 1].
    template <size_t... I>
    ORVEX_AVX void shift(std::index_sequence<I...>)
    {
        ((u[W - 1 - I] = u[W - 2 - I], v[W - 1 - I] = v[W - 2 - I]), ...);
    }
    template <size_t... I>
    ORVEX_AVX void store(const BoxChainRows& p, int l, int steps, std::index_sequence<I...>) const
    {
        ((I < size_t(steps) ? (_mm256_storeu_ps(p.w1[steps - 1 - int(I)] + l, u[I]),
                               _mm256_storeu_ps(p.w2[steps - 1 - int(I)] + l, v[I]))
                            : void()),
         ...);
    }
};

template <int R>
ORVEX_AVX void windowLanes(const BoxChainRows& p, float* sums, float* stage, int steps, int l, __m256 J, __m256 G)
{
    constexpr int W = 2 * R + 2;
    Windows<W> w;
    w.u[0] = _mm256_loadu_ps(sums + l);
    w.v[0] = _mm256_loadu_ps(sums + 64 + l);
    __m256 s3 = _mm256_loadu_ps(sums + 128 + l);
    w.u[1] = _mm256_loadu_ps(p.c2 + l);
    w.v[1] = _mm256_loadu_ps(p.c3 + l);
    w.load(p, l, std::make_index_sequence<W - 2>());
    __m256 c1 = _mm256_loadu_ps(p.a1[0] + l), b1 = _mm256_loadu_ps(p.d1[0] + l);
    for (int k = 0; k < steps; ++k) {
        const __m256 x = _mm256_loadu_ps(p.a1[k + 1] + l), y = _mm256_loadu_ps(p.d1[k + 1] + l);
        s3 = advance8(s3, w.v[0], w.v[W - 1], w.v[1], w.v[W - 2], J, G);
        const __m256 s2 = advance8(w.v[0], w.u[0], w.u[W - 1], w.u[1], w.u[W - 2], J, G);
        const __m256 s1 = advance8(w.u[0], x, b1, c1, y, J, G);
        w.shift(std::make_index_sequence<W - 1>());
        w.u[0] = s1;
        w.v[0] = s2;
        c1 = x;
        b1 = y;
        _mm256_storeu_ps(stage + size_t(k) * 64 + size_t(l), s3);
    }
    w.store(p, l, steps, std::make_index_sequence<W>());
    _mm256_storeu_ps(sums + l, w.u[0]);
    _mm256_storeu_ps(sums + 64 + l, w.v[0]);
    _mm256_storeu_ps(sums + 128 + l, s3);
}

template <int R>
ORVEX_AVX void windowStep(const BoxChainRows& rows, float* sums, float* stage, int steps, int width, __m256 J,
                          __m256 G)
{
    for (int l = 0; l < width; l += 8)
        windowLanes<R>(rows, sums, stage, steps, l, J, G);
}

// Eight staged lines of eight lanes (line pitch 64) into the lanes' columns at out (pitch stride).
ORVEX_AVX void transposeEight(const float* s, float* out, size_t stride)
{
    const __m256 r0 = _mm256_loadu_ps(s), r1 = _mm256_loadu_ps(s + 64), r2 = _mm256_loadu_ps(s + 128);
    const __m256 r3 = _mm256_loadu_ps(s + 192), r4 = _mm256_loadu_ps(s + 256), r5 = _mm256_loadu_ps(s + 320);
    const __m256 r6 = _mm256_loadu_ps(s + 384), r7 = _mm256_loadu_ps(s + 448);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xee);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xee);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xee);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xee);
    _mm256_storeu_ps(out, _mm256_permute2f128_ps(u0, u4, 0x20));
    _mm256_storeu_ps(out + stride, _mm256_permute2f128_ps(u1, u5, 0x20));
    _mm256_storeu_ps(out + 2 * stride, _mm256_permute2f128_ps(u2, u6, 0x20));
    _mm256_storeu_ps(out + 3 * stride, _mm256_permute2f128_ps(u3, u7, 0x20));
    _mm256_storeu_ps(out + 4 * stride, _mm256_permute2f128_ps(u0, u4, 0x31));
    _mm256_storeu_ps(out + 5 * stride, _mm256_permute2f128_ps(u1, u5, 0x31));
    _mm256_storeu_ps(out + 6 * stride, _mm256_permute2f128_ps(u2, u6, 0x31));
    _mm256_storeu_ps(out + 7 * stride, _mm256_permute2f128_ps(u3, u7, 0x31));
}

// storeStageTransposed by blocks of eight lines and eight lanes; what is left over by fours.
ORVEX_AVX void storeStage(const float* stage, int steps, int width, float* out, size_t stride)
{
    const int lanes8 = width & ~7, steps8 = steps & ~7;
    for (int k = 0; k < steps8; k += 8)
        for (int l = 0; l < lanes8; l += 8)
            transposeEight(stage + size_t(k) * 64 + size_t(l), out + size_t(l) * stride + size_t(k), stride);
    if (lanes8 < width)
        storeStageTransposed(stage + lanes8, steps8, width - lanes8, out + size_t(lanes8) * stride, stride);
    if (steps8 < steps)
        storeStageTransposed(stage + size_t(steps8) * 64, steps - steps8, width, out + steps8, stride);
}

} // namespace

ORVEX_AVX void boxChainStep8(const BoxChainRows& rows, float* sums, float* stage, const BoxParams& p, int steps,
                             int width, float* out, size_t stride)
{
    const __m256 J = _mm256_set1_ps(p.outer), G = _mm256_set1_ps(p.innerOnly);
    int l = 0;
    const int lanes8 = width & ~7;
    if (boxChainWindowed(p, steps)) {
        if (p.radius == 1)
            windowStep<1>(rows, sums, stage, steps, lanes8, J, G);
        else
            windowStep<2>(rows, sums, stage, steps, lanes8, J, G);
        l = lanes8;
    }
    for (; l + 16 <= width; l += 16)
        sixteenLanes(rows, sums, stage, steps, l, J, G);
    if (l < width)
        boxChainLanes4(rows, sums, stage, p, steps, l, width);
    storeStage(stage, steps, width, out, stride);
}

} // namespace DataStorage
} // namespace Orvex
