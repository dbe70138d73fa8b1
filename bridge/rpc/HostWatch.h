#pragma once
// Ends the plug-in process soon after its host process has gone, whatever the main thread is
// doing: the main thread looks at the host only while it waits for a message, and it may sit in
// the editor's window or a modal box for as long as the user likes. The watch polls from a
// thread of its own and ends the process with exit code 1, as the broker's own waits do.

#include <condition_variable>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace Orvex {
namespace RPC {

class HostWatch
{
public:
    // other: a second process the exchange depends on (0: none); either one ending ends it.
    explicit HostWatch(pid_t host, pid_t other = 0);
    // Stops and joins the thread.
    ~HostWatch();
    HostWatch(const HostWatch&) = delete;
    HostWatch& operator=(const HostWatch&) = delete;

    static constexpr int kPollMs = 100;

private:
    void run();
    bool hostAlive() const;

    const pid_t m_host;
    const pid_t m_other;
    // A host that started us is our parent until it dies; the parent id cannot be reused.
    const bool m_parentIsHost;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace RPC
}  // namespace Orvex
