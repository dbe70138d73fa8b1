#include "bridge/rpc/RpcLog.h"

#include "foundation/platform/Paths.h"
#include "foundation/platform/Registry.h"
#include "foundation/platform/ShellFolders.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <QFileInfo>

namespace Orvex {
namespace RPC {

char roleLetter = 'S';

namespace {

constexpr size_t kLineSize = 4096;
constexpr const char* kProduct = "Pentimore";

std::mutex g_mutex;
int g_switch = -1;  // -1 undecided
// Plain static bytes, set before any code runs and never destroyed: the host filter module logs
// from its load and unload functions, before this unit's static objects are initialised and after
// they are destroyed, and a host may unload and load the module again (a heap copy would be lost
// with each unload). Empty: not decided yet.
char g_path[4096];
ErrorBoxHandler g_box = nullptr;

QString documentsFolder()
{
    return Platform::shellFolder(Platform::CsidlCommonDocuments);
}

bool decideSwitch()
{
    if (const char* env = std::getenv("ORVEX_RPC_LOG")) {
        const char c = env[0];
        if (c == '0' || c == 'N' || c == 'n')
            return false;
        if ((c == 'O' || c == 'o') && (env[1] == 'F' || env[1] == 'f'))
            return false;
        return true;
    }
    const QString docs = documentsFolder();
    if (!docs.isEmpty() && QFileInfo::exists(Platform::resolveNoCase(docs, QStringLiteral("ORVEX/LogRules.txt"))))
        return true;
    const Platform::sRegValue v = Platform::Registry::read(
        Platform::RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\ORVEX\\") + kProduct, QStringLiteral("LoggerRules"));
    // An empty string value still holds its terminator, so it counts.
    return v.type == Platform::sRegValue::String ||
           (v.type == Platform::sRegValue::MultiString && !v.list.isEmpty());
}

void writeLine(const char* format, va_list args)
{
    char line[kLineSize];
    const int head = std::snprintf(line, sizeof line, "[%c]: ", roleLetter);
    std::vsnprintf(line + head, sizeof line - size_t(head), format, args);
    append_rpc_log(line);
}

}  // namespace

bool initRpcLogging()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_switch < 0)
        g_switch = decideSwitch() ? 1 : 0;
    return g_switch == 1;
}

std::string rpcLogPath()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_path[0]) {
        const QString docs = documentsFolder();
        if (!docs.isEmpty()) {
            const QByteArray path =
                Platform::resolveNoCase(docs, QStringLiteral("ORVEX/orvex_rpc_log.txt")).toUtf8();
            // a path too long for the slot is not cut short into another file's name: no log
            if (size_t(path.size()) < sizeof g_path)
                std::memcpy(g_path, path.constData(), size_t(path.size()) + 1);
        }
    }
    return std::string(g_path);
}

void append_rpc_log(const char* text)
{
    const std::string path = rpcLogPath();
    if (path.empty())
        return;
    if (FILE* f = std::fopen(path.c_str(), "a+")) {
        std::fprintf(f, "%s", text);
        std::fclose(f);
    }
}

void log_message(const char* format, ...)
{
    if (!initRpcLogging())
        return;
    va_list args;
    va_start(args, format);
    writeLine(format, args);
    va_end(args);
}

void log_always(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(format, args);
    va_end(args);
}

int show_error_box(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, 4095, format, args);  // at most 4094 characters
    va_end(args);
    text[4094] = '\0';
    const size_t n = std::strlen(text);
    text[n] = '\n';
    text[n + 1] = '\0';
    append_rpc_log(text);
    text[n] = '\0';
    ErrorBoxHandler box;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        box = g_box;
    }
    if (box)
        return box(text);
    std::fprintf(stderr, "Error: %s\n", text);
    return 1;
}

void setErrorBoxHandler(ErrorBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_box = handler;
}

void resetRpcLoggingForTest()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_switch = -1;
    g_path[0] = '\0';
}

}  // namespace RPC
}  // namespace Orvex
