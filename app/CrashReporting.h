#pragma once

#include <QString>

#include <cstdint>

// The editor's crash reporting on top of foundation/CrashReporter.h: the first CrashReporter of
// the process installs the signal handler (foundation/platform/CrashSignalHandler.h) with the
// program's description "*** Pentimore <version> ***" as the dump comment, the dump folder
// (the maker's folder of the common documents, where the log lies) and the dump type (the
// machine-wide dword "DumpType" of "SOFTWARE\Orvex" when set, else 0x81104); every reporter
// gives its thread an alternate signal stack.
//
// Call installCrashReporterHooks before the first CrashReporter (main does). Main thread.

namespace Orvex {

void installCrashReporterHooks();

// The parts of the configuration, as installation computes them.
QString crashDumpFolder();
std::uint32_t configuredDumpType();
QByteArray crashDumpComment();

} // namespace Orvex
