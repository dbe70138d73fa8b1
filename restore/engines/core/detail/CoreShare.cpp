/*
 * Works out a thread's share of a core from differences between clock readings. start() chooses
 * the clocks and takes the baseline, sample() passes the span since the last reading to add(), and
 * share() divides the two decaying sums. The readings are those of the calling thread, so start()
 * and sample() belong on the same one. An assumed share applies to every instance in the process.
 */
#include "restore/engines/core/detail/CoreShare.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>

namespace Orvex {
namespace DataStorage {

namespace {
// Negative means nothing is assumed. Relaxed order is enough, as no other data is published with
// this value.
std::atomic<double> g_assumed{-1.0};
} // namespace

void CoreShare::assume(double share)
{
    g_assumed.store(share, std::memory_order_relaxed);
}

std::chrono::nanoseconds CoreShare::threadCpuTime()
{
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

bool CoreShare::schedulerTimes(std::chrono::nanoseconds& onCore, std::chrono::nanoseconds& waited)
{
    // Three numbers: ns on a core, ns runnable on a queue, time slices.
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Three 64-bit numbers of up to 20 digits with their separators fit, and the read leaves a
    // byte for the terminator.
    char text[96];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    char* end = nullptr;
    const unsigned long long run = std::strtoull(text, &end, 10);
    if (end == text)
        return false;
    char* after = nullptr;
    const unsigned long long wait = std::strtoull(end, &after, 10);
    if (after == end)
        return false;
    onCore = std::chrono::nanoseconds(static_cast<std::int64_t>(run));
    waited = std::chrono::nanoseconds(static_cast<std::int64_t>(wait));
    return true;
}

bool CoreShare::readClocks(std::chrono::nanoseconds& cpu, std::chrono::nanoseconds& wall) const
{
    if (m_scheduler) {
        std::chrono::nanoseconds waited{0};
        if (!schedulerTimes(cpu, waited))
            return false;
        // Sleep enters neither figure: 30 ms on a core, 10 ms waiting and 60 ms asleep give a wall
        // of 40 ms and a share of 0.75, where the wall clock would give 0.3.
        wall = cpu + waited;
        return true;
    }
    cpu = threadCpuTime();
    wall = std::chrono::steady_clock::now().time_since_epoch();
    return true;
}

void CoreShare::start()
{
    m_cpu = m_wall = 0;
    std::chrono::nanoseconds cpu{0}, waited{0};
    // The choice holds until the next start(), so later samples use the same kind of clock as the
    // baseline.
    m_scheduler = schedulerTimes(cpu, waited);
    readClocks(m_cpuAt, m_wallAt);
}

void CoreShare::sample()
{
    std::chrono::nanoseconds cpu{0}, wall{0};
    // A sample the account could not give is left out: the next one covers its span.
    if (!readClocks(cpu, wall))
        return;
    add(cpu - m_cpuAt, wall - m_wallAt);
    m_cpuAt = cpu;
    m_wallAt = wall;
}

void CoreShare::add(std::chrono::nanoseconds cpu, std::chrono::nanoseconds wall)
{
    if (cpu.count() < 0 || wall.count() <= 0)
        return;
    // The two clocks tick in different grains: a span may show more CPU time than wall time.
    m_cpu += std::min(cpu.count(), wall.count());
    m_wall += wall.count();
    // Halving both sums keeps their ratio while newer spans gain weight. One long span may need
    // several rounds: 90 of 250 ms becomes 45 of 125, then 22.5 of 62.5, still 0.36.
    while (m_wall >= kWindow.count()) {
        m_cpu /= 2;
        m_wall /= 2;
    }
}

double CoreShare::share() const
{
    const double assumed = g_assumed.load(std::memory_order_relaxed);
    if (assumed >= 0.0)
        return assumed;
    return m_wall > 0 ? double(m_cpu) / double(m_wall) : 1.0;
}

} // namespace DataStorage
} // namespace Orvex
