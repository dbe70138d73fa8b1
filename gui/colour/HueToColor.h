#pragma once

#include <QColor>

// The fully saturated, full-brightness colour of a hue in degrees (above 360 taken modulo 360);
// the hue -1 of an achromatic QColor gives an invalid colour.

namespace Orvex::GUI {

QColor hueToColor(int hue);

} // namespace Orvex::GUI
