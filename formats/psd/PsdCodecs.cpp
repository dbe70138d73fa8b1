/*
 * Packs and unpacks rows of samples over a stream as PackBits, as zlib data, or as zlib data
 * holding differences between neighbouring samples. Sixteen-bit and float rows are reduced to
 * bytes in the stream's order and passed to the byte routines. PackBits handles each call by
 * itself, while ZipCodec carries one z_stream through successive calls, so many rows form one
 * compressed stream. Its first read or write starts that stream and Finish ends it. ZipPredCodec
 * adds the differences on top and leaves compression and state to ZipCodec.
 */
#include "formats/psd/detail/PsdCodecs.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace {

// True when the values need swapping, as for a big-endian stream on a little-endian machine.
bool otherOrder(const BaseReadWrite* stream)
{
    return stream->IsBigEndian() != (Q_BYTE_ORDER == Q_BIG_ENDIAN);
}

// The row in the stream's order: itself, or a swapped copy in scratch.
template <typename T>
const T* storedOrder(const T* row, qint32 count, std::vector<T>& scratch, bool swap)
{
    if (!swap)
        return row;
    // The swap is done on a copy because the caller's row is const and must keep its values.
    scratch.assign(row, row + count);
    Detail::swapElements(scratch.data(), count, int(sizeof(T)));
    return scratch.data();
}

// The bit patterns of a row of floats.
quint32* bitsOf(const float* row, qint32 count, std::vector<quint32>& scratch)
{
    // The floats are copied into integers so that swapping and splitting into bytes work on plain
    // bit patterns and leave the caller's row alone.
    scratch.resize(size_t(std::max<qint32>(count, 0)));
    if (count > 0)
        std::memcpy(scratch.data(), row, size_t(count) * 4);
    return scratch.data();
}

// count values of `size` bytes through a byte read, whole values only, in native order.
template <typename Read>
qint64 readValues(Read read, void* buf, qint32 count, int size, bool swap)
{
    qint64 n = read(buf, count * size);
    if (n <= 0)
        return n;
    // The byte count becomes a count of values and a partial one is not reported: 7 bytes of
    // 16-bit data count as 3. Zero and negative results were already passed on unchanged.
    n /= size;
    if (swap)
        Detail::swapElements(buf, n, size);
    return n;
}

// A short write is treated as a failure, since a gap would make the rest of the zlib stream
// unreadable.
void writeAll(BaseReadWrite* stream, const void* data, qint64 n)
{
    if (n > 0 && stream->WriteBytes(data, n) != n)
        ThrowFileFormatError("Write error!");
}

}  // namespace

// ---- PackBits

qint64 PackBitsCodec::ReadBytes(void* buf, qint32 len)
{
    auto* out = static_cast<quint8*>(buf);
    BaseReadWrite* s = Stream();
    qint32 done = 0;
    while (done < len) {
        // The header byte is signed. From 0 up, n + 1 literal bytes follow: 2 means three bytes.
        // Below 0, one byte is repeated 1 - n times: 0xFE is -2 and gives three copies. -128
        // carries nothing.
        const qint8 n = qint8(s->ReadU8());
        if (n == -128)
            continue;
        if (n >= 0) {
            // Output stops at len even inside a packet, and a literal's remaining bytes would then
            // be taken for headers by the next call. Rows must therefore be read with the length
            // they were packed with.
            for (int i = 0; i <= n && done < len; ++i)
                out[done++] = s->ReadU8();
        } else {
            const quint8 b = s->ReadU8();
            for (int i = 0; i < 1 - n && done < len; ++i)
                out[done++] = b;
        }
    }
    return done;
}

