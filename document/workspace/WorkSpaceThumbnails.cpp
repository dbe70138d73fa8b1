/*
 * Turns thumbnail requests queued by the scene graph into jobs for a worker, stores the finished
 * pictures and looks them up again. Dispatching drains the queue, chooses a pixel source for each
 * request and puts back those that must wait for the graph. A finished job comes back through the
 * slot, which writes the picture into its owner and on into later document versions, then signals
 * that it is ready. Lookup goes the other way, from the current version back through earlier ones.
 * The kind number selects the object class throughout, so the casts in the helpers rely on kind
 * and owner agreeing.
 */
#include "document/workspace/WorkSpace.h"

#include "document/layers/TextOnPathLayer.h"
#include "document/layers/ThumbnailKeys.h"

#include <cmath>

namespace Orvex::Document {

namespace {

using Detail::ThumbnailThread;
using DataStorage::PixelPlane;

IPoint floorPoint(const DPoint& p)
{
    return IPoint(int(std::floor(p.x)), int(std::floor(p.y)));
}

// The path a kind 2, 4 or 5 request names, null when absent.
DocPath* pathOf(const DocumentData& document, int kind, uint32_t id)
{
    // Only kind 4 reads id as a path id; the others read it as a layer id and take the path from
    // that layer.
    if (kind == 4)
        return document.FindPath(id).get();
    Layer* layer = document.FindLayer(id).get();
    if (kind == 5) {
        const auto* text = qobject_cast<const TextOnPathLayer*>(layer);
        return text && text->GetData() ? text->GetData()->path.get() : nullptr;
    }
    return layer ? layer->GetVectorMask().get() : nullptr;
}

// The object that holds a kind's pictures in one version; null when it is absent there.
QObject* ownerOf(const DocumentData& document, int kind, uint32_t id)
{
    switch (kind) {
    case 0:
    case 1:
        // Id 0 means the root group, which is taken from the document directly instead of being
        // searched for.
        return id == 0 ? static_cast<QObject*>(&document.GetRoot()) : document.FindLayer(id).get();
    case 3:
        return document.FindSelection(int32_t(id), false).get();
    case 2:
    case 4:
    case 5:
        return pathOf(document, kind, id);
    default:
        return nullptr;
    }
}

// The casts are unchecked: owner must be non-null and of the class that ownerOf() returns for the
// same kind.
QString keyOfOwner(int kind, QObject* owner)
{
    if (kind == 0 || kind == 1)
        return static_cast<Layer*>(owner)->GetThumbnailKey(kind == 1);
    if (kind == 3)
        return ThumbnailListKey(static_cast<Selection*>(owner)->Thumbnails());
    return ThumbnailListKey(static_cast<DocPath*>(owner)->Thumbnails());
}

void storeIntoOwner(int kind, QObject* owner, const QImage& image, const QString& key)
{
    if (kind == 0 || kind == 1)
        static_cast<Layer*>(owner)->SetThumbnail(image, kind == 1, key);
    else if (kind == 3)
        static_cast<Selection*>(owner)->SetThumbnail(image, key);
    else
        static_cast<DocPath*>(owner)->SetThumbnail(image, key);
}

} // namespace

void WorkSpace::EnableThumbnails(bool on)
{
    // Asking for the state already in force does nothing, so repeated calls neither leak a thread
    // nor delete one twice.
    if (on == (thumbnailThread_ != nullptr))
        return;
    if (on) {
        thumbnailThread_ = new ThumbnailThread();
        // The leading 1 is what Qt's SLOT() macro puts before a slot signature. The text is
        // matched at run time, so renaming the slot or changing its parameters must be repeated
        // here.
        thumbnailThread_->ConnectThread(this, "1SignalFromThumbnailThread( int, const void* )", true);
        return;
    }
    ThumbnailThread* t = thumbnailThread_;
    // The member is cleared before the thread is stopped, so code that runs meanwhile and tests
    // thumbnailThread_ already sees thumbnails as off. Stopping comes before the delete.
    thumbnailThread_ = nullptr;
    t->StopThread();
    delete t;
}

void WorkSpace::DispatchThumbnailRequests(const DocumentData* document)
{
    if (!sceneGraph_ || !thumbnailThread_ || sceneGraph_->ThumbnailQueue().empty()) {
        deferredOverlays_ &= ~0x10u;
        return;
    }
    std::vector<Detail::ISceneGraph::sThumbnailRef> queue;
    // Takes all requests at once. Those that must wait are collected in kept and become the new
    // queue after the loop.
    queue.swap(sceneGraph_->ThumbnailQueue());
    std::vector<Detail::ISceneGraph::sThumbnailRef> kept;
    std::vector<ThumbnailThread::sJob> jobs;
    std::vector<std::pair<int, uint32_t>> ready;
    const bool graphCurrent = sceneGraph_->Mode() != 1;
    // Tells whether a request for the same document is already waiting. Since it looks at what was
    // kept so far, the order of the queue matters: a kept root request makes later requests of
    // that document wait too, where they have no usable graph level.
    auto keptFor = [&](const DocumentData* d) {
        for (const auto& k : kept)
            if (k.object.get() == d)
                return true;
        return false;
    };
    for (auto& request : queue) {
        DocumentData* d = request.object.get();
        if (!d)
            continue;
        // The graph's levels are used just for the document passed in, and not while the graph is
        // in mode 1; other requests must draw on the stored pixels of their own version.
        const bool fresh = d == document && graphCurrent;
        ThumbnailThread::sJob job;
        job.kind = request.kind;
        job.document = request.object;
        job.id = request.id;
        int kind = request.kind;
        const PixelPlane* level = fresh ? sceneGraph_->ThumbnailLevel(kind, request.id) : nullptr;
        // The root group's picture comes from the graph alone, with no stored plane to fall back
        // on. Without a level the request waits if it is for the current document or one already
        // waiting; for another document it is dropped.
        if (kind == 0 && request.id == 0) {
            if (fresh && level) {
                job.owner = &d->GetRoot();
                job.plane = *level;
                job.stamp = MakeThumbnailKey(*d, d->GetRoot(), 0);
                jobs.push_back(job);
            } else if (d == document || keptFor(d)) {
                kept.push_back(request);
            }
            continue;
        }
        if (kind == 3) {
            Selection* s = d->FindSelection(int32_t(request.id), false).get();
            if (!s)
                continue;
            // The graph's level serves a selection only while that selection is the one shown;
            // otherwise its own mask is the source.
            if (fresh && level && sceneGraph_->ShownSelectionId() == int32_t(request.id)) {
                job.plane = *level;
            } else if (keptFor(d)) {
                kept.push_back(request);
                continue;
            } else if (s->GetMask() && s->GetMask()->width() > 0 && s->GetMask()->height() > 0) {
                job.plane = PixelPlane(*s->GetMask(), DataStorage::ChannelIds::Gray);
                job.position = floorPoint(s->GetPosition());
            } else {
                // An empty selection needs no job: the old picture is cleared and the request
                // still counts as ready, so listeners hear of the change.
                s->SetThumbnail(QImage(), QString());
                ready.emplace_back(3, request.id);
                continue;
            }
            job.owner = s;
            job.stamp = MakeThumbnailKey(*d, *s, request.id);
            jobs.push_back(job);
            continue;
        }
        Layer* layer = nullptr;
        if (kind == 0 || kind == 1) {
            layer = d->FindLayer(request.id).get();
            if (!layer)
                continue;
            // A text-on-path layer is pictured by its path, so the request turns into kind 5 here
            // and goes on through the path branch, which also writes the new kind into the job.
            if (kind == 0 && layer->GetLayerType() == Layer::TypeTextOnPath) {
                if (!pathOf(*d, 5, request.id))
                    continue;
                kind = 5;
            }
        }
        if (kind == 2 || kind == 4 || kind == 5) {
            DocPath* path = pathOf(*d, kind, request.id);
            if (!path)
                continue;
            const DocPath::DataPtr& data = path->GetData();
            job.kind = kind;
            if (data && data->raster.width() > 0 && data->raster.height() > 0) {
                job.owner = path;
                job.plane = PixelPlane(data->raster, DataStorage::ChannelIds::Gray);
                job.stamp = MakeThumbnailKey(*d, *path, request.id);
                jobs.push_back(job);
            } else {
                path->SetThumbnail(QImage(), QString());
                ready.emplace_back(kind, request.id);
            }
            continue;
        }
        if (kind != 0 && kind != 1)
            continue;
        const int type = layer->GetLayerType();
        // Layer pictures are made for these three types; requests for other types end here without
        // a signal.
        if (kind == 0 && type != Layer::TypeRaster && type != Layer::TypeShapes && type != Layer::TypeSmartObject)
            continue;
        if (fresh && level) {
            job.plane = *level;
        } else if (keptFor(d)) {
            kept.push_back(request);
            continue;
        } else if (kind == 1) {
            if (!layer->GetMask()) {
                layer->SetThumbnail(QImage(), true, QString());
                ready.emplace_back(1, request.id);
                continue;
            }
            job.plane = PixelPlane(*layer->GetMask(), DataStorage::ChannelIds::Gray);
            job.position = floorPoint(layer->GetMaskPosition());
        } else {
            const PixelPlane& plane = layer->GetPixelPlane();
            if (plane.width() <= 0 || plane.height() <= 0) {
                layer->SetThumbnail(QImage(), false, QString());
                ready.emplace_back(0, request.id);
                continue;
            }
            job.plane = plane;
            // Rounded to the nearest pixel, unlike the mask's floor above: 2.7 gives 3 here and 2
            // for a mask.
            job.position = IPoint(int(std::lround(layer->GetPosition().x)), int(std::lround(layer->GetPosition().y)));
        }
        job.owner = layer;
        job.stamp = MakeThumbnailKey(*d, *layer, request.id);
        jobs.push_back(job);
    }
    // The queue and the deferred flag are settled before jobs run and signals go out, so a slot
    // that leads back here finds both up to date.
    sceneGraph_->ThumbnailQueue() = std::move(kept);
    if (sceneGraph_->ThumbnailQueue().empty())
        deferredOverlays_ &= ~0x10u;
    for (const ThumbnailThread::sJob& j : jobs)
        thumbnailThread_->RunSynchronously(&j);
    for (const auto& [k, id] : ready)
        emit ThumbnailReady(k, int(id));
}

void WorkSpace::SignalFromThumbnailThread(int, const void* userData)
{
    const auto* job = static_cast<const ThumbnailThread::sJob*>(userData);
    // A result whose owner no longer exists is dropped without a signal.
    if (!job || job->owner.isNull())
        return;
    storeThumbnail(job->kind, job->id, job->document.get(), job->owner.data(), job->image, job->stamp);
    emit ThumbnailReady(job->kind, int(job->id));
}

void WorkSpace::storeThumbnail(int kind, uint32_t id, const DocumentData* from, QObject* owner, const QImage& image,
                               const QString& key)
{
    // The owner gets the picture first, then the versions after it in the history. The walk ends
    // at the first version where the object is absent or its key counter has reached the new one.
    // With counter 7 and separate objects at 5, 6, 9 and 4, the first two are updated and the walk
    // stops at 9, so newer pictures are not overwritten and the 4 is not reached.
    storeIntoOwner(kind, owner, image, key);
    const qint64 counter = ThumbnailKeyCounter(key);
    std::vector<DocumentData::ptr_t> later;
    undoTree_.CollectDocumentsAfter(from ? from : document_.get(), later);
    for (const DocumentData::ptr_t& version : later) {
        if (!version)
            continue;
        QObject* o = ownerOf(*version, kind, id);
        if (!o || ThumbnailKeyCounter(keyOfOwner(kind, o)) >= counter)
            break;
        if (o != owner)
            storeIntoOwner(kind, o, image, key);
    }
}

void WorkSpace::GetThumbnail(int kind, uint32_t id, QImage& image, int size)
{
    // Nothing found must not leave the caller's earlier picture in place.
    image = QImage();
    if (!document_)
        return;
    // The current version comes first, then the earlier ones in reverse of the order collected, so
    // a picture made before the last edit can stand in until a new one is stored.
    std::vector<DocumentData::ptr_t> versions{document_};
    {
        std::vector<DocumentData::ptr_t> before;
        undoTree_.CollectDocumentsBefore(before);
        for (auto it = before.rbegin(); it != before.rend(); ++it)
            versions.push_back(*it);
    }
    for (const DocumentData::ptr_t& version : versions) {
        if (!version)
            continue;
        const DocumentData& d = *version;
        QString emptyKey;
        bool empty = false;
        bool found = false;
        switch (kind) {
        case 0:
        case 1: {
            Layer* layer = id == 0 ? &d.GetRoot() : d.FindLayer(id).get();
            if (!layer) {
                // An absent object ends the search with a null image, since an older version's
                // picture would show something that no longer exists.
                empty = true;
            } else if (kind == 0 && id != 0 && layer->GetBounds().isEmpty()) {
                // The root, id 0, is exempt from the bounds test and is looked up even when empty.
                empty = true;
            } else if (kind == 1 && (!layer->GetMask() || layer->GetMaskBounds().isEmpty())) {
                empty = true;
                emptyKey = MakeThumbnailKey(d, *layer, id);
            } else {
                found = layer->GetThumbnail(image, kind == 1, size);
            }
            break;
        }
        case 3: {
            Selection* s = d.FindSelection(int32_t(id), false).get();
            if (!s) {
                empty = true;
            } else if (s->GetBounds().isEmpty()) {
                empty = true;
                emptyKey = MakeThumbnailKey(d, *s, id);
            } else {
                found = s->GetThumbnail(image, size);
            }
            break;
        }
        case 2:
        case 4:
        case 5: {
            DocPath* path = pathOf(d, kind, id);
            if (!path) {
                empty = true;
            } else if (!path->GetData()) {
                empty = true;
                emptyKey = MakeThumbnailKey(d, *path, id);
            } else {
                found = path->GetThumbnail(image, size);
            }
            break;
        }
        default:
            empty = true;
            break;
        }
        if (empty) {
            if (!emptyKey.isEmpty()) {
                // An object that exists but is empty yields a 1 by 1 image carrying its key, which
                // lets the caller tell it from the null image of an absent object.
                image = QImage(1, 1, QImage::Format_Mono);
                image.fill(0);
                image.setText(kThumbnailText, emptyKey);
            }
            return;
        }
        // A picture without key text does not end the search; the next version is tried.
        if (found && !image.text(kThumbnailText).isEmpty())
            return;
    }
}

} // namespace Orvex::Document
