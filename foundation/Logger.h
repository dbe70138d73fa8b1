#pragma once

#include "foundation/LoggerRules.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <vector>

class QIODevice;

// The process-wide logger: it replaces Qt's message handler and category filter.
//
// initLogger reads the rules, in this order (the last matching rule wins): the default rules,
// $ORVEX_LOG_RULES, the settings value "LoggerRules" (system scope, then user scope, of
// Orvex/Pentimore) and the sections "common" and "pentimore" of "LogRules.txt" in the log
// folder. Problems with the rules are reported once, as one critical message, and never stop
// the start. The first message opens "Orvex.log" in the log folder (truncated when older than
// a day, else appended after three empty lines) and writes the banner. Every message becomes
// one line "[pid] [hh:mm:ss] [main|tid] [lvl] [category] text" on stderr (when it leads
// somewhere) and in the file. At process exit the pending text and the line
// "*** Logger shutdown ***" are written and the file is closed; Qt's own handler takes over.
//
// Threads: any thread may log; the handler runs under one mutex, so lines never interleave.
// initLogger runs once per process (later calls do nothing), on the main thread, early.

namespace Orvex {

// One default rule: a category prefix, a level and whether the rule is used.
struct sDefaultLogRule
{
    QByteArray category;
    int level = 0;
    bool enabled = true;
};

// The default rules read before all others; start-up fills it with "" at level 2 (critical
// only for every category) and "qt" at level 4. Change it only before initLogger.
std::vector<sDefaultLogRule>& defaultLogRules();

void initLogger();
bool isLoggerInitialised();

// Shown on the banner's version line; set before initLogger.
void setLoggerVersionText(const QString& fullVersion);

// Full path of "Orvex.log" (the log folder is created when missing); computed once.
QString logFilePath();

// The open log file, or null before the first message, after a failed open and after exit.
// Owned by the logger; read it only while no other thread logs.
QIODevice* logFileDevice();
// Formatted text not yet written to the log file.
QByteArray logPendingText();
// The compacted rules in force (empty before initLogger).
std::vector<LogRule> activeLogRules();

// Installed as Qt's category filter and message handler by initLogger.
void logCategoryFilter(QLoggingCategory* category);
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// A hook for libraries' log callbacks: levels 0-1 debug, 2 info, 3 warning, 4 critical on
// "lib.mt"; 5 is fatal (ends the process); higher levels are dropped.
void mtLogCallback(int level, const char* text);

} // namespace Orvex
