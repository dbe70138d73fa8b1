#pragma once
// Row formatters of the engine: one pixel between memory and the 16-bit working pixel (colour
// words first, extra channels from max(3, colours); Lab in the version 2 encoding). Chosen once by
// pixel-format code; nullptr (with a warning) for an unsupported sample size.
#include <QtGlobal>

namespace Orvex::CMM {

using InputFormatter = const quint8 *(*)(const quint8 *src, quint16 *wp, int n);
using OutputFormatter = quint8 *(*)(const quint16 *wp, quint8 *dst, int n);

InputFormatter inputFormatter(quint32 code);
OutputFormatter outputFormatter(quint32 code);

} // namespace Orvex::CMM
