#pragma once
// A strip's compressed bytes decoded a part at a time, so that a strip of the whole image never
// needs a buffer of its whole decoded size: none, LZW, Deflate and PackBits. Each Read hands on
// the next bytes of the decoded stream, the same bytes TiffCodecs::DecodeChunk gives for the
// whole chunk; fewer than asked once the stream ends. A stream that cannot be decoded throws
// FileFormatError "Read error!". One thread at a time.

#include <QtGlobal>

#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

class TiffChunkStream
{
public:
    // Whether the compression can be decoded a part at a time.
    static bool Streams(quint32 compression);

    // `in` stays valid and unchanged while the stream lives.
    TiffChunkStream(quint32 compression, const quint8* in, size_t size);
    ~TiffChunkStream();
    TiffChunkStream(const TiffChunkStream&) = delete;
    TiffChunkStream& operator=(const TiffChunkStream&) = delete;

    size_t Read(quint8* out, size_t n);

    class Decoder;

private:
    std::unique_ptr<Decoder> m_decoder;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
