// The gradient maps' settings: the noise map's ranges and switches in "GradientMapNoise"; the
// solid map's switches in "GradientMapSolid" and its stops in the array "gradientsPoints" beside
// that sub-group, in the group given.
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/detail/SettingsValues.h"

#include "foundation/SettingsArray.h"

#include <QColor>

namespace Orvex::Document {

using detail::readBool;
using detail::readFloat;
using detail::readInt;

namespace {

// No panel makes more stops; a stored array size is not believed further.
constexpr int kMaxStops = 1024;

QString rangeKey(int channel, bool maximum)
{
    return QStringLiteral("Channel%1%2").arg(channel + 1).arg(maximum ? QLatin1String("Max") : QLatin1String("Min"));
}

} // namespace

void Adjustment_GradientMapNoise::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("GradientMapNoise"));
    for (int c = 0; c < 3; ++c) {
        own.setValue(rangeKey(c, true), double(params.maximum[c]));
        own.setValue(rangeKey(c, false), double(params.minimum[c]));
    }
    own.setValue(QStringLiteral("ColorModelType"), params.colorModel);
    own.setValue(QStringLiteral("Roughness"), double(params.roughness));
    own.setValue(QStringLiteral("Seed"), params.seed);
    own.setValue(QStringLiteral("UseTransparency"), params.useTransparency);
    own.setValue(QStringLiteral("Dithering"), params.dithering);
}

void Adjustment_GradientMapNoise::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, QStringLiteral("GradientMapNoise"));
    const sParams defaults;
    for (int c = 0; c < 3; ++c) {
        params.maximum[c] = readFloat(own, rangeKey(c, true), defaults.maximum[c]);
        params.minimum[c] = readFloat(own, rangeKey(c, false), defaults.minimum[c]);
    }
    params.colorModel = readInt(own, QStringLiteral("ColorModelType"), defaults.colorModel);
    params.roughness = readFloat(own, QStringLiteral("Roughness"), defaults.roughness);
    params.seed = readInt(own, QStringLiteral("Seed"), defaults.seed);
    params.useTransparency = readBool(own, QStringLiteral("UseTransparency"), defaults.useTransparency);
    params.dithering = readBool(own, QStringLiteral("Dithering"), defaults.dithering);
}

void Adjustment_GradientMapSolid::SaveSettings(SettingsGroupRW& group) const
{
    {
        SettingsGroupRW own(group, QStringLiteral("GradientMapSolid"));
        own.setValue(QStringLiteral("UseAlpha"), params.useAlpha);
        own.setValue(QStringLiteral("Smoothness"), double(params.smoothness));
        own.setValue(QStringLiteral("GradientSmooth"), params.gradient.smoothness);
    }
    const auto& stops = params.gradient.stops;
    SettingsArrayRW points(group, QStringLiteral("gradientsPoints"), stops.size());
    for (int i = 0; i < stops.size(); ++i) {
        const DataStorage::GradientStop& stop = stops[i];
        points.setIndex(i);
        points.setValue(QStringLiteral("color"), colorToSettingsString(stop.color.toQColor()));
        points.setValue(QStringLiteral("opacity"), stop.opacity);
        points.setValue(QStringLiteral("position"), double(stop.position));
        points.setValue(QStringLiteral("colorEnabled"), stop.colorEnabled);
        points.setValue(QStringLiteral("opacityEnabled"), stop.opacityEnabled);
    }
}

void Adjustment_GradientMapSolid::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, QStringLiteral("GradientMapSolid"));
    const sParams defaults;
    params.useAlpha = readBool(own, QStringLiteral("UseAlpha"), defaults.useAlpha);
    params.smoothness = readFloat(own, QStringLiteral("Smoothness"), defaults.smoothness);
    params.gradient.smoothness = readInt(own, QStringLiteral("GradientSmooth"), defaults.gradient.smoothness);
    // The stored stops replace the list as they stand; no array leaves no stops.
    params.gradient.stops.clear();
    SettingsArrayRO points(group, QStringLiteral("gradientsPoints"));
    const int n = std::min(points.size(), kMaxStops);
    const QString black = colorToSettingsString(QColor(0, 0, 0));
    for (int i = 0; i < n; ++i) {
        points.setIndex(i);
        DataStorage::GradientStop stop;
        stop.color = DataStorage::ColorExchange(colorFromSettingsString(detail::readText(points, QStringLiteral("color"), black)));
        stop.opacity = readInt(points, QStringLiteral("opacity"), 0);
        stop.position = readFloat(points, QStringLiteral("position"), 0.0f);
        stop.colorEnabled = readBool(points, QStringLiteral("colorEnabled"), false);
        stop.opacityEnabled = readBool(points, QStringLiteral("opacityEnabled"), false);
        params.gradient.stops.append(stop);
    }
}

} // namespace Orvex::Document
