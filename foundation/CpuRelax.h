#pragma once

// One round of a spin wait: tells the processor the thread is waiting, so the core's other
// hardware thread gets its units and leaving the loop costs no pipeline flush.

namespace Orvex {

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace Orvex
