#pragma once
// PrecalcHolder: the tables an adjustment computes from its parameters, kept between its applies
// by the caller (an adjustment layer's render node, a panel's preview, the batch job) and never by
// the shared adjustment itself. One cache object per key (the engine's settings-group name).
//
// Threads: not locked; one apply at a time uses a holder.

#include "foundation/RefCounted.h"

#include <QString>

#include <map>

namespace Orvex::Document {

class PrecalcHolder
{
public:
    using Cache = RefCounted<MultiThreadedLocks>;

    // The cache object under key, or null. The key is entered even when nothing is made; with
    // create an entry without an object (or with one of another class) receives a new empty T.
    template <class T>
    RefPtr<T> get(const QString& key, bool create)
    {
        RefPtr<Cache>& entry = caches_[key];
        T* object = dynamic_cast<T*>(entry.get());
        if (!object && create) {
            object = new T();
            entry = object;
        }
        return RefPtr<T>(object);
    }

    // The same lookup under the name the panels use.
    template <class T>
    RefPtr<T> entry(const QString& key, bool create)
    {
        return get<T>(key, create);
    }

    bool isEmpty() const { return caches_.empty(); }

private:
    std::map<QString, RefPtr<Cache>> caches_;
};

// The holder under the name the panels use for their own tables.
using PrecalcCache = PrecalcHolder;

} // namespace Orvex::Document
