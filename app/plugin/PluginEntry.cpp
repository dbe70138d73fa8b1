#include "app/plugin/PluginEntry.h"

#include "app/OrvexApplication.h"
#include "app/ProductTexts.h"
#include "foundation/CrashReporter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace Orvex::Plugin {

void* currentFilterRecord = nullptr;

namespace {

Q_LOGGING_CATEGORY(pluginLog, "lib.adobeplugin")

OrvexApplication* application = nullptr;

void trace(const char* text)
{
    qWarning("%s", text);
}

void errorBox(const char* text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ERROR"), QString::fromLatin1(text));
    box.exec();
}

void start(int16_t* result)
{
    trace("EP S\n");
    if (!createApplication()) {
        *result = kResultFailed;
        return;
    }
    trace("UI1\n");
    *result = kResultCancelled;
    trace("UI2\n");
    trace("UI3\n");
    trace("UI4\n");
    trace("UI8\n");
    try {
        // The host image comes through the bridge's image exchange; without it there is nothing
        // to show, and the window's read error ends the block as it does for an unreadable image.
        throw "Error loading image data from host application";
    } catch (const char* text) {
        qCritical("Exception: %s\n", text);
        *result = kResultCancelled;
    } catch (...) {
        trace("UI12\n");
        trace("Exception: Unknown\n");
        *result = kResultCancelled;
    }
    destroyApplication();
}

} // namespace

bool createApplication()
{
    static int argc = 0;
    static char empty[] = "";
    static char* argv[] = {empty, nullptr};
    try {
        application = new OrvexApplication(argc, argv, applicationName());
        if (!OrvexApplication::instance()) {
            errorBox("Application constructor failed");
            throw std::runtime_error("no application");
        }
    } catch (...) {
        qCWarning(pluginLog, "Exception during Application initialization\n");
        if (QCoreApplication::instance())
            errorBox("Exception during Application initialization");
        delete application;
        application = nullptr;
        return false;
    }
    application->setQuitLockEnabled(false);
    return true;
}

void destroyApplication()
{
    qCDebug(pluginLog, "HU.Q1\n");
    qCDebug(pluginLog, "HU.Q2\n");
    delete application;
    application = nullptr;
    qCDebug(pluginLog, "HU.Q3\n");
    qCDebug(pluginLog, "HU.QE\n");
}

int slave_main(int argc, char** argv)
{
    CrashReporter reporter;
    QByteArray link;
    bool hasLink = false;
    unsigned long masterPid = 0;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--master-link=", 14) == 0) {
            link = QByteArray(a + 14);
            hasLink = true;
        } else if (std::strncmp(a, "--master-pid=", 13) == 0) {
            masterPid = std::strtoul(a + 13, nullptr, 16);
        }
    }
    std::fprintf(stderr, "*** Child started! master-link = %s ***\n", hasLink ? link.constData() : "[unknown]");
    std::fprintf(stderr, "*** Child pid = %d\n", int(QCoreApplication::applicationPid()));
    (void)masterPid;
    if (!hasLink) {
        std::fprintf(stderr, "Please don't run this file directly\n");
        return 1;
    }
    // The message-pad transport of the host bridge is not part of this build yet.
    std::fprintf(stderr, "The host bridge is not available in this build\n");
    return 2;
}

} // namespace Orvex::Plugin

extern "C" void slave_ENTRYPOINT(int16_t selector, void* record, intptr_t*, int16_t* result)
{
    using namespace Orvex::Plugin;
    Orvex::CrashReporter reporter;
    currentFilterRecord = record;
    trace("EP 1\n");
    try {
        switch (selector) {
        case 0:
            trace("EP A\n");
            if (createApplication()) {
                QMessageBox::about(nullptr, Orvex::productTitle(), Orvex::fullVersionText());
                destroyApplication();
                *result = 0;
            } else {
                *result = kResultFailed;
            }
            break;
        case 1:
            trace("EP PM\n");
            *result = 0;
            break;
        case 2:
            trace("EP PR\n");
            *result = 0;
            break;
        case 3:
            start(result);
            break;
        case 4:
            trace("EP C\n");
            break;
        case 5:
            trace("EP F\n");
            break;
        default:
            qCritical("EP: selector = %d\n", int(selector));
            *result = kResultFailed;
            break;
        }
    } catch (...) {
        destroyApplication();
        *result = kResultFailed;
    }
    currentFilterRecord = nullptr;
    trace("EP+\n");
}
