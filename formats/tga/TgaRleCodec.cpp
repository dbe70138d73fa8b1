#include "formats/tga/detail/TgaRleCodec.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace {
constexpr int kMaxPacket = 128;
}

TgaRleCodec::TgaRleCodec(BaseReadWrite* stream, int pixelDepth) : BaseCodec(stream), m_pixelSize((pixelDepth + 7) / 8)
{
}

void TgaRleCodec::readPixel(quint8* to)
{
    if (Stream()->ReadBytes(to, m_pixelSize) != m_pixelSize)
        ThrowFileFormatError("Read error!");
}

qint64 TgaRleCodec::ReadBytes(void* buf, qint32 len)
{
    if (m_pixelSize < 1 || m_pixelSize > 4 || len < 0)
        return 0;
    auto* out = static_cast<quint8*>(buf);
    const qint32 pixels = len / m_pixelSize;
    for (qint32 i = 0; i < pixels; ++i, out += m_pixelSize) {
        if (m_left == 0) {
            const quint8 header = Stream()->ReadU8();
            m_run = header & 0x80;
            m_left = (header & 0x7F) + 1;
            if (m_run)
                readPixel(m_pixel);
        }
        if (m_run)
            std::memcpy(out, m_pixel, size_t(m_pixelSize));
        else
            readPixel(out);
        --m_left;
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
