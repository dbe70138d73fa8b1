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

namespace {

// k copies of an N-byte pixel; a doubling copy keeps long runs to a few memcpy calls. N is a
// constant so that the short runs of photographs become a store or two per pixel.
template <size_t N> void fillPixels(quint8* out, const quint8* pixel, int k)
{
    if (k <= 8) {
        for (int j = 0; j < k; ++j, out += N)
            std::memcpy(out, pixel, N);
        return;
    }
    const size_t total = size_t(k) * N;
    std::memcpy(out, pixel, N);
    size_t done = N;
    while (done < total) {
        const size_t step = std::min(done, total - done);
        std::memcpy(out + done, out, step);
        done += step;
    }
}

// A raw packet of at most 32 bytes as two fixed 16-byte moves when both sides have the room (the
// bytes past the packet are written over by the ones that follow); a library call otherwise.
inline void copyPacket(quint8* to, const quint8* from, size_t bytes, bool room)
{
    if (bytes <= 32 && room) {
        std::memcpy(to, from, 16);
        std::memcpy(to + 16, from + 16, 16);
    } else {
        std::memcpy(to, from, bytes);
    }
}

}  // namespace

template <size_t N> void TgaRleCodec::readPixels(quint8* out, qint32 pixels)
{
    const quint8* const end = out + size_t(pixels) * N;
    for (qint32 i = 0; i < pixels;) {
        if (m_left == 0) {
            // Photographs code as many short packets: the buffered bytes are taken in place.
            quint8 header;
            if (m_pos + 1 + N <= m_in.size()) {
                header = m_in[m_pos++];
                if (header & 0x80) {
                    std::memcpy(m_pixel, m_in.data() + m_pos, N);
                    m_pos += N;
                }
            } else {
                take(&header, 1);
                if (header & 0x80)
                    take(m_pixel, N);
            }
            m_run = header & 0x80;
            m_left = (header & 0x7F) + 1;
        }
        const int k = std::min(m_left, pixels - i);
        const size_t bytes = size_t(k) * N;
        if (m_run) {
            fillPixels<N>(out, m_pixel, k);
        } else if (m_pos + bytes <= m_in.size()) {
            copyPacket(out, m_in.data() + m_pos, bytes, end - out >= 32 && m_in.size() - m_pos >= 32);
            m_pos += bytes;
        } else {
            take(out, bytes);
        }
        out += bytes;
        i += k;
        m_left -= k;
    }
}

qint64 TgaRleCodec::ReadBytes(void* buf, qint32 len)
{
    if (m_pixelSize < 1 || m_pixelSize > 4 || len < 0)
        return 0;
    auto* out = static_cast<quint8*>(buf);
    const qint32 pixels = len / m_pixelSize;
    switch (m_pixelSize) {
    case 1: readPixels<1>(out, pixels); break;
    case 2: readPixels<2>(out, pixels); break;
    case 3: readPixels<3>(out, pixels); break;
    default: readPixels<4>(out, pixels); break;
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
