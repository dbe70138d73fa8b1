/*
 * Brings masks, raster planes and selections back in line with their document: a new rectangle is
 * worked out, the content is copied into a fresh object, and object, position and cached bounds
 * are replaced together. FitToDocument does the arithmetic, which fitChannel applies to masks and
 * RasterLayer::FitContent to pixel planes. The UpdateThumbnail methods drive this; the value 1 in
 * mode limits them to flagged objects and skips the picture keys, the value 2 asks for new keys.
 * The raster version must call the Layer version first, because that one still reads the live flag
 * which the raster step clears.
 */
#include "document/layers/ThumbnailFitting.h"

#include "document/layers/DocPath.h"
#include "document/layers/DocumentFormat.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/Selection.h"
#include "document/layers/ThumbnailKeys.h"
#include "storage/ChannelId.h"

#include <algorithm>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

// Clearing the low bits takes -70 to -128, where a division would round to -64.
int floorTo64(int v)
{
    return v & ~TileMask;  // towards minus infinity, also for negative values
}

// The channel fitted to the document; the new channel, or null when it already fits.
DataChannel::ptr_t fitChannel(const DataChannel& channel, const IRect& bounds, const IPoint& position, bool live,
                              const ISize& document, IRect& newBounds, IPoint& newPosition)
{
    // The two output parameters are written only when a channel is returned, so callers must test
    // the result before using them.
    const sDocumentFit fit = FitToDocument(channel.size(), bounds, position, live, document);
    if (!fit.changed)
        return DataChannel::ptr_t();
    // The new channel is 8-bit whatever the source was, and samples outside the content rectangle
    // are not carried over.
    DataChannel::ptr_t made(new DataChannel(ISize(fit.target.width(), fit.target.height()), ChannelU8));
    made->copyRect(channel, fit.content, fit.contentOffset);
    newBounds = fit.bounds;
    newPosition = IPoint(fit.target.left, fit.target.top);
    return made;
}

} // namespace

// For a 100 x 100 object at (-10, 20) with empty bounds in a 200 x 150 document, k is (-10, 20,
// 90, 120). Not live, the target becomes (-64, 0, 200, 150), the offset (54, 20) and the bounds
// (54, 20, 154, 120). Live, the target is the document, the offset stays (-10, 20) and the bounds
// are cut to (0, 20, 90, 120).
sDocumentFit FitToDocument(const ISize& size, const IRect& bounds, const IPoint& p, bool live, const ISize& doc)
{
    sDocumentFit f;
    f.content = bounds.isEmpty() ? IRect(0, 0, size.width, size.height) : bounds;
    const IRect k(f.content.left + p.x, f.content.top + p.y, f.content.right + p.x, f.content.bottom + p.y);
    if (live) {
        f.target = IRect(0, 0, doc.width, doc.height);
        f.contentOffset = IPoint(k.left, k.top);
    } else if (k.isEmpty()) {
        f.target = IRect(0, 0, doc.width, doc.height);
        f.contentOffset = IPoint(0, 0);
    } else {
        const int ax = floorTo64(std::min(k.left, 0)), ay = floorTo64(std::min(k.top, 0));
        f.target = IRect(ax, ay, std::max(k.right, doc.width), std::max(k.bottom, doc.height));
        f.contentOffset = IPoint(k.left - ax, k.top - ay);
    }
    // A result fed back in counts as unchanged, so repeated validation does not reallocate: the
    // 264 x 150 object at (-64, 0) from the example gives the same target and offset again.
    f.changed = !(f.target.width() == size.width && f.target.height() == size.height &&
                  f.contentOffset == IPoint(f.content.left, f.content.top) && f.target.left == p.x &&
                  f.target.top == p.y);
    f.bounds = IRect(f.contentOffset.x, f.contentOffset.y, f.contentOffset.x + f.content.width(),
                     f.contentOffset.y + f.content.height());
    if (live)
        f.bounds = f.bounds.intersected(IRect(0, 0, doc.width, doc.height));
    return f;
}

// ---- Layer

Layer::PixelPlane* Layer::PixelPlaneForEdit()
{
    // With null, UpdateThumbnail leaves the profile alone; layers that own a plane override this.
    return nullptr;
}

void Layer::UpdateThumbnail(const DocumentFormat& document, int mode)
{
    if ((mode & 1) && !(flags_ & FlagMaskToValidate))
        return;
    if (mask_) {
        IRect bounds;
        IPoint position;
        const DataChannel::ptr_t fitted = fitChannel(*mask_, GetMaskBounds(), GetMaskPixelOffset(),
                                                     flags_ & FlagLiveTransform, document.GetSize(), bounds, position);
        if (fitted) {
            mask_ = fitted;
            maskPosition_ = DPoint(position.x, position.y);
            SetCachedMaskBounds(bounds, true);
        }
    }
    flags_ &= ~FlagMaskToValidate;
    if (mode & 1)
        return;
    // The plane takes the document's profile when it has none and its channels fit it.
    const PixelPlane& shown = StoredPixelPlane();
    // The tests read the stored plane; the editable one, which may have to be detached, is asked
    // for only when a profile will be set.
    if (&shown != &EmptyPlane() && !shown.profile() && shown.channelCount() > 0 && document.GetColorInfo() &&
        shown.matchesProfile(document.GetColorInfo()))
        if (PixelPlane* plane = PixelPlaneForEdit())
            plane->setProfile(document.GetColorInfo());
    // Channel set repair.
    const uint32_t d = document.GetChannelSet();
    uint32_t s = channels_;
    // A set holding nothing but the three flags is left alone; otherwise a difference in bits 1 to
    // 12 makes the layer take the document's whole set.
    if ((s & 0x1FFEu) != (d & 0x1FFEu) && (s & ~(ChannelTransparency | ChannelMaskApplied | ChannelVectorMaskApplied)))
        s = d;
    // This comes after the repair because a set taken from the document may carry mask bits for
    // masks this layer lacks.
    if (!mask_)
        s &= ~ChannelMaskApplied;
    if (!vectorMask_)
        s &= ~ChannelVectorMaskApplied;
    channels_ = s | ChannelTransparency;
    // Keys of the stored pictures.
    const bool rekey = mode & 2;
    for (std::vector<QImage>* list : {&thumbnails_, &maskThumbnails_})
        if (ThumbnailListNeedsKey(*list, rekey))
            SetThumbnailListKey(*list, MakeThumbnailKey(document, *this, id_));
    // The shared path is asked first, so it is detached only when a key will really be written.
    if (vectorMask_ && vectorMask_->NeedsThumbnailStamp(rekey))
        SharedPtr<DocPath>::Detach(vectorMask_)->StampThumbnails(document, rekey);
}

