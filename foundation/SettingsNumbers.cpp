#include "foundation/SettingsNumbers.h"

#include <cmath>
#include <limits>

namespace Orvex {

namespace {

bool isStoredDouble(const QVariant& value)
{
    return value.userType() == QMetaType::Double || value.userType() == QMetaType::Float;
}

// Rounded half away; the ends of T for doubles at or beyond them (the largest 64-bit int is no
// double: 2^63 is the first one beyond).
template <typename T>
T saturated(double d, T fallback)
{
    if (!std::isfinite(d))
        return fallback;
    if (d <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (d >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(std::llround(d));
}

} // namespace

int saturatedInt(double value, int fallback)
{
    return saturated(value, fallback);
}

int storedInt(const QVariant& value, int fallback)
{
    return isStoredDouble(value) ? saturated(value.toDouble(), fallback) : value.toInt();
}

quint32 storedUInt(const QVariant& value, quint32 fallback)
{
    return isStoredDouble(value) ? saturated(value.toDouble(), fallback) : value.toUInt();
}

qint64 storedInt64(const QVariant& value, qint64 fallback)
{
    return isStoredDouble(value) ? saturated(value.toDouble(), fallback) : value.toLongLong();
}

double storedDouble(const QVariant& value, double fallback)
{
    const double d = value.toDouble();
    return std::isfinite(d) ? d : fallback;
}

} // namespace Orvex
