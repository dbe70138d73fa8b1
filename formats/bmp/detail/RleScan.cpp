// The portable forms of the RLE8 encoder's searches: eight bytes a word.
#include "formats/bmp/detail/RleScan.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {
namespace Detail {

namespace {

inline quint64 load64(const quint8* p)
{
    quint64 v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace

qint64 runLengthScalar(const quint8* d, qint64 p, qint64 n, qint64 max)
{
    const qint64 end = std::min(n, p + max);
    const quint64 pattern = quint64(d[p]) * 0x0101010101010101ull;
    qint64 i = p + 1;
    for (; i + 8 <= end; i += 8)
        if (const quint64 x = load64(d + i) ^ pattern)
            return i + (__builtin_ctzll(x) >> 3) - p;
    while (i < end && d[i] == d[p])
        ++i;
    return i - p;
}

qint64 nextRunOfFourScalar(const quint8* d, qint64 p, qint64 end, qint64 n)
{
    constexpr quint64 low7 = 0x7F7F7F7F7F7F7F7Full;
    qint64 i = p;
    // one word covers the four-byte windows starting at its first five bytes
    for (; i < end && i + 8 <= n; i += 5) {
        const quint64 x = load64(d + i);
        const quint64 e = x ^ (x >> 8);            // byte j zero: d[i+j] == d[i+j+1]
        const quint64 z = e | (e >> 8) | (e >> 16);  // byte j zero: four equal bytes from i+j
        const quint64 zero = ~(((z & low7) + low7) | z | low7) & 0x0000008080808080ull;
        if (zero) {
            const qint64 at = i + (__builtin_ctzll(zero) >> 3);
            return std::min(at, end);
        }
    }
    for (; i < end; ++i)
        if (i + 3 < n && d[i] == d[i + 1] && d[i] == d[i + 2] && d[i] == d[i + 3])
            return i;
    return end;
}


}  // namespace Detail
}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
