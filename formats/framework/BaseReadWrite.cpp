/*
 * Reads and writes numbers, arrays and raw bytes on a device in either byte order. Elements are
 * byte-swapped only when the stream is set to big endian, which takes the host to be little
 * endian. Single-value reads that come up short and failed writes throw, while array reads report
 * a smaller count instead. The At variants read at a caller's offset and put the device position
 * back. The Decode and Encode calls go through the bound codec, which by default leads back to the
 * raw array operations.
 */
#include "formats/framework/BaseReadWrite.h"

#include "formats/framework/BaseCodec.h"
#include "formats/framework/FileFormatError.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace Detail {

// Reverses each element in place. The copies through a local value let the data start at an
// unaligned address. Sizes without a case, such as 1, are left unchanged.
void swapElements(void* data, qint64 count, int elementSize)
{
    auto* p = static_cast<uint8_t*>(data);
    switch (elementSize) {
    case 2:
        for (qint64 i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            v = __builtin_bswap16(v);
            std::memcpy(p + 2 * i, &v, 2);
        }
        break;
    case 3:
        for (qint64 i = 0; i < count; ++i)
            std::swap(p[3 * i], p[3 * i + 2]);
        break;
    case 4:
        for (qint64 i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            v = __builtin_bswap32(v);
            std::memcpy(p + 4 * i, &v, 4);
        }
        break;
    case 8:
        for (qint64 i = 0; i < count; ++i) {
            uint64_t v;
            std::memcpy(&v, p + 8 * i, 8);
            v = __builtin_bswap64(v);
            std::memcpy(p + 8 * i, &v, 8);
        }
        break;
    default:
        break;
    }
}

}  // namespace Detail

namespace {

// A value's bytes reversed (the 32- and 64-bit patterns of floats and doubles).
template <typename T>
T swapped(T v)
{
    Detail::swapElements(&v, 1, int(sizeof(T)));
    return v;
}

// Element sizes of the 3-byte reads, which have no C++ type of their own.
struct Bytes3
{
    quint8 b[3];
};

}  // namespace

// Only the low 16 bits of the mark count, and anything but the big-endian mark selects little
// endian.
BaseReadWrite::BaseReadWrite(QIODevice* device, quint32 byteOrderMark)
    : m_device(device),
      m_codec(std::make_shared<Codecs::BaseCodec>(this)),
      m_byteOrder((byteOrderMark & 0xFFFFu) == BigEndianMark ? BigEndianMark : LittleEndianMark)
{
}

void BaseReadWrite::SetByteOrder(quint32 byteOrderMark)
{
    m_byteOrder = (byteOrderMark & 0xFFFFu) == BigEndianMark ? BigEndianMark : LittleEndianMark;
}

// The copy shares the device, and with it the position, but gets a plain codec of its own: the
// other stream's codec would go on reading through that stream.
BaseReadWrite::BaseReadWrite(const BaseReadWrite& other)
    : m_device(other.m_device), m_codec(std::make_shared<Codecs::BaseCodec>(this)), m_byteOrder(other.m_byteOrder)
{
}

BaseReadWrite::~BaseReadWrite() = default;

qint64 BaseReadWrite::GetSize()
{
    return m_device ? m_device->size() : 0;
}

qint64 BaseReadWrite::GetPos()
{
    return m_device ? m_device->pos() : 0;
}

bool BaseReadWrite::SetPos(qint64 pos)
{
    return m_device && m_device->seek(pos);
}

// Gives -1 without a device or for a negative length, else what the device returns, which may be
// fewer bytes than asked.
qint64 BaseReadWrite::readRaw(void* buf, qint64 len)
{
    if (!m_device)
        return -1;
    if (len <= 0)
        return len == 0 ? m_device->read(static_cast<char*>(buf), 0) : -1;
    return m_device->read(static_cast<char*>(buf), len);
}

void BaseReadWrite::writeRaw(const void* buf, qint64 len)
{
    // Tested before the device, so writing nothing succeeds even on a stream without one.
    if (len <= 0)
        return;
    if (!m_device || m_device->write(static_cast<const char*>(buf), len) != len)
        ThrowFileFormatError("Write error!");
}

template <typename T>
T BaseReadWrite::readValue()
{
    T v;
    // A partial value is an error, though its bytes have been consumed by then. In a big-endian
    // file the bytes 00 10 load as 0x1000 and are swapped to 16.
    if (readRaw(&v, qint64(sizeof(T))) != qint64(sizeof(T)))
        ThrowFileFormatError("Read error!");
    return IsBigEndian() ? swapped(v) : v;
}

template <typename T>
T BaseReadWrite::readValueAt(qint64& offset)
{
    const qint64 back = GetPos();
    if (!SetPos(offset))
        ThrowFileFormatError("Seek error!");
    T v;
    const qint64 got = readRaw(&v, qint64(sizeof(T)));
    // Goes back before the length is tested, so the position is restored also when the read
    // throws; offset then stays as it was.
    SetPos(back);
    if (got != qint64(sizeof(T)))
        ThrowFileFormatError("Read error!");
    offset += qint64(sizeof(T));
    return IsBigEndian() ? swapped(v) : v;
}

