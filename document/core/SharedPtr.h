#pragma once
// SharedPtr: the holder of every shared document object, a RefPtr with copy-on-write detach.
//
// Detach(holder) gives the holder a private object before it is changed: when the object has two
// or more holders, the holder takes a copy made by the policy and releases the old object, which
// every other holder keeps unchanged. After Detach the holder's object has exactly one holder.
// Policies: CloneViaVirtual (the object's virtual Clone, the default for Scriptable objects) and
// CloneViaCopyConstructor (T's copy constructor).
//
// Threads: the count is atomic, so holders on several threads may copy and drop one object at
// once. Detach itself is not atomic; only the thread that owns the holder calls it (the GUI thread
// for the workspace's document).

#include "foundation/RefPtr.h"

namespace Orvex {

template <class T>
struct CloneViaVirtual
{
    static T* clone(const T& object) { return static_cast<T*>(object.Clone()); }
};

template <class T>
struct CloneViaCopyConstructor
{
    static T* clone(const T& object) { return new T(object); }
};

template <class T, class Policy = CloneViaVirtual<T>>
class SharedPtr : public RefPtr<T>
{
public:
    using RefPtr<T>::RefPtr;
    using RefPtr<T>::operator=;
    SharedPtr() noexcept = default;
    SharedPtr(const RefPtr<T>& other) noexcept : RefPtr<T>(other) {}
    SharedPtr(RefPtr<T>&& other) noexcept : RefPtr<T>(std::move(other)) {}

    // The holder's object made private; returns it (null for a null holder).
    static T* Detach(SharedPtr& holder)
    {
        T* object = holder.get();
        if (!object || object->refCount() < 2)
            return object;
        holder = SharedPtr(Policy::clone(*object));
        return holder.get();
    }
    T* detach() = delete;  // RefPtr's ownership release would bypass the count; use Detach
};

} // namespace Orvex
