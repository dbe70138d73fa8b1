/*
 * Runs the box filter down a block one row at a time, updating one running sum per lane instead of
 * adding up the whole window. boxBlurInit must fill the sums before the first pass call, and each
 * later call has to start at the row where the last one ended. The row gathering here serves the
 * vector passes, and selectBoxBlurPass chooses among the three forms.
 */
#include "algorithms/blur/BoxBlurPass.h"
#include "algorithms/blur/detail/BoxBlurRows.h"

#include "foundation/CpuFeatures.h"
#include "simd/SimdLevel.h"

#include <xmmintrin.h>

namespace Orvex {
namespace DataStorage {

void boxBlurInit(const LineRing& in, float* sums, const BoxParams& p, int k, int lanes)
{
    const int r = p.radius;
    // This is the window of row k - 1. Its r inner taps and one outer tap before row k all read
    // row k's value, hence r * I + J; the loop adds rows k to k + r - 2 and xr is the far outer
    // tap.
    const float coefficient = float(r) * p.inner + p.outer;
    const float* xk = in.row(k);
    const float* xr = in.row(k + r - 1);
    for (int l = 0; l < lanes; ++l) {
        float acc = 0.0f;
        for (int i = 0; i <= r - 2; ++i)
            acc += in.row(k + i)[l];
        sums[l] = coefficient * xk[l] + p.inner * acc + p.outer * xr[l];
    }
}

void boxBlurPass(const LineRing& in, const LineRing& out, float* sums, const BoxParams& p, int rowBegin, int rowEnd,
                 int lanes, bool transposed)
{
    const int r = p.radius;
    const float J = p.outer, G = p.innerOnly;
    for (int j = rowBegin; j < rowEnd; ++j) {
        const float* a = in.row(j + r);
        const float* b = in.row(j - r - 1);
        const float* c = in.row(j + r - 1);
        const float* d = in.row(j - r);
        if (transposed) {
            for (int l = 0; l < lanes; ++l) {
                // Moving down one row, the outer box gains a and drops b, the inner box gains c
                // and drops d. With r 2 and j 10 these are rows 12, 7, 11 and 8.
                sums[l] += J * (a[l] - b[l]) + G * (c[l] - d[l]);
                out.base[size_t(l) * size_t(out.stride) + size_t(j - out.firstRow)] = sums[l];
            }
        } else {
            float* o = out.row(j);
            for (int l = 0; l < lanes; ++l) {
                sums[l] += J * (a[l] - b[l]) + G * (c[l] - d[l]);
                o[l] = sums[l];
            }
        }
    }
}

void gatherBoxRows(const LineRing& in, const LineRing& out, int r, int j0, int rows, int width, BoxRowPointers& p)
{
    // Only a and d are gathered: the callers carry c and b over from the row before.
    for (int k = 0; k < rows; ++k) {
        p.a[k] = in.row(j0 + k + r);
        p.d[k] = in.row(j0 + k - r);
        p.o[k] = out.row(j0 + k);
    }
    if (!in.tiles)
        return;
    // Prefetches the a rows of the next batch, one 64-byte step at a time, clamped to the last
    // valid row.
    for (int k = 0; k < rows; ++k) {
        // Tiles deep inside a uniform run are not there.
        const int i = std::min(std::max(j0 + k + r + kBoxRows, 0), in.validRows - 1);
        if (const float* tile = in.tiles[i >> 6]) {
            const char* next = reinterpret_cast<const char*>(tile + size_t(i & 63) * size_t(in.stride));
            for (int b = 0; b < width * int(sizeof(float)); b += 64)
                _mm_prefetch(next + b, _MM_HINT_T0);
        }
    }
}

void transposeLines(const LineRing& in, const LineRing& out, int rowBegin, int rowEnd, int lanes)
{
    for (int j = rowBegin; j < rowEnd; ++j) {
        const float* s = in.row(j);
        for (int l = 0; l < lanes; ++l)
            out.base[size_t(l) * size_t(out.stride) + size_t(j - out.firstRow)] = s[l];
    }
}

bool hasSSE() { return simdLevel() >= 1; }

BoxBlurPassFn selectBoxBlurPass()
{
    // A capability level below 1 gives the scalar pass even where the processor has AVX.
    if (!hasSSE())
        return boxBlurPass;
    return cpuHasAVX() ? boxBlurPass8 : boxBlurPass4;
}

} // namespace DataStorage
} // namespace Orvex
