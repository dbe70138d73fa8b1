#include "algorithms/gradient/GradientData.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsNumbers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace Orvex::DataStorage {

int truncatedToInt(double v)
{
    return v != v ? 0 : int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

GradientData::GradientData()
{
    GradientStop black;
    black.position = 0.0f;
    black.color = ColorExchange(QColor(Qt::black));
    GradientStop white;
    white.position = 1.0f;
    white.color = ColorExchange(QColor(Qt::white));
    stops = {black, white};
}

bool GradientData::sameStops(const QList<GradientStop>& a, const QList<GradientStop>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const GradientStop &x = a[i], &y = b[i];
        if (!(std::fabs(x.position - y.position) <= 1e-6f) || x.colorEnabled != y.colorEnabled ||
            x.opacityEnabled != y.opacityEnabled || x.opacity != y.opacity || !x.color.sameAs(y.color, false))
            return false;
    }
    return true;
}

namespace {

// b's colour in a's model and profile, the far end of a mix from a.
ColorExchange convertedLike(const ColorExchange& a, const ColorExchange& b)
{
    ColorExchange other = a;
    b.convertLike(other);
    return other;
}

ColorExchange lerpConverted(const ColorExchange& a, const ColorExchange& other, float x)
{
    ColorExchange out = a;
    for (int k = 0; k < 5; ++k)
        out.setComponent(k, a.component(k) * (1.0f - x) + other.component(k) * x);
    return out;
}

} // namespace

ColorExchange lerpColors(const ColorExchange& a, const ColorExchange& b, float x)
{
    return lerpConverted(a, convertedLike(a, b), x);
}

int GradientData::sortStop(int i)
{
    if (i < 0 || i >= stops.size())
        return i;
    while (i > 0 && stops[i].position < stops[i - 1].position) {
        stops.swapItemsAt(i, i - 1);
        --i;
    }
    while (i + 1 < stops.size() && stops[i].position > stops[i + 1].position) {
        stops.swapItemsAt(i, i + 1);
        ++i;
    }
    updateStops();
    return i;
}

int GradientData::insertStopAt(float p)
{
    if (stops.size() < 2 || p < stops.first().position)
        return -1;
    int right = 1;
    while (right < stops.size() - 1 && stops[right].position <= p)
        ++right;
    const GradientStop& s0 = stops[right - 1];
    const GradientStop& s1 = stops[right];
    const float span = s1.position - s0.position;
    // At or beyond the last stop (a gradient read from a file need not end at 1) the new stop
    // takes the last one's colour and opacity, as the gradient shows there.
    const float t = span > 0 ? std::min((p - s0.position) / span, 1.0f) : 0.0f;
    GradientStop stop;
    stop.position = p;
    stop.color = lerpColors(s0.color, s1.color, t);
    stop.opacity = truncatedToInt(float(s0.opacity) * (1.0f - t) + float(s1.opacity) * t);
    stops.append(stop);
    return sortStop(stops.size() - 1);
}

int GradientData::addStop(const GradientStop& stop)
{
    stops.append(stop);
    return sortStop(stops.size() - 1);
}

void GradientData::removeStop(int index)
{
    if (index <= 0 || index >= stops.size() - 1)
        return;
    stops.removeAt(index);
    updateStops();
}

namespace {

// For each stop the nearest stop on either side that keeps its own value (its flag is on, or it
// is an end), from which a stop between them takes its value. Found in one pass each way: a
// search from every stop took time of the square of a file's thousands of stops.
void keepingNeighbours(const QList<GradientStop>& stops, bool GradientStop::*enabled, std::vector<int>& left,
                       std::vector<int>& right)
{
    const int n = stops.size();
    left.assign(size_t(n), 0);
    right.assign(size_t(n), n - 1);
    for (int i = 2; i < n; ++i)
        left[size_t(i)] = stops[i - 1].*enabled ? i - 1 : left[size_t(i - 1)];
    for (int i = n - 3; i >= 0; --i)
        right[size_t(i)] = stops[i + 1].*enabled ? i + 1 : right[size_t(i + 1)];
}

float placeBetween(const QList<GradientStop>& stops, int l, int i, int r)
{
    const float span = stops[r].position - stops[l].position;
    return span > 0 ? (stops[i].position - stops[l].position) / span : 0.0f;
}

} // namespace

