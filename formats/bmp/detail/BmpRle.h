#pragma once
// RLE8 and RLE4: the run-length codes of 8-bit and 4-bit palette bitmaps. ReadBytes(buffer, count)
// produces one row of count bytes (2 x count pixels for RLE4, even pixel in the high nibble) and
// returns count; RLE8's WriteBytes encodes one row and returns the bytes written, WriteRows a
// band of rows encoded on the job pool (the same bytes as one WriteBytes per row).
//
// Decoding clips everything to the row: the part of a run or absolute run past the row is
// dropped; the part of a delta past the row carries into the next rows as zero pixels; an end of
// line pads the row with zeros (at the start of a row right after one its codes filled, it is that
// row's own and ignored; anywhere else it leaves a blank row); the end of bitmap zeroes the rest
// of this and every later row. The pending skip and the end flag carry from row to row.
// Input is read ahead through the stream's ReadBytes; Finish() moves the stream back behind the
// bytes actually used.
//
// Failures: a code byte the stream cannot deliver throws FileFormatError "Read error!".
// One thread; the stream owns the codec.

#include "formats/bmp/detail/RleScan.h"
#include "formats/framework/BaseCodec.h"

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace Detail {

// Read-ahead over the stream's raw bytes for the byte-at-a-time run-length decoders.
class RleInput
{
public:
    explicit RleInput(BaseReadWrite* stream) : m_stream(stream) {}

    quint8 next()
    {
        if (m_pos == m_len)
            refill();
        return m_buffer[m_pos++];
    }
    // A code pair: both bytes at once when the read-ahead holds them.
    void nextPair(quint8& a, quint8& b)
    {
        if (m_len - m_pos >= 2) {
            a = m_buffer[m_pos];
            b = m_buffer[m_pos + 1];
            m_pos += 2;
            return;
        }
        a = next();
        b = next();
    }
    // n bytes into out (null drops them).
    void take(quint8* out, qint64 n);
    // For a decoder's inner loop, which keeps the position in a register: the read-ahead, the
    // position and the bytes held; seek() hands the position back before any other call.
    const quint8* data() const { return m_buffer.data(); }
    size_t pos() const { return m_pos; }
    size_t held() const { return m_len; }
    void seek(size_t pos) { m_pos = pos; }
    // Seeks the stream back by the bytes read ahead but not used.
    void giveBack();

private:
    void refill();

    BaseReadWrite* m_stream;
    std::vector<quint8> m_buffer = std::vector<quint8>(4096);
    size_t m_pos = 0;
    size_t m_len = 0;
};

}  // namespace Detail

namespace Detail {

// What both run-length decoders keep from row to row.
class RleCodecBase : public BaseCodec
{
public:
    explicit RleCodecBase(BaseReadWrite* stream) : BaseCodec(stream), m_input(stream) {}
    qint64 Finish() override;

protected:
    RleInput m_input;
    qint64 m_pendingSkip = 0;  // zero elements a delta moved past the row, still to produce
    bool m_endReached = false;
    // The last row was filled by its codes: an end of line at the next row's start is still its
    // own. Any other end of line at a row's start ends a blank row.
    bool m_rowFilled = false;
};

}  // namespace Detail

class RLE8 : public Detail::RleCodecBase
{
public:
    explicit RLE8(BaseReadWrite* stream);
    ~RLE8() override;

    qint64 ReadBytes(void* buf, qint32 count) override;
    qint64 WriteBytes(const void* buf, qint32 count) override;
    // rowCount rows of count pixels each, in writing order; the bytes written.
    qint64 WriteRows(const quint8* const* rows, int rowCount, qint32 count);
    // Rows of count pixels a writer hands WriteRows at once: a multiple of 64, about 4 MiB.
    static int BandRows(qint32 count);

private:
    // One row's codes, ended by an end of line, into out (room for 2 count + 4 bytes).
    qint64 encodeRow(const quint8* row, qint64 count, quint8* out) const;

    std::vector<quint8> m_encoded;
    std::vector<qint64> m_lengths;
    Detail::RunLength m_runLength;
    Detail::NextRunOfFour m_nextRunOfFour;
};

class RLE4 : public Detail::RleCodecBase
{
public:
    explicit RLE4(BaseReadWrite* stream) : RleCodecBase(stream) {}
    ~RLE4() override;

    qint64 ReadBytes(void* buf, qint32 count) override;

private:
    std::vector<quint8> m_absolute;
};

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
