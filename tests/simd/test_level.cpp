/*
 * Tests how the SIMD level is derived from CPUID, cached and capped. Made-up processors go through
 * simdLevelFromCpuid by way of gFake and fakeQuery, which pins the rule without depending on the
 * machine; the real processor is then compared with what cpuinfo reports. The last two tests work
 * on state held for the whole process: the number of probes and the override. That is why the
 * first-call race runs in a child process and the override is set back to -1 at the end.
 */
#include "simd/SimdLevel.h"

#include <cpuinfo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// A processor played from two answers: leaf 0 and leaf 1.
struct FakeCpu {
    uint32_t maxLeaf;
    uint32_t leaf1Ecx;
    uint32_t leaf1Edx;
    int expectedLevel;
    const char* what;
};

// The query is a plain function pointer with no context argument, so the processor being played is
// passed through this global. Set it before fakeQuery runs, which reads it unchecked.
const FakeCpu* gFake = nullptr;

CpuidRegisters fakeQuery(uint32_t leaf, uint32_t)
{
    CpuidRegisters r;
    if (leaf == 0) {
        r.eax = gFake->maxLeaf;
    } else if (leaf == 1 && gFake->maxLeaf >= 1) {
        r.ecx = gFake->leaf1Ecx;
        r.edx = gFake->leaf1Edx;
    } else if (leaf == 7 && gFake->maxLeaf >= 7) {
        r.ebx = 0xFFFFFFFFu;  // every extension of leaf 7 (AVX2, AVX-512 …)
    }
    return r;
}

constexpr uint32_t bit(int n) { return 1u << n; }
// The six edx bits that level 1 needs together. The table below clears them one at a time, and
// each gap must bring the level down to 0.
constexpr uint32_t kSse2Set = bit(0) | bit(15) | bit(23) | bit(24) | bit(25) | bit(26);
constexpr uint32_t kAvxEcx = bit(0) | bit(9) | bit(19) | bit(20) | bit(23) | bit(27) | bit(28);

const FakeCpu kFakeCpus[] = {
    {0, 0, kSse2Set, 0, "highest leaf 0, even with the bits of leaf 1 set"},
    {1, 0, kSse2Set, 1, "plain SSE2 processor"},
    {1, 0, kSse2Set & ~bit(26), 0, "SSE without SSE2"},
    {1, 0, kSse2Set & ~bit(25), 0, "no SSE"},
    {1, 0, kSse2Set & ~bit(24), 0, "no FXSR"},
    {1, 0, kSse2Set & ~bit(23), 0, "no MMX"},
    {1, 0, kSse2Set & ~bit(15), 0, "no CMOV"},
    {1, 0, kSse2Set & ~bit(0), 0, "no x87"},
    {1, 0, 0xFFFFFFFFu & ~bit(26), 0, "all other edx bits, no SSE2"},
    {13, kAvxEcx, kSse2Set, 1, "AVX, SSE4.2, OSXSAVE and leaf-7 extensions"},
    {13, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, "every bit set"},
};

} // namespace

TEST(SimdLevelProbe, LevelFromProcessorFeatureBits)
{
    for (const FakeCpu& cpu : kFakeCpus) {
        gFake = &cpu;
        EXPECT_EQ(simdLevelFromCpuid(&fakeQuery), cpu.expectedLevel) << cpu.what;
    }
    EXPECT_EQ(simdLevelFromCpuid(nullptr), 0);
}

TEST(SimdLevelProbe, AgreesWithCpuinfo)
{
    // cpuinfo must be initialised before its cpuinfo_has_x86_ functions are asked.
    ASSERT_TRUE(cpuinfo_initialize());
    const CpuidRegisters leaf1 = cpuidLeaf(1);
    EXPECT_GE(cpuidLeaf(0).eax, 1u);
    EXPECT_EQ((leaf1.edx >> 15) & 1, cpuinfo_has_x86_cmov() ? 1u : 0u);
    EXPECT_EQ((leaf1.edx >> 23) & 1, cpuinfo_has_x86_mmx() ? 1u : 0u);
    EXPECT_EQ((leaf1.edx >> 24) & 1, cpuinfo_has_x86_fxsave() ? 1u : 0u);
    EXPECT_EQ((leaf1.edx >> 25) & 1, cpuinfo_has_x86_sse() ? 1u : 0u);
    EXPECT_EQ((leaf1.edx >> 26) & 1, cpuinfo_has_x86_sse2() ? 1u : 0u);
    EXPECT_EQ((leaf1.ecx >> 0) & 1, cpuinfo_has_x86_sse3() ? 1u : 0u);
    EXPECT_EQ((leaf1.ecx >> 20) & 1, cpuinfo_has_x86_sse4_2() ? 1u : 0u);

    const bool sse2 = cpuinfo_has_x86_sse2() && cpuinfo_has_x86_sse() && cpuinfo_has_x86_mmx() &&
                      cpuinfo_has_x86_cmov() && cpuinfo_has_x86_fxsave();
    EXPECT_EQ(simdLevel(), sse2 ? 1 : 0);

    // AVX is usable when the processor has it and the OS saves the SSE and AVX state.
    const bool osxsave = (leaf1.ecx >> 27) & 1;
    // Mask 6 selects the SSE and AVX state bits, and both must be set. The && skips the register
    // read when OSXSAVE is off.
    const bool avxState = osxsave && (xgetbv(0) & 6u) == 6u;
    EXPECT_EQ(((leaf1.ecx >> 28) & 1) && avxState, cpuinfo_has_x86_avx());
    if (!osxsave) {
        EXPECT_EQ(xgetbv(0), 0u);
    }
    EXPECT_EQ(cpuidLeaf(0x7FFFFFFFu).eax, 0u) << "an unreported leaf reads as zeros";
}

TEST(SimdLevelProbe, ConcurrentFirstCallsProbeOnce)
{
    // A fresh process, so the first call really happens on the worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports by exit code: 3 when a probe ran before the threads started, 2 when levels
    // differ or leave 0..1, 1 when the probe count is not one, 0 for success.
    EXPECT_EXIT(
        {
            if (Detail::simdLevelProbeCount() != 0)
                std::_Exit(3);
            constexpr int kThreads = 16;
            std::atomic<int> ready{0};
            std::vector<int> levels(kThreads, -1);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&, i] {
                    ready.fetch_add(1);
                    // Spins until all 16 threads have arrived, so that their first calls overlap;
                    // started one by one, the first thread could finish its probe before the next
                    // one exists.
                    while (ready.load() < kThreads) {
                    }
                    levels[i] = simdLevel();
                });
            for (auto& t : threads)
                t.join();
            for (int level : levels)
                if (level != levels[0] || level < 0 || level > 1)
                    std::_Exit(2);
            std::_Exit(Detail::simdLevelProbeCount() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SimdLevelProbe, OverrideCapsButNeverRaises)
{
    const int probed = simdLevel();
    setSimdLevelOverride(0);
    EXPECT_EQ(simdLevel(), 0);
    // A cap above the probed level changes nothing, and -1 lifts the cap.
    setSimdLevelOverride(7);
    EXPECT_EQ(simdLevel(), probed);
    setSimdLevelOverride(-1);
    EXPECT_EQ(simdLevel(), probed);
    EXPECT_EQ(Detail::simdLevelProbeCount(), 1);
}
