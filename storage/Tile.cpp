#include "storage/Tile.h"

#include "storage/TileBlockPool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Orvex {
namespace DataStorage {

namespace {

// The live count in stripes, one per thread (modulo kLiveStripes), each on its own cache line:
// one counter that every worker changes with every tile it makes or frees is a point of
// contention. Only the sum means anything (a tile may be freed on another thread).
constexpr unsigned kLiveStripes = 16;
struct alignas(64) LiveStripe
{
    std::atomic<long long> n{0};
};
LiveStripe gLiveTiles[kLiveStripes];
std::atomic<unsigned> gNextStripe{0};

std::atomic<long long>& liveStripe() noexcept
{
    thread_local const unsigned stripe = gNextStripe.fetch_add(1, std::memory_order_relaxed) % kLiveStripes;
    return gLiveTiles[stripe].n;
}

// All 4096 elements equal: each element equals its successor, i.e. the block equals itself
// shifted by one element.
bool blockIsUniform(const uint8_t* d, int es) noexcept
{
    return std::memcmp(d, d + es, size_t(es) * 4095) == 0;
}

// Every element of a row of n elements equals the first.
bool rowIsUniform(const uint8_t* row, int es, int n) noexcept
{
    return n <= 1 || std::memcmp(row, row + es, size_t(es) * size_t(n - 1)) == 0;
}

} // namespace

Tile::Tile(int elementSize)
    : data_(TileBlockPool::take(elementSize)),
      elementSize_(uint8_t(elementSize))
{
    liveStripe().fetch_add(1, std::memory_order_relaxed);
}

Tile::~Tile()
{
    TileBlockPool::give(data_, elementSize_);
    liveStripe().fetch_sub(1, std::memory_order_relaxed);
}

long long Tile::liveCount() noexcept
{
    long long n = 0;
    for (const LiveStripe& s : gLiveTiles)
        n += s.n.load(std::memory_order_relaxed);
    return n;
}

static_assert(sizeof(Tile) <= TileBlockPool::kHeaderBytes && alignof(Tile) <= 64);

TileRef Tile::create(int elementSize)
{
    void* room = TileBlockPool::takeHeader();
    Tile* t;
    try {
        t = new (room) Tile(elementSize);
    } catch (...) {
        TileBlockPool::giveHeader(room);
        throw;
    }
    t->refs_.store(1, std::memory_order_relaxed);
    return TileRef::adopt(t);
}

void Tile::lock(int mode) noexcept
{
    pins_.fetch_add(mode == WritePin ? kWritePin : kReadPin, std::memory_order_acq_rel);
}

void Tile::unlock(int mode) noexcept
{
    // The epoch stays: it counts writer pins ever taken.
    drop(mode == WritePin ? kWritePin - (uint64_t(1) << kEpochShift) : kReadPin);
}

void Tile::releaseRefs(int32_t n) noexcept
{
    if (refs_.fetch_sub(n, std::memory_order_acq_rel) == n)
        drop(kReferenced);
}

void Tile::drop(uint64_t part) noexcept
{
    if (((pins_.fetch_sub(part, std::memory_order_acq_rel) - part) & kLifeMask) == 0) {
        // Tiles live only in pooled rooms made by create().
        this->~Tile();
        TileBlockPool::giveHeader(this);
    }
}

void Tile::cacheUniformValue() noexcept
{
    if (elementSize_ <= 4) {
        uint32_t v;
        std::memcpy(&v, data_, 4);
        uniformValue_.store(v, std::memory_order_release);
    }
}

void Tile::value(void* out) const noexcept
{
    if (elementSize_ <= 4) {
        const uint32_t v = uniformValue_.load(std::memory_order_acquire);
        std::memcpy(out, &v, elementSize_);
    } else {
        std::memcpy(out, data_, elementSize_);
    }
}

void Tile::setState(int state) noexcept
{
    if (state != NotUniform)
        cacheUniformValue();
    state_.store(state, std::memory_order_release);
}

bool Tile::markCandidate() noexcept
{
    int32_t expected = NotUniform;
    return state_.compare_exchange_strong(expected, Candidate, std::memory_order_acq_rel);
}

int Tile::checkUniform() noexcept
{
    int32_t s = state_.load(std::memory_order_acquire);
    if (s != Candidate)
        return s;
    // A block being written is not scanned: its content is not settled, and the scan would race
    // with the writer. It stays a candidate for a later query.
    if (writers() > 0)
        return NotUniform;
    lock(ReadPin);
    s = state_.load(std::memory_order_acquire);
    if (s != Candidate) {
        unlock(ReadPin);
        return s;
    }
    int result;
    int32_t expected = Candidate;
    if (blockIsUniform(data_, elementSize_)) {
        cacheUniformValue();
        // A writer that pinned meanwhile has set NotUniform; its state wins over this scan.
        result = state_.compare_exchange_strong(expected, Uniform, std::memory_order_acq_rel)
                     ? int(BecameUniform) : int(expected);
    } else {
        state_.compare_exchange_strong(expected, NotUniform, std::memory_order_acq_rel);
        result = NotUniform;
    }
    unlock(ReadPin);
    return result;
}

bool Tile::scanUniform(int elementSize) noexcept
{
    int32_t s = state_.load(std::memory_order_acquire);
    if (s != Candidate)
        return s == Uniform;
    if (!blockIsUniform(data_, elementSize))
        return false;
    cacheUniformValue();
    int32_t expected = Candidate;
    return state_.compare_exchange_strong(expected, Uniform, std::memory_order_acq_rel) || expected == Uniform;
}

bool Tile::isRectUniform(int elementSize, const IRect& r) const noexcept
{
    if (state() == Uniform)
        return true;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return true;
    const size_t es = size_t(elementSize);
    const uint8_t* first = data_ + es * size_t((r.top & 63) * 64 + (r.left & 63));
    if (!rowIsUniform(first, elementSize, w))
        return false;
    const size_t rowBytes = es * size_t(w);
    for (int y = 1; y < h; ++y) {
        if (std::memcmp(first + es * 64 * size_t(y), first, rowBytes) != 0)
            return false;
    }
    return true;
}

bool Tile::probeUniform(int elementSize) const noexcept
{
    const int k = std::max(64 / elementSize, 3);
    const size_t es = size_t(elementSize);
    const uint8_t* ref = data_ + es * size_t(4096 - k);
    // The last k elements equal their first one, and the first k equal it too.
    if (!rowIsUniform(ref, elementSize, k))
        return false;
    for (int i = 0; i < k; ++i) {
        if (std::memcmp(data_ + es * size_t(i), ref, es) != 0)
            return false;
    }
    return true;
}

} // namespace DataStorage
} // namespace Orvex
