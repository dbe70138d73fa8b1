#pragma once

#include "cmm/manager/ColorExchange.h"

#include <QList>

namespace Orvex {
class SettingsGroupRO;
}

// A gradient value: stops ordered by position (at least two, the first at 0 and the last at 1)
// and a smoothness in percent (smooth). A stop may leave its colour or its opacity to its neighbours
// (colorEnabled / opacityEnabled off): updateStops fills them in, colours linearly by
// position, opacities along a smoothstep blended by the smoothness. The settings form is the
// group "GradientData" with "Smooth", "Points" and one "Point_<n>" group per stop. A plain
// value; one thread at a time.

namespace Orvex::DataStorage {

// A number of a gradient (a mixed opacity, a file's smoothness) truncated toward zero into int:
// stops and files carry any value, so one beyond int's range keeps to its end and NaN gives 0.
int truncatedToInt(double v);

struct GradientStop {
    float position = 0.0f;
    bool colorEnabled = true;
    bool opacityEnabled = true;
    int opacity = 100;
    ColorExchange color{QColor(0, 0, 0)};
};

class GradientData
{
public:
    // A black stop at 0 and a white one at 1, both flags on, opacity 100; smooth 100.
    GradientData();

    QList<GradientStop> stops;
    int smooth = 100;

    // Moves stop i left or right until the positions are ordered again; its new index.
    int sortStop(int index);
    // A new stop at p (colour and opacity interpolated from its neighbours); -1 before the first.
    int insertStopAt(float p);
    int addStop(const GradientStop& stop);
    // Removes an inner stop (never the first or the last).
    void removeStop(int index);
    void updateStops();
    bool allColorEnabled() const;
    bool allOpacityEnabled() const;
    // Same length, positions within 1e-6, equal flags, opacities and colours (alpha included).
    static bool sameStops(const QList<GradientStop>& a, const QList<GradientStop>& b);

    void readSettings(const SettingsGroupRO& group);
    void writeSettings(const SettingsGroupRO& group) const;
};

// The colour between two colours at x in the first one's model and profile, alpha included.
ColorExchange lerpColors(const ColorExchange& a, const ColorExchange& b, float x);
// (3 - 2x) x x, the curve of a gradient's smoothness.
inline float smoothStep(float x)
{
    return (3 - 2 * x) * x * x;
}

} // namespace Orvex::DataStorage
