#pragma once

#include <cstdint>
#include <string>

// A guard around one call that turns a fault on the calling thread (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL) into a crash dump and a return, the way a structured-exception guard does on Windows.
//
// configure fixes the dump folder, the file-name stem and the dump type, since nothing but plain
// system calls may run at fault time. run installs the signal actions once per process (keeping
// the ones it replaces), marks the calling thread and calls the body. A fault inside the body
// writes "<folder>/<stem>_<yyyy>.<mm>.<dd>_(<n>).dmp" (UTC date, n the first free number, counted
// on for the process) with cMiniDumpWriter, jumps back and makes run return false; lastDump then
// tells what was written. A fault on any unguarded thread goes to the previous action. C++
// exceptions are not caught here.
//
// Threads: one guard per thread at a time; configure only while no guard runs.

namespace Orvex {
namespace Platform {

struct sFaultGuardConfig
{
    std::string dumpFolder;  // created if missing; empty: the current folder
    std::string fileStem;    // "ORVEX_Pentimore.8bf"
    std::string comment;
    std::uint32_t dumpType = 0;
};

struct sFaultReport
{
    int signal = 0;
    const void* address = nullptr;
    bool written = false;
    std::string path;  // the file tried, empty when no name was free
};

class FaultGuard
{
public:
    static void configure(const sFaultGuardConfig& config);
    static bool run(void (*body)(void*), void* argument);
    static sFaultReport lastReport();
    // The dump number the next fault starts looking from, minus one.
    static int dumpCounter();
    // Gives the fault signals back to the actions found before the guard's (those that still
    // hold the guard's own): a module that is unloaded must leave no action in its code.
    static void uninstall();
};

} // namespace Platform
} // namespace Orvex
