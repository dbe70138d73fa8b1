#include "bridge/plugin/SlaveLoop.h"

#include "app/CommandLine.h"
#include "app/CrashReporting.h"
#include "app/Logger.h"
#include "app/plugin/HostImageExchange.h"
#include "app/plugin/PluginEntry.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "foundation/CrashReporter.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace Orvex {
namespace Glue {

namespace {

Q_LOGGING_CATEGORY(glueLog, "lib.glue")

constexpr char kLinkOption[] = "--master-link=";
constexpr char kPidOption[] = "--master-pid=";

void fatalToBridgeLog(const char* text)
{
    RPC::log_always("%s", text);
    std::abort();
}

}  // namespace

int slave_main(int argc, char** argv)
{
    // The system logger first: without its rules Qt would print every "lib.glue" debug line.
    initLogger();
    RPC::roleLetter = 'S';
    RPC::initRpcLogging();
    hostFatalError = fatalToBridgeLog;
    if (processCommandLine(argc, argv))
        return 0;
    // Without its hooks a reporter only counts: a crash of the plug-in process would leave no dump.
    installCrashReporterHooks();
    CrashReporter reporter;
    qCDebug(glueLog) << "Parsing command line:";
    std::string link;
    bool hasLink = false;
    unsigned long masterPid = 0;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        qCDebug(glueLog) << "arg. #" << i << ":" << a;
        if (std::strncmp(a, kLinkOption, sizeof kLinkOption - 1) == 0) {
            link = a + sizeof kLinkOption - 1;
            hasLink = true;
            qCDebug(glueLog) << "found" << kLinkOption;
        } else if (std::strncmp(a, kPidOption, sizeof kPidOption - 1) == 0) {
            masterPid = std::strtoul(a + sizeof kPidOption - 1, nullptr, 16);
            RPC::RpcSlaveBroker::setMasterProcess(pid_t(masterPid));
            RPC::log_message("*** master process pid = %d\n", int(masterPid));
            qCDebug(glueLog) << "found" << kPidOption;
        }
    }
    RPC::log_message("*** Child started! master-link = %s ***\n", hasLink ? link.c_str() : "[unknown]");
    RPC::log_message("*** Child pid = %d\n", int(::getpid()));
    qCDebug(glueLog) << "master pid:" << masterPid << "slave pid:" << ::getpid() << "master-link:" << link.c_str();
    if (!hasLink) {
        RPC::show_error_box("Please don't run this file directly");
        return 1;
    }
    // A peer may have put its own entry into row 0 before calling.
    if (!entryPoint(0))
        setEntryPoint(0, slave_ENTRYPOINT);
    return work_as_slave(link);
}

}  // namespace Glue
}  // namespace Orvex