// Splits the row into runs and literals. The bytes A A A B C become FE A, then 01 B C. Packets
// never cross from one call to the next, so each row can be unpacked by itself.
qint64 PackBitsCodec::WriteBytes(const void* buf, qint32 len)
{
    const auto* in = static_cast<const quint8*>(buf);
    BaseReadWrite* s = Stream();
    qint64 written = 0;
    for (qint32 i = 0; i < len;) {
        if (i + 1 == len) {
            written += s->WriteU8(0) + s->WriteU8(in[i]);
            ++i;
        } else if (in[i] == in[i + 1]) {
            qint32 k = 2;
            // A run stops at 128 bytes, whose header is 1 - 128 = -127, so the header -128, which
            // the reader skips, is never written.
            while (k < 128 && i + k < len && in[i + k] == in[i])
                ++k;
            written += s->WriteU8(quint8(1 - k)) + s->WriteU8(in[i]);
            i += k;
        } else {
            qint32 k = 1;
            // A literal ends before a byte that equals its successor, leaving that pair to start a
            // run. The test for the last byte comes first and keeps the comparison from reading
            // past the row.
            while (k < 128 && i + k < len && (i + k + 1 == len || in[i + k] != in[i + k + 1]))
                ++k;
            written += s->WriteU8(quint8(k - 1));
            for (qint32 j = 0; j < k; ++j)
                written += s->WriteU8(in[i + j]);
            i += k;
        }
    }
    return written;
}

qint64 PackBitsCodec::ReadU16s(quint16* buf, qint32 count)
{
    return readValues([this](void* b, qint32 n) { return PackBitsCodec::ReadBytes(b, n); }, buf, count, 2,
                      otherOrder(Stream()));
}

qint64 PackBitsCodec::ReadFloats(float* buf, qint32 count)
{
    return readValues([this](void* b, qint32 n) { return PackBitsCodec::ReadBytes(b, n); }, buf, count, 4,
                      otherOrder(Stream()));
}

qint64 PackBitsCodec::WriteU16s(const quint16* buf, qint32 count)
{
    return PackBitsCodec::WriteBytes(storedOrder(buf, count, m_u16, otherOrder(Stream())), count * 2);
}

qint64 PackBitsCodec::WriteFloats(const float* buf, qint32 count)
{
    quint32* bits = bitsOf(buf, count, m_u32);
    if (otherOrder(Stream()))
        Detail::swapElements(bits, count, 4);
    return PackBitsCodec::WriteBytes(bits, count * 4);
}

// ---- ZIP

ZipCodec::~ZipCodec()
{
    // Idle means there is no z_stream to release. In any other state Finish has to run, which for
    // a writer also puts out the end of the stream.
    if (m_state == Idle)
        return;
    try {
        Finish();
    } catch (...) {
        // A destructor cannot report the failure; the stream's next write will.
    }
}

bool ZipCodec::swapped() const
{
    return otherOrder(Stream());
}

void ZipCodec::fail()
{
    ThrowFileFormatError(m_z.msg ? m_z.msg : "");
}

// Input read ahead past the zlib stream goes back to the device, which yields it again in order.
void ZipCodec::giveBack()
{
    // The bytes are pushed back last to first, because the one pushed last is read first: with 10
    // 20 30 left over, 30 goes in first and 10 comes out first.
    for (uInt i = m_z.avail_in; i > 0; --i)
        Stream()->UngetU8(m_z.next_in[i - 1]);
    m_z.avail_in = 0;
}

// Inflates until the row is full. Unused input stays in m_io with next_in pointing into it, so the
// next call goes on where this one stopped. When the zlib stream ends, the result may be shorter
// than len, and later calls return 0.
qint64 ZipCodec::ReadBytes(void* buf, qint32 len)
{
    if (m_state == InflateEnded)
        return 0;
    if (m_state == Idle) {
        m_z = z_stream{};
        if (inflateInit(&m_z) != Z_OK)
            fail();
        m_state = InflateStarted;
    }
    m_z.next_out = static_cast<Bytef*>(buf);
    m_z.avail_out = uInt(std::max<qint32>(len, 0));
    while (m_z.avail_out > 0) {
        if (m_z.avail_in == 0) {
            const qint64 got = Stream()->ReadBytes(m_io, qint64(sizeof(m_io)));
            if (got < 0)
                fail();
            if (m_state == InflateStarted) {
                // With no input at all the state stays InflateStarted, so a later call tries to
                // read again.
                if (got == 0)
                    return 0;
                m_state = Inflating;
            }
            m_z.next_in = m_io;
            m_z.avail_in = uInt(got);
        }
        const int rc = inflate(&m_z, Z_SYNC_FLUSH);
        if (rc == Z_STREAM_END) {
            m_state = InflateEnded;
            giveBack();
            break;
        }
        if (rc == Z_BUF_ERROR)
            return 0;
        if (rc != Z_OK)
            fail();
    }
    return qint64(len) - m_z.avail_out;
}

