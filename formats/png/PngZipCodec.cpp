/*
 * Inflates a PNG's IDAT stream into filtered rows for reading, and filters and deflates rows for
 * writing. m_state records which zlib direction is open: the first read or written row opens it,
 * and endStream returns it to Idle. Both directions share m_z and m_io, which holds compressed
 * bytes only, so a codec runs one direction at a time. Written rows pass through filterAndDeflate,
 * which keeps each as the reference for the next, and deflateRow. Restart belongs between passes
 * and leaves the zlib stream open; Finish must follow the last row, since zlib holds back output
 * until then.
 */
#include "formats/png/detail/PngZipCodec.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"
#include "formats/png/detail/PngPaeth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

namespace {

constexpr int IoSize = 4096;

// zlib's message for a failure: the stream's own, else the text of the code (zlib leaves the
// stream's empty for some, such as a preset dictionary, and an empty error shows the user nothing).
QString zlibText(const z_stream& z, int code)
{
    return QString::fromLatin1(z.msg ? z.msg : zError(code));
}

[[noreturn]] void throwZlib(const z_stream& z, int code)
{
    throw FileFormatError(zlibText(z, code));
}

// -sum p ln p over the counters, p = count / total (single precision).
float entropy(const quint32* hist, float total)
{
    float e = 0.0f;
    // Empty counters are skipped because log(0) is infinite and 0 times it is NaN. The natural log
    // serves as well as log2, as the results are only compared with one another.
    for (int i = 0; i < 256; ++i)
        if (hist[i]) {
            const float p = float(hist[i]) / total;
            e -= p * std::log(p);
        }
    return e;
}

}  // namespace

// The sample count is held at 1 or more: with a distance of 0, Sub would subtract each byte from
// itself and write only zeros. raw affects reading alone; deflateRow always makes a zlib-wrapped
// stream.
PngZipCodec::PngZipCodec(BaseReadWrite* stream, int samplesPerPixel, bool raw, int level)
    : BaseCodec(stream), m_samplesPerPixel(std::max(samplesPerPixel, 1)), m_raw(raw), m_level(level),
      m_io(IoSize, 0)
{
}

// A pending deflate stream is still completed here, which writes through Stream(), so the stream
// must outlive the codec.
PngZipCodec::~PngZipCodec()
{
    if (m_state == DeflateReady || m_state == Deflating) {
        try {
            Finish();
        } catch (...) {
            // a destructor cannot report: the write error was or will be seen elsewhere
            deflateEnd(&m_z);
            m_state = Idle;
        }
    } else {
        endStream();
    }
}

void PngZipCodec::endStream()
{
    if (m_state == InflateReady || m_state == Inflating)
        inflateEnd(&m_z);
    else if (m_state == DeflateReady || m_state == Deflating)
        deflateEnd(&m_z);
    m_state = Idle;
}

void PngZipCodec::Restart()
{
    // An empty prior row is the mark of a first row for filterAndDeflate.
    m_priorRow.clear();
}

qint64 PngZipCodec::ReadBytes(void* buf, qint32 n)
{
    if (m_state == Idle) {
        m_z = z_stream{};
        // Negative window bits tell zlib to expect bare deflate data, with no header or Adler-32;
        // both forms use the 32 KB window.
        const int r = inflateInit2(&m_z, m_raw ? -15 : 15);
        if (r != Z_OK)
            throwZlib(m_z, r);
        m_state = InflateReady;
    }
    if (m_state != InflateReady && m_state != Inflating)
        return 0;
    m_z.next_out = static_cast<Bytef*>(buf);
    m_z.avail_out = uInt(std::max(n, 0));
    // total_out runs over the whole zlib stream, so the difference from here is what this call
    // produced.
    const uLong before = m_z.total_out;
    for (;;) {
        if (m_z.avail_in == 0) {
            const qint64 got = Stream()->ReadBytes(m_io.data(), IoSize);
            // With nothing read yet the state stays InflateReady. Later, an empty read goes on to
            // inflate, which may still hold output and reports Z_BUF_ERROR once it has none.
            if (m_state == InflateReady && got <= 0)
                return 0;
            m_z.next_in = m_io.data();
            m_z.avail_in = uInt(std::max<qint64>(got, 0));
            m_state = Inflating;
        }
        const int r = inflate(&m_z, Z_SYNC_FLUSH);
        if (r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_MEM_ERROR) {
            const QString message = zlibText(m_z, r);
            endStream();
            throw FileFormatError(message);
        }
        // A partly filled request counts as nothing: if 60 of 100 bytes came before the input
        // ended, the result is still 0.
        if (r == Z_BUF_ERROR) {
            // no progress possible: the input has ended
            endStream();
            return 0;
        }
        // The result can be shorter than n here, as the zlib stream ended inside the request.
        if (r == Z_STREAM_END) {
            const qint64 produced = qint64(m_z.total_out - before);
            endStream();
            return produced;
        }
        if (m_z.avail_out == 0)
            break;
    }
    return qint64(m_z.total_out - before);
}

