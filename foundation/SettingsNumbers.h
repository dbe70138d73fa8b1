#pragma once
// Numbers read from settings values of any store. Stores that keep the types can hold a double
// that is no finite number or lies beyond an int, and text stores read "nan" and "inf" as
// doubles; QVariant's conversions of those to an integer are undefined, and the callers would
// take a NaN as a value.

#include <QVariant>

namespace Orvex {

// QVariant::toInt's reading (a word gives 0, a double is rounded half away), except that a stored
// double that is no finite number gives the fallback and one beyond an int saturates.
int storedInt(const QVariant& value, int fallback);
// The same for toUInt and toLongLong.
quint32 storedUInt(const QVariant& value, quint32 fallback);
qint64 storedInt64(const QVariant& value, qint64 fallback);
// A double rounded half away to an int: no finite number gives the fallback, one beyond an int
// the int's ends.
int saturatedInt(double value, int fallback);
// QVariant::toDouble's reading (a word gives 0), except that a value that reads as no finite
// number ("nan", "inf") gives the fallback.
double storedDouble(const QVariant& value, double fallback);

} // namespace Orvex
