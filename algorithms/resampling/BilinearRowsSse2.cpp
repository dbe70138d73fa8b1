// The fast-path rows of the bilinear plane transform (BilinearRows.h): the portable form and the
// SSE2 form for 8-bit samples, which interpolates the interleaved channels of one pixel in one
// register with the same single-precision operations in the same order.

#include "algorithms/resampling/detail/BilinearRows.h"
#include "algorithms/resampling/detail/BilinearRowsSse2.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

namespace Orvex {
namespace DataStorage {
namespace Detail {

template <typename T>
void bilinearRowScalar(const BilinearRow<T>& r)
{
    const size_t n = size_t(r.n);
    const size_t below = r.stride * n;
    double px = r.x, py = r.y;
    for (int k = 0; k < r.count; ++k, px += r.dx, py += r.dy) {
        size_t at;
        float fx, fy;
        fastCell(r, px, py, at, fx, fy);
        const float w00 = (1.f - fx) * (1.f - fy), w10 = fx * (1.f - fy), w01 = (1.f - fx) * fy, w11 = fx * fy;
        const T* p = r.colour + at * n;
        for (size_t c = 0; c < n; ++c) {
            const float v =
                w00 * float(p[c]) + w10 * float(p[n + c]) + w01 * float(p[below + c]) + w11 * float(p[below + n + c]);
            r.out[c][k] = toSample<T>(v, false);
        }
    }
}

template void bilinearRowScalar<uint8_t>(const BilinearRow<uint8_t>&);
template void bilinearRowScalar<uint16_t>(const BilinearRow<uint16_t>&);
template void bilinearRowScalar<float>(const BilinearRow<float>&);

namespace {

using namespace BilinearSse2;

// Pixels of N bytes in the buffer, C channels out (C < N: padded pixels). Four pixels at a time,
// in chunks: each channel of four pixels in one register, one 4-byte store per channel.
template <int N, int C>
void rowSSE2(const BilinearRow<uint8_t>& r)
{
    RowWalk<N> walk(r);
    uint8_t* const out[4] = {r.out[0], r.out[1], r.out[2], C == 4 ? r.out[3] : nullptr};
    const int count = r.count;
    const uint8_t* cells[kRowChunk];
    __m128 weights[kRowChunk];
    int k = 0;
    while (k + 4 <= count) {
        const int end = k + std::min(kRowChunk, (count - k) & ~3);
        for (int g = 0; g < end - k; g += 4)
            walk.next4(cells + g, weights + g);
        for (int g = 0; k < end; g += 4, k += 4)
            walk.template store4<C>(cells + g, weights + g, out, k);
    }
    walk.template tail<C>(r, k, out);
}

} // namespace

void bilinearRowSSE2(const BilinearRow<uint8_t>& r)
{
    if (r.n == 4)
        rowSSE2<4, 4>(r);
    else if (r.pixel == 4)
        rowSSE2<4, 3>(r);
    else
        rowSSE2<3, 3>(r);
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
