/*
 * Builds a record that carries its own size in its first word, and fills it from the pad only if
 * that word agrees with the pad's.
 */
#include "bridge/rpc/SimpleMsgBase.h"

#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMsgPad.h"

#include <stdexcept>

namespace Orvex {
namespace RPC {

SimpleMsgBase::SimpleMsgBase(uint32_t size)
{
    ORVEX_RPC_ASSERT(size >= 4 && size <= Capacity);
    set<uint32_t>(0, size);
}

void SimpleMsgBase::load(const RpcMsgPad& pad)
{
    const uint32_t expected = size();
    uint32_t inBuffer;
    std::memcpy(&inBuffer, pad.data, sizeof inBuffer);
    const uint32_t total = pad.get_msg_size();
    // For an expected 24, a size word of 24 with total 30 is logged and 24 bytes are copied; total
    // 20 throws "small buffer"; a size word of 28 with total 28 throws "invalid size".
    if (expected != inBuffer || total != inBuffer) {
        log_message("SimpleMsgBase::load()  : expected %08X, size in buffer %08X, total %d\n", expected, inBuffer,
                    int(total));
        if (total < inBuffer)
            throw std::runtime_error("SimpleMsgBase::load failed -- small buffer");
    }
    if (inBuffer != expected)
        throw std::runtime_error("SimpleMsgBase::load failed -- invalid size");
    std::memcpy(m_bytes.data(), pad.data, expected);
}

}  // namespace RPC
}  // namespace Orvex
