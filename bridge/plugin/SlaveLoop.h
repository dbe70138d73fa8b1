#pragma once
// The plug-in process's outer loop: the handshake with the host filter module, one event and one
// handler per master message, and the end of the process when an exception escapes. One process
// serves one exchange; everything here runs on its main thread.
#include "bridge/rpc/ChildProcess.h"

#include <cstdint>
#include <string>

namespace Orvex {
namespace Glue {

// The host's filter entry: selector, record, data word, result.
using EntryPoint = void (*)(int16_t selector, void* record, intptr_t* data, int16_t* result);

// Row 0 is the editor's entry, row 1 aborts; M2S_Init picks the active one.
constexpr int kEntryPointCount = 2;
void setEntryPoint(int index, EntryPoint entry);
EntryPoint entryPoint(int index);
EntryPoint activeEntryPoint();
int selectedEntryPoint();

// The host filter module's process ("--master-pid=", else the pad's master_pid).
RPC::ProcessHandle& masterProcess();

// Waits for M2S_Init, selects the entry and answers S2M_Inited; on true the next message waits.
bool connectToMaster();
// Gives the master its turn once (semaphore mode only), so a waiting master notices the end.
void disconnectFromMaster();
// Runs the machine until it ends or the host has gone; 0. An escaping exception ends the process.
int work_as_slave(const std::string& link);
// The plug-in program: reads "--master-link=" and "--master-pid=" (hexadecimal) from any
// position; without a link it refuses to run and returns 1.
int slave_main(int argc, char** argv);
// Shows the current exception, closes the connection and exits with 15.
[[noreturn]] void slave_exception_handler();

}  // namespace Glue
}  // namespace Orvex
