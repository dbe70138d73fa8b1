#pragma once
// Codecs::TgaRleCodec: Truevision run-length packets of one pixel size (1 to 4 bytes). A packet
// is a header byte (bit 7: a run of one repeated pixel, else raw pixels; low seven bits + 1
// pixels, so 1 to 128) and its pixel data.
//
// Decoding keeps the rest of a packet that crosses the end of a buffer for the next call, so
// files whose packets run across rows read whole; Pending() tells how many pixels of the last
// packet were not asked for (a packet that overruns the image). A header or pixel read past the
// end of the data throws "Read error!". Encoding writes one buffer (one row) as packets that
// never span two calls; it returns the bytes written. Pixel sizes outside 1..4 code nothing.

#include "formats/framework/BaseCodec.h"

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
    void readPixel(quint8* to);
    int runLength(const quint8* p, int count) const;
    int rawLength(const quint8* p, int count) const;

    int m_pixelSize;
    int m_left = 0;  // pixels left in the current packet
    bool m_run = false;
    quint8 m_pixel[4] = {};
};

}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
