#pragma once
// The deflate codecs of the native format (codec numbers 1 and 2 of its container):
// - OrvexZipCodec: every call is one complete zlib stream (header and Adler-32), and the device
//   stands right behind it afterwards (unused input is given back with UngetU8);
// - OrvexZipPredCodec: the same, but a whole tile (exactly 4096 elements) is stored behind a
//   one-byte tag (always 0 on writing, not examined on reading).
// 16-, 32- and 64-bit elements are stored in the stream's byte order. Both keep the base's Reset
// and Finish. Other slots (24-bit, halves, 32/64-bit integers) stay raw.
//
// Failures: zlib initialisation, deflate errors and inflate's need-dictionary, data and memory
// errors throw FileFormatError with zlib's message; a stream ReadBytes of -1 throws "Read error!".
// Input that ends before the zlib stream does is no error: the count shows it. One thread.

#include "formats/framework/BaseCodec.h"

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

// Whole-buffer forms for tiles coded in memory (on any thread): the same bytes as the streaming
// codecs give. tagged: the prediction codec's one-byte tag goes before the data (0 on writing,
// passed over on reading). Inflate answers the data bytes produced (tag excluded); zlib's data
// and memory errors throw as the codecs do.
void DeflateTile(const void* data, qint64 len, bool tagged, QByteArray& out);
qint64 InflateTile(const void* in, qint64 inLen, void* out, qint64 outLen, bool tagged);

class OrvexZipCodec : public BaseCodec
{
public:
    explicit OrvexZipCodec(BaseReadWrite* stream);

    qint64 ReadDoubles(double* buf, qint32 count) override;
    qint64 ReadFloats(float* buf, qint32 count) override;
    qint64 ReadU16s(quint16* buf, qint32 count) override;
    qint64 ReadBytes(void* buf, qint32 len) override;
    qint64 WriteDoubles(const double* buf, qint32 count) override;
    qint64 WriteFloats(const float* buf, qint32 count) override;
    qint64 WriteU16s(const quint16* buf, qint32 count) override;
    qint64 WriteBytes(const void* buf, qint32 len) override;

protected:
    static constexpr int TileCount = 4096;

    // One zlib stream into buf (at most len bytes): the bytes produced.
    qint64 InflateUnit(void* buf, qint64 len);
    // len bytes as one zlib stream: the compressed bytes written.
    qint64 DeflateUnit(const void* buf, qint64 len);
    // Elements of size n read as one unit and swapped to host order: whole elements, 0 stays 0.
    qint64 ReadElements(void* buf, qint32 count, int size);
    // Elements copied to the stream's byte order when that is big endian, then deflated.
    qint64 WriteElements(const void* buf, qint32 count, int size);
    // A byte copy of the elements in the stream's byte order (the caller's buffer when no swap).
    const void* StreamOrder(const void* buf, qint32 count, int size);

private:
    quint8 m_io[256];
    std::vector<quint16> m_scratch16;
    std::vector<quint32> m_scratch32;
    std::vector<quint64> m_scratch64;
};

class OrvexZipPredCodec : public OrvexZipCodec
{
public:
    explicit OrvexZipPredCodec(BaseReadWrite* stream) : OrvexZipCodec(stream) {}

    qint64 ReadDoubles(double* buf, qint32 count) override;
    qint64 ReadFloats(float* buf, qint32 count) override;
    qint64 ReadU16s(quint16* buf, qint32 count) override;
    qint64 ReadBytes(void* buf, qint32 len) override;
    qint64 WriteDoubles(const double* buf, qint32 count) override;
    qint64 WriteFloats(const float* buf, qint32 count) override;
    qint64 WriteU16s(const quint16* buf, qint32 count) override;
    qint64 WriteBytes(const void* buf, qint32 len) override;

private:
    qint64 readTile(void* buf, qint32 count, int size);
    qint64 writeTile(const void* buf, qint32 count, int size);

    std::vector<quint8> m_tagged;
};

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
