// Preloaded into the tests of a ThreadSanitizer build (scripts/tsan): Qt 5 from the distribution
// is not instrumented, so the synchronisation it does inside its own library is invisible to
// ThreadSanitizer, which then reports every hand-over through a QMutex, a QWaitCondition, a
// thread's end or a queued signal as a race. These wrappers stand in for the Qt functions that
// instrumented code calls, run the real one, and tell ThreadSanitizer what it synchronised.
//
// Queued signals, posted events and their delivery are tied through two process-wide sync
// objects: every emit, post or queued invocation made from our code releases one and every event
// delivered to one of our objects acquires it (and the other way round for the reply of a
// blocking connection). That orders more
// than Qt does, so a race across unrelated queued signals can go unreported; none is reported
// falsely. A blocking QtConcurrent map is tied the same way: its start to every pooled run, every
// pooled run's end to the caller's return; so is a runnable handed to a thread pool (its task
// asks whether it was cancelled before it runs and reports its end through its future). Interceptor calls made inside Qt's libraries are
// ignored (tsan.supp, called_from_lib): what Qt guards there is Qt's business. Calls Qt makes inside its own library are not seen and need none of this.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFutureInterfaceBase>
#include <QThreadPool>
#include <QEvent>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>
#include <QtConcurrent/qtconcurrentthreadengine.h>

#include <dlfcn.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
}

namespace {

char g_emitted, g_delivered, g_poolStarted, g_poolDone;

template <typename F>
F real(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f)
        __builtin_trap();
    return reinterpret_cast<F>(f);
}

#define REAL(type, name) static const auto next = real<type>(name)

void acquire(const void* p) { __tsan_acquire(const_cast<void*>(p)); }
void release(const void* p) { __tsan_release(const_cast<void*>(p)); }

// A thread's end: the thread releases its QThread object as the last thing it does (a
// thread-local destructor, after every slot of its finished signal and Qt's own clean-up), and a
// thread that sees it finished waits for that release before it acquires.
std::mutex g_endsMutex;
std::set<const void*> g_started, g_ended;

struct EndOfThread
{
    const void* thread = nullptr;
    ~EndOfThread()
    {
        if (!thread)
            return;
        release(thread);
        std::lock_guard<std::mutex> lock(g_endsMutex);
        g_ended.insert(thread);
    }
};

void markEnd(const void* thread)
{
    static thread_local EndOfThread end;
    end.thread = thread;
}

void watchEnd(QThread* thread)
{
    {
        std::lock_guard<std::mutex> lock(g_endsMutex);
        g_started.insert(thread);
        g_ended.erase(thread);
    }
    if (thread->property("_tsanWatched").toBool())
        return;
    thread->setProperty("_tsanWatched", true);
    QObject::connect(thread, &QThread::started, thread, [thread] { markEnd(thread); }, Qt::DirectConnection);
    // Qt emits finished inside its own library: a queued slot of it is a queued signal too (the
    // post precedes this release when the slot was connected first; the delivery comes later).
    QObject::connect(thread, &QThread::finished, thread, [] { release(&g_emitted); }, Qt::DirectConnection);
}

