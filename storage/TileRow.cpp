#include "storage/TileRow.h"

#include <cstdlib>
#include <new>
#include <algorithm>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvex {
namespace DataStorage {

namespace {

// A few pause rounds, then the time slice goes to others (the holder may be descheduled).
template <class Try>
void spinUntil(Try attempt)
{
    for (int round = 0; !attempt(); ++round) {
        if (round < 64) {
#if defined(__SSE2__)
            _mm_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
}

// Runs of one tile (a fresh row's zero tile, typically) take one counted change; the scattered
// tile objects are fetched ahead.
constexpr int kAhead = 16;

} // namespace

bool RowLock::try_lock() noexcept
{
    uint32_t expected = 0;
    return state_.compare_exchange_strong(expected, kWriter, std::memory_order_acquire, std::memory_order_relaxed);
}

void RowLock::lock() noexcept
{
    spinUntil([&] { return state_.load(std::memory_order_relaxed) == 0 && try_lock(); });
}

bool RowLock::try_lock_shared() noexcept
{
    uint32_t s = state_.load(std::memory_order_relaxed);
    while (!(s & kWriter))
        if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    return false;
}

void RowLock::lock_shared() noexcept
{
    spinUntil([&] { return try_lock_shared(); });
}

TileRow* TileRow::create(int count)
{
    void* memory = std::malloc(sizeof(TileRow) + size_t(count > 0 ? count : 0) * sizeof(TileRef));
    if (!memory)
        throw std::bad_alloc();
    TileRow* row = new (memory) TileRow();
    row->count_ = count > 0 ? count : 0;
    TileRef* e = row->entries();
    for (int i = 0; i < row->count_; ++i)
        new (e + i) TileRef();
    return row;
}

TileRow* TileRow::clone() const
{
    TileRow* row = create(count_);
    const TileRef* from = entries();
    TileRef* to = row->entries();
    for (int i = 0; i < std::min(count_, kAhead); ++i)
        __builtin_prefetch(from[i].get(), 1);
    for (int i = 0; i < count_;) {
        if (i + kAhead < count_)
            __builtin_prefetch(from[i + kAhead].get(), 1);
        Tile* t = from[i].get();
        int j = i + 1;
        while (j < count_ && from[j].get() == t)
            ++j;
        if (t)
            t->addRef(j - i);
        for (int k = i; k < j; ++k)
            to[k] = TileRef::adopt(t);
        i = j;
    }
    return row;
}

void TileRow::release() noexcept
{
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    TileRef* e = entries();
    for (int i = 0; i < std::min(count_, kAhead); ++i)
        __builtin_prefetch(e[i].get(), 1);
    for (int i = 0; i < count_;) {
        if (i + kAhead < count_)
            __builtin_prefetch(e[i + kAhead].get(), 1);
        Tile* t = e[i].detach();
        int j = i + 1;
        while (j < count_ && e[j].get() == t)
            e[j++].detach();
        if (t)
            t->releaseRefs(j - i);
        i = j;
    }
    for (int i = 0; i < count_; ++i)
        e[i].~TileRef();
    this->~TileRow();
    std::free(this);
}

TileRef* TileRowRef::makePrivate()
{
    if (row_->refs() != 1) {
        TileRow* copy = row_->clone();
        row_->release();
        row_ = copy;
    }
    return row_->entries();
}

TileBand* TileBand::create(int count)
{
    void* memory = std::malloc(sizeof(TileBand) + size_t(count > 0 ? count : 0) * sizeof(TileRowRef));
    if (!memory)
        throw std::bad_alloc();
    TileBand* band = new (memory) TileBand();
    band->count_ = count > 0 ? count : 0;
    for (int i = 0; i < band->count_; ++i)
        new (band->pages() + i) TileRowRef();
    return band;
}

TileBand* TileBand::clone() const
{
    TileBand* band = create(count_);
    for (int i = 0; i < count_; ++i)
        band->pages()[i] = pages()[i];
    return band;
}

void TileBand::release() noexcept
{
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    for (int i = 0; i < count_; ++i)
        pages()[i].~TileRowRef();
    this->~TileBand();
    std::free(this);
}

TileBand* TileBandRef::makePrivate()
{
    if (band_->refs() != 1) {
        TileBand* copy = band_->clone();
        band_->release();
        band_ = copy;
    }
    return band_;
}

} // namespace DataStorage
} // namespace Orvex
