#pragma once
// The levels of a DataChannel's tile table: per channel an array of bands (kBandRows tile rows
// each), a band holds its rows' pages, a page (TileRow) up to kPageTiles entries of one row.
//
// Copying a channel shares its bands (one count per band), so a version of a document costs
// memory in proportion to the pages it wrote, not to its size. Shared bands and pages are never
// written: a writer first makes the band, then the page private to its channel (makePrivate, a
// copy that adds one reference per member), with the channel's lock of that band held
// exclusively. A band and its pages belong to exactly one lock of each channel that holds them,
// so readers holding their own channel's lock never see a shared band or page change.
//
// RowLock is the per-band reader/writer lock: four bytes, spinning briefly and then yielding, as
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

constexpr int kBandRows = 8;
constexpr int kPageTiles = 32;

// The pages of up to kBandRows tile rows, row by row.
class TileBand
{
public:
    static TileBand* create(int count);
    TileBand* clone() const;
    void addRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept;
    int32_t refs() const noexcept { return refs_.load(std::memory_order_acquire); }
    int count() const noexcept { return count_; }
    TileRowRef* pages() noexcept { return reinterpret_cast<TileRowRef*>(this + 1); }
    const TileRowRef* pages() const noexcept { return reinterpret_cast<const TileRowRef*>(this + 1); }

private:
    TileBand() = default;
    ~TileBand() = default;

    std::atomic<int32_t> refs_{1};
    int32_t count_ = 0;
};

class TileBandRef
{
public:
    TileBandRef() noexcept = default;
    explicit TileBandRef(TileBand* adopted) noexcept : band_(adopted) {}
    TileBandRef(const TileBandRef& o) noexcept : band_(o.band_)
    {
        if (band_)
            band_->addRef();
    }
    TileBandRef(TileBandRef&& o) noexcept : band_(o.band_) { o.band_ = nullptr; }
    ~TileBandRef()
    {
        if (band_)
            band_->release();
    }
    TileBandRef& operator=(TileBandRef o) noexcept
    {
        std::swap(band_, o.band_);
        return *this;
    }
    TileBand* get() const noexcept { return band_; }
    TileBand* operator->() const noexcept { return band_; }
    // The band made private to this reference (copied when others share it).
    TileBand* makePrivate();

private:
    TileBand* band_ = nullptr;
};

} // namespace DataStorage
} // namespace Orvex
