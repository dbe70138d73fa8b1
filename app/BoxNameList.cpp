/*
 * Joins names one per line and cuts the list at the limit: 13 names give ten lines and "... and 3
 * more".
 */
#include "app/BoxNameList.h"

#include <QCoreApplication>

namespace Orvex {

QString boxNameList(const QStringList& names)
{
    if (names.size() <= boxNameListLimit)
        return names.join(QLatin1Char('\n'));
    return names.mid(0, boxNameListLimit).join(QLatin1Char('\n')) + QLatin1Char('\n') +
           QCoreApplication::translate("PluginUI", "... and %1 more").arg(names.size() - boxNameListLimit);
}

} // namespace Orvex
