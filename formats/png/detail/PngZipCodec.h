#pragma once
// PngZipCodec: the IDAT byte stream to filtered scanlines and back. Reading inflates the zlib
// stream that PngFileStruct's ReadBytes delivers (raw deflate for CgBI files); the unfilter
// routines of PngFileStruct pull one filtered row at a time through it. Writing takes one
// unfiltered row per call, picks the PNG filter whose bytes have the lowest entropy (ties to the
// lower filter type; None and Sub only for the first row of an image or Adam7 pass), deflates it
// and writes through the stream's WriteBytes (the IDAT packer). Reset forgets the previous row
// (after each Adam7 pass); Finish ends the zlib stream and writes its rest.
//
// Failures: zlib initialisation, data, dictionary and memory errors throw FileFormatError with
// zlib's own text. Input that ends before the zlib stream does is no error: the request returns 0.
// One codec per image, on the calling thread.

#include "formats/framework/BaseCodec.h"

#include <zlib.h>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

class PngZipCodec : public BaseCodec
{
public:
    enum State { InflateReady = 0, Inflating = 1, DeflateReady = 2, Deflating = 3, Idle = 4 };

    PngZipCodec(BaseReadWrite* stream, int samplesPerPixel, bool raw, int level);
    ~PngZipCodec() override;

    void Restart() override;
    qint64 Finish() override;
    qint64 ReadBytes(void* buf, qint32 n) override;
    qint64 WriteU16s(const quint16* buf, qint32 n) override;
    qint64 WriteBytes(const void* buf, qint32 n) override;

    State state() const { return m_state; }

private:
    qint64 filterAndDeflate(const quint8* row, int n, int distance);
    qint64 deflateRow(const quint8* data, int n);
    void endStream();

    int m_samplesPerPixel;
    bool m_raw;
    int m_level;
    z_stream m_z{};
    State m_state = Idle;
    std::vector<quint8> m_io;
    std::vector<quint8> m_priorRow;
    std::vector<quint8> m_rowBytes16;
    std::vector<quint8> m_candidates[5];
};

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
