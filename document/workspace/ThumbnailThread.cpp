/*
 * Requests pass through two lists: Queue updates a waiting job or adds to pending_, TakeJob
 * appends pending_ to work_ and picks the last live job, and RunJob draws that one and reports it.
 * A finished job loses its document and owner, which makes it dead, so a later TakeJob drops it.
 * Drawing and reporting run with the mutex free.
 */
#include "document/workspace/ThumbnailThread.h"

#include "algorithms/resampling/QtImageFit.h"

#include <QThread>

namespace Orvex::Document::Detail {

using namespace DataStorage;

ThumbnailThread::ThumbnailThread() = default;

ThumbnailThread::~ThumbnailThread()
{
    StopThread();
}

void ThumbnailThread::AcceptJob(const void* item)
{
    if (item)
        Queue(*static_cast<const sJob*>(item));
}

bool ThumbnailThread::HasWork()
{
    return TakeJob();
}

void ThumbnailThread::DoWork()
{
    RunJob();
}

bool ThumbnailThread::takeOver(sJob& waiting, const sJob& request)
{
    if (!waiting.document || waiting.document.get() != request.document.get() || waiting.kind != request.kind ||
        waiting.owner != request.owner)  // the same living owner, or both gone
        return false;
    // The newer request as a whole: its pixels come with their own place and key.
    waiting.plane = request.plane;
    waiting.position = request.position;
    waiting.stamp = request.stamp;
    return true;
}

void ThumbnailThread::Queue(const sJob& request)
{
    if (request.document) {
        for (size_t i = 0; i < work_.size(); ++i)
            // The job being drawn keeps what it draws; the request then waits for its own turn.
            if (int(i) != current_ && takeOver(*work_[i], request))
                return;
        for (const std::unique_ptr<sJob>& j : pending_)
            if (takeOver(*j, request))
                return;
    }
    pending_.push_back(std::make_unique<sJob>(request));
}

bool ThumbnailThread::TakeJob()
{
    // Appending keeps the order of the requests, so the search from the back finds the newest live
    // job. With live jobs A and B in work_ and a dead C coming in, current_ becomes 1 and the cut
    // to two entries removes C.
    for (std::unique_ptr<sJob>& j : pending_)
        work_.push_back(std::move(j));
    pending_.clear();
    current_ = -1;
    int live = -1;
    for (int i = int(work_.size()) - 1; i >= 0; --i)
        if (work_[size_t(i)]->live()) {
            live = i;
            break;
        }
    if (live < 0) {
        work_.clear();
        return false;
    }
    current_ = live;
    work_.resize(size_t(live) + 1);
    return true;
}

QImage ThumbnailThread::Render(sJob& j)
{
    const int w = j.plane.width(), h = j.plane.height();
    QImage image;
    bool rendered = false;
    if (w > 0 && h > 0 && j.document) {
        const ISize doc = j.document->GetSize();
        const IRect clipped = IRect(j.position.x, j.position.y, j.position.x + w, j.position.y + h)
                                  .intersected(IRect(0, 0, doc.width, doc.height));
        if (!clipped.isEmpty()) {
            // A plane off the origin or reaching past the document is first copied into a
            // document-sized one: 300 by 200 pixels at (-50, 100) in a 1000 by 800 document leave
            // 250 by 200 to show.
            if (!(j.position.x == 0 && j.position.y == 0 && clipped.width() == w && clipped.height() == h)) {
                PixelPlane placed(j.plane.channelMask(ChannelMasks::AllIds), j.plane.channelType(0), doc,
                                  j.plane.profile());
                placed.copyRect(j.plane, j.plane.rect(), j.position);
                j.plane.swap(placed);
            }
            rendered = toQImage(image, j.plane, 256) && !image.isNull();
        }
    }
    if (!rendered) {
        image = QImage(256, 256, QImage::Format_ARGB32);
        // Kind 0 falls back to white with zero alpha, the other kinds to opaque black.
        image.fill(j.kind == 0 ? 0x00FFFFFFu : 0xFF000000u);
    }
    return image;
}

void ThumbnailThread::RunJob()
{
    if (current_ < 0 || current_ >= int(work_.size()))
        return;
    sJob& j = *work_[size_t(current_)];
    // Queue may give the job a newer plane meanwhile: render a copy taken under the mutex.
    sJob copy;
    {
        QMutexLocker lock(GetThreadMutex());
        copy = j;
    }
    const QImage image = Render(copy);
    copy = sJob();
    {
        // The report waits for the GUI thread: it holds no pixels meanwhile.
        QMutexLocker lock(GetThreadMutex());
        j.image = image;
        j.plane = DataStorage::PixelPlane();
    }
    // The mutex must be free here: the GUI thread may want it for Queue while this thread waits
    // for the report to be handled.
    EmitSignalToGUI(0, &j);
    bool more = false;
    {
        QMutexLocker lock(GetThreadMutex());
        j.document = DocumentData::ptr_t();
        j.owner.clear();
        // The finished job still sits in work_, so a total of 1 means that nothing else waits.
        more = work_.size() + pending_.size() > 1;
    }
    if (more && pauseMs > 0)
        QThread::msleep(unsigned(pauseMs));
}

} // namespace Orvex::Document::Detail
