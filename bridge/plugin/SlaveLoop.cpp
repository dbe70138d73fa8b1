/*
 * Serves the master's messages in the plug-in process. connectToMaster takes the first message,
 * picks a row of the entry table and replies; work_as_slave then reads one message code per turn,
 * lets dispatch post the event and run the handler, and posts the return. The table, the active
 * entry and its index are file-level state, and row 0 must be filled before the handshake, which
 * refuses an empty row. Exceptions that reach work_as_slave end in slave_exception_handler, which
 * does not return.
 */
#include "bridge/plugin/SlaveLoop.h"

#include "bridge/plugin/GlueHandlers.h"
#include "bridge/plugin/GlueMachine.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unistd.h>

namespace Orvex {
namespace Glue {

using RPC::RpcSlaveBroker;

namespace {

// Also what activeEntryPoint returns before the handshake, so a call made too early ends in a
// logged abort instead of a jump through null.
void fatal_entrypoint(int16_t, void*, intptr_t*, int16_t*)
{
    RPC::log_message("Error at this point: %s, %d", "GlueEntryPoint2", 16);
    std::abort();
}

EntryPoint g_entries[kEntryPointCount] = {nullptr, fatal_entrypoint};
// A copy of the chosen row: a later setEntryPoint changes the table but not the entry in use.
EntryPoint g_active = nullptr;
int g_selected = -1;

std::string typeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter; when it fails,
    // the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The format must hold exactly three %d, and the pad must exist, as it is read without a test.
void logPadFlags(const char* format)
{
    const RPC::RpcMsgPad* p = RpcSlaveBroker::pad();
    RPC::log_message(format, int(p->broken_system_), int(p->flag_master), int(p->flag_slave));
}

std::runtime_error unexpectedMessage(int code)
{
    char text[64];
    std::snprintf(text, sizeof text, "Unexpected message id = %d", code);
    return std::runtime_error(text);
}

// Posts the message's event and runs its handler; false for M2S_Stop, after which no
// Ev_Return follows.
bool dispatch(int code)
{
    // The event goes first, so the machine has already seen it when the handler runs. M2S_Start,
    // for example, posts Start, runs selector 3 and returns true, after which the caller posts the
    // return. M2S_Automation posts the same Start event but has its own handler; M2S_AlienCall has
    // no handler here.
    switch (code) {
    case RPC::M2S_Stop: killGlueMachine(); return false;
    case RPC::M2S_About: postAbout(); glueProcessAbout(); break;
    case RPC::M2S_Parameters: postParameters(); glueProcessSelector(1); break;
    case RPC::M2S_Prepare: postPrepare(); glueProcessSelector(2); break;
    case RPC::M2S_Start: postStart(); glueProcessSelector(3); break;
    case RPC::M2S_Continue: postContinue(); glueProcessSelector(4); break;
    case RPC::M2S_Finish: postFinish(); glueProcessSelector(5); break;
    case RPC::M2S_Automation: postStart(); glueProcessAutomation(); break;
    case RPC::M2S_AlienCall: postAlienCall(); break;
    default: throw unexpectedMessage(code);
    }
    return true;
}

}  // namespace

void setEntryPoint(int index, EntryPoint entry)
{
    // An index outside the table is ignored without a report.
    if (index >= 0 && index < kEntryPointCount)
        g_entries[index] = entry;
}

EntryPoint entryPoint(int index)
{
    return index >= 0 && index < kEntryPointCount ? g_entries[index] : nullptr;
}

EntryPoint activeEntryPoint()
{
    return g_active ? g_active : fatal_entrypoint;
}

int selectedEntryPoint()
{
    return g_selected;
}

RPC::ProcessHandle& masterProcess()
{
    return RpcSlaveBroker::masterProcess();
}

bool connectToMaster()
{
    logPadFlags("connectToMaster()... broken_system: %d flag_master: %d flag_slave: %d\n");
    if (!RpcSlaveBroker::slave_wait(5000)) {
        logPadFlags("connectToMaster()... slave_wait() failed, broken_system: %d flag_master: %d flag_slave: %d\n");
        return false;
    }
    RPC::log_message("slave_wait() passed\n");
    const int code = RpcSlaveBroker::message_code();
    if (code != RPC::M2S_Init) {
        RPC::log_message("message_code() == %d, expected %d [M2S_Init]\n", code, int(RPC::M2S_Init));
        return false;
    }
    RPC::log_message("received M2S_Init [%d], %d bytes\n", code, int(RpcSlaveBroker::get_msg_size()));
    RPC::SimpleMsgBase init(8);
    init.load(*RpcSlaveBroker::pad());
    const int index = init.get<int32_t>(4);
    // The host module always selects row 0; an index outside the table fails the handshake
    // rather than calling through a wild pointer.
    if (index < 0 || index >= kEntryPointCount || !g_entries[index]) {
        RPC::log_message("M2S_Init selects no entry point (# %d)\n", index);
        return false;
    }
    // With two rows, index 1 passes the test above and makes the aborting entry active, while
    // index 2 is refused. Both variables are set before the reply, so the entry is in place when
    // the master goes on; they stay set if sending fails.
    g_active = g_entries[index];
    g_selected = index;
    RPC::log_message("selected EP # %d\n", index);
    RPC::SimpleMsgBase inited(24);
    inited.set<uint64_t>(8, 0);
    inited.set<int32_t>(16, int32_t(::getpid()));
    if (!RpcSlaveBroker::send_message(RPC::S2M_Inited, inited, false)) {
        RPC::log_message("error sending S2M_Inited\n");
        return false;
    }
    RPC::log_message("'S2M_Inited' message sent\n");
    RPC::log_message("connectToMaster() : OK\n");
    return true;
}

void disconnectFromMaster()
{
    RPC::log_message("Glue: disconnectFromMaster()\n");
    RPC::RpcMsgPad* p = RpcSlaveBroker::pad();
    if (!p || p->broken_system())
        return;
    // The names are gone once both ends hold the semaphores: the broker's own handle is posted.
    RpcSlaveBroker::postMasterSemaphore();
}

int work_as_slave(const std::string& link)
{
    RPC::log_message("work_as_slave, parent pid = %d\n", int(RPC::processToNumber(masterProcess())));
    try {
        if (!initGlueMachine(link))
            throw std::runtime_error("Error initializing FSM");
        // There is no wait in the loop itself: the code is read at once, so the next message must
        // be there when postReturn comes back. M2S_Stop skips postReturn, and the condition then
        // sees the machine terminated.
        while (!glueMachineTerminated() && RpcSlaveBroker::hostRunning()) {
            const int code = RpcSlaveBroker::message_code();
            RPC::log_message("message_code() = %d\n", code);
            if (dispatch(code))
                postReturn();
        }
    } catch (...) {
        slave_exception_handler();
    }
    if (!RpcSlaveBroker::hostRunning())
        RPC::log_message("work_as_slave: host is not running (dead?)\n");
    if (glueMachineTerminated())
        RPC::log_message("work_as_slave: machine terminated\n");
    return 0;
}

void slave_exception_handler()
{
    try {
        // Raises the current exception again to sort it by type, so this function may be called
        // only from inside a catch block; elsewhere the bare throw would end in std::terminate.
        throw;
    } catch (const std::exception& e) {
        RPC::show_error_box("std::exception %s: %s\n", typeName(typeid(e)).c_str(), e.what());
    } catch (const char* text) {
        RPC::show_error_box("exception: %s", text);
    } catch (...) {
        RPC::show_error_box("Unknown Exception raised");
    }
    RPC::log_message("[HostEmu] slave_exception_handler\n");
    // Must come before doneBroker, since it still needs the broker's pad and semaphore to wake the
    // master.
    disconnectFromMaster();
    RpcSlaveBroker::doneBroker();
    std::exit(15);
}

}  // namespace Glue
}  // namespace Orvex
