#include "restore/engines/core/detail/CoreShare.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace Orvex {
namespace DataStorage {

namespace {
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

void CoreShare::start()
{
    m_cpu = m_wall = 0;
    m_cpuAt = threadCpuTime();
    m_wallAt = std::chrono::steady_clock::now();
}

void CoreShare::sample()
{
    const std::chrono::nanoseconds cpu = threadCpuTime();
    const auto wall = std::chrono::steady_clock::now();
    add(cpu - m_cpuAt, std::chrono::duration_cast<std::chrono::nanoseconds>(wall - m_wallAt));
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
