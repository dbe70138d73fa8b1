#pragma once
// Splits a block of interleaved 8-bit pixels of four bytes (such as a QImage's BGRA) into up to four
// 8-bit planes in one pass over the pixels. dst[k] receives byte k of every pixel; a null dst[k]
// skips that byte. Each plane row is width bytes at dstStride from the next; source rows are
// width * 4 bytes at srcStride. splitPixels8x4 takes the SSE2 form when simdLevel() allows it,
// splitPixels8x4Portable is its portable twin; both write the same bytes.

#include <cstddef>
#include <cstdint>

namespace Orvex {
namespace DataStorage {

void splitPixels8x4(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src, std::ptrdiff_t srcStride,
                    int width, int rows);
void splitPixels8x4Portable(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src,
                            std::ptrdiff_t srcStride, int width, int rows);

}  // namespace DataStorage
}  // namespace Orvex
