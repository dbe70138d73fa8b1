/*
 * Turns BMP pixel words whose channels are given by bit masks into rows of blue, green, red, alpha
 * bytes. One BitField per channel holds the shift and widening table for its mask; BitFields32
 * applies the four to each word, while BitFields16 runs them once over all 65536 words and then
 * looks each pixel up. Both unpack inside the caller's buffer, so count is the size of the output.
 */
#include "formats/bmp/detail/BmpBitFields.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace Detail {

BitField::BitField(quint32 m, bool alpha) : mask(m), fill(alpha ? 255 : 0)
{
    // A zero mask means the channel is absent; it stops here because __builtin_clz(0) is
    // undefined.
    if (!mask)
        return;
    // Distance from the mask's top bit to bit 7, negative for masks low in the word: 0x7C00 has
    // its top bit at 14 and gives 7, 0x001F gives -3.
    shift = 24 - __builtin_clz(mask);
    const int n = __builtin_popcount(mask);
    narrow = n < 8;
    for (int x = 0; x < 256; ++x) {
        quint32 r = quint32(x);
        // Short fields are widened by repeating their bits downwards, so that full scale reaches
        // 255: for 5 bits 0xF8 becomes 0xF8 | 0x07 = 0xFF and 0x80 becomes 0x84.
        switch (n) {
        case 1: {
            const quint32 t = r | r >> 1 | r >> 2 | r >> 3;
            r = t | t >> 4;
            break;
        }
        case 2: r = r | r >> 2 | r >> 4 | r >> 6; break;
        case 3: r = r | r >> 3 | r >> 6; break;
        case 4: r = r | r >> 4; break;
        case 5: r = r | r >> 5; break;
        case 6: r = r | r >> 6; break;
        case 7: r = r | r >> 7; break;
        default: break;
        }
        widen[x] = quint8(r);
    }
}

}  // namespace Detail

namespace {

void makeFields(Detail::BitField* f, quint32 red, quint32 green, quint32 blue, quint32 alpha)
{
    // The order is that of the output bytes; both codecs shift the result of f[i] by 8 * i.
    f[0] = Detail::BitField(blue, false);
    f[1] = Detail::BitField(green, false);
    f[2] = Detail::BitField(red, false);
    f[3] = Detail::BitField(alpha, true);
}

inline quint32 load32(const quint8* p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(quint8* p, quint32 v)
{
    std::memcpy(p, &v, 4);
}

}  // namespace

BitFields32::BitFields32(BaseReadWrite* stream, quint32 red, quint32 green, quint32 blue, quint32 alpha)
    : BaseCodec(stream)
{
    makeFields(m_fields, red, green, blue, alpha);
    // Only these two mask sets skip the per-channel work in ReadBytes; layout 2 still needs its
    // alpha bytes set to 255.
    if (red == 0x00FF0000u && green == 0x0000FF00u && blue == 0x000000FFu)
        m_layout = alpha == 0xFF000000u ? 1 : alpha == 0 ? 2 : 0;
}

BitFields32::~BitFields32() = default;

qint64 BitFields32::ReadBytes(void* buf, qint32 count)
{
    const qint32 pixels = count > 0 ? count / 4 : 0;
    auto* out = static_cast<quint8*>(buf);
    // the words land where their pixels go (4 bytes each) and are unpacked in place
    const qint64 got = Stream()->ReadU32Array(reinterpret_cast<quint32*>(out), pixels);
    if (!Stream()->IsBigEndian() && m_layout == 1) {
        // the little-endian words already are blue, green, red, alpha
    } else if (!Stream()->IsBigEndian() && m_layout == 2) {
        for (qint64 i = 0; i < got; ++i)
            out[4 * i + 3] = 255;
    } else {
        const Detail::BitField* f = m_fields;
        for (qint64 i = 0; i < got; ++i) {
            const quint32 w = load32(out + 4 * i);
            store32(out + 4 * i, quint32(f[0](w)) | quint32(f[1](w)) << 8 | quint32(f[2](w)) << 16
                                     | quint32(f[3](w)) << 24);
        }
    }
    if (got < pixels)
        ThrowFileFormatError("Read error!");
    return count;
}

BitFields16::BitFields16(BaseReadWrite* stream, quint32 red, quint32 green, quint32 blue, quint32 alpha)
    : BaseCodec(stream), m_table(65536)
{
    Detail::BitField f[4];
    makeFields(f, red, green, blue, alpha);
    for (quint32 w = 0; w < 65536; ++w)
        m_table[w] = quint32(f[0](w)) | quint32(f[1](w)) << 8 | quint32(f[2](w)) << 16 | quint32(f[3](w)) << 24;
}

std::shared_ptr<BitFields16> BitFields16::Rgb555(BaseReadWrite* stream)
{
    return std::make_shared<BitFields16>(stream, 0x7C00u, 0x03E0u, 0x001Fu, 0u);
}

BitFields16::~BitFields16() = default;

qint64 BitFields16::ReadBytes(void* buf, qint32 count)
{
    const qint32 pixels = count > 0 ? count / 4 : 0;
    auto* out = static_cast<quint8*>(buf);
    // the words land in the second half of the row; each is read before its 4 bytes are written
    quint8* words = out + 2 * qint64(pixels);
    const qint64 got = Stream()->ReadU16Array(reinterpret_cast<quint16*>(words), pixels);
    const quint32* table = m_table.data();
    // With 4 pixels the words start at byte 8: pixel 2 writes bytes 8 to 11, over words 0 and 1,
    // which are used by then.
    for (qint64 i = 0; i < got; ++i) {
        quint16 w;
        std::memcpy(&w, words + 2 * i, 2);
        store32(out + 4 * i, table[w]);
    }
    if (got < pixels)
        ThrowFileFormatError("Read error!");
    return count;
}

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
