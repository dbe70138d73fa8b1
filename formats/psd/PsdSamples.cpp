/*
 * Expands one stored row into native samples of 1, 8, 16 or 32 bits, with out holding one sample
 * per pixel.
 */
#include "formats/psd/detail/PsdSamples.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

void UnpackPsdRow(const quint8* in, quint8* out, quint32 width, int depth, bool inverted)
{
    switch (depth) {
    case 1:
        // Pixel 10 is bit 5 of byte 1, counted from the lowest bit. A set bit gives 0 and a clear
        // one 255, whatever inverted says.
        for (quint32 x = 0; x < width; ++x)
            out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        break;
    case 8:
        for (quint32 x = 0; x < width; ++x)
            out[x] = inverted ? quint8(255 - in[x]) : in[x];
        break;
    case 16: {
        auto* o = reinterpret_cast<quint16*>(out);
        for (quint32 x = 0; x < width; ++x) {
            const quint16 v = quint16((in[2 * x] << 8) | in[2 * x + 1]);
            o[x] = inverted ? quint16(65535 - v) : v;
        }
        break;
    }
    // The bit pattern is only put into native order; inverted is not applied.
    default: {
        auto* o = reinterpret_cast<quint32*>(out);
        for (quint32 x = 0; x < width; ++x)
            o[x] = quint32(in[4 * x]) << 24 | quint32(in[4 * x + 1]) << 16 | quint32(in[4 * x + 2]) << 8 | in[4 * x + 3];
    }
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
