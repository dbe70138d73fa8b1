#include "app/OrvexApplication.h"

#include "app/Console.h"
#include "app/Languages.h"
#include "app/Logger.h"
#include "app/ProductTexts.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "document_ui/DocumentPanels.h"
#include "filters/effects/panels/EffectPanels.h"
#include "foundation/LogCategories.h"
#include "foundation/StartupStatics.h"
#include "foundation/platform/Registry.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/StyleResources.h"
#include "gui/styles/StyleSettings.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/ApplicationServices.h"

#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QNetworkReply>
#include <QSslError>
#include <QThreadPool>
#include <QtConcurrent>

#include <csignal>

using namespace Orvex;

namespace {

// The settings scopes point at the XDG folders before the first QSettings is made.
QSettings::Scope userScope()
{
    Platform::ensureSettingsPaths();
    return QSettings::UserScope;
}

// A write past the user's file-size limit then fails with EFBIG, which the save in progress
// reports as it does a full disk, instead of the signal ending the program with the document.
void keepRunningPastTheFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void tlsSetUp()
{
    qCDebug(kernelLogCategory, "OrvexApplication ctor: ssl init\n");
    (void)QSslConfiguration::defaultConfiguration(); // loads the TLS library and the system's certificates
    qCDebug(kernelLogCategory, "OrvexApplication ctor: ssl done\n");
}

} // namespace

OrvexApplication::OrvexApplication(int& argc, char** argv) : OrvexApplication(argc, argv, Orvex::applicationName())
{
}

OrvexApplication::OrvexApplication(int& argc, char** argv, const QString& applicationName)
    : QApplication(argc, argv),
      languageList_(builtInLanguageList()),
      userSettings_(userScope(), QStringLiteral("Orvex"), applicationName),
      settingsStore_(&userSettings_)
{
    keepRunningPastTheFileSizeLimit();
    qCDebug(kernelLogCategory) << "OrvexApplication ctor" << fullVersionText();

    qCDebug(kernelLogCategory, "OrvexApplication ctor: init logger\n");
    initLogger();
    qCDebug(kernelLogCategory, "OrvexApplication ctor: logger done\n");

    qCDebug(kernelLogCategory, "OrvexApplication ctor: init qrc\n");
    Style::ensureStyleResources();
    qCDebug(kernelLogCategory, "OrvexApplication ctor: qrc done\n");

    qCDebug(kernelLogCategory, "OrvexApplication ctor: init translations\n");
    // Qt asks the translator installed last first: the program's own texts win
    installTranslator(&qtTranslator_);
    installTranslator(&libTranslator_);
    installTranslator(&appTranslator_);
    qCDebug(kernelLogCategory, "OrvexApplication ctor: translations done\n");

    qCDebug(kernelLogCategory, "OrvexApplication ctor: set lang\n");
    loadLanguageList(applicationName);
    QString language = userSettings_.value(QLatin1String(kLangNoKey), QString()).toString();
    if (language.isEmpty())
        language = systemLanguage();
    switchLanguage(language);
    qCDebug(kernelLogCategory, "OrvexApplication ctor: lang done\n");

    setOrganizationName(QStringLiteral("Orvex"));
    setOrganizationDomain(organizationDomain());
    setApplicationName(applicationName);
    setQuitOnLastWindowClosed(false);
#ifdef ORVEX_PLUGIN_BUILD
    // the shared questions speak of applying to the host, not of saving a file
    GUI::setPluginDeliverable(true);
#endif
    // The property panels of layers and blend options, which the document core cannot make itself.
    Document::RegisterDocumentPanels();
    Document::RegisterEffectPanels();
    DataStorage::cManagerCMM_Profile::setErrorReporter([](const QString& title, const QString& text) {
        QMessageBox::critical(QApplication::activeWindow(), title, text, QMessageBox::Ok);
    });
    appIcon_ = buildWindowIcon();
    setWindowIcon(appIcon_);
    qCDebug(kernelLogCategory, "OrvexApplication ctor: icon done\n");

    noInternet_ = settingsStore_.value(QStringLiteral("NoInternet"), false).toBool();

    if (!Platform::nativeArguments(nativeArguments_))
        qCCritical(kernelLogCategory, "CommandLineToArgvW failed");
    qCDebug(kernelLogCategory, "OrvexApplication ctor: params done\n");

    qCDebug(kernelLogCategory, "OrvexApplication ctor: async ssl\n");
    connect(&tlsWatcher_, &QFutureWatcher<void>::finished, this, &OrvexApplication::OnNetInit, Qt::QueuedConnection);
    if (!noInternet_)
        tlsWatcher_.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), tlsSetUp));
    connect(&networkManager_, &QNetworkAccessManager::sslErrors, this, &OrvexApplication::onSslErrors,
            Qt::DirectConnection);
    qCDebug(kernelLogCategory, "OrvexApplication ctor: done\n");

    // the styles read "Style" and "UIScale" from this store like every other setting
    Style::setStyleSettingsStore(&settingsStore_);
    Style::installStyleFromSettings();
}

