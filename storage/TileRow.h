#pragma once
// The nodes of a DataChannel's tile table, a tree copied along one path per write.
//
// From the root: levels of four over the bands (kBandRows tile rows each), a band node of
// kBandRows rows, then levels of four over the tile columns down to leaves of kPageTiles
// entries. Copying a channel shares its root (one count), so a version of a document costs the
// nodes on the paths to the tiles it wrote, a few hundred bytes each, not the size of its table.
// A fresh table shares equal subtrees (a new channel holds one node per level).
//
// Shared nodes (refs > 1) are never written: a writer first makes each node on its path private
// (makePrivate, a copy that adds one reference per member). The nodes over bands are made
// private with every lock of the channel held exclusively, a band node and what lies below it
// with its band's lock; so readers holding any one lock of their own channel never see a node
// change under them.
//
// RowLock is the per-band reader/writer lock: two bytes (up to 32767 readers), spinning briefly
// and then yielding, as its holders only read or exchange table entries. Not recursive.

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
    void unlock() noexcept { state_.fetch_and(uint16_t(~kWriter), std::memory_order_release); }
    void lock_shared() noexcept;
    bool try_lock_shared() noexcept;
    void unlock_shared() noexcept { state_.fetch_sub(1, std::memory_order_release); }

private:
    static constexpr uint16_t kWriter = 0x8000u;
    std::atomic<uint16_t> state_{0};
};

// A band lock on a cache line of its own: the workers on different bands of one channel would
// otherwise all change the one line that holds every lock of the channel.
struct alignas(64) RowLockLine
{
    RowLock lock;
};

class TileNodeRef;

class TileNode
{
public:
    // A node of `count` null members (tiles for a leaf, nodes otherwise), referenced once.
    static TileNode* create(int count, bool leaf);
    // A private copy (one more reference per member), referenced once.
    TileNode* clone() const;

    void addRef(int32_t n = 1) noexcept { refs_.fetch_add(n, std::memory_order_relaxed); }
    // Drops a reference; the last one releases the members and frees the node.
    void release() noexcept;
    int32_t refs() const noexcept { return refs_.load(std::memory_order_acquire); }

    int count() const noexcept { return count_; }
    bool leaf() const noexcept { return leaf_ != 0; }
    TileRef* entries() noexcept { return reinterpret_cast<TileRef*>(this + 1); }
    const TileRef* entries() const noexcept { return reinterpret_cast<const TileRef*>(this + 1); }
    inline TileNodeRef* children() noexcept;
    inline const TileNodeRef* children() const noexcept;
    // Heap bytes of a node of `count` members (for the table's accounting).
    static size_t bytesFor(int count) noexcept;

private:
    TileNode() = default;
    ~TileNode() = default;
    static void* allocate(int count);
    static void deallocate(void* node, int count) noexcept;

    std::atomic<int32_t> refs_{1};
    uint16_t count_ = 0;
    uint8_t leaf_ = 0;
};

// Reference-holding pointer to a TileNode; not thread-safe itself.
class TileNodeRef
{
public:
    TileNodeRef() noexcept = default;
    explicit TileNodeRef(TileNode* adopted) noexcept : node_(adopted) {}
    TileNodeRef(const TileNodeRef& o) noexcept : node_(o.node_)
    {
        if (node_)
            node_->addRef();
    }
    TileNodeRef(TileNodeRef&& o) noexcept : node_(o.node_) { o.node_ = nullptr; }
    ~TileNodeRef()
    {
        if (node_)
            node_->release();
    }
    TileNodeRef& operator=(TileNodeRef o) noexcept
    {
        std::swap(node_, o.node_);
        return *this;
    }

    TileNode* get() const noexcept { return node_; }
    TileNode* operator->() const noexcept { return node_; }
    explicit operator bool() const noexcept { return node_ != nullptr; }
    // Takes over a reference that the caller already counted.
    static TileNodeRef adopt(TileNode* n) noexcept { return TileNodeRef(n); }

    // The node made private to this reference (copied when others share it). Inline: every write
    // pin walks four of these, nearly always already private.
    TileNode* makePrivate()
    {
        return node_->refs() == 1 ? node_ : makePrivateCopy();
    }

private:
    TileNode* makePrivateCopy();

    TileNode* node_ = nullptr;
};

static_assert(sizeof(TileNodeRef) == sizeof(TileRef), "node members are one pointer each");

inline TileNodeRef* TileNode::children() noexcept
{
    return reinterpret_cast<TileNodeRef*>(this + 1);
}

inline const TileNodeRef* TileNode::children() const noexcept
{
    return reinterpret_cast<const TileNodeRef*>(this + 1);
}

// Tile rows per band (a band is the unit of locking), fan-out of the levels over bands and over
// columns, entries per leaf, and the locks of a channel (band b uses lock b % kLockStripes).
constexpr int kBandRows = 4;
constexpr int kNodeBits = 2;
constexpr int kNodeFanout = 1 << kNodeBits;
constexpr int kPageTiles = kNodeFanout;
constexpr int kLockStripes = 8;

} // namespace DataStorage
} // namespace Orvex
