#include "restore/shared/RunBufferPool.h"

#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

// Every block starts with its capacity, so a reused block that is larger than the request that
// took it goes back with its own size. 16 bytes keep the data as aligned as operator new does.
constexpr std::size_t kHeader = 16;
// Small requests gain nothing from keeping: the allocator reuses them well on its own.
constexpr std::size_t kSmallest = std::size_t(64) << 10;
constexpr std::size_t kMostBlocks = 32;

struct Kept
{
    std::vector<unsigned char*> blocks;
    std::size_t bytes = 0;
    ~Kept()
    {
        for (unsigned char* b : blocks)
            ::operator delete(b);
    }
};

Kept& kept()
{
    thread_local Kept k;
    return k;
}

std::size_t capacityOf(const unsigned char* block) { return *reinterpret_cast<const std::size_t*>(block); }

} // namespace

void* RunBufferPool::take(std::size_t bytes)
{
    if (bytes >= kSmallest) {
        Kept& k = kept();
        // The smallest kept block that fits and is not more than twice too large.
        std::size_t best = k.blocks.size();
        for (std::size_t i = 0; i < k.blocks.size(); ++i) {
            const std::size_t c = capacityOf(k.blocks[i]);
            if (c >= bytes && c / 2 <= bytes && (best == k.blocks.size() || c < capacityOf(k.blocks[best])))
                best = i;
        }
        if (best < k.blocks.size()) {
            unsigned char* b = k.blocks[best];
            k.bytes -= capacityOf(b);
            k.blocks.erase(k.blocks.begin() + std::ptrdiff_t(best));
            return b + kHeader;
        }
    }
    if (bytes > std::size_t(-1) - kHeader)
        throw std::bad_alloc();
    unsigned char* b = static_cast<unsigned char*>(::operator new(bytes + kHeader));
    *reinterpret_cast<std::size_t*>(b) = bytes;
    return b + kHeader;
}

void RunBufferPool::release(void* data, std::size_t) noexcept
{
    if (!data)
        return;
    unsigned char* b = static_cast<unsigned char*>(data) - kHeader;
    const std::size_t c = capacityOf(b);
    Kept& k = kept();
    if (c >= kSmallest && c <= kKeptBytes) {
        // Make room by dropping the oldest blocks.
        while (!k.blocks.empty() && (k.bytes + c > kKeptBytes || k.blocks.size() >= kMostBlocks)) {
            k.bytes -= capacityOf(k.blocks.front());
            ::operator delete(k.blocks.front());
            k.blocks.erase(k.blocks.begin());
        }
        try {
            k.blocks.push_back(b);
            k.bytes += c;
            return;
        } catch (...) {
        }
    }
    ::operator delete(b);
}

std::size_t RunBufferPool::keptBytes() noexcept
{
    return kept().bytes;
}

} // namespace DataStorage
} // namespace Orvex
