/*
 * Caches each libcpuinfo answer in a function-local static; a failed initialisation reads as no
 * support from then on.
 */
#include "foundation/CpuFeatures.h"

#include <cpuinfo.h>

namespace Orvex {

bool cpuHasAVX()
{
    static const bool avx = cpuinfo_initialize() && cpuinfo_has_x86_avx();
    return avx;
}

bool cpuHasAVX2()
{
    static const bool avx2 = cpuinfo_initialize() && cpuinfo_has_x86_avx2();
    return avx2;
}

} // namespace Orvex
