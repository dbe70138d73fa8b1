/*
 * Converts lengths between physical units, pixels and percent, and formats them for display,
 * driven by one constant table. convertUnits() first turns percent on either side into pixels of a
 * reference length, then leaves the rest to convertLength(), which works through millimetres.
 * Units are recognised by the address of their table record, so callers must pass references into
 * lengthUnits, not copies.
 */
#include "foundation/LengthUnits.h"

#include <QCoreApplication>

#include <cmath>

namespace Orvex {

namespace {

constexpr double kEpsilon = static_cast<double>(1e-6f);

// For the translation tools: the short labels live in "Measure" with the disambiguation "Short".
[[maybe_unused]] const char* const kShortLabels[][2] = {
    QT_TRANSLATE_NOOP3("Measure", "px", "Short"), QT_TRANSLATE_NOOP3("Measure", "in", "Short"),
    QT_TRANSLATE_NOOP3("Measure", "mm", "Short"), QT_TRANSLATE_NOOP3("Measure", "cm", "Short"),
    QT_TRANSLATE_NOOP3("Measure", "pt", "Short"), QT_TRANSLATE_NOOP3("Measure", "pc", "Short"),
};

bool isUnit(const LengthUnit& u, int id)
{
    return &u == &lengthUnits[id];
}

} // namespace

// Rows are indexed by LengthUnitId, so both orders must change together. Zero millimetres marks a
// unit without a fixed physical size, which convertLength() measures in pixels when converting
// from it.
const LengthUnit lengthUnits[kLengthUnitCount] = {
    {"px", QT_TRANSLATE_NOOP("Measure", "pixels"), 0.0, 0},
    {"in", QT_TRANSLATE_NOOP("Measure", "inches"), 25.4, 3},
    {"mm", QT_TRANSLATE_NOOP("Measure", "mm"), 1.0, 1},
    {"cm", QT_TRANSLATE_NOOP("Measure", "cm"), 10.0, 2},
    {"pt", QT_TRANSLATE_NOOP("Measure", "points"), 0.35277, 3},
    {"pc", QT_TRANSLATE_NOOP("Measure", "picas"), 4.23333, 3},
    {"pr", QT_TRANSLATE_NOOP("Measure", "percent"), 0.0, 0},
};

QString unitName(int unit)
{
    if (unit < 0 || unit >= kLengthUnitCount)
        return QString();
    return QCoreApplication::translate("Measure", lengthUnits[unit].name);
}

QString unitShortName(const QString& shortName)
{
    if (shortName == QLatin1String("pr"))
        return QStringLiteral("%");
    return QCoreApplication::translate("Measure", shortName.toUtf8().constData(), "Short");
}

double convertLength(double value, const LengthUnit& from, const LengthUnit& to, double dpi)
{
    // Tested before the identity shortcut, so even px to px yields 0 at zero resolution.
    if (std::fabs(dpi) <= kEpsilon)
        return 0.0;
    if (&from == &to)
        return value;
    if (isUnit(to, UnitPercent))
        return 100.0;
    const double pixelMm = 25.4 / dpi;
    const double a = from.millimetres == 0.0 ? pixelMm : from.millimetres;
    if (to.millimetres == 0.0)
        return a * value / pixelMm;
    double r = a * value / to.millimetres;
    // Adding half a step away from zero and then truncating rounds halves outwards: 1 in to cm is
    // 2.54, scaled to 254, 254.5 with the offset, truncated to 254 and returned as 2.54. Pixel
    // results, returned above, stay unrounded.
    if (to.decimals > 0) {
        const double f = std::pow(10.0, to.decimals);
        // Truncation in double rather than through a 32-bit int: the same result wherever the
        // int would hold it, and no overflow for huge values.
        r = std::trunc(r * f + (r < 0 ? -0.5 : 0.5)) / f;
    }
    return r;
}

double convertUnits(double value, const LengthUnit& from, const LengthUnit& to, double dpi, int reference)
{
    if (&from == &to)
        return value;
    const LengthUnit* source = &from;
    if (isUnit(from, UnitPercent)) {
        if (std::fabs(value) <= kEpsilon)
            return 0.0;
        // 50 percent of a reference of 200 becomes 100 pixels, which then convert like any pixel
        // length.
        value = reference * (value / 100.0);
        source = &lengthUnits[UnitPixels];
    } else if (isUnit(to, UnitPercent)) {
        if (reference == 0)
            return 0.0;
        return convertLength(value, from, lengthUnits[UnitPixels], dpi) * 100.0 / reference;
    }
    return convertLength(value, *source, to, dpi);
}

QString formatLength(double value, const LengthUnit& unit, int pixelDecimals)
{
    int d = unit.decimals;
    if (d == 0 && unit.shortName[0] != '\0' && unit.shortName[1] == 'x')
        d = pixelDecimals;
    int decimals = d;
    double k = 1.0;
    // Stops at the first count of decimals that makes the scaled value whole: 2.5 cm fails at 0
    // (2.5) and passes at 1 (25), so it prints "2.5". If none passes, the limit d stays.
    for (int i = 0; i < d; ++i, k *= 10.0) {
        // The nearest whole number, not the floor: 0.29 * 100 is 28.999999999999996 in doubles.
        const double scaled = k * value;
        if (std::fabs(scaled - std::round(scaled)) <= kEpsilon) {
            decimals = i;
            break;
        }
    }
    // A value that rounds to zero reads "0", never "-0".
    if (std::round(std::fabs(value) * std::pow(10.0, decimals)) == 0.0)
        value = 0.0;
    return QStringLiteral("%1").arg(value, 0, 'f', decimals);
}

} // namespace Orvex