// The stops that keep their own values are never written here, so every stop between two of
// them reads the two as they were.
void GradientData::updateStops()
{
    const int n = stops.size();
    if (n < 3)
        return;
    const float s = smooth / 100.0f;
    // Reads go through a const view: the list's non-const operator[] checks for a shared copy
    // on every access, several times a stop.
    const QList<GradientStop>& read = stops;
    std::vector<int> left, right;
    keepingNeighbours(read, &GradientStop::colorEnabled, left, right);
    // Every stop of a run between the same two colour stops mixes the same two colours: the right
    // one is converted once a run, not once a stop (a file's run can hold 100 000 stops).
    int convertedL = -1, convertedR = -1;
    ColorExchange converted;
    for (int i = 1; i < n - 1; ++i) {
        if (read[i].colorEnabled)
            continue;
        const int l = left[size_t(i)], r = right[size_t(i)];
        if (l != convertedL || r != convertedR) {
            converted = convertedLike(read[l].color, read[r].color);
            convertedL = l;
            convertedR = r;
        }
        stops[i].color = lerpConverted(read[l].color, converted, placeBetween(read, l, i, r));
    }
    keepingNeighbours(read, &GradientStop::opacityEnabled, left, right);
    for (int i = 1; i < n - 1; ++i) {
        if (read[i].opacityEnabled)
            continue;
        const int l = left[size_t(i)], r = right[size_t(i)];
        const float t = placeBetween(read, l, i, r);
        const float w = smoothStep(t) * s + (1 - s) * t;
        stops[i].opacity = truncatedToInt(float(read[l].opacity) * (1 - w) + float(read[r].opacity) * w);
    }
}

bool GradientData::allColorEnabled() const
{
    return std::all_of(stops.begin(), stops.end(), [](const GradientStop& s) { return s.colorEnabled; });
}

bool GradientData::allOpacityEnabled() const
{
    return std::all_of(stops.begin(), stops.end(), [](const GradientStop& s) { return s.opacityEnabled; });
}

void GradientData::readSettings(const SettingsGroupRO& parent)
{
    const SettingsGroupRO group(parent, QStringLiteral("GradientData"));
    smooth = storedInt(group.value(QStringLiteral("Smooth"), 100), 100);
    const int points = storedInt(group.value(QStringLiteral("Points"), 0), 0);
    if (points <= 1)
        return;
    // A damaged count would append default stops by the billion: no more are read than the
    // groups stored (two at least, as a count of two with none stored always gave).
    const int count = std::min(points, std::max(2, int(group.childGroups().size())));
    QList<GradientStop> read;
    read.reserve(count);
    for (int i = 0; i < count; ++i) {
        const SettingsGroupRO point(group, QStringLiteral("Point_%1").arg(i));
        GradientStop stop;
        // A position beyond a float reads as a missing one, as "nan" and "inf" do.
        const double position = storedDouble(point.value(QStringLiteral("Position"), 0.0), 0.0);
        stop.position = std::abs(position) <= double(std::numeric_limits<float>::max()) ? float(position) : 0.0f;
        stop.colorEnabled = point.value(QStringLiteral("ColorEnabled"), true).toBool();
        stop.opacityEnabled = point.value(QStringLiteral("OpacityEnabled"), true).toBool();
        stop.opacity = storedInt(point.value(QStringLiteral("Opacity"), 100), 100);
        stop.color = ColorExchange::readSettings(point, QStringLiteral("Color"), ColorExchange(QColor(Qt::black)));
        read.append(stop);
    }
    stops = read;
}

void GradientData::writeSettings(const SettingsGroupRO& parent) const
{
    SettingsGroupRW group(parent, QStringLiteral("GradientData"));
    group.remove(QString());
    group.setValue(QStringLiteral("Smooth"), smooth);
    group.setValue(QStringLiteral("Points"), stops.size());
    for (int i = 0; i < stops.size(); ++i) {
        SettingsGroupRW point(group, QStringLiteral("Point_%1").arg(i));
        const GradientStop& s = stops[i];
        point.setValue(QStringLiteral("Position"), double(s.position));
        point.setValue(QStringLiteral("ColorEnabled"), s.colorEnabled);
        point.setValue(QStringLiteral("OpacityEnabled"), s.opacityEnabled);
        point.setValue(QStringLiteral("Opacity"), s.opacity);
        ColorExchange::writeSettings(point, QStringLiteral("Color"), s.color);
    }
}

} // namespace Orvex::DataStorage
