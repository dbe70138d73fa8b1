#pragma once
// A fixed-size payload: its first int32 holds its own size. Fields are read and written at the
// byte offsets the message lists, little-endian as the machine is; no allocation.

#include <array>
#include <cstdint>
#include <cstring>

namespace Orvex {
namespace RPC {

struct RpcMsgPad;

class SimpleMsgBase
{
public:
    static constexpr uint32_t Capacity = 600;  // the largest simple message, the selector record

    explicit SimpleMsgBase(uint32_t size);

    uint32_t size() const { return get<uint32_t>(0); }
    const uint8_t* bytes() const { return m_bytes.data(); }
    uint8_t* data() { return m_bytes.data(); }

    template <class T>
    T get(uint32_t offset) const
    {
        T v;
        std::memcpy(&v, m_bytes.data() + offset, sizeof v);
        return v;
    }
    template <class T>
    void set(uint32_t offset, T v)
    {
        std::memcpy(m_bytes.data() + offset, &v, sizeof v);
    }

    // Copies the pad's payload in; throws "SimpleMsgBase::load failed -- small buffer" or
    // "... -- invalid size". A total larger than the size word is accepted with a log line.
    void load(const RpcMsgPad& pad);

private:
    std::array<uint8_t, Capacity> m_bytes{};
};

}  // namespace RPC
}  // namespace Orvex
