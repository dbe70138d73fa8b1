#pragma once
// Fills raw memory with copies of one element of any size: tile fills, uniform tiles, buffer
// preparation.
//
// `value` points at one element of `size` bytes; a null value fills zeros. Sizes 1, 2, 4 and 8
// are stored as bytes or words, other sizes by copying the element. Non-positive sizes, counts,
// widths or rows fill nothing. The memory is the caller's; no state, any thread.

#include <cstddef>

namespace Orvex::DataStorage {

// count elements back to back.
void fillElementsRun(void* dst, const void* value, int size, std::ptrdiff_t count);

// rows of width contiguous elements, rows `stride` bytes apart (one run when stride = size·width).
void fillElements(void* dst, const void* value, int size, int width, int rows, std::ptrdiff_t stride);

// rows of width elements `step` bytes apart, rows `stride` bytes apart (one channel of an
// interleaved buffer).
void fillElementsStrided(void* dst, const void* value, int size, int width, int rows, std::ptrdiff_t step,
                         std::ptrdiff_t stride);

} // namespace Orvex::DataStorage
