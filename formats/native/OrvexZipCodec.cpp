/*
 * Packs tiles and arrays of numbers into zlib streams and unpacks them, one complete stream per
 * unit. All paths share one deflate and one inflate state per thread, so a unit must be finished
 * before the next of its kind starts on that thread. The tile functions work from memory to
 * memory, while the codec classes go through a BaseReadWrite stream and swap elements when that
 * stream is big-endian. Some units carry one extra byte ahead of their data; nothing in the stream
 * says so, and reader and writer must agree on it.
 */
#include "formats/native/detail/OrvexZipCodec.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

#include <zlib.h>

#include <QByteArray>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace {

[[noreturn]] void throwZlib(const z_stream& z)
{
    throw FileFormatError(QString::fromLatin1(z.msg ? z.msg : ""));
}

// Units are deflated whole by zlib at its default level. The coder states are made once per
// thread and reset for each unit: making one costs more than coding a 4 KiB tile.
struct Deflater
{
    z_stream z{};
    // Set only once deflateInit has succeeded, so the destructor does not end a state that was
    // never set up, and a failed start is tried again on the next call.
    bool ready = false;
    ~Deflater()
    {
        if (ready)
            deflateEnd(&z);
    }
};

// Returns this thread's state with its totals at zero. The buffer pointers and counts are left to
// the caller, and the reference is good for one unit: the next call resets the same state.
z_stream& deflater()
{
    static thread_local Deflater d;
    if (!d.ready) {
        // zlib reads the allocator fields during init, and null ones select its own allocator.
        // Clearing the struct also removes whatever a failed earlier init left in it.
        d.z = z_stream{};
        if (deflateInit(&d.z, Z_DEFAULT_COMPRESSION) != Z_OK)
            throwZlib(d.z);
        d.ready = true;
    } else if (deflateReset(&d.z) != Z_OK) {
        throwZlib(d.z);
    }
    return d.z;
}

// zlib's inflate, kept per thread and reset for each unit.
struct Inflater
{
    z_stream z{};
    bool ready = false;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&z);
    }
};

// The counterpart of deflater() for reading. inflateReset does not clear avail_in, so each user
// sets the input fields itself.
z_stream& inflater()
{
    static thread_local Inflater i;
    if (!i.ready) {
        i.z = z_stream{};
        if (inflateInit(&i.z) != Z_OK)
            throwZlib(i.z);
        i.ready = true;
    } else if (inflateReset(&i.z) != Z_OK) {
        throwZlib(i.z);
    }
    return i.z;
}

// The whole unit deflated into out (resized to the stream's length).
void deflateAll(const void* buf, qint64 len, QByteArray& out)
{
    z_stream& z = deflater();
    // deflateBound gives the largest size the stream can take, so a single deflate call with
    // Z_FINISH is enough and any result but Z_STREAM_END is an error. The array is cut to
    // total_out afterwards.
    out.resize(int(deflateBound(&z, uLong(len))));
    z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(buf));
    z.avail_in = uInt(len);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        throwZlib(z);
    out.resize(int(z.total_out));
}

// Returns the number of data bytes placed in out. A stream that ends early gives a smaller number,
// not an error: with outLen 4096 and 1000 bytes of data, avail_out ends at 3096 and the result is
// 1000.
qint64 inflateWithZlib(const void* in, qint64 inLen, void* out, qint64 outLen, bool tagged)
{
    z_stream& z = inflater();
    z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(in));
    z.avail_in = uInt(inLen);
    const auto step = [&z] {
        const int r = inflate(&z, Z_SYNC_FLUSH);
        // Z_BUF_ERROR is not in this list: it only means that no progress was possible, and the
        // caller sees that as a short count.
        if (r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_MEM_ERROR)
            throwZlib(z);
        return r;
    };
    if (tagged) {
        // The leading byte is inflated into a variable of its own, so the data lands at the start
        // of out without a second buffer or a move. If the stream ends with that byte or before
        // it, there is no data and the result is 0.
        quint8 tag = 0;
        z.next_out = &tag;
        z.avail_out = 1;
        if (step() == Z_STREAM_END || z.avail_out != 0)
            return 0;
    }
    z.next_out = static_cast<Bytef*>(out);
    z.avail_out = uInt(outLen);
    step();
    z.avail_in = 0;
    // Counted from avail_out because total_out would include the leading byte of a tagged unit.
    return outLen - qint64(z.avail_out);
}

}  // namespace

