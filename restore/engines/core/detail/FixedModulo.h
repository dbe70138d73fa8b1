#pragma once

#include <cstdint>

// a % d for a divisor fixed over many uses, without a division: the 64-bit fraction of a / d
// times d, exact for every 32-bit a and every d above 0. The random search's draws divided
// twice a centre, most of a search deep in a hole, where nearly every centre misses.

namespace Orvex {
namespace DataStorage {

struct FixedModulo
{
    std::uint64_t m = 0; // 2^64 / d rounded up (0 for d = 1)
    std::uint32_t d = 1;

    explicit FixedModulo(std::uint32_t divisor = 1) : m(~std::uint64_t(0) / divisor + 1), d(divisor) {}
    std::uint32_t of(std::uint32_t a) const
    {
        return std::uint32_t((static_cast<unsigned __int128>(m * a) * d) >> 64);
    }
};

} // namespace DataStorage
} // namespace Orvex
