#pragma once
// The host filter module's end of the message pad: creates the pad and its semaphores, shakes
// hands with the freshly started plug-in process, sends every master message and waits for the
// answer while watching that the child still runs, flags a fatal host-side error, stops the slave
// and removes the pad. Data streams cut byte strings larger than one message into numbered
// blocks. One per loaded module, used only from the thread of the current selector call.

#include "bridge/rpc/RpcMsgPad.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace boost {
namespace interprocess {
class named_semaphore;
}
}  // namespace boost

namespace Orvex {
namespace RPC {

class MappedFile;
class SimpleMsgBase;

class RpcMasterBroker
{
public:
    static RpcMasterBroker& instance();
    ~RpcMasterBroker();

    bool initBroker();
    bool connectToChild(int entryPointIndex = 0);
    bool send_message(int id, const void* payload = nullptr, unsigned size = 0);
    bool send_message(int id, const SimpleMsgBase& payload);
    void notify_master_error();
    void disconnectFromChild();
    void doneBroker();

    bool send_data_block(const void* buffer, size_t size);
    bool send_data_block(const void* buffer, size_t rowsize, size_t rows, size_t rowbytes);
    bool receive_data_block(void* buffer, size_t size);
    bool receive_data_block(void* buffer, size_t rowsize, size_t rows, size_t rowbytes);

    // Null (with a log line) without a mapping.
    RpcMsgPad* pad() const;
    bool hasPad() const { return bool(m_file); }
    int message_code() const { return pad()->message_code(); }
    uint32_t get_msg_size() const { return pad()->get_msg_size(); }
    // Waits up to ms for the master's turn.
    bool master_wait(unsigned ms);
    // How many messages were handed to the slave so far: a request served without one is
    // still in the pad.
    uint64_t messagesPosted() const { return m_posted; }

private:
    RpcMasterBroker() = default;
    void giveSlaveTurn();
    bool tryMasterTurn();
    void grantMasterTurn();

    std::unique_ptr<MappedFile> m_file;
    std::unique_ptr<boost::interprocess::named_semaphore> m_master;
    std::unique_ptr<boost::interprocess::named_semaphore> m_slave;
    std::string m_name;  // the pad's name while this process holds names to remove
    pid_t m_namesOwner = 0;
    uint64_t m_posted = 0;
};

}  // namespace RPC
}  // namespace Orvex
