/*
 * Turns queued requests into thumbnail images on the worker thread. A request enters pending_
 * through AcceptJob, HasWork moves it to work_ and sets current_, and DoWork renders that entry
 * and reports it. DoWork relies on the index HasWork has just chosen, so the two run in that
 * order. Rendered jobs stay in work_ with cleared references until HasWork drops them.
 */
#include "document/scenegraph/ThumbnailThread.h"

#include "algorithms/resampling/QtImageFit.h"

#include <QMutexLocker>

#include <exception>

namespace Orvex::Document::Detail {

using namespace DataStorage;

ThumbnailThread::ThumbnailThread(QObject* receiver, const char* slot)
{
    ConnectThread(receiver, slot, false, QThread::LowPriority);
}

ThumbnailThread::~ThumbnailThread()
{
    // Stopped here because the worker calls overrides and uses lists that no longer exist once
    // this destructor has finished.
    StopThread();
}

int ThumbnailThread::PendingCount()
{
    QMutexLocker lock(GetThreadMutex());
    return int(pending_.size());
}

int ThumbnailThread::WorkCount()
{
    QMutexLocker lock(GetThreadMutex());
    return int(work_.size());
}

void ThumbnailThread::AcceptJob(const void* item)
{
    const sJob& r = *static_cast<const sJob*>(item);
    if (r.document) {
        for (const std::unique_ptr<sJob>& j : work_) {
            // Rendered jobs have both references cleared and match nothing.
            if (j->document != r.document || j->kind != r.kind)
                continue;
            if (j->owner == r.owner && (j->owner || !r.owner)) {
                j->plane = r.plane;
                return;
            }
        }
    }
    pending_.push_back(std::make_unique<sJob>(r));
}

bool ThumbnailThread::HasWork()
{
    for (std::unique_ptr<sJob>& j : pending_)
        work_.push_back(std::move(j));
    pending_.clear();
    current_ = -1;
    // Searched from the back, so the newest live job wins. With four jobs of which 0 and 2 are
    // live, current_ becomes 2 and the list is cut to three; job 0 gets its turn later.
    for (int i = int(work_.size()) - 1; i >= 0; --i)
        if (work_[size_t(i)]->live()) {
            current_ = i;
            break;
        }
    if (current_ < 0) {
        work_.clear();
        return false;
    }
    work_.resize(size_t(current_) + 1);  // everything newer is dead
    return true;
}

QImage ThumbnailThread::BlankImage(int kind)
{
    QImage blank(MaxSide, MaxSide, QImage::Format_ARGB32);
    // Transparent white for layer content, opaque black for every other kind.
    blank.fill(kind == 0 ? 0x00ffffffu : 0xff000000u);
    return blank;
}

QImage ThumbnailThread::Render(int kind, const PixelPlane& source, const IPoint& at, const ISize& docSize)
{
    const ISize s = source.size();
    if (s.width <= 0 || s.height <= 0)
        return BlankImage(kind);
    IRect clipped(at.x, at.y, at.x + s.width, at.y + s.height);
    clipped.intersect(IRect(0, 0, docSize.width, docSize.height));
    if (clipped.isEmpty())
        return BlankImage(kind);
    PixelPlane plane(source);
    // A plane at the origin that fits the document is scaled as it is. Otherwise it is first
    // copied into a document-sized plane, which keeps its offset and cuts off what lies outside.
    if (at.x != 0 || at.y != 0 || clipped.width() != s.width || clipped.height() != s.height) {
        PixelPlane placed(source.channelMask(0x7ffffffeu), source.channelType(0), docSize, source.profile());
        placed.copyRect(source, IRect(0, 0, s.width, s.height), at);
        plane.swap(placed);
    }
    QImage image;
    try {
        if (!toQImage(image, plane, MaxSide) || image.isNull())
            return BlankImage(kind);
    } catch (const std::exception&) {
        return BlankImage(kind);
    }
    return image;
}

void ThumbnailThread::DoWork()
{
    if (current_ < 0 || current_ >= int(work_.size()))
        return;
    sJob& j = *work_[size_t(current_)];
    const DocumentData* doc = j.document.data();
    j.image = doc ? Render(j.kind, j.plane, j.position, doc->GetSize()) : BlankImage(j.kind);
    EmitSignalToGUI(0, &j);
    // Cleared only after the report, since the receiver reads the job during the signal. From then
    // on live() is false, so HasWork cannot pick the job again.
    j.document = nullptr;
    j.owner = nullptr;
    int count = 0;
    {
        QMutexLocker lock(GetThreadMutex());
        count = int(work_.size());
    }
    // HasWork cut the list behind the current job, so a count above one means older entries
    // remain; the worker then pauses before the next one.
    if (count > 1)
        QThread::msleep(100);
}

} // namespace Orvex::Document::Detail
