#pragma once
// BaseReadWrite: the byte-order stream under every reader and writer. A thin layer over a
// QIODevice (not owned: never opened, closed or deleted here) with a byte order ("II" little
// endian, "MM" big endian), typed scalar and array reads and writes, positioned reads that leave
// the device position as it was, and a bound codec (Codecs::BaseCodec) through which the decode
// and encode pass-throughs go.
//
// Which operation reaches which (derived file structures rely on it):
// - positioned reads and Skip go through the virtual GetPos and SetPos;
// - typed reads, array reads and ReadBytes read the device directly (none calls ReadBytes/ReadU8);
// - one-value writes and WriteBytes write the device directly; WriteCString goes through WriteU8;
//   array writes go through the virtual one-value writes only when big endian;
// - the base codec reaches the stream only through its virtual operations.
//
// Failures: one-value reads throw FileFormatError "Read error!" when fewer bytes arrive (a
// positioned one "Seek error!" when it cannot seek, with the position restored); writes taken
// short throw "Write error!". Array reads and ReadBytes never throw: a short read shows in the
// result only. Threads: one thread at a time (the one that loads or saves the file).

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class QIODevice;

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace Codecs {
class BaseCodec;
}

class BaseReadWrite
{
public:
    static constexpr quint16 LittleEndianMark = 0x4949;  // "II"
    static constexpr quint16 BigEndianMark = 0x4D4D;     // "MM"

    // Big endian when the low 16 bits of the mark are "MM", little endian for every other value.
    BaseReadWrite(QIODevice* device, quint32 byteOrderMark);
    // A second stream over the other's device and byte order, with a codec of its own.
    BaseReadWrite(const BaseReadWrite& other);
    BaseReadWrite& operator=(const BaseReadWrite&) = delete;
    virtual ~BaseReadWrite();

    virtual qint64 GetSize();
    virtual qint64 GetPos();
    virtual bool SetPos(qint64 pos);

    virtual quint8 ReadU8At(qint64& offset);
    virtual quint8 ReadU8();
    virtual void UngetU8(quint8 byte);
    virtual quint16 ReadU16At(qint64& offset);
    virtual quint16 ReadU16();
    virtual quint32 ReadU32At(qint64& offset);
    virtual quint32 ReadU32();
    virtual quint64 ReadU64At(qint64& offset);
    virtual quint64 ReadU64();
    virtual float ReadFloatAt(qint64& offset);
    virtual float ReadFloat();
    virtual double ReadDoubleAt(qint64& offset);
    virtual double ReadDouble();

    // Positioned arrays: the number of whole elements (bytes for ReadBytesAt); 0 when the seek
    // fails (offset unchanged), else the offset advances by the bytes consumed.
    virtual qint64 ReadU32ArrayAt(quint32* buf, qint32 count, qint64& offset);
    virtual qint64 ReadU16ArrayAt(quint16* buf, qint32 count, qint64& offset);
    virtual qint64 ReadBytesAt(void* buf, qint64 len, qint64& offset);

    // Arrays at the device position: the number of whole elements that arrived.
    virtual qint64 ReadDoubleArray(double* buf, qint32 count);
    virtual qint64 ReadFloatArray(float* buf, qint32 count);
    virtual qint64 ReadFloat24Array(quint8* buf, qint32 count);  // 3-byte samples as stored
    virtual qint64 ReadHalfArray(quint16* buf, qint32 count);    // half floats as stored
    virtual qint64 ReadU64Array(quint64* buf, qint32 count);
    virtual qint64 ReadU32Array(quint32* buf, qint32 count);
    virtual qint64 ReadU24Array(quint8* buf, qint32 count);
    virtual qint64 ReadU16Array(quint16* buf, qint32 count);
    // What the device's read returns: the bytes read, or -1 on a device error.
    virtual qint64 ReadBytes(void* buf, qint64 len);

    virtual qint64 WriteU8(quint8 value);
    virtual qint64 WriteU16(quint16 value);
    virtual qint64 WriteU32(quint32 value);
    virtual qint64 WriteU64(quint64 value);
    virtual qint64 WriteFloat(float value);
    virtual qint64 WriteDouble(double value);
    // The bytes of a zero-terminated text and its 0; nothing for null.
    virtual qint64 WriteCString(const char* text);
    virtual qint64 WriteDoubleArray(const double* buf, qint32 count);
    virtual qint64 WriteFloatArray(const float* buf, qint32 count);
    virtual qint64 WriteU64Array(const quint64* buf, qint32 count);
    virtual qint64 WriteU32Array(const quint32* buf, qint32 count);
    virtual qint64 WriteU16Array(const quint16* buf, qint32 count);
    virtual qint64 WriteBytes(const void* buf, qint64 len);

    void SetCodec(std::shared_ptr<Codecs::BaseCodec> codec);
    std::shared_ptr<Codecs::BaseCodec> GetCodec() const { return m_codec; }
    // Seeks to GetPos() + n; whether the seek succeeded.
    bool Skip(qint64 n);
    QByteArray ReadByteArray(qint64 n);
    QByteArray ReadAll();

    qint64 DecodeBytes(void* buf, qint32 len);
    qint64 DecodeU16s(quint16* buf, qint32 count);
    qint64 DecodeU32s(quint32* buf, qint32 count);
    qint64 DecodeU24s(quint8* buf, qint32 count);
    qint64 DecodeU64s(quint64* buf, qint32 count);
    qint64 DecodeFloats(float* buf, qint32 count);
    qint64 DecodeDoubles(double* buf, qint32 count);
    qint64 EncodeBytes(const void* buf, qint32 len);
    qint64 EncodeU16s(const quint16* buf, qint32 count);
    qint64 EncodeFloats(const float* buf, qint32 count);
    qint64 EncodeDoubles(const double* buf, qint32 count);

    QIODevice* Device() const { return m_device; }
    quint16 ByteOrder() const { return m_byteOrder; }
    // The byte order a file declares: big endian for "MM", little endian for every other mark.
    void SetByteOrder(quint32 byteOrderMark);
    bool IsBigEndian() const { return m_byteOrder != LittleEndianMark; }

protected:
    // For structures that reach their data in another way (a device set later or none at all).
    void SetDevice(QIODevice* device) { m_device = device; }

private:
    template <typename T>
    T readValue();
    template <typename T>
    T readValueAt(qint64& offset);
    template <typename T>
    qint64 readArray(T* buf, qint32 count);
    template <typename T>
    qint64 readArrayAt(T* buf, qint32 count, qint64& offset);
    template <typename T>
    qint64 writeValue(T value);
    template <typename T, typename One>
    qint64 writeArray(const T* buf, qint32 count, One one);
    qint64 readRaw(void* buf, qint64 len);
    void writeRaw(const void* buf, qint64 len);

    QIODevice* m_device;
    std::shared_ptr<Codecs::BaseCodec> m_codec;
    quint16 m_byteOrder;
};

namespace Detail {
// Byte reversal of n elements of 2, 3 (first and third byte exchanged), 4 or 8 bytes, in place.
void swapElements(void* data, qint64 count, int elementSize);
}  // namespace Detail

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
