/*
 * Shrinks a sample buffer in place by averaging blocks of bx by by samples, where blocks at the
 * right and bottom edge may be smaller and are averaged over the samples they really hold. The
 * four public functions are thin fronts for two cores: a plain mean, and a mean weighted by a
 * separate alpha plane. The fronts differ in the output row length, either the input's width or
 * the packed reduced width. Scratch vectors come from the caller, grow on demand and never shrink,
 * so they can be reused between calls. Unusable arguments leave the buffer unchanged.
 */
#include "algorithms/resampling/detail/BlockReduce.h"

#include "algorithms/resampling/detail/BlockColumns.h"
#include "simd/SimdLevel.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <limits>

namespace Orvex {
namespace DataStorage {

namespace {

// The alpha value that counts as weight 1: 255 for 8 bits, 65535 for 16 bits, 1.0 for float.
template <typename T>
constexpr float alphaDivisor()
{
    return std::is_floating_point<T>::value ? 1.0f : float(std::numeric_limits<T>::max());
}

// Rounds halves up for integer types, so 127.5 is stored as 128. The plain mean in blockMean
// truncates instead, so the two reductions can differ by one on the same data.
template <typename T>
T storeAverage(float v)
{
    if constexpr (std::is_floating_point<T>::value) {
        return v;
    } else {
        // Weighted means of in-range samples stay in range; the clamp only guards float error.
        const float r = std::trunc(v + 0.5f);
        return r <= 0.f ? T(0) : r >= float(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() : T(r);
    }
}

// Must pass before any block count is computed, since those divide by bx and by.
bool usable(int bx, int by, int w, int h, int c)
{
    return bx >= 1 && by >= 1 && w > 0 && h > 0 && c >= 1;
}

// Truncating division of block sums by a block's sample count. Integer sums of in-range samples
// (at most max * n) are divided by a multiply and shift, exact while max * n * n < 2^40; larger
// blocks divide.
template <typename T>
struct BlockDivider
{
    uint64_t n = 0, magic = 0;
    bool exact = false;

    void set(uint64_t count)
    {
        // Neighbouring blocks mostly have the same size, so the multiplier is recomputed only when
        // the count changes, as at a clipped edge block.
        if (count == n)
            return;
        n = count;
        // Rounding the multiplier up adds less than sum to the product, and sum is at most max *
        // n. The quotient stays right while that excess is below 2^40 / n, which is this bound.
        // For 16-bit samples it holds up to n = 4096, a 64 x 64 block.
        const double bound = double(std::numeric_limits<T>::max()) * double(count) * double(count);
        exact = bound < 1099511627776.0; // 2^40
        // The ceiling of 2^40 / count. For count = 6 it is 183251937963; a sum of 1530 times that,
        // shifted right by 40, gives 255. The product stays below 2^57, so 64 bits suffice.
        magic = exact ? ((uint64_t(1) << 40) + count - 1) / count : 0;
    }
    uint64_t operator()(uint64_t sum) const { return exact ? (sum * magic) >> 40 : sum / n; }
};

template <typename T>
T blockMean(BlockSum<T> sum, BlockSum<T> n, BlockDivider<T>& divide)
{
    if constexpr (std::is_floating_point<T>::value) {
        return T(sum / n);
    } else {
        divide.set(n);
        return T(divide(sum));
    }
}

// Float means are divided directly in blockMean; this empty form only lets reducePlain declare a
// divider for every T.
template <>
struct BlockDivider<float>
{
};

// Adds every sample into its block's sum; C is the channel count when fixed (0: cs).
template <typename T, size_t C>
void sumBlocks(int bx, int by, int w, int h, int W, const T* buffer, BlockSum<T>* scratch, size_t cs)
{
    // A fixed C makes the inner loop length a compile-time constant.
    const size_t n = C ? C : cs;
    const size_t stride = size_t(w) * n;
    for (int y = 0; y < h; ++y) {
        const T* row = buffer + size_t(y) * stride;
        BlockSum<T>* acc = scratch + size_t(y / by) * size_t(W) * n;
        for (int i = 0; i < W; ++i) {
            // Clips the last block to the row: w = 10 and bx = 4 give the blocks 0-3, 4-7 and 8-9.
            const int x1 = std::min(w, (i + 1) * bx);
            BlockSum<T>* a = acc + size_t(i) * n;
            for (int x = i * bx; x < x1; ++x) {
                const T* p = row + size_t(x) * n;
                for (size_t k = 0; k < n; ++k)
                    a[k] += BlockSum<T>(p[k]);
            }
        }
    }
}

// One integer channel whose block sums fit 32 bits, streamed a row of blocks at a time: the rows
// of a block are added column by column (contiguous, vectorised), then each block's columns. Row
// j of the result lies where input rows up to j * by were, all read by then, so this works in
// place too.
template <typename T>
void reduceSingleRows(int bx, int by, int w, int h, int W, int H, T* buffer, int rowOut)
{
    // One buffer per thread, kept between calls, so concurrent callers do not share column sums.
    thread_local std::vector<uint32_t> columns;
    const auto addColumns = simdLevel() >= 1 ? Detail::addColumnsSSE2 : Detail::addColumnsScalar;
    columns.resize(size_t(w));
    BlockDivider<T> divide;
    for (int j = 0; j < H; ++j) {
        const int y0 = j * by, y1 = std::min(h, y0 + by);
        uint32_t* col = columns.data();
        std::fill(col, col + w, 0u);
        for (int y = y0; y < y1; ++y) {
            const T* row = buffer + size_t(y) * size_t(w);
            if constexpr (std::is_same<T, uint8_t>::value) {
                addColumns(col, row, w);
            } else {
                for (int x = 0; x < w; ++x)
                    col[x] += row[x];
            }
        }
        T* out = buffer + size_t(j) * size_t(rowOut);
        const uint64_t rows = uint64_t(y1 - y0);
        for (int i = 0; i < W; ++i) {
            const int x0 = i * bx, x1 = std::min(w, x0 + bx);
            uint32_t sum = 0;
            for (int x = x0; x < x1; ++x)
                sum += col[x];
            // The count of the samples actually summed, which is smaller than bx * by in clipped
            // blocks.
            divide.set(rows * uint64_t(x1 - x0));
            out[i] = T(divide(sum));
        }
    }
}

// The reductions of both layouts: rowOut is the output row length in pixels (w keeps the input's
// rows, W packs them). All channels are summed in one pass over the buffer before any block is
// written, and a reduced pixel lands on elements already read, so the work is in place.
template <typename T>
void reducePlain(int bx, int by, int w, int h, T* buffer, std::vector<BlockSum<T>>& scratch, int c, int rowOut)
{
    if (!usable(bx, by, w, h, c) || !buffer)
        return;
    const int W = (w + bx - 1) / bx, H = (h + by - 1) / by;
    if constexpr (!std::is_floating_point<T>::value) {
        // Tests that a full block of maximum samples fits a 32-bit sum, in double so that the test
        // cannot overflow. 16-bit samples pass with 256 x 256 blocks (4294901760) and fail with
        // 257 x 256.
        if (c == 1 && double(std::numeric_limits<T>::max()) * double(bx) * double(by) < 4294967295.0) {
            reduceSingleRows<T>(bx, by, w, h, W, H, buffer, rowOut);
            return;
        }
    }
    const size_t strideOut = size_t(rowOut) * size_t(c);
    const size_t cs = size_t(c);
    const size_t sums = size_t(W) * size_t(H) * cs;
    if (scratch.size() < sums)
        scratch.resize(sums);
    // Only the part used now is cleared; a larger scratch from an earlier call keeps stale values
    // beyond it.
    std::fill(scratch.begin(), scratch.begin() + std::ptrdiff_t(sums), BlockSum<T>(0));
    switch (c) {
    case 1:
        sumBlocks<T, 1>(bx, by, w, h, W, buffer, scratch.data(), 1);
        break;
    case 3:
        sumBlocks<T, 3>(bx, by, w, h, W, buffer, scratch.data(), 3);
        break;
    case 4:
        sumBlocks<T, 4>(bx, by, w, h, W, buffer, scratch.data(), 4);
        break;
    default:
        sumBlocks<T, 0>(bx, by, w, h, W, buffer, scratch.data(), cs);
        break;
    }
    BlockDivider<T> divide;
    for (int j = 0; j < H; ++j) {
        const int rows = std::min(h, (j + 1) * by) - j * by;
        for (int i = 0; i < W; ++i) {
            const int cols = std::min(w, (i + 1) * bx) - i * bx;
            const BlockSum<T> n = BlockSum<T>(rows) * BlockSum<T>(cols);
            const BlockSum<T>* a = scratch.data() + (size_t(j) * size_t(W) + size_t(i)) * cs;
            T* out = buffer + size_t(j) * strideOut + size_t(i) * cs;
            for (size_t k = 0; k < cs; ++k)
                out[k] = blockMean<T>(a[k], n, divide);
        }
    }
}

// Each result is sum(sample * alpha) / sum(alpha). Two 8-bit samples 200 and 100 with alphas 255
// and 0 give 200, where a plain mean gives 150. alpha holds one value per pixel in rows of w,
// whatever c is.
template <typename T>
void reduceWeighted(int bx, int by, int w, int h, T* buffer, std::vector<float>& sums, const T* alpha,
                    std::vector<float>& weights, int c, int rowOut)
{
    if (!usable(bx, by, w, h, c) || !buffer || !alpha)
        return;
    const int W = (w + bx - 1) / bx, H = (h + by - 1) / by;
    const size_t stride = size_t(w) * size_t(c);
    const size_t strideOut = size_t(rowOut) * size_t(c);
    const size_t blocks = size_t(W) * size_t(H);
    if (sums.size() < blocks)
        sums.resize(blocks);
    if (weights.size() < blocks)
        weights.resize(blocks);
    const float divisor = alphaDivisor<T>();
    // One channel per pass keeps this in place: strideOut is a multiple of c, so writing channel k
    // touches only elements of channel k, which are already summed. alpha is read again in each
    // pass and must not overlap elements written by an earlier one.
    for (int k = 0; k < c; ++k) {
        std::fill(sums.begin(), sums.begin() + std::ptrdiff_t(blocks), 0.f);
        std::fill(weights.begin(), weights.begin() + std::ptrdiff_t(blocks), 0.f);
        for (int y = 0; y < h; ++y) {
            const T* row = buffer + size_t(y) * stride + size_t(k);
            const T* arow = alpha + size_t(y) * size_t(w);
            float* s = sums.data() + size_t(y / by) * size_t(W);
            float* wt = weights.data() + size_t(y / by) * size_t(W);
            for (int i = 0; i < W; ++i) {
                const int x1 = std::min(w, (i + 1) * bx);
                for (int x = i * bx; x < x1; ++x) {
                    const float a = float(arow[x]) / divisor;
                    s[i] += float(row[size_t(x) * size_t(c)]) * a;
                    wt[i] += a;
                }
            }
        }
        for (int j = 0; j < H; ++j) {
            for (int i = 0; i < W; ++i) {
                const size_t b = size_t(j) * size_t(W) + size_t(i);
                // A block that is practically transparent is divided by 1 instead of a near-zero
                // weight, so a fully transparent block of finite samples becomes 0.
                const float wsum = weights[b] < 1e-5f ? 1.f : weights[b];
                buffer[size_t(j) * strideOut + size_t(i) * size_t(c) + size_t(k)] = storeAverage<T>(sums[b] / wsum);
            }
        }
    }
}

} // namespace

// Passing w as the output row length keeps the input's row spacing: reduced pixel (i, j) lies at
// pixel j * w + i, and elements that no reduced pixel lands on keep their old values.
template <typename T>
void reduceBlocksInterleaved(int bx, int by, int w, int h, T* buffer, std::vector<BlockSum<T>>& scratch, int c)
{
    reducePlain(bx, by, w, h, buffer, scratch, c, w);
}

template <typename T>
void reduceBlocksInterleavedAlphaWeighted(int bx, int by, int w, int h, T* buffer, std::vector<float>& sums,
                                          const T* alpha, std::vector<float>& weights, int c)
{
    reduceWeighted(bx, by, w, h, buffer, sums, alpha, weights, c, w);
}

// The packed width is computed before usable() has run, so a bx below 1 is caught here to avoid
// dividing by zero.
template <typename T>
void reduceBlocks(int bx, int by, int w, int h, T* buffer, std::vector<BlockSum<T>>& sums)
{
    reducePlain(bx, by, w, h, buffer, sums, 1, bx >= 1 ? (w + bx - 1) / bx : w);
}

template <typename T>
void reduceBlocksAlphaWeighted(int bx, int by, int w, int h, T* buffer, std::vector<float>& sums, const T* alpha,
                               std::vector<float>& weights)
{
    reduceWeighted(bx, by, w, h, buffer, sums, alpha, weights, 1, bx >= 1 ? (w + bx - 1) / bx : w);
}

#define ORVEX_REDUCE_INSTANCE(T)                                                                                       \
    template void reduceBlocksInterleaved<T>(int, int, int, int, T*, std::vector<BlockSum<T>>&, int);                  \
    template void reduceBlocksInterleavedAlphaWeighted<T>(int, int, int, int, T*, std::vector<float>&, const T*,       \
                                                          std::vector<float>&, int);                                   \
    template void reduceBlocks<T>(int, int, int, int, T*, std::vector<BlockSum<T>>&);                                  \
    template void reduceBlocksAlphaWeighted<T>(int, int, int, int, T*, std::vector<float>&, const T*,                  \
                                               std::vector<float>&);
ORVEX_REDUCE_INSTANCE(uint8_t)
ORVEX_REDUCE_INSTANCE(uint16_t)
ORVEX_REDUCE_INSTANCE(float)
#undef ORVEX_REDUCE_INSTANCE

} // namespace DataStorage
} // namespace Orvex
