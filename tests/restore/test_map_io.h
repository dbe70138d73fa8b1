#pragma once

// Whole-channel reads and writes of 8-bit stroke maps for the restore tests.

#include "storage/DataChannel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace retouch_test {

inline std::vector<std::uint8_t> readMap(const Orvex::DataStorage::DataChannel& c)
{
    std::vector<std::uint8_t> v(std::size_t(c.width()) * c.height());
    if (!v.empty()) // an empty map has no data to hand out
        Orvex::DataStorage::getData(c, c.rect(), v.data(), unsigned(c.width()));
    return v;
}

inline void writeMap(Orvex::DataStorage::DataChannel& c, const std::vector<std::uint8_t>& v)
{
    Orvex::DataStorage::setData(c, c.rect(), v.data(), unsigned(c.width()));
}

} // namespace retouch_test
