#pragma once
// The guard of cached transforms' contents. The transform cache rebuilds a transform in place
// (the shared object's content is exchanged) when a profile is replaced, while worker threads may
// be converting through the same object: converters hold this lock shared for one call of
// Process, the cache holds it exclusively only for the exchange itself (the new content is built
// beforehand). Writers are preferred, so a replacement is not starved by busy converters.
// Shared holders must not take it again (nor the registry mutex) while they hold it.
#include <QtGlobal>
#include <pthread.h>

namespace Orvex::DataStorage {

class cXFormContentLock
{
public:
    cXFormContentLock();
    ~cXFormContentLock();
    cXFormContentLock(const cXFormContentLock &) = delete;
    cXFormContentLock &operator=(const cXFormContentLock &) = delete;

    void lock_shared() { pthread_rwlock_rdlock(&m_lock); }
    void unlock_shared() { pthread_rwlock_unlock(&m_lock); }
    void lock() { pthread_rwlock_wrlock(&m_lock); }
    void unlock() { pthread_rwlock_unlock(&m_lock); }

private:
    pthread_rwlock_t m_lock;
};

cXFormContentLock &xformContentLock();

// Counts the content exchanges of cached transforms; bumped only under the exclusive lock, so a
// shared holder sees one value for the whole of its call.
quint64 xformContentGeneration();
void bumpXFormContentGeneration();

} // namespace Orvex::DataStorage
