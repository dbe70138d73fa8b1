/*
 * Compresses written bytes through one zlib stream and a small buffer that pass empties into the
 * target. writeData feeds the stream, and finish, reached from Close or the destructor, flushes
 * what zlib still holds. Call Close explicitly to learn of a failure at the end, because the
 * destructor swallows it.
 */
#include "formats/pdf/detail/FlateEncode.h"

#include "formats/framework/FileFormatError.h"

#include <limits>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Filters {

FlateEncode::FlateEncode(QIODevice* target) : BaseFilter(target)
{
    open(QIODevice::WriteOnly);
    const int rc = deflateInit(&m_stream, Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) {
        m_state = 2;
        throw FileFormatError(QString::fromLatin1(zError(rc)));
    }
}

FlateEncode::~FlateEncode()
{
    try {
        finish();
    } catch (...) {
        // the save that failed has already said why
    }
    // State 3 means finish has already released the zlib state. After a throw inside finish the
    // state is still 2, and it is released here.
    if (m_state != 3)
        deflateEnd(&m_stream);
}

void FlateEncode::Close()
{
    finish();
}

void FlateEncode::pass(int produced)
{
    if (produced > 0 && m_target->write(m_buffer, produced) != produced)
        ThrowFileFormatError("Write error!");
}

qint64 FlateEncode::writeData(const char* data, qint64 len)
{
    if (m_state >= 2)
        return -1;
    qint64 left = len;
    while (left > 0) {
        // avail_in is a uInt while len is 64-bit, so long input is fed in pieces that fit.
        const uInt piece = uInt(std::min<qint64>(left, std::numeric_limits<uInt>::max() / 2));
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + (len - left)));
        m_stream.avail_in = piece;
        do {
            m_stream.next_out = reinterpret_cast<Bytef*>(m_buffer);
            m_stream.avail_out = sizeof m_buffer;
            // Only Z_STREAM_ERROR is fatal. When the output was filled exactly, the extra round
            // may give Z_BUF_ERROR, which just means nothing was left to do.
            if (deflate(&m_stream, Z_NO_FLUSH) == Z_STREAM_ERROR)
                ThrowFileFormatError("Write error!");
            pass(int(sizeof m_buffer - m_stream.avail_out));
        } while (m_stream.avail_out == 0);
        left -= piece;
    }
    m_state = 1;
    return len;
}

void FlateEncode::finish()
{
    if (m_state >= 2)
        return;
    // Set before any output, so that if pass throws, the destructor's call returns at once instead
    // of writing to the failed target again.
    m_state = 2;
    int rc = Z_OK;
    do {
        m_stream.next_in = nullptr;
        m_stream.avail_in = 0;
        m_stream.next_out = reinterpret_cast<Bytef*>(m_buffer);
        m_stream.avail_out = sizeof m_buffer;
        rc = deflate(&m_stream, Z_FINISH);
        if (rc == Z_STREAM_ERROR)
            break;
        pass(int(sizeof m_buffer - m_stream.avail_out));
    } while (rc != Z_STREAM_END);
    deflateEnd(&m_stream);
    m_state = 3;
    QIODevice::close();
    if (rc != Z_STREAM_END)
        ThrowFileFormatError("Write error!");
}

}  // namespace Filters
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
