#include "filters/adjustments/detail/SettingsValues.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsNumbers.h"

#include <cmath>

namespace Orvex::Document::detail {

namespace {

bool isText(const QVariant& v)
{
    return v.userType() == QMetaType::QString || v.userType() == QMetaType::QByteArray;
}

bool numberOf(const QVariant& v, double& out)
{
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    const double d = isText(v) ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (ok)
        out = d;
    return ok;
}

} // namespace

// "nan", "inf" and the like read as numbers; the engines would draw them black, so they give the
// fallback as a word does.
double readDouble(const SettingsGroupRO& group, const QString& key, double fallback)
{
    double d = 0;
    return numberOf(group.value(key), d) && std::isfinite(d) ? d : fallback;
}

float readFloat(const SettingsGroupRO& group, const QString& key, float fallback)
{
    // A double beyond a float's range would become an infinity.
    const float f = float(readDouble(group, key, fallback));
    return std::isfinite(f) ? f : fallback;
}

int readInt(const SettingsGroupRO& group, const QString& key, int fallback)
{
    // Out-of-range values saturate rather than wrap.
    double d = 0;
    return numberOf(group.value(key), d) ? saturatedInt(d, fallback) : fallback;
}

int readStoredInt(const SettingsGroupRO& group, const QString& key, int fallback)
{
    return storedInt(group.value(key, fallback), fallback);
}

bool readBool(const SettingsGroupRO& group, const QString& key, bool fallback)
{
    const QVariant v = group.value(key);
    if (v.userType() == QMetaType::Bool)
        return v.toBool();
    if (isText(v)) {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    double d = 0;
    return numberOf(v, d) ? d != 0.0 : fallback;
}

QString readText(const SettingsGroupRO& group, const QString& key, const QString& fallback)
{
    const QVariant v = group.value(key);
    return v.isValid() && v.canConvert<QString>() ? v.toString() : fallback;
}

} // namespace Orvex::Document::detail
