// The byte-order stream and the base codec: byte orders, positioned reads that restore the
// position, short array reads, big-endian array writes as single values, and the errors.
#include "formats/framework/BaseCodec.h"
#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatProgress.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <vector>

using namespace Orvex::Document::FileFormat;

namespace {

// Takes ints so that values above 0x7F can be listed without a cast for each one.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// A device that counts write calls, to see how arrays reach it.
class CountingBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;
    int writes = 0;

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        // Counts calls, not bytes, so one array write and several single writes of the same data
        // can be told apart.
        ++writes;
        return QBuffer::writeData(data, len);
    }
};

// A device that takes only the first `limit` bytes.
class FullDevice : public QBuffer
{
public:
    explicit FullDevice(qint64 limit) : m_limit(limit) {}

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        // A write that crosses the limit is cut and reports the short count: with a limit of 3, a
        // 4-byte write at position 0 stores 3. Past the limit the room is clamped to 0, not
        // negative.
        const qint64 room = std::max<qint64>(0, m_limit - pos());
        return QBuffer::writeData(data, std::min(len, room));
    }

private:
    qint64 m_limit;
};

// Returns an empty string when f throws nothing. Other exception types pass through and fail the
// test.
template <typename F>
QString errorOf(F f)
{
    try {
        f();
    } catch (const FileFormatError& e) {
        return e.message();
    }
    return QString();
}

}  // namespace

TEST(FormatStream, ByteOrderDecidesTheValue)
{
    struct Case
    {
        quint32 mark;
        quint16 u16;
        quint32 u32;
    };
    const Case cases[] = {
        {0x4D4D, 0x1234, 0x12345678},
        {0x12344D4D, 0x1234, 0x12345678},  // only the low 16 bits count
        {0x4949, 0x3412, 0x78563412},
        {0, 0x3412, 0x78563412},            // anything else is little endian
    };
    for (const Case& c : cases) {
        // The first two bytes are for the 16-bit read and the next four for the 32-bit one, so the
        // second value also shows that the first read advanced by two.
        QByteArray data = bytes({0x12, 0x34, 0x12, 0x34, 0x56, 0x78});
        QBuffer dev(&data);
        dev.open(QIODevice::ReadOnly);
        BaseReadWrite s(&dev, c.mark);
        EXPECT_EQ(s.ReadU16(), c.u16) << std::hex << c.mark;
        EXPECT_EQ(s.ReadU32(), c.u32) << std::hex << c.mark;
    }
}

TEST(FormatStream, FloatsAreSwappedAsTheirBitPatterns)
{
    QByteArray data;
    QBuffer dev(&data);
    dev.open(QIODevice::ReadWrite);
    BaseReadWrite s(&dev, BaseReadWrite::BigEndianMark);
    EXPECT_EQ(s.WriteFloat(1.5f), 4);
    EXPECT_EQ(s.WriteDouble(-2.25), 8);
    // 1.5f has the bit pattern 0x3FC00000 and -2.25 has 0xC002000000000000; big-endian order
    // stores them from the highest byte.
    EXPECT_EQ(data.left(4), bytes({0x3F, 0xC0, 0x00, 0x00}));
    EXPECT_EQ(data.mid(4), bytes({0xC0, 0x02, 0, 0, 0, 0, 0, 0}));
    s.SetPos(0);
    EXPECT_EQ(s.ReadFloat(), 1.5f);
    EXPECT_EQ(s.ReadDouble(), -2.25);
}

