#include "bridge/host/HostCrashDumps.h"

#include "bridge/rpc/RpcLog.h"
#include "foundation/platform/FaultGuard.h"
#include "foundation/platform/Paths.h"
#include "foundation/platform/ShellFolders.h"

#include <QString>

#include <cstdio>

#ifndef ORVEX_SUPPORT_EMAIL
#define ORVEX_SUPPORT_EMAIL ""
#endif

namespace Orvex {
namespace Thunk {

namespace {
constexpr unsigned kHostDumpType = 0x104;  // fd links and process status
}

void installCrashHandler()
{
    Platform::sFaultGuardConfig config;
    const QString docs = Platform::shellFolder(Platform::CsidlCommonDocuments);
    if (!docs.isEmpty())
        config.dumpFolder = Platform::resolveNoCase(docs, QStringLiteral("ORVEX")).toStdString();
    config.fileStem = "ORVEX_Pentimore.8bf";
    config.comment = "Pentimore Plugin Thunk Module";
    config.dumpType = kHostDumpType;
    Platform::FaultGuard::configure(config);
}

void removeCrashHandler() {}

void uninstallCrashHandler()
{
    Platform::FaultGuard::uninstall();
}

namespace {

// The user's word on a fault: where the dump is (the guard wrote it when the fault came), or why
// there is none.
void writeCrashDump(const Platform::sFaultReport& report)
{
    char text[4400];
    if (report.written)
        std::snprintf(text, sizeof text, "Exception raised.\nCrash-dump saved as %s\nPlease send this file to %s",
                      report.path.c_str(), ORVEX_SUPPORT_EMAIL);
    else
        std::snprintf(text, sizeof text, "Exception %08lX raised at %p\nUnable to create crash-dump",
                      static_cast<unsigned long>(report.signal), report.address);
    RPC::append_rpc_log(text);
    RPC::append_rpc_log("\n");
    std::fprintf(stderr, "ERROR: %s\n", text);
}

// The guard's answer to a fault: the dump's message, then the caller's own handler runs (false).
bool crashDumpFilter(const Platform::sFaultReport& report)
{
    writeCrashDump(report);
    return false;
}

}  // namespace

bool runGuarded(void (*body)(void*), void* argument)
{
    return Platform::FaultGuard::run(body, argument) || crashDumpFilter(Platform::FaultGuard::lastReport());
}

}  // namespace Thunk
}  // namespace Orvex