// Qt reports the thread finished a moment before its thread-local destructors run: wait for
// the release of a thread started through QThread::start (bounded all the same).
void acquireEnd(const QThread* thread)
{
    for (int i = 0; i < 20000; ++i) {
        {
            std::lock_guard<std::mutex> lock(g_endsMutex);
            if (!g_started.count(thread) || g_ended.count(thread))
                break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    acquire(thread);
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    REAL(void (*)(QMutex*), "_ZN6QMutex4lockEv");
    next(this);
    acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    REAL(bool (*)(QMutex*, int), "_ZN6QMutex7tryLockEi");
    const bool locked = next(this, timeout);
    if (locked)
        acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    REAL(void (*)(QMutex*), "_ZN6QMutex6unlockEv");
    release(this);
    next(this);
}

// The slow paths of the inline lock and unlock of QBasicMutex (the fast paths are atomics that
// instrumented code does itself on the same address).
void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    REAL(void (*)(QBasicMutex*), "_ZN11QBasicMutex12lockInternalEv");
    next(this);
    acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    REAL(bool (*)(QBasicMutex*, int), "_ZN11QBasicMutex12lockInternalEi");
    const bool locked = next(this, timeout);
    if (locked)
        acquire(this);
    return locked;
}

void QBasicMutex::unlockInternal() noexcept
{
    REAL(void (*)(QBasicMutex*), "_ZN11QBasicMutex14unlockInternalEv");
    release(this);
    next(this);
}

bool QWaitCondition::wait(QMutex* mutex, QDeadlineTimer deadline)
{
    REAL(bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer), "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    release(mutex);
    const bool woken = next(this, mutex, deadline);
    acquire(this);
    acquire(mutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* mutex, unsigned long time)
{
    REAL(bool (*)(QWaitCondition*, QMutex*, unsigned long), "_ZN14QWaitCondition4waitEP6QMutexm");
    release(mutex);
    const bool woken = next(this, mutex, time);
    acquire(this);
    acquire(mutex);
    return woken;
}

void QWaitCondition::wakeOne()
{
    REAL(void (*)(QWaitCondition*), "_ZN14QWaitCondition7wakeOneEv");
    release(this);
    next(this);
}

void QWaitCondition::wakeAll()
{
    REAL(void (*)(QWaitCondition*), "_ZN14QWaitCondition7wakeAllEv");
    release(this);
    next(this);
}

void QThread::start(Priority priority)
{
    REAL(void (*)(QThread*, Priority), "_ZN7QThread5startENS_8PriorityE");
    watchEnd(this);
    next(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    REAL(bool (*)(QThread*, QDeadlineTimer), "_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = next(this, deadline);
    if (ended)
        acquireEnd(this);
    return ended;
}

bool QThread::wait(unsigned long time)
{
    REAL(bool (*)(QThread*, unsigned long), "_ZN7QThread4waitEm");
    const bool ended = next(this, time);
    if (ended)
        acquireEnd(this);
    return ended;
}

bool QThread::isFinished() const
{
    REAL(bool (*)(const QThread*), "_ZNK7QThread10isFinishedEv");
    const bool finished = next(this);
    if (finished)
        acquireEnd(this);
    return finished;
}

bool QThread::isRunning() const
{
    REAL(bool (*)(const QThread*), "_ZNK7QThread9isRunningEv");
    const bool running = next(this);
    if (!running)
        acquireEnd(this);
    return running;
}

void QMetaObject::activate(QObject* sender, const QMetaObject* m, int localSignalIndex, void** argv)
{
    REAL(void (*)(QObject*, const QMetaObject*, int, void**), "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    release(&g_emitted);
    next(sender, m, localSignalIndex, argv);
    acquire(&g_delivered);
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    REAL(bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*),
         "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    release(&g_emitted);
    const bool invoked = next(object, slot, type, ret);
    acquire(&g_delivered);
    return invoked;
}

// The by-name form: do_in_gui_thread hands its function over through it.
bool QMetaObject::invokeMethod(QObject* obj, const char* member, Qt::ConnectionType type, QGenericReturnArgument ret,
                               QGenericArgument val0, QGenericArgument val1, QGenericArgument val2,
                               QGenericArgument val3, QGenericArgument val4, QGenericArgument val5,
                               QGenericArgument val6, QGenericArgument val7, QGenericArgument val8,
                               QGenericArgument val9)
{
    REAL(bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                  QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                  QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument),
         "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16"
         "QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    release(&g_emitted);
    const bool invoked = next(obj, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8, val9);
    acquire(&g_delivered);
    return invoked;
}

// Events to an object whose class has its own event() (the application object among them) reach
// QObject::event from inside Qt; the application's notify sees every delivery first.
bool QApplication::notify(QObject* receiver, QEvent* e)
{
    REAL(bool (*)(QApplication*, QObject*, QEvent*), "_ZN12QApplication6notifyEP7QObjectP6QEvent");
    acquire(&g_emitted);
    const bool handled = next(this, receiver, e);
    release(&g_delivered);
    return handled;
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    REAL(void (*)(QObject*, QEvent*, int), "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    release(&g_emitted);
    next(receiver, event, priority);
}

bool QObject::event(QEvent* e)
{
    REAL(bool (*)(QObject*, QEvent*), "_ZN7QObject5eventEP6QEvent");
    acquire(&g_emitted);
    const bool handled = next(this, e);
    release(&g_delivered);
    return handled;
}

void QtConcurrent::ThreadEngineBase::startBlocking()
{
    REAL(void (*)(ThreadEngineBase*), "_ZN12QtConcurrent16ThreadEngineBase13startBlockingEv");
    release(&g_poolStarted);
    next(this);
    acquire(&g_poolDone);
}

void QtConcurrent::ThreadEngineBase::run()
{
    REAL(void (*)(ThreadEngineBase*), "_ZN12QtConcurrent16ThreadEngineBase3runEv");
    acquire(&g_poolStarted);
    next(this);
    release(&g_poolDone);
}

void QThreadPool::start(QRunnable* runnable, int priority)
{
    REAL(void (*)(QThreadPool*, QRunnable*, int), "_ZN11QThreadPool5startEP9QRunnablei");
    release(&g_emitted);
    next(this, runnable, priority);
}

bool QFutureInterfaceBase::isCanceled() const
{
    REAL(bool (*)(const QFutureInterfaceBase*), "_ZNK20QFutureInterfaceBase10isCanceledEv");
    acquire(&g_emitted);
    return next(this);
}

void QFutureInterfaceBase::reportFinished()
{
    REAL(void (*)(QFutureInterfaceBase*), "_ZN20QFutureInterfaceBase14reportFinishedEv");
    release(&g_emitted);
    next(this);
}
