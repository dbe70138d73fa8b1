#include "foundation/LogOutput.h"

#include <QFile>
#include <QtGlobal>

namespace Orvex {

sLogOutput& logOutput()
{
    static sLogOutput* output = new sLogOutput;
    return *output;
}

QIODevice* logFileDevice()
{
    sLogOutput& out = logOutput();
    std::lock_guard<std::mutex> lock(out.mutex);
    return out.file;
}

QByteArray logPendingText()
{
    sLogOutput& out = logOutput();
    std::lock_guard<std::mutex> lock(out.mutex);
    return out.pending;
}

void shutdownLogOutput()
{
    sLogOutput& out = logOutput();
    std::lock_guard<std::mutex> lock(out.mutex);
    if (out.shutDown)
        return;
    out.shutDown = true;
    if (out.file) {
        if (!out.pending.isEmpty())
            out.file->write(out.pending);
        out.pending.clear();
        out.file->write(out.linePrefix + "*** Logger shutdown ***\n");
        out.file->flush();
        delete out.file; // closes the file
        out.file = nullptr;
    }
    qInstallMessageHandler(nullptr);
}

namespace {

struct LogShutdown
{
    ~LogShutdown() { shutdownLogOutput(); }
};

} // namespace

void armLogShutdown()
{
    static LogShutdown atExit;
    (void)atExit;
}

} // namespace Orvex
