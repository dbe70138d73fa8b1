/*
 * Both directions share one walk over the format, which pairs each named entry with its cursor and
 * works out the two start addresses. The walk then calls gather (tile to buffer) or scatter
 * (buffer to tile) with a word type as wide as the sample. Samples are contiguous on the tile side
 * and one pixel size apart on the buffer side. Cursors are only asked for their data pointer;
 * committing them is left to the caller.
 */
#include "storage/InterleaveRow.h"

#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

// Elements are moved as raw words; memcpy keeps unaligned interleaved offsets well defined.
template <typename T>
void gather(uint8_t* dst, const uint8_t* src, int step, int count)
{
    // Tile samples are read directly as T, so src must be aligned for T; only the buffer side may
    // be unaligned.
    const T* s = reinterpret_cast<const T*>(src);
    int k = 0;
    // Four samples per round, the rest singly: a count of 10 takes two rounds and two single
    // steps.
    for (; k + 4 <= count; k += 4) {
        T a = s[k], b = s[k + 1], c = s[k + 2], d = s[k + 3];
        std::memcpy(dst, &a, sizeof(T));
        std::memcpy(dst + step, &b, sizeof(T));
        std::memcpy(dst + 2 * step, &c, sizeof(T));
        std::memcpy(dst + 3 * step, &d, sizeof(T));
        dst += 4 * step;
    }
    for (; k < count; ++k, dst += step)
        std::memcpy(dst, &s[k], sizeof(T));
}

template <typename T>
void scatter(uint8_t* dst, const uint8_t* src, int step, int count)
{
    T* d = reinterpret_cast<T*>(dst);
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        T a, b, c, e;
        std::memcpy(&a, src, sizeof(T));
        std::memcpy(&b, src + step, sizeof(T));
        std::memcpy(&c, src + 2 * step, sizeof(T));
        std::memcpy(&e, src + 3 * step, sizeof(T));
        d[k] = a;
        d[k + 1] = b;
        d[k + 2] = c;
        d[k + 3] = e;
        src += 4 * step;
    }
    for (; k < count; ++k, src += step)
        std::memcpy(&d[k], src, sizeof(T));
}

int commonElementSize(const PixelFormat& format)
{
    switch (format.commonType()) {
    case ChannelU8: return 1;
    case ChannelU16: return 2;
    case ChannelF32: return 4;
    // Size 0 makes the walk return before it touches a cursor.
    default: return 0;
    }
}

// For each channel of the format that has a row: move(channelSamples, bufferSamples, step, count,
// sample) with the pointers at element index, sample a value of the common type's width.
template <class Cursor, class Byte, class Move>
void forEachChannelRow(Cursor* cursors, Byte* buffer, const PixelFormat& format, int index, int count, Move&& move)
{
    const int size = commonElementSize(format);
    if (size == 0 || count <= 0)
        return;
    const int step = format.pixelSize();
    int c = 0;
    for (int i = 0; i < format.count(); ++i) {
        if (format.id(i) == 0)
            continue;
        // The cursor is consumed before the null test, so a cursor without data skips its own
        // channel and later entries still meet theirs.
        auto* samples = cursors[c++].data();
        if (!samples)
            continue;
        // Samples is a byte pointer: row 2, column 5 is index 133, or byte 266 for 2-byte samples.
        samples += size_t(index) * size;
        Byte* row = buffer + format.offset(i);
        switch (size) {
        case 1: move(samples, row, step, count, uint8_t()); break;
        case 2: move(samples, row, step, count, uint16_t()); break;
        default: move(samples, row, step, count, uint32_t()); break;
        }
    }
}

}  // namespace

void interleaveRow(uint8_t* buffer, const TileReadOnly* cursors, const PixelFormat& format, int index,
                   int count)
{
    forEachChannelRow(cursors, buffer, format, index, count,
                      [](const uint8_t* src, uint8_t* dst, int step, int n, auto sample) {
                          // The value of sample is unused; its type alone selects the word width.
                          gather<decltype(sample)>(dst, src, step, n);
                      });
}

void deinterleaveRow(TileReadWrite* cursors, const uint8_t* buffer, const PixelFormat& format, int index,
                     int count)
{
    forEachChannelRow(cursors, buffer, format, index, count,
                      [](uint8_t* dst, const uint8_t* src, int step, int n, auto sample) {
                          scatter<decltype(sample)>(dst, src, step, n);
                      });
}

}  // namespace DataStorage
}  // namespace Orvex
