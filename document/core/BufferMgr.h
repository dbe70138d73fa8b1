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

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <type_traits>
#include <vector>

namespace Orvex::Document {

// Named blocks of 32-bit values handed to transforms ("DirectXForm").
using NamedOptions = std::map<QString, std::vector<int32_t>>;

// The named block, grown to at least `count` values (never shrunk); null for an absent name
// without `create`.
int32_t* GetOptionBlock(NamedOptions& options, const QString& name, int count, bool create);
// The first value of a block that exists (looked up without creating), else 0.
int32_t OptionValue(const NamedOptions* options, const QString& name);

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

} // namespace Orvex::Document
