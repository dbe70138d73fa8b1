#pragma once

#include "app/LoggerRules.h"

#include <QLoggingCategory>
#include <QString>

#include <vector>

// The process-wide logger: it replaces Qt's message handler and category filter, so every
// layer logs with Qt's calls on its own category ("lib.<area>") or on "default".
//
// initLogger reads the rules, in this order (the last matching rule wins): the default rules
// (foundation/StartupStatics.h), $ORVEX_LOG_RULES, the settings value "LoggerRules" (system scope,
// then user scope, of Orvex/Pentimore) and the sections "common" and "pentimore" of
// "LogRules.txt" in the log folder. Problems with the rules are reported once, as one critical
// message, and never stop the start. The first message opens "Orvex.log" in the log folder
// (truncated when older than a day, else appended after three empty lines) and writes the
// banner. Every message becomes one line "[pid] [hh:mm:ss] [main|tid] [lvl] [category] text"
// on stderr (when it leads somewhere) and in the file. At process exit the shutdown of
// foundation/LogOutput.h writes "*** Logger shutdown ***" and closes the file.
//
// Threads: any thread may log; the handler runs under the log output's mutex, so lines never
// interleave. initLogger runs once per process (later calls do nothing), on the main thread.

namespace Orvex {

void initLogger();
bool isLoggerInitialised();

// Full path of "Orvex.log" (the log folder is created when missing); computed once.
QString logFilePath();

// The compacted rules in force (empty before initLogger).
std::vector<LogRule> activeLogRules();

// Installed as Qt's category filter and message handler by initLogger.
void logCategoryFilter(QLoggingCategory* category);
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// A hook for libraries' log callbacks: levels 0-1 debug, 2 info, 3 warning, 4 critical on
// "lib.mt"; 5 is fatal (ends the process); higher levels are dropped.
void mtLogCallback(int level, const char* text);

} // namespace Orvex
