/*
 * Runs the plug-in process's side of the exchange: it attaches to an existing pad, sends a
 * message, and blocks until the master has put its answer in the same pad. initBroker must succeed
 * before anything that touches the pad, because the mapping, the semaphores and the host handles
 * are shared by all the static methods. send_message is the one place where a turn is handed over
 * and awaited; the two stream methods are loops around it that check each block's header words.
 * After it returns, the caller reads the answer's code, size and payload straight from the pad,
 * before sending again.
 */
#include "bridge/rpc/RpcSlaveBroker.h"

#include "bridge/rpc/HostWatch.h"
#include "bridge/rpc/MappedFile.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/sync/named_semaphore.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sched.h>
#include <stdexcept>

namespace bip = boost::interprocess;

namespace Orvex {
namespace RPC {

namespace {

// Owns the mapping and doubles as the sign that the broker is initialised. The two semaphores
// below stay null in counter mode.
std::unique_ptr<MappedFile> g_file;
std::unique_ptr<bip::named_semaphore> g_master;
std::unique_ptr<bip::named_semaphore> g_slave;
ProcessHandle g_host;
// The pad's own master when the command line named another process: which one is the host is
// not for this side to decide, so the exchange lasts only while both run.
ProcessHandle g_padHost;
bool g_padHostWatched = false;
int g_timeout = 120;
HostWatch* g_watch = nullptr;  // never destroyed by exit: it may still run then

// The mode is read from the pad, so both sides follow the same word. Call this only after code,
// payload and size are written: the master may read them as soon as it is woken.
void wakeMaster()
{
    if (RpcSlaveBroker::pad()->broken_system())
        RpcSlaveBroker::pad()->post_flag_master();
    else if (g_master)
        g_master->post();
}

[[noreturn]] void hostGone()
{
    log_message("### Slave: host is not running anymore\n");
    show_error_box("Slave: host is not running anymore");
    std::exit(1);
}

void openPad(const char* name)
{
    std::unique_ptr<MappedFile> file = MappedFile::open(name);
    // The size must be known before the first header read, since the code treats the mapping as a
    // whole RpcMsgPad of 4194348 bytes and would otherwise reach past its end.
    if (file->size() < RpcPadSize)
        throw std::runtime_error("Error mapping view (open)");
    // pad() works through g_file, so the mapping has to be stored before broken_system() can be
    // asked.
    g_file = std::move(file);
    log_message("RpcSlaveBroker::initBroker(), file mapped\n");
    if (RpcSlaveBroker::pad()->broken_system())
        return;
    const std::string stem = semaphoreStem(name);
    g_master.reset(new bip::named_semaphore(bip::open_only, (stem + "_m").c_str()));
    g_slave.reset(new bip::named_semaphore(bip::open_only, (stem + "_s").c_str()));
}

// A link from the command line may name anything: another program's shared memory, or, past a
// folder part, the semaphores of another session. Only names of the bridge's own form go.
void removeBridgeNames(const char* name)
{
    if (isBridgePadName(name))
        removePadNames(name);
    else
        log_message("RpcSlaveBroker::initBroker(), %s is no pad name of the bridge: its names stay\n", name);
}

void watchPadHost()
{
    const pid_t padPid = pid_t(RpcSlaveBroker::pad()->master_pid);
    // 0 means that the pad names no master, and an equal id means that g_host already covers it;
    // in both cases one watched process is enough.
    if (padPid == 0 || padPid == processToNumber(g_host))
        return;
    log_message("RpcSlaveBroker::InitBroker: the pad's master pid = %d is not the host pid = %d\n", int(padPid),
                int(processToNumber(g_host)));
    g_padHost = processFromNumber(padPid);
    g_padHostWatched = true;
}

}  // namespace

bool RpcSlaveBroker::hostRunning()
{
    if (!isProcessRunning(g_host))
        return false;
    return !g_padHostWatched || isProcessRunning(g_padHost);
}

// Null before initBroker and after doneBroker. The inline accessors and the message methods
// dereference it unchecked, so they belong between those two calls.
RpcMsgPad* RpcSlaveBroker::pad()
{
    return g_file ? static_cast<RpcMsgPad*>(g_file->address()) : nullptr;
}

void RpcSlaveBroker::setMasterProcess(pid_t pid)
{
    g_host = processFromNumber(pid);
}

ProcessHandle& RpcSlaveBroker::masterProcess()
{
    return g_host;
}

void RpcSlaveBroker::setReplyTimeoutForTest(int seconds)
{
    g_timeout = seconds;
}

bool RpcSlaveBroker::initBroker(const char* name)
{
    log_message("RpcSlaveBroker::initBroker(), byte order = %d\n", RpcByteOrderMark);
    // A repeated call changes nothing, even when it passes another name.
    if (g_file)
        return true;
    ORVEX_RPC_ASSERT(name);
    try {
        openPad(name);
    } catch (...) {
        // The master is gone, or went half-way: what it made is left to this process to remove.
        removeBridgeNames(name);
        throw;
    }
    // Both ends hold the pad and the semaphores from here on; the names are no longer needed,
    // and a host that dies must not leave them behind.
    removeBridgeNames(name);
    log_message("RpcSlaveBroker::initBroker(), semaphores ready, master [%p], slave [%p], broken_system = %d\n",
                static_cast<void*>(g_master.get()), static_cast<void*>(g_slave.get()), int(pad()->broken_system()));
    log_message("RpcSlaveBroker::InitBroker: master pid = %d\n", int(pad()->master_pid));
    // A host set through setMasterProcess takes precedence, so that call has to come before this
    // one. The pad's own master is then only watched in addition.
    if (!g_host) {
        g_host = processFromNumber(pid_t(pad()->master_pid));
        log_message("RpcSlaveBroker::InitBroker: set host_id to pid = %d\n", int(pad()->master_pid));
    } else {
        watchPadHost();
    }
    // Needs g_padHostWatched settled by the branch above; 0 stands for no second process to watch.
    if (!g_watch && g_host)
        g_watch = new HostWatch(processToNumber(g_host), g_padHostWatched ? pid_t(pad()->master_pid) : 0);
    pad()->check_version();
    return true;
}

void RpcSlaveBroker::doneBroker()
{
    log_message("RpcSlaveBroker::doneBroker\n");
    // The watch goes before the semaphores and the mapping. g_host is kept, so a later initBroker
    // finds a host already set.
    delete g_watch;
    g_watch = nullptr;
    g_master.reset();
    g_slave.reset();
    g_file.reset();
}

void RpcSlaveBroker::postMasterSemaphore()
{
    if (g_master)
        g_master->post();
}

bool RpcSlaveBroker::slave_wait(unsigned ms)
{
    if (pad()->broken_system())
        return pad()->timed_flag_slave(ms);
    if (!g_slave)
        return false;
    // The deadline has whole-second resolution, so a short wait may return at once.
    const auto deadline = boost::posix_time::second_clock::universal_time() + boost::posix_time::milliseconds(ms);
    // At 12:00:00.900 the clock reads 12:00:00, so a 10 ms wait has the deadline 12:00:00.010,
    // already past. A turn that is already posted is still taken.
    return g_slave->timed_wait(deadline);
}

bool RpcSlaveBroker::send_message(int id, const SimpleMsgBase& record, bool ignore_timeout)
{
    return send_message(id, record.bytes(), record.size(), ignore_timeout);
}

// Returns true or throws; it does not report failure by false. The order is fixed: refuse after a
// stop, write code, payload and size, wake the master, then wait in short slices so that a dead
// host, a host error and the timeout are noticed between them.
bool RpcSlaveBroker::send_message(int id, const void* buff, unsigned buff_len, bool ignore_timeout)
{
    RpcMsgPad* p = pad();
    // Must be tested before the code is overwritten below, or the master's stop would be lost.
    if (p->volatile_code() == M2S_Stop)
        throw std::runtime_error("send_message: M2S_Stop encountered");
    ORVEX_RPC_ASSERT(S2M_First < id && id < S2M_Last);
    p->set_message_code(id);
    if (buff_len > 0) {
        log_message("RpcSlaveBroker::send_message( %d [%p size:%d] )\n", id, buff, int(buff_len));
        ORVEX_RPC_ASSERT(buff);
        ORVEX_RPC_ASSERT(buff_len <= RpcMsgPad::MaxDataSize);
        ORVEX_RPC_ASSERT(buff_len <= unsigned(pad()->get_max_data_size()));
        std::memcpy(p->data, buff, buff_len);
    } else {
        log_message("RpcSlaveBroker::send_message( %d )\n", id);
    }
    p->set_msg_size(buff_len);
    wakeMaster();
    const std::time_t start = std::time(nullptr);
    while (hostRunning()) {
        if (!slave_wait(10)) {
            // Looked at only when no turn came, so an answer that was already posted is delivered
            // first.
            if (p->host_failed())
                throw std::runtime_error("Fatal error in host process\nCan't continue");
            // Whole seconds are compared with >, so the default of 120 gives up once the
            // difference reaches 121. With ignore_timeout the loop goes on until an answer comes
            // or the host ends.
            if (std::time(nullptr) - start > g_timeout) {
                if (!ignore_timeout)
                    throw std::runtime_error("RpcSlaveBroker: Timeout");
                log_message("... ignoring timeout ...\n");
            }
            continue;
        }
        int code = p->volatile_code();
        // The turn arrived but the pad still shows a slave id, so the master's code is not visible
        // yet. One yield and one more read follow; a slave id after that is an error.
        if (isSlaveId(code)) {
            log_message("___ slave sync: yield ___\n");
            sched_yield();
            code = p->volatile_code();
        }
        log_message("master msg %d [%d]\n", code, int(p->get_msg_size()));
        // A range test only: any id from 3 to 129 passes as well as M2S_None, so callers must
        // check for the answer they expect.
        if (isMasterId(code))
            return true;
        log_message("M2S_First:%d M2S_Last:%d\n", int(M2S_First), int(M2S_Last));
        log_always("master msg %d [%d]\n", code, int(p->get_msg_size()));
        throw std::runtime_error("RpcSlaveBroker: Synchronization error");
    }
    // Reached only when hostRunning() turned false; it ends the process, which is why no return
    // follows.
    hostGone();
}

void RpcSlaveBroker::checkStreamSize(uint64_t size)
{
    if (size > RpcMsgPad::MaxDataStreamSize)
        throw std::runtime_error("RpcSlaveBroker: data size > RpcMsgPad::MaxDataStreamSize");
}

// The first block must already lie in the pad as the answer to the caller's last message, and size
// must be the exact total. 10000000 bytes arrive as 4194304, 4194304 and 1611392, with
// S2M_ClearToSend sent after the first two. The last block is left unacknowledged, so the caller's
// next message answers it.
bool RpcSlaveBroker::receive_data_block(void* data, size_t size)
{
    if (size == 0 || !data)
        return false;
    checkStreamSize(size);
    log_message("receiving data stream (size:%d)\n", int(size));
    auto* at = static_cast<uint8_t*>(data);
    for (int block_number = 0;; ++block_number) {
        const uint32_t block_size = pad()->get_msg_size();
        const int bnum = pad()->get_msg_block();
        log_message("data stream, block # %d, block size %d\n", bnum, int(block_size));
        ORVEX_RPC_ASSERT(message_code() == M2S_DataStream);
        ORVEX_RPC_ASSERT(block_size > 0);
        ORVEX_RPC_ASSERT(block_size <= RpcMsgPad::MaxDataSize);
        ORVEX_RPC_ASSERT(block_size <= unsigned(pad()->get_max_data_size()));
        ORVEX_RPC_ASSERT(bnum == block_number);
        // size is what remains of the caller's buffer. The block size is the other process's word,
        // so this check keeps the copy inside the buffer.
        ORVEX_RPC_ASSERT(block_size <= size);
        std::memcpy(at, pad()->data, block_size);
        if (block_size == size)
            return true;
        send_message(S2M_ClearToSend);
        at += block_size;
        size -= block_size;
    }
}

// A size of 0 sends nothing and returns true. The master's answer to the last block is not
// examined here but stays in the pad for the caller.
bool RpcSlaveBroker::send_data_block(const void* data, size_t size)
{
    if (!data)
        return false;
    checkStreamSize(size);
    log_message("sending data stream (size:%d)\n", int(size));
    const auto* at = static_cast<const uint8_t*>(data);
    bool first_pass = true;
    for (int block = 0; size > 0; ++block) {
        // Before the first block the pad holds whatever the master said last; only later blocks
        // follow a clear-to-send.
        ORVEX_RPC_ASSERT(first_pass || message_code() == M2S_ClearToSend);
        first_pass = false;
        const size_t n = std::min<size_t>(size, RpcMsgPad::MaxDataSize);
        // Has to precede send_message, which hands the pad to the master.
        pad()->set_msg_block(block);
        send_message(S2M_DataStream, at, unsigned(n));
        at += n;
        size -= n;
    }
    return true;
}

}  // namespace RPC
}  // namespace Orvex
