#pragma once
// Splits a block of interleaved 8-bit pixels of four bytes (such as a QImage's BGRA) into up to four
// planes in one pass over the pixels. dst[k] receives byte k of every pixel; a null dst[k] skips
// that byte. Plane rows are dstStride bytes apart; source rows are width * 4 bytes at srcStride.
// splitPixels8x4 writes the bytes as they are, splitPixels8x4To16 writes each as a 16-bit sample
// of byte * 257 (the 8 to 16-bit conversion), in native byte order, at any alignment. Each takes
// the SSE2 form when simdLevel() allows it; the Portable twins write the same bytes.
//
// uniformBytes8x4 says which bytes are the same in every pixel of such a block: bit k for byte k
// (0 for an empty block), stopping at the first row after which no byte can be; SSE2 form and
// Portable twin as above.

#include <cstddef>
#include <cstdint>

namespace Orvex {
namespace DataStorage {

void splitPixels8x4(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src, std::ptrdiff_t srcStride,
                    int width, int rows);
void splitPixels8x4Portable(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src,
                            std::ptrdiff_t srcStride, int width, int rows);
void splitPixels8x4To16(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src,
                        std::ptrdiff_t srcStride, int width, int rows);
void splitPixels8x4To16Portable(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src,
                                std::ptrdiff_t srcStride, int width, int rows);

unsigned uniformBytes8x4(const uint8_t* src, std::ptrdiff_t srcStride, int width, int rows);
unsigned uniformBytes8x4Portable(const uint8_t* src, std::ptrdiff_t srcStride, int width, int rows);

}  // namespace DataStorage
}  // namespace Orvex