// Returns whole elements and does not throw on a short read: ten bytes left for 4-byte elements
// give 2, and the odd two bytes are consumed from the device and stay unswapped in buf. Failures
// and a count of zero or less give 0.
template <typename T>
qint64 BaseReadWrite::readArray(T* buf, qint32 count)
{
    if (count <= 0)
        return 0;
    const qint64 got = readRaw(buf, qint64(count) * qint64(sizeof(T)));
    if (got <= 0)
        return 0;
    const qint64 n = got / qint64(sizeof(T));
    if (IsBigEndian())
        Detail::swapElements(buf, n, int(sizeof(T)));
    return n;
}

template <typename T>
qint64 BaseReadWrite::readArrayAt(T* buf, qint32 count, qint64& offset)
{
    const qint64 back = GetPos();
    if (!SetPos(offset))
        return 0;
    const qint64 got = count > 0 ? readRaw(buf, qint64(count) * qint64(sizeof(T))) : 0;
    SetPos(back);
    if (got <= 0)
        return 0;
    const qint64 n = got / qint64(sizeof(T));
    // Advances by whole elements only: ten bytes for 4-byte elements move it by 8, so the next
    // call reads the last two bytes again.
    offset += n * qint64(sizeof(T));
    if (IsBigEndian())
        Detail::swapElements(buf, n, int(sizeof(T)));
    return n;
}

template <typename T>
qint64 BaseReadWrite::writeValue(T value)
{
    if (IsBigEndian())
        value = swapped(value);
    writeRaw(&value, qint64(sizeof(T)));
    return qint64(sizeof(T));
}

// Little-endian output goes out in a single write. For big endian each element is passed by value
// to the member function one, which swaps its copy, so the caller's buffer is not altered.
template <typename T, typename One>
qint64 BaseReadWrite::writeArray(const T* buf, qint32 count, One one)
{
    if (count <= 0)
        return 0;
    if (!IsBigEndian()) {
        const qint64 len = qint64(count) * qint64(sizeof(T));
        writeRaw(buf, len);
        return len;
    }
    qint64 sum = 0;
    for (qint32 i = 0; i < count; ++i)
        sum += (this->*one)(buf[i]);
    return sum;
}

quint8 BaseReadWrite::ReadU8At(qint64& offset) { return readValueAt<quint8>(offset); }
quint8 BaseReadWrite::ReadU8() { return readValue<quint8>(); }

// The next read delivers this byte again, so several bytes must be put back last one first.
void BaseReadWrite::UngetU8(quint8 byte)
{
    if (m_device)
        m_device->ungetChar(char(byte));
}

quint16 BaseReadWrite::ReadU16At(qint64& offset) { return readValueAt<quint16>(offset); }
quint16 BaseReadWrite::ReadU16() { return readValue<quint16>(); }
quint32 BaseReadWrite::ReadU32At(qint64& offset) { return readValueAt<quint32>(offset); }
quint32 BaseReadWrite::ReadU32() { return readValue<quint32>(); }
quint64 BaseReadWrite::ReadU64At(qint64& offset) { return readValueAt<quint64>(offset); }
quint64 BaseReadWrite::ReadU64() { return readValue<quint64>(); }
float BaseReadWrite::ReadFloatAt(qint64& offset) { return readValueAt<float>(offset); }
float BaseReadWrite::ReadFloat() { return readValue<float>(); }
double BaseReadWrite::ReadDoubleAt(qint64& offset) { return readValueAt<double>(offset); }
double BaseReadWrite::ReadDouble() { return readValue<double>(); }

qint64 BaseReadWrite::ReadU32ArrayAt(quint32* buf, qint32 count, qint64& offset)
{
    return readArrayAt(buf, count, offset);
}

qint64 BaseReadWrite::ReadU16ArrayAt(quint16* buf, qint32 count, qint64& offset)
{
    return readArrayAt(buf, count, offset);
}

// Unlike ReadBytes this turns failures into 0; offset moves by the bytes delivered, which may be
// fewer than len.
qint64 BaseReadWrite::ReadBytesAt(void* buf, qint64 len, qint64& offset)
{
    const qint64 back = GetPos();
    if (!SetPos(offset))
        return 0;
    const qint64 got = len > 0 ? readRaw(buf, len) : 0;
    SetPos(back);
    if (got <= 0)
        return 0;
    offset += got;
    return got;
}

qint64 BaseReadWrite::ReadDoubleArray(double* buf, qint32 count) { return readArray(buf, count); }
qint64 BaseReadWrite::ReadFloatArray(float* buf, qint32 count) { return readArray(buf, count); }
qint64 BaseReadWrite::ReadFloat24Array(quint8* buf, qint32 count)
{
    // buf must hold 3 x count bytes; the cast makes the count and the byte swap work on 3-byte
    // elements.
    return readArray(reinterpret_cast<Bytes3*>(buf), count);
}
qint64 BaseReadWrite::ReadHalfArray(quint16* buf, qint32 count) { return readArray(buf, count); }
qint64 BaseReadWrite::ReadU64Array(quint64* buf, qint32 count) { return readArray(buf, count); }
qint64 BaseReadWrite::ReadU32Array(quint32* buf, qint32 count) { return readArray(buf, count); }
qint64 BaseReadWrite::ReadU24Array(quint8* buf, qint32 count)
{
    return readArray(reinterpret_cast<Bytes3*>(buf), count);
}
qint64 BaseReadWrite::ReadU16Array(quint16* buf, qint32 count) { return readArray(buf, count); }

