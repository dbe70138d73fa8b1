#pragma once
// Row formatters of the engine: one pixel between memory and the 16-bit working pixel (colour
// words first, extra channels from max(3, colours); Lab in the version 2 encoding). Chosen once by
// pixel-format code; nullptr (with a warning) for an unsupported sample size.
#include <QtGlobal>

namespace Orvex::CMM {

// A float sample (full range 0..1) as a working word: the exact product with 65535 rounded half
// away from zero and limited to 0..0xFFFF; NaN gives 0. Shared with the specialised rows.
inline quint16 wordFromFloat(float v)
{
    const double x = double(v) * 65535.0; // exact: a float times a 16-bit number
    if (!(x > 0))
        return 0;
    return x >= 65535.0 ? 0xFFFF : quint16(qint64(x + 0.5));
}

using InputFormatter = const quint8 *(*)(const quint8 *src, quint16 *wp, int n);
using OutputFormatter = quint8 *(*)(const quint16 *wp, quint8 *dst, int n);

InputFormatter inputFormatter(quint32 code);
OutputFormatter outputFormatter(quint32 code);

} // namespace Orvex::CMM