void DeflateTile(const void* data, qint64 len, bool tagged, QByteArray& out)
{
    if (!tagged)
        return deflateAll(data, len, out);
    // Kept per thread so that its memory is reused from tile to tile. A tagged tile of 4096 bytes
    // is deflated as 4097, the first being 0.
    static thread_local std::vector<quint8> unit;
    unit.resize(size_t(len) + 1);
    unit[0] = 0;
    std::memcpy(unit.data() + 1, data, size_t(len));
    deflateAll(unit.data(), qint64(unit.size()), out);
}

qint64 InflateTile(const void* in, qint64 inLen, void* out, qint64 outLen, bool tagged)
{
    return inflateWithZlib(in, inLen, out, outLen, tagged);
}

OrvexZipCodec::OrvexZipCodec(BaseReadWrite* stream) : BaseCodec(stream)
{
    std::memset(m_io, 0, sizeof m_io);
}

// Inflates one unit from the stream in pieces of m_io's size and returns the bytes produced. It
// can return fewer than len when the unit or the input ends first.
qint64 OrvexZipCodec::InflateUnit(void* buf, qint64 len)
{
    z_stream& z = inflater();
    // Drops input that a unit broken off by an exception may have left in the shared state, and
    // makes the loop begin with a read.
    z.avail_in = 0;
    z.next_out = static_cast<Bytef*>(buf);
    z.avail_out = uInt(len);
    for (;;) {
        if (z.avail_in == 0) {
            const qint64 got = Stream()->ReadBytes(m_io, qint64(sizeof m_io));
            if (got < 0)
                ThrowFileFormatError("Read error!");
            if (got == 0)
                break;
            z.next_in = m_io;
            z.avail_in = uInt(got);
        }
        const int r = inflate(&z, Z_SYNC_FLUSH);
        if (r == Z_STREAM_END)
            break;
        if (r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_MEM_ERROR)
            throwZlib(z);
        if (z.avail_out == 0)
            break;
    }
    // Reading in blocks can run past the end of the unit, so the unused bytes go back for the next
    // reader. They are returned last first: with three left, indexes 2, 1 and 0, which makes them
    // come out again in their old order.
    for (uInt i = z.avail_in; i > 0; --i)
        Stream()->UngetU8(z.next_in[i - 1]);
    z.avail_in = 0;
    return qint64(z.total_out);
}

// Returns what the stream reports for the compressed bytes, whereas the read methods return counts
// of unpacked elements.
qint64 OrvexZipCodec::DeflateUnit(const void* buf, qint64 len)
{
    static thread_local QByteArray out;
    deflateAll(buf, len, out);
    return Stream()->WriteBytes(out.constData(), out.size());
}

qint64 OrvexZipCodec::ReadElements(void* buf, qint32 count, int size)
{
    if (count <= 0)
        return 0;
    const qint64 got = InflateUnit(buf, qint64(count) * size);
    if (got == 0)
        return 0;
    // Only whole elements count: 10 bytes of 4-byte elements give 2, and the last two bytes stay
    // in buf unswapped.
    const qint64 n = got / size;
    if (Stream()->IsBigEndian())
        Detail::swapElements(buf, n, size);
    return n;
}

// Gives the data in the stream's byte order. Without a swap it is the caller's own pointer;
// otherwise it is a swapped copy in a member buffer, which leaves the caller's data untouched and
// holds until the next call for the same element size. Sizes are 1, 2, 4 or 8.
const void* OrvexZipCodec::StreamOrder(const void* buf, qint32 count, int size)
{
    if (!Stream()->IsBigEndian() || size == 1 || count <= 0)
        return buf;
    void* copy = nullptr;
    switch (size) {
    case 2:
        m_scratch16.resize(size_t(count));
        copy = m_scratch16.data();
        break;
    case 4:
        m_scratch32.resize(size_t(count));
        copy = m_scratch32.data();
        break;
    default:
        m_scratch64.resize(size_t(count));
        copy = m_scratch64.data();
        break;
    }
    std::memcpy(copy, buf, size_t(count) * size_t(size));
    Detail::swapElements(copy, count, size);
    return copy;
}

qint64 OrvexZipCodec::WriteElements(const void* buf, qint32 count, int size)
{
    if (count < 0)
        count = 0;
    return DeflateUnit(StreamOrder(buf, count, size), qint64(count) * size);
}

