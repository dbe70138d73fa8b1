#pragma once
// Rounding and angle ranges shared by the PSD readers and writers.

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

// Halves away from zero; values beyond the 32-bit range are held at its ends, NaN gives 0.
inline qint32 RoundToInt(double v)
{
    return std::isfinite(v) ? qint32(std::clamp(std::round(v), -2147483648.0, 2147483647.0)) : 0;
}

// The float form adds or takes the half in float, then truncates.
inline qint32 RoundToInt(float v)
{
    const float r = v < 0 ? v - 0.5f : v + 0.5f;
    return std::isfinite(r) ? qint32(std::clamp(r, -2147483648.0f, 2147483520.0f)) : 0;
}

// Degrees brought into -180 to 180; -180 and 180 stay as they are, NaN gives 0.
inline double NormalizeAngle180(double a)
{
    if (!std::isfinite(a))
        return 0;
    a = std::fmod(a, 360.0);
    if (a > 180)
        a -= 360;
    else if (a < -180)
        a += 360;
    return a;
}

// A text box that fixes the text's size: both sides above 0 (a side of 0 or less makes it grow
// with the text).
inline bool IsBoxNonEmpty(double width, double height)
{
    return width > 0.0 && height > 0.0;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