qint64 BaseReadWrite::ReadBytes(void* buf, qint64 len)
{
    return readRaw(buf, len);
}

qint64 BaseReadWrite::WriteU8(quint8 value)
{
    if (!m_device || !m_device->putChar(char(value)))
        ThrowFileFormatError("Write error!");
    return 1;
}

qint64 BaseReadWrite::WriteU16(quint16 value) { return writeValue(value); }
qint64 BaseReadWrite::WriteU32(quint32 value) { return writeValue(value); }
qint64 BaseReadWrite::WriteU64(quint64 value) { return writeValue(value); }
qint64 BaseReadWrite::WriteFloat(float value) { return writeValue(value); }
qint64 BaseReadWrite::WriteDouble(double value) { return writeValue(value); }

qint64 BaseReadWrite::WriteCString(const char* text)
{
    // A null text writes nothing at all, while an empty one writes its closing zero byte and
    // returns 1; "BM" returns 3.
    if (!text)
        return 0;
    qint64 n = 0;
    for (const char* c = text; *c; ++c)
        n += WriteU8(quint8(*c));
    return n + WriteU8(0);
}

qint64 BaseReadWrite::WriteDoubleArray(const double* buf, qint32 count)
{
    return writeArray(buf, count, &BaseReadWrite::WriteDouble);
}
qint64 BaseReadWrite::WriteFloatArray(const float* buf, qint32 count)
{
    return writeArray(buf, count, &BaseReadWrite::WriteFloat);
}
qint64 BaseReadWrite::WriteU64Array(const quint64* buf, qint32 count)
{
    return writeArray(buf, count, &BaseReadWrite::WriteU64);
}
qint64 BaseReadWrite::WriteU32Array(const quint32* buf, qint32 count)
{
    return writeArray(buf, count, &BaseReadWrite::WriteU32);
}
qint64 BaseReadWrite::WriteU16Array(const quint16* buf, qint32 count)
{
    return writeArray(buf, count, &BaseReadWrite::WriteU16);
}

qint64 BaseReadWrite::WriteBytes(const void* buf, qint64 len)
{
    writeRaw(buf, len);
    return std::max<qint64>(len, 0);
}

void BaseReadWrite::SetCodec(std::shared_ptr<Codecs::BaseCodec> codec)
{
    // The Decode and Encode calls use the codec without testing it, so it must not be null.
    m_codec = std::move(codec);
}

bool BaseReadWrite::Skip(qint64 n)
{
    // Relative to the current position, so a negative n moves back; false when the device refuses
    // the seek or there is none.
    return SetPos(GetPos() + n);
}

QByteArray BaseReadWrite::ReadByteArray(qint64 n)
{
    // Near the end of the data the array is shorter than n and nothing is thrown, so callers must
    // check its size.
    return m_device ? m_device->read(n) : QByteArray();
}

QByteArray BaseReadWrite::ReadAll()
{
    return m_device ? m_device->readAll() : QByteArray();
}

// From here down the bound codec decides what is read or written; the counts are elements, not
// bytes, apart from the byte calls.
qint64 BaseReadWrite::DecodeBytes(void* buf, qint32 len) { return m_codec->ReadBytes(buf, len); }
qint64 BaseReadWrite::DecodeU16s(quint16* buf, qint32 count) { return m_codec->ReadU16s(buf, count); }
qint64 BaseReadWrite::DecodeU32s(quint32* buf, qint32 count) { return m_codec->ReadU32s(buf, count); }
qint64 BaseReadWrite::DecodeU24s(quint8* buf, qint32 count) { return m_codec->ReadU24s(buf, count); }
qint64 BaseReadWrite::DecodeU64s(quint64* buf, qint32 count) { return m_codec->ReadU64s(buf, count); }
qint64 BaseReadWrite::DecodeFloats(float* buf, qint32 count) { return m_codec->ReadFloats(buf, count); }
qint64 BaseReadWrite::DecodeDoubles(double* buf, qint32 count) { return m_codec->ReadDoubles(buf, count); }
qint64 BaseReadWrite::EncodeBytes(const void* buf, qint32 len) { return m_codec->WriteBytes(buf, len); }
qint64 BaseReadWrite::EncodeU16s(const quint16* buf, qint32 count) { return m_codec->WriteU16s(buf, count); }
qint64 BaseReadWrite::EncodeFloats(const float* buf, qint32 count) { return m_codec->WriteFloats(buf, count); }
qint64 BaseReadWrite::EncodeDoubles(const double* buf, qint32 count) { return m_codec->WriteDoubles(buf, count); }

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
