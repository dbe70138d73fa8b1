#pragma once
// The scanline codecs of Radiance pictures, bound to an HdrFileStruct after the resolution line.
//
// NewRleCodec: scanlines that start with 2, 2 and their length hold four byte planes (red, green,
// blue and exponent mantissas) of runs (count 129-255, one value) and literals (count 1-128);
// a scanline without that start is an old-form one and is read as OldRleCodec reads it. Writing
// always uses the planar form, spans of at most 127 values.
// OldRleCodec: flat pixels where the pixel 1, 1, 1, n repeats the previous pixel n times, and
// consecutive repeat pixels shift their counts 8 bits further.
//
// A read asks for one whole scanline (width × 4 bytes, pixels interleaved) and returns how many
// bytes it produced: malformed spans, a scanline header naming another width, runs past the
// scanline's end and the end of the file all give a short count (the row reader makes it
// "Read error!"). Both read ahead through a buffer of their own; nothing else reads the stream
// after the pixels. One thread at a time.

#include "formats/framework/BaseCodec.h"

#include <QIODevice>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

class HdrByteSource
{
public:
    explicit HdrByteSource(BaseReadWrite* stream) : m_stream(stream) {}
    // False at the end of the data (or a device error).
    bool Next(quint8& byte);
    // Up to n bytes; how many.
    qint64 Take(quint8* out, qint64 n);

private:
    bool refill();

    BaseReadWrite* m_stream;
    std::vector<quint8> m_buffer;
    size_t m_pos = 0;
};

class OldRleCodec : public BaseCodec
{
public:
    explicit OldRleCodec(BaseReadWrite* stream) : BaseCodec(stream), m_source(stream) {}
    qint64 ReadBytes(void* buf, qint32 len) override;
    // The scanline whose first pixel was already read (the new-form codec's fallback).
    qint64 ReadScanline(quint8* out, qint32 len, qint32 done);
    HdrByteSource& Source() { return m_source; }

private:
    HdrByteSource m_source;
    quint8 m_last[4] = {};
};

class NewRleCodec : public BaseCodec
{
public:
    explicit NewRleCodec(BaseReadWrite* stream) : BaseCodec(stream), m_old(stream) {}
    qint64 ReadBytes(void* buf, qint32 len) override;
    qint64 WriteBytes(const void* buf, qint32 len) override;

    // The span bytes of one plane of n values (values step bytes apart) appended to out.
    static void EncodePlane(const quint8* values, int n, int step, std::vector<quint8>& out);
    // Whether the next `bytes` bytes of the device are exactly `lines` planar scanlines of
    // `width` pixels; the device's position is kept.
    static bool HoldsScanlines(QIODevice* device, qint64 bytes, int width, int lines);

private:
    qint64 readPlanes(quint8* out, qint32 len);

    OldRleCodec m_old;
    std::vector<quint8> m_spans;
};

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
