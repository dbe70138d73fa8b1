#include "formats/bmp/BmpRle.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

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
        const quint8 n = m_input.next();
        const quint8 c = m_input.next();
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
    m_encoded.clear();
    m_encoded.reserve(size_t(n) * 2 + 4);
    qint64 p = 0;
    while (p < n) {
        if (p + 1 < n && d[p] == d[p + 1]) {
            qint64 r = 1;
            while (r < 255 && p + r < n && d[p + r] == d[p])
                ++r;
            m_encoded.push_back(quint8(r));
            m_encoded.push_back(d[p]);
            p += r;
            continue;
        }
        // a literal runs up to the start of a run of four or more, or the end of the row
        qint64 i = p;
        while (i < n && i - p < 255) {
            if (i + 3 < n && d[i] == d[i + 1] && d[i] == d[i + 2] && d[i] == d[i + 3])
                break;
            ++i;
        }
        const qint64 L = i - p;
        if (L < 3) {
            // absolute runs below 3 would read as escape codes
            m_encoded.push_back(1);
            m_encoded.push_back(d[p]);
            p += 1;
        } else {
            m_encoded.push_back(0);
            m_encoded.push_back(quint8(L));
            m_encoded.insert(m_encoded.end(), d + p, d + p + L);
            if (L & 1)
                m_encoded.push_back(0);
            p += L;
        }
    }
    m_encoded.push_back(0);
    m_encoded.push_back(0);
    return Stream()->WriteBytes(m_encoded.data(), qint64(m_encoded.size()));
}

RLE4::~RLE4() = default;

namespace {

inline void setPixel(quint8* row, qint64 i, quint8 v)
{
    quint8& b = row[i >> 1];
    b = (i & 1) ? quint8((b & 0xF0) | (v & 0x0F)) : quint8((b & 0x0F) | (v << 4));
}

}  // namespace

qint64 RLE4::ReadBytes(void* buf, qint32 count)
{
    if (count <= 0)
        return 0;
    auto* row = static_cast<quint8*>(buf);
    std::memset(row, 0, size_t(count));  // every pixel not written below is 0
    const qint64 pixels = qint64(count) * 2;
    qint64 pos = 0;
    if (m_pendingSkip > 0) {
        const qint64 n = std::min(pixels, m_pendingSkip);
        pos = n;
        m_pendingSkip -= n;
    }
    if (m_endReached)
        return count;
    while (pos < pixels) {
        const quint8 n = m_input.next();
        const quint8 c = m_input.next();
        const qint64 remaining = pixels - pos;
        if (n > 0) {
            const qint64 k = std::min<qint64>(n, remaining);
            for (qint64 j = 0; j < k; ++j)
                setPixel(row, pos + j, (j & 1) ? (c & 0x0F) : (c >> 4));
            pos += k;
        } else if (c == 0) {
            if (pos > 0)
                return count;
        } else if (c == 1) {
            m_endReached = true;
            return count;
        } else if (c == 2) {
            const quint8 dx = m_input.next();
            const quint8 dy = m_input.next();
            const qint64 skip = qint64(dy) * pixels + dx;
            const qint64 k = std::min(remaining, skip);
            pos += k;
            m_pendingSkip = skip - k;
        } else {
            // c pixels in (c + 1) / 2 bytes, the run padded to a 16-bit boundary in the file
            const qint64 stored = ((qint64(c) + 3) & ~qint64(3)) / 2;
            m_absolute.resize(size_t(stored));
            m_input.take(m_absolute.data(), stored);
            const qint64 k = std::min<qint64>(remaining, c);
            for (qint64 j = 0; j < k; ++j) {
                const quint8 b = m_absolute[size_t(j >> 1)];
                setPixel(row, pos + j, (j & 1) ? (b & 0x0F) : (b >> 4));
            }
            pos += k;
        }
    }
    return count;
}

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