OrvexApplication::~OrvexApplication()
{
    qCDebug(kernelLogCategory, "OrvexApplication dtor.0\n");
    removeTranslator(&appTranslator_);
    removeTranslator(&libTranslator_);
    removeTranslator(&qtTranslator_);
    userSettings_.sync();
    // The style resources stay registered: the installed style still uses them until the
    // QApplication base destroys it.
    Style::setStyleSettingsStore(nullptr);
    qCDebug(kernelLogCategory, "OrvexApplication dtor.+\n");
    // a watcher still waiting must not deliver to a half-destroyed object
    tlsWatcher_.disconnect(this);
    tlsWatcher_.waitForFinished();
}

OrvexApplication* OrvexApplication::instance()
{
    return qobject_cast<OrvexApplication*>(QCoreApplication::instance());
}

void OrvexApplication::loadLanguageList(const QString& applicationName)
{
    QSettings machine(QSettings::SystemScope, QStringLiteral("Orvex"), applicationName);
    // An administrator may write the ISO code ("ja") or leave a blank around it.
    forcedLanguage_ =
        languageFromIsoCode(machine.value(QStringLiteral("ForceLang"), QString()).toString().trimmed().toLower());
    QByteArray shipped;
    QFile file(QStringLiteral(":/translate/Translations/lang.txt"));
    if (forcedLanguage_.isEmpty() && file.open(QIODevice::ReadOnly))
        shipped = file.readAll();
    languageList_ = languageListFor(forcedLanguage_, shipped);
}

int OrvexApplication::iconSizeFromPath(const QString& path, const QString& product)
{
    const int underscore = path.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return 0;
    const int slash = path.lastIndexOf(QLatin1Char('/'), underscore);
    if (path.mid(slash + 1, underscore - slash - 1).compare(product, Qt::CaseInsensitive) != 0)
        return 0;
    const QString size = path.mid(underscore + 1, path.size() - 4 - underscore - 1);
    const int x = size.indexOf(QLatin1Char('x'));
    if (x < 0)
        return 0;
    bool okWidth = false, okHeight = false;
    const int width = size.left(x).toInt(&okWidth, 10);
    const int height = size.mid(x + 1).toInt(&okHeight, 10);
    if (!okWidth || !okHeight || width != height || width <= 0)
        return 0;
    return width;
}

QIcon OrvexApplication::buildWindowIcon() const
{
    const QString product = Orvex::applicationName().remove(QLatin1Char(' '));
    QIcon icon;
    QDirIterator files(QStringLiteral(":/appicon/Resources"), {QStringLiteral("*_*x*.png")}, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        if (const int size = iconSizeFromPath(path, product))
            icon.addFile(path, QSize(size, size), QIcon::Normal, QIcon::Off);
    }
    return icon;
}

Orvex::SettingsGroupRW OrvexApplication::settingsGroup(const QString& name)
{
    QString path = settingsBase_;
    if (!name.isEmpty())
        path = path.isEmpty() ? name : path + QLatin1Char('/') + name;
    return Orvex::SettingsGroupRW(&settingsStore_, path);
}
