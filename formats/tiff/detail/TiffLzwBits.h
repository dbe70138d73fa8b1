#pragma once
// The codes of a TIFF LZW stream: MSB first, or LSB first in the old-style variant, whose code
// width also grows one code later. Shared by the whole-chunk and the streaming decoders.

#include <QtGlobal>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace TiffCodecs {

constexpr int LzwClear = 256;
constexpr int LzwEnd = 257;
constexpr int LzwFirst = 258;
constexpr int LzwTable = 4096;

// Old-style streams start with a clear code written LSB first.
inline bool IsOldStyleLzw(const quint8* in, size_t size)
{
    return size >= 2 && in[0] == 0 && (in[1] & 1);
}

// The bits of a stream as codes: MSB first, or LSB first for the old-style variant.
template <bool Lsb>
class LzwBits
{
public:
    LzwBits(const quint8* in, size_t size) : m_in(in), m_size(size) {}

    // The next code of `width` bits; -1 at the end of the data.
    int next(int width)
    {
        if (m_count < width) {
            while (m_count <= 56 && m_pos < m_size) {
                m_bits = Lsb ? m_bits | (quint64(m_in[m_pos++]) << m_count) : (m_bits << 8) | m_in[m_pos++];
                m_count += 8;
            }
            if (m_count < width)
                return -1;
        }
        const quint64 mask = (quint64(1) << width) - 1;
        int code;
        if (Lsb) {
            code = int(m_bits & mask);
            m_bits >>= width;
        } else {
            code = int((m_bits >> (m_count - width)) & mask);
        }
        m_count -= width;
        return code;
    }

private:
    const quint8* m_in;
    size_t m_size, m_pos = 0;
    quint64 m_bits = 0;
    int m_count = 0;
};

}  // namespace TiffCodecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
