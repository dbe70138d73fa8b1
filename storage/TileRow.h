#pragma once
// The two levels of a DataChannel's tile table: one TileRow per row of tiles (its entries), and
// per channel an array of references to its rows.
//
// Copying a channel shares its rows (one count per row), so a version of a document costs memory
// in proportion to the rows it wrote, not to its size. A shared row is never written: a writer
// first makes the row private to its channel (TileRowRef::makePrivate, a copy of the entries that
// adds one reference per tile), with the channel's lock of that row held exclusively. Because a
// row belongs to exactly one lock of each channel that holds it, readers that hold their own
// channel's row lock never see a shared row change.
//
// RowLock is the per-row reader/writer lock: four bytes, spinning briefly and then yielding, as
// its holders only read or exchange table entries. Not recursive; one thread never holds two row
// locks of one channel.

#include "storage/Tile.h"

#include <atomic>
#include <cstdint>

namespace Orvex {
namespace DataStorage {

class RowLock
{
public:
    RowLock() noexcept = default;
    RowLock(const RowLock&) = delete;
    RowLock& operator=(const RowLock&) = delete;

    void lock() noexcept;
    bool try_lock() noexcept;
    void unlock() noexcept { state_.fetch_and(~kWriter, std::memory_order_release); }
    void lock_shared() noexcept;
    bool try_lock_shared() noexcept;
    void unlock_shared() noexcept { state_.fetch_sub(1, std::memory_order_release); }

private:
    static constexpr uint32_t kWriter = 0x80000000u;
    std::atomic<uint32_t> state_{0};
};

class TileRow
{
public:
    // A row of `count` entries (null tiles), referenced once.
    static TileRow* create(int count);
    // A private copy of the entries (one more reference per tile), referenced once.
    TileRow* clone() const;

    void addRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; the last one releases the entries and frees the row.
    void release() noexcept;
    int32_t refs() const noexcept { return refs_.load(std::memory_order_acquire); }

    int count() const noexcept { return count_; }
    TileRef* entries() noexcept { return reinterpret_cast<TileRef*>(this + 1); }
    const TileRef* entries() const noexcept { return reinterpret_cast<const TileRef*>(this + 1); }

private:
    TileRow() = default;
    ~TileRow() = default;

    std::atomic<int32_t> refs_{1};
    int32_t count_ = 0;
};

// Reference-holding pointer to a TileRow; not thread-safe itself.
class TileRowRef
{
public:
    TileRowRef() noexcept = default;
    explicit TileRowRef(TileRow* adopted) noexcept : row_(adopted) {}
    TileRowRef(const TileRowRef& o) noexcept : row_(o.row_)
    {
        if (row_)
            row_->addRef();
    }
    TileRowRef(TileRowRef&& o) noexcept : row_(o.row_) { o.row_ = nullptr; }
    ~TileRowRef()
    {
        if (row_)
            row_->release();
    }
    TileRowRef& operator=(TileRowRef o) noexcept
    {
        std::swap(row_, o.row_);
        return *this;
    }

    TileRow* get() const noexcept { return row_; }
    TileRow* operator->() const noexcept { return row_; }
    explicit operator bool() const noexcept { return row_ != nullptr; }

    // The row made private to this reference (copied when others share it); its entries.
    TileRef* makePrivate();

private:
    TileRow* row_ = nullptr;
};

} // namespace DataStorage
} // namespace Orvex