// ---- Raster layers

Layer::PixelPlane* RasterLayer::PixelPlaneForEdit()
{
    return DetachPixelPlane(plane_);
}

void RasterLayer::FitContent(const DocumentFormat& document, bool live, bool rebuild)
{
    const ISize size = plane_ ? plane_->size() : ISize();
    const sDocumentFit fit = FitToDocument(size, GetBounds(), GetPixelOffset(), live, document.GetSize());
    // A rebuild without a geometry change still works, since the fit is filled in either way. A
    // missing plane has size zero and so gets a blank one of the document's size.
    if (!fit.changed && !rebuild)
        return;
    PixelPlane::ptr_t made(new PixelPlane(document.GetChannelSet() & DocumentFormat::DocumentChannelMask,
                                          ChannelType(document.GetSampleType()),
                                          ISize(fit.target.width(), fit.target.height()), document.GetColorInfo()));
    if (plane_) {
        made->copyRect(*plane_, fit.content, fit.contentOffset);
        // A plane without transparency was opaque: its content stays visible in the new one.
        if (made->hasChannel(ChannelIds::Alpha) && !plane_->hasChannel(ChannelIds::Alpha))
            made->channelRW(ChannelIds::Alpha)
                ->fillRectMax(IRect(fit.contentOffset.x, fit.contentOffset.y,
                                    fit.contentOffset.x + fit.content.width(),
                                    fit.contentOffset.y + fit.content.height()));
    }
    plane_ = made;
    SetPosition(fit.target.left, fit.target.top);
    SetCachedBounds(fit.bounds, true);
}

void RasterLayer::UpdateThumbnail(const DocumentFormat& document, int mode)
{
    Layer::UpdateThumbnail(document, mode);
    if ((mode & 1) && !(GetFlags() & FlagThumbnailStale))
        return;
    // The live flag must be read before the next line clears it.
    const bool live = GetFlags() & FlagLiveTransform;
    SetFlags(GetFlags() & ~(FlagThumbnailStale | FlagLiveTransform));
    // The base call may just have given the plane the document's profile, in which case the
    // profile no longer forces a rebuild.
    const bool rebuild =
        plane_ && (plane_->commonType() != document.GetSampleType() ||
                   plane_->channelMask(DocumentFormat::DocumentChannelMask) != document.GetChannelSet() ||
                   plane_->profile() != document.GetColorInfo());
    FitContent(document, live, rebuild);
}

// ---- Selections

void Selection::UpdateThumbnail(const DocumentFormat& document, int mode)
{
    // Without a mask the flags stay set, so a mask that arrives later is still validated.
    if (((mode & 1) && !(flags_ & FlagChanged)) || !mask_)
        return;
    // A live selection (a crop that deletes the cropped area) is cut to the canvas.
    const bool live = flags_ & FlagLive;
    flags_ &= ~(FlagChanged | FlagLive);
    IRect bounds;
    IPoint position;
    const DataChannel::ptr_t fitted =
        fitChannel(*mask_, GetBounds(), GetPixelOffset(), live, document.GetSize(), bounds, position);
    if (fitted) {
        mask_ = fitted;
        position_ = DPoint(position.x, position.y);
        SetCachedBounds(bounds, true);
    }
    if (!(mode & 1) && ThumbnailListNeedsKey(thumbnails_, mode & 2))
        SetThumbnailListKey(thumbnails_, MakeThumbnailKey(document, *this, id_));
}

void Selection::SetThumbnail(const QImage& image, const QString& key)
{
    StoreThumbnail(thumbnails_, image, key);
}

// Not const, because a size not yet in the list is scaled and appended.
bool Selection::GetThumbnail(QImage& out, int size)
{
    return ThumbnailOfSize(thumbnails_, out, size);
}

// ---- Paths

bool DocPath::NeedsThumbnailStamp(bool rekey) const
{
    return ThumbnailListNeedsKey(thumbnails_, rekey);
}

void DocPath::StampThumbnails(const DocumentFormat& document, bool rekey)
{
    if (ThumbnailListNeedsKey(thumbnails_, rekey))
        SetThumbnailListKey(thumbnails_, MakeThumbnailKey(document, *this, id_));
}

void DocPath::SetThumbnail(const QImage& image, const QString& key)
{
    StoreThumbnail(thumbnails_, image, key);
}

bool DocPath::GetThumbnail(QImage& out, int size)
{
    return ThumbnailOfSize(thumbnails_, out, size);
}

} // namespace Orvex::Document
