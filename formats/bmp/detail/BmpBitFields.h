#pragma once
// BitFields16 / BitFields32: BMP pixels described by channel masks (16- or 32-bit words in the
// stream's byte order) unpacked into blue, green, red, alpha bytes. A field is moved so that its
// highest bit lands on bit 7 (a field wider than 8 bits keeps its top 8 bits) and a narrower one
// is widened by repeating its bits downwards; a colour mask of 0 gives 0, an alpha mask of 0
// gives 255. ReadBytes(buffer, count) produces count / 4 pixels, one row, and returns count.
//
// The words are read in one go into the caller's buffer and unpacked in place. Failures: a word
// the stream cannot deliver throws FileFormatError "Read error!" (the pixels before it are
// already in the buffer). One thread; the stream owns the codec.

#include "formats/framework/BaseCodec.h"

#include <memory>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace Detail {

// One channel's mask and shift (24 minus the mask's leading zero bits) with its widening table.
struct BitField
{
    BitField() = default;
    BitField(quint32 mask, bool alpha);

    quint8 operator()(quint32 word) const
    {
        if (!mask)
            return fill;
        // shift lies in -7 .. 24: one right shift of a 64-bit value covers both directions
        const quint8 x = quint8((quint64(word & mask) << 8) >> (shift + 8));
        return narrow ? widen[x] : x;
    }

    quint32 mask = 0;
    int shift = 0;
    bool narrow = false;  // fewer than 8 bits: widened by bit repetition
    quint8 fill = 0;
    quint8 widen[256] = {};
};

}  // namespace Detail

class BitFields32 : public BaseCodec
{
public:
    BitFields32(BaseReadWrite* stream, quint32 red, quint32 green, quint32 blue, quint32 alpha);
    ~BitFields32() override;

    qint64 ReadBytes(void* buf, qint32 count) override;

private:
    Detail::BitField m_fields[4];  // blue, green, red, alpha
    int m_layout = 0;              // 1: the words are B, G, R, A bytes; 2: the same without alpha
};

class BitFields16 : public BaseCodec
{
public:
    // The masks a file declares (bits above 15 never match a 16-bit word).
    BitFields16(BaseReadWrite* stream, quint32 red, quint32 green, quint32 blue, quint32 alpha);
    ~BitFields16() override;
    // The 5-5-5 layout of 16-bit files without bit fields: red 0x7C00, green 0x03E0, blue 0x001F,
    // no alpha.
    static std::shared_ptr<BitFields16> Rgb555(BaseReadWrite* stream);

    qint64 ReadBytes(void* buf, qint32 count) override;

private:
    std::vector<quint32> m_table;  // the four bytes of every 16-bit word
};

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
