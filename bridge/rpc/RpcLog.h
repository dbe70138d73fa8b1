#pragma once
// The bridge's own log: a text file in the public documents folder ("ORVEX/orvex_rpc_log.txt")
// to which both halves append whole lines, one open-append-close each, so the host filter module
// and the plug-in process can write in turn. Switched on by ORVEX_RPC_LOG, else by the presence of
// "ORVEX/LogRules.txt" there, else by a string value "LoggerRules" in the product's system key.
// Any thread; the switch is decided once per process.

#include <string>

namespace Orvex {
namespace RPC {

// "S" in the plug-in process, "M" in the host filter module; opens every line.
extern char roleLetter;

bool initRpcLogging();
// One line when the log is on; the caller ends the format with "\n".
void log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line whatever the switch says.
void log_always(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text, unchanged, at the end of the log file; dropped when the file cannot be opened.
void append_rpc_log(const char* text);
// The log file's path, made on first use.
std::string rpcLogPath();

// Formats the text, appends it to the log (always) and shows it as an error box titled "Error";
// the box's result. Without a handler (the host module has no widgets) the text goes to stderr.
int show_error_box(const char* format, ...) __attribute__((format(printf, 1, 2)));
using ErrorBoxHandler = int (*)(const char* text);
void setErrorBoxHandler(ErrorBoxHandler handler);

// Forgets the switch and the path (tests change the environment between cases).
void resetRpcLoggingForTest();

}  // namespace RPC
}  // namespace Orvex
