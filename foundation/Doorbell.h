#pragma once

#include "foundation/CpuRelax.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

// One thread's wait for work another thread ends: spun on for a bounded number of rounds, then
// slept on, since work still under way after the spin has most likely lost its core, which the
// spin would burn. The side that ends the work stores its end (seq_cst) and then rings; the
// sleeper says it waits (seq_cst) before its last look at the end: either it sees the end or
// the ringer sees it waiting, so no wake is lost. Ringing with nobody asleep costs one load.

namespace Orvex {

// Up to `rounds` pause rounds until done() holds, each counted in spun; whether it holds.
template<class Done>
bool spinUntil(Done done, int rounds, long& spun)
{
    for (int round = 0; round < rounds; ++round) {
        if (done())
            return true;
        cpuRelax();
        ++spun;
    }
    return done();
}

class Doorbell
{
public:
    // Sleeps until over() (a seq_cst look at the end) holds. One sleeper at a time.
    template<class Over>
    void sleepUntil(Over over)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_waiting.store(true, std::memory_order_seq_cst);
        while (!over())
            m_rung.wait(hold);
        m_waiting.store(false, std::memory_order_relaxed);
    }
    // After the end's seq_cst store.
    void ring()
    {
        if (!m_waiting.load(std::memory_order_seq_cst))
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        m_rung.notify_one();
    }

private:
    std::atomic<bool> m_waiting{false};
    std::mutex m_lock;
    std::condition_variable m_rung;
};

} // namespace Orvex
