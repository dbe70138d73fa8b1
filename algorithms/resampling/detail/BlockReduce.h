#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

// Block averages of an interleaved pixel buffer, done in place before a strong reduction so that
// the interpolation afterwards sees one sample per block.
//
// The buffer holds w x h pixels of c interleaved samples (row length w pixels). After the call its
// first ceil(h / by) rows hold ceil(w / bx) reduced pixels each, still with row length w: reduced
// pixel (i, j), sample k, is element (j * w + i) * c + k. Blocks cut by the right or bottom edge are
// averaged over the samples they hold.
//
// Sample types: uint8_t, uint16_t and float. Integer sums are exact (64-bit accumulators, so any
// block size works) and divided with truncation; float sums are float. The scratch vectors grow as
// needed and can be reused between calls. Pure functions of their arguments; any thread.
// Non-positive sizes, block sizes below 1 or a channel count below 1 leave the buffer alone.

namespace Orvex {
namespace DataStorage {

template <typename T>
using BlockSum = std::conditional_t<std::is_floating_point<T>::value, float, uint64_t>;

template <typename T>
void reduceBlocksInterleaved(int bx, int by, int w, int h, T* buffer, std::vector<BlockSum<T>>& scratch, int c);

// The same, each colour sample weighted by the pixel's transparency (alpha / max, the sample itself
// for float). A block whose weights sum below 1e-5 keeps its plain sum. Integer results are rounded
// half away from zero. The transparency buffer (one sample per pixel, row length w) is read, not
// changed.
template <typename T>
void reduceBlocksInterleavedAlphaWeighted(int bx, int by, int w, int h, T* buffer, std::vector<float>& sums,
                                          const T* alpha, std::vector<float>& weights, int c);

// The single-channel forms with packed output: after the call the buffer's first
// ceil(w / bx) * ceil(h / by) elements hold the reduced image, rows ceil(w / bx) long; the rest of
// the buffer is left as it was. The same averages as the interleaved forms with c = 1.
template <typename T>
void reduceBlocks(int bx, int by, int w, int h, T* buffer, std::vector<BlockSum<T>>& sums);
template <typename T>
void reduceBlocksAlphaWeighted(int bx, int by, int w, int h, T* buffer, std::vector<float>& sums, const T* alpha,
                               std::vector<float>& weights);

} // namespace DataStorage
} // namespace Orvex
