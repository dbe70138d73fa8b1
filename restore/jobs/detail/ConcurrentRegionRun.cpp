#include "restore/jobs/detail/ConcurrentRegionRun.h"

#include "foundation/JobsPool.h"
#include "restore/jobs/detail/RegionDependencies.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>

namespace Orvex {
namespace Document {
namespace Filters {

using DataStorage::ProgressData;

namespace {

// > 0 while the thread runs a call, or while the watcher waits for its loops' batches: a loop
// picked up then ends at once instead of stacking a call on the one it waits in.
thread_local int t_busy = 0;

struct BusyGuard
{
    BusyGuard() { ++t_busy; }
    ~BusyGuard() { --t_busy; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
};

constexpr int kProgressUnits = 1 << 20;
constexpr auto kWatchPeriod = std::chrono::milliseconds(10);

// The loops of one batch handed to the pool.
struct LoopBatch
{
    int index = -1; // the pool's batch, once submitted
    int left = 0;   // loops not yet ended
};

class Scheduler
{
public:
    Scheduler(const RegionDependencies& deps, const std::vector<double>& weights, int workers, ProgressData& parent,
              const RegionTask& task)
        : m_deps(deps), m_weights(weights), m_workers(std::max(1, workers)), m_parent(parent), m_task(task),
          m_waits(deps.waits), m_live(deps.waits.size(), nullptr), m_stopAt(int(deps.waits.size()))
    {
        for (double w : weights)
            m_totalWeight += w;
        for (std::size_t i = 0; i < m_waits.size(); ++i)
            if (m_waits[i] == 0)
                m_ready.push(int(i));
    }

    ConcurrentRegionOutcome run();

private:
    using Lock = std::unique_lock<std::mutex>;

    void checkCancel();
    int popReady();
    bool anyReady();
    void runCall(int i, Lock& lock);
    void loop(LoopBatch& batch);
    void spawn(int count, Lock& lock);
    void reap(Lock& lock, bool all);
    void publish();

