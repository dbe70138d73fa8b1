#include "formats/bmp/detail/BmpRle.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"
#include "foundation/JobsPool.h"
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
    bool lastRowsEnd = m_rowFilled;
    m_rowFilled = false;
    while (pos < count) {
        quint8 n, c;
        m_input.nextPair(n, c);
        const qint64 remaining = count - pos;
        const bool mayBeLastRowsEnd = lastRowsEnd;
        lastRowsEnd = false;
        if (n > 0) {
            const qint64 k = std::min<qint64>(n, remaining);
            std::memset(row + pos, c, size_t(k));
            pos += k;
        } else if (c == 0) {
            if (pos > 0 || !mayBeLastRowsEnd) {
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
    m_rowFilled = true;
    return count;
}

qint64 RLE8::encodeRow(const quint8* d, qint64 n, quint8* out) const
{
    quint8* const start = out;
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
    return qint64(out - start);
}

qint64 RLE8::WriteBytes(const void* buf, qint32 count)
{
    const qint64 n = std::max<qint32>(count, 0);
    m_encoded.resize(size_t(n) * 2 + 4);
    const qint64 bytes = encodeRow(static_cast<const quint8*>(buf), n, m_encoded.data());
    return Stream()->WriteBytes(m_encoded.data(), bytes);
}

int RLE8::BandRows(qint32 count)
{
    const qint64 tiles = (qint64(4) << 20) / (std::max<qint64>(count, 1) * 64);
    return int(64 * std::min<qint64>(16, std::max<qint64>(1, tiles)));
}

qint64 RLE8::WriteRows(const quint8* const* rows, int rowCount, qint32 count)
{
    if (rowCount <= 0)
        return 0;
    const qint64 n = std::max<qint32>(count, 0);
    const size_t slot = size_t(n) * 2 + 4;
    m_encoded.resize(slot * size_t(rowCount));
    m_lengths.resize(size_t(rowCount));
    // Rows of some 256 KiB per chunk at least: below that waking the pool costs more than it gives.
    const unsigned minRows = unsigned(std::max<qint64>(1, (256 << 10) / std::max<qint64>(n, 1)));
    JobsPool::parallelFor(0, unsigned(rowCount), [&](unsigned start, unsigned stop) {
        for (unsigned i = start; i < stop; ++i)
            m_lengths[i] = encodeRow(rows[i], n, m_encoded.data() + slot * i);
    }, minRows);
    qint64 written = 0;
    for (size_t i = 0; i < size_t(rowCount); ++i)
        written += Stream()->WriteBytes(m_encoded.data() + slot * i, m_lengths[i]);
    return written;
}

RLE4::~RLE4() = default;

namespace {

// k pixels from pixel `at` on, alternating the high and the low nibble of c (high first), into a
// row of rowBytes bytes. A start on an odd pixel keeps the high nibble before it, which the
// caller holds in `carry` (the byte of the last pixel written; reading it back from the row would
// wait for the stores just made). Returns the new carry: the pattern byte, whose high nibble is
// the last pixel whenever the run ends on an odd pixel. A low nibble left after an odd end is the
// next code's to overwrite (rows hold an even number of pixels). Away from the row's end the run
// is laid with whole-word stores past its end, branch-free up to 64 pixels (runs start on odd
// and even pixels at random); near the end exactly.
inline quint8 putNibbles(quint8* row, qint64 rowBytes, qint64 at, qint64 k, quint8 c, quint8 carry)
{
    if (k <= 0)
        return carry;
    const unsigned shift = unsigned(at & 1) * 4;
    const quint8 b = quint8((c << shift) | (c >> shift));
    quint8* p = row + (at >> 1);
    const quint8 keep = quint8(0xF0u * unsigned(at & 1));
    const quint8 first = quint8((carry & keep) | (b & ~keep));
    const qint64 bytes = ((at + k + 1) >> 1) - (at >> 1);
    if ((at >> 1) + std::max<qint64>(32, (bytes + 7) & ~qint64(7)) <= rowBytes) {
        const quint64 pattern = 0x0101010101010101ull * b;
        std::memcpy(p, &pattern, 8);
        std::memcpy(p + 8, &pattern, 8);
        std::memcpy(p + 16, &pattern, 8);
        std::memcpy(p + 24, &pattern, 8);
        for (qint64 j = 32; j < bytes; j += 8)
            std::memcpy(p + j, &pattern, 8);
    } else {
        std::memset(p, b, size_t(bytes));
    }
    p[0] = first;
    return b;
}

}  // namespace

qint64 RLE4::ReadBytes(void* buf, qint32 count)
{
    if (count <= 0)
        return 0;
    const qint64 pixels = qint64(count) * 2;
    auto* row = static_cast<quint8*>(buf);
    qint64 pos = 0;
    quint8 carry = 0;
    if (m_pendingSkip > 0) {
        const qint64 n = std::min(pixels, m_pendingSkip);
        carry = putNibbles(row, count, 0, n, 0, carry);
        pos = n;
        m_pendingSkip -= n;
    }
    if (m_endReached) {
        putNibbles(row, count, pos, pixels - pos, 0, carry);
        pos = pixels;
    }
    bool lastRowsEnd = m_rowFilled;
    m_rowFilled = !m_endReached;
    // The read-ahead's position lives in a register here; it goes back before any other use.
    const quint8* in = m_input.data();
    size_t at = m_input.pos(), held = m_input.held();
    while (pos < pixels) {
        quint8 n, c;
        if (held - at >= 2) {
            n = in[at];
            c = in[at + 1];
            at += 2;
        } else {
            m_input.seek(at);
            m_input.nextPair(n, c);
            at = m_input.pos();
            held = m_input.held();
        }
        const qint64 remaining = pixels - pos;
        const bool mayBeLastRowsEnd = lastRowsEnd;
        lastRowsEnd = false;
        if (n > 0) {
            const qint64 k = std::min<qint64>(n, remaining);
            carry = putNibbles(row, count, pos, k, c, carry);
            pos += k;
            continue;
        }
        m_input.seek(at);
        if (c == 0) {
            if (pos > 0 || !mayBeLastRowsEnd) {
                putNibbles(row, count, pos, remaining, 0, carry);
                pos = pixels;
                m_rowFilled = false;
            }
        } else if (c == 1) {
            putNibbles(row, count, pos, remaining, 0, carry);
            pos = pixels;
            m_endReached = true;
            m_rowFilled = false;
        } else if (c == 2) {
            const quint8 dx = m_input.next();
            const quint8 dy = m_input.next();
            const qint64 skip = qint64(dy) * pixels + dx;
            const qint64 k = std::min(remaining, skip);
            carry = putNibbles(row, count, pos, k, 0, carry);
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
                p[0] = quint8((carry & 0xF0) | (m_absolute[0] >> 4));
                for (qint64 j = 1; j < bytes; ++j)
                    p[j] = quint8((m_absolute[size_t(j - 1)] << 4) | (m_absolute[size_t(j)] >> 4));
            }
            carry = p[bytes - 1];
            pos += k;
        }
        in = m_input.data();
        at = m_input.pos();
        held = m_input.held();
    }
    m_input.seek(at);
    return count;
}

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
