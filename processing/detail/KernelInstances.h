#pragma once
// Lists of every combination of the kernel sample types (-1, -2, -3), for explicit
// instantiation and for the factories' tables. M is called once per combination, the last
// position varying fastest, each running -1, -2, -3.

#define ORVEX_KT_EACH2_(M, a) M(a, -1) M(a, -2) M(a, -3)
#define ORVEX_FOR_EACH_KERNEL_TYPE2(M) ORVEX_KT_EACH2_(M, -1) ORVEX_KT_EACH2_(M, -2) ORVEX_KT_EACH2_(M, -3)

#define ORVEX_KT_EACH3C_(M, a, b) M(a, b, -1) M(a, b, -2) M(a, b, -3)
#define ORVEX_KT_EACH3B_(M, a) ORVEX_KT_EACH3C_(M, a, -1) ORVEX_KT_EACH3C_(M, a, -2) ORVEX_KT_EACH3C_(M, a, -3)
#define ORVEX_FOR_EACH_KERNEL_TYPE3(M) ORVEX_KT_EACH3B_(M, -1) ORVEX_KT_EACH3B_(M, -2) ORVEX_KT_EACH3B_(M, -3)

#define ORVEX_KT_EACH4D_(M, a, b, c) M(a, b, c, -1) M(a, b, c, -2) M(a, b, c, -3)
#define ORVEX_KT_EACH4C_(M, a, b) ORVEX_KT_EACH4D_(M, a, b, -1) ORVEX_KT_EACH4D_(M, a, b, -2) ORVEX_KT_EACH4D_(M, a, b, -3)
#define ORVEX_KT_EACH4B_(M, a) ORVEX_KT_EACH4C_(M, a, -1) ORVEX_KT_EACH4C_(M, a, -2) ORVEX_KT_EACH4C_(M, a, -3)
#define ORVEX_FOR_EACH_KERNEL_TYPE4(M) ORVEX_KT_EACH4B_(M, -1) ORVEX_KT_EACH4B_(M, -2) ORVEX_KT_EACH4B_(M, -3)

// Index of a type code in those lists: -1 → 0, -2 → 1, -3 → 2; -1 (not a kernel type) otherwise.
constexpr int kernelTypeIndex(int code)
{
    return (code <= -1 && code >= -3) ? -code - 1 : -1;
}
