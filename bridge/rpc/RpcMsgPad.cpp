/*
 * Prepares the header of the shared pad, passes turns through two counters inside it, and makes,
 * checks and removes the names under which the pad and its semaphores are found. A post adds one
 * to a counter and a take removes one, so each counter acts as a small semaphore living in the
 * mapping itself. init has to run before the other side reads the header, since check_version
 * compares a word that init writes. Both semaphores are named after the pad's base name, with _m
 * and _s added.
 */
#include "bridge/rpc/RpcMsgPad.h"

#include "bridge/rpc/MappedFile.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcText.h"

#include <boost/interprocess/sync/named_semaphore.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace Orvex {
namespace RPC {

namespace {

// A failed exchange reloads seen, so the loop decides again on the current value and a take cannot
// push the counter below 0. With the counter at 1 and two takers, one swaps 1 for 0 and the other
// sees 0 and gets false.
bool takeOne(int32_t* counter)
{
    int32_t seen = __atomic_load_n(counter, __ATOMIC_SEQ_CST);
    while (seen > 0) {
        if (__atomic_compare_exchange_n(counter, &seen, seen - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return true;
    }
    return false;
}

bool timedTake(int32_t* counter, unsigned ms)
{
    if (takeOne(counter))
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The deadline is tested after an attempt, so even ms = 0 tries before giving up. The steady
    // clock keeps a change of the system time from stretching or cutting the wait.
    for (;;) {
        if (takeOne(counter))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

void RpcMsgPad::init(uint32_t masterPid)
{
    version = RpcDataVersion;
    max_data_size = int32_t(MaxDataSize);
    set_message_code(2);  // a master id that carries no message
    master_pid = masterPid;
    bo_mark_ = RpcByteOrderMark;
    __atomic_exchange_n(&flag_master, 0, __ATOMIC_SEQ_CST);
    __atomic_exchange_n(&flag_slave, 0, __ATOMIC_SEQ_CST);
    broken_system_ = 0;
    log_message("RpcMsgPad::init() version = %d max_data_size = %d master_pid = %d bo_mark_ = %d broken_system_ = %d\n",
                version, max_data_size, int(master_pid), bo_mark_, int(broken_system_));
}

void RpcMsgPad::check_version() const
{
    // A pad written in the other byte order fails here too: 5 would read as 0x05000000, that is
    // 83886080.
    if (version != RpcDataVersion) {
        char text[128];
        std::snprintf(text, sizeof text, "Incompatible RpcDataVersion %d [expected:%d]", version, RpcDataVersion);
        throw std::runtime_error(text);
    }
}

void RpcMsgPad::post_flag_master()
{
    __atomic_add_fetch(&flag_master, 1, __ATOMIC_SEQ_CST);
    // This is a second load, so the logged value may already be 0 if the other side took the turn
    // in between.
    log_message("post_flag_master(), %d\n", __atomic_load_n(&flag_master, __ATOMIC_SEQ_CST));
}

void RpcMsgPad::post_flag_slave()
{
    __atomic_add_fetch(&flag_slave, 1, __ATOMIC_SEQ_CST);
    log_message("post_flag_slave(), %d\n", __atomic_load_n(&flag_slave, __ATOMIC_SEQ_CST));
}

bool RpcMsgPad::try_flag_master()
{
    const bool ok = takeOne(&flag_master);
    log_message(ok ? "try_flag_master() : ok\n" : "try_flag_master() : false\n");
    return ok;
}

bool RpcMsgPad::try_flag_slave()
{
    const bool ok = takeOne(&flag_slave);
    log_message(ok ? "try_flag_slave() : ok\n" : "try_flag_slave() : false\n");
    return ok;
}

bool RpcMsgPad::timed_flag_master(unsigned ms)
{
    const bool ok = timedTake(&flag_master, ms);
    log_message(ok ? "timed_flag_master() : ok\n" : "timed_flag_master() : false\n");
    return ok;
}

bool RpcMsgPad::timed_flag_slave(unsigned ms)
{
    const bool ok = timedTake(&flag_slave, ms);
    log_message(ok ? "timed_flag_slave() : ok\n" : "timed_flag_slave() : false\n");
    return ok;
}

std::string makeSharedName(uint64_t seconds, uint32_t pid)
{
    char name[32];
    // 10 characters of prefix, 8 digits, an underscore and 8 digits make 27, which fits with the
    // NUL. Process id 4660 ends the name in 00001234.
    std::snprintf(name, sizeof name, "ORVEX_RPC_%08X_%08X", unsigned(seconds & 0xFFFFFFFFu), unsigned(pid));
    return name;
}

const std::string& sharedName()
{
    // A copy of the host made by fork() is another master: with its parent's name the two would
    // remove and recreate each other's pad and semaphores.
    static std::mutex guard;
    static std::string name;
    static pid_t owner = 0;
    std::lock_guard<std::mutex> lock(guard);
    // No process has id 0 here, so the first call makes the name; later calls in the same process
    // return it unchanged.
    if (owner != ::getpid()) {
        owner = ::getpid();
        name = makeSharedName(uint64_t(std::time(nullptr)), uint32_t(owner));
    }
    log_message("sharedName() == %s\n", name.c_str());
    return name;
}

std::string semaphoreStem(const std::string& padName)
{
    return baseName(padName);
}

void removePadNames(const std::string& padName)
{
    const std::string stem = semaphoreStem(padName);
    boost::interprocess::named_semaphore::remove((stem + "_m").c_str());
    boost::interprocess::named_semaphore::remove((stem + "_s").c_str());
    MappedFile::remove(padName);
}

bool isBridgePadName(const std::string& padName)
{
    static const std::string prefix = "ORVEX_RPC_";
    return semaphoreStem(padName) == padName && padName.compare(0, prefix.size(), prefix) == 0;
}

const std::string& rpcWorkDir()
{
    static const std::string dir = [] {
        for (const char* var : {"ORVEX_RPC_DIR", "TMPDIR", "TEMPDIR", "TMP", "TEMP"})
            if (const char* v = std::getenv(var))
                return std::string(v);
        // The added "/x" gives the cut below a separator to find: "/tmp/x" becomes "/tmp".
        const std::string tmp = P_tmpdir "/x";
        const size_t cut = tmp.find_last_of("/\\");
        return cut == std::string::npos ? tmp : tmp.substr(0, cut);
    }();
    return dir;
}

}  // namespace RPC
}  // namespace Orvex
