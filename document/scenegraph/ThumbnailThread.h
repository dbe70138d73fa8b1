#pragma once
// ThumbnailThread: renders thumbnails of layers, layer masks and the workspace's other thumbnail
// owners on a worker thread of its own, at most 256 pixels on the longer side, so that the GUI
// thread never scales pixels for them.
//
// Submit hands over a request (its pixels as a plane sharing the layer's channels, copy on
// write); Start lets the worker run. The worker serves the newest live request first; a request
// for an owner whose unrendered job is still waiting only replaces that job's pixels. Requests
// whose document or owner has gone are dropped without a report. Each rendered job is reported to
// the receiver's slot (tag 0, a const sJob*) over a blocking connection, so the receiver may read
// it until the slot returns.
//
// Threads: Submit, Start, Suspend and destruction on the owner's (GUI) thread; the job lists are
// changed only under the worker's mutex (queue on the GUI thread, take on the worker).

#include "document/data/DocumentData.h"
#include "document/jobs/WorkJobContext.h"
#include "foundation/PointT.h"
#include "storage/PixelPlane.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace Orvex::Document::Detail {

class ThumbnailThread : public WorkJobContext
{
public:
    static constexpr int MaxSide = 256;

    struct sJob
    {
        int kind = 0;  // 0 layer content, 1 layer mask; others passed through
        QPointer<DocumentData> document;
        uint32_t id = 0;
        QPointer<QObject> owner;
        DataStorage::PixelPlane plane;
        IPoint position;
        QString stamp;
        QImage image;
        // Both references alive; a rendered job has both cleared.
        bool live() const { return document && owner; }
    };

    // Reports go to receiver's slot (SLOT(name(int, const void*))); the worker starts inactive
    // at low priority.
    ThumbnailThread(QObject* receiver, const char* slot);
    ~ThumbnailThread() override;

    void Submit(const sJob& request) { RunSynchronously(&request); }
    // The worker takes and renders jobs until none is live.
    void Start() { Stop(true); }
    // Waits for the running job and keeps the worker inactive.
    void Suspend() { Stop(false); }

    // Counts for the tests (taken under the worker's mutex).
    int PendingCount();
    int WorkCount();

    // The image of a plane placed at position in a document of docSize, or the blank image.
    static QImage Render(int kind, const DataStorage::PixelPlane& plane, const IPoint& position, const ISize& docSize);
    static QImage BlankImage(int kind);

protected:
    // Queue: merges the request into an unrendered job of the same owner or appends it.
    void AcceptJob(const void* item) override;
    // TakeJob: moves the pending jobs to the work list and picks the newest live one.
    bool HasWork() override;
    // RunJob: renders the current job and reports it.
    void DoWork() override;

private:
    std::vector<std::unique_ptr<sJob>> pending_;
    int current_ = -1;
    std::vector<std::unique_ptr<sJob>> work_;
};

} // namespace Orvex::Document::Detail
