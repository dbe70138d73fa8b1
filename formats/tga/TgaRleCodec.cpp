#include "formats/tga/detail/TgaRleCodec.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace {
constexpr int kMaxPacket = 128;
constexpr size_t kReadAhead = 65536;
}

TgaRleCodec::TgaRleCodec(BaseReadWrite* stream, int pixelDepth) : BaseCodec(stream), m_pixelSize((pixelDepth + 7) / 8)
{
}

void TgaRleCodec::take(quint8* to, size_t n)
{
    while (n > 0) {
        if (m_pos == m_in.size()) {
            m_in.resize(kReadAhead);
            const qint64 got = Stream()->ReadBytes(m_in.data(), qint64(kReadAhead));
            m_in.resize(got > 0 ? size_t(got) : 0);
            m_pos = 0;
            if (m_in.empty())
                ThrowFileFormatError("Read error!");
        }
        const size_t k = std::min(n, m_in.size() - m_pos);
        std::memcpy(to, m_in.data() + m_pos, k);
        m_pos += k;
        to += k;
        n -= k;
    }
}

// k copies of the run's pixel; a doubling copy keeps long runs to a few memcpy calls.
void TgaRleCodec::fill(quint8* out, int k) const
{
    const size_t n = size_t(m_pixelSize), total = size_t(k) * n;
    if (k <= 8) {
        for (int j = 0; j < k; ++j, out += n)
            for (size_t b = 0; b < n; ++b)
                out[b] = m_pixel[b];
        return;
    }
    std::memcpy(out, m_pixel, n);
    size_t done = n;
    while (done < total) {
        const size_t step = std::min(done, total - done);
        std::memcpy(out + done, out, step);
        done += step;
    }
}

qint64 TgaRleCodec::ReadBytes(void* buf, qint32 len)
{
    if (m_pixelSize < 1 || m_pixelSize > 4 || len < 0)
        return 0;
    auto* out = static_cast<quint8*>(buf);
    const size_t n = size_t(m_pixelSize);
    const qint32 pixels = len / m_pixelSize;
    for (qint32 i = 0; i < pixels;) {
        if (m_left == 0) {
            // Photographs code as many short packets: the buffered bytes are taken in place.
            quint8 header;
            if (m_pos + 1 + n <= m_in.size()) {
                header = m_in[m_pos++];
                if (header & 0x80) {
                    std::memcpy(m_pixel, m_in.data() + m_pos, n);
                    m_pos += n;
                }
            } else {
                take(&header, 1);
                if (header & 0x80)
                    take(m_pixel, n);
            }
            m_run = header & 0x80;
            m_left = (header & 0x7F) + 1;
        }
        const int k = std::min(m_left, pixels - i);
        const size_t bytes = size_t(k) * n;
        if (m_run) {
            fill(out, k);
        } else if (m_pos + bytes <= m_in.size()) {
            std::memcpy(out, m_in.data() + m_pos, bytes);
            m_pos += bytes;
        } else {
            take(out, bytes);
        }
        out += bytes;
        i += k;
        m_left -= k;
    }
    return qint64(pixels) * m_pixelSize;
}

// How many pixels from p on equal p (at most a packet).
int TgaRleCodec::runLength(const quint8* p, int count) const
{
    const size_t n = size_t(m_pixelSize);
    int k = 1;
    while (k < count && k < kMaxPacket && std::memcmp(p, p + size_t(k) * n, n) == 0)
        ++k;
    return k;
}

// How many pixels from p on go into one raw packet: up to the pixel that begins a run of two, or
// the last pixel of the buffer, which is always left for a packet of its own.
int TgaRleCodec::rawLength(const quint8* p, int count) const
{
    const size_t n = size_t(m_pixelSize);
    int k = 1;
    while (k < kMaxPacket && k + 1 < count && std::memcmp(p + size_t(k) * n, p + size_t(k + 1) * n, n) != 0)
        ++k;
    return k;
}

qint64 TgaRleCodec::WriteBytes(const void* buf, qint32 len)
{
    if (m_pixelSize < 1 || m_pixelSize > 4 || len < 0)
        return 0;
    const auto* p = static_cast<const quint8*>(buf);
    const size_t n = size_t(m_pixelSize);
    int left = len / m_pixelSize;
    qint64 written = 0;
    while (left > 0) {
        if (left > 1 && std::memcmp(p, p + n, n) == 0) {
            const int k = runLength(p, left);
            written += Stream()->WriteU8(quint8(0x80 | (k - 1)));
            written += Stream()->WriteBytes(p, qint64(n));
            p += size_t(k) * n;
            left -= k;
            continue;
        }
        const int k = left == 1 ? 1 : rawLength(p, left);
        written += Stream()->WriteU8(quint8(k - 1));
        written += Stream()->WriteBytes(p, qint64(size_t(k) * n));
        p += size_t(k) * n;
        left -= k;
    }
    return written;
}

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
