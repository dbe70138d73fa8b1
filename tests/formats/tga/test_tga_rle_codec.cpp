// The TGA run-length codec on its own: packets as the format defines them (runs and raw packets
// of up to 128 pixels, a raw packet never taking the last pixel of a row with the one before),
// decoding that carries a packet across rows, and refusal of data that ends inside a packet.
#include "formats/format_test_support.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/tga/detail/TgaRleCodec.h"

#include <QBuffer>
#include <memory>
#include <random>
#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat;

namespace {

QByteArray encode(const QByteArray& row, int depth)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    BaseReadWrite stream(&buffer, BaseReadWrite::LittleEndianMark);
    auto codec = std::make_shared<Codecs::TgaRleCodec>(&stream, depth);
    stream.SetCodec(codec);
    const qint64 written = stream.EncodeBytes(row.constData(), row.size());
    EXPECT_EQ(written, out.size());
    return out;
}

// The rows of rowBytes each that the data decodes to, and the pixels left in the last packet.
std::vector<QByteArray> decode(QByteArray data, int depth, int rowBytes, int rows, int* pending = nullptr)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BaseReadWrite stream(&buffer, BaseReadWrite::LittleEndianMark);
    auto codec = std::make_shared<Codecs::TgaRleCodec>(&stream, depth);
    stream.SetCodec(codec);
    std::vector<QByteArray> out;
    for (int r = 0; r < rows; ++r) {
        QByteArray row(rowBytes, 0);
        EXPECT_EQ(stream.DecodeBytes(row.data(), rowBytes), rowBytes);
        out.push_back(row);
    }
    if (pending)
        *pending = codec->Pending();
    return out;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

TEST(TgaRleCodec, EncodesRowsAsTheFormatsPackets)
{
    struct Case
    {
        const char* what;
        QByteArray row;
        int depth;
        QByteArray packets;
    } cases[] = {
        {"200 equal bytes", QByteArray(200, 'x'), 8, bytes({0xFF, 'x', 0xC7, 'x'})},
        {"A A B C D", QByteArray("AABCD"), 8, bytes({0x81, 'A', 0x01, 'B', 'C', 0x00, 'D'})},
        {"A B C", QByteArray("ABC"), 8, bytes({0x01, 'A', 'B', 0x00, 'C'})},
        {"one pixel", QByteArray("abc"), 24, bytes({0x00, 'a', 'b', 'c'})},
        {"raw then run", QByteArray("ABCC"), 8, bytes({0x01, 'A', 'B', 0x81, 'C'})},
        // 16-bit pixels compare as whole values: 0x0101 0x0102 are no run.
        {"16-bit pixels", bytes({1, 1, 2, 1, 2, 1}), 16, bytes({0x00, 1, 1, 0x81, 2, 1})},
        {"32-bit run", QByteArray("abcdabcdabcd"), 32, bytes({0x82, 'a', 'b', 'c', 'd'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encode(c.row, c.depth), c.packets);
    }
}

TEST(TgaRleCodec, LongRawStretchesSplitAt128Pixels)
{
    QByteArray row;
    for (int i = 0; i < 300; ++i)
        row.append(char(i % 2 ? 'a' + i % 7 : 'A' + i % 5));
    const QByteArray packets = encode(row, 8);
    ASSERT_EQ(quint8(packets[0]), 0x7F);
    ASSERT_EQ(quint8(packets[129]), 0x7F);
    EXPECT_EQ(decode(packets, 8, 300, 1)[0], row);
}

TEST(TgaRleCodec, DecodesWhatItEncodesAndCarriesPacketsAcrossRows)
{
    // A run of 128 24-bit pixels from one header.
    EXPECT_EQ(decode(bytes({0xFF, 1, 2, 3}), 24, 128 * 3, 1)[0], QByteArray("\x01\x02\x03", 3).repeated(128));

    // A run and a raw packet that both cross the row end (rows of 3 pixels).
    int pending = -1;
    const auto rows = decode(bytes({0x83, 'r', 0x02, 'a', 'b', 'c'}), 8, 3, 2, &pending);
    EXPECT_EQ(rows[0], QByteArray("rrr"));
    EXPECT_EQ(rows[1], QByteArray("rab"));
    EXPECT_EQ(pending, 1);

    std::mt19937 rng(3);
    for (int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        const int pb = depth / 8;
        QByteArray row;
        for (int i = 0; i < 999 * pb; ++i)
            row.append(char(rng() % 3 ? 7 : rng()));
        const QByteArray packets = encode(row, depth);
        EXPECT_EQ(decode(packets, depth, row.size(), 1)[0], row);
        // In rows of 27 pixels: packets cross every row end, where the fixed-size copies of short
        // raw packets must give way to exact ones (the sanitizer build sees a write past a row).
        QByteArray joined;
        for (const QByteArray& part : decode(packets, depth, 27 * pb, 37))
            joined += part;
        EXPECT_EQ(joined, row);
    }
}

TEST(TgaRleCodec, DataEndingInsideAPacketIsAReadError)
{
    const QByteArray cuts[] = {bytes({0x85}), bytes({0x85, 1, 2}), bytes({0x05, 1, 2, 3}), QByteArray()};
    for (const QByteArray& data : cuts) {
        SCOPED_TRACE(data.toHex().toStdString());
        QByteArray copy = data;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        BaseReadWrite stream(&buffer, BaseReadWrite::LittleEndianMark);
        stream.SetCodec(std::make_shared<Codecs::TgaRleCodec>(&stream, 24));
        QByteArray row(6 * 3, 0);
        EXPECT_EQ(formattest::errorOf([&] { stream.DecodeBytes(row.data(), row.size()); }),
                  QStringLiteral("Read error!"));
    }
}

}  // namespace
