// The SSE2 forms of the RLE8 encoder's searches: sixteen bytes, or sixteen four-byte windows, a
// step; the portable forms finish what is left.
#include "formats/bmp/detail/RleScan.h"

#include <emmintrin.h>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {
namespace Detail {

namespace {

inline __m128i load(const quint8* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

qint64 runLengthSSE2(const quint8* d, qint64 p, qint64 n, qint64 max)
{
    const qint64 end = std::min(n, p + max);
    const __m128i pattern = _mm_set1_epi8(char(d[p]));
    qint64 i = p + 1;
    for (; i + 16 <= end; i += 16) {
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(load(d + i), pattern));
        if (same != 0xFFFF)
            return i + __builtin_ctz(~same & 0xFFFF) - p;
    }
    while (i < end && d[i] == d[p])
        ++i;
    return i - p;
}

qint64 nextRunOfFourSSE2(const quint8* d, qint64 p, qint64 end, qint64 n)
{
    qint64 i = p;
    for (; i < end && i + 19 <= n; i += 16) {
        const __m128i a = load(d + i);
        const __m128i four = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, load(d + i + 1)),
                                                         _mm_cmpeq_epi8(a, load(d + i + 2))),
                                           _mm_cmpeq_epi8(a, load(d + i + 3)));
        if (const int m = _mm_movemask_epi8(four))
            return std::min(i + __builtin_ctz(m), end);
    }
    return i < end ? nextRunOfFourScalar(d, i, end, n) : end;
}

}  // namespace Detail
}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
