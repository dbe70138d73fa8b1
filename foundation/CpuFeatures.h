#pragma once

// Whether the processor and the system offer AVX and AVX2, for the kernels that pick a wider form
// than SSE2 at run time (each keeps its SSE2 and portable twins). Asked of libcpuinfo once.

namespace Orvex {

bool cpuHasAVX();
bool cpuHasAVX2();

} // namespace Orvex
