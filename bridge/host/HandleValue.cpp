/*
 * Tests whether a handle value survives a round trip through 32 bits, and only logs when it does
 * not.
 */
#include "bridge/host/HandleValue.h"

#include "bridge/rpc/RpcLog.h"

namespace Orvex {
namespace Thunk {

int64_t passHandle(int64_t value)
{
    // 0x80000000 is logged, because its low half extends to a negative number; 0x7FFFFFFF is not.
    if (value != int64_t(int32_t(value)))
        RPC::log_always("rpc2h, handle %08X:%08X - data loss\n", unsigned(uint64_t(value) >> 32),
                        unsigned(uint64_t(value) & 0xFFFFFFFFu));
    return value;
}

}  // namespace Thunk
}  // namespace Orvex
