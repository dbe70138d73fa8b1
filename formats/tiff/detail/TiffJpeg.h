#pragma once
// TiffJpegDecoder: the JPEG streams of TIFF strips and tiles (compression 7) through libjpeg. The
// directory's JPEGTables stream, when there is one, is read first and its tables serve every
// chunk. YCbCr data comes out as RGB; other data comes out as stored, one byte per component.
// A stream that libjpeg cannot decode, or one of fewer pixels or other components than the chunk
// needs, throws FileFormatError "Read error!". One thread at a time.

#include <QByteArray>
#include <QtGlobal>

#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

class TiffJpegDecoder
{
public:
    TiffJpegDecoder(const QByteArray& tables, bool ycbcr, int components);
    ~TiffJpegDecoder();
    TiffJpegDecoder(const TiffJpegDecoder&) = delete;
    TiffJpegDecoder& operator=(const TiffJpegDecoder&) = delete;

    // The top-left width × rows pixels of one chunk's stream into out (width × components bytes
    // per row); the stream may hold up to maxRows rows (a whole strip's) and a partial block more.
    void Decode(const quint8* in, size_t size, quint32 width, quint32 rows, quint32 maxRows, quint8* out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
