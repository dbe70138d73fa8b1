#pragma once
// tBufferMgr: a caller-owned store handed to layer renders and transforms: named scratch objects
// (planes that keep their size between calls), named scratch blocks of the effect kernels, named
// blocks of 32-bit option values ("DirectXForm", "DPI", ...) and named shared caches of the layer
// renderers.
//
// The caller owns the manager and everything in it; a render or transform only borrows it for the
// call. Nothing is locked: one manager serves one thread at a time.

#include "foundation/RefCounted.h"
#include "foundation/RefPtr.h"
#include "foundation/SizeT.h"
#include "storage/ChannelId.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <type_traits>
#include <vector>

namespace Orvex::DataStorage {
class PixelPlane;
} // namespace Orvex::DataStorage

namespace Orvex::Document {

// Named blocks of 32-bit values handed to transforms ("DirectXForm").
using NamedOptions = std::map<QString, std::vector<int32_t>>;

// The named block, grown to at least `count` values (never shrunk); null for an absent name
// without `create`.
int32_t* GetOptionBlock(NamedOptions& options, const QString& name, int count, bool create);
// The first value of a block that exists (looked up without creating), else 0.
int32_t OptionValue(const NamedOptions* options, const QString& name);

// The scratch plane kept under the name plus the type's suffix ("_8bit", "_16bit", "_Float"): made
// when absent, resized to exactly the size (with exact, else grown to at least it), then left with
// exactly the channels of the mask. Its samples are whatever the last user left.
template <class P>
P& TypedScratchPlane(std::map<QString, typename P::ptr_t>& planes, const QString& name, int type,
                     const ISize& size, unsigned mask, bool exact)
{
    QString key = name;
    if (type == DataStorage::ChannelF32)
        key += QStringLiteral("_Float");
    else if (type == DataStorage::ChannelU16)
        key += QStringLiteral("_16bit");
    else if (type == DataStorage::ChannelU8)
        key += QStringLiteral("_8bit");
    typename P::ptr_t& slot = planes[key];
    if (!slot)
        slot = typename P::ptr_t(new P(mask, DataStorage::ChannelType(type), size));
    P& plane = *slot;
    const ISize have = plane.size();
    if (exact) {
        if (have != size)
            plane.resize(size, false);
    } else if (have.width < size.width || have.height < size.height) {
        plane.resize(ISize(std::max(have.width, size.width), std::max(have.height, size.height)), false);
    }
    for (DataStorage::ChannelId id = 1; id <= 30; ++id) {
        const bool wanted = mask & DataStorage::channelBit(id);
        if (plane.hasChannel(id) && !wanted)
            plane.removeChannel(id);
        else if (!plane.hasChannel(id) && wanted)
            plane.addChannel(id, DataStorage::ChannelType(type));
    }
    return plane;
}

template <class T>
class tBufferMgr
{
public:
    // A scratch block: its size in bytes and its memory (owned, freed with the record).
    struct sBuffer : public RefCounted<MultiThreadedLocks>
    {
        uint64_t size = 0;
        void* data = nullptr;
        ~sBuffer() override { std::free(data); }
    };
    using BufferPtr = RefPtr<sBuffer>;
    using Cache = RefPtr<RefCounted<MultiThreadedLocks>>;

    tBufferMgr() = default;
    tBufferMgr(const tBufferMgr&) = delete;
    tBufferMgr& operator=(const tBufferMgr&) = delete;

    // Room for `count` elements of T (unsigned char, unsigned short or float) under the name. One
    // block per name whatever the type: it grows with realloc, so what the last user wrote stays,
    // and never shrinks. Null for an absent name without `create`, for a new name asked for no
    // elements, and when memory runs out (the block is then kept as it was).
    template <class E>
    E* GetBuffer(const QString& name, size_t count, bool create)
    {
        static_assert(std::is_same_v<E, unsigned char> || std::is_same_v<E, unsigned short> ||
                          std::is_same_v<E, float>,
                      "scratch buffers hold bytes, 16-bit samples or floats");
        auto it = buffers_.find(name);
        if (it == buffers_.end()) {
            if (!create)
                return nullptr;
            it = buffers_.emplace(name, BufferPtr(new sBuffer())).first;
        }
        sBuffer& b = *it->second;
        if (count > SIZE_MAX / sizeof(E))
            return nullptr;
        const size_t want = count * sizeof(E);
        if (b.size < want) {
            void* grown = std::realloc(b.data, want);
            if (!grown)
                return nullptr;
            b.data = grown;
            b.size = want;
        }
        return static_cast<E*>(b.data);
    }

    // The named scratch object slot (an empty slot when new).
    typename T::ptr_t& Object(const QString& name) { return objects_[name]; }
    // The typed scratch plane of a name ("tmp_pp"); see TypedScratchPlane.
    T& GetTypedPlane(const QString& name, int type, const ISize& size, unsigned mask, bool exact)
    {
        return TypedScratchPlane<T>(objects_, name, type, size, mask, exact);
    }
    // Drops every block, object, option and cache.
    void Clear()
    {
        buffers_.clear();
        objects_.clear();
        options_.clear();
        caches_.clear();
    }
    // The store of the named scratch objects, typed planes among them.
    std::map<QString, typename T::ptr_t>& Planes() { return objects_; }
    NamedOptions& Options() { return options_; }
    const NamedOptions& Options() const { return options_; }
    // The named shared cache slot of a renderer (an empty slot when new).
    Cache& SharedCache(const QString& name) { return caches_[name]; }

private:
    std::map<QString, BufferPtr> buffers_;
    std::map<QString, typename T::ptr_t> objects_;
    NamedOptions options_;
    std::map<QString, Cache> caches_;
};

// The owner the compositor hands to renders, effects and combine functions.
using BufferMgr = tBufferMgr<DataStorage::PixelPlane>;

} // namespace Orvex::Document
