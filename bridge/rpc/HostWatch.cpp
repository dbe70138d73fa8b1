#include "bridge/rpc/HostWatch.h"

#include "bridge/rpc/RpcLog.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace Orvex {
namespace RPC {

namespace {

bool processAlive(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

HostWatch::HostWatch(pid_t host, pid_t other)
    : m_host(host), m_other(other), m_parentIsHost(host > 0 && ::getppid() == host)
{
    m_thread = std::thread([this] { run(); });
}

HostWatch::~HostWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool HostWatch::hostAlive() const
{
    if (m_other && !processAlive(m_other))
        return false;
    if (m_parentIsHost)
        return ::getppid() == m_host;
    return processAlive(m_host);
}

void HostWatch::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return m_stop; })) {
        if (hostAlive())
            continue;
        log_message("### Slave: host is not running anymore\n");
        // The main thread may be anywhere (an event loop, a modal box): no exit handlers run
        // beside it. Nothing is left to save for a host that is gone, and the names are removed.
        std::_Exit(1);
    }
}

}  // namespace RPC
}  // namespace Orvex
