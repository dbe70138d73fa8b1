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

// Channels count from 0 in the code and from 1 in the keys: channel 0 with maximum true gives
// Channel1Max, channel 2 with false gives Channel3Min. Reader and writer both build their keys
// here, which keeps them the same.
QString rangeKey(int channel, bool maximum)
{
    return QStringLiteral("Channel%1%2").arg(channel + 1).arg(maximum ? QLatin1String("Max") : QLatin1String("Min"));
}

} // namespace

void Adjustment_GradientMapNoise::writeParams(const sParams& params, SettingsGroupRW& group)
{
    // The order of the stored form: the ranges, the model, roughness and seed, the switches.
    for (int c = 0; c < 3; ++c) {
        group.setValue(rangeKey(c, true), double(params.maximum[c]));
        group.setValue(rangeKey(c, false), double(params.minimum[c]));
    }
    group.setValue(QStringLiteral("ColorModelType"), params.colorModel);
    group.setValue(QStringLiteral("Roughness"), double(params.roughness));
    group.setValue(QStringLiteral("Seed"), params.seed);
    group.setValue(QStringLiteral("UseTransparency"), params.useTransparency);
    group.setValue(QStringLiteral("Dithering"), params.dithering);
}

// Each field is assigned, from its key or else from a default-constructed sParams, so nothing of
// the previous params survives the read. The values are taken without a range check, and a stored
// minimum may lie above its maximum.
void Adjustment_GradientMapNoise::readParams(sParams& params, const SettingsGroupRO& group)
{
    const sParams defaults;
    for (int c = 0; c < 3; ++c) {
        params.maximum[c] = readFloat(group, rangeKey(c, true), defaults.maximum[c]);
        params.minimum[c] = readFloat(group, rangeKey(c, false), defaults.minimum[c]);
    }
    params.colorModel = readInt(group, QStringLiteral("ColorModelType"), defaults.colorModel);
    params.roughness = readFloat(group, QStringLiteral("Roughness"), defaults.roughness);
    params.seed = readInt(group, QStringLiteral("Seed"), defaults.seed);
    params.useTransparency = readBool(group, QStringLiteral("UseTransparency"), defaults.useTransparency);
    params.dithering = readBool(group, QStringLiteral("Dithering"), defaults.dithering);
}

void Adjustment_GradientMapNoise::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("GradientMapNoise"));
    writeParams(params, own);
}

void Adjustment_GradientMapNoise::LoadSettings(const SettingsGroupRO& group)
{
    readParams(params, SettingsGroupRO(group, QStringLiteral("GradientMapNoise")));
}

namespace {

// Kept apart from the stops because SaveSettings puts the switches in a sub-group and the stops
// beside it, while writeParams puts both in one group.
void writeSwitches(const Adjustment_GradientMapSolid::sParams& params, SettingsGroupRW& group)
{
    group.setValue(QStringLiteral("UseAlpha"), params.useAlpha);
    group.setValue(QStringLiteral("Smoothness"), double(params.smoothness));
    group.setValue(QStringLiteral("GradientSmooth"), params.gradient.smooth);
}

void readSwitches(Adjustment_GradientMapSolid::sParams& params, const SettingsGroupRO& group)
{
    const Adjustment_GradientMapSolid::sParams defaults;
    params.useAlpha = readBool(group, QStringLiteral("UseAlpha"), defaults.useAlpha);
    params.smoothness = readFloat(group, QStringLiteral("Smoothness"), defaults.smoothness);
    // Despite its place among the switches this one is an integer, not a bool, and is read as
    // such.
    params.gradient.smooth = readInt(group, QStringLiteral("GradientSmooth"), defaults.gradient.smooth);
}

} // namespace

// Writes the stops in list order, one element each. Colour and opacity have separate enabled
// flags, and a disabled part is stored with its value all the same.
void Adjustment_GradientMapSolid::writeStops(const DataStorage::GradientData& gradient, SettingsGroupRW& group)
{
    const auto& stops = gradient.stops;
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

void Adjustment_GradientMapSolid::readStops(DataStorage::GradientData& gradient, const SettingsGroupRO& group)
{
    // The stored stops replace the list as they stand; no array leaves no stops.
    gradient.stops.clear();
    SettingsArrayRO points(group, QStringLiteral("gradientsPoints"));
    // With 5000 stored stops the first 1024 are read and the rest ignored.
    const int n = std::min(points.size(), kMaxStops);
    // The fallback colour is needed as text, and is made once here instead of for each stop.
    const QString black = colorToSettingsString(QColor(0, 0, 0));
    for (int i = 0; i < n; ++i) {
        points.setIndex(i);
        DataStorage::GradientStop stop;
        // Reverses the writer's path: settings text to QColor, then to the stop's own colour type.
        // A stop without a colour key becomes black.
        stop.color = DataStorage::ColorExchange(colorFromSettingsString(detail::readText(points, QStringLiteral("color"), black)));
        // A missing opacity or position reads as 0 and a missing flag as false, so an element with
        // no keys still adds a stop, with both of its parts disabled.
        stop.opacity = readInt(points, QStringLiteral("opacity"), 0);
        stop.position = readFloat(points, QStringLiteral("position"), 0.0f);
        stop.colorEnabled = readBool(points, QStringLiteral("colorEnabled"), false);
        stop.opacityEnabled = readBool(points, QStringLiteral("opacityEnabled"), false);
        // Stops are appended in stored order; they are neither sorted by position nor checked for
        // duplicates.
        gradient.stops.append(stop);
    }
}

// Puts switches and stops into the same group, unlike SaveSettings. What is written here has to be
// read with readParams, since LoadSettings looks for the switches one level down.
void Adjustment_GradientMapSolid::writeParams(const sParams& params, SettingsGroupRW& group)
{
    writeSwitches(params, group);
    writeStops(params.gradient, group);
}

void Adjustment_GradientMapSolid::readParams(sParams& params, const SettingsGroupRO& group)
{
    readSwitches(params, group);
    readStops(params.gradient, group);
}

void Adjustment_GradientMapSolid::SaveSettings(SettingsGroupRW& group) const
{
    {
        // The inner block ends the sub-group before writeStops opens its array, so the stops go
        // into the given group while no sub-group of it is open.
        SettingsGroupRW own(group, QStringLiteral("GradientMapSolid"));
        writeSwitches(params, own);
    }
    writeStops(params.gradient, group);
}

// Mirrors SaveSettings and so calls the two readers directly: readParams would look for the
// switches in the outer group. If nothing is stored, the switches take their defaults and the stop
// list ends up empty.
void Adjustment_GradientMapSolid::LoadSettings(const SettingsGroupRO& group)
{
    readSwitches(params, SettingsGroupRO(group, QStringLiteral("GradientMapSolid")));
    readStops(params.gradient, group);
}

} // namespace Orvex::Document
