#pragma once

#include <cstddef>
#include <cstdint>

// Text building and writing that a signal handler may use: a fixed buffer on the caller's
// stack, no allocation, output through write(2) only.

namespace Orvex {
namespace Platform {
namespace Detail {

class SignalSafeText
{
public:
    SignalSafeText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) { terminate(); }

    SignalSafeText& add(const char* text);
    SignalSafeText& add(const char* text, std::size_t length);
    SignalSafeText& addDecimal(std::int64_t value);
    SignalSafeText& addHex(std::uint64_t value, bool prefix = true);

    const char* text() const { return buffer_; }
    std::size_t size() const { return size_; }
    // False when something did not fit (the text is then cut).
    bool complete() const { return !overflow_; }
    void clear()
    {
        size_ = 0;
        overflow_ = false;
        terminate();
    }

private:
    void terminate() { if (capacity_) buffer_[size_ < capacity_ ? size_ : capacity_ - 1] = 0; }

    char* buffer_;
    std::size_t capacity_;
    std::size_t size_ = 0;
    bool overflow_ = false;
};

std::size_t safeLength(const char* text);
// Writes all bytes, retrying on EINTR and short writes; false on any other failure.
bool writeAll(int fd, const void* data, std::size_t size);
void writeText(int fd, const char* text);

} // namespace Detail
} // namespace Platform
} // namespace Orvex
