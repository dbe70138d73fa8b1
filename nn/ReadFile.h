#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace Orvex {
namespace NN {

// The whole content of a file, read through a read-only mapping. An empty path, a missing or
// unreadable file, one that is no regular file (a FIFO, a device, a folder) and an empty one (which cannot be mapped) give nothing and log one level-4 line
// "Failed to load \"path\": reason"; nothing is thrown.
// A file longer than maxSize fails the same way before anything is allocated.
std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path,
                                                   std::uint64_t maxSize = UINT64_MAX);

} // namespace NN
} // namespace Orvex
