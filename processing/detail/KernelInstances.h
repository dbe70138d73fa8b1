#pragma once
// Lists of every combination of the kernel sample types (ChannelU8, ChannelU16, ChannelF32), for
// explicit instantiation and for the factories' tables. M is called once per combination, the
// last position varying fastest, each running ChannelU8, ChannelU16, ChannelF32. Expand them
// inside namespace Orvex::DataStorage.

#include "storage/ChannelType.h"

#define ORVEX_KT_EACH2_(M, a) M(a, ChannelU8) M(a, ChannelU16) M(a, ChannelF32)
#define ORVEX_FOR_EACH_KERNEL_TYPE2(M)                                                                                \
    ORVEX_KT_EACH2_(M, ChannelU8) ORVEX_KT_EACH2_(M, ChannelU16) ORVEX_KT_EACH2_(M, ChannelF32)

#define ORVEX_KT_EACH3C_(M, a, b) M(a, b, ChannelU8) M(a, b, ChannelU16) M(a, b, ChannelF32)
#define ORVEX_KT_EACH3B_(M, a)                                                                                        \
    ORVEX_KT_EACH3C_(M, a, ChannelU8) ORVEX_KT_EACH3C_(M, a, ChannelU16) ORVEX_KT_EACH3C_(M, a, ChannelF32)
#define ORVEX_FOR_EACH_KERNEL_TYPE3(M)                                                                                \
    ORVEX_KT_EACH3B_(M, ChannelU8) ORVEX_KT_EACH3B_(M, ChannelU16) ORVEX_KT_EACH3B_(M, ChannelF32)

#define ORVEX_KT_EACH4D_(M, a, b, c) M(a, b, c, ChannelU8) M(a, b, c, ChannelU16) M(a, b, c, ChannelF32)
#define ORVEX_KT_EACH4C_(M, a, b)                                                                                     \
    ORVEX_KT_EACH4D_(M, a, b, ChannelU8) ORVEX_KT_EACH4D_(M, a, b, ChannelU16) ORVEX_KT_EACH4D_(M, a, b, ChannelF32)
#define ORVEX_KT_EACH4B_(M, a)                                                                                        \
    ORVEX_KT_EACH4C_(M, a, ChannelU8) ORVEX_KT_EACH4C_(M, a, ChannelU16) ORVEX_KT_EACH4C_(M, a, ChannelF32)
#define ORVEX_FOR_EACH_KERNEL_TYPE4(M)                                                                                \
    ORVEX_KT_EACH4B_(M, ChannelU8) ORVEX_KT_EACH4B_(M, ChannelU16) ORVEX_KT_EACH4B_(M, ChannelF32)

namespace Orvex::DataStorage {

// Index of a type in those lists: ChannelU8 → 0, ChannelU16 → 1, ChannelF32 → 2; -1 for any other
// code (not a kernel type).
constexpr int kernelTypeIndex(int code)
{
    return code == ChannelU8 ? 0 : code == ChannelU16 ? 1 : code == ChannelF32 ? 2 : -1;
}

} // namespace Orvex::DataStorage
