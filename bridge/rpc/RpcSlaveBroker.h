#pragma once
// The plug-in process's end of the message pad, the mirror of the master broker: it only opens
// the pad and the semaphores the master made, sends one slave message at a time and waits for
// the master's answer while the host process lives, and carries data streams both ways. One per
// process; all operations are static and share process-wide state. Failures are thrown; a host
// that vanishes ends the process with exit code 1, also while no message is under way (a
// watching thread, so an open editor window or box cannot keep an orphan alive).

#include "bridge/rpc/ChildProcess.h"
#include "bridge/rpc/RpcMsgPad.h"

#include <cstddef>

namespace Orvex {
namespace RPC {

class SimpleMsgBase;

class RpcSlaveBroker
{
public:
    static bool initBroker(const char* name);
    static void doneBroker();

    static bool send_message(int id, const void* buff = nullptr, unsigned buff_len = 0, bool ignore_timeout = false);
    static bool send_message(int id, const SimpleMsgBase& record, bool ignore_timeout = false);
    static bool receive_data_block(void* data, size_t size);
    // Throws the stream limit's error for a size no data stream can carry: callers that size a
    // buffer by the other process's word check it before allocating.
    static void checkStreamSize(uint64_t size);
    static bool send_data_block(const void* data, size_t size);
    static bool slave_wait(unsigned ms);
    // Posts the master's semaphore once (semaphore mode; nothing in counter mode).
    static void postMasterSemaphore();

    static RpcMsgPad* pad();
    static int message_code() { return pad()->message_code(); }
    static uint32_t get_msg_size() { return pad()->get_msg_size(); }
    static int get_max_data_size() { return pad()->get_max_data_size(); }
    static bool needs_swap() { return pad()->needs_swap(); }

    // The host process this slave serves (from "--master-pid=", else the pad's master_pid).
    static void setMasterProcess(pid_t pid);
    static ProcessHandle& masterProcess();
    // Whether the host still runs: the master process and, when the pad names another master
    // than "--master-pid=" did, that one too.
    static bool hostRunning();
    // Seconds without an answer before "RpcSlaveBroker: Timeout" (tests shorten it).
    static void setReplyTimeoutForTest(int seconds);
};

}  // namespace RPC
}  // namespace Orvex
