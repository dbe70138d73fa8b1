#pragma once

// Processor count and per-thread name and priority, for worker pools.

namespace Orvex {
namespace Platform {

// Number of processors the system has online (at least 1).
int processorCount();

enum class ThreadPriority
{
    Normal,       // the process's own nice value
    BelowNormal,  // nice + 3
    Lowest,       // nice + 6
    Idle,         // SCHED_IDLE
};

// Names the calling thread (cut to the 15 bytes Linux keeps). False when the system refused.
bool setCurrentThreadName(const char* name);
// Sets the calling thread's priority relative to the process. False when the system refused.
bool setCurrentThreadPriority(ThreadPriority priority);

} // namespace Platform
} // namespace Orvex
