#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Orvex {
namespace RPC {

namespace {
void checkStreamSize(size_t size)
{
    if (size > RpcMsgPad::MaxDataStreamSize)
        throw std::runtime_error("RpcMasterBroker: data size > RpcMsgPad::MaxDataStreamSize");
}

size_t checkedRows(size_t rowsize, size_t rows, size_t rowbytes)
{
    const unsigned long long size2 = (unsigned long long)rowsize * rows;
    ORVEX_RPC_ASSERT(size2 < (size_t)std::numeric_limits<unsigned>::max());
    ORVEX_RPC_ASSERT(size2 >= rows && size2 >= rowsize);
    ORVEX_RPC_ASSERT(rowbytes >= rowsize);
    return size_t(size2);
}

// Whether the pad holds the block a stream expects. What the plug-in process sends is its own
// matter: a block out of step fails the stream with a box, and the caller's request with it;
// it never ends the host's process.
bool blockFits(int code, uint32_t block_size, int block, int block_number, size_t size, size_t total,
               unsigned pad_max)
{
    if (code != S2M_DataStream)
        show_error_box("receive_data_block: message %d in a data stream\n", code);
    else if (block != block_number)
        show_error_box("receive_data_block: block %d where %d was due\n", block, block_number);
    else if (block_size == 0)
        show_error_box("receive_data_block: a block of 0 bytes\n");
    else if (block_size > size)
        show_error_box("receive_data_block: expected %d bytes of %d, block_size %d\n", int(size), int(total),
                       int(block_size));
    else if (block_size > RpcMsgPad::MaxDataSize || block_size > pad_max)
        show_error_box("receive_data_block: a block of %u bytes, above the pad's %u\n", block_size, pad_max);
    else
        return true;
    return false;
}

// A host that keeps its rows bottom up passes a negative row step, which arrives here as its
// two's complement: walk the rows with the signed step, never by wrapping the pointer.
std::ptrdiff_t rowStep(size_t rowbytes)
{
    return static_cast<std::ptrdiff_t>(rowbytes);
}
}  // namespace

bool RpcMasterBroker::send_data_block(const void* buffer, size_t size)
{
    if (!buffer)
        return false;
    checkStreamSize(size);
    log_message("sending data stream (size:%d)\n", int(size));
    const auto* at = static_cast<const uint8_t*>(buffer);
    bool first_pass = true;
    for (int block = 0; size > 0; ++block) {
        ORVEX_RPC_ASSERT(first_pass || message_code() == S2M_ClearToSend);
        first_pass = false;
        const size_t n = std::min<size_t>(size, RpcMsgPad::MaxDataSize);
        pad()->set_msg_block(block);
        log_message("data stream : block # %d size %d\n", block, int(n));
        if (!send_message(M2S_DataStream, at, unsigned(n)))
            return false;
        at += n;
        size -= n;
    }
    return true;
}

bool RpcMasterBroker::receive_data_block(void* buffer, size_t size)
{
    if (size == 0 || !buffer)
        return false;
    checkStreamSize(size);
    log_message("receiving data stream (size:%d)\n", int(size));
    auto* at = static_cast<uint8_t*>(buffer);
    const size_t total = size;
    for (int block_number = 0;; ++block_number) {
        // The pad still holds the master's own message: the plug-in process ended before it
        // answered, and no block will come. That ends the request, not the host.
        if (message_code() < S2M_Inited) {
            log_message("receive_data_block: the plug-in process did not answer (message %d)\n", message_code());
            return false;
        }
        const uint32_t block_size = pad()->get_msg_size();
        if (!blockFits(message_code(), block_size, pad()->get_msg_block(), block_number, size, total,
                       unsigned(pad()->get_max_data_size())))
            return false;
        std::memcpy(at, pad()->data, block_size);
        if (block_size == size)
            return true;
        at += block_size;
        size -= block_size;
        if (!send_message(M2S_ClearToSend))
            return false;
    }
}

bool RpcMasterBroker::send_data_block(const void* buffer, size_t rowsize, size_t rows, size_t rowbytes)
{
    const size_t size2 = checkedRows(rowsize, rows, rowbytes);
    if (rowbytes == rowsize)
        return send_data_block(buffer, size2);
    std::vector<uint8_t> packed(size2);
    const auto* src = static_cast<const uint8_t*>(buffer);
    const std::ptrdiff_t step = rowStep(rowbytes);
    for (size_t r = 0; r < rows; ++r)
        std::memcpy(packed.data() + r * rowsize, src + std::ptrdiff_t(r) * step, rowsize);
    return send_data_block(packed.empty() ? nullptr : packed.data(), size2);
}

bool RpcMasterBroker::receive_data_block(void* buffer, size_t rowsize, size_t rows, size_t rowbytes)
{
    const size_t size2 = checkedRows(rowsize, rows, rowbytes);
    if (rowbytes == rowsize)
        return receive_data_block(buffer, size2);
    std::vector<uint8_t> packed(size2);
    if (!receive_data_block(packed.empty() ? nullptr : packed.data(), size2))
        return false;
    auto* dst = static_cast<uint8_t*>(buffer);
    const std::ptrdiff_t step = rowStep(rowbytes);
    for (size_t r = 0; r < rows; ++r)
        std::memcpy(dst + std::ptrdiff_t(r) * step, packed.data() + r * rowsize, rowsize);
    return true;
}

}  // namespace RPC
}  // namespace Orvex
