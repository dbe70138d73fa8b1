/*
 * Splits the circle into six sectors of 60 degrees, in each of which one channel is 255, one is 0
 * and the third ramps.
 */
#include "gui/colour/HueToColor.h"

namespace Orvex::GUI {

QColor hueToColor(int hue)
{
    if (hue < 0)
        return QColor();
    if (hue > 360)
        hue %= 360;
    const int sector = hue / 60;
    const float f = float(hue - 60 * sector) / 60.0f;
    // Hue 90 has f 0.5, so down is 127 and the result (127, 255, 0).
    const int up = int(f * 255.0f), down = int((1.0f - f) * 255.0f);
    // "up to 60" includes 60 itself in the first sector, and so on
    if (hue <= 60)
        return QColor(255, hue == 60 ? 255 : up, 0);
    if (hue <= 120)
        return QColor(hue == 120 ? 0 : down, 255, 0);
    if (hue <= 180)
        return QColor(0, 255, hue == 180 ? 255 : up);
    if (hue <= 240)
        return QColor(0, hue == 240 ? 0 : down, 255);
    if (hue <= 300)
        return QColor(hue == 300 ? 255 : up, 0, 255);
    return QColor(255, 0, hue == 360 ? 0 : down);
}

} // namespace Orvex::GUI
