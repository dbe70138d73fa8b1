#include "simd/SimdLevel.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define ORVEX_HAS_CPUID 1
#endif

namespace Orvex::DataStorage {

namespace {

std::atomic<int> levelOverride{-1};
std::atomic<int> probeCount{0};

// x87, CMOV, MMX, FXSR, SSE, SSE2: the SSE2 kernels assume the whole set.
constexpr uint32_t kRequiredEdxBits =
    (1u << 0) | (1u << 15) | (1u << 23) | (1u << 24) | (1u << 25) | (1u << 26);

constexpr uint32_t kOsxsaveEcxBit = 1u << 27;

int probeThisProcessor()
{
    probeCount.fetch_add(1, std::memory_order_relaxed);
    return simdLevelFromCpuid(&cpuidLeaf);
}

} // namespace

CpuidRegisters cpuidLeaf(uint32_t leaf, uint32_t subleaf)
{
    CpuidRegisters r;
#ifdef ORVEX_HAS_CPUID
    // __get_cpuid_count checks the leaf against the highest one of its range and leaves the
    // registers alone when it is not reported.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(leaf, subleaf, &a, &b, &c, &d)) {
        r.eax = a;
        r.ebx = b;
        r.ecx = c;
        r.edx = d;
    }
#else
    (void)leaf;
    (void)subleaf;
#endif
    return r;
}

uint64_t xgetbv(uint32_t index)
{
#ifdef ORVEX_HAS_CPUID
    if ((cpuidLeaf(1).ecx & kOsxsaveEcxBit) == 0)
        return 0;
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
    return (uint64_t(hi) << 32) | lo;
#else
    (void)index;
    return 0;
#endif
}

int simdLevelFromCpuid(CpuidQuery query)
{
    if (query == nullptr)
        return 0;
    if (query(0, 0).eax == 0)
        return 0;
    // Later extensions (SSE3 … AVX-512) and the OS's register-state support don't matter: no
    // kernel asks for more than SSE2.
    return (query(1, 0).edx & kRequiredEdxBits) == kRequiredEdxBits ? 1 : 0;
}

int simdLevel()
{
    static const int probed = probeThisProcessor();
    const int cap = levelOverride.load(std::memory_order_relaxed);
    return (cap < 0 || cap > probed) ? probed : cap;
}

void setSimdLevelOverride(int level)
{
    levelOverride.store(level < 0 ? -1 : level, std::memory_order_relaxed);
}

namespace Detail {
int simdLevelProbeCount()
{
    return probeCount.load(std::memory_order_relaxed);
}
} // namespace Detail

} // namespace Orvex::DataStorage
