#pragma once
// Codecs::BaseCodec: the codec every stream has bound. It turns the stream's raw bytes into
// decoded values and back; this base codes nothing and forwards each call to the matching raw
// operation of its own stream (the one that made it, which it never owns: the stream owns the
// codec through a shared pointer). A codec bound to a second stream still reads and writes
// through its own.
//
// Contract of every derived codec: a read (buf, count) delivers up to count decoded elements and
// returns how many; a write returns a count of what reached the stream; Restart comes before a new
// coded unit, Finish ends one (a streaming compressor flushes and returns its bytes; a streaming
// decompressor gives the bytes it fetched but did not use back with UngetU8). Slots a codec does
// not override stay raw pass-throughs.

#include <QtGlobal>

namespace Orvex {
namespace Document {
namespace FileFormat {

class BaseReadWrite;

namespace Codecs {

class BaseCodec
{
public:
    explicit BaseCodec(BaseReadWrite* stream) : m_stream(stream) {}
    BaseCodec(const BaseCodec&) = delete;
    BaseCodec& operator=(const BaseCodec&) = delete;
    virtual ~BaseCodec();

    virtual void Restart();
    virtual qint64 Finish();
    virtual qint64 ReadDoubles(double* buf, qint32 count);
    virtual qint64 ReadFloats(float* buf, qint32 count);
    virtual qint64 ReadFloat24s(quint8* buf, qint32 count);
    virtual qint64 ReadHalfs(quint16* buf, qint32 count);
    virtual qint64 ReadU64s(quint64* buf, qint32 count);
    virtual qint64 ReadU32s(quint32* buf, qint32 count);
    virtual qint64 ReadU24s(quint8* buf, qint32 count);
    virtual qint64 ReadU16s(quint16* buf, qint32 count);
    virtual qint64 ReadBytes(void* buf, qint32 len);
    virtual qint64 WriteDoubles(const double* buf, qint32 count);
    virtual qint64 WriteFloats(const float* buf, qint32 count);
    virtual qint64 WriteU64s(const quint64* buf, qint32 count);
    virtual qint64 WriteU32s(const quint32* buf, qint32 count);
    virtual qint64 WriteU16s(const quint16* buf, qint32 count);
    virtual qint64 WriteBytes(const void* buf, qint32 len);

    BaseReadWrite* Stream() const { return m_stream; }

private:
    BaseReadWrite* m_stream;
};

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
