/*
 * Decodes a TIFF strip or tile piece by piece, so a caller can ask for any number of bytes at a
 * time. The constructor picks one decoder for the compression scheme and Read passes each request
 * to it; the decoder keeps its input position and any unfinished run or string for the next call.
 * A count below the one asked for means that the data has ended, while invalid LZW codes or
 * deflate data throw. Decoders read on from the caller's input, which must stay valid as long as
 * the stream.
 */
#include "formats/tiff/detail/TiffChunkStream.h"
#include "formats/tiff/detail/TiffLzwBits.h"

#include "formats/framework/FileFormatError.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

class TiffChunkStream::Decoder
{
public:
    // Virtual because decoders are deleted through this base, and DeflateDecoder has zlib state to
    // free.
    virtual ~Decoder() = default;
    virtual size_t read(quint8* out, size_t n) = 0;
};

namespace {

using namespace TiffCodecs;

class PlainDecoder : public TiffChunkStream::Decoder
{
public:
    PlainDecoder(const quint8* in, size_t size) : m_in(in), m_size(size) {}

    size_t read(quint8* out, size_t n) override
    {
        n = std::min(n, m_size - m_pos);
        if (n)
            std::memcpy(out, m_in + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    const quint8* m_in;
    size_t m_size, m_pos = 0;
};

// A literal or a repeat may end between two reads; it goes on at the next.
class PackBitsDecoder : public TiffChunkStream::Decoder
{
public:
    PackBitsDecoder(const quint8* in, size_t size) : m_in(in), m_size(size) {}

    size_t read(quint8* out, size_t n) override
    {
        size_t produced = 0;
        while (produced < n) {
            if (m_literal > 0) {
                // The copy ends with the literal, the request or the input, whichever comes first.
                // Zero can only mean that the input is used up.
                const size_t len = std::min({m_literal, n - produced, m_size - m_pos});
                if (len == 0)
                    break;
                std::memcpy(out + produced, m_in + m_pos, len);
                m_pos += len, m_literal -= len, produced += len;
            } else if (m_repeat > 0) {
                const size_t len = std::min(m_repeat, n - produced);
                std::memset(out + produced, m_byte, len);
                m_repeat -= len, produced += len;
            } else if (!header()) {
                break;
            }
        }
        return produced;
    }

private:
    // The next run's header; false at the end of the data.
    bool header()
    {
        if (m_pos >= m_size)
            return false;
        // As a signed byte, 0 to 127 announces h + 1 literal bytes, and -1 to -127 repeats the
        // next byte 1 - h times: 0xFE is -2 and gives 3 copies. -128 sets neither count, so read
        // asks for another header.
        const int h = qint8(m_in[m_pos++]);
        if (h >= 0) {
            m_literal = size_t(h) + 1;
        } else if (h != -128) {
            if (m_pos >= m_size)
                return false;
            m_byte = m_in[m_pos++];
            m_repeat = size_t(1 - h);
        }
        return true;
    }

    const quint8* m_in;
    size_t m_size, m_pos = 0;
    size_t m_literal = 0, m_repeat = 0;
    quint8 m_byte = 0;
};

class DeflateDecoder : public TiffChunkStream::Decoder
{
public:
    DeflateDecoder(const quint8* in, size_t size) : m_in(in), m_size(size)
    {
        if (inflateInit(&m_z) != Z_OK)
            ThrowFileFormatError("Read error!");
    }
    ~DeflateDecoder() override { inflateEnd(&m_z); }

    size_t read(quint8* out, size_t n) override
    {
        size_t produced = 0;
        while (!m_ended && produced < n) {
            // Pointers and counts are set anew each round from m_used and produced, because zlib's
            // uInt counts can be narrower than size_t and long buffers then go in parts.
            m_z.next_in = const_cast<quint8*>(m_in + m_used);
            m_z.avail_in = uInt(std::min<size_t>(m_size - m_used, UINT_MAX / 2));
            m_z.next_out = out + produced;
            m_z.avail_out = uInt(std::min<size_t>(n - produced, UINT_MAX / 2));
            const uInt inBefore = m_z.avail_in, outBefore = m_z.avail_out;
            const int status = inflate(&m_z, Z_NO_FLUSH);
            m_used += inBefore - m_z.avail_in;
            produced += outBefore - m_z.avail_out;
            // Z_BUF_ERROR with nothing read or written means that the input is exhausted, which
            // ends the stream with a short count instead of an error.
            const bool stuck = inBefore == m_z.avail_in && outBefore == m_z.avail_out;
            if (status == Z_STREAM_END || (status == Z_BUF_ERROR && stuck))
                m_ended = true;
            else if (status != Z_OK && status != Z_BUF_ERROR)
                ThrowFileFormatError("Read error!");
        }
        return produced;
    }

private:
    const quint8* m_in;
    size_t m_size, m_used = 0;
    z_stream m_z{};
    bool m_ended = false;
};

// The code table as prefix chains: a code's string is built from its last byte backwards, and
// what a read cannot take waits for the next one.
template <bool Compat>
class LzwDecoder : public TiffChunkStream::Decoder
{
public:
    LzwDecoder(const quint8* in, size_t size) : m_bitsIn(in, size)
    {
        for (int c = 0; c < 256; ++c)
            m_prefix[c] = -1, m_suffix[c] = quint8(c), m_first[c] = quint8(c), m_length[c] = 1;
    }

    size_t read(quint8* out, size_t n) override
    {
        size_t produced = 0;
        while (produced < n) {
            // Left-over bytes go out before another code is decoded, because nextString overwrites
            // m_string.
            if (m_pendingAt < m_pendingEnd) {
                const size_t len = std::min(m_pendingEnd - m_pendingAt, n - produced);
                std::memcpy(out + produced, m_string + m_pendingAt, len);
                m_pendingAt += len, produced += len;
                continue;
            }
            if (m_ended || !nextString())
                break;
        }
        return produced;
    }

private:
    // The next code's string into m_string; false at the end of the stream.
    bool nextString()
    {
        for (;;) {
            const int code = m_bitsIn.next(m_width);
            if (code < 0 || code == LzwEnd) {
                m_ended = true;
                return false;
            }
            if (code == LzwClear) {
                // Resetting m_next is enough to forget the strings: old entries stay in the
                // arrays, but codes above m_next are rejected.
                m_width = 9, m_next = LzwFirst, m_prev = -1;
                continue;
            }
            // Right after a clear no strings exist, so the first code has to be a single byte.
            if (m_prev < 0 && code > 255)
                ThrowFileFormatError("Read error!");
            // A code can be at most the one about to be defined, and that only while the table has
            // room.
            if (code > m_next || (code == m_next && m_next >= LzwTable))
                ThrowFileFormatError("Read error!");
            if (m_prev >= 0 && m_next < LzwTable) {
                // the previous string and the first byte of this one (its own first when it is
                // the string being defined)
                const int entry = m_next++;
                // After the code for a, the code being defined right now stands for aa: its prefix
                // is a and its suffix the first byte of a. The entry must therefore be complete
                // before the string is built below.
                m_prefix[entry] = qint16(m_prev);
                m_suffix[entry] = code == entry ? m_first[m_prev] : m_first[code];
                m_first[entry] = m_first[m_prev];
                m_length[entry] = quint16(m_length[m_prev] + 1);
            }
            // The new style widens one code early, from 9 to 10 bits when m_next is 511, the old
            // style at 512.
            if (m_next == (1 << m_width) - (Compat ? 0 : 1) && m_width < 12)
                ++m_width;
            m_prev = code;
            const size_t len = m_length[code];
            int c = code;
            for (size_t i = len; i-- > 0; c = m_prefix[c])
                m_string[i] = m_suffix[c];
            m_pendingAt = 0, m_pendingEnd = len;
            return true;
        }
    }

    LzwBits<Compat> m_bitsIn;
    int m_width = 9, m_next = LzwFirst, m_prev = -1;
    bool m_ended = false;
    qint16 m_prefix[LzwTable];
    quint8 m_suffix[LzwTable], m_first[LzwTable];
    quint16 m_length[LzwTable];
    // Each new entry is one byte longer than an earlier one, so no string can outgrow a buffer of
    // table size.
    quint8 m_string[LzwTable];
    size_t m_pendingAt = 0, m_pendingEnd = 0;
};

}  // namespace

// Has to name the same schemes as the constructor's switch, which throws for all others.
bool TiffChunkStream::Streams(quint32 compression)
{
    return compression == 1 || compression == 5 || compression == 8 || compression == 32946 || compression == 32773;
}

TiffChunkStream::TiffChunkStream(quint32 compression, const quint8* in, size_t size)
{
    switch (compression) {
    case 1: m_decoder.reset(new PlainDecoder(in, size)); break;
    case 5:
        // Both styles carry scheme 5, so the data itself has to tell them apart.
        if (IsOldStyleLzw(in, size))
            m_decoder.reset(new LzwDecoder<true>(in, size));
        else
            m_decoder.reset(new LzwDecoder<false>(in, size));
        break;
    case 8: case 32946: m_decoder.reset(new DeflateDecoder(in, size)); break;
    case 32773: m_decoder.reset(new PackBitsDecoder(in, size)); break;
    default: ThrowFileFormatError("Read error!");
    }
}

TiffChunkStream::~TiffChunkStream() = default;

size_t TiffChunkStream::Read(quint8* out, size_t n)
{
    return m_decoder->read(out, n);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
