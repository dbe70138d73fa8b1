#pragma once
// WebpRiff: the walk over a WebP file's RIFF container before any of it reaches libwebp: the
// "RIFF" size must lie within the file and cover the "WEBP" form and at least one chunk, and
// every chunk (header, payload and its padding byte) must end within that size. Data after the
// declared RIFF size is ignored, as libwebp does. The frames of an animation must lie on its
// canvas with no still image beside them, which libwebp's container library does not check.
// Pure function of the bytes; any thread.

#include <QByteArray>
#include <QList>
#include <QSize>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct WebpChunk
{
    QByteArray fourcc;
    qint64 offset = 0;  // of the payload
    qint64 size = 0;
};

class WebpRiff
{
public:
    // The chunks of a sound container, or false (chunks left empty) for a damaged one.
    static bool Walk(const char* data, qint64 size, QList<WebpChunk>* chunks = nullptr);
    // Whether bytes begin with "RIFF", a size and "WEBP".
    static bool HasSignature(const char* data, qint64 size);
    // Whether every "ANMF" frame of a walked container lies within the "VP8X" canvas and no
    // top-level image chunk stands beside them; a file without frames passes. The first frame's
    // declared size goes to firstFrame (left as it is without frames).
    static bool FramesSound(const char* data, const QList<WebpChunk>& chunks, QSize* firstFrame);
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
