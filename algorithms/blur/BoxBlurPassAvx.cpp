/*
 * Filters a block of lines with AVX, eight lanes to a register, with a four-lane step for what is
 * left. boxBlurPass8 rounds the lane count up and picks one of two routes: linesPass works down
 * strips of lanes in batches of rows, while transposedPass takes four rows at a time and writes
 * them as columns. Both read the running sums from memory, advance them row by row and write them
 * back, so the next batch or call can go on from there.
 */
#include "algorithms/blur/BoxBlurPass.h"
#include "algorithms/blur/detail/BoxAdvanceAvx.h"
#include "algorithms/blur/detail/BoxBlurRows.h"

namespace Orvex {
namespace DataStorage {

namespace {

using RowPointers = BoxRowPointers;

// Advances eight lanes by one row. On entry c and b must hold the previous row's a and d; on
// return they hold this row's, so each row loads two inputs instead of four.
ORVEX_AVX inline void carriedStep(__m256& s, __m256& c, __m256& b, const float* a, const float* d, float* o,
                                  __m256 J, __m256 G)
{
    const __m256 x = _mm256_loadu_ps(a), y = _mm256_loadu_ps(d);
    s = advance8(s, x, b, c, y, J, G);
    _mm256_storeu_ps(o, s);
    // Row j's a is row j + r, which is what row j + 1 needs as its c; likewise d, row j - r,
    // becomes its b. Clamping at the ends does not change this, since both names lead to the same
    // row index.
    c = x;
    b = y;
}

// Four groups of eight lanes down `rows` rows: four independent sums hide the add latency.
ORVEX_AVX void thirtyTwoLanes(const RowPointers& p, const float* c0, const float* b0, float* sums, int rows, int l,
                              __m256 J, __m256 G)
{
    __m256 s0 = _mm256_loadu_ps(sums + l), s1 = _mm256_loadu_ps(sums + l + 8);
    __m256 s2 = _mm256_loadu_ps(sums + l + 16), s3 = _mm256_loadu_ps(sums + l + 24);
    __m256 c_0 = _mm256_loadu_ps(c0 + l), c_1 = _mm256_loadu_ps(c0 + l + 8);
    __m256 c_2 = _mm256_loadu_ps(c0 + l + 16), c_3 = _mm256_loadu_ps(c0 + l + 24);
    __m256 b_0 = _mm256_loadu_ps(b0 + l), b_1 = _mm256_loadu_ps(b0 + l + 8);
    __m256 b_2 = _mm256_loadu_ps(b0 + l + 16), b_3 = _mm256_loadu_ps(b0 + l + 24);
    // The rows must run in order, as each sum builds on the one above. The four groups share no
    // lanes, so their steps within a row do not wait for each other.
    for (int k = 0; k < rows; ++k) {
        const float* a = p.a[k] + l;
        const float* d = p.d[k] + l;
        float* o = p.o[k] + l;
        carriedStep(s0, c_0, b_0, a, d, o, J, G);
        carriedStep(s1, c_1, b_1, a + 8, d + 8, o + 8, J, G);
        carriedStep(s2, c_2, b_2, a + 16, d + 16, o + 16, J, G);
        carriedStep(s3, c_3, b_3, a + 24, d + 24, o + 24, J, G);
    }
    // The sums stay in registers for the whole batch and are stored once; the next batch of the
    // same lanes starts from them.
    _mm256_storeu_ps(sums + l, s0);
    _mm256_storeu_ps(sums + l + 8, s1);
    _mm256_storeu_ps(sums + l + 16, s2);
    _mm256_storeu_ps(sums + l + 24, s3);
}

ORVEX_AVX void eightLanes(const RowPointers& p, const float* c0, const float* b0, float* sums, int rows, int l,
                          __m256 J, __m256 G)
{
    __m256 s = _mm256_loadu_ps(sums + l), c = _mm256_loadu_ps(c0 + l), b = _mm256_loadu_ps(b0 + l);
    for (int k = 0; k < rows; ++k)
        carriedStep(s, c, b, p.a[k] + l, p.d[k] + l, p.o[k] + l, J, G);
    _mm256_storeu_ps(sums + l, s);
}

// The 128-bit form of the same carried step, for the last four lanes of a width that is not a
// multiple of 8.
ORVEX_AVX void fourLanes(const RowPointers& p, const float* c0, const float* b0, float* sums, int rows, int l,
                         __m128 J, __m128 G)
{
    __m128 s = _mm_loadu_ps(sums + l), c = _mm_loadu_ps(c0 + l), b = _mm_loadu_ps(b0 + l);
    for (int k = 0; k < rows; ++k) {
        const __m128 x = _mm_loadu_ps(p.a[k] + l), y = _mm_loadu_ps(p.d[k] + l);
        s = advance4(s, x, b, c, y, J, G);
        _mm_storeu_ps(p.o[k] + l, s);
        c = x;
        b = y;
    }
    _mm_storeu_ps(sums + l, s);
}

ORVEX_AVX void linesPass(const LineRing& in, const LineRing& out, float* sums, const BoxParams& p, int rowBegin,
                         int rowEnd, int width)
{
    const int r = p.radius;
    const __m256 J = _mm256_set1_ps(p.outer), G = _mm256_set1_ps(p.innerOnly);
    RowPointers rp;
    // Each batch finishes all its lanes before the next begins, because the next batch reads the
    // sums this one leaves. Batches hold at most kBoxRows rows, and the last may be shorter.
    for (int j0 = rowBegin; j0 < rowEnd; j0 += kBoxRows) {
        const int rows = rowEnd - j0 < kBoxRows ? rowEnd - j0 : kBoxRows;
        gatherBoxRows(in, out, r, j0, rows, width, rp);
        // These are the a and d rows of row j0 - 1, which seed the carried values. With r 2 and j0
        // 64 they are rows 65 and 61.
        const float* c0 = in.row(j0 + r - 1);
        const float* b0 = in.row(j0 - r - 1);
        int l = 0;
        for (; l + 32 <= width; l += 32)
            thirtyTwoLanes(rp, c0, b0, sums, rows, l, J, G);
        for (; l + 8 <= width; l += 8)
            eightLanes(rp, c0, b0, sums, rows, l, J, G);
        // The width is a multiple of 4, so after the steps of 8 either nothing or exactly four
        // lanes remain. A width of 44 runs as 32 + 8 + 4. All elements of J and G are equal, so
        // their low halves serve here.
        if (l < width)
            fourLanes(rp, c0, b0, sums, rows, l, _mm256_castps256_ps128(J), _mm256_castps256_ps128(G));
    }
}

// Four transposed rows of four lanes at o (lane t's column at o + t * os).
ORVEX_AVX inline void storeTransposed(__m128 v0, __m128 v1, __m128 v2, __m128 v3, float* o, size_t os)
{
    // Before the transpose each register is one row of four lanes; after it each is one lane over
    // four rows, ready to be stored as a contiguous piece of its column.
    _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
    _mm_storeu_ps(o, v0);
    _mm_storeu_ps(o + os, v1);
    _mm_storeu_ps(o + 2 * os, v2);
    _mm_storeu_ps(o + 3 * os, v3);
}

// Groups of four rows, eight lanes at a time, become the lanes' columns through two 4 x 4
// transposes; four lanes left over and the rows left over at the end as in the four-lane pass.
ORVEX_AVX void transposedPass(const LineRing& in, const LineRing& out, float* sums, const BoxParams& p,
                              int rowBegin, int rowEnd, int width)
{
    const int r = p.radius;
    const __m256 J = _mm256_set1_ps(p.outer), G = _mm256_set1_ps(p.innerOnly);
    const __m128 J4 = _mm256_castps256_ps128(J), G4 = _mm256_castps256_ps128(G);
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
        // Points at row j's place in lane 0's column. It moves on by eight columns with each group
        // of eight lanes, so it stays in step with l.
        float* o = out.base + size_t(j - out.firstRow);
        int l = 0;
        for (; l + 8 <= width; l += 8, o += 8 * os) {
            const __m256 x0 = _mm256_loadu_ps(a0 + l), x1 = _mm256_loadu_ps(a1 + l);
            const __m256 x2 = _mm256_loadu_ps(a2 + l), x3 = _mm256_loadu_ps(a3 + l);
            const __m256 y0 = _mm256_loadu_ps(d0 + l), y1 = _mm256_loadu_ps(d1 + l);
            const __m256 y2 = _mm256_loadu_ps(d2 + l), y3 = _mm256_loadu_ps(d3 + l);
            const __m256 v0 = advance8(_mm256_loadu_ps(sums + l), x0, _mm256_loadu_ps(b0 + l),
                                       _mm256_loadu_ps(c0 + l), y0, J, G);
            // The sums chain from row to row: v1 starts from v0 and takes x0 as its c and y0 as
            // its b, the a and d of the row above. Only the first row of the group has to load c0
            // and b0.
            const __m256 v1 = advance8(v0, x1, y0, x0, y1, J, G);
            const __m256 v2 = advance8(v1, x2, y1, x1, y2, J, G);
            const __m256 v3 = advance8(v2, x3, y2, x2, y3, J, G);
            // v3 is the sum at row j + 3, from which the next group of rows continues.
            _mm256_storeu_ps(sums + l, v3);
            storeTransposed(_mm256_castps256_ps128(v0), _mm256_castps256_ps128(v1), _mm256_castps256_ps128(v2),
                            _mm256_castps256_ps128(v3), o, os);
            // The upper halves hold lanes l + 4 to l + 7, so their columns start four strides
            // further on.
            storeTransposed(_mm256_extractf128_ps(v0, 1), _mm256_extractf128_ps(v1, 1),
                            _mm256_extractf128_ps(v2, 1), _mm256_extractf128_ps(v3, 1), o + 4 * os, os);
        }
        // At most one group of four lanes is left, and o already points at its first column.
        if (l < width) {
            const __m128 x0 = _mm_loadu_ps(a0 + l), x1 = _mm_loadu_ps(a1 + l);
            const __m128 x2 = _mm_loadu_ps(a2 + l), x3 = _mm_loadu_ps(a3 + l);
            const __m128 y0 = _mm_loadu_ps(d0 + l), y1 = _mm_loadu_ps(d1 + l);
            const __m128 y2 = _mm_loadu_ps(d2 + l), y3 = _mm_loadu_ps(d3 + l);
            const __m128 v0 =
                advance4(_mm_loadu_ps(sums + l), x0, _mm_loadu_ps(b0 + l), _mm_loadu_ps(c0 + l), y0, J4, G4);
            const __m128 v1 = advance4(v0, x1, y0, x0, y1, J4, G4);
            const __m128 v2 = advance4(v1, x2, y1, x1, y2, J4, G4);
            const __m128 v3 = advance4(v2, x3, y2, x2, y3, J4, G4);
            _mm_storeu_ps(sums + l, v3);
            storeTransposed(v0, v1, v2, v3, o, os);
        }
    }
    // At most three rows are left, too few for a transpose. Each is advanced four lanes at a time
    // from the sums of the row before, and its values are then scattered, one to each lane's
    // column.
    for (; j < rowEnd; ++j) {
        const float* a = in.row(j + r);
        const float* b = in.row(j - r - 1);
        const float* c = in.row(j + r - 1);
        const float* d = in.row(j - r);
        for (int l = 0; l < width; l += 4) {
            const __m128 s = advance4(_mm_loadu_ps(sums + l), _mm_loadu_ps(a + l), _mm_loadu_ps(b + l),
                                      _mm_loadu_ps(c + l), _mm_loadu_ps(d + l), J4, G4);
            _mm_storeu_ps(sums + l, s);
            alignas(16) float v[4];
            _mm_store_ps(v, s);
            for (int t = 0; t < 4; ++t)
                out.base[size_t(l + t) * os + size_t(j - out.firstRow)] = v[t];
        }
    }
}

} // namespace

void boxBlurPass8(const LineRing& in, const LineRing& out, float* sums, const BoxParams& p, int rowBegin,
                  int rowEnd, int lanes, bool transposed)
{
    // Rounds up to a multiple of 4: 42 lanes become 44. The sums, the input rows and the output
    // are accessed up to this width, so they need room for the extra lanes.
    const int width = (lanes + 3) & ~3;
    if (transposed)
        transposedPass(in, out, sums, p, rowBegin, rowEnd, width);
    else
        linesPass(in, out, sums, p, rowBegin, rowEnd, width);
}

} // namespace DataStorage
} // namespace Orvex
