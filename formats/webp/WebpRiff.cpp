#include "formats/webp/detail/WebpRiff.h"

#include <QtEndian>

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
constexpr qint64 kHeader = 12;  // "RIFF", size, "WEBP"
constexpr qint64 kChunkHeader = 8;
}  // namespace

bool WebpRiff::HasSignature(const char* data, qint64 size)
{
    return size >= kHeader && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool WebpRiff::Walk(const char* data, qint64 size, QList<WebpChunk>* chunks)
{
    if (chunks)
        chunks->clear();
    if (!HasSignature(data, size))
        return false;
    const qint64 riffSize = qFromLittleEndian<quint32>(data + 4);
    if (riffSize < 4 + kChunkHeader || riffSize > size - 8)
        return false;
    const qint64 end = 8 + riffSize;
    QList<WebpChunk> found;
    for (qint64 at = kHeader; at < end;) {
        if (end - at < kChunkHeader)
            return false;
        WebpChunk chunk;
        chunk.fourcc = QByteArray(data + at, 4);
        chunk.size = qFromLittleEndian<quint32>(data + at + 4);
        chunk.offset = at + kChunkHeader;
        if (chunk.size > end - chunk.offset)
            return false;
        found << chunk;
        at = chunk.offset + chunk.size + (chunk.size & 1);
        // An odd last chunk may end without its padding byte.
        if (at == end + 1)
            break;
    }
    if (chunks)
        *chunks = found;
    return true;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
