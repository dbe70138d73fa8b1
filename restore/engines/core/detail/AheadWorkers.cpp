#include "restore/engines/core/detail/AheadWorkers.h"

#include "foundation/CpuRelax.h"
#include "foundation/JobsPool.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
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
    m_loops = loops;
    m_quit.store(false, std::memory_order_relaxed);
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
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    for (;;) {
        if (!awaitWork(lock)) {
            // Nothing came for a while: it sleeps, unless a search came after all.
            lock.lock();
            if (m_quit.load(std::memory_order_relaxed))
                return;
            if (m_queue.empty()) {
                // Woken to find the queue empty (a loop done with its search took it), it sleeps again.
                while (!m_quit.load(std::memory_order_relaxed) && m_queue.empty()) {
                    ++m_sleeping;
                    m_wake.wait(lock);
                    --m_sleeping;
                    m_waking = false;
                }
            }
        }
        // Here with the lock.
        if (m_quit.load(std::memory_order_relaxed))
            return;
        if (m_queue.empty()) {
            lock.unlock();
            continue;
        }
        AheadSearch* search = m_queue.front();
        m_queue.pop_front();
        m_queued.store(int(m_queue.size()), std::memory_order_relaxed);
        search->state.store(AheadSearch::kRunning, std::memory_order_release);
        const bool next = wakeWanted();
        lock.unlock();
        if (next)
            m_wake.notify_one();
        if (search->part)
            runPart(*search);
        else
            m_run(*search);
    }
}

void AheadWorkers::runPart(AheadSearch& part)
{
    try {
        part.part();
        part.source.done = true;
    } catch (...) {
        part.source.done = false;
    }
    part.state.store(AheadSearch::kFinished, std::memory_order_release);
}

void AheadWorkers::runParts(unsigned parts, const std::function<void(unsigned)>& part)
{
    m_nextPart.store(0, std::memory_order_relaxed);
    m_parts = parts;
    m_part = &part;
    // A part's fault leaves the parts not begun unclaimed; the first one reaches the caller once
    // every part begun is over (they read the caller's locals).
    auto claim = [this] {
        try {
            for (unsigned k = m_nextPart.fetch_add(1, std::memory_order_relaxed); k < m_parts;
                 k = m_nextPart.fetch_add(1, std::memory_order_relaxed))
                (*m_part)(k);
        } catch (...) {
            m_nextPart.store(m_parts, std::memory_order_relaxed);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_partFault)
                m_partFault = std::current_exception();
        }
    };
    const unsigned helpers = running() && parts > 1 ? std::min(parts - 1, unsigned(m_loops)) : 0;
    while (m_helpers.size() < helpers) {
        m_helpers.push_back(std::make_unique<AheadSearch>());
        m_helpers.back()->part = claim;
    }
    if (helpers > 0) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (unsigned i = 0; i < helpers; ++i) {
                m_helpers[i]->state.store(AheadSearch::kQueued, std::memory_order_relaxed);
                m_queue.push_front(m_helpers[i].get());
            }
            m_queued.store(int(m_queue.size()), std::memory_order_relaxed);
            wake = wakeWanted();
        }
        if (wake)
            m_wake.notify_one();
    }
    claim();
    if (helpers > 0)
        awaitHelpers(helpers);
    // Every part begun is over, and the loops stored their faults before they said so.
    if (m_partFault)
        std::rethrow_exception(std::exchange(m_partFault, nullptr));
}

// The helpers no loop has begun are taken back; returns once the others are over.
void AheadWorkers::awaitHelpers(unsigned helpers)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (unsigned i = 0; i < helpers; ++i) {
            AheadSearch* h = m_helpers[i].get();
            if (h->state.load(std::memory_order_relaxed) != AheadSearch::kQueued)
                continue;
            m_queue.erase(std::find(m_queue.begin(), m_queue.end(), h));
            h->state.store(AheadSearch::kCancelled, std::memory_order_relaxed);
        }
        m_queued.store(int(m_queue.size()), std::memory_order_relaxed);
    }
    for (unsigned i = 0; i < helpers; ++i)
        while (!m_helpers[i]->over())
            cpuRelax();
}

void AheadWorkers::runPartsOn(void* workers, unsigned parts, const std::function<void(unsigned)>& part)
{
    static_cast<AheadWorkers*>(workers)->runParts(parts, part);
}

// Looks at the queue without the lock until a search waits (true, with the lock), the loops
// stop (true, with the lock) or kIdleSpell passes with nothing queued (false, without it).
bool AheadWorkers::awaitWork(std::unique_lock<std::mutex>& lock)
{
    auto idleFrom = std::chrono::steady_clock::now();
    m_idle.fetch_add(1, std::memory_order_relaxed);
    for (unsigned round = 1;; ++round) {
        if (m_quit.load(std::memory_order_relaxed) || m_queued.load(std::memory_order_relaxed) > 0) {
            // The others looking try again; none of them sleeps on the lock.
            if (lock.try_lock()) {
                m_idle.fetch_sub(1, std::memory_order_relaxed);
                return true;
            }
        } else if (round % 64 == 0) {
            std::this_thread::yield();
            if (std::chrono::steady_clock::now() - idleFrom >= kIdleSpell) {
                m_idle.fetch_sub(1, std::memory_order_relaxed);
                return false;
            }
        }
        for (int i = 0; i < 8; ++i)
            cpuRelax();
    }
}

// Under m_mutex: more searches wait than loops look at the queue with nothing in hand (each of
// those takes one), one sleeps, and none is woken yet. A loop busy with a search does not count:
// counted, it kept every other loop asleep while searches piled up behind it.
bool AheadWorkers::wakeWanted()
{
    const bool wanted = m_queue.size() > std::size_t(std::max(0, m_idle.load(std::memory_order_relaxed))) &&
                        m_sleeping > 0 && !m_waking;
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
        m_queued.store(int(m_queue.size()), std::memory_order_relaxed);
        wake = wakeWanted();
    }
    if (wake)
        m_wake.notify_one();
}

int AheadWorkers::sleepingLoops()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sleeping;
}

bool AheadWorkers::withdraw(AheadSearch* search)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto at = std::find(m_queue.begin(), m_queue.end(), search);
    if (at == m_queue.end())
        return false;
    m_queue.erase(at);
    m_queued.store(int(m_queue.size()), std::memory_order_relaxed);
    search->state.store(AheadSearch::kCancelled, std::memory_order_release);
    return true;
}

void AheadWorkers::stop()
{
    if (!running())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit.store(true, std::memory_order_relaxed);
        for (AheadSearch* search : m_queue)
            search->state.store(AheadSearch::kCancelled, std::memory_order_release);
        m_queue.clear();
        m_queued.store(0, std::memory_order_relaxed);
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
