#pragma once

#include "app/LoggerRules.h"
#include "foundation/platform/ProcessInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <vector>

// The texts the logger writes: one line per message and the banner that opens each run.
// Pure functions over given facts, so the formats can be checked; any thread.

namespace Orvex {

// "[dbg] [", "[inf] [", "[wrn] [", "[crt] [", "[fatal] [", or "[#<n>] [" for an unknown type.
QByteArray logLevelTag(QtMsgType type);

// prefix "[<pid>] ", "[hh:mm:ss] ", "[main] " or "[<thread id hex>] ", the level tag, the
// category and "] "; for critical and fatal messages "[file:line function] " from what the
// context carries; the message, and a line feed unless it already ends with one.
QByteArray formatLogLine(const QByteArray& linePrefix, const QTime& time, bool onMainThread,
                         quint64 threadId, QtMsgType type, const QMessageLogContext& context,
                         const QString& message);

struct sLogBannerInfo
{
    QDateTime started;
    QString process;
    QString applicationVersion; // Qt's application version, may be empty
    QString fullVersion;
    QString os;
    QString cpu;
    QString gpu;     // adapters after the first on lines of their own
    QString memory;
    qint64 processId = 0;
    quint64 threadId = 0;
};

// The banner lines, each ending with a line feed, the active rules among them.
QByteArray buildLogBanner(const sLogBannerInfo& info, const std::vector<LogRule>& rules);

// The Windows release names for a version triple; `fallback` (Qt's product name) for
// major < 10 or no version at all, which is what Linux always gets.
QString osVersionText(int major, int minor, int build, const QString& fallback);
// The processor's name, cores and best SSE/AVX level through cpuinfo; "UNKNOWN" without it.
QString cpuText();
// The graphics adapters with their video memory; Linux has no such list, so the line is empty.
QString gpuText();
// "Free N%, Phys: a/b, Swap: c/d" in GiB with one decimal; empty when the status is invalid.
QString memoryText(const Platform::sMemoryStatus& status);

} // namespace Orvex
