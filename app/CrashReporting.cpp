#include "app/CrashReporting.h"

#include "app/ProductTexts.h"
#include "foundation/CrashReporter.h"
#include "foundation/Locations.h"
#include "foundation/LogCategories.h"
#include "foundation/platform/CrashSignalHandler.h"
#include "foundation/platform/MiniDumpWriter.h"
#include "foundation/platform/Registry.h"
#include "foundation/platform/ShellFolders.h"

#include <QDir>
#include <QFile>

namespace Orvex {

QString crashDumpFolder()
{
    // the maker's folder of the common documents: one folder with the log's, whatever its case
    return Locations::makerFolder(Platform::CsidlCommonDocuments);
}

std::uint32_t configuredDumpType()
{
    const Platform::sRegValue value =
        Platform::Registry::read(Platform::RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Orvex"), QStringLiteral("DumpType"));
    return value.type == Platform::sRegValue::Dword ? value.dword : Platform::kDefaultDumpType;
}

QByteArray crashDumpComment()
{
    const QByteArray text = (QStringLiteral("*** ") + applicationName() + QLatin1Char(' ') + fullVersionText() +
                             QStringLiteral(" ***"))
                                .toUtf8();
    return text.left(1024);
}

void installCrashReporterHooks()
{
    CrashReporter::setInstallHook([] {
        Platform::sCrashHandlerConfig config;
        // The handler only writes into the folder: made here, or a first run whose log file was
        // never opened (no log rules) keeps no dump.
        const QString folder = crashDumpFolder();
        if (!folder.isEmpty())
            QDir().mkpath(folder);
        config.dumpFolder = QFile::encodeName(folder).toStdString();
        config.comment = crashDumpComment().toStdString();
        config.dumpType = configuredDumpType();
        config.supportEmail = supportEmailAddress().toStdString();
        if (Platform::CrashSignalHandler::install(config))
            qCDebug(kernelLogCategory, "CrashReporter: sigaction()\n");
        else
            qCWarning(kernelLogCategory, "CrashReporter: handler already set\n");
    });
    CrashReporter::setThreadHooks([] { Platform::CrashSignalHandler::prepareThread(); }, nullptr);
}

} // namespace Orvex
