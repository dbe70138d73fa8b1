// The retouching filter's transactions: every retouch reaches the layer inside one workspace
// transaction. Jobs write the work plane and the stroke map and list the rectangles they touched;
// the GUI thread copies those into the layer (FlushDirtyRects) and the commit stores the stroke map
// in the document's metadata, so that undo and redo carry the marks with the pixels.

#include "filters/retouch/PenMapHolder.h"
#include "filters/retouch/Pentimore.h"


#include "document/data/DocumentData.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/WorkSpace.h"
#include "gui/docks/OrvexMessageBox.h"
#include "restore/pens/BrushSourceCompositing.h"
#include "storage/ChannelId.h"
#include "storage/ChannelType.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace Orvex::Document::Filters {

using DataStorage::DataChannel;
using DataStorage::DataPyramid;
using DataStorage::PixelPlane;

namespace {

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5)
// alone would turn -2.5 into -2.
int roundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// The range test leans on the order of the task constants: a new task placed between eTaskLine and
// eTaskMorvanePen gets the layer's plane and a work copy in TransactionBegin without further
// change.
bool touchesLayerPixels(int task)
{
    return task == eTaskAreaRun || (task >= eTaskLine && task <= eTaskMorvanePen);
}

QString productName()
{
    const QVariant name = qApp ? qApp->property("ProductName") : QVariant();
    return name.isValid() && !name.toString().isEmpty() ? name.toString() : QStringLiteral("Pentimore");
}

void fillWithTypeMaximum(DataChannel& channel)
{
    channel.fillRectMax(channel.rect());
}

} // namespace

// Replaces both overlays and both maps together, because SyncStrokeMap compares and copies them at
// one common size. The marks in strokeMap_ are gone afterwards, so a caller that has a stored
// record must copy it back.
void Pentimore::resetOverlays(const ISize& size)
{
    // The viewport draws the overlays: it must never hold a replaced one.
    disconnectOverlays();
    exclusionOverlay_ = std::make_unique<DataPyramid>(exclusionPalette_, size, DataStorage::ProfilePtr());
    selectionOverlay_ = std::make_unique<DataPyramid>(selectionPalette_, size, DataStorage::ProfilePtr());
    // The map starts as a share of the blank one, so that later comparisons with it skip every
    // band the marks never reached.
    blankMap_ = DataChannel(size, DataStorage::ChannelU8);
    strokeMap_ = blankMap_;
    connectOverlays();
}

// Hands the job's options to the pen. TransactionBegin calls it last, since toPenBrush reads the
// stamp that may just have been rebuilt there. The snapshot is a pointer to the workPlane_ member,
// so it stays valid when that plane is assigned anew.
void Pentimore::preparePen()
{
    pen_.taskKind = transactionKind_;
    pen_.strokeValue = strokeValue_;
    pen_.algorithm = algorithm_;
    const PenJobOptions& o = transactionJob_.pen;
    pen_.keepSelection = o.protectRed;
    pen_.keepExclusion = o.protectBlue;
    pen_.bounds = layerRect_;
    pen_.ctrlHeld = o.restoreMode;
    pen_.flipFlags = o.flipFlags;
    pen_.cloneScale = o.cloneScale;
    pen_.sourceAnchor = o.sourcePoint;
    pen_.destAnchor = o.anchorPoint;
    pen_.snapshot = &workPlane_;
    brushStamp_.toPenBrush(pen_.brush);
}

