/*
 * Points a test process at a throwaway folder tree and reads back the bridge log written there. An
 * Env has to exist before the code under test looks for its settings or log, because the
 * constructor sets the environment first and runs the path and log set-up afterwards. The free
 * functions tell how the bridge's child ended and what it left in shared memory.
 */
#include "BridgeTestEnv.h"

#include "bridge/rpc/RpcChildControl.h"
#include "bridge/rpc/RpcLog.h"
#include "foundation/platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace bridgetest {

int childExitStatus()
{
    using Orvex::RPC::ChildControl::isChildRunning;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (isChildRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Asks once more, since the loop above ends both when the child has ended and when the minute
    // is over.
    return isChildRunning() ? -1 : Orvex::RPC::ChildControl::lastExitStatus();
}

Env::Env()
{
    const QString root = m_dir.path();
    for (const char* d : {"state", "config", "data", "sysconfig", "sysdata"})
        QDir(root).mkpath(d);
    QDir(root).mkpath("state/ORVEX");
    ::setenv("XDG_STATE_HOME", qPrintable(root + "/state"), 1);
    ::setenv("XDG_CONFIG_HOME", qPrintable(root + "/config"), 1);
    ::setenv("XDG_DATA_HOME", qPrintable(root + "/data"), 1);
    ::setenv("XDG_CONFIG_DIRS", qPrintable(root + "/sysconfig"), 1);
    ::setenv("XDG_DATA_DIRS", qPrintable(root + "/sysdata"), 1);
    ::setenv("ORVEX_RPC_LOG", "1", 1);
    Orvex::Platform::initSettingsPaths();
    Orvex::RPC::resetRpcLoggingForTest();
}

Env::~Env()
{
    Orvex::RPC::resetRpcLoggingForTest();
}

QString Env::documents() const
{
    return m_dir.path() + "/state";
}

QByteArray Env::log() const
{
    QFile f(documents() + "/ORVEX/orvex_rpc_log.txt");
    // A missing or unreadable log reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Env::clearLog() const
{
    QFile::remove(documents() + "/ORVEX/orvex_rpc_log.txt");
}

bool padNamesLeft(const std::string& padName)
{
    const QString n = QString::fromStdString(padName);
    // Linux shows a named semaphore as "sem." plus its name, so pad "p1" is looked for as p1,
    // sem.p1_m and sem.p1_s.
    return QFileInfo::exists("/dev/shm/" + n) || QFileInfo::exists("/dev/shm/sem." + n + "_m") ||
           QFileInfo::exists("/dev/shm/sem." + n + "_s");
}

}  // namespace bridgetest
