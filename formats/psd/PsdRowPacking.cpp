/*
 * Prepares rows for storage: PackPsdRow turns native samples into big-endian bytes, and
 * PackBitsRow compresses a row of bytes into repeat and literal packets. The triple search tells
 * PackBitsRow where a literal packet should stop. The vector overload appends to its buffer, while
 * the pointer overload relies on the caller for enough room.
 */
#include "formats/psd/detail/PsdRowPacking.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace Orvex {
namespace Document {
namespace FileFormat {

// Any depth other than 8 and 16 is handled as 32 bits, where inverted has no effect.
void PackPsdRow(const quint8* in, quint8* out, quint32 width, int depth, bool inverted)
{
    if (depth == 8) {
        if (!inverted) {
            std::memcpy(out, in, width);
            return;
        }
        for (quint32 x = 0; x < width; ++x)
            out[x] = quint8(255 - in[x]);
    } else if (depth == 16) {
        const auto* s = reinterpret_cast<const quint16*>(in);
        for (quint32 x = 0; x < width; ++x) {
            const quint16 v = inverted ? quint16(65535 - s[x]) : s[x];
            // High byte first: 0x1234 is written as 0x12, 0x34.
            out[2 * x] = quint8(v >> 8);
            out[2 * x + 1] = quint8(v);
        }
    } else {
        const auto* s = reinterpret_cast<const quint32*>(in);
        for (quint32 x = 0; x < width; ++x) {
            const quint32 v = s[x];
            out[4 * x] = quint8(v >> 24);
            out[4 * x + 1] = quint8(v >> 16);
            out[4 * x + 2] = quint8(v >> 8);
            out[4 * x + 3] = quint8(v);
        }
    }
}

namespace {

// The first j in [from, end) that starts three equal bytes (in[j + 2] readable), else end.
qint32 findTripleScalar(const quint8* in, qint32 from, qint32 end)
{
    for (qint32 j = from; j < end; ++j)
        if (in[j] == in[j + 1] && in[j] == in[j + 2])
            return j;
    return end;
}

// Tests 16 starting positions at once by comparing the row with itself shifted by one and two
// bytes. The last load reaches in[j + 17], so like the scalar search it needs two readable bytes
// past end. The lowest set bit of the mask is the first match.
qint32 findTripleSse2(const quint8* in, qint32 from, qint32 end)
{
    qint32 j = from;
    for (; j + 16 <= end; j += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j + 2));
        const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c)));
        if (mask)
            return j + __builtin_ctz(unsigned(mask));
    }
    return findTripleScalar(in, j, end);
}

}  // namespace

qint32 FindTripleForTest(const quint8* in, qint32 from, qint32 end, bool sse2)
{
    return sse2 ? findTripleSse2(in, from, end) : findTripleScalar(in, from, end);
}

// Runs of three or more equal bytes are repeated, everything else literal, at most 128 a packet.
qint64 PackBitsRow(const quint8* in, qint32 len, std::vector<quint8>& out)
{
    const size_t start = out.size();
    // Grown to the worst case first and cut back to the real size afterwards; the pointer is taken
    // after the resize, which may move the buffer.
    out.resize(start + PackBitsBound(len));
    const qint64 n = PackBitsRow(in, len, out.data() + start);
    out.resize(start + size_t(n));
    return n;
}

qint64 PackBitsRow(const quint8* in, qint32 len, quint8* out)
{
    quint8* o = out;
    qint32 i = 0;
    while (i < len) {
        const quint8 v = in[i];
        qint32 run = 1;
        while (i + run < len && run < 128 && in[i + run] == v)
            ++run;
        // A pair is repeated only at the very end of the row. The count byte for a run of 3 is
        // 254, which is -2 as a signed byte and unpacks to 1 + 2 = 3 copies.
        if (run >= 3 || (run == 2 && i + run == len)) {
            *o++ = quint8(257 - run);
            *o++ = v;
            i += run;
            continue;
        }
        // Literals up to the next run of three (a run starting within the last two bytes
        // cannot be one), at most 128.
        const qint32 limit = std::min(i + 128, len);
        // Stopping two bytes early keeps in[j + 2] inside the row.
        const qint32 end = std::min(limit, len - 2);
        const qint32 at = end > i ? findTripleSse2(in, i, end) : end;
        // For A B C C C, end is 3 and the triple is found at 2, so two literals are written and
        // the run follows. Without a triple the literal takes everything up to limit.
        const qint32 lit = std::max<qint32>(1, at < end ? at - i : limit - i);
        *o++ = quint8(lit - 1);
        std::memcpy(o, in + i, size_t(lit));
        o += lit;
        i += lit;
    }
    return qint64(o - out);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
