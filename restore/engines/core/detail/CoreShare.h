#pragma once

#include <chrono>
#include <cstdint>

// The share of a core one thread got lately: its CPU time over the wall time, from samples the
// thread takes now and then. A thread that never sleeps gets a whole core on a machine with
// cores to spare; on one whose cores are busy with other programs it waits for a core between
// their turns. The sums halve once the wall time adds up to kWindow, so the share follows a
// change of load. Plain value of one thread.

namespace Orvex {
namespace DataStorage {

class CoreShare
{
public:
    static constexpr std::chrono::nanoseconds kWindow{100'000'000};

    // The calling thread's CPU time.
    static std::chrono::nanoseconds threadCpuTime();

    // Starts over from now.
    void start();
    // The time since the last sample (or start) goes into the sums.
    void sample();
    // The same with the times given (tests; sample() reads the clocks).
    void add(std::chrono::nanoseconds cpu, std::chrono::nanoseconds wall);
    // CPU time over wall time, at most 1; 1 while nothing is known.
    double share() const;
    // Every share() gives `share` from now on (tests that need one path); a negative value
    // goes back to the measure.
    static void assume(double share);

private:
    std::chrono::nanoseconds m_cpuAt{0};
    std::chrono::steady_clock::time_point m_wallAt;
    std::int64_t m_cpu = 0, m_wall = 0;
};

} // namespace DataStorage
} // namespace Orvex
