#pragma once

#include <cstddef>
#include <functional>
#include <utility>

// Holder of one reference to a RefCounted object (the ptr_t of the shared classes). Copying adds
// a reference, destruction releases it; assignment adds the new reference before releasing the
// old one, so self-assignment is safe. A RefPtr object itself is not thread-safe; distinct
// RefPtrs to one object may be used from different threads.

namespace Orvex {

// How a RefPtr takes and drops its reference. A class that other layers see only declared adds
// non-template overloads refPtrAddRef(const X*) / refPtrRelease(const X*) beside its declaration
// (in its own namespace, defined where the class is complete); RefPtr finds them by
// argument-dependent lookup, so copying and destroying a RefPtr<X> needs no definition of X.
template <class T>
inline void refPtrAddRef(const T* p) noexcept
{
    p->addRef();
}
template <class T>
inline void refPtrRelease(const T* p) noexcept
{
    p->releaseRef();
}

template <class T>
class RefPtr
{
public:
    using element_type = T;

    constexpr RefPtr() noexcept = default;
    constexpr RefPtr(std::nullptr_t) noexcept {}
    RefPtr(T* p) noexcept : m_p(p) { acquire(m_p); }
    RefPtr(const RefPtr& o) noexcept : m_p(o.m_p) { acquire(m_p); }
    RefPtr(RefPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <class U>
    RefPtr(const RefPtr<U>& o) noexcept : m_p(o.get()) { acquire(m_p); }
    template <class U>
    RefPtr(RefPtr<U>&& o) noexcept : m_p(o.detach()) {}
    ~RefPtr() { drop(m_p); }

    RefPtr& operator=(const RefPtr& o) noexcept { return assign(o.m_p); }
    RefPtr& operator=(T* p) noexcept { return assign(p); }
    RefPtr& operator=(std::nullptr_t) noexcept { reset(); return *this; }
    RefPtr& operator=(RefPtr&& o) noexcept
    {
        if (this != &o) {
            T* old = m_p;
            m_p = o.m_p;
            o.m_p = nullptr;
            drop(old);
        }
        return *this;
    }
    template <class U>
    RefPtr& operator=(const RefPtr<U>& o) noexcept { return assign(o.get()); }

    // Releases the target and clears the pointer (cleared whether or not it deleted the object).
    void reset() noexcept
    {
        T* old = m_p;
        m_p = nullptr;
        drop(old);
    }
    void reset(T* p) noexcept { assign(p); }
    // Same as reset().
    void release() noexcept { reset(); }

    // Gives up the reference without releasing it; the caller now owns it.
    T* detach() noexcept
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    void swap(RefPtr& o) noexcept { std::swap(m_p, o.m_p); }

private:
    RefPtr& assign(T* p) noexcept
    {
        acquire(p);
        T* old = m_p;
        m_p = p;
        drop(old);
        return *this;
    }
    static void acquire(T* p) noexcept
    {
        if (p)
            refPtrAddRef(static_cast<const T*>(p));
    }
    static void drop(T* p) noexcept
    {
        if (p)
            refPtrRelease(static_cast<const T*>(p));
    }

    T* m_p = nullptr;
};

template <class T, class U>
inline bool operator==(const RefPtr<T>& a, const RefPtr<U>& b) noexcept { return a.get() == b.get(); }
template <class T, class U>
inline bool operator!=(const RefPtr<T>& a, const RefPtr<U>& b) noexcept { return a.get() != b.get(); }
template <class T>
inline bool operator==(const RefPtr<T>& a, std::nullptr_t) noexcept { return !a; }
template <class T>
inline bool operator!=(const RefPtr<T>& a, std::nullptr_t) noexcept { return bool(a); }
template <class T>
inline bool operator==(std::nullptr_t, const RefPtr<T>& a) noexcept { return !a; }
template <class T>
inline bool operator!=(std::nullptr_t, const RefPtr<T>& a) noexcept { return bool(a); }

// Creates a T and returns the first reference to it.
template <class T, class... Args>
inline RefPtr<T> makeRef(Args&&... args)
{
    return RefPtr<T>(new T(std::forward<Args>(args)...));
}

template <class T, class U>
inline RefPtr<T> static_pointer_cast(const RefPtr<U>& p) noexcept { return RefPtr<T>(static_cast<T*>(p.get())); }
template <class T, class U>
inline RefPtr<T> dynamic_pointer_cast(const RefPtr<U>& p) noexcept { return RefPtr<T>(dynamic_cast<T*>(p.get())); }

} // namespace Orvex

namespace std {
template <class T>
struct hash<Orvex::RefPtr<T>>
{
    size_t operator()(const Orvex::RefPtr<T>& p) const noexcept { return hash<T*>()(p.get()); }
};
} // namespace std
