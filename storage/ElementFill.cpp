/*
 * Writes one element over a run, over rows, or over rows of spaced elements, and hands the work to
 * the simpler form where memory is contiguous. A strided fill whose step equals the size becomes a
 * row fill, and rows without gaps become one run. The run picks memset, word stores or block
 * copies by element size. Bytes in gaps between elements or rows are not written.
 */
#include "storage/ElementFill.h"

#include <cstdint>
#include <cstring>

namespace Orvex::DataStorage {

namespace {

template <typename W> void fillWords(unsigned char* dst, const void* value, std::ptrdiff_t count)
{
    // Read through memcpy, so neither value nor dst has to be aligned for W.
    W w;
    std::memcpy(&w, value, sizeof(W));
    for (std::ptrdiff_t i = 0; i < count; ++i)
        std::memcpy(dst + i * std::ptrdiff_t(sizeof(W)), &w, sizeof(W));
}

// A user-sized element: write it once, then double the filled prefix.
void fillByCopies(unsigned char* dst, const void* value, std::size_t size, std::ptrdiff_t count)
{
    const std::size_t total = size * std::size_t(count);
    std::memcpy(dst, value, size);
    std::size_t filled = size;
    // Each pass copies at most the filled prefix, so source and target never overlap and the
    // length stays a multiple of size. For size 3 and count 5, filled goes 3, 6, 12, then a pass
    // cut to 3 bytes ends at 15.
    while (filled < total) {
        const std::size_t n = filled < total - filled ? filled : total - filled;
        std::memcpy(dst + filled, dst, n);
        filled += n;
    }
}

template <typename W>
void fillWordsStrided(unsigned char* dst, const void* value, int width, int rows, std::ptrdiff_t step,
                      std::ptrdiff_t stride)
{
    W w;
    std::memcpy(&w, value, sizeof(W));
    for (int r = 0; r < rows; ++r) {
        unsigned char* row = dst + r * stride;
        for (int i = 0; i < width; ++i)
            std::memcpy(row + i * step, &w, sizeof(W));
    }
}

} // namespace

void fillElementsRun(void* dst, const void* value, int size, std::ptrdiff_t count)
{
    // Also keeps a negative count from becoming a huge size_t below.
    if (size <= 0 || count <= 0)
        return;
    auto* d = static_cast<unsigned char*>(dst);
    if (value == nullptr) {
        std::memset(d, 0, std::size_t(size) * std::size_t(count));
        return;
    }
    switch (size) {
    case 1: std::memset(d, *static_cast<const unsigned char*>(value), std::size_t(count)); return;
    case 2: fillWords<uint16_t>(d, value, count); return;
    case 4: fillWords<uint32_t>(d, value, count); return;
    case 8: fillWords<uint64_t>(d, value, count); return;
    default: fillByCopies(d, value, std::size_t(size), count); return;
    }
}

void fillElements(void* dst, const void* value, int size, int width, int rows, std::ptrdiff_t stride)
{
    if (size <= 0 || width <= 0 || rows <= 0)
        return;
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(size) * width;
    // Width 64, size 4 and stride 256 make one run; at width 10 each row writes 40 bytes and skips
    // 216.
    if (stride == rowBytes) {
        fillElementsRun(dst, value, size, std::ptrdiff_t(width) * rows);
        return;
    }
    auto* d = static_cast<unsigned char*>(dst);
    for (int r = 0; r < rows; ++r)
        fillElementsRun(d + r * stride, value, size, width);
}

void fillElementsStrided(void* dst, const void* value, int size, int width, int rows, std::ptrdiff_t step,
                         std::ptrdiff_t stride)
{
    if (step == size) {
        fillElements(dst, value, size, width, rows, stride);
        return;
    }
    if (size <= 0 || width <= 0 || rows <= 0)
        return;
    auto* d = static_cast<unsigned char*>(dst);
    // Must precede the switch, since the word fills read through value.
    if (value == nullptr) {
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < width; ++i)
                std::memset(d + r * stride + i * step, 0, std::size_t(size));
        return;
    }
    switch (size) {
    case 1: fillWordsStrided<uint8_t>(d, value, width, rows, step, stride); return;
    case 2: fillWordsStrided<uint16_t>(d, value, width, rows, step, stride); return;
    case 4: fillWordsStrided<uint32_t>(d, value, width, rows, step, stride); return;
    case 8: fillWordsStrided<uint64_t>(d, value, width, rows, step, stride); return;
    default: break;
    }
    // Doubling a prefix would overwrite the gaps, so each element is copied singly.
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < width; ++i)
            std::memcpy(d + r * stride + i * step, value, std::size_t(size));
}

} // namespace Orvex::DataStorage
