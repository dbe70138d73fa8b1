#include "document/core/DeferredRelease.h"

#include "document/jobs/WorkJobContext.h"

#include <QMutexLocker>

#include <atomic>
#include <mutex>
#include <vector>

namespace Orvex::Document::Detail {

namespace {

class Releaser : public WorkJobContext
{
public:
    static constexpr int kMaxOutstanding = 8;

    ~Releaser() override
    {
        StopThread();
        // Whatever is left goes with the process.
        pending_.clear();
    }

    void AcceptJob(const void* item) override
    {
        pending_.push_back(std::move(*static_cast<Releasable*>(const_cast<void*>(item))));
        ++outstanding_;
    }
    bool HasWork() override
    {
        if (pending_.empty())
            return false;
        working_.swap(pending_);
        return true;
    }
    void DoWork() override
    {
        const int n = int(working_.size());
        working_.clear();
        outstanding_ -= n;
        QMutexLocker lock(&doneMutex_);
        doneCondition_.wakeAll();
    }

    void hand(Releasable object)
    {
        // A worker that cannot keep up must not let freed versions pile up: past a few pending
        // objects the caller releases its own.
        if (outstanding_.load() >= kMaxOutstanding)
            return;
        std::call_once(started_, [this] { ConnectThread(nullptr, nullptr, true, QThread::LowPriority); });
        RunSynchronously(&object);
        if (object)  // not accepted (the worker's own call): release here
            object = nullptr;
    }

    void waitUntilEmpty()
    {
        if (!Thread())
            return;
        QMutexLocker lock(&doneMutex_);
        while (outstanding_.load() > 0)
            doneCondition_.wait(&doneMutex_, 5);
    }

private:
    std::vector<Releasable> pending_;
    std::vector<Releasable> working_;
    std::atomic<int> outstanding_{0};
    std::once_flag started_;
    QMutex doneMutex_;
    QWaitCondition doneCondition_;
};

Releaser& releaser()
{
    static Releaser r;
    return r;
}

} // namespace

void ReleaseLater(Releasable object)
{
    if (!object)
        return;
    if (object->refCount() > 1)
        return;  // someone else still holds it: dropping ours costs nothing
    releaser().hand(std::move(object));
}

void WaitForReleases()
{
    releaser().waitUntilEmpty();
}

} // namespace Orvex::Document::Detail
