#include "foundation/SettingsNumbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvex {

int storedInt(const QVariant& value, int fallback)
{
    if (value.userType() != QMetaType::Double && value.userType() != QMetaType::Float)
        return value.toInt();
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return fallback;
    return int(std::lround(std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()))));
}

double storedDouble(const QVariant& value, double fallback)
{
    const double d = value.toDouble();
    return std::isfinite(d) ? d : fallback;
}

} // namespace Orvex
