#pragma once
// One 64 x 64 tile of a DataChannel (DataChannel::Tile) and TileRef, the pointer that holds a
// reference to it.
//
// A tile has three independent counts: refs (TileRef holders: channel table entries, the
// uniform-tile cache, temporaries), readers and writers (cursor pins). A pinned tile outlives the
// table entry that referred to it, so a cursor keeps a valid block after its channel replaced the
// tile. The tile is deleted exactly once, by whichever thread drops the last of all three: the
// pins and whether any reference is left share one atomic word, so two threads dropping the last
// reference and the last pin at once cannot both (or neither) delete it, and a pin or unpin is a
// single atomic operation.
//
// Tile data carries no lock. A tile is written only while private (refs == 1) and through a
// writer pin, which its channel hands out under the tile row's exclusive lock; scans run under
// that row's lock too and skip tiles being written. Uniformity states change by atomic
// compare-and-swap so that a writer's NotUniform is never overwritten by a stale scan.
//
// A tile the uniform-tile cache adopts is frozen for good: the cache lets it go only at exit, and
// no writer pins it again (writers copy it). Readers of a frozen tile take no pin: the cache's
// reference holds it, and every worker pinning the one shared tile of a value would contend on
// its counts. At exit the cache thaws its tiles (readers pin them again) before letting go.

#include "foundation/RectT.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Orvex {
namespace DataStorage {

class TileRef;

class Tile
{
public:
    enum State : int32_t {
        NotUniform = 0,     // counts as not uniform until something marks it
        Uniform = 1,        // all 4096 elements equal; uniformValue cached for sizes <= 4
        Candidate = 2,      // may be uniform: the next query scans it
        BecameUniform = 3,  // result of checkUniform(): this call's scan found it uniform
    };
    enum PinMode : int { ReadPin = 0, WritePin = 1 };

    // Counts 0, state NotUniform, block allocated uninitialised. elementSize is 1 ... 255.
    // Tiles are made only by create(): the last holder returns the object's room to the pool.
    explicit Tile(int elementSize);
    ~Tile();
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    // A new tile holding one reference (the returned one).
    static TileRef create(int elementSize);
    // Number of tile objects alive in the process (diagnostics and leak tests).
    static long long liveCount() noexcept;

    // Pins: mode 1 a writer pin, any other mode a reader pin. unlock() may delete the tile.
    void lock(int mode) noexcept;
    void unlock(int mode) noexcept;
    // A reader pin unless the tile is frozen; true when one was taken. unpinRead() takes that
    // answer, so that a pin taken just before the tile froze is still dropped.
    bool pinRead() noexcept
    {
        if (frozen_.load(std::memory_order_acquire) == kFrozen)
            return false;
        lock(ReadPin);
        return true;
    }
    void unpinRead(bool pinned) noexcept
    {
        if (pinned)
            unlock(ReadPin);
    }

    // Adopted by the uniform-tile cache: never written or freed from now on (see above).
    void freeze() noexcept { frozen_.store(kFrozen, std::memory_order_release); }
    // Let go by the cache at exit: still never written in place, but readers pin it again, as it
    // lives only as long as its holders.
    void thaw() noexcept { frozen_.store(kThawed, std::memory_order_release); }
    bool isFrozen() const noexcept { return frozen_.load(std::memory_order_acquire) != kLive; }
    // Whether a writer may write the block without copying it first: private, or already written
    // in place by another cursor; never a frozen tile.
    bool writableInPlace() const noexcept { return !isFrozen() && (refs() == 1 || writers() > 0); }

    // Writes one element, the tile's uniform value, to out (element size bytes). Meaningful only
    // for a uniform tile; the state is not checked. The caller keeps the tile alive.
    void value(void* out) const noexcept;
    // Sets the state; a non-zero state with element size <= 4 also caches the first four bytes.
    void setState(int state) noexcept;
    int state() const noexcept { return state_.load(std::memory_order_acquire); }
    // NotUniform -> Candidate, unless something changed the state meanwhile (commit probes).
    bool markCandidate() noexcept;

    // The state, or BecameUniform when this call's scan turned a Candidate into Uniform. A tile
    // with a writer pin is not scanned (NotUniform is returned, the state kept).
    int checkUniform() noexcept;
    // Without a pin (the caller holds one): true when Uniform or a Candidate whose scan succeeds;
    // a failed scan leaves the state Candidate.
    bool scanUniform(int elementSize) noexcept;
    // Whether every element of r (channel coordinates, inside this tile) is equal; true at once
    // for a Uniform tile. The state is not changed.
    bool isRectUniform(int elementSize, const IRect& r) const noexcept;
    // Cheap probe: the first and last max(64 / size, 3) elements equal element 4096 - k.
    bool probeUniform(int elementSize) const noexcept;