// Opens the workspace transaction and prepares what the job writes to. On false nothing was opened
// or cleared, so the caller must not go on to commit. strokeEndOut receives the stored event of
// the last stroke and keeps its value when the document has no record.
bool Pentimore::TransactionBegin(PenEvent* strokeEndOut, int busyMode)
{
    qDebug("TransactionBegin().+");
    WorkSpace* ws = GetWorkSpace();
    if (transactionKind_ == eTaskNone || !ws) {
        qDebug("TransactionBegin(eTaskNone).-");
        return false;
    }
    inTransaction_ = true;
    restore_.dirtyTiles.clear();
    pen_.strokeRects.clear();
    transactionRects_.clear();
    restore_.errorText.clear();
    qDebug("TransactionBegin().clear");
    if (strokeEndOut)
        if (const PenMapHolder* record = FindPenMap(ws->GetDocument().get(), kPenMapSectionPath, kPenMapEntry))
            *strokeEndOut = record->event();
    ws->BeginTransaction(ClassInfo("FilterName"), ClassInfo("FilterIcon"), busyMode);

    const int task = transactionKind_;
    if (touchesLayerPixels(task)) {
        targetPlane_ = ws->EditRasterPlane(activeLayerId());
        if (targetPlane_) {
            // The work plane is kept between retouches and rebuilt only when size, sample type or
            // channel set differ. The type and channels compared here were cached by
            // SyncStrokeMap, so that must have run for the active layer before.
            if (!(workPlane_.size() == targetPlane_->size()) || int(workPlane_.commonType()) != sampleType_ ||
                workPlane_.channelMask(~0u) != channelSet_)
                workPlane_ = PixelPlane(channelSet_, DataStorage::ChannelType(sampleType_), targetPlane_->size(),
                                        targetPlane_->profile());
            // Copied even when the plane was kept: the job must start from the layer's present
            // pixels, not from the result of an earlier retouch or one that was rolled back.
            workPlane_.copyChannelsRect(*targetPlane_, channelSet_, targetPlane_->rect(), IPoint(0, 0));
        }
    }
    if (isStampBrushTask(task)) {
        qDebug("TransactionBegin( eTaskMorvanePen ).+");
        const RetouchJob& job = transactionJob_;
        const int size = job.penSize;
        const float s = float(size);
        const float q = task == eTaskMorvanePen ? 1.0f : job.penHardness;
        // Aspect and angle are compared as whole percents and degrees, so a tiny change does not
        // rebuild the stamp: an aspect of 0.333 becomes 33, and the stamp is then configured with
        // 0.33.
        const int aspectPercent = int(std::floor(job.penAspect * 100.0f + 0.5f));
        const int angleDegrees = roundHalfAway(job.pen.penAngle);
        const bool ellipse = job.pen.penEllipse;
        const bool shapeChanged = aspectPercent != stampAspectPercent_ || angleDegrees != stampAngleDegrees_ ||
                                  ellipse != stampEllipse_;
        if (shapeChanged) {
            stampAspectPercent_ = aspectPercent;
            stampAngleDegrees_ = angleDegrees;
            stampEllipse_ = ellipse;
            brushStamp_.configure(ellipse, float(aspectPercent) / 100.0f,
                                  float(double(angleDegrees) * 3.14159265358979323846 / 180.0), false);
        }
        const bool wantHard = task == eTaskMorvanePen;
        // Diameters are compared, not radii. With size 20 and hardness 0.5 a soft stamp is made
        // with radii 5 and 10, so the doubled radii give 10 and 20 and the next stroke finds
        // nothing to rebuild.
        const bool sizeChanged = roundHalfAway(2.0 * brushStamp_.outerRadius) != size ||
                                 roundHalfAway(2.0 * brushStamp_.innerRadius) != roundHalfAway(s * q);
        // The type is tested as well, because a hard and a soft stamp may agree in size. A changed
        // shape forces a rebuild even at the same radii.
        if (shapeChanged || sizeChanged || brushStamp_.type != (wantHard ? BrushStamp::kHard : BrushStamp::kSoft)) {
            if (wantHard)
                brushStamp_.makeHard(s / 2);
            else
                brushStamp_.makeSoft(s / 2 * q, s / 2);
        }
        const bool fromHistory = job.pen.restoreMode || task == eTaskHistoryPen;
        // Restoring paints from the history plane, but only if there is one; with an empty history
        // the stroke takes its source from the work plane instead.
        stampSource_ = fromHistory && historyPlane_.width() > 0 ? historyPlane_ : workPlane_;
        const DataStorage::ChannelType sourceType = stampSource_.commonType();
        if (!(penAccumulation_.size() == stampSource_.size()) || penAccumulation_.type() != sourceType) {
            penAccumulation_ = DataChannel(stampSource_.size(), int(sourceType));
            if (fromHistory)
                fillWithTypeMaximum(penAccumulation_);
        }
        if (!(pen_.brushCoverage.size() == workPlane_.size()))
            pen_.brushCoverage = DataChannel(workPlane_.size(), DataStorage::ChannelU16);
        // Coverage belongs to one stroke. Left over from the last one, it would be composited
        // again wherever the new stroke's dirty rectangle overlaps it.
        pen_.brushCoverage.fillRect(pen_.brushCoverage.rect(), nullptr);
        // Rounds up to whole tiles of 64 pixels, so partial tiles at the right and bottom edges
        // get a flag too: 1000 x 700 pixels give 16 x 11 = 176 flags.
        const size_t tiles = size_t((workPlane_.height() + 63) / 64) * size_t((workPlane_.width() + 63) / 64);
        pen_.tileDone.assign(tiles, 0);
        pen_.sourceTransformedOnce = false;
        pen_.pendingSourceRects.clear();
        pen_.sourcePlane = stampSource_;
        qDebug("TransactionBegin( eTaskMorvanePen ).-");
    }
    preparePen();
    qDebug("TransactionBegin().-");
    return true;
}

