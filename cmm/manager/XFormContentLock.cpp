/*
 * Sets up the process-wide reader-writer lock and the atomic counter that tells converters when a
 * transform's content was exchanged.
 */
#include "cmm/manager/XFormContentLock.h"

#include <atomic>

namespace Orvex::DataStorage {

cXFormContentLock::cXFormContentLock()
{
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    // This kind makes new readers queue behind a waiting writer, so a thread that took the shared
    // lock twice could deadlock.
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&m_lock, &attr);
    pthread_rwlockattr_destroy(&attr);
}

cXFormContentLock::~cXFormContentLock() { pthread_rwlock_destroy(&m_lock); }

cXFormContentLock &xformContentLock()
{
    static cXFormContentLock lock;
    return lock;
}

namespace {
std::atomic<quint64> g_contentGeneration{0};
}

quint64 xformContentGeneration() { return g_contentGeneration.load(std::memory_order_acquire); }

void bumpXFormContentGeneration() { g_contentGeneration.fetch_add(1, std::memory_order_acq_rel); }

} // namespace Orvex::DataStorage
