/*
 * Packs and unpacks Radiance scanlines one at a time, reading through a 64 KiB read-ahead buffer.
 * NewRleCodec looks at the first four bytes of a scanline and either unpacks four byte planes or
 * hands those bytes to its inner OldRleCodec; both draw on that codec's one buffer, so a picture
 * may mix the two forms. For writing, each scanline gets a four-byte start followed by the spans
 * EncodePlane makes. HoldsScanlines walks the same spans directly on a device, without storing
 * pixels.
 */
#include "formats/hdr/detail/HdrRleCodec.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace {
constexpr size_t kChunk = 65536;
constexpr int kMaxSpan = 127;
}  // namespace

// Overwrites the buffer, so it may run only once every byte in it has been used. A short read
// shrinks the buffer to what came; zero or an error leaves it empty, and the callers stop there.
bool HdrByteSource::refill()
{
    m_buffer.resize(kChunk);
    const qint64 got = m_stream->ReadBytes(m_buffer.data(), qint64(kChunk));
    m_buffer.resize(got > 0 ? size_t(got) : 0);
    m_pos = 0;
    return !m_buffer.empty();
}

bool HdrByteSource::Next(quint8& byte)
{
    if (m_pos >= m_buffer.size() && !refill())
        return false;
    byte = m_buffer[m_pos++];
    return true;
}

qint64 HdrByteSource::Take(quint8* out, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        if (m_pos >= m_buffer.size() && !refill())
            break;
        const size_t k = std::min(size_t(n - done), m_buffer.size() - m_pos);
        std::memcpy(out + done, m_buffer.data() + m_pos, k);
        m_pos += k;
        done += qint64(k);
    }
    return done;
}

qint64 OldRleCodec::ReadBytes(void* buf, qint32 len)
{
    return ReadScanline(static_cast<quint8*>(buf), len, 0);
}

qint64 OldRleCodec::ReadScanline(quint8* out, qint32 len, qint32 done)
{
    len &= ~3;
    int shift = 0;
    // In the fallback the first pixel already lies in out and has to become the one that repeats
    // copy. With done at 0, m_last still holds the last pixel this codec decoded, so a repeat that
    // opens a scanline copies from the scanline before.
    if (done >= 4)
        std::memcpy(m_last, out + done - 4, 4);
    while (done < len) {
        quint8 px[4];
        if (m_source.Take(px, 4) != 4)
            return done;
        if (px[0] == 1 && px[1] == 1 && px[2] == 1) {
            // Counts beyond the scanline are damage, so a shift past 24 bits can only overrun.
            if (shift > 24)
                return done;
            // Example: 1,1,1,4 followed by 1,1,1,1 repeats the pixel 4 + (1 << 8) = 260 times. The
            // count is checked against the room left before anything is copied, so out is never
            // overrun.
            const qint64 count = qint64(px[3]) << shift;
            if (count > (len - done) / 4)
                return done;
            for (qint64 i = 0; i < count; ++i, done += 4)
                std::memcpy(out + done, m_last, 4);
            shift += 8;
            continue;
        }
        std::memcpy(out + done, px, 4);
        std::memcpy(m_last, px, 4);
        done += 4;
        shift = 0;
    }
    return done;
}

qint64 NewRleCodec::ReadBytes(void* buf, qint32 len)
{
    auto* out = static_cast<quint8*>(buf);
    len &= ~3;
    if (len <= 0)
        return 0;
    const qint64 got = m_old.Source().Take(out, 4);
    if (got != 4)
        return 0;
    // The four bytes are already taken from the source, so they stay in out as the first pixel and
    // decoding goes on at offset 4. A high bit in the third byte would mean a length above 32767,
    // which the planar form cannot name.
    if (out[0] != 2 || out[1] != 2 || (out[2] & 0x80))
        return m_old.ReadScanline(out, len, 4);
    // A header that names another width does not belong to this picture.
    if ((int(out[2]) << 8 | out[3]) != len / 4)
        return 0;
    return readPlanes(out, len);
}

