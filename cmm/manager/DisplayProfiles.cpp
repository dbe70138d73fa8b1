// Display profiles "*SCREEN<n>": one registered profile per screen of the application, from the
// platform's monitor profile, else the built-in sRGB.
#include "cmm/engine/CmmLog.h"
#include "cmm/manager/DisplayProfileSource.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ProfileRoles.h"

#include <QGuiApplication>
#include <QScreen>
#include <exception>

namespace Orvex::DataStorage {

using CMM::cProfile;

namespace {
// One monitor: its profile, or sRGB when it has none or it cannot be read.
void registerScreen(cManagerCMM_Profile &manager, int n)
{
    try {
        cProfile::ptr_t p;
        const QByteArray data = CMM::DisplayProfileSource::profileData(n);
        if (!data.isEmpty()) {
            p = new cProfile;
            // an unreadable profile, or one the view cannot convert RGB into, shows sRGB
            if (!p->fromMemoryBlock(data.constData(), data.size()) || !profileServesModel(p.get(), 2))
                p.reset();
        }
        if (!p)
            p = manager.profile(QStringLiteral("*sRGB"));
        manager.registerProfile(QStringLiteral("*SCREEN%1").arg(n), p);
    } catch (const std::exception &e) {
        CMM_CRIT() << "fnCallbackDisplayMonitors() exception caught: " << e.what();
    } catch (...) {
        CMM_CRIT() << "fnCallbackDisplayMonitors() unknown exception caught";
    }
}
} // namespace

void cManagerCMM_Profile::registerDisplayProfiles()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (int n = 0; n < screens.size(); ++n)
            registerScreen(*this, n);
    }
    if (!contains(QStringLiteral("*SCREEN0"))) {
        CMM_WARN() << "Force Register *SCREEN0\n";
        registerProfile(QStringLiteral("*SCREEN0"), profile(QStringLiteral("*sRGB")));
    }
}

void cManagerCMM_Profile::NotifyDisplayChanged() { registerDisplayProfiles(); }

QString cManagerCMM_Profile::displayProfileName(const QScreen *screen)
{
    int n = 0;
    if (screen && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        n = QGuiApplication::screens().indexOf(const_cast<QScreen *>(screen));
    return QStringLiteral("*SCREEN%1").arg(n < 0 ? 0 : n);
}

} // namespace Orvex::DataStorage
