#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Aborts the test program when `progress` stops moving for a minute: a deadlocked loop then
// fails the test instead of hanging it. Not a time limit: a slow machine keeps making progress.
class Watchdog
{
public:
    explicit Watchdog(const std::atomic<uint64_t>& progress) : m_progress(progress), m_thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        uint64_t seen = m_progress.load();
        auto lastMove = std::chrono::steady_clock::now();
        while (!m_done) {
            m_changed.wait_for(lock, std::chrono::milliseconds(200));
            const uint64_t now = m_progress.load();
            if (now != seen) {
                seen = now;
                lastMove = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - lastMove > std::chrono::seconds(60)) {
                std::fprintf(stderr, "no progress for 60 s: deadlock\n");
                std::abort();
            }
        }
    }

    const std::atomic<uint64_t>& m_progress;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_thread;
};

