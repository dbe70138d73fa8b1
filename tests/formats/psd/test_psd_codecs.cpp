// The channel codecs bound by compression code: PackBits runs and literals, ZIP streams that end
// inside the read-ahead, and the prediction of bytes, 16-bit values and float byte planes. The
// coded bytes are checked against zlib's own inflate and deflate and the PackBits rules.
#include "formats/framework/BaseCodec.h"
#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdCodecs.h"
#include "formats/psd/detail/PsdFileStruct.h"

#include <QBuffer>

#include <cstring>
#include <vector>
#include <zlib.h>
#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QByteArray zlibInflate(const QByteArray& in, int size)
{
    QByteArray out(size, '\0');
    uLongf n = uLongf(size);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.constData()),
                   uLong(in.size())) != Z_OK)
        return QByteArray("failed");
    out.resize(int(n));
    return out;
}

QByteArray zlibDeflate(const QByteArray& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(int(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    out.resize(int(size));
    return out;
}

// Writes through the codec of a compression code into bytes.
struct Writer
{
    QByteArray bytes;
    QBuffer buffer{&bytes};
    std::unique_ptr<PsdFileStruct> psd;
    explicit Writer(int compression)
    {
        buffer.open(QIODevice::WriteOnly);
        psd = std::make_unique<PsdFileStruct>(&buffer, 1);
        EXPECT_TRUE(psd->SetCompression(compression));
    }
};

struct Reader
{
    QByteArray bytes;
    QBuffer buffer{&bytes};
    std::unique_ptr<PsdFileStruct> psd;
    Reader(const QByteArray& data, int compression) : bytes(data)
    {
        buffer.open(QIODevice::ReadOnly);
        psd = std::make_unique<PsdFileStruct>(&buffer, 1);
        EXPECT_TRUE(psd->SetCompression(compression));
    }
};

TEST(PsdCodecs, PackBitsRunsAndLiterals)
{
    struct Case
    {
        const char* row;
        const char* coded;
    } cases[] = {
        {"41424243", "0041ff420043"},
        {"4141", "ff41"},
        {"01020304", "0301020304"},
        {"010202", "0001ff02"},
    };
    for (const Case& c : cases) {
        Writer w(1);
        const QByteArray row = hex(c.row);
        EXPECT_EQ(w.psd->EncodeBytes(row.constData(), row.size()), hex(c.coded).size()) << c.row;
        EXPECT_EQ(w.bytes.toHex(), QByteArray(c.coded)) << c.row;
        Reader r(w.bytes, 1);
        QByteArray back(row.size(), '\0');
        EXPECT_EQ(r.psd->DecodeBytes(back.data(), back.size()), row.size());
        EXPECT_EQ(back, row);
    }
    // 129 equal bytes: a run of 128 and a single byte.
    Writer w(1);
    const QByteArray same(129, '\x07');
    w.psd->EncodeBytes(same.constData(), same.size());
    EXPECT_EQ(w.bytes.toHex(), QByteArray("81070007"));
    // A header 0x80 is skipped; 16-bit values come back in native order.
    Reader r(hex("80ff12") + hex("013400"), 1);
    quint16 v[2] = {};
    EXPECT_EQ(r.psd->DecodeU16s(v, 2), 2);
    EXPECT_EQ(v[0], 0x1212);
    EXPECT_EQ(v[1], 0x3400);
}

TEST(PsdCodecs, ZipStreamsEndWhereTheirDataEnds)
{
    // Two channels' streams back to back: after the first one ends inside the read-ahead, the
    // device stands at the second.
    const QByteArray a(3000, 'a'), b = hex("0102030405");
    Reader r(zlibDeflate(a) + zlibDeflate(b), 2);
    QByteArray got(3000, '\0');
    EXPECT_EQ(r.psd->DecodeBytes(got.data(), got.size()), 3000);
    EXPECT_EQ(got, a);
    EXPECT_EQ(r.psd->GetCodec()->Finish(), 0);
    QByteArray second(5, '\0');
    EXPECT_EQ(r.psd->DecodeBytes(second.data(), 5), 5);
    EXPECT_EQ(second, b);
    // An empty channel reads nothing, without an error; a codec that did nothing finishes with 0.
    Reader empty(QByteArray(), 2);
    char c = 0;
    EXPECT_EQ(empty.psd->DecodeBytes(&c, 1), 0);
    Writer idle(2);
    EXPECT_EQ(idle.psd->GetCodec()->Finish(), 0);
    EXPECT_TRUE(idle.bytes.isEmpty());
    // Data that is not a zlib stream is zlib's error.
    Reader bad(QByteArray(16, '\x55'), 2);
    EXPECT_THROW(bad.psd->DecodeBytes(got.data(), 10), FileFormatError);
}

TEST(PsdCodecs, PredictionOfEachSampleSize)
{
    // Bytes 5, 7, 6 are stored 5, 2, -1.
    {
        Writer w(3);
        const quint8 row[] = {5, 7, 6};
        qint64 n = w.psd->EncodeBytes(row, 3);
        n += w.psd->GetCodec()->Finish();
        EXPECT_EQ(n, w.bytes.size());
        EXPECT_EQ(zlibInflate(w.bytes, 16).toHex(), QByteArray("0502ff"));
        Reader r(w.bytes, 3);
        quint8 back[3] = {};
        EXPECT_EQ(r.psd->DecodeBytes(back, 3), 3);
        EXPECT_EQ(std::memcmp(back, row, 3), 0);
    }
    // 16-bit 1, 3, 2 are stored 1, 2, 0xFFFF, big-endian.
    {
        Writer w(3);
        const quint16 row[] = {1, 3, 2};
        w.psd->EncodeU16s(row, 3);
        w.psd->GetCodec()->Finish();
        EXPECT_EQ(zlibInflate(w.bytes, 16).toHex(), QByteArray("00010002ffff"));
        Reader r(w.bytes, 3);
        quint16 back[3] = {};
        EXPECT_EQ(r.psd->DecodeU16s(back, 3), 3);
        EXPECT_EQ(std::memcmp(back, row, sizeof row), 0);
    }
    // Floats as four byte planes, most significant first, one running difference over all.
    {
        Writer w(3);
        const float row[] = {1.0f, -2.5f};  // 3F800000, C0200000
        w.psd->EncodeFloats(row, 2);
        w.psd->GetCodec()->Finish();
        // planes 3F C0 | 80 20 | 00 00 | 00 00 as differences
        EXPECT_EQ(zlibInflate(w.bytes, 16).toHex(), QByteArray("3f81c0a0e0000000"));
        Reader r(w.bytes, 3);
        float back[2] = {};
        EXPECT_EQ(r.psd->DecodeFloats(back, 2), 2);
        EXPECT_EQ(back[0], 1.0f);
        EXPECT_EQ(back[1], -2.5f);
    }
    // Without prediction 16-bit values are stored big-endian.
    {
        Writer w(2);
        const quint16 row[] = {0x0102, 0xA0B0};
        w.psd->EncodeU16s(row, 2);
        w.psd->GetCodec()->Finish();
        EXPECT_EQ(zlibInflate(w.bytes, 16).toHex(), QByteArray("0102a0b0"));
    }
}

TEST(PsdCodecs, UnknownCodesBindTheRawCodec)
{
    QByteArray bytes = hex("0a0b");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    PsdFileStruct psd(&buffer, 1);
    EXPECT_FALSE(psd.SetCompression(7));
    char got[2] = {};
    EXPECT_EQ(psd.DecodeBytes(got, 2), 2);
    EXPECT_EQ(QByteArray(got, 2), bytes);
}

}  // namespace
