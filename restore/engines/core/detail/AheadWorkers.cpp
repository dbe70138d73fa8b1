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

namespace {
thread_local bool t_inLoop = false; // this thread runs a loop of a crew
} // namespace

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
    m_partSpins = 0;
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
    t_inLoop = true;
    struct Leave
    {
        ~Leave() { t_inLoop = false; }
    } leave;
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    for (;;) {
        const Work work = awaitWork(lock);
        if (work == kParts) {
            claimParts();
            continue;
        }
        if (work == kNothing) {
            // Nothing came for a while: it sleeps, unless a search or parts came after all.
            lock.lock();
            if (m_quit.load(std::memory_order_relaxed))
                return;
            // Woken to find the queue empty (a loop done with its search took it), it sleeps again.
            while (!m_quit.load(std::memory_order_relaxed) && m_queue.empty() && !partsLeft()) {
                m_sleeping.fetch_add(1, std::memory_order_seq_cst);
                if (!partsLeft())
                    m_wake.wait(lock);
                m_sleeping.fetch_sub(1, std::memory_order_relaxed);
                m_waking = false;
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
    if (!running() || parts < 2) {
        for (unsigned k = 0; k < parts; ++k)
            part(k);
        return;
    }
    // A loop reads the part only once it has claimed one, after the ticket's store.
    m_part = &part;
    m_partsDone.store(0, std::memory_order_relaxed);
    m_partFaulted.store(false, std::memory_order_relaxed);
    m_ticket.store(std::uint64_t(parts) << 32, std::memory_order_seq_cst);
    // The loops looking at the queue take parts at once; a sleeping one is woken where they are
    // fewer than the parts beside this thread's (a loop counts itself asleep before its last look).
    if (m_sleeping.load(std::memory_order_seq_cst) > 0 && m_idle.load(std::memory_order_relaxed) < int(parts) - 1)
        wakeOne();
    claimParts();
    // Every part begun is over, and the loops stored their faults before they said so.
    awaitParts(parts);
    if (m_partFault)
        std::rethrow_exception(std::exchange(m_partFault, nullptr));
}

// A loop that lost its core mid-part holds the caller up: spun on a while, then slept on, so
// that the spin does not burn a core the loop may need.
void AheadWorkers::awaitParts(unsigned parts)
{
    auto over = [&] { return m_partsDone.load(std::memory_order_seq_cst) >= parts; };
    if (spinUntil(over, kSpinRounds, m_partSpins))
        return;
    m_partsSleeping.store(true, std::memory_order_release);
    m_partsBell.sleepUntil(over);
    m_partsSleeping.store(false, std::memory_order_release);
}

bool AheadWorkers::partsLeft() const
{
    const std::uint64_t t = m_ticket.load(std::memory_order_seq_cst);
    return (t & 0xffffffffu) < (t >> 32);
}

void AheadWorkers::wakeOne()
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wake = m_sleeping.load(std::memory_order_relaxed) > 0 && !m_waking;
        m_waking = m_waking || wake;
    }
    if (wake)
        m_wake.notify_one();
}

// Claims parts one at a time until none is left. A claim succeeds only on the ticket of the
// parts in hand: a loop that read the ticket of parts long over claims nothing.
void AheadWorkers::claimParts()
{
    std::uint64_t t = m_ticket.load(std::memory_order_acquire);
    for (;;) {
        const unsigned k = unsigned(t & 0xffffffffu), parts = unsigned(t >> 32);
        if (k >= parts)
            return;
        if (!m_ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        // A woken loop hands the wake on while parts are left for others.
        if (t_inLoop && k + 1 < parts && m_sleeping.load(std::memory_order_relaxed) > 0 &&
            m_idle.load(std::memory_order_relaxed) == 0)
            wakeOne();
        // After a fault the parts left are counted without running them.
        if (!m_partFaulted.load(std::memory_order_relaxed)) {
            try {
                (*m_part)(k);
            } catch (...) {
                m_partFaulted.store(true, std::memory_order_relaxed);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_partFault)
                    m_partFault = std::current_exception();
            }
        }
        // The last part wakes the caller if it sleeps on the parts.
        if (m_partsDone.fetch_add(1, std::memory_order_seq_cst) + 1 == parts)
            m_partsBell.ring();
        t = m_ticket.load(std::memory_order_acquire);
    }
}

void AheadWorkers::runPartsOn(void* workers, unsigned parts, const std::function<void(unsigned)>& part)
{
    static_cast<AheadWorkers*>(workers)->runParts(parts, part);
}

// Looks at the queue and the parts without the lock until parts are left to claim (kParts,
// without the lock), a search waits or the loops stop (kQueued, with the lock) or kIdleSpell
// passes with neither (kNothing, without it).
AheadWorkers::Work AheadWorkers::awaitWork(std::unique_lock<std::mutex>& lock)
{
    auto idleFrom = std::chrono::steady_clock::now();
    m_idle.fetch_add(1, std::memory_order_relaxed);
    for (unsigned round = 1;; ++round) {
        if (partsLeft()) {
            m_idle.fetch_sub(1, std::memory_order_relaxed);
            return kParts;
        }
        if (m_quit.load(std::memory_order_relaxed) || m_queued.load(std::memory_order_relaxed) > 0) {
            // The others looking try again; none of them sleeps on the lock.
            if (lock.try_lock()) {
                m_idle.fetch_sub(1, std::memory_order_relaxed);
                return kQueued;
            }
        } else if (round % 64 == 0) {
            std::this_thread::yield();
            if (std::chrono::steady_clock::now() - idleFrom >= kIdleSpell) {
                m_idle.fetch_sub(1, std::memory_order_relaxed);
                return kNothing;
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
                        m_sleeping.load(std::memory_order_relaxed) > 0 && !m_waking;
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
    return m_sleeping.load(std::memory_order_relaxed);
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