    int32_t refs() const noexcept { return refs_.load(std::memory_order_acquire); }
    uint32_t readers() const noexcept { return uint32_t(pins() & kReaderMask); }
    int32_t writers() const noexcept { return int32_t((pins() >> kWriterShift) & kWriterMask); }
    // Changes with every writer pin: lets a scanner tell that nobody started writing since.
    uint32_t writeEpoch() const noexcept { return uint32_t(pins() >> kEpochShift); }
    uint32_t uniformValue() const noexcept { return uniformValue_.load(std::memory_order_acquire); }

    int elementSize() const noexcept { return elementSize_; }
    size_t byteSize() const noexcept { return size_t(elementSize_) * 4096; }
    uint8_t* data() noexcept { return data_; }
    const uint8_t* data() const noexcept { return data_; }

    // Reference counting for TileRef. addRef must only be called while another reference or a
    // pin keeps the tile alive (a tile whose refs reached 0 is never referenced again).
    void addRef(int32_t n = 1) noexcept { refs_.fetch_add(n, std::memory_order_relaxed); }
    void releaseRef() noexcept { releaseRefs(1); }
    // Drops n references at once (n > 0).
    void releaseRefs(int32_t n) noexcept;

private:
    // The pin word: readers in bits 0-23, writers in 24-39, bit 40 set while refs has not yet
    // dropped to 0, and the write epoch above (wrapping). The tile lives while bits 0-40 are not
    // all clear.
    static constexpr int kWriterShift = 24;
    static constexpr int kEpochShift = 41;
    static constexpr uint64_t kReaderMask = (uint64_t(1) << kWriterShift) - 1;
    static constexpr uint64_t kWriterMask = 0xffff;
    static constexpr uint64_t kReferenced = uint64_t(1) << 40;
    static constexpr uint64_t kLifeMask = (uint64_t(1) << kEpochShift) - 1;
    static constexpr uint64_t kReadPin = 1;
    static constexpr uint64_t kWritePin = (uint64_t(1) << kWriterShift) + (uint64_t(1) << kEpochShift);

    uint64_t pins() const noexcept { return pins_.load(std::memory_order_acquire); }
    // Takes `part` off the pin word; the thread that clears its last life bit deletes the tile.
    void drop(uint64_t part) noexcept;
    void cacheUniformValue() noexcept;

    // What readers look at and the pin counts, on one cache line: a frozen tile takes no pins, so
    // for it this line is only read.
    uint8_t* data_;
    std::atomic<int32_t> state_{NotUniform};
    std::atomic<uint32_t> uniformValue_{0};
    std::atomic<uint64_t> pins_{kReferenced};
    uint8_t elementSize_;
    static constexpr uint8_t kLive = 0, kFrozen = 1, kThawed = 2;
    std::atomic<uint8_t> frozen_{kLive};
    // The references, which every copy of a table entry changes, on a line of their own: the
    // shared tile of a common value is referred to from everywhere.
    alignas(64) std::atomic<int32_t> refs_{0};
};

// Reference-holding pointer to a Tile (or null). Copy adds a reference; release drops it and
// deletes the tile when nothing else refers to or pins it. Assignment adds the new reference
// before dropping the old one, so self-assignment is safe. swap() changes no count. Not
// thread-safe itself; distinct TileRefs to one tile may live on different threads.
class TileRef
{
public:
    TileRef() noexcept = default;
    explicit TileRef(Tile* t) noexcept : t_(t)
    {
        if (t_)
            t_->addRef();
    }
    TileRef(const TileRef& o) noexcept : TileRef(o.t_) {}
    TileRef(TileRef&& o) noexcept : t_(o.t_) { o.t_ = nullptr; }
    ~TileRef()
    {
        if (t_)
            t_->releaseRef();
    }

    TileRef& operator=(const TileRef& o) noexcept
    {
        if (o.t_)
            o.t_->addRef();
        Tile* old = t_;
        t_ = o.t_;
        if (old)
            old->releaseRef();
        return *this;
    }
    TileRef& operator=(TileRef&& o) noexcept
    {
        if (this != &o) {
            Tile* old = t_;
            t_ = o.t_;
            o.t_ = nullptr;
            if (old)
                old->releaseRef();
        }
        return *this;
    }

    // Takes over a reference that the caller already counted.
    static TileRef adopt(Tile* t) noexcept
    {
        TileRef r;
        r.t_ = t;
        return r;
    }
    // Gives up the reference without dropping it; the caller now owns it.
    Tile* detach() noexcept
    {
        Tile* t = t_;
        t_ = nullptr;
        return t;
    }

    void reset() noexcept
    {
        Tile* old = t_;
        t_ = nullptr;
        if (old)
            old->releaseRef();
    }
    void swap(TileRef& o) noexcept { std::swap(t_, o.t_); }

    Tile* get() const noexcept { return t_; }
    Tile* operator->() const noexcept { return t_; }
    Tile& operator*() const noexcept { return *t_; }
    explicit operator bool() const noexcept { return t_ != nullptr; }
    bool operator==(const TileRef& o) const noexcept { return t_ == o.t_; }
    bool operator!=(const TileRef& o) const noexcept { return t_ != o.t_; }

private:
    Tile* t_ = nullptr;
};

} // namespace DataStorage
} // namespace Orvex
