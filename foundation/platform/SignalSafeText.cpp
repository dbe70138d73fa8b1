/*
 * Builds text in a fixed buffer and writes it to a descriptor without allocating, using no stdio
 * or locale functions. The number methods collect their digits in a local array and pass them to
 * add, which alone checks the space left.
 */
#include "foundation/platform/detail/SignalSafeText.h"

#include <cerrno>

#include <unistd.h>

namespace Orvex {
namespace Platform {
namespace Detail {

std::size_t safeLength(const char* text)
{
    std::size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

SignalSafeText& SignalSafeText::add(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        // One byte stays reserved for the terminating zero, so a capacity of 4 holds 3 characters.
        // Longer text is cut and the overflow remembered.
        if (size_ + 1 >= capacity_) {
            overflow_ = true;
            break;
        }
        buffer_[size_++] = text[i];
    }
    terminate();
    return *this;
}

SignalSafeText& SignalSafeText::add(const char* text)
{
    return add(text, safeLength(text));
}

SignalSafeText& SignalSafeText::addDecimal(std::int64_t value)
{
    char digits[24];
    int n = 0;
    // the magnitude as unsigned, so the smallest value has one too
    std::uint64_t magnitude = value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
    // Digits come out lowest first, so 42 is stored as "24" and then added backwards. Running the
    // body before the test makes 0 print as "0".
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        add("-", 1);
    while (n > 0)
        add(&digits[--n], 1);
    return *this;
}

SignalSafeText& SignalSafeText::addHex(std::uint64_t value, bool prefix)
{
    static const char hex[] = "0123456789ABCDEF";
    char digits[16];
    int n = 0;
    do {
        digits[n++] = hex[value & 0xF];
        value >>= 4;
    } while (value);
    if (prefix)
        add("0x", 2);
    while (n > 0)
        add(&digits[--n], 1);
    return *this;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            // Interrupted before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        // write may take only part of the data; the loop goes on with the rest.
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

void writeText(int fd, const char* text)
{
    // Restores errno so that code interrupted by a signal handler does not see it changed.
    const int saved = errno;
    writeAll(fd, text, safeLength(text));
    errno = saved;
}

} // namespace Detail
} // namespace Platform
} // namespace Orvex
