#pragma once

#include <QString>

// Length units of the rulers, read-outs and size fields: the unit table, translated names,
// conversion at a resolution and formatting with the fewest decimals the unit allows.
// Units are compared by identity (the record's address), never by name. Pure functions over
// constant data; safe from any thread (names are translated with QCoreApplication::translate).

namespace Orvex {

struct LengthUnit
{
    const char* shortName;  // code and translatable short label ("Measure", disambiguation "Short")
    const char* name;       // translatable full name (context "Measure")
    double millimetres;     // one unit in mm; 0 for pixels and percent
    int decimals;           // rounding and display decimals (0 = none)
};

constexpr int kLengthUnitCount = 7;
enum LengthUnitId { UnitPixels, UnitInches, UnitMillimetres, UnitCentimetres, UnitPoints, UnitPicas, UnitPercent };

extern const LengthUnit lengthUnits[kLengthUnitCount];

// Translated full name; empty for a number outside the table.
QString unitName(int unit);
// "%" for "pr"; otherwise the short label translated with the disambiguation "Short".
QString unitShortName(const QString& shortName);

// value converted between units at dpi (dots per inch); 0 when dpi is 0. Results in a unit with
// decimals are rounded to them, halves away from zero.
double convertLength(double value, const LengthUnit& from, const LengthUnit& to, double dpi);
// convertLength with percent on either side, relative to reference pixels.
double convertUnits(double value, const LengthUnit& from, const LengthUnit& to, double dpi, int reference);
// The value with as few decimals as needed, at most the unit's (pixelDecimals for pixels).
QString formatLength(double value, const LengthUnit& unit, int pixelDecimals);

} // namespace Orvex
