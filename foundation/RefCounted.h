#pragma once

#include <atomic>

// Intrusive reference count of the shared objects of the system (channels, planes, palettes,
// kernels, document objects). The count starts at 0 and is never copied; the last holder to
// release the object deletes it through the virtual destructor. An object on the stack or held
// as a member keeps count 0 and must never be released.
//
// Threads: addRef/releaseRef are single full-barrier read-modify-write operations, so holders on
// several threads may copy and drop pointers to one object concurrently without a lock; exactly
// one thread sees the count reach zero. The count guards only the lifetime, not the contents.
//
// RefPtr<T> (exposed by classes as ptr_t) holds one reference.

namespace Orvex {

// The locking policy of RefCounted: atomic increment and decrement with full ordering.
struct MultiThreadedLocks
{
    static int increment(std::atomic<int>& v) noexcept { return v.fetch_add(1, std::memory_order_seq_cst) + 1; }
    // Returns the value before the decrement.
    static int decrement(std::atomic<int>& v) noexcept { return v.fetch_add(-1, std::memory_order_seq_cst); }
    static int load(const std::atomic<int>& v) noexcept { return v.load(std::memory_order_acquire); }
};

template <class Locks = MultiThreadedLocks>
class RefCounted
{
public:
    RefCounted() noexcept = default;
    // A copy is a new object: it is not held by anyone yet.
    RefCounted(const RefCounted&) noexcept {}
    RefCounted& operator=(const RefCounted&) noexcept { return *this; }
    virtual ~RefCounted() = default;

    void addRef() const noexcept { Locks::increment(m_count); }
    // Drops one reference; deletes the object when it was the last one.
    void releaseRef() const noexcept
    {
        if (Locks::decrement(m_count) == 1)
            delete this;
    }

    // Current number of holders (a plain read: exact only while the caller holds a reference
    // and no other thread copies or drops one).
    int refCount() const noexcept { return Locks::load(m_count); }
    // More than one holder: copy-on-write data must be cloned before writing.
    bool isShared() const noexcept { return refCount() > 1; }

    // Releases p's target (when non-null) and sets p to null.
    template <class T>
    static void release(T*& p) noexcept
    {
        if (p)
            static_cast<const RefCounted*>(p)->releaseRef();
        p = nullptr;
    }

private:
    mutable std::atomic<int> m_count{0};
};

} // namespace Orvex

#include "foundation/RefPtr.h"
