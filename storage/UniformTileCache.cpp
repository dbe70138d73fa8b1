#include "storage/UniformTileCache.h"

#include "storage/ElementFill.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace Orvex {
namespace DataStorage {

namespace {

TileRef makeUniformTile(int elementSize, const void* value)
{
    TileRef t = Tile::create(elementSize);
    t->lock(Tile::WritePin);
    fillElementsRun(t->data(), value, elementSize, 4096);
    t->setState(Tile::Uniform);
    t->unlock(Tile::WritePin);
    return t;
}

template <typename Key>
Key fixedKey(const void* value)
{
    Key k = 0;
    if (value)
        std::memcpy(&k, value, sizeof(Key));
    return k;
}

std::string byteKey(const void* value, int elementSize)
{
    return value ? std::string(static_cast<const char*>(value), size_t(elementSize))
                 : std::string(size_t(elementSize), '\0');
}

// The lookup and insertion protocol shared by the five stores. Slots are TileRefs found by key;
// the byte table and the maps differ only in how a slot is found or created.
template <typename Container>
struct Store
{
    mutable std::shared_mutex lock;
    Container slots;
    // Set by release(): nothing is kept any more (under the exclusive lock).
    bool closed = false;

    template <typename Key>
    void uniformTile(TileRef& ref, const Key& key, int elementSize, const void* value)
    {
        findOrInsert(
            ref, key,
            [&](TileRef& slot) {
                slot = makeUniformTile(elementSize, value);
                ref = slot;
            },
            [&] { ref = makeUniformTile(elementSize, value); });
    }

    template <typename Key>
    void canonicalize(TileRef& ref, const Key& key)
    {
        findOrInsert(ref, key, [&](TileRef& slot) { slot = ref; }, [] {});
    }

    // ref becomes the stored tile of key; a key not stored yet gets a new slot, which fill(slot)
    // sets under the exclusive lock. The shared lock serves the common case of a hit. Once the
    // store is closed, unkept() serves a miss without storing anything.
    template <typename Key, typename Fill, typename Unkept>
    void findOrInsert(TileRef& ref, const Key& key, Fill&& fill, Unkept&& unkept)
    {
        {
            std::shared_lock<std::shared_mutex> shared(lock);
            if (const TileRef* found = find(key)) {
                ref = *found;
                return;
            }
        }
        std::unique_lock<std::shared_mutex> exclusive(lock);
        if (const TileRef* found = find(key)) {
            ref = *found;
            return;
        }
        if (closed) {
            unkept();
            return;
        }
        TileRef& slot = insert(key);
        fill(slot);
        // After the slot holds it: a reader that sees the tile frozen sees the cache's reference.
        slot->freeze();
    }

    template <typename Key>
    const TileRef* find(const Key& key) const
    {
        if constexpr (std::is_same_v<Container, TileRef[256]>) {
            return slots[key] ? &slots[key] : nullptr;
        } else {
            auto it = slots.find(key);
            return it == slots.end() ? nullptr : &it->second;
        }
    }

    template <typename Key>
    TileRef& insert(const Key& key)
    {
        if constexpr (std::is_same_v<Container, TileRef[256]>)
            return slots[key];
        else
            return slots[key];
    }

    // Empties the store under its lock; the references are dropped after it, in the order of
    // the slots (each tile thawed first, see release()).
    void release() noexcept
    {
        Container taken{};
        {
            std::unique_lock<std::shared_mutex> exclusive(lock);
            closed = true;
            if constexpr (std::is_same_v<Container, TileRef[256]>) {
                for (int i = 0; i < 256; ++i)
                    taken[i].swap(slots[i]);
            } else {
                taken.swap(slots);
            }
        }
        for (auto& slot : taken) {
            TileRef& r = slotRef(slot);
            if (r) {
                r->thaw();
                r.reset();
            }
        }
    }

    static TileRef& slotRef(TileRef& r) noexcept { return r; }
    template <typename Pair> static TileRef& slotRef(Pair& p) noexcept { return p.second; }

    size_t count() const
    {
        std::shared_lock<std::shared_mutex> shared(lock);
        if constexpr (std::is_same_v<Container, TileRef[256]>) {
            size_t n = 0;
            for (const TileRef& r : slots)
                n += r ? 1 : 0;
            return n;
        } else {
            return slots.size();
        }
    }
};

} // namespace

struct UniformTileCache::Stores
{
    Store<TileRef[256]> table;
    Store<std::unordered_map<uint16_t, TileRef>> map16;
    Store<std::unordered_map<uint32_t, TileRef>> map32;
    Store<std::unordered_map<uint64_t, TileRef>> map64;
    Store<std::unordered_map<std::string, TileRef>> bytes;
};

UniformTileCache::UniformTileCache() : s_(new Stores) {}

UniformTileCache::~UniformTileCache() = default;

UniformTileCache& UniformTileCache::instance()
{
    // The stores let their tiles go at exit, but the object itself stays: a thread or a later
    // exit-time destructor that still asks for a tile gets one (kept by nobody but the caller).
    struct AtExit
    {
        UniformTileCache* cache = new UniformTileCache;
        ~AtExit() { cache->releaseTiles(); }
    };
    static AtExit atExit;
    return *atExit.cache;
}

void UniformTileCache::releaseTiles() noexcept
{
    s_->bytes.release();
    s_->map64.release();
    s_->map32.release();
    s_->map16.release();
    s_->table.release();
}

void UniformTileCache::uniformTile(TileRef& ref, int elementSize, const void* value)
{
    switch (elementSize) {
    case 1: s_->table.uniformTile(ref, fixedKey<uint8_t>(value), 1, value); break;
    case 2: s_->map16.uniformTile(ref, fixedKey<uint16_t>(value), 2, value); break;
    case 4: s_->map32.uniformTile(ref, fixedKey<uint32_t>(value), 4, value); break;
    case 8: s_->map64.uniformTile(ref, fixedKey<uint64_t>(value), 8, value); break;
    default: s_->bytes.uniformTile(ref, byteKey(value, elementSize), elementSize, value); break;
    }
}

void UniformTileCache::canonicalize(TileRef& ref, int elementSize)
{
    uint8_t buf[256];
    ref->value(buf);
    switch (elementSize) {
    case 1: s_->table.canonicalize(ref, fixedKey<uint8_t>(buf)); break;
    case 2: s_->map16.canonicalize(ref, fixedKey<uint16_t>(buf)); break;
    case 4: s_->map32.canonicalize(ref, fixedKey<uint32_t>(buf)); break;
    case 8: s_->map64.canonicalize(ref, fixedKey<uint64_t>(buf)); break;
    default: s_->bytes.canonicalize(ref, byteKey(buf, elementSize)); break;
    }
}

size_t UniformTileCache::cachedTileCount(int elementSize) const
{
    switch (elementSize) {
    case 1: return s_->table.count();
    case 2: return s_->map16.count();
    case 4: return s_->map32.count();
    case 8: return s_->map64.count();
    default: {
        std::shared_lock<std::shared_mutex> shared(s_->bytes.lock);
        size_t n = 0;
        for (const auto& kv : s_->bytes.slots)
            n += kv.first.size() == size_t(elementSize) ? 1 : 0;
        return n;
    }
    }
}

} // namespace DataStorage
} // namespace Orvex