qint64 OrvexZipCodec::ReadDoubles(double* buf, qint32 count) { return ReadElements(buf, count, 8); }
qint64 OrvexZipCodec::ReadFloats(float* buf, qint32 count) { return ReadElements(buf, count, 4); }
qint64 OrvexZipCodec::ReadU16s(quint16* buf, qint32 count) { return ReadElements(buf, count, 2); }
qint64 OrvexZipCodec::ReadBytes(void* buf, qint32 len) { return InflateUnit(buf, len > 0 ? len : 0); }
qint64 OrvexZipCodec::WriteDoubles(const double* buf, qint32 count) { return WriteElements(buf, count, 8); }
qint64 OrvexZipCodec::WriteFloats(const float* buf, qint32 count) { return WriteElements(buf, count, 4); }
qint64 OrvexZipCodec::WriteU16s(const quint16* buf, qint32 count) { return WriteElements(buf, count, 2); }
qint64 OrvexZipCodec::WriteBytes(const void* buf, qint32 len) { return WriteElements(buf, len, 1); }

qint64 OrvexZipPredCodec::readTile(void* buf, qint32 count, int size)
{
    m_tagged.resize(1 + size_t(TileCount) * size_t(size));
    const qint64 n = InflateUnit(m_tagged.data(), qint64(m_tagged.size()));
    // Nothing was unpacked, not even the leading byte. Going on would make n - 1 negative, and for
    // one-byte elements the copy length would turn into a huge unsigned number.
    if (n == 0)
        return 0;
    // The leading byte is taken off before dividing: 9 bytes of 4-byte elements are 8 bytes of
    // data, so 2 elements.
    const qint64 elements = (n - 1) / size;
    std::memcpy(buf, m_tagged.data() + 1, size_t(elements) * size_t(size));
    if (Stream()->IsBigEndian())
        Detail::swapElements(buf, elements, size);
    (void)count;
    return size == 1 ? n - 1 : elements;
}

qint64 OrvexZipPredCodec::writeTile(const void* buf, qint32 count, int size)
{
    m_tagged.resize(1 + size_t(count) * size_t(size));
    m_tagged[0] = 0;
    // The elements are swapped before they are placed behind the leading byte, because from there
    // on they no longer start on an element boundary.
    std::memcpy(m_tagged.data() + 1, StreamOrder(buf, count, size), size_t(count) * size_t(size));
    return DeflateUnit(m_tagged.data(), qint64(m_tagged.size()));
}

// The count alone selects the layout with the leading byte. Data written with TileCount elements
// must be read with that count too; read in smaller parts, the extra byte would be taken as data.
qint64 OrvexZipPredCodec::ReadDoubles(double* buf, qint32 count)
{
    return count == TileCount ? readTile(buf, count, 8) : OrvexZipCodec::ReadDoubles(buf, count);
}
qint64 OrvexZipPredCodec::ReadFloats(float* buf, qint32 count)
{
    return count == TileCount ? readTile(buf, count, 4) : OrvexZipCodec::ReadFloats(buf, count);
}
qint64 OrvexZipPredCodec::ReadU16s(quint16* buf, qint32 count)
{
    return count == TileCount ? readTile(buf, count, 2) : OrvexZipCodec::ReadU16s(buf, count);
}
// Here the count is in bytes, so only a tile of one-byte elements matches. A tile of 16-bit values
// has twice as many bytes and has to go through ReadU16s.
qint64 OrvexZipPredCodec::ReadBytes(void* buf, qint32 len)
{
    return len == TileCount ? readTile(buf, len, 1) : OrvexZipCodec::ReadBytes(buf, len);
}
// Each write method makes the same test as its reader, so an array of any other length is stored
// without the leading byte.
qint64 OrvexZipPredCodec::WriteDoubles(const double* buf, qint32 count)
{
    return count == TileCount ? writeTile(buf, count, 8) : OrvexZipCodec::WriteDoubles(buf, count);
}
qint64 OrvexZipPredCodec::WriteFloats(const float* buf, qint32 count)
{
    return count == TileCount ? writeTile(buf, count, 4) : OrvexZipCodec::WriteFloats(buf, count);
}
qint64 OrvexZipPredCodec::WriteU16s(const quint16* buf, qint32 count)
{
    return count == TileCount ? writeTile(buf, count, 2) : OrvexZipCodec::WriteU16s(buf, count);
}
qint64 OrvexZipPredCodec::WriteBytes(const void* buf, qint32 len)
{
    return len == TileCount ? writeTile(buf, len, 1) : OrvexZipCodec::WriteBytes(buf, len);
}

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