// For the stamp tasks this is the only way pixels reach the layer, as FlushDirtyRects does not
// copy the work plane for them. Without a target plane there is nothing to composite into and the
// call does nothing.
void Pentimore::applyStampBrush(const IRect& rect)
{
    if (!targetPlane_)
        return;
    const PenJobOptions& o = transactionJob_.pen;
    BrushSourceState state;
    state.taskKind = transactionKind_;
    state.ctrlHeld = o.restoreMode;
    state.cloneScale = o.cloneScale;
    state.flipFlags = o.flipFlags;
    state.sourceAnchor = o.sourcePoint;
    state.destAnchor = o.anchorPoint;
    state.channelSet = channelSet_;
    state.layerHasTransparency = hasTransparency_;
    state.layerLocks = layerLocks_;
    state.sourceMask = &penAccumulation_;
    const bool transformed = transactionKind_ == eTaskClonePen || transactionKind_ == eTaskMorvanePen;
    // The pen's own source plane is used only for a scaled or flipped clone. A clone at scale 1
    // without flips reads stampSource_, at scale 2 pen_.sourcePlane; in restore mode it is
    // stampSource_ again, whatever the scale.
    const PixelPlane& source =
        transactionKind_ == eTaskMorvaneRun ? stampSource_
        : (transformed && !o.restoreMode && (o.cloneScale != 1.0f || o.flipFlags != 0)) ? pen_.sourcePlane
                                                                                      : stampSource_;
    // Strength counts only for the history and clone pens; the other stamp tasks are composited at
    // full opacity.
    const float opacity =
        (transactionKind_ == eTaskHistoryPen || transactionKind_ == eTaskClonePen) ? o.strength : 1.0f;
    ApplyPenSource(state, rect, pen_.brushCoverage, opacity, workPlane_, source, *targetPlane_);
}

