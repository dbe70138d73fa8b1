// The normal blend's SSE2 members with a 16-bit destination.

#include "processing/detail/NormalBlendLanes.h"

#include "storage/ChannelType.h"

ORVEX_NORMAL_BLEND_SSE2_MEMBERS(ChannelU16)