    const RegionDependencies& m_deps;
    const std::vector<double>& m_weights;
    const int m_workers;
    ProgressData& m_parent;
    const RegionTask& m_task;
    JobsPool* m_pool = nullptr;
    bool m_spawning = true; // loops go to the pool

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_waits;
    std::priority_queue<int, std::vector<int>, std::greater<int>> m_ready;
    std::vector<ProgressData*> m_live; // the records of the running calls
    int m_stopAt;                      // no call at this index or later starts
    int m_running = 0;
    int m_loops = 0;
    long long m_ended = 0;
    double m_totalWeight = 0.0, m_doneWeight = 0.0;
    int m_published = 0;
    std::vector<std::shared_ptr<LoopBatch>> m_batches;
    ConcurrentRegionOutcome m_outcome;
};

void Scheduler::checkCancel()
{
    if (m_outcome.cancelled || !m_parent.IsCanceled())
        return;
    m_outcome.cancelled = true;
    m_stopAt = 0;
    for (ProgressData* p : m_live)
        if (p)
            p->Cancel();
}

int Scheduler::popReady()
{
    checkCancel();
    if (m_ready.empty())
        return -1;
    if (m_ready.top() >= m_stopAt) {
        // Everything queued lies at or past the stop: none of it will run.
        m_ready = {};
        return -1;
    }
    const int i = m_ready.top();
    m_ready.pop();
    return i;
}

bool Scheduler::anyReady()
{
    checkCancel();
    return !m_ready.empty() && m_ready.top() < m_stopAt;
}

void Scheduler::runCall(int i, Lock& lock)
{
    ProgressData progress;
    m_live[std::size_t(i)] = &progress;
    if (m_outcome.cancelled)
        progress.Cancel();
    ++m_running;
    // A call with company runs its inner loops itself: the workers are the calls', and waking
    // them for small loops costs more than it gains. A call alone keeps them.
    const bool company = m_running > 1 || (!m_ready.empty() && m_ready.top() < m_stopAt);
    lock.unlock();
    bool ok = false;
    std::exception_ptr thrown;
    {
        BusyGuard busy;
        std::optional<JobsPool::InlineScope> inlineLoops;
        if (company)
            inlineLoops.emplace();
        try {
            ok = m_task(i, progress);
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    lock.lock();
    m_live[std::size_t(i)] = nullptr;
    --m_running;
    ++m_ended;
    if (ok) {
        ++m_outcome.succeeded;
        m_doneWeight += m_weights[std::size_t(i)];
        for (const int f : m_deps.followers[std::size_t(i)])
            if (--m_waits[std::size_t(f)] == 0)
                m_ready.push(f);
    } else {
        if (m_outcome.firstFailed < 0 || i < m_outcome.firstFailed) {
            m_outcome.firstFailed = i;
            m_outcome.exception = thrown;
        }
        m_stopAt = std::min(m_stopAt, i);
    }
    m_changed.notify_all();
}

void Scheduler::loop(LoopBatch& batch)
{
    Lock lock(m_mutex);
    if (t_busy == 0)
        for (int i = popReady(); i >= 0; i = popReady())
            runCall(i, lock);
    --m_loops;
    --batch.left;
    m_changed.notify_all();
}

void Scheduler::spawn(int count, Lock& lock)
{
    auto batch = std::make_shared<LoopBatch>();
    batch->left = count;
    m_loops += count;
    m_batches.push_back(batch);
    lock.unlock();
    int index = -1;
    try {
        index = m_pool->submitBatch(
            [this, batch](std::uint64_t start, std::uint64_t stop) {
                for (std::uint64_t k = start; k < stop; ++k)
                    loop(*batch);
            },
            0, std::uint64_t(count), 1);
    } catch (const std::exception&) {
        // Out of memory for the batch: the watcher runs the calls itself from now on.
    }
    lock.lock();
    if (index < 0) {
        m_loops -= count;
        m_batches.pop_back();
        m_spawning = false;
        return;
    }
    batch->index = index;
}

void Scheduler::reap(Lock& lock, bool all)
{
    std::vector<int> done;
    for (auto it = m_batches.begin(); it != m_batches.end();) {
        if ((*it)->index >= 0 && (all || (*it)->left == 0)) {
            done.push_back((*it)->index);
            it = m_batches.erase(it);
        } else {
            ++it;
        }
    }
    if (done.empty())
        return;
    lock.unlock();
    {
        // Loops still queued run here and end at once: the calls are over or run elsewhere.
        BusyGuard busy;
        for (const int index : done)
            m_pool->waitBatch(index);
    }
    lock.lock();
}

void Scheduler::publish()
{
    if (m_totalWeight <= 0.0)
        return;
    double done = m_doneWeight;
    for (std::size_t i = 0; i < m_live.size(); ++i)
        if (m_live[i])
            done += m_weights[i] * std::clamp(m_live[i]->value(), 0.0, 1.0);
    const int target = std::min(kProgressUnits, int(double(kProgressUnits) * done / m_totalWeight));
    if (target > m_published) {
        m_parent.step(target - m_published);
        m_published = target;
    }
}

ConcurrentRegionOutcome Scheduler::run()
{
    m_parent.NextStage(1.0);
    m_parent.SetStepCount(kProgressUnits);
    try {
        m_pool = &JobsPool::instance();
    } catch (const std::exception&) {
        m_pool = nullptr; // no worker could start: the watcher runs every call itself
    }
    Lock lock(m_mutex);
    long long endedAtLastWake = -1;
    int idleWakes = 0;
    for (;;) {
        if (m_running == 0 && !anyReady())
            break;
        if (m_pool && m_spawning) {
            const int wanted = std::min<long long>(m_workers, m_running + (long long)m_ready.size()) - m_loops;
            if (wanted > 0)
                spawn(wanted, lock);
            reap(lock, false);
        }
        publish();
        // Ready calls and none running for two wakes: the pool's workers are busy elsewhere.
        if (m_running == 0 && anyReady() &&
            (!m_pool || !m_spawning || (m_ended == endedAtLastWake && ++idleWakes >= 2))) {
            idleWakes = 0;
            runCall(popReady(), lock);
            continue;
        }
        if (m_ended != endedAtLastWake)
            idleWakes = 0;
        endedAtLastWake = m_ended;
        m_changed.wait_for(lock, kWatchPeriod);
    }
    if (m_pool)
        while (!m_batches.empty())
            reap(lock, true);
    publish();
    return m_outcome;
}

} // namespace

ConcurrentRegionOutcome runRegionsConcurrently(const RegionDependencies& deps, const std::vector<double>& weights,
                                               int workers, ProgressData& parent, const RegionTask& task)
{
    Scheduler scheduler(deps, weights, workers, parent, task);
    return scheduler.run();
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
