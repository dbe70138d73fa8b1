#pragma once
// The processor capability level that picks between a kernel's SSE2 form and its portable form.
//
// Level 0: only portable code may run. Level 1: SSE2 code may run. No other value is produced.
// The probe runs once per process (thread-safe); afterwards simdLevel() is one guard check and
// two loads, cheap enough for every kernel call.

#include <cstdint>

namespace Orvex::DataStorage {

struct CpuidRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// CPUID for (leaf, subleaf). All zeros when the processor does not report that leaf, or on a
// processor without CPUID.
CpuidRegisters cpuidLeaf(uint32_t leaf, uint32_t subleaf = 0);

// The extended control register `index` (0 is XCR0, the state the OS saves). Returns 0 when the
// OS has not enabled XSAVE, where the instruction itself would fault.
uint64_t xgetbv(uint32_t index);

// The level a processor answering `query` gets. Pure; lets tests play other processors.
using CpuidQuery = CpuidRegisters (*)(uint32_t leaf, uint32_t subleaf);
int simdLevelFromCpuid(CpuidQuery query);

// The cached level of this processor, lowered by the override below when one is set.
int simdLevel();

// Test and benchmark seam: caps simdLevel() at `level` (0 forces every portable path); a negative
// value removes the cap. The cap never raises the level above what the processor has. Takes
// effect for calls that start after it; not meant to change while kernels run.
void setSimdLevelOverride(int level);

namespace Detail {
// How often this process ran the probe (1 after the first simdLevel() call).
int simdLevelProbeCount();
} // namespace Detail

} // namespace Orvex::DataStorage
