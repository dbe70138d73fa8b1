#include "formats/bmp/BmpBitFields.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace Detail {

BitField::BitField(quint32 m, bool alpha) : mask(m), fill(alpha ? 255 : 0)
{
    if (!mask)
        return;
    shift = 24 - __builtin_clz(mask);
    const int n = __builtin_popcount(mask);
    for (int x = 0; x < 256; ++x) {
        quint32 r = quint32(x);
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

// Unpacks n words into blue, green, red, alpha bytes.
template <typename Word>
void unpack(quint8* out, const Word* words, qint64 n, const Detail::BitField* f)
{
    for (qint64 i = 0; i < n; ++i) {
        const quint32 w = words[i];
        out[0] = f[0](w);
        out[1] = f[1](w);
        out[2] = f[2](w);
        out[3] = f[3](w);
        out += 4;
    }
}

// One row: count / 4 words read at once, unpacked; a word that did not arrive is a read error.
template <typename Word>
qint64 readRow(BaseReadWrite* stream, std::vector<Word>& words, void* buf, qint32 count, const Detail::BitField* f)
{
    const qint32 pixels = count > 0 ? count / 4 : 0;
    words.resize(size_t(pixels));
    qint64 got;
    if constexpr (sizeof(Word) == 2)
        got = stream->ReadU16Array(words.data(), pixels);
    else
        got = stream->ReadU32Array(words.data(), pixels);
    unpack(static_cast<quint8*>(buf), words.data(), got, f);
    if (got < pixels)
        ThrowFileFormatError("Read error!");
    return count;
}

void makeFields(Detail::BitField* f, quint32 red, quint32 green, quint32 blue, quint32 alpha)
{
    f[0] = Detail::BitField(blue, false);
    f[1] = Detail::BitField(green, false);
    f[2] = Detail::BitField(red, false);
    f[3] = Detail::BitField(alpha, true);
}

}  // namespace

BitFields32::BitFields32(BaseReadWrite* stream, quint32 red, quint32 green, quint32 blue, quint32 alpha)
    : BaseCodec(stream)
{
    makeFields(m_fields, red, green, blue, alpha);
}

BitFields32::~BitFields32() = default;

qint64 BitFields32::ReadBytes(void* buf, qint32 count)
{
    return readRow(Stream(), m_words, buf, count, m_fields);
}

BitFields16::BitFields16(BaseReadWrite* stream, quint32 red, quint32 green, quint32 blue, quint32 alpha)
    : BaseCodec(stream)
{
    makeFields(m_fields, red, green, blue, alpha);
}

std::shared_ptr<BitFields16> BitFields16::Rgb555(BaseReadWrite* stream)
{
    return std::make_shared<BitFields16>(stream, 0x7C00u, 0x03E0u, 0x001Fu, 0u);
}

BitFields16::~BitFields16() = default;

qint64 BitFields16::ReadBytes(void* buf, qint32 count)
{
    return readRow(Stream(), m_words, buf, count, m_fields);
}

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
