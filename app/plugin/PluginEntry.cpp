/*
 * Answers the host's filter selectors and, for About and Start, owns the application object while
 * the call runs. slave_ENTRYPOINT publishes the record in currentFilterRecord, dispatches the
 * selector and clears the pointer again. Start creates the application, runs the window in an
 * event loop and then tears both down, the window first. Exceptions are turned into a result code
 * here, so those thrown by a selector do not reach the host side.
 */
#include "app/plugin/PluginEntry.h"

#include "app/OrvexApplication.h"
#include "app/PluginUI.h"
#include "foundation/OrvexException.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "app/ProductTexts.h"
#include "foundation/CrashReporter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMessageBox>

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

// With all three rectangles empty, the record asks the host for no further image data.
void emptyRects(void* record)
{
    auto* r = static_cast<HostApi::FilterRecord*>(record);
    r->inRect = r->outRect = r->maskRect = HostApi::Rect16{};
}

// The cancelled result is set before the window exists, and the window gets the same pointer.
// Closing it without writing to result therefore reports a cancel, and so does an exception from
// the window or its event loop. Only a failed application start returns early with kResultFailed.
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
        {
            // the window reads the host's image while it is made and writes it back on Apply
            PluginUI window(nullptr, currentFilterRecord, result);
            trace("UI9.0\n");
            window.show();
            trace("UI9.1\n");
            QCoreApplication::exec();
            trace("UI9.2\n");
        }
        trace("UI10\n");
    } catch (const OrvexException& e) {
        trace("UI11\n");
        qWarning("OrvexException: %d\n", e.code());
        *result = kResultCancelled;
    } catch (const char* text) {
        qCritical("Exception: %s\n", text);
        *result = kResultCancelled;
    } catch (...) {
        trace("UI12\n");
        trace("Exception: Unknown\n");
        *result = kResultCancelled;
    }
    // The window's own block has ended by now, so no widget outlives the application object.
    destroyApplication();
    emptyRects(currentFilterRecord);
}

// An exception outside the window: no application is left, and a Start leaves no rectangle.
void failed(int16_t selector, void* record, int16_t* result)
{
    // Harmless when start() or About has already deleted the application, since destroyApplication
    // leaves the pointer null.
    destroyApplication();
    if (selector == 3)
        emptyRects(record);
    *result = kResultFailed;
}

} // namespace

bool createApplication()
{
    // Qt refers to argc and argv for as long as the application object lives, so they are static,
    // not locals of this call.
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
        // A message box needs an application object, so without one the failure goes to the log
        // alone.
        if (QCoreApplication::instance())
            errorBox("Exception during Application initialization");
        delete application;
        application = nullptr;
        return false;
    }
    // Releasing the last QEventLoopLocker then does not quit the event loop that start() runs.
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

} // namespace Orvex::Plugin

extern "C" void slave_ENTRYPOINT(int16_t selector, void* record, intptr_t*, int16_t* result)
{
    using namespace Orvex::Plugin;
    Orvex::CrashReporter reporter;
    // start() and the window read the record from here, so it is set before the dispatch and
    // cleared after the handlers.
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
        case 2: {
            trace("EP PR\n");
            auto* r = static_cast<Orvex::HostApi::FilterRecord*>(record);
            // 0x1400000 is 20 * 1024 * 1024.
            r->maxSpace = 0x1400000;
            r->bufferSpace = 0;
            *result = 0;
            break;
        }
        case 3:
            start(result);
            break;
        // Selectors 4 and 5 leave *result as the caller passed it.
        case 4:
            trace("EP C\n");
            emptyRects(record);
            break;
        case 5:
            trace("EP F\n");
            break;
        default:
            qCritical("EP: selector = %d\n", int(selector));
            *result = kResultFailed;
            break;
        }
    } catch (const char* text) {
        qCritical("Exception: %s\n", text);
        failed(selector, record, result);
    } catch (...) {
        failed(selector, record, result);
    }
    currentFilterRecord = nullptr;
    trace("EP+\n");
}