// Each plane must fill the width exactly; spans do not run on into the next plane. A failure
// returns the size of the planes finished so far, at most three quarters of len, so it always
// counts as short: damage in the third plane of a 100 pixel scanline gives 200, not 400.
qint64 NewRleCodec::readPlanes(quint8* out, qint32 len)
{
    const int width = len / 4;
    HdrByteSource& in = m_old.Source();
    for (int p = 0; p < 4; ++p) {
        int x = 0;
        while (x < width) {
            quint8 b;
            // A zero count would never advance x, so it is treated as damage.
            if (!in.Next(b) || b == 0)
                return qint64(p) * width;
            // 128 itself is still a literal count; 131 means a run of 3.
            if (b > 128) {
                const int k = b - 128;
                quint8 v;
                if (k > width - x || !in.Next(v))
                    return qint64(p) * width;
                for (int i = 0; i < k; ++i, ++x)
                    out[size_t(x) * 4 + size_t(p)] = v;
            } else {
                if (b > width - x)
                    return qint64(p) * width;
                for (int i = 0; i < b; ++i, ++x) {
                    quint8 v;
                    if (!in.Next(v))
                        return qint64(p) * width;
                    out[size_t(x) * 4 + size_t(p)] = v;
                }
            }
        }
    }
    return len;
}

// Example: 7 7 7 5 6 becomes 131 7, then 2 5 6. Runs start at two equal values, and the limit of
// 127 keeps the run byte at 255 or below.
void NewRleCodec::EncodePlane(const quint8* v, int n, int step, std::vector<quint8>& out)
{
    auto at = [&](int i) { return v[size_t(i) * size_t(step)]; };
    int d = 0;
    while (d < n) {
        if (d == n - 1) {
            out.push_back(1);
            out.push_back(at(d));
            d += 1;
        } else if (at(d) == at(d + 1)) {
            int k = 2;
            while (d + k < n && at(d + k) == at(d) && k < kMaxSpan)
                ++k;
            out.push_back(quint8(k + 128));
            out.push_back(at(d));
            d += k;
        } else {
            int k = 1;
            for (;;) {
                if (d + 1 + k >= n) {
                    ++k;
                    break;
                }
                // A literal ends just before an equal pair so that the pair can open a run: 5 6 6
                // becomes 1 5, then 130 6.
                if (at(d + k) == at(d + k + 1))
                    break;
                if (++k >= kMaxSpan)
                    break;
            }
            k = std::min(k, n - d);
            out.push_back(quint8(k));
            for (int i = 0; i < k; ++i)
                out.push_back(at(d + i));
            d += k;
        }
    }
}

bool NewRleCodec::HoldsScanlines(QIODevice* device, qint64 bytes, int width, int lines)
{
    const qint64 start = device->pos();
    std::vector<char> chunk;
    size_t at = 0;
    qint64 left = bytes;
    auto next = [&](quint8& b) {
        if (at == chunk.size()) {
            if (left <= 0)
                return false;
            chunk.resize(size_t(std::min<qint64>(left, qint64(kChunk))));
            if (device->read(chunk.data(), qint64(chunk.size())) != qint64(chunk.size()))
                return false;
            left -= qint64(chunk.size());
            at = 0;
        }
        b = quint8(chunk[at++]);
        return true;
    };
    auto skip = [&](int n) {
        quint8 b;
        for (int i = 0; i < n; ++i)
            if (!next(b))
                return false;
        return true;
    };
    auto scanline = [&] {
        quint8 h[4];
        for (quint8& b : h)
            if (!next(b))
                return false;
        if (h[0] != 2 || h[1] != 2 || (int(h[2]) << 8 | h[3]) != width)
            return false;
        for (int p = 0; p < 4; ++p)
            for (int x = 0; x < width;) {
                quint8 b;
                if (!next(b) || b == 0)
                    return false;
                const int k = b > 128 ? b - 128 : b;
                if (k > width - x || !skip(b > 128 ? 1 : k))
                    return false;
                x += k;
            }
        return true;
    };
    bool whole = true;
    for (int y = 0; y < lines && whole; ++y)
        whole = scanline();
    // Bytes left over after the last scanline also make the answer false, whether they sit in the
    // chunk or are still unread.
    whole = whole && at == chunk.size() && left == 0;
    device->seek(start);
    return whole;
}

// The width must fit in 15 bits, or ReadBytes would take the start for an old-form pixel. The
// result counts the span bytes only, not the four bytes of the start.
qint64 NewRleCodec::WriteBytes(const void* buf, qint32 len)
{
    const int width = len / 4;
    BaseReadWrite* s = Stream();
    s->WriteU16(0x0202);
    s->WriteU16(quint16(width));
    m_spans.clear();
    for (int p = 0; p < 4; ++p)
        EncodePlane(static_cast<const quint8*>(buf) + p, width, 4, m_spans);
    s->WriteBytes(m_spans.data(), qint64(m_spans.size()));
    return qint64(m_spans.size());
}

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
