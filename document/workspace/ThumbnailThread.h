#pragma once
// ThumbnailThread: renders the thumbnails of layers, masks, selections and paths on a worker of
// its own, so that the GUI thread never scales pixels for them.
//
// The workspace queues requests (Queue, under the worker's mutex through RunSynchronously); each
// carries a shared copy of the pixels (a PixelPlane sharing the object's channels, copy on write)
// and their place in the document. The worker serves the newest live request first, renders it
// into an image of at most 256 pixels on its longer side (clipped to the document) and reports
// the job through SignalToGUI (tag 0, the job) over the blocking connection, so the job stays
// valid until the GUI thread has stored the picture. A request for an owner whose job still
// waits (not the one being drawn) takes that job's place: its plane, position and key. Jobs whose
// document or owner has gone are dropped without a report.
//
// Threads: Queue on the GUI thread, TakeJob and RunJob on the worker; the lists are touched only
// under the worker's mutex, the current job only by the worker. The owner of the thread stops it
// (StopThread) before destroying it.

#include "document/data/DocumentData.h"
#include "document/jobs/WorkJobContext.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace Orvex::Document::Detail {

class ThumbnailThread : public WorkJobContext
{
public:
    struct sJob
    {
        int kind = 0;  // 0 content (the document for id 0), 1 mask, 2 vector mask, 3 selection, 4 path, 5 text path
        DocumentData::ptr_t document;  // held: the job keeps the version it draws
        uint32_t id = 0;
        QPointer<QObject> owner;
        DataStorage::PixelPlane plane;
        IPoint position;
        QString stamp;
        QImage image;

        bool live() const { return document && !owner.isNull(); }
    };

    ThumbnailThread();
    ~ThumbnailThread() override;

    // WorkJobContext: item is a const sJob*, copied.
    void AcceptJob(const void* item) override;
    bool HasWork() override;
    void DoWork() override;

    // The three steps by their own names.
    void Queue(const sJob& request);
    bool TakeJob();
    void RunJob();

    // The job's picture as the worker draws it (also for tests): the blank picture when the plane
    // is empty, its document gone or nothing of it lies in the document.
    static QImage Render(sJob& job);

    // Pause after a job while others wait (ms); tests shorten it.
    int pauseMs = 100;

private:
    // A waiting job for the request's document, kind and owner takes the request over.
    static bool takeOver(sJob& waiting, const sJob& request);

    std::vector<std::unique_ptr<sJob>> pending_;
    int current_ = -1;
    std::vector<std::unique_ptr<sJob>> work_;
};

} // namespace Orvex::Document::Detail
