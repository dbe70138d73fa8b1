/*
 * Checks the layout of a WebP file before a decoder sees it. Walk turns the bytes into a list of
 * top-level chunks whose payloads lie inside the RIFF form. FramesSound relies on those bounds to
 * read the animation headers without looking at the file size again.
 */
#include "formats/webp/detail/WebpRiff.h"

#include <QtEndian>

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
constexpr qint64 kHeader = 12;  // "RIFF", size, "WEBP"
constexpr qint64 kChunkHeader = 8;
constexpr qint64 kCanvasHeader = 10;  // "VP8X": flags, reserved, width - 1, height - 1
constexpr qint64 kFrameHeader = 16;   // "ANMF": x / 2, y / 2, width - 1, height - 1, duration, flags

// Little-endian: the bytes 1F 03 00 give 799, the stored width - 1 of an 800-pixel canvas.
qint64 u24(const char* p)
{
    const auto* b = reinterpret_cast<const quint8*>(p);
    return qint64(b[0]) | qint64(b[1]) << 8 | qint64(b[2]) << 16;
}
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
    // The size counts from "WEBP", hence the 8; bytes after the form are allowed.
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
        // Payloads are padded to an even length: one of 5 bytes advances by 6.
        at = chunk.offset + chunk.size + (chunk.size & 1);
        // An odd last chunk may end without its padding byte.
        if (at == end + 1)
            break;
    }
    if (chunks)
        *chunks = found;
    return true;
}

bool WebpRiff::FramesSound(const char* data, const QList<WebpChunk>& chunks, QSize* firstFrame)
{
    qint64 canvasW = -1, canvasH = -1;
    bool first = true, still = false;
    for (const WebpChunk& c : chunks) {
        // A frame's own image chunks lie inside its "ANMF" payload and are not in this list, so a
        // match here belongs to a still image.
        still = still || c.fourcc == "VP8 " || c.fourcc == "VP8L" || c.fourcc == "ALPH";
        const char* p = data + c.offset;
        if (c.fourcc == "VP8X" && c.size >= kCanvasHeader && canvasW < 0) {
            canvasW = 1 + u24(p + 4);
            canvasH = 1 + u24(p + 7);
        }
        if (c.fourcc != "ANMF")
            continue;
        if (c.size < kFrameHeader || canvasW < 0 || still)
            return false;
        const qint64 w = 1 + u24(p + 6), h = 1 + u24(p + 9);
        // Offsets are stored halved: on a 100-pixel canvas a stored x of 20 means 40, so a width
        // of 60 fits and 61 does not.
        if (2 * u24(p) + w > canvasW || 2 * u24(p + 3) + h > canvasH)
            return false;
        // Left untouched for a still image, so the QSize passed by WebpContainer stays invalid
        // there.
        if (first && firstFrame)
            *firstFrame = QSize(int(w), int(h));
        first = false;
    }
    // A still image beside the frames is one no reader shows.
    return first || !still;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
