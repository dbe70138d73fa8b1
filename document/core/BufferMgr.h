#pragma once
// tBufferMgr: a caller-owned store handed to layer renders and transforms: named scratch objects
// (planes that keep their size between calls), named work arrays of doubles, named blocks of
// 32-bit option values ("DirectXForm", "DPI", ...) and named shared caches of the layer renderers.
//
// The caller owns the manager and everything in it; a render or transform only borrows it for the
// call. Nothing is locked: one manager serves one thread at a time.

#include "foundation/RefCounted.h"
#include "foundation/RefPtr.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <map>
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
    // A work array: its size in bytes and its memory (owned, freed with the buffer).
    struct sBuffer : public RefCounted<MultiThreadedLocks>
    {
        size_t bytes = 0;
        void* memory = nullptr;
        ~sBuffer() override { std::free(memory); }
    };
    using BufferPtr = RefPtr<sBuffer>;
    using Cache = RefPtr<RefCounted<MultiThreadedLocks>>;

    tBufferMgr() = default;
    tBufferMgr(const tBufferMgr&) = delete;
    tBufferMgr& operator=(const tBufferMgr&) = delete;

    // Room for `count` doubles under the name, enlarged when smaller (the contents are not kept
    // across an enlargement); null for an absent name without `create`, or when memory runs out.
    double* GetBuffer(const QString& name, int count, bool create)
    {
        auto it = buffers_.find(name);
        if (it == buffers_.end()) {
            if (!create)
                return nullptr;
            it = buffers_.emplace(name, BufferPtr(new sBuffer())).first;
        }
        sBuffer& b = *it->second;
        const size_t want = size_t(count > 0 ? count : 0) * sizeof(double);
        if (b.bytes < want || !b.memory) {
            void* grown = std::realloc(b.memory, want ? want : sizeof(double));
            if (!grown)
                return nullptr;
            b.memory = grown;
            b.bytes = want;
        }
        return static_cast<double*>(b.memory);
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
