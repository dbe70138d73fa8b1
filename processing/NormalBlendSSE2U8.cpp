// The normal blend's SSE2 members with an 8-bit destination.

#include "processing/detail/NormalBlendLanes.h"

#include "storage/ChannelType.h"

ORVEX_NORMAL_BLEND_SSE2_MEMBERS(ChannelU8)
