#include "formats/bmp/BmpRle.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"
#include "simd/SimdLevel.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace Detail {

void RleInput::refill()
{
    const qint64 got = m_stream->ReadBytes(m_buffer.data(), qint64(m_buffer.size()));
    if (got <= 0)
        ThrowFileFormatError("Read error!");
    m_pos = 0;
    m_len = size_t(got);
}

void RleInput::take(quint8* out, qint64 n)
{
    while (n > 0) {
        if (m_pos == m_len)
            refill();
        const size_t k = size_t(std::min<qint64>(n, qint64(m_len - m_pos)));
        if (out) {
            std::memcpy(out, m_buffer.data() + m_pos, k);
            out += k;
        }
        m_pos += k;
        n -= qint64(k);
    }
}

void RleInput::giveBack()
{
    if (m_len > m_pos)
        m_stream->SetPos(m_stream->GetPos() - qint64(m_len - m_pos));
    m_pos = m_len = 0;
}

qint64 RleCodecBase::Finish()
{
    m_input.giveBack();
    return 0;
}

}  // namespace Detail

RLE8::RLE8(BaseReadWrite* stream) : RleCodecBase(stream)
{
    const bool sse2 = DataStorage::simdLevel() >= 1;
    m_runLength = sse2 ? &Detail::runLengthSSE2 : &Detail::runLengthScalar;
    m_nextRunOfFour = sse2 ? &Detail::nextRunOfFourSSE2 : &Detail::nextRunOfFourScalar;
}

RLE8::~RLE8() = default;

qint64 RLE8::ReadBytes(void* buf, qint32 count)
{
    if (count <= 0)
        return 0;
    auto* row = static_cast<quint8*>(buf);
    qint64 pos = 0;
    if (m_pendingSkip > 0) {
        const qint64 n = std::min<qint64>(count, m_pendingSkip);
        std::memset(row, 0, size_t(n));
        pos = n;
        m_pendingSkip -= n;
    }
    if (m_endReached) {
        std::memset(row + pos, 0, size_t(count - pos));
        return count;
    }
    while (pos < count) {
        quint8 n, c;
        m_input.nextPair(n, c);
        const qint64 remaining = count - pos;
        if (n > 0) {
            const qint64 k = std::min<qint64>(n, remaining);
            std::memset(row + pos, c, size_t(k));
            pos += k;
        } else if (c == 0) {
            if (pos > 0) {
                std::memset(row + pos, 0, size_t(remaining));
                return count;
            }
        } else if (c == 1) {
            std::memset(row + pos, 0, size_t(remaining));
            m_endReached = true;
            return count;
        } else if (c == 2) {
            const quint8 dx = m_input.next();
            const quint8 dy = m_input.next();
            const qint64 skip = qint64(dy) * count + dx;
            const qint64 k = std::min(remaining, skip);
            std::memset(row + pos, 0, size_t(k));
            pos += k;
            m_pendingSkip = skip - k;
        } else {
            const qint64 k = std::min<qint64>(remaining, c);
            m_input.take(row + pos, k);
            pos += k;
            m_input.take(nullptr, qint64(c) - k + (c & 1));
        }
    }
    return count;
}

qint64 RLE8::WriteBytes(const void* buf, qint32 count)
{
    const auto* d = static_cast<const quint8*>(buf);
    const qint64 n = std::max<qint32>(count, 0);
    m_encoded.resize(size_t(n) * 2 + 4);
    quint8* out = m_encoded.data();
    qint64 p = 0;
    while (p < n) {
        if (p + 1 < n && d[p] == d[p + 1]) {
            const qint64 r = m_runLength(d, p, n, 255);
            *out++ = quint8(r);
            *out++ = d[p];
            p += r;
            continue;
        }
        // a literal runs up to the start of a run of four or more, or the end of the row
        const qint64 L = m_nextRunOfFour(d, p, std::min(n, p + 255), n) - p;
        if (L < 3) {
            // absolute runs below 3 would read as escape codes
            *out++ = 1;
            *out++ = d[p];
            p += 1;
        } else {
            *out++ = 0;
            *out++ = quint8(L);
            std::memcpy(out, d + p, size_t(L));
            out += L;
            if (L & 1)
                *out++ = 0;
            p += L;
        }
    }
    *out++ = 0;
    *out++ = 0;
    return Stream()->WriteBytes(m_encoded.data(), qint64(out - m_encoded.data()));
}

