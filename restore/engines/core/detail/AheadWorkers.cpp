#include "restore/engines/core/detail/AheadWorkers.h"

#include "foundation/JobsPool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace Orvex {
namespace DataStorage {

AheadWorkers::~AheadWorkers()
{
    stop();
}

bool AheadWorkers::start(int loops, Run run)
{
    if (running() || loops < 1)
        return running();
    m_run = std::move(run);
    m_quit = false;
    try {
        m_batch = JobsPool::instance().submitBatch(
            [this](std::uint64_t first, std::uint64_t last) {
                for (std::uint64_t i = first; i < last; ++i)
                    loop();
            },
            0, std::uint64_t(loops), 1);
    } catch (const std::system_error&) {
        m_batch = -1; // no pool: the fill searches in turn
    }
    return running();
}

void AheadWorkers::loop()
{
    // A loop taken by a thread that waits for a batch would hold that thread until stop(): it
    // leaves the searches to the others (a search not begun is the fill's own to run).
    if (JobsPool::waitsForBatch())
        return;
    // A search's own loops would wait for the pool, whose workers run these loops.
    JobsPool::InlineScope inOrder;
    for (;;) {
        AheadSearch* search = nullptr;
        bool next = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Woken to find the queue empty (a loop done with its search took it), it sleeps again.
            while (!m_quit && m_queue.empty()) {
                ++m_sleeping;
                m_wake.wait(lock);
                --m_sleeping;
                m_waking = false;
            }
            if (m_quit)
                return;
            search = m_queue.front();
            m_queue.pop_front();
            search->state.store(AheadSearch::kRunning, std::memory_order_release);
            next = wakeWanted();
        }
        if (next)
            m_wake.notify_one();
        m_run(*search);
    }
}

// Under m_mutex: a search waits, a loop sleeps, and none is woken yet to take it.
bool AheadWorkers::wakeWanted()
{
    const bool wanted = !m_queue.empty() && m_sleeping > 0 && !m_waking;
    m_waking = m_waking || wanted;
    return wanted;
}

void AheadWorkers::queue(AheadSearch* search)
{
    add(search, false);
}

void AheadWorkers::queueFirst(AheadSearch* search)
{
    add(search, true);
}

void AheadWorkers::add(AheadSearch* search, bool first)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (first)
            m_queue.push_front(search);
        else
            m_queue.push_back(search);
        wake = wakeWanted();
    }
    if (wake)
        m_wake.notify_one();
}

bool AheadWorkers::withdraw(AheadSearch* search)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto at = std::find(m_queue.begin(), m_queue.end(), search);
    if (at == m_queue.end())
        return false;
    m_queue.erase(at);
    search->state.store(AheadSearch::kCancelled, std::memory_order_release);
    return true;
}

void AheadWorkers::stop()
{
    if (!running())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        for (AheadSearch* search : m_queue)
            search->state.store(AheadSearch::kCancelled, std::memory_order_release);
        m_queue.clear();
    }
    m_wake.notify_all();
    try {
        JobsPool::instance().waitBatch(m_batch);
    } catch (...) {
        // the searches keep their faults to themselves
    }
    m_batch = -1;
}

} // namespace DataStorage
} // namespace Orvex