TEST(FormatStream, PositionedReadsRestoreThePosition)
{
    QByteArray data(200, 0);
    for (int i = 0; i < 200; ++i)
        data[i] = char(i);
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
    // 100 serves as the marker position that each positioned read below must leave in place,
    // whether it succeeds or fails.
    ASSERT_TRUE(s.SetPos(100));

    qint64 offset = 8;
    // Byte i holds the value i, so offset 8 yields 08 09 0A 0B, and the caller's offset moves on
    // by the four bytes read.
    EXPECT_EQ(s.ReadU32At(offset), 0x0B0A0908u);
    EXPECT_EQ(offset, 12);
    EXPECT_EQ(s.GetPos(), 100);

    // one byte before the end: the read comes short, the position and the offset stay
    offset = 199;
    EXPECT_EQ(errorOf([&] { s.ReadU16At(offset); }), "Read error!");
    EXPECT_EQ(offset, 199);
    EXPECT_EQ(s.GetPos(), 100);

    offset = -5;
    EXPECT_EQ(errorOf([&] { s.ReadU8At(offset); }), "Seek error!");
    // The array form reports the failed seek as 0 elements instead of throwing, and does not touch
    // the null target.
    EXPECT_EQ(s.ReadU16ArrayAt(nullptr, 4, offset), 0);
    EXPECT_EQ(offset, -5);

    quint16 pair[4];
    offset = 195;
    EXPECT_EQ(s.ReadU16ArrayAt(pair, 4, offset), 2);  // 5 bytes left: two whole elements
    // The offset advances by whole elements only, 2 * 2 bytes from 195, and does not count the odd
    // last byte.
    EXPECT_EQ(offset, 199);
    EXPECT_EQ(pair[1], 0xC6C5);
    EXPECT_EQ(s.GetPos(), 100);

    char raw[10];
    offset = 196;
    EXPECT_EQ(s.ReadBytesAt(raw, 10, offset), 4);
    EXPECT_EQ(offset, 200);
    EXPECT_EQ(s.GetPos(), 100);
}

TEST(FormatStream, ArrayReadsCountWholeElementsAndNeverThrow)
{
    QByteArray data = bytes({1, 2, 3, 4, 5, 6, 7});
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    {
        BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
        quint16 out[10] = {};
        EXPECT_EQ(s.ReadU16Array(out, 10), 3);
        EXPECT_EQ(out[2], 0x0605);
        EXPECT_EQ(s.GetPos(), 7);  // the seventh byte is consumed but not returned
        // At the end of the data an array read returns 0, while the single read after it throws.
        EXPECT_EQ(s.ReadU16Array(out, 10), 0);
        EXPECT_EQ(errorOf([&] { s.ReadU8(); }), "Read error!");
    }
    {
        dev.seek(0);
        BaseReadWrite s(&dev, BaseReadWrite::BigEndianMark);
        quint8 out[6] = {};
        EXPECT_EQ(s.ReadU24Array(out, 2), 2);
        // Three-byte elements are swapped too: 1 2 3 in the stream becomes 3 2 1 in memory.
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), 6), bytes({3, 2, 1, 6, 5, 4}));
        quint64 big[1];
        dev.seek(0);
        EXPECT_EQ(s.ReadU64Array(big, 1), 0);  // 7 bytes are not one element
        dev.seek(0);
        quint32 w[1];
        EXPECT_EQ(s.ReadU32Array(w, 1), 1);
        EXPECT_EQ(w[0], 0x01020304u);
    }
}

TEST(FormatStream, ArrayWritesGoThroughSingleValuesWhenBigEndian)
{
    const quint16 values[3] = {0x0102, 0x0304, 0x0506};
    for (quint16 mark : {BaseReadWrite::BigEndianMark, BaseReadWrite::LittleEndianMark}) {
        QByteArray data;
        CountingBuffer dev(&data);
        dev.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        BaseReadWrite s(&dev, mark);
        EXPECT_EQ(s.WriteU16Array(values, 3), 6);
        // Big-endian values need swapping and arrive as three writes of two bytes; the
        // little-endian array goes out in one write of six.
        if (mark == BaseReadWrite::BigEndianMark) {
            EXPECT_EQ(dev.writes, 3);
            EXPECT_EQ(data, bytes({1, 2, 3, 4, 5, 6}));
        } else {
            EXPECT_EQ(dev.writes, 1);
            EXPECT_EQ(data, bytes({2, 1, 4, 3, 6, 5}));
        }
    }
}