// Moves the rectangles listed so far into the layer, the overlays and the view, then empties the
// list. It may run many times in one transaction; TransactionCommit calls it once more to catch
// what was added since.
void Pentimore::FlushDirtyRects()
{
    RectRegion& dirty = restore_.dirtyTiles;
    const int task = transactionKind_;
    if (task == eTaskNone || dirty.isEmpty())
        return;
    if (targetPlane_) {
        // Tasks up to eTaskSpot finish their pixels in the work plane, so a plain copy of the
        // dirty region is enough. From eTaskHistoryPen on, the stamp coverage is composited over
        // the bounding rectangle of that region.
        if (task == eTaskAreaRun || (task >= eTaskLine && task <= eTaskSpot)) {
            targetPlane_->copyChannelsRegion(workPlane_, channelSet_, dirty, IPoint(0, 0));
            // A live update during a run: the layer keeps its transparent pixels' own colours.
            if (hiddenColours_.active())
                for (const IRect& r : dirty)
                    hiddenColours_.putBack(*targetPlane_, r);
        }
        else if (task >= eTaskHistoryPen)
            applyStampBrush(dirty.boundingRect());
    }
    if (task != eTaskMorvaneRun) {
        exclusionOverlay_->copyFromChannel(strokeMap_, DataStorage::ChannelIds::Indexed, dirty, IPoint(0, 0));
        selectionOverlay_->copyFromChannel(strokeMap_, DataStorage::ChannelIds::Indexed, dirty, IPoint(0, 0));
        exclusionOverlay_->flushUpdates();
        selectionOverlay_->flushUpdates();
    }
    // The sum of all flushes must be taken before the list is cleared: TransactionCommit uses it
    // to decide whether anything changed and which parts of the stroke map to store.
    transactionRects_.unite(dirty);
    // Jobs count in layer pixels and the workspace is told in document pixels: with the layer at
    // (100, 50), a rectangle starting at (10, 10) is reported as starting at (110, 60).
    std::vector<IRect> moved;
    moved.reserve(dirty.size());
    for (const IRect& r : dirty)
        moved.push_back(r.translated(layerOffset_.x, layerOffset_.y));
    if (WorkSpace* ws = GetWorkSpace())
        ws->InvalidateLayerRects(activeLayerId(), moved, true);
    dirty.clear();
}

void Pentimore::TransactionCommit(const PenEvent* strokeEnd)
{
    // The early return leaves inTransaction_, the target plane, the collected rectangles and the
    // workspace transaction as they are, so that the healing run goes on in the same transaction
    // and both end up in one step.
    if (transactionKind_ == eTaskMorvanePen) {
        // The stroke's transaction ends with the healing run that follows it.
        taskKind_ = eTaskMorvaneRun;
        queueRun(eTaskMorvaneRun);
        qDebug("TransactionCommit(eTaskMorvaneRun).-");
        return;
    }
    inTransaction_ = false;
    WorkSpace* ws = GetWorkSpace();
    if (transactionKind_ == eTaskNone) {
        qDebug("TransactionCommit(eTaskNone).-");
        return;
    }
    if (!ws || !ws->InTransaction()) {
        qDebug("TransactionCommit() - !InTransaction()");
        return;
    }
    // Has to come before the test for empty rectangles: a short job may have listed all its
    // rectangles without any flush so far, and would otherwise be taken for one that changed
    // nothing.
    FlushDirtyRects();
    if (transactionRects_.isEmpty()) {
        // Nothing was touched, so the transaction ends without leaving the user an undo step that
        // does nothing.
        ws->EndTransaction(int(Changes::EndedWithoutStep));
        qDebug("TransactionCommit().rollback");
        targetPlane_ = nullptr;
        return;
    }
    // The record is edited while the transaction is still open, so the marks belong to the same
    // step as the pixels. A null strokeEnd keeps the event stored earlier.
    if (PenMapHolder* record = EditPenMap(*ws, kPenMapSectionPath, kPenMapEntry)) {
        if (strokeEnd)
            record->setEvent(*strokeEnd);
        // Only the touched rectangles are copied into an existing map, which lets the rest stay
        // shared with the previous version; the tile comparison in SyncStrokeMap relies on that
        // for its speed. A record without a map takes the whole one.
        if (record->strokeMapCopy.width() > 0 && record->strokeMapCopy.height() > 0)
            record->strokeMapCopy.copyRects(strokeMap_, transactionRects_, IPoint(0, 0));
        else
            record->strokeMapCopy = strokeMap_;
        record->strokeRectsCopy = pen_.strokeRects;
    }
    ws->CommitTransaction();
    qDebug("TransactionCommit().commit");
    targetPlane_ = nullptr;
}

