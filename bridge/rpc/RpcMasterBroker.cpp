/*
 * Runs the host's side of a strict turn-taking exchange over one shared pad. initBroker builds the
 * pad and the two turn signals, connectToChild does the handshake, send_message writes a message,
 * gives the slave its turn and blocks until the answer is in the same pad, and disconnectFromChild
 * followed by doneBroker winds it up. Turns travel through two named semaphores or, when the pad
 * reports broken_system, through flags inside the pad; the small turn helpers hide that choice.
 * Since an answer overwrites the request, callers must read it before they send again.
 */
#include "bridge/rpc/RpcMasterBroker.h"

#include "bridge/rpc/MappedFile.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcChildControl.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/sync/named_semaphore.hpp>

#include <cstring>
#include <sched.h>
#include <stdexcept>
#include <unistd.h>

namespace bip = boost::interprocess;

namespace Orvex {
namespace RPC {

// Built on the first call and destroyed at exit or unload, which is what makes the destructor a
// last chance to remove names.
RpcMasterBroker& RpcMasterBroker::instance()
{
    static RpcMasterBroker broker;
    return broker;
}

// Runs at exit() and at the module's unload. A pad still held then has names no plug-in process
// has taken over (none started, or one not yet connected), and POSIX names outlive their process.
// A forked copy of the host leaves its parent's names alone. The names go first: removing one
// is safe while a handle is still in use.
RpcMasterBroker::~RpcMasterBroker()
{
    if (!m_name.empty() && m_namesOwner == ::getpid())
        removePadNames(m_name);
    m_master.reset();
    m_slave.reset();
}

// The pad lies at the very start of the mapping. Most methods here use the result unchecked, so
// initBroker() must have succeeded before them.
RpcMsgPad* RpcMasterBroker::pad() const
{
    if (!m_file) {
        log_message("mfile_ == 0\n");
        return nullptr;
    }
    return static_cast<RpcMsgPad*>(m_file->address());
}

bool RpcMasterBroker::initBroker()
{
    log_message("RpcMasterBrocker::initBroker(), byte order = %d\n", RpcByteOrderMark);
    // An existing mapping marks the broker as ready; a repeated call leaves the pad's contents and
    // the turn counts alone.
    if (m_file)
        return true;
    m_file = MappedFile::create(sharedName(), RpcPadSize);
    // Recorded as soon as the mapping exists, so the destructor can remove the names even if a
    // later step is not reached.
    m_name = sharedName();
    m_namesOwner = ::getpid();
    pad()->init(uint32_t(::getpid()));
    if (pad()->broken_system()) {
        log_message("::: Using atomic + spin-lock :::\n");
    } else {
        const std::string stem = semaphoreStem(sharedName());
        const std::string masterName = stem + "_m", slaveName = stem + "_s";
        log_message("master_name = %s\n", masterName.c_str());
        log_message("slave_name  = %s\n", slaveName.c_str());
        // Names left by an earlier run would make create_only throw, and their old counts could
        // hand out a turn nobody gave. Both new semaphores start at 0, so each side blocks until
        // the other posts.
        bip::named_semaphore::remove(masterName.c_str());
        bip::named_semaphore::remove(slaveName.c_str());
        try {
            m_master.reset(new bip::named_semaphore(bip::create_only, masterName.c_str(), 0));
            m_slave.reset(new bip::named_semaphore(bip::create_only, slaveName.c_str(), 0));
        } catch (...) {
            // Everything is undone before rethrowing. If m_file stayed set, the next initBroker()
            // would return true without any semaphores.
            m_master.reset();
            m_slave.reset();
            m_file.reset();
            removePadNames(m_name);
            m_name.clear();
            throw;
        }
    }
    log_message("RpcMasterBrocker::initBroker() - done\n");
    return true;
}

void RpcMasterBroker::giveSlaveTurn()
{
    if (pad()->broken_system())
        pad()->post_flag_slave();
    else if (m_slave)
        m_slave->post();
}

bool RpcMasterBroker::master_wait(unsigned ms)
{
    if (pad()->broken_system())
        return pad()->timed_flag_master(ms);
    if (!m_master)
        return false;
    // timed_wait() takes an absolute time in UTC, so the deadline is built from universal_time(),
    // not local time.
    const auto deadline = boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(ms);
    return m_master->timed_wait(deadline);
}

// Takes a turn that is already there, without waiting; send_message() uses it to test for one.
bool RpcMasterBroker::tryMasterTurn()
{
    if (pad()->broken_system())
        return pad()->try_flag_master();
    return m_master && m_master->try_wait();
}

// Gives the master's own turn back after tryMasterTurn() took it, leaving the count as it was.
void RpcMasterBroker::grantMasterTurn()
{
    if (pad()->broken_system())
        pad()->post_flag_master();
    else if (m_master)
        m_master->post();
}

bool RpcMasterBroker::connectToChild(int entryPointIndex)
{
    log_message("RpcMasterBroker::connectToChild() ...\n");
    SimpleMsgBase init(8);
    // The entry point index sits at byte 4 of the 8-byte payload; the answer read below has 24
    // bytes, with a handle at 8 and the process id at 16.
    init.set<int32_t>(4, entryPointIndex);
    bool ok = send_message(M2S_Init, init) && message_code() == S2M_Inited;
    // A live child may just be slow to start, so it gets one more wait of 30 seconds. The code is
    // checked again, since a turn alone does not prove that S2M_Inited arrived.
    if (!ok && ChildControl::isChildRunning()) {
        log_message("RpcMasterBroker: connectToChild(), extra timeout...\n");
        ok = master_wait(30000) && message_code() == S2M_Inited;
    }
    if (!ok) {
        log_message("RpcMasterBroker::connectToChild() ... failed\n");
        log_message("*** Received message code: %d wanted: %d \n", pad()->message_code(), int(S2M_Inited));
        return false;
    }
    SimpleMsgBase inited(24);
    inited.load(*pad());
    const uint32_t pid = inited.get<uint32_t>(16);
    log_message("RpcMasterBroker: received S2M_Inited [pid=%d, handle=%p]\n", int(pid),
                reinterpret_cast<void*>(inited.get<uint64_t>(8)));
    // A process id of 0 means none was reported, and the process started here stays the watched
    // one.
    if (pid != 0)
        ChildControl::setChildPID(pid_t(pid));
    // The child holds the pad and both semaphores now. POSIX names outlive their users, so a
    // host that dies from here on must leave none behind.
    removePadNames(sharedName());
    log_message("RpcMasterBroker::connectToChild() ... OK\n");
    return true;
}

bool RpcMasterBroker::send_message(int id, const SimpleMsgBase& payload)
{
    return send_message(id, payload.bytes(), payload.size());
}

bool RpcMasterBroker::send_message(int id, const void* buff, unsigned buff_len)
{
    // These two checks guard against mistakes on the host's own side and end the process; the
    // first lets through ids strictly between M2S_First and M2S_Last.
    ORVEX_RPC_ASSERT(M2S_First < id && id < M2S_Last);
    ORVEX_RPC_ASSERT(buff_len <= RpcMsgPad::MaxDataSize);
    RpcMsgPad* p = pad();
    // The pad's limit word is shared with the plug-in process, which may have rewritten it: a
    // block above it fails the send, and the request with it, instead of ending the host.
    if (buff_len > unsigned(p->get_max_data_size())) {
        show_error_box("RpcMasterBroker: a block of %u bytes, above the pad's %d\n", buff_len, p->get_max_data_size());
        return false;
    }
    p->set_message_code(id);
    if (buff_len > 0) {
        log_message("RpcMasterBroker::send_message( %d [%p size:%d] )\n", id, buff, int(buff_len));
        ORVEX_RPC_ASSERT(buff);
        std::memcpy(p->data, buff, buff_len);
    } else {
        log_message("RpcMasterBroker::send_message( %d )\n", id);
    }
    p->set_msg_size(buff_len);
    // Code, data and size must all be in the pad by now: from this post on the slave may read them
    // and write its answer over them.
    giveSlaveTurn();
    ++m_posted;
    // Waiting in slices of 10 ms lets the loop notice a child that has ended; one long wait would
    // hang on an answer that cannot come.
    for (;;) {
        if (!ChildControl::isChildRunning()) {
            log_message("RpcMasterBroker: child is not running anymore\n");
            return false;
        }
        if (master_wait(10))
            break;
    }
    int code = p->volatile_code();
    // A turn came but the pad still shows a master id, so the slave's code is not visible yet. The
    // thread yields once, and a further turn found waiting is put back, before the code is read a
    // second time.
    if (isMasterId(code)) {
        log_message("___ master sync: yield ___\n");
        sched_yield();
        if (tryMasterTurn())
            grantMasterTurn();
        code = p->volatile_code();
    }
    log_message("slave msg %d [%d]\n", code, int(p->get_msg_size()));
    if (isSlaveId(code))
        return true;
    if (!ChildControl::isChildRunning()) {
        log_message("RpcMasterBroker: child is not running anymore (disconnected from master)\n");
        return false;
    }
    // The child runs but left no slave id, so the two sides are out of step. This is logged even
    // with the log switched off, and the exception ends the request.
    log_always("slave msg %d [%d]\n", code, int(p->get_msg_size()));
    throw std::runtime_error("RpcMasterBroker: Synchronization error");
}

// Raises a flag in the pad and nothing more: no message is sent and no turn changes hands.
void RpcMasterBroker::notify_master_error()
{
    log_message("RpcMasterBroker::notify_master_error()\n");
    if (m_file)
        pad()->set_host_error();
}

void RpcMasterBroker::disconnectFromChild()
{
    log_message("RpcMasterBroker::disconnectFromChild()...started\n");
    if (m_file) {
        // The code is written before the post, so a slave that wakes finds M2S_Stop. No answer is
        // awaited, which lets this work with a child that has already ended.
        pad()->set_message_code(M2S_Stop);
        if (pad()->broken_system())
            pad()->post_flag_slave();
    }
    if (m_slave)
        m_slave->post();
    log_message("RpcMasterBroker::disconnectFromChild()...finished\n");
}

void RpcMasterBroker::doneBroker()
{
    log_message("doneBroker()\n");
    m_master.reset();
    m_slave.reset();
    removePadNames(sharedName());
    // With the name cleared the destructor removes nothing more, and with the mapping released
    // below, initBroker() can build a new pad.
    m_name.clear();
    m_file.reset();
}

}  // namespace RPC
}  // namespace Orvex