TEST(FormatStream, TextsAndShortWrites)
{
    QByteArray data;
    QBuffer dev(&data);
    dev.open(QIODevice::WriteOnly);
    BaseReadWrite s(&dev, BaseReadWrite::LittleEndianMark);
    // The count includes the terminating zero. A null text writes nothing, not even the zero.
    EXPECT_EQ(s.WriteCString("ab"), 3);
    EXPECT_EQ(s.WriteCString(nullptr), 0);
    EXPECT_EQ(data, bytes({0x61, 0x62, 0}));

    // Limit 0 stops the first value, 3 cuts it short, and 5 lets it through but leaves one byte
    // for the second. The 8-byte array comes short at all three.
    for (int limit : {0, 3, 5}) {
        FullDevice full(limit);
        full.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        BaseReadWrite f(&full, BaseReadWrite::LittleEndianMark);
        const quint32 values[2] = {1, 2};
        EXPECT_EQ(errorOf([&] { f.WriteU32(1); f.WriteU32(2); }), "Write error!") << limit;
        // The room depends on the position, so rewinding gives the device its capacity back for
        // the array write.
        full.seek(0);
        EXPECT_EQ(errorOf([&] { f.WriteU32Array(values, 2); }), "Write error!") << limit;
    }
}

TEST(FormatStream, BaseCodecIsARawPassThrough)
{
    QByteArray data = bytes({0x12, 0x34, 0x56, 0x78, 0x9A});
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    BaseReadWrite s(&dev, BaseReadWrite::BigEndianMark);
    char none[1];
    // A request for zero bytes must not move the position: the next read still starts at 0x12.
    EXPECT_EQ(s.DecodeBytes(none, 0), 0);
    quint16 v[2];
    // The 16-bit decode applies the stream's byte order, here big endian.
    EXPECT_EQ(s.DecodeU16s(v, 2), 2);
    EXPECT_EQ(v[0], 0x1234);
    EXPECT_EQ(v[1], 0x5678);
    char rest[4];
    // One byte is left of the four asked for, and the short count is returned without an error.
    EXPECT_EQ(s.DecodeBytes(rest, 4), 1);

    // a codec made for one stream keeps reading its own after it is bound to another
    QByteArray other = bytes({0xAA, 0xBB});
    QBuffer dev2(&other);
    dev2.open(QIODevice::ReadOnly);
    BaseReadWrite second(s);
    BaseReadWrite third(&dev2, BaseReadWrite::LittleEndianMark);
    third.SetCodec(second.GetCodec());
    // Rewinding s moves the device that the shared codec reads. third therefore gets 0x12 from
    // there, not 0xAA from its own device.
    s.SetPos(0);
    quint8 b;
    EXPECT_EQ(third.DecodeBytes(&b, 1), 1);
    EXPECT_EQ(b, 0x12);
    EXPECT_EQ(second.ByteOrder(), BaseReadWrite::BigEndianMark);
}

TEST(FormatStream, ProgressRangeStepsAndCancels)
{
    ProgressData progress;
    {
        ProgressRange guard;
        BeginProgressRange(guard, &progress, 4);
        // One call both advances the count by a step and checks for cancellation.
        ThrowIfCanceled(guard);
        EXPECT_EQ(progress.doneCount(), 1);
        progress.Cancel();
        EXPECT_EQ(errorOf([&] { ThrowIfCanceled(guard); }), "Canceled by user");
    }
    // Leaving the scope closes the guard's level, even after the cancelled step has thrown.
    EXPECT_EQ(progress.levelDepth(), 0);
    ProgressRange none;
    // Without progress data the range stays inert, so callers need no null check of their own.
    BeginProgressRange(none, nullptr, 4);
    EXPECT_NO_THROW(ThrowIfCanceled(none));
}