// Does nothing outside a transaction. The target plane and the dirty list are dropped before the
// workspace transaction ends, so a later flush cannot write the failed job's rectangles into the
// layer.
void Pentimore::TransactionRollback()
{
    qDebug("TransactionRollback().+");
    if (!inTransaction_) {
        qDebug("TransactionRollback().-!");
        return;
    }
    inTransaction_ = false;
    targetPlane_ = nullptr;
    restore_.dirtyTiles.clear();
    WorkSpace* ws = GetWorkSpace();
    if (ws && ws->InTransaction()) {
        ws->EndTransaction(int(Changes::EndedWithoutStep));
        qDebug("TransactionRollback().rollback");
    }
    // The marks go back with the pixels: the job may have written the map before it failed. A
    // filter on its way out lets its map go instead, and a job may still be reading it.
    if (!leaving_)
        SyncStrokeMap();
    // The message comes after the pixels and marks have been put back, and only if the job left a
    // text to show.
    if (showErrors && !leaving_ && !restore_.errorText.isEmpty())
        GUI::OrvexMessageBox::warning(nullptr, productName(), restore_.errorText);
    qDebug("TransactionRollback().-");
}

// Brings the cached layer facts, the map and the overlays in line with the document. A stored map
// of the right size is taken over by its differing tiles, one of another size is copied whole, and
// without a record the marks are cleared.
void Pentimore::SyncStrokeMap()
{
    WorkSpace* ws = GetWorkSpace();
    const DocumentData* doc = ws ? ws->GetDocument().get() : nullptr;
    if (!doc) {
        disconnectOverlays();
        exclusionOverlay_ = std::make_unique<DataPyramid>();
        selectionOverlay_ = std::make_unique<DataPyramid>();
        strokeMap_ = DataChannel(ISize(0, 0), DataStorage::ChannelU8);
        layerOffset_ = IPoint(0, 0);
        layerRect_ = IRect();
        return;
    }
    const uint32_t id = activeLayerId();
    const PixelPlane::ptr_t& plane = ws->GetLayerPlane(id);
    const ISize size = plane ? plane->size() : ISize(0, 0);
    layerLocks_ = int(doc->GetTotalLocks(id));
    channelSet_ = ws->GetChangeState();
    sampleType_ = plane ? int(plane->commonType()) : 0;
    const bool hasAlpha = channelSet_ & (1u << DataStorage::ChannelIds::Alpha);
    // True only if alpha comes with at least one other channel. Clearing the lowest set bit leaves
    // zero for a single channel: 8 & 7 is 0, while 15 & 14 is 14.
    hasTransparency_ = hasAlpha && (channelSet_ & (channelSet_ - 1)) != 0;

    bool fresh = false;
    if (selectionOverlay_->levelCount() == 0) {
        resetOverlays(size);
        fresh = true;
    }
    const Layer* layer = doc->FindLayer(id).get();
    // Rounded down rather than cut off, so a position of -0.5 gives -1 and the offset does not
    // jump direction around zero.
    layerOffset_ = layer ? IPoint(int(std::floor(layer->GetPosition().x)), int(std::floor(layer->GetPosition().y)))
                         : IPoint(0, 0);
    const ISize overlaySize =
        selectionOverlay_->levelCount() > 0 ? selectionOverlay_->level(0).size() : ISize(0, 0);
    const ISize docSize = doc->GetSize();
    // The layer's own size: the overlays are brought to it below when it changed (a crop, its undo).
    layerRect_ = IRect(0, 0, size.width, size.height)
                     .intersected(IRect(-layerOffset_.x, -layerOffset_.y, docSize.width - layerOffset_.x,
                                        docSize.height - layerOffset_.y));

    const IRect whole(0, 0, size.width, size.height);
    if (const PenMapHolder* record = FindPenMap(doc, kPenMapSectionPath, kPenMapEntry)) {
        if (overlaySize == size && record->strokeMapCopy.size() == size) {
            // Versions share the map's tiles: only the tiles that differ reach the overlays, so
            // undo and redo cost what the retouch changed, not the layer's size.
            RectRegion changed;
            strokeMap_.diffTiles(record->strokeMapCopy, changed);
            if (!changed.isEmpty()) {
                strokeMap_ = record->strokeMapCopy;
                exclusionOverlay_->copyFromChannel(strokeMap_, DataStorage::ChannelIds::Indexed, changed, IPoint(0, 0));
                selectionOverlay_->copyFromChannel(strokeMap_, DataStorage::ChannelIds::Indexed, changed, IPoint(0, 0));
                exclusionOverlay_->flushUpdates();
                selectionOverlay_->flushUpdates();
            }
            return;
        }
        if (!(overlaySize == size))
            resetOverlays(size);
        exclusionOverlay_->copyFromChannel(record->strokeMapCopy, DataStorage::ChannelIds::Indexed, whole, IPoint(0, 0));
        selectionOverlay_->copyFromChannel(record->strokeMapCopy, DataStorage::ChannelIds::Indexed, whole, IPoint(0, 0));
        // The stored map may be smaller than the layer. Clearing first keeps old marks from
        // staying in the area it does not cover.
        strokeMap_.fillRect(whole, nullptr);
        strokeMap_.copyRect(record->strokeMapCopy, whole, IPoint(0, 0));
        exclusionOverlay_->flushUpdates();
        selectionOverlay_->flushUpdates();
        return;
    }
    // A size change needs new overlays, which start blank. If they were built at the top of this
    // call they are blank already, and the comparison below can be skipped.
    if (!(overlaySize == size)) {
        resetOverlays(size);
    } else if (!fresh) {
        // No record: no marks. Clear only the tiles that hold some; the map and the blank one share
        // what the marks never reached, so the cost follows the marks, not the layer's size.
        if (!(blankMap_.size() == size))
            blankMap_ = DataChannel(size, DataStorage::ChannelU8);
        RectRegion marked;
        strokeMap_.diffTiles(blankMap_, marked);
        if (!marked.isEmpty()) {
            strokeMap_ = blankMap_;
            exclusionOverlay_->copyFromChannel(strokeMap_, DataStorage::ChannelIds::Indexed, marked, IPoint(0, 0));
            selectionOverlay_->copyFromChannel(strokeMap_, DataStorage::ChannelIds::Indexed, marked, IPoint(0, 0));
            exclusionOverlay_->flushUpdates();
            selectionOverlay_->flushUpdates();
        }
    }
}

