#include "cmm/manager/XFormContentLock.h"

namespace Orvex::DataStorage {

cXFormContentLock::cXFormContentLock()
{
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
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

} // namespace Orvex::DataStorage
