/*
 * Builds the texts of the log: the single message line, and the banner with its facts about system
 * and program. The functions return finished text and write nothing themselves; the logger decides
 * where it goes. Facts that cannot be had become a substitute or an empty string, so the banner
 * keeps its rows.
 */
#include "app/detail/LoggerFormat.h"

#include <cpuinfo.h>
#include <fmt/format.h>

#include <QTime>

namespace Orvex {

// The tag ends with the category's opening bracket; formatLogLine appends the name and closes it.
// A type outside the list, say 7, gives "[#7] [".
QByteArray logLevelTag(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "[dbg] [";
    case QtInfoMsg:
        return "[inf] [";
    case QtWarningMsg:
        return "[wrn] [";
    case QtCriticalMsg:
        return "[crt] [";
    case QtFatalMsg:
        return "[fatal] [";
    }
    return "[#" + QByteArray::number(int(type)) + "] [";
}

// With the prefix "[1234] ", a debug message "ready" from the main thread on lib.mt at five past
// nine becomes "[1234] [09:05:00] [main] [dbg] [lib.mt] ready" and a line feed.
QByteArray formatLogLine(const QByteArray& linePrefix, const QTime& time, bool onMainThread,
                         quint64 threadId, QtMsgType type, const QMessageLogContext& context,
                         const QString& message)
{
    QByteArray line = linePrefix;
    line += '[' + time.toString(QStringLiteral("hh:mm:ss")).toLatin1() + "] [";
    // Other threads appear by their id in hexadecimal: 6699 is written 1a2b.
    line += onMainThread ? QByteArray("main") : QByteArray::number(threadId, 16);
    line += "] ";
    line += logLevelTag(type);
    line += context.category ? context.category : "default";
    line += "] ";
    // Only the two gravest types name their place in the source, and only as far as the context
    // holds it: "[a.cpp:12 void f()] " with both parts, "[void f()] " without a file.
    if ((type == QtCriticalMsg || type == QtFatalMsg) && (context.file || context.function)) {
        line += '[';
        if (context.file) {
            line += context.file;
            line += ':' + QByteArray::number(context.line);
        }
        if (context.function) {
            if (context.file)
                line += ' ';
            line += context.function;
        }
        line += "] ";
    }
    line += message.toUtf8();
    // A message that brings its own line feed gets no second one, which would leave an empty line
    // in the log.
    if (!line.endsWith('\n'))
        line += '\n';
    return line;
}

QByteArray buildLogBanner(const sLogBannerInfo& info, const std::vector<LogRule>& rules)
{
    const QByteArray stars(40, '*');
    QByteArray banner;
    auto add = [&banner](const QByteArray& line) { banner += line + '\n'; };
    add(stars);
    add("Started  : " + info.started.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8());
    add("Process  : " + info.process.toUtf8());
    QString version;
    // The application's version is put in front only when the full one does not begin with it:
    // "1.2" and "1.2.5" give "1.2.5", while "1.3" and "1.2.5" give "1.3 / 1.2.5".
    if (!info.applicationVersion.isEmpty() && !info.fullVersion.startsWith(info.applicationVersion))
        version = info.applicationVersion + QStringLiteral(" / ");
    add("Version  : " + (version + info.fullVersion).toUtf8());
    add("OS       : " + info.os.toUtf8());
    add("CPU      : " + info.cpu.toUtf8());
    add("GPU      : " + info.gpu.toUtf8());
    add("Memory   : " + info.memory.toUtf8());
    add("PID      : " + QByteArray::number(info.processId));
    // Message lines call this thread "main", so its number is recorded here.
    add("Thread ID: " + QByteArray::number(info.threadId, 16) + " - main");
    add(stars);
    add("Active Log Rules:");
    for (const LogRule& rule : rules)
        add(logRuleText(rule));
    add(stars);
    return banner;
}

