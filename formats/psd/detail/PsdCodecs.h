#pragma once
// The codecs of PSD and PSB channel data, one per compression code: PackBitsCodec (1, each row
// run-length coded), ZipCodec (2, one zlib stream per channel) and ZipPredCodec (3, the same
// stream over rows of differences: bytes, 16-bit values, and 32-bit values as four byte planes,
// most significant first, with one running difference). Samples are held in native order and
// stored in the stream's. Every read or write is one row; Finish ends a channel (a ZIP codec
// then writes the rest of its stream, or gives back the input it read ahead past the stream's
// end). Writes return the bytes that reached the device in the call.
//
// zlib failures are FileFormatError with zlib's message; an inflate that can make no progress
// (input exhausted) returns 0. One channel at a time, on the stream's thread.

#include "formats/framework/BaseCodec.h"

#include <zlib.h>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

class PackBitsCodec : public BaseCodec
{
public:
    explicit PackBitsCodec(BaseReadWrite* stream) : BaseCodec(stream) {}
    qint64 ReadFloats(float* buf, qint32 count) override;
    qint64 ReadU16s(quint16* buf, qint32 count) override;
    qint64 ReadBytes(void* buf, qint32 len) override;
    qint64 WriteFloats(const float* buf, qint32 count) override;
    qint64 WriteU16s(const quint16* buf, qint32 count) override;
    qint64 WriteBytes(const void* buf, qint32 len) override;

private:
    std::vector<quint16> m_u16;
    std::vector<quint32> m_u32;
};

class ZipCodec : public BaseCodec
{
public:
    enum State { Idle, InflateStarted, Inflating, InflateEnded, DeflateStarted, Deflating };

    explicit ZipCodec(BaseReadWrite* stream) : BaseCodec(stream) {}
    ~ZipCodec() override;
    qint64 Finish() override;
    qint64 ReadFloats(float* buf, qint32 count) override;
    qint64 ReadU16s(quint16* buf, qint32 count) override;
    qint64 ReadBytes(void* buf, qint32 len) override;
    qint64 WriteFloats(const float* buf, qint32 count) override;
    qint64 WriteU16s(const quint16* buf, qint32 count) override;
    qint64 WriteBytes(const void* buf, qint32 len) override;
    State state() const { return m_state; }

protected:
    // Whether values are stored in the other byte order than the host's.
    bool swapped() const;
    std::vector<quint8> m_bytes;
    std::vector<quint16> m_u16;
    std::vector<quint32> m_u32;

private:
    [[noreturn]] void fail();
    void giveBack();
    z_stream m_z{};
    State m_state = Idle;
    quint8 m_io[4096] = {};
};

class ZipPredCodec : public ZipCodec
{
public:
    explicit ZipPredCodec(BaseReadWrite* stream) : ZipCodec(stream) {}
    qint64 ReadFloats(float* buf, qint32 count) override;
    qint64 ReadU16s(quint16* buf, qint32 count) override;
    qint64 ReadBytes(void* buf, qint32 len) override;
    qint64 WriteFloats(const float* buf, qint32 count) override;
    qint64 WriteU16s(const quint16* buf, qint32 count) override;
    qint64 WriteBytes(const void* buf, qint32 len) override;
};

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