// Returns the compressed bytes put out during this call, not len. Zlib gathers input internally,
// so the result may be 0 for a row, with its data following in a later call or in Finish.
qint64 ZipCodec::WriteBytes(const void* buf, qint32 len)
{
    if (m_state == Idle) {
        m_z = z_stream{};
        if (deflateInit(&m_z, Z_DEFAULT_COMPRESSION) != Z_OK)
            fail();
        m_state = DeflateStarted;
    }
    qint64 written = 0;
    if (len > 0) {
        // The cast only satisfies zlib's pointer type; deflate does not write to its input.
        m_z.next_in = static_cast<Bytef*>(const_cast<void*>(buf));
        m_z.avail_in = uInt(len);
        do {
            m_z.next_out = m_io;
            m_z.avail_out = uInt(sizeof(m_io));
            if (deflate(&m_z, Z_NO_FLUSH) != Z_OK)
                fail();
            const qint64 n = qint64(sizeof(m_io)) - m_z.avail_out;
            writeAll(Stream(), m_io, n);
            written += n;
        } while (m_z.avail_out == 0);
    }
    m_state = Deflating;
    return written;
}

// Ends whichever stream is open and returns to Idle, after which the next call starts a new one. A
// writer drains deflate until Z_STREAM_END, through as many buffers as that takes; a reader
// returns its unused input first, so the stream stands right behind the zlib data.
qint64 ZipCodec::Finish()
{
    qint64 written = 0;
    if (m_state == DeflateStarted || m_state == Deflating) {
        m_z.next_in = nullptr;
        m_z.avail_in = 0;
        int rc;
        do {
            m_z.next_out = m_io;
            m_z.avail_out = uInt(sizeof(m_io));
            rc = deflate(&m_z, Z_FINISH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                deflateEnd(&m_z);
                m_state = Idle;
                fail();
            }
            const qint64 n = qint64(sizeof(m_io)) - m_z.avail_out;
            writeAll(Stream(), m_io, n);
            written += n;
        } while (rc != Z_STREAM_END);
        deflateEnd(&m_z);
    } else if (m_state != Idle) {
        giveBack();
        inflateEnd(&m_z);
    }
    m_state = Idle;
    return written;
}

qint64 ZipCodec::ReadU16s(quint16* buf, qint32 count)
{
    // The qualified call reaches the plain inflate even on a ZipPredCodec object. Otherwise byte
    // sums would be applied before the 16-bit sums of ZipPredCodec::ReadU16s.
    return readValues([this](void* b, qint32 n) { return ZipCodec::ReadBytes(b, n); }, buf, count, 2, swapped());
}

qint64 ZipCodec::ReadFloats(float* buf, qint32 count)
{
    return readValues([this](void* b, qint32 n) { return ZipCodec::ReadBytes(b, n); }, buf, count, 4, swapped());
}

qint64 ZipCodec::WriteU16s(const quint16* buf, qint32 count)
{
    return ZipCodec::WriteBytes(storedOrder(buf, count, m_u16, swapped()), count * 2);
}

qint64 ZipCodec::WriteFloats(const float* buf, qint32 count)
{
    quint32* bits = bitsOf(buf, count, m_u32);
    if (swapped())
        Detail::swapElements(bits, count, 4);
    return ZipCodec::WriteBytes(bits, count * 4);
}

// ---- ZIP with prediction: every call is one row, its differences starting afresh.