// Names a Windows release from its version numbers. A major version below 10 yields the fallback,
// which is how a caller without such numbers, passing zeros, gets its own text back.
QString osVersionText(int major, int minor, int build, const QString& fallback)
{
    if (major < 10)
        return fallback;
    // Windows 11 still reports version 10.0, so the build number tells it apart. Build 22621 gives
    // "Win11 22H2"; an unlisted 22700 gives "Win11 [10.0 build 22700]".
    if (major == 10 && minor == 0 && build >= 22000) {
        switch (build) {
        case 22000: return QStringLiteral("Win11 21H2");
        case 22621: return QStringLiteral("Win11 22H2");
        case 22631: return QStringLiteral("Win11 23H2");
        case 26100: return QStringLiteral("Win11 24H2");
        case 26200: return QStringLiteral("Win11 25H2");
        default: return QStringLiteral("Win11 [%1.%2 build %3]").arg(major).arg(minor).arg(build);
        }
    }
    if (major == 10 && minor == 0) {
        static const struct { int build; const char* name; } releases[] = {
            {10586, "November Update"}, {14393, "Anniversary Update"}, {15063, "Creators Update"},
            {16299, "Fall Creators Update"}, {17134, "April 2018 Update"}, {17763, "October 2018 Update"},
            {18362, "19H1"}, {18363, "19H2"}, {19041, "20H1"}, {19042, "20H2"}, {19043, "21H1"},
            {19044, "21H2"}, {19045, "22H2"},
        };
        // Only an exact build has a name: 19045 gives "Win10 22H2", 19046 gives "Win10 build
        // 19046".
        for (const auto& release : releases) {
            if (release.build == build)
                return QStringLiteral("Win10 ") + QLatin1String(release.name);
        }
        return QStringLiteral("Win10 build %1").arg(build);
    }
    return QStringLiteral("Windows %1.%2 build %3").arg(major).arg(minor).arg(build);
}

QString cpuText()
{
    // The processor is asked once, on the first call; later calls return the stored text,
    // "UNKNOWN" after a failed start included.
    static const QString text = [] {
        if (!cpuinfo_initialize())
            return QStringLiteral("UNKNOWN");
        const cpuinfo_package* package = cpuinfo_get_package(0);
        const std::string name = package ? package->name : "";
        const unsigned cores = cpuinfo_get_cores_count();
        const unsigned logical = cpuinfo_get_processors_count();
        // The logical count is shown only when it differs: 8 cores with 16 threads read "cores: 8
        // [16]".
        std::string result = cores == logical
                                 ? fmt::format("{:s}, cores: {:d}, Instructions Set:", name, cores)
                                 : fmt::format("{:s}, cores: {:d} [{:d}], Instructions Set:", name, cores, logical);
#if CPUINFO_ARCH_X86 || CPUINFO_ARCH_X86_64
        // Tested from the newest set down, so only the highest one is named; SSE2 is the remainder
        // and has no test of its own.
        if (cpuinfo_has_x86_avx2())
            result += " AVX2";
        else if (cpuinfo_has_x86_avx())
            result += " AVX";
        else if (cpuinfo_has_x86_sse4_2())
            result += " SSE4.2";
        else if (cpuinfo_has_x86_sse4_1())
            result += " SSE4.1";
        else if (cpuinfo_has_x86_sse3())
            result += " SSE3";
        else
            result += " SSE2";
#endif
        return QString::fromStdString(result);
    }();
    return text;
}

QString gpuText()
{
    return QString();
}

// A load of 37 percent with 5 of 8 GiB available reads "Free 63%, Phys: 5.0/8.0", followed by the
// swap figures. An invalid status gives an empty string.
QString memoryText(const Platform::sMemoryStatus& status)
{
    if (!status.valid)
        return QString();
    auto gib = [](quint64 bytes) { return QString::number(double(bytes) / double(1ull << 30), 'f', 1); };
    return QStringLiteral("Free %1%, Phys: %2/%3, Swap: %4/%5")
        .arg(100 - status.loadPercent)
        .arg(gib(status.physAvailable), gib(status.physTotal), gib(status.swapAvailable), gib(status.swapTotal));
}

} // namespace Orvex
