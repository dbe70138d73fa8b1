#pragma once
// Codecs::TgaRleCodec: Truevision run-length packets of one pixel size (1 to 4 bytes). A packet
// is a header byte (bit 7: a run of one repeated pixel, else raw pixels; low seven bits + 1
// pixels, so 1 to 128) and its pixel data.
//
// Decoding keeps the rest of a packet that crosses the end of a buffer for the next call, so
// files whose packets run across rows read whole; Pending() tells how many pixels of the last
// packet were not asked for (a packet that overruns the image). A header or pixel read past the
// end of the data throws "Read error!". Decoding reads
// ahead in blocks, so the stream's position after it is not the end of the pixel data. Encoding writes one buffer (one row) as packets that
// never span two calls; it returns the bytes written. Pixel sizes outside 1..4 code nothing.

#include "formats/framework/BaseCodec.h"

#include <cstddef>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {

class TgaRleCodec : public BaseCodec
{
public:
    TgaRleCodec(BaseReadWrite* stream, int pixelDepth);

    qint64 ReadBytes(void* buf, qint32 len) override;
    qint64 WriteBytes(const void* buf, qint32 len) override;

    int PixelSize() const { return m_pixelSize; }
    // Pixels of the current packet not yet delivered.
    int Pending() const { return m_left; }

private:
    // n bytes of the packet data from the read-ahead buffer; "Read error!" when the data ends.
    void take(quint8* to, size_t n);
    // The packets of `pixels` pixels of N bytes each into out.
    template <size_t N> void readPixels(quint8* out, qint32 pixels);
    int runLength(const quint8* p, int count) const;
    int rawLength(const quint8* p, int count) const;

    int m_pixelSize;
    int m_left = 0;  // pixels left in the current packet
    bool m_run = false;
    quint8 m_pixel[4] = {};
    std::vector<quint8> m_in;  // read ahead: nothing else reads the stream after the pixels
    size_t m_pos = 0;
};

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
