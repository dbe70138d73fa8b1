/*
 * Puts the standard streams back on the controlling terminal and reads the process's own arguments
 * from /proc. ensureConsole first looks for a terminal, then leaves all three streams alone if
 * even one is redirected. The argument readers work apart from this: nativeArguments decodes what
 * nativeArgumentBytes has split.
 */
#include "app/Console.h"

#include <QFile>

#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex {
namespace Platform {
namespace Console {

namespace {

const char kTerminal[] = "/dev/tty";

} // namespace

bool isRedirected(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    // A character device such as /dev/null is neither, so a stream on it may be reopened, as may a
    // closed one, for which fstat fails.
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
}

bool isStdStreamRedirected()
{
    return isRedirected(STDOUT_FILENO) || isRedirected(STDERR_FILENO) || isRedirected(STDIN_FILENO);
}

bool hasConsole()
{
    const int fd = ::open(kTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool ensureConsole()
{
    if (!hasConsole())
        return false;
    if (!isStdStreamRedirected())
        reopenStdStreamsOnConsole();
    return true;
}

void reopenStdStreamsOnConsole()
{
    if (isStdStreamRedirected())
        return;
    if (!::isatty(STDIN_FILENO))
        std::freopen(kTerminal, "r", stdin);
    if (!::isatty(STDERR_FILENO))
        std::freopen(kTerminal, "w", stderr);
    if (!::isatty(STDOUT_FILENO))
        std::freopen(kTerminal, "w", stdout);
    // A stream that failed earlier keeps its error bits and would drop all later output.
    std::cin.clear();
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
    std::wcin.clear();
    std::wcout.clear();
    std::wcerr.clear();
    std::wclog.clear();
}

} // namespace Console

bool nativeArgumentBytes(QList<QByteArray>& out)
{
    out.clear();
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return false;
    // Every argument ends in a zero byte, so splitting without this would add an empty entry at
    // the end. Only one byte goes, so an argument that is really empty survives in last place.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    out = bytes.split('\0');
    return true;
}

bool nativeArguments(QStringList& out)
{
    out.clear();
    QList<QByteArray> bytes;
    if (!nativeArgumentBytes(bytes))
        return false;
    for (const QByteArray& argument : bytes)
        out << QFile::decodeName(argument);
    return true;
}

bool existsByBytes(const QByteArray& name)
{
    struct stat st;
    return !name.isEmpty() && ::stat(name.constData(), &st) == 0;
}

} // namespace Platform
} // namespace Orvex