// Puts a given map, centred, in place of the marks as a transaction of its own, which can be
// undone like a stroke. The task kind is borrowed for that time and restored on both ways out
// after the change. An empty map is refused.
bool Pentimore::setStrokeMap(const DataChannel& map)
{
    if (map.width() < 1 || map.height() < 1)
        return false;
    qDebug("setStrokeMap()");
    const int savedTask = transactionKind_;
    transactionKind_ = eTaskStrokePen;
    transactionJob_ = liveJob(eTaskStrokePen);
    if (!TransactionBegin(nullptr, 5)) {
        transactionKind_ = savedTask;
        return false;
    }
    const int W = strokeMap_.width(), H = strokeMap_.height(), w = map.width(), h = map.height();
    // Needed only if the new map leaves a margin in either direction, where the old marks would
    // otherwise remain.
    if (W > w || H > h)
        strokeMap_.fillRect(strokeMap_.rect(), nullptr);
    // A smaller map is centred and a larger one cropped evenly. For a width of 100, a map 60 wide
    // lands on columns 20 to 80; one 140 wide has dx = -20, and its columns 20 to 120 fill the
    // whole width.
    const int dx = (W - w) / 2, dy = (H - h) / 2;
    const IRect dest = IRect(dx, dy, dx + w, dy + h).intersected(IRect(0, 0, W, H));
    strokeMap_.copyRect(map, dest.translated(-dx, -dy), IPoint(dest.left, dest.top));
    // The whole map is listed, not just the copied part, because the cleared margin must reach the
    // overlays and the record too.
    restore_.dirtyTiles.add(IRect(0, 0, W, H));
    TransactionCommit(nullptr);
    transactionKind_ = savedTask;
    return true;
}

} // namespace Orvex::Document::Filters
