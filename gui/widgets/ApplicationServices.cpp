/*
 * Holds the process-wide store, base group and plug-in flag, and reaches the application's
 * language signal by name through its meta-object.
 */
#include "gui/widgets/ApplicationServices.h"

#include "cmm/manager/ColorSettings.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Orvex::GUI {

namespace {
ISettings* g_store = nullptr;
QString g_base;
bool g_plugin = false;
} // namespace

bool isPluginDeliverable() { return g_plugin; }
void setPluginDeliverable(bool plugin) { g_plugin = plugin; }

// Store and base are read at each call, so they must be installed before a group is requested.
SettingsGroupRW applicationSettingsGroup(const QString& name)
{
    // The colour manager opens the application's Qt settings; its store is the one we share.
    ISettings* store = g_store ? g_store : DataStorage::colorSettingsGroup(QString()).store();
    // Base "host" and name "Recent" give "host/Recent"; if either is empty, no slash is added.
    QString path;
    if (g_base.isEmpty())
        path = name;
    else if (name.isEmpty())
        path = g_base;
    else
        path = g_base + QLatin1Char('/') + name;
    return SettingsGroupRW(store, path);
}

void setApplicationSettingsStore(ISettings* store) { g_store = store; }

void setApplicationBaseGroup(const QString& base) { g_base = base; }

bool connectLanguageChanged(QObject* receiver, const char* slot)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !receiver)
        return false;
    // Checked first because a string-based connect to a missing signal prints a warning.
    if (app->metaObject()->indexOfSignal("languageChanged(QString)") < 0)
        return false;
    return QObject::connect(app, SIGNAL(languageChanged(QString)), receiver, slot);
}

} // namespace Orvex::GUI