qint64 PngZipCodec::deflateRow(const quint8* data, int n)
{
    if (m_state == Idle) {
        m_z = z_stream{};
        const int r = deflateInit(&m_z, m_level);
        if (r != Z_OK)
            throwZlib(m_z, r);
        m_state = DeflateReady;
    }
    m_z.next_in = const_cast<Bytef*>(data);
    m_z.avail_in = uInt(n);
    qint64 written = 0;
    // Runs until zlib has taken the whole row, not until its output is out. Small rows often stay
    // inside zlib, so a return of 0 is normal.
    while (m_z.avail_in > 0) {
        m_z.next_out = m_io.data();
        m_z.avail_out = IoSize;
        const int r = deflate(&m_z, Z_NO_FLUSH);
        if (r != Z_OK)
            throwZlib(m_z, r);
        const int produced = IoSize - int(m_z.avail_out);
        if (produced > 0)
            written += Stream()->WriteBytes(m_io.data(), produced);
    }
    m_state = Deflating;
    return written;
}

qint64 PngZipCodec::Finish()
{
    if (m_state == DeflateReady || m_state == Deflating) {
        qint64 written = 0;
        m_z.next_in = nullptr;
        m_z.avail_in = 0;
        // Z_OK means the buffer filled and more is waiting: 10000 remaining bytes leave in rounds
        // of 4096, 4096 and 1808.
        for (;;) {
            m_z.next_out = m_io.data();
            m_z.avail_out = IoSize;
            const int r = deflate(&m_z, Z_FINISH);
            const int produced = IoSize - int(m_z.avail_out);
            if (produced > 0)
                written += Stream()->WriteBytes(m_io.data(), produced);
            if (r == Z_STREAM_END)
                break;
            if (r != Z_OK) {
                const QString message = zlibText(m_z, r);
                endStream();
                throw FileFormatError(message);
            }
        }
        endStream();
        return written;
    }
    endStream();
    return 0;
}

qint64 PngZipCodec::filterAndDeflate(const quint8* row, int n, int d)
{
    if (n < 0)
        n = 0;
    // Buffers only grow, so narrower Adam7 passes reuse them. Byte 0 is the filter type that
    // precedes the row in the file; it is set here once, and the filtered bytes start at index 1.
    if (m_candidates[0].size() < size_t(n) + 1)
        for (int k = 0; k < 5; ++k) {
            m_candidates[k].resize(size_t(n) + 1);
            m_candidates[k][0] = quint8(k);
        }
    const bool prior = !m_priorRow.empty();
    quint32 hist[5][256] = {};
    quint8* c0 = m_candidates[0].data() + 1;
    quint8* c1 = m_candidates[1].data() + 1;
    quint8* c2 = m_candidates[2].data() + 1;
    quint8* c3 = m_candidates[3].data() + 1;
    quint8* c4 = m_candidates[4].data() + 1;
    const quint8* up = prior ? m_priorRow.data() : nullptr;
    for (int i = 0; i < n; ++i) {
        const int x = row[i];
        const int a = i >= d ? row[i - d] : 0;
        // Differences wrap modulo 256, as the unfilter expects. With x = 12, a = 10 and b = 21,
        // Average predicts 31 >> 1 = 15, and -3 is stored as 253. The sum is formed in int, so a +
        // b cannot overflow a byte.
        c0[i] = quint8(x);
        c1[i] = quint8(x - a);
        ++hist[0][c0[i]];
        ++hist[1][c1[i]];
        if (prior) {
            const int b = up[i];
            const int c = i >= d ? up[i - d] : 0;
            c2[i] = quint8(x - b);
            c3[i] = quint8(x - ((a + b) >> 1));
            c4[i] = quint8(x - Detail::PngPaethSelect(a, b, c));
            ++hist[2][c2[i]];
            ++hist[3][c3[i]];
            ++hist[4][c4[i]];
        }
    }
    const float total = float(n + 1);
    int best = 0;
    float bestE = entropy(hist[0], total);
    // Without a prior row, candidates 2 to 4 are not filled and their empty histograms would give
    // entropy 0 and win, hence the bound of 2.
    for (int k = 1; k < (prior ? 5 : 2); ++k) {
        const float e = entropy(hist[k], total);
        if (e < bestE) {
            bestE = e;
            best = k;
        }
    }
    // The extra byte keeps the vector non-empty even for n = 0, so the next row still counts as
    // having a prior one. The unfiltered bytes are stored, because PNG predicts from those.
    if (m_priorRow.size() < size_t(n) + 1)
        m_priorRow.resize(size_t(n) + 1);
    std::memcpy(m_priorRow.data(), row, size_t(n));
    return deflateRow(m_candidates[best].data(), n + 1);
}

qint64 PngZipCodec::WriteBytes(const void* buf, qint32 n)
{
    return filterAndDeflate(static_cast<const quint8*>(buf), n, m_samplesPerPixel);
}

qint64 PngZipCodec::WriteU16s(const quint16* buf, qint32 n)
{
    if (n < 0)
        n = 0;
    m_rowBytes16.resize(size_t(n) * 2 + 1);
    const bool bigEndian = Stream()->IsBigEndian();
    for (qint32 i = 0; i < n; ++i) {
        const quint16 v = bigEndian ? quint16((buf[i] >> 8) | (buf[i] << 8)) : buf[i];
        std::memcpy(&m_rowBytes16[size_t(2 * i)], &v, 2);
    }
    // Filters work on bytes, so the left neighbour of a 16-bit RGB sample lies 6 bytes back.
    return filterAndDeflate(m_rowBytes16.data(), 2 * n, 2 * m_samplesPerPixel);
}

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
