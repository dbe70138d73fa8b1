#pragma once
// The message pad: the one block of shared memory through which the host filter module (master)
// and the plug-in process (slave) talk. Exactly one message lies in it at any time; a side writes
// the code, the payload and its size, gives the other side its turn and waits for its own. Turns
// go through two named semaphores, or, when broken_system_ is 1, through the two counters here.
// Header words are written by atomic exchange (full barriers); readers load them plainly once
// they have their turn.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvex {
namespace RPC {

constexpr int RpcDataVersion = 5;
constexpr int RpcByteOrderMark = 1234;

struct RpcMsgPad
{
    static constexpr uint32_t MaxDataSize = 0x400000;
    static constexpr uint64_t MaxDataStreamSize = 0x40000000;

    int32_t version;
    int32_t max_data_size;
    uint32_t master_pid;
    int32_t bo_mark_;
    int32_t flag_master;
    int32_t flag_slave;
    int32_t message_code_;
    uint32_t msg_size;
    int32_t msg_block;
    int32_t host_error;
    uint8_t broken_system_;
    uint8_t data[MaxDataSize];  // starts at an odd offset: copy payloads byte-wise
    uint8_t padding[3];

    void init(uint32_t masterPid);
    // Throws "Incompatible RpcDataVersion %d [expected:%d]".
    void check_version() const;

    int message_code() const { return message_code_; }
    uint32_t get_msg_size() const { return msg_size; }
    int get_msg_block() const { return msg_block; }
    int get_max_data_size() const { return max_data_size; }
    bool broken_system() const { return broken_system_ != 0; }
    bool needs_swap() const { return bo_mark_ != RpcByteOrderMark; }
    bool host_failed() const { return __atomic_load_n(&host_error, __ATOMIC_SEQ_CST) != 0; }
    int volatile_code() const { return __atomic_load_n(&message_code_, __ATOMIC_SEQ_CST); }

    void set_message_code(int code) { __atomic_exchange_n(&message_code_, code, __ATOMIC_SEQ_CST); }
    void set_msg_size(uint32_t size) { __atomic_exchange_n(&msg_size, size, __ATOMIC_SEQ_CST); }
    void set_msg_block(int block) { __atomic_exchange_n(&msg_block, block, __ATOMIC_SEQ_CST); }
    void set_host_error() { __atomic_exchange_n(&host_error, -1, __ATOMIC_SEQ_CST); }

    void post_flag_master();
    void post_flag_slave();
    bool try_flag_master();
    bool try_flag_slave();
    bool timed_flag_master(unsigned ms);
    bool timed_flag_slave(unsigned ms);
};

constexpr size_t RpcPadSize = 0x40002C;
static_assert(sizeof(RpcMsgPad) == RpcPadSize, "the pad's mapping size");
static_assert(offsetof(RpcMsgPad, message_code_) == 24 && offsetof(RpcMsgPad, host_error) == 36,
              "the pad's header words");
static_assert(offsetof(RpcMsgPad, broken_system_) == 40 && offsetof(RpcMsgPad, data) == 41, "the pad's data area");

// "ORVEX_RPC_%08X_%08X" (time in seconds cut to 32 bits, the master's process id), made once.
const std::string& sharedName();
// The name for a given time and process id.
std::string makeSharedName(uint64_t seconds, uint32_t pid);
// The pad's name without anything up to its last "/" and then its last "\".
std::string semaphoreStem(const std::string& padName);
// Removes the pad's name and its two semaphores' names. Open handles keep working: only a later
// open by name fails.
void removePadNames(const std::string& padName);
// Whether padName is of the form the bridge gives its pads: "ORVEX_RPC_..." without a folder part,
// so that its semaphores share its name. Only such names are removed by the plug-in side.
bool isBridgePadName(const std::string& padName);
// The folder named by ORVEX_RPC_DIR, TMPDIR, TEMPDIR, TMP or TEMP, else the C library's
// temporary folder; made once. POSIX semaphores keep no files there, but both sides agree on it.
const std::string& rpcWorkDir();

inline uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }

}  // namespace RPC
}  // namespace Orvex
