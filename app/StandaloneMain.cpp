#include "app/StandaloneMain.h"

#include "app/BoxNameList.h"
#include "app/CommandLine.h"
#include "app/CrashReporting.h"
#include "app/MainWindowFactory.h"
#include "app/OrvexApplication.h"
#include "app/ProductTexts.h"
#include "foundation/CrashReporter.h"
#include "foundation/OrvexException.h"
#include "foundation/StartupStatics.h"

#include <QMessageBox>
#include <QTimer>
#include <QWidget>

// Qt's resource initialiser must be called from the global namespace.
static void initProgramResources()
{
    Q_INIT_RESOURCE(pentimore_app);
    Q_INIT_RESOURCE(app_translations);
}

namespace Orvex {

namespace {

void showInternalError(const char* text)
{
    QMessageBox::critical(nullptr, ProductName(), QCoreApplication::translate("QApplication", text), QMessageBox::Ok);
}

// The command line's arguments that opened nothing; empty when every one was taken.
QString unopenedArgumentsText(const OrvexApplication& app)
{
    QStringList parts;
    if (!app.missingOpenArguments().isEmpty())
        parts << QCoreApplication::translate("PluginUI", "File not found:\n%1")
                     .arg(boxNameList(app.missingOpenArguments()));
    if (!app.unknownOptions().isEmpty())
        parts << QCoreApplication::translate("PluginUI", "Unknown option:\n%1")
                     .arg(boxNameList(app.unknownOptions()));
    if (!app.undecodableFiles().isEmpty())
        parts << QCoreApplication::translate("PluginUI", "These files' names are not UTF-8 text, and they cannot be "
                                                         "opened:\n%1")
                     .arg(boxNameList(app.undecodableFiles()));
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace

void registerProgramResources()
{
    static const bool registered = (initProgramResources(), true);
    (void)registered;
}

int runStandaloneEditor(int& argc, char** argv)
{
    registerProgramResources();
    // computed once, before any other thread runs
    (void)isNonInteractiveSession();
    if (processCommandLine(argc, argv))
        return 0;

    installCrashReporterHooks();
    CrashReporter reporter;
    OrvexApplication app(argc, argv);
    try {
        qWarning("UI3\n");
        qWarning("UI4\n");
        std::unique_ptr<QWidget> window = createMainWindow();
        window->show();
        QObject::connect(&app, SIGNAL(lastWindowClosed()), &app, SLOT(quit()));
        app.postEventsOpenFileFromParams(window.get());
        const QString text = unopenedArgumentsText(app);
        if (!text.isEmpty()) {
            QWidget* parent = window.get();
            QTimer::singleShot(0, parent, [parent, text] {
                QMessageBox::warning(parent, productTitle(), text, QMessageBox::Ok);
            });
        }
        return app.exec();
    } catch (const OrvexException&) {
        qWarning("UI6\n");
        showInternalError("Internal program error.\nPlease reinstall application");
    } catch (...) {
        qWarning("UI7\n");
        showInternalError("Internal program error.\nUnhandled Exception");
    }
    return 1;
}

} // namespace Orvex
