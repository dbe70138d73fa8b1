// The 3D LUT adjustment keeps only the library name of its table in settings.
#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/detail/SettingsValues.h"

#include "foundation/SettingsGroup.h"

#include <QMutexLocker>

namespace Orvex::Document {

void Adjustment_LUT3D::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("LUT3D"));
    own.setValue(QStringLiteral("Name"), params.name);
}

void Adjustment_LUT3D::LoadSettings(const SettingsGroupRO& group)
{
    const QString name = detail::readText(SettingsGroupRO(group, QStringLiteral("LUT3D")), QStringLiteral("Name"), QString());
    if (name != params.name) {
        // A library table held for the old name must not stand in for the new one.
        QMutexLocker lock(&m_lock);
        m_held.reset();
    }
    params.name = name;
    params.reloadPending = 0;
}

} // namespace Orvex::Document
