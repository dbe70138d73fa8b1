#include "storage/InterleaveRow.h"

#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

// Elements are moved as raw words; memcpy keeps unaligned interleaved offsets well defined.
template <typename T>
void gather(uint8_t* dst, const uint8_t* src, int step, int count)
{
    const T* s = reinterpret_cast<const T*>(src);
    int k = 0;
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
    default: return 0;
    }
}

}  // namespace

void interleaveRow(uint8_t* buffer, const TileReadOnly* cursors, const PixelFormat& format, int index,
                   int count)
{
    const int size = commonElementSize(format);
    if (size == 0 || count <= 0)
        return;
    const int step = format.pixelSize();
    int c = 0;
    for (int i = 0; i < format.count(); ++i) {
        if (format.id(i) == 0)
            continue;
        const uint8_t* src = cursors[c++].data();
        if (!src)
            continue;
        src += size_t(index) * size;
        uint8_t* dst = buffer + format.offset(i);
        switch (size) {
        case 1: gather<uint8_t>(dst, src, step, count); break;
        case 2: gather<uint16_t>(dst, src, step, count); break;
        default: gather<uint32_t>(dst, src, step, count); break;
        }
    }
}

void deinterleaveRow(TileReadWrite* cursors, const uint8_t* buffer, const PixelFormat& format, int index,
                     int count)
{
    const int size = commonElementSize(format);
    if (size == 0 || count <= 0)
        return;
    const int step = format.pixelSize();
    int c = 0;
    for (int i = 0; i < format.count(); ++i) {
        if (format.id(i) == 0)
            continue;
        uint8_t* dst = cursors[c++].data();
        if (!dst)
            continue;
        dst += size_t(index) * size;
        const uint8_t* src = buffer + format.offset(i);
        switch (size) {
        case 1: scatter<uint8_t>(dst, src, step, count); break;
        case 2: scatter<uint16_t>(dst, src, step, count); break;
        default: scatter<uint32_t>(dst, src, step, count); break;
        }
    }
}

}  // namespace DataStorage
}  // namespace Orvex
