#include "restore/engines/core/detail/CoresAtHand.h"

#include "foundation/CpuRelax.h"
#include "foundation/JobsPool.h"
#include "foundation/platform/ThreadSupport.h"
#include "restore/engines/core/detail/CoreShare.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

namespace Orvex {
namespace DataStorage {

namespace {

std::atomic<double> g_assumed{-1.0};

struct Kept
{
    std::mutex lock;
    double cores = 0.0;
    std::chrono::steady_clock::time_point at{};
    bool known = false;
};

Kept& kept()
{
    static Kept k;
    return k;
}

} // namespace

double CoresAtHand::cores(std::chrono::nanoseconds cpu, std::chrono::nanoseconds wall)
{
    if (wall.count() <= 0 || cpu.count() < 0)
        return 0.0;
    return double(cpu.count()) / double(wall.count());
}

void CoresAtHand::assume(double cores)
{
    g_assumed.store(cores, std::memory_order_relaxed);
}

double CoresAtHand::measure()
{
    const double assumed = g_assumed.load(std::memory_order_relaxed);
    if (assumed >= 0.0)
        return assumed;
    Kept& k = kept();
    std::lock_guard<std::mutex> hold(k.lock);
    const auto now = std::chrono::steady_clock::now();
    if (!k.known || now - k.at >= kKept) {
        // A probe can fall on a moment the pool's threads lose their cores; a crowd keeps them off.
        k.cores = probe();
        if (!worthSpreading(k.cores))
            k.cores = std::max(k.cores, probe());
        k.at = std::chrono::steady_clock::now();
        k.known = true;
    }
    return k.cores;
}

bool CoresAtHand::crowded()
{
    if (parallelChunkLimit < 2 || JobsPool::runsInline())
        return false;
    // With a core free the pool gets cores of its own: only a full machine is worth the probe.
    if (g_assumed.load(std::memory_order_relaxed) < 0.0 && !machineFull(runnableTasks(), Platform::processorCount()))
        return false;
    return !worthSpreading(measure());
}

int CoresAtHand::runnableTasks()
{
    // The fourth field: tasks runnable now, a slash, tasks in all.
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char* at = text;
    for (int field = 0; field < 3 && at; ++field) {
        at = std::strchr(at, ' ');
        at = at ? at + 1 : nullptr;
    }
    if (!at || !std::isdigit(static_cast<unsigned char>(*at)))
        return -1;
    return int(std::strtol(at, nullptr, 10));
}

// Each chunk spins to the same end and adds the CPU time its thread got meanwhile; one begun after
// the end (its worker woke late or had no core) adds nothing, as the core it lacked. The sum over
// the span, not the time the last chunk took to end, tells the cores.
double CoresAtHand::probe()
{
    const unsigned threads = unsigned(std::clamp(parallelChunkLimit, 1, JobsPool::kMaxThreads));
    if (threads < 2)
        return 1.0;
    std::atomic<std::int64_t> spun{0};
    try {
        JobsPool::instance(); // started first: starting the workers is no part of the span
        const auto until = std::chrono::steady_clock::now() + kProbe;
        JobsPool::parallelFor(0, threads, [until, &spun](unsigned, unsigned) {
            const std::chrono::nanoseconds from = CoreShare::threadCpuTime();
            unsigned round = 0;
            while (++round % 64 != 0 || std::chrono::steady_clock::now() < until)
                cpuRelax();
            if (round > 64)
                spun.fetch_add((CoreShare::threadCpuTime() - from).count(), std::memory_order_relaxed);
        }, 1, threads);
    } catch (const std::system_error&) {
        return 1.0; // no pool: the work runs in turn anyway
    }
    return cores(std::chrono::nanoseconds(spun.load()), kProbe);
}

} // namespace DataStorage
} // namespace Orvex
