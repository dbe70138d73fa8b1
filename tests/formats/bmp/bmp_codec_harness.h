#pragma once
// The row loop of a bitmap reader, far enough to drive the BMP codecs over real files: the file
// and info headers, the palette, the codec that the compression and bit depth call for, one
// DecodeBytes per row, palette indices and bit-field bytes turned into RGBA rows (top row first).
// Files the codecs do not serve (uncompressed palette, 24- and 32-bit rows) are reported as such.
// Used by the tests and the fuzz target; kept independent of the codecs' own code.
#include "formats/bmp/detail/BmpBitFields.h"
#include "formats/bmp/detail/BmpRle.h"
#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

#include <QBuffer>

#include <cstdlib>
#include <memory>
#include <vector>

namespace bmptest {

using namespace Orvex::Document::FileFormat;

struct Decoded
{
    int width = 0;
    int height = 0;
    int bpp = 0;
    int compression = 0;
    std::vector<quint8> rgba;  // width x height x 4, top row first
};

enum class Result { Decoded, NotForCodecs, TooLarge };

inline Result decodeWithCodecs(const QByteArray& file, Decoded& out, qint64 maxPixels = qint64(1) << 24)
{
    QByteArray data = file;
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
    s.SetPos(10);
    const quint32 offset = s.ReadU32();
    const quint32 headerSize = s.ReadU32();
    const qint32 width = qint32(s.ReadU32());
    const qint32 height = qint32(s.ReadU32());
    s.ReadU16();
    const int bpp = s.ReadU16();
    quint32 compression = 0, colorsUsed = 0;
    if (headerSize >= 40) {
        compression = s.ReadU32();
        s.ReadU32();
        s.ReadU32();
        s.ReadU32();
        colorsUsed = s.ReadU32();
        s.ReadU32();
    }
    std::vector<quint32> palette;
    if (bpp <= 8) {
        const quint32 count = colorsUsed ? std::min<quint32>(colorsUsed, 256) : (1u << bpp);
        palette.resize(count);
        qint64 at = 14 + qint64(headerSize >= 124 ? 124 : headerSize >= 108 ? 108 : 40);
        if (s.ReadU32ArrayAt(palette.data(), qint32(count), at) != qint64(count))
            ThrowFileFormatError("Read error!");
    }
    qint64 at = 54;
    quint32 masks[4] = {};
    s.ReadU32ArrayAt(masks, 4, at);
    if (headerSize < 108)
        masks[3] = 0;

    std::shared_ptr<Codecs::BaseCodec> codec;
    if (compression == 3 && bpp == 16)
        codec = std::make_shared<Codecs::BitFields16>(&s, masks[0], masks[1], masks[2], masks[3]);
    else if (compression == 3)
        codec = std::make_shared<Codecs::BitFields32>(&s, masks[0], masks[1], masks[2], masks[3]);
    else if (compression == 1)
        codec = std::make_shared<Codecs::RLE8>(&s);
    else if (compression == 2)
        codec = std::make_shared<Codecs::RLE4>(&s);
    else if (bpp == 16)
        codec = Codecs::BitFields16::Rgb555(&s);
    else
        return Result::NotForCodecs;
    const bool palettised = compression == 1 || compression == 2;
    if (palettised && bpp != 8 && bpp != 4)
        return Result::NotForCodecs;
    if (!palettised && bpp != 16 && bpp != 32)
        return Result::NotForCodecs;
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return Result::NotForCodecs;
    const qint64 rows = std::abs(qint64(height));
    if (qint64(width) * rows > maxPixels)
        return Result::TooLarge;
    s.SetCodec(codec);

    const qint64 fileRow = ((qint64(bpp) * width + 7) / 8 + 3) & ~qint64(3);
    const qint64 request = bpp == 16 ? 2 * fileRow : fileRow;
    std::vector<quint8> raw(static_cast<size_t>(request));
    out = Decoded{width, int(rows), bpp, int(compression), std::vector<quint8>(size_t(width) * size_t(rows) * 4)};
    s.SetPos(offset);
    for (qint64 r = 0; r < rows; ++r) {
        if (s.DecodeBytes(raw.data(), qint32(request)) < request)
            ThrowFileFormatError("Read error!");
        const qint64 y = height < 0 ? r : rows - 1 - r;
        quint8* px = out.rgba.data() + size_t(y) * size_t(width) * 4;
        for (qint32 x = 0; x < width; ++x, px += 4) {
            if (palettised) {
                const unsigned idx = bpp == 8 ? raw[size_t(x)] : (raw[size_t(x / 2)] >> ((x & 1) ? 0 : 4)) & 15;
                const quint32 e = idx < palette.size() ? palette[idx] : 0;
                px[0] = quint8(e >> 16);
                px[1] = quint8(e >> 8);
                px[2] = quint8(e);
                px[3] = 255;
            } else {
                const quint8* b = raw.data() + size_t(x) * 4;
                px[0] = b[2];
                px[1] = b[1];
                px[2] = b[0];
                px[3] = b[3];
            }
        }
    }
    // an alpha channel that is 0 everywhere means the file has none
    bool allZero = !palettised;
    for (size_t i = 3; allZero && i < out.rgba.size(); i += 4)
        allZero = out.rgba[i] == 0;
    if (allZero)
        for (size_t i = 3; i < out.rgba.size(); i += 4)
            out.rgba[i] = 255;
    return Result::Decoded;
}

}  // namespace bmptest