qint64 ZipPredCodec::ReadBytes(void* buf, qint32 len)
{
    const qint64 n = ZipCodec::ReadBytes(buf, len);
    auto* b = static_cast<quint8*>(buf);
    if (n > 1 && len > 1)
        for (qint64 i = 1; i < n; ++i)
            b[i] = quint8(b[i] + b[i - 1]);
    return n;
}

qint64 ZipPredCodec::WriteBytes(const void* buf, qint32 len)
{
    const auto* b = static_cast<const quint8*>(buf);
    m_bytes.resize(size_t(std::max<qint32>(len, 0)));
    quint8 previous = 0;
    for (qint32 i = 0; i < len; ++i) {
        // Each byte is replaced by its distance from the one before, wrapping below zero: 10, 15,
        // 9 is stored as 10, 5, 250.
        m_bytes[size_t(i)] = quint8(b[i] - previous);
        previous = b[i];
    }
    return ZipCodec::WriteBytes(m_bytes.data(), len);
}

qint64 ZipPredCodec::ReadU16s(quint16* buf, qint32 count)
{
    const qint64 n = ZipCodec::ReadU16s(buf, count);
    // The values are already in native order here, which the sums need for their carries between
    // the two bytes.
    if (n > 1 && count > 1)
        for (qint64 i = 1; i < n; ++i)
            buf[i] = quint16(buf[i] + buf[i - 1]);
    return n;
}

qint64 ZipPredCodec::WriteU16s(const quint16* buf, qint32 count)
{
    m_u16.resize(size_t(std::max<qint32>(count, 0)));
    quint16 previous = 0;
    for (qint32 i = 0; i < count; ++i) {
        m_u16[size_t(i)] = quint16(buf[i] - previous);
        previous = buf[i];
    }
    // The swap follows the subtraction, since differences only make sense on native values. 0x00FF
    // and 0x0101 give 0x00FF and 0x0002, stored in a big-endian stream as 00 FF 00 02.
    if (swapped())
        Detail::swapElements(m_u16.data(), count, 2);
    return ZipCodec::WriteBytes(m_u16.data(), count * 2);
}

qint64 ZipPredCodec::ReadFloats(float* buf, qint32 count)
{
    if (count <= 0)
        return 0;
    m_bytes.assign(size_t(count), 0);
    m_u32.assign(size_t(count), 0);
    // The sum runs on through all four byte planes of the row and is not reset between them, as in
    // WriteFloats. The planes come highest byte first and are joined by shifts, so no swap is
    // needed.
    quint8 sum = 0;
    qint64 n = 0;
    for (int plane = 0; plane < 4; ++plane) {
        n = ZipCodec::ReadBytes(m_bytes.data(), count);
        for (qint32 i = 0; i < count; ++i) {
            sum = quint8(sum + m_bytes[size_t(i)]);
            m_u32[size_t(i)] = m_u32[size_t(i)] << 8 | sum;
        }
    }
    std::memcpy(buf, m_u32.data(), size_t(count) * 4);
    return n;
}

qint64 ZipPredCodec::WriteFloats(const float* buf, qint32 count)
{
    const quint32* values = bitsOf(buf, count, m_u32);
    m_bytes.resize(size_t(std::max<qint32>(count, 0)));
    quint8 previous = 0;
    qint64 written = 0;
    for (int plane = 0; plane < 4; ++plane) {
        // Shifts of 24, 16, 8 and 0 pick the bytes from highest to lowest. For 1.0 and 2.0
        // (3F800000, 40000000) the first plane 3F 40 is stored as 3F 01, and the second, 80 00, as
        // 40 80, its first difference being taken from the 40 before it.
        const int shift = 24 - 8 * plane;
        for (qint32 i = 0; i < count; ++i) {
            const quint8 b = quint8(values[i] >> shift);
            m_bytes[size_t(i)] = quint8(b - previous);
            previous = b;
        }
        written += ZipCodec::WriteBytes(m_bytes.data(), count);
    }
    return written;
}

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
