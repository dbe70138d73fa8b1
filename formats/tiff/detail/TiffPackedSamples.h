#pragma once
// Packed n-bit TIFF samples (3, 5, 6, 7, 9, 10, 11, 13, 14 and 15 bits): sample i of a decoded row
// or tile read as one big-endian bit string, most significant bit first. The value starts in byte
// ⌊i·n/8⌋ at bit (i·n) mod 8 counted from the byte's top bit; only the bytes that hold its bits
// are read. No bound is checked. Pure functions, any thread.

#include <QtGlobal>

namespace Orvex {
namespace Document {
namespace FileFormat {

template <int N>
quint32 ExtractPackedSample(const quint8* bytes, quint32 i)
{
    static_assert(N > 1 && N < 16, "a width that the bytes do not hold whole");
    const quint32 bit = i * quint32(N);
    const quint8* p = bytes + (bit >> 3);
    // the first byte's remaining low bits are the value's high bits
    int have = 8 - int(bit & 7u);
    quint32 v = *p & ((1u << have) - 1u);
    while (have < N) {
        v = v << 8 | *++p;
        have += 8;
    }
    return v >> (have - N);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
