#pragma once

#include <chrono>
#include <cstdint>

// The share of a core one thread got lately, while it wanted one: its time on a core over that
// time and the time it waited, runnable, for a core, from samples the thread takes now and then.
// On a machine with cores to spare it gets one at once; on one whose cores are busy with other
// programs it waits between their turns. The scheduler's own account tells the wait apart from
// the time the thread slept; where the system keeps none, the CPU time over the wall time stands
// in (a thread that sleeps then seems to wait). The sums halve once the time wanted adds up to
// kWindow, so the share follows a change of load. Plain value of one thread.

namespace Orvex {
namespace DataStorage {

class CoreShare
{
public:
    static constexpr std::chrono::nanoseconds kWindow{100'000'000};

    // The calling thread's CPU time.
    static std::chrono::nanoseconds threadCpuTime();
    // The calling thread's time on a core and time runnable without one, as the scheduler counts
    // them; false where it keeps no such account.
    static bool schedulerTimes(std::chrono::nanoseconds& onCore, std::chrono::nanoseconds& waited);

    // Starts over from now.
    void start();
    // The time since the last sample (or start) goes into the sums.
    void sample();
    // The same with the times given (tests; sample() reads the clocks): time on a core, and that
    // time with the time waited for one.
    void add(std::chrono::nanoseconds cpu, std::chrono::nanoseconds wall);
    // Time on a core over the time wanted, at most 1; 1 while nothing is known.
    double share() const;
    // Every share() gives `share` from now on (tests that need one path); a negative value
    // goes back to the measure.
    static void assume(double share);

private:
    // The clocks now: the scheduler's account when it keeps one, else the CPU clock and the wall
    // clock; false when the account could not be read.
    bool readClocks(std::chrono::nanoseconds& cpu, std::chrono::nanoseconds& wall) const;

    bool m_scheduler = false;
    std::chrono::nanoseconds m_cpuAt{0}, m_wallAt{0};
    std::int64_t m_cpu = 0, m_wall = 0;
};

} // namespace DataStorage
} // namespace Orvex