RLE4::~RLE4() = default;

namespace {

// k pixels from pixel `at` on, alternating the high and the low nibble of c (high first), into a
// row with 16 bytes of slack. A start on an odd pixel keeps the high nibble before it; a low
// nibble left after an odd end is the next code's to overwrite (rows hold an even number of
// pixels).
inline void putNibbles(quint8* row, qint64 at, qint64 k, quint8 c)
{
    if (k <= 0)
        return;
    const bool odd = at & 1;
    const quint8 b = odd ? quint8((c << 4) | (c >> 4)) : c;
    quint8* p = row + (at >> 1);
    const quint8 first = odd ? quint8((p[0] & 0xF0) | (b & 0x0F)) : b;
    const qint64 bytes = ((at + k + 1) >> 1) - (at >> 1);
    // whole-word stores (two serve runs up to 32 pixels) that may run into the slack
    const quint64 pattern = 0x0101010101010101ull * b;
    std::memcpy(p, &pattern, 8);
    std::memcpy(p + 8, &pattern, 8);
    for (qint64 j = 16; j < bytes; j += 8)
        std::memcpy(p + j, &pattern, 8);
    p[0] = first;
}

}  // namespace

qint64 RLE4::ReadBytes(void* buf, qint32 count)
{
    if (count <= 0)
        return 0;
    const qint64 pixels = qint64(count) * 2;
    // the row is built with slack for whole-word stores, then copied out
    m_nibbles.resize(size_t(count) + 24);
    quint8* row = m_nibbles.data();
    qint64 pos = 0;
    if (m_pendingSkip > 0) {
        const qint64 n = std::min(pixels, m_pendingSkip);
        putNibbles(row, 0, n, 0);
        pos = n;
        m_pendingSkip -= n;
    }
    if (m_endReached) {
        putNibbles(row, pos, pixels - pos, 0);
        pos = pixels;
    }
    while (pos < pixels) {
        quint8 n, c;
        m_input.nextPair(n, c);
        const qint64 remaining = pixels - pos;
        if (n > 0) {
            const qint64 k = std::min<qint64>(n, remaining);
            putNibbles(row, pos, k, c);
            pos += k;
        } else if (c == 0) {
            if (pos > 0) {
                putNibbles(row, pos, remaining, 0);
                pos = pixels;
            }
        } else if (c == 1) {
            putNibbles(row, pos, remaining, 0);
            pos = pixels;
            m_endReached = true;
        } else if (c == 2) {
            const quint8 dx = m_input.next();
            const quint8 dy = m_input.next();
            const qint64 skip = qint64(dy) * pixels + dx;
            const qint64 k = std::min(remaining, skip);
            putNibbles(row, pos, k, 0);
            pos += k;
            m_pendingSkip = skip - k;
        } else {
            // c pixels in (c + 1) / 2 bytes, the run padded to a 16-bit boundary in the file
            const qint64 stored = ((qint64(c) + 3) & ~qint64(3)) / 2;
            m_absolute.resize(size_t(stored) + 1);
            m_input.take(m_absolute.data(), stored);
            m_absolute[size_t(stored)] = 0;
            const qint64 k = std::min<qint64>(remaining, c);
            quint8* p = row + (pos >> 1);
            const qint64 bytes = ((pos + k + 1) >> 1) - (pos >> 1);
            if (!(pos & 1)) {
                std::memcpy(p, m_absolute.data(), size_t(bytes));
            } else {
                // every pixel half a byte on: each byte takes a low and the next high nibble
                p[0] = quint8((p[0] & 0xF0) | (m_absolute[0] >> 4));
                for (qint64 j = 1; j < bytes; ++j)
                    p[j] = quint8((m_absolute[size_t(j - 1)] << 4) | (m_absolute[size_t(j)] >> 4));
            }
            pos += k;
        }
    }
    std::memcpy(buf, row, size_t(count));
    return count;
}

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
