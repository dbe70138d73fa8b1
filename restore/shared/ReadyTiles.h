#pragma once

#include "foundation/JobsPool.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace Orvex {
namespace DataStorage {

// Runs `tiles` tiles on up to `threads` of the job pool's threads, each once the tiles it reads
// are done. waiting[t] counts the inputs of tile t still to run, `ready` holds the tiles with
// none; run(t) runs tile t and forReaders(t, free) calls free(s) for every tile s that reads t.
// The thread that finishes the last input of a tile goes on with it, and one freed besides goes
// to a queue that the other threads take from. A thread holds a tile only while it runs it, so
// one the system puts aside on a loaded machine holds up only the tiles that read its own.
template <typename Run, typename ForReaders>
void runTilesWhenReady(int tiles, int threads, std::atomic<int>* waiting, std::deque<int> ready, Run&& run,
                       ForReaders&& forReaders)
{
    std::mutex mutex;
    std::atomic<int> queued{int(ready.size())};
    std::atomic<int> left{tiles};
    JobsPool::parallelFor(0, unsigned(std::max(1, std::min(threads, parallelChunkLimit))), [&](unsigned, unsigned) {
        int t = -1;
        while (left.load(std::memory_order_acquire) > 0) {
            if (t < 0) {
                if (queued.load(std::memory_order_acquire) > 0) {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (!ready.empty()) {
                        t = ready.front();
                        ready.pop_front();
                        queued.fetch_sub(1, std::memory_order_relaxed);
                    }
                }
                if (t < 0) {
                    std::this_thread::yield();
                    continue;
                }
            }
            run(t);
            int next = -1;
            forReaders(t, [&](int s) {
                if (waiting[s].fetch_sub(1, std::memory_order_acq_rel) != 1)
                    return;
                if (next < 0) {
                    next = s;
                    return;
                }
                std::lock_guard<std::mutex> lock(mutex);
                ready.push_back(s);
                queued.fetch_add(1, std::memory_order_release);
            });
            left.fetch_sub(1, std::memory_order_acq_rel);
            t = next;
        }
    });
}

} // namespace DataStorage
} // namespace Orvex
