// Keeping the scene graph in step with the workspace: new or changed documents and layer trees,
// the current layer, the selection, the working channels, changes of single layers, layers
// replaced by copy-on-write editing, anchors and thumbnail requests. Everything here runs on the
// GUI thread, records what became stale and asks for a deferred validation; no pixels are
// computed.

#include "document/DocumentLog.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/GroupNodes.h"
#include "document/scenegraph/LayerNodes.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/scenegraph/SceneGraphBuilder.h"
#include "storage/ChannelId.h"

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

// Each extra channel is a single bit above the colour bits (0x1ffe), so one mask can carry both
// and be split with plain bit tests.
constexpr uint32_t kAlpha = 0x2000u, kMask = 0x4000u, kSelection = 0x8000u;

// A function-local static, so that callers can be handed a reference that outlives the call when
// there is nothing to show.
const PixelPlane& emptyPlane()
{
    static const PixelPlane empty;
    return empty;
}

// Applied to the colour bits of a requested mask only. applyWorkingChannels compares the result
// with compositeModel of the composite's channels, so the two must use the same codes.
int workingModel(uint32_t mask)
{
    return SubsetColorModel(mask);
}

int compositeModel(uint32_t mask)
{
    return FormatColorModel(mask);
}

using Path = std::vector<std::pair<cBaseNodeSG::List*, int>>;

// Depth first in list order through groups and the clipped lists of clipping groups (not their
// bases); the path of {list, index} pairs down to the first node with the id.
bool findPath(cBaseNodeSG::List& list, uint32_t id, Path& path)
{
    // On success path.back() is the slot of the match and the entry before it the slot of the
    // enclosing group; a failed branch pops what it pushed. A clipping group carries its base's
    // id, so looking up the base yields the slot of the wrapper. The pairs point into the lists
    // and go stale as soon as one of them changes.
    for (size_t i = 0; i < list.size(); ++i) {
        cBaseNodeSG* n = list[i].get();
        path.emplace_back(&list, int(i));
        if (n->layerId == id)
            return true;
        if (n->kind == cBaseNodeSG::KindGroup && findPath(static_cast<cGroupLayerSG*>(n)->children, id, path))
            return true;
        if (n->kind == cBaseNodeSG::KindClipping && findPath(static_cast<cClippingMaskSG*>(n)->clippedNodes, id, path))
            return true;
        path.pop_back();
    }
    return false;
}

} // namespace

// ---- The workspace's entry points

int cSceneGraph::UpdateDocument(const DocumentData::ptr_t& document, int32_t activeSelectionId,
                                const ActiveLayers& active, int mode)
{
    return Update(document.get(), activeSelectionId, active.layerIds, mode);
}

void cSceneGraph::DocumentReplaced(const DocumentData* document)
{
    SetDocumentReference(document);
}

void cSceneGraph::SetDocumentReference(const DocumentData* document)
{
    // Only the weak pointer moves: nodes and stamp stay as they are until the next Update.
    document_ = const_cast<DocumentData*>(document);
}

// Marks nothing stale in the graph; it only passes the request on to the thumbnails. Stale pixels
// are reported through the channel, rectangle and node variants below.
void cSceneGraph::InvalidateLayer(const DocumentData* document, uint32_t layerId, int how)
{
    RequestThumbnails(document, layerId, how);
}

void cSceneGraph::InvalidateLayerChannels(uint32_t layerId, uint32_t channels)
{
    InvalidateLayerById(layerId, channels);
}

void cSceneGraph::InvalidateLayerRects(uint32_t layerId, uint32_t channels, const std::vector<IRect>& rects)
{
    RectRegion r;
    for (const IRect& m : rects)
        r.add(m);
    InvalidateLayerRegion(layerId, channels, r);
}

void cSceneGraph::InvalidateLayerNode(uint32_t layerId, int how, uint32_t channels)
{
    SetLayerChanged(layerId, how, channels);
}

// Ignored for a selection other than the shown one, and in states up to StateBuilt. Otherwise the
// whole overlay becomes stale, whatever was marked before.
void cSceneGraph::InvalidateSelection(int32_t selectionId)
{
    if (selectionId != selectionId_ || state_ <= StateBuilt)
        return;
    selectionDirty_ = RectRegion(selectionPyramid_.levelCount() ? selectionPyramid_.level(0).rect() : IRect());
    requestDeferredValidate();
}

void cSceneGraph::InvalidateSelectionRects(int32_t selectionId, const std::vector<IRect>& rects)
{
    RectRegion r;
    for (const IRect& m : rects)
        r.add(m);
    InvalidateSelectionRegion(selectionId, r);
}

void cSceneGraph::InvalidateSelectionRegion(int32_t selectionId, const RectRegion& region)
{
    if (selectionId != selectionId_ || state_ <= StateBuilt || region.isEmpty())
        return;
    selectionDirty_.unite(region);
    requestDeferredValidate();
}

void cSceneGraph::SelectionReplaced(int32_t selectionId, Selection* selection, bool replaced,
                                    const DocumentData::ptr_t& holder, int how)
{
    // Swaps the objects behind an unchanged id and marks no area stale; the InvalidateSelection
    // operations do that.
    if (!replaced || selectionId != selectionId_)
        return;
    document_ = holder.get();
    selection_ = selection;
    if (how && thumbnailsEnabled_)
        RequestThumbnail(3, holder.get(), uint32_t(selectionId));
}

int cSceneGraph::ReplaceLayerNode(uint32_t layerId, Layer* layer)
{
    // The cast yields null for a layer that is not a raster layer, and RasterizeNode then makes a
    // node without a layer and with id 0.
    return RasterizeNode(layerId, qobject_cast<RasterLayer*>(layer));
}

void cSceneGraph::ResetPending()
{
    InvalidateStructure();
}

int cSceneGraph::SetActiveLayer(uint32_t layerId, int targetKind, int)
{
    // No document, id 0 and an id the document does not know all end up as a null layer, which
    // SetCurrentLayer treats as no current layer.
    Layer* layer = document_ && layerId ? document_->FindLayer(layerId).get() : nullptr;
    return SetCurrentLayer(layer, targetKind, true);
}

int cSceneGraph::SetActiveSelection(Selection* selection)
{
    return SetSelection(selection);
}

bool cSceneGraph::SetChannels(uint32_t channels)
{
    return SetWorkingChannels(channels);
}

void cSceneGraph::UndoStateChanged()
{
    CommitLayers();
}

// ---- Update

int cSceneGraph::Update(const DocumentData* doc, int32_t selectionId, const std::vector<uint32_t>& selectedIds,
                        int mode)
{
    // Bit 8 is stripped before the mode is compared, and the cleared stamp keeps a root with a
    // non-zero tag from matching in the shortcut below.
    if (mode & 8) {
        mode &= ~8;
        rootStamp_ = 0;
    }
    if (mode != 1 && state_ < StateBuilt)
        mode = 1;
    // A changed layer structure needs new nodes: cancelling alone would keep the old tree.
    if (mode == 2)
        mode = 1;
    if (!doc)
        return 0;
    document_ = const_cast<DocumentData*>(doc);
    const ProfilePtr profileHold = doc->GetColorInfo();
    // Only a selection of exactly one layer gives a current layer; none or several count as 0.
    const uint32_t id = selectedIds.size() == 1 ? selectedIds.front() : 0u;
    Selection* sel = doc->FindSelection(selectionId, false).get();
    const uint32_t docChannels = doc->GetChannelSet() & ChannelMasks::RegionIds;
    const PixelFormat format(docChannels, doc->GetSampleType());

    // The profile is compared by object, not by content: an equal profile held in another object
    // still takes the full path.
    const bool levelsMatch = !levels_.empty() && levels_.size() == doc->GetSize() &&
                             levels_[0].plane().commonType() == doc->GetSampleType() &&
                             levels_[0].plane().channelMask(ChannelMasks::RegionIds) == docChannels &&
                             levels_.profile().get() == doc->GetColorInfo().get();
    // Shortcut for an unchanged root tag: no node is touched, only the selection and the current
    // layer are compared. While the working view shows the selection (kind 3) the change goes
    // through SetSelection, because losing the mask must also switch the working channels back to
    // the composite.
    if (rootStamp_ == int32_t(doc->GetRoot().tag()) && state_ > StateBuilt && levelsMatch) {
        int result = 0;
        if (sel != selection_.data()) {
            if (workingKind_ == 3) {
                result = SetSelection(sel);
            } else {
                Selection* old = selection_.data();
                selectionId_ = selectionId;
                selection_ = sel;
                result = setSelectionOverlay(doc->GetSize(), old);
                if (state_ > StateBuilt)
                    requestDeferredValidate();
            }
        }
        if (workingKind_ == 2 && currentLayerId_ != id)
            result |= SetCurrentLayer(id ? doc->FindLayer(id).get() : nullptr, 0, true);
        return result;
    }

    rootStamp_ = int32_t(doc->GetRoot().tag());
    // Must run before currentLayerId_ is overwritten, as the old id is what tells whether the
    // working view now shows another layer.
    if (workingKind_ == 2 && currentLayerId_ != id)
        workingDirty_ = RectRegion(workingPyramid_.levelCount() ? workingPyramid_.level(0).rect() : IRect());
    currentLayerId_ = id;
    currentLayer_ = id ? doc->FindLayer(id).get() : nullptr;
    // Kept before selection_ is replaced: setSelectionOverlay compares this old object with the
    // new one to find the changed area.
    Selection* oldSelection = selection_.data();
    selectionId_ = selectionId;
    selection_ = sel;
    int result = setSelectionOverlay(doc->GetSize(), oldSelection);
    if (!selectionDirty_.isEmpty() && state_ == StateValid)
        state_ = StateStale;

    // The new list is built aside, and the worker is stopped only before it replaces nodes_. A
    // document with an empty side is not visited at all, so it ends like one without layers.
    if (mode == 1) {
        cBaseNodeSG::List fresh;
        fresh.reserve(nodes_.size());
        if (doc->GetSize().width > 0 && doc->GetSize().height > 0) {
            BuildSceneGraph builder(BuildSceneGraph::ColorModelOf(doc->GetChannelSet()), fresh);
            doc->GetRoot().Accept(builder);
        }
        Stop(false);
        if (!fresh.empty()) {
            // Anchors go in before the swap, while fresh is not yet the live list: placeAnchor
            // then inserts without lock or Attach, and updateLevels attaches them together with
            // the other nodes. Slot 0 follows the current layer, slot 1 keeps its last request.
            placeAnchor(0, currentLayerId_, 2, &fresh);
            placeAnchor(1, anchors_[1].layerId, anchors_[1].kind, &fresh);
            nodes_.swap(fresh);
            // Raises a lower state to StateBuilt, since updateLevels returns at once below it, and
            // turns StateValid into StateStale. After the swap fresh holds the old nodes, which
            // updateLevels matches against the new ones.
            state_ = state_ < StateStale ? StateBuilt : (state_ == StateValid ? StateStale : state_);
            result |= updateLevels(format, doc->GetSize(), doc->GetColorInfo(), &fresh);
            return result;
        }
        // Neither old nor new nodes: nothing has to be composited, but the views still get a
        // pyramid of the document's size to draw from.
        if (nodes_.empty()) {
            workingChannels_ = docChannels;
            state_ = StateNoNodes;
            if (viewPyramid_.levelCount() == 0 || viewPyramid_.level(0).size() != doc->GetSize()) {
                DataPyramid empty(docChannels, doc->GetSampleType(), doc->GetSize(), doc->GetColorInfo());
                viewPyramid_.swap(empty);
            }
            return result;
        }
        releaseNodes();
        Stop(false);
        state_ = StateStale;
        if (!levels_.empty()) {
            // The last nodes have just gone, so the old composite is stale over its full area and
            // has to be computed once more without them.
            levels_.markDirty(levels_[0].rect(), levels_[0].plane().channelMask(ChannelMasks::RegionIds));
            if (workingKind_ == 2) {
                applyWorkingChannels(levels_[0].plane().channelMask(ChannelMasks::RegionIds));
                result |= 4;
                workingDirty_ = RectRegion(workingPyramid_.levelCount() ? workingPyramid_.level(0).rect() : IRect());
            }
        }
        requestDeferredValidate();
        return result;
    }
    // The node list itself stays. Passing &nodes_ as the previous list below tells updateLevels
    // that each node continues from itself.
    if (mode == 4)
        for (const cBaseNodeSG::ptr_t& n : nodes_)
            n->Rebind(*doc);
    result |= updateLevels(format, doc->GetSize(), doc->GetColorInfo(), &nodes_);
    return result;
}

int cSceneGraph::updateLevels(const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                              const cBaseNodeSG::List* previous)
{
    if (state_ < StateBuilt)
        return 0;
    const uint32_t formatMask = format.channelMask();
    // Decided before the levels can be exchanged, because it compares with the old ones: the
    // working channels survive while the channel set stays the same, otherwise all channels of the
    // new format are shown.
    const uint32_t wm = (!levels_.empty() && formatMask == levels_[0].plane().channelMask(ChannelMasks::RegionIds))
                            ? workingChannels_
                            : formatMask;
    bool markAll = false;
    // With matching levels the origin of the nodes decides how much is kept: the same list
    // attaches each node to itself, no earlier nodes mean that everything is stale, and a
    // different list is paired up by AttachMatched, whose result tells whether everything must be
    // marked after all.
    if (levels_.differs(format, size, profile) == 0) {
        state_ = StateStale;
        if (previous == &nodes_) {
            for (const cBaseNodeSG::ptr_t& n : nodes_)
                n->Attach(format, size, profile, n.get(), 0);
        } else if (!previous || previous->empty()) {
            for (const cBaseNodeSG::ptr_t& n : nodes_)
                n->Attach(format, size, profile, nullptr, 0);
            markAll = true;
        } else if (!nodes_.empty()) {
            Stop(false);
            markAll = AttachMatched(nodes_, *previous, format, size, profile);
        } else {
            markAll = true;
        }
    } else {
        // The worker has to be stopped before the level set is exchanged under it. Nodes are
        // attached without a predecessor, and the content bounds restart empty, one per level.
        Stop(false);
        LevelSet fresh(format, size, profile, cBaseNodeSG::MinimumSide);
        levels_.swap(fresh);
        contentBounds_.assign(size_t(levels_.count()), IRect());
        state_ = StateStale;
        for (const cBaseNodeSG::ptr_t& n : nodes_)
            n->Attach(format, size, profile, nullptr, 0);
        markAll = true;
    }
    // Marking the levels alone would leave caches inside the nodes unaware; structureChanges_
    // carries the same area to them at the next validation.
    if (markAll && !levels_.empty()) {
        const uint32_t all = levels_[0].plane().channelMask(ChannelMasks::RegionIds);
        levels_.markDirty(levels_[0].rect(), all);
        structureChanges_.set(all, levels_[0].rect());
    }
    // Runs even if the mask is unchanged, because the kind also depends on the current layer and
    // the selection, which may have been replaced.
    const int result = (wm && applyWorkingChannels(wm)) ? 4 : 0;
    // At most one follow-up is noted: a pending request or a non-zero count skips this block.
    // While an asynchronous job is busy nothing is emitted; the count goes up, and the restart bit
    // (value 2) is set only if that job has passes left.
    if (!deferredPending_ && state_ > StateBuilt && revalidateCount_ == 0) {
        if (asyncJob_ && jobBusy()) {
            if (morePasses_)
                jobFlags_.fetch_or(2);
            ++revalidateCount_;
        } else {
            state_ = StateStale;
            deferredPending_ = true;
            emit DeferredValidate();
        }
    }
    return result;
}

// ---- Selection overlay

int cSceneGraph::setSelectionOverlay(const ISize& size, Selection* old)
{
    // Expects selection_ to hold the new object already. From none to A gives 8, from A to B gives
    // 0, from A to none gives 8.
    if (!selection_)
        return old ? 8 : 0;
    const int r = old ? 0 : 8;
    if (selectionPyramid_.levelCount() > 0 && selectionPyramid_.level(0).size() == size) {
        // Tiles are compared only between two states of the same selection; another id passes null
        // and makes the whole overlay stale.
        Selection* keep = old && old->GetId() == selection_->GetId() ? old : nullptr;
        collectSelectionChanges(keep);
    } else {
        DataPyramid fresh(kSelection, ChannelU8, size, ProfilePtr());
        selectionPyramid_.swap(fresh);
        selectionBounds_ = IRect();
        collectSelectionChanges(nullptr);
    }
    return r;
}

// Narrows the stale area to the tiles that differ. That needs two masks of equal size at the same
// pixel offset; a shared mask object means no change, and every other combination falls through to
// the whole overlay.
void cSceneGraph::collectSelectionChanges(Selection* old)
{
    Selection* cur = selection_.data();
    if (old == cur)
        return;
    const IRect whole = selectionPyramid_.levelCount() ? selectionPyramid_.level(0).rect() : IRect();
    if (old && cur && old->GetPixelOffset() == cur->GetPixelOffset()) {
        const DataChannel* a = old->GetMask().get();
        const DataChannel* b = cur->GetMask().get();
        if (a == b)
            return;
        if (a && b && a->size() == b->size()) {
            RectRegion R;
            b->diffTiles(*a, R);
            if (!R.isEmpty()) {
                const IPoint off = cur->GetPixelOffset();
                RectRegion moved;
                // Tile rectangles are relative to the mask, the overlay to the document: with an
                // offset of (10, 20) a changed tile at (64, 0) becomes stale at (74, 20). Parts
                // outside the overlay are cut off.
                for (const IRect& m : R) {
                    const IRect t = m.translated(off.x, off.y).intersected(whole);
                    if (!t.isEmpty())
                        moved.add(t);
                }
                selectionDirty_.unite(moved);
            }
            return;
        }
    }
    // Assigned rather than united, since the whole overlay covers whatever was stale before.
    selectionDirty_ = RectRegion(whole);
}

int cSceneGraph::SetSelection(Selection* sel)
{
    const int32_t id = sel ? int32_t(sel->GetId()) : 0;
    if (id == selectionId_) {
        if (sel == selection_.data())
            return 0;
        Selection* previous = selection_.data();
        // Set before the comparison, because collectSelectionChanges reads the new object from
        // selection_.
        selection_ = sel;
        collectSelectionChanges(previous);
        if (state_ > StateBuilt)
            requestDeferredValidate();
        return 0;
    }
    Selection* previous = selection_.data();
    selectionId_ = id;
    selection_ = sel;
    // The working view was showing this selection and has no mask left to show, so it falls back
    // to the composite's channels.
    if (workingKind_ == 3 && (!sel || !sel->GetMask())) {
        const bool changed = !levels_.empty() && applyWorkingChannels(levels_[0].plane().channelMask(ChannelMasks::RegionIds));
        if (changed && state_ == StateStale)
            requestDeferredValidate();
        return 4;
    }
    const int result = setSelectionOverlay(levels_.empty() ? ISize(0, 0) : levels_.size(), previous);
    if (state_ > StateBuilt)
        requestDeferredValidate();
    return result;
}

// ---- Current layer and working channels

int cSceneGraph::SetCurrentLayer(Layer* layer, int mode, bool moveAnchor)
{
    const uint32_t id = layer ? layer->GetId() : 0u;
    // The same id can come with a new object, as editing may replace the layer; only the weak
    // pointer is refreshed then.
    if (id == currentLayerId_) {
        currentLayer_ = layer;
        return 0;
    }
    currentLayerId_ = id;
    currentLayer_ = layer;
    if (moveAnchor)
        placeAnchor(0, id, 2, &nodes_);
    if (workingKind_ != 2) {
        if (state_ > StateBuilt)
            requestDeferredValidate();
        return 0;
    }
    // The working view stays on the layer mask only if the new layer has a node and a mask and the
    // caller asks for mode 1. Then the channels stay the same and only the picture is stale; in
    // other cases the view returns to the composite's channels.
    if (layer && FindNode(id)) {
        bool stays = false;
        if (workingChannels_ & kMask)
            stays = layer->GetMask() && mode == 1;
        if (stays) {
            workingDirty_ = RectRegion(workingPyramid_.levelCount() ? workingPyramid_.level(0).rect() : IRect());
            if (state_ > StateBuilt)
                requestDeferredValidate();
            return 0;
        }
    }
    const bool changed = !levels_.empty() && applyWorkingChannels(levels_[0].plane().channelMask(ChannelMasks::RegionIds));
    if (changed && state_ == StateStale)
        requestDeferredValidate();
    return 4;
}

// The checks that reject a mask come before the first member is written, so a refused request
// leaves the working view as it was. False stands for refused as well as for unchanged channels; a
// change of kind alone is not reported either.
bool cSceneGraph::applyWorkingChannels(uint32_t mask)
{
    const uint32_t composite = levels_.empty() ? 0u : levels_[0].plane().channelMask(ChannelMasks::RegionIds);
    // Colour bits take precedence: if one is present the kind stays 1, even when the mask holds
    // extra channels too.
    const uint32_t colour = mask & 0x1ffeu;
    int kind = 1;
    uint32_t ch = mask & ChannelMasks::RegionIds;
    if (colour) {
        if (workingModel(colour) != compositeModel(composite)) {
            qCCritical(lcDocument) << "Set working channels from different color space ( old:" << compositeModel(composite)
                                   << ", new:" << workingModel(colour);
            return false;
        }
    } else {
        const uint32_t extras = mask & ChannelMasks::ExtraIds;
        if (extras == 0) {
            qCCritical(lcDocument, "Set empty working channels\n");
            return false;
        }
        // Clearing the lowest bit leaves something only if a second one is set: 0x6000 & 0x5fff is
        // 0x4000 and is refused, while 0x4000 & 0x3fff is 0 and passes.
        if (extras & (extras - 1)) {
            qCCritical(lcDocument, "Working extra channels must be one\n");
            return false;
        }
        if (extras == kSelection) {
            if (selection_ && selection_->GetMask())
                kind = 3;
            else
                ch = composite;
        } else if (extras == kMask) {
            // A mask can be shown only if the current layer has one; without it kind stays 1 and
            // the composite's channels are used. Transparency below is accepted without such a
            // check.
            if (currentLayer_ && currentLayer_->GetMask())
                kind = 2;
            else
                ch = composite;
        } else if (extras == kAlpha) {
            kind = 2;
        } else {
            ch = composite;
        }
    }
    const bool changed = ch != workingChannels_;
    const bool kindChanged = kind != workingKind_;
    workingKind_ = kind;
    workingChannels_ = ch;
    // Kind 1 shows the composite itself, so the separate working pyramid has nothing to refresh.
    if (kind == 1) {
        workingDirty_.clear();
    } else {
        prepareWorkingPyramid();
        if (kindChanged || changed)
            workingDirty_ = RectRegion(workingPyramid_.levelCount() ? workingPyramid_.level(0).rect() : IRect());
    }
    return changed;
}

// Mask, transparency and selection share one 8-bit pyramid stored under the alpha id and without a
// profile. It is kept as long as size and format fit; a leftover profile is dropped and the bounds
// are reset with it.
void cSceneGraph::prepareWorkingPyramid()
{
    const ISize size = levels_.size();
    if (workingPyramid_.levelCount() > 0 && workingPyramid_.level(0).size() == size &&
        workingPyramid_.pixelFormat(ChannelMasks::RegionIds) == PixelFormat(kAlpha, ChannelU8)) {
        if (workingPyramid_.profileRef()) {
            workingPyramid_.setProfile(ProfilePtr());
            workingBounds_ = IRect();
        }
        return;
    }
    DataPyramid fresh(PixelFormat(kAlpha, ChannelU8), size, ProfilePtr());
    workingPyramid_.swap(fresh);
    workingBounds_ = IRect();
}

bool cSceneGraph::SetWorkingChannels(uint32_t mask)
{
    const uint32_t c = mask & ChannelMasks::RegionIds;
    if (c == workingChannels_ || !applyWorkingChannels(c))
        return false;
    if (state_ > StateBuilt)
        requestDeferredValidate();
    return true;
}

int cSceneGraph::WorkingDisplayMode() const
{
    // With the initial table a shown layer mask gives 0, shown transparency 4 and a shown
    // selection 1.
    if (workingKind_ == 2) {
        if (workingChannels_ & kMask)
            return displayModes_[1];
        return displayModes_[0];
    }
    if (workingKind_ == 3)
        return displayModes_[2];
    return 4;
}

// ---- Anchors

void cSceneGraph::placeAnchor(int slot, uint32_t layerId, int kind, cBaseNodeSG::List* list)
{
    sAnchorSlot& s = anchors_[slot];
    const bool live = list == &nodes_;
    // Without built nodes the request is only recorded.
    if (live && state_ < StateBuilt) {
        if (s.layerId == layerId && s.kind == kind)
            return;
        s.layerId = layerId;
        s.kind = kind;
        s.node = nullptr;
        return;
    }
    bool want = kind > 1;
    // An anchor that is still in the list, or one that is neither wanted nor present, needs no
    // work. A freshly built list does not contain the old anchor, so there the code goes on and
    // makes a new one.
    if (s.layerId == layerId && s.kind == kind) {
        Path p;
        const bool found = s.node && findPath(*list, s.node->layerId, p);
        if ((found && want) || (!found && !want))
            return;
    }
    // The list and this slot hold one reference each. A third one, such as that of the other slot
    // sharing the node, means that it has to stay in the list. The job is stopped before the mutex
    // is taken and the list is changed.
    if (live && s.node && s.node->refCount() < 3) {
        StopJob(QEventLoop::ExcludeUserInputEvents);
        QMutexLocker lock(GetThreadMutex());
        Path p;
        if (!findPath(*list, s.node->layerId, p))
            return;
        cBaseNodeSG::List& owner = *p.back().first;
        owner.erase(owner.begin() + p.back().second);
    }
    if (layerId == 0) {
        s.kind = kind;
        s.layerId = 0;
        s.node = nullptr;
        return;
    }
    // Looked up only after the old anchor has been erased, because that shifts the indexes behind
    // it.
    Path path;
    uint32_t marker = 0;
    cBaseNodeSG::ptr_t reuse;
    cBaseNodeSG::List* L = nullptr;
    int d = 0;
    uint32_t parent = 0;
    if (!findPath(*list, layerId, path)) {
        want = false;
    } else {
        L = path.back().first;
        d = path.back().second;
        parent = (*L)[size_t(d)]->parentId;
        // An anchor's id marks its place: below layer 5 it is 0x40000005, on top of a list ending
        // with layer 5 it is 0x80000005. Above layer 5 and below layer 6 it is 0x40000006, the
        // same as for a request below 6, which is why an anchor already standing there is shared.
        // The scheme relies on layer ids below 0x40000000.
        if (kind == 2) {
            if (d > 0 && (*L)[size_t(d - 1)]->kind == cBaseNodeSG::KindAnchor) {
                reuse = (*L)[size_t(d - 1)];
                want = false;
            } else if (d > 0) {
                marker = layerId | 0x40000000u;
            } else {
                // At the bottom of a list there is normally nothing beneath to capture. A
                // pass-through group is the exception: its children blend with what lies under the
                // group, so an anchor at index 0 is useful if the group itself has a node below
                // it.
                want = false;
                if (path.size() >= 2) {
                    const auto& up = path[path.size() - 2];
                    cBaseNodeSG* group = (*up.first)[size_t(up.second)].get();
                    const Layer* gl = group->layer();
                    const LayerCombiner* c = gl ? gl->GetCombiner().get() : nullptr;
                    if (group->kind == cBaseNodeSG::KindGroup && c && c->GetMode() == ModePassThrough && up.second > 0) {
                        marker = layerId | 0x40000000u;
                        want = true;
                    }
                }
            }
        } else if (kind >= 3) {
            d = d + 1;
            if (d == int(L->size()))
                marker = layerId | 0x80000000u;
            else if ((*L)[size_t(d)]->kind == cBaseNodeSG::KindAnchor) {
                reuse = (*L)[size_t(d)];
                want = false;
            } else
                marker = (*L)[size_t(d)]->layerId | 0x40000000u;
        } else {
            want = false;
        }
    }
    // The request is recorded even if no node results; GetPlane then answers with the empty plane.
    s.kind = kind;
    s.layerId = layerId;
    s.node = reuse;
    if (!want || !L)
        return;
    const cBaseNodeSG::ptr_t anchor(new cAnchorBgrSG());
    anchor->parentId = parent;
    anchor->layerId = marker;
    s.node = anchor;
    // In the live list the anchor is inserted and attached under the worker's mutex, which is
    // released before validation is requested. In a list still being built, updateLevels attaches
    // it later.
    if (live) {
        StopJob(QEventLoop::ExcludeUserInputEvents);
        QMutexLocker lock(GetThreadMutex());
        L->insert(L->begin() + d, anchor);
        anchor->Attach(levels_.pixelFormat(ChannelMasks::RegionIds), levels_.size(), levels_.profile(), nullptr, 0);
        lock.unlock();
        requestDeferredValidate();
        return;
    }
    L->insert(L->begin() + d, anchor);
}

const PixelPlane& cSceneGraph::GetPlane(uint32_t layerId, int kind, eSGValidationMode vmode)
{
    if (layerId == 0)
        return emptyPlane();
    // Only planes asked for through an anchor slot are served; a layer and kind that match no slot
    // give the empty plane, without validating.
    const sAnchorSlot* slot = nullptr;
    for (const sAnchorSlot& s : anchors_)
        if (s.layerId == layerId && s.kind == kind)
            slot = &s;
    if (!slot)
        return emptyPlane();
    if (state_ != StateValid)
        Validate(int(vmode));
    if (slot->kind == 0)
        return levels_.empty() ? emptyPlane() : levels_[0].plane();
    if (slot->kind == 1) {
        cBaseNodeSG* n = FindNode(layerId);
        return n && n->displayed && !n->levels.empty() ? n->levels[0].plane() : emptyPlane();
    }
    if (!slot->node)
        return emptyPlane();
    // Searched again by the anchor's own id, since the slot may hold a node that is no longer in
    // the live list.
    Path p;
    if (!findPath(nodes_, slot->node->layerId, p))
        return emptyPlane();
    const cBaseNodeSG& n = *(*p.back().first)[size_t(p.back().second)];
    return n.levels.empty() ? emptyPlane() : n.levels[0].plane();
}

// ---- Layer invalidation

cBaseNodeSG* cSceneGraph::FindNode(uint32_t layerId) const
{
    // Gives the node but not its place; code that replaces or inserts nodes needs findPath
    // instead.
    for (const cBaseNodeSG::ptr_t& n : nodes_)
        if (cBaseNodeSG* f = n->FindNode(layerId))
            return f;
    return nullptr;
}

void cSceneGraph::InvalidateLayerById(uint32_t layerId, uint32_t channels)
{
    // Up to StateBuilt the report is dropped: the nodes have yet to pass through updateLevels. An
    // id without a node asks for no validation.
    if (state_ <= StateBuilt || channels == 0)
        return;
    if (cBaseNodeSG* n = FindNode(layerId)) {
        n->AddDirtyRect(channels, n->Level0Rect());
        requestDeferredValidate();
    }
}

void cSceneGraph::InvalidateLayerRegion(uint32_t layerId, uint32_t channels, const RectRegion& region)
{
    if (state_ <= StateBuilt || channels == 0 || region.isEmpty())
        return;
    if (cBaseNodeSG* n = FindNode(layerId)) {
        n->AddDirtyRegion(channels, region);
        requestDeferredValidate();
    }
}

void cSceneGraph::SetLayerChanged(uint32_t layerId, int target, uint32_t channels)
{
    if (state_ <= StateBuilt || channels == 0)
        return;
    if (cBaseNodeSG* n = FindNode(layerId)) {
        n->SetChanged(channels, target);
        requestDeferredValidate();
    }
}

void cSceneGraph::CommitLayers()
{
    for (const cBaseNodeSG::ptr_t& n : nodes_)
        n->CommitLayer();
}

void cSceneGraph::LayerReplaced(uint32_t layerId, Layer* newLayer, bool rebind, const DocumentData::ptr_t& holder,
                                int thumbnailFlags)
{
    if (state_ < StateBuilt)
        return;
    const DocumentData* doc = holder.get();
    document_ = const_cast<DocumentData*>(doc);
    if (rebind) {
        // Editing a layer can replace the groups above it as well, so the enclosing groups are
        // rebound together with the layer.
        std::vector<std::pair<uint32_t, Layer*>> pairs{{layerId, newLayer}};
        if (doc) {
            std::vector<LayerGroup*> parents;
            doc->GetParents(layerId, parents, false);
            for (LayerGroup* g : parents)
                pairs.emplace_back(g->GetId(), g);
        }
        for (const auto& [id, object] : pairs) {
            if (id == currentLayerId_)
                currentLayer_ = object;
            bool stop = false;
            for (const cBaseNodeSG::ptr_t& n : nodes_)
                if (cBaseNodeSG* f = n->FindNode(id)) {
                    // A node that already points at its object ends the walk; the remaining groups
                    // are taken to be up to date.
                    if (f->currentLayer.data() == object)
                        stop = true;
                    else
                        f->currentLayer = object;
                    break;
                }
            if (stop)
                break;
        }
        // The nodes have just been rebound by hand, so adopting the new root's tag lets the next
        // Update take the shortcut instead of rebuilding. A stamp of 0 means that a rebuild is due
        // and must stay 0; thumbnail flags or a missing document force one too.
        rootStamp_ = rootStamp_ != 0 && thumbnailFlags == 0 && doc ? int32_t(doc->GetRoot().tag()) : 0;
        if (thumbnailFlags == 0)
            return;
    } else {
        if (thumbnailFlags != 0 && rootStamp_ != 0)
            rootStamp_ = 0;
        if (thumbnailFlags == 0)
            return;
    }
    RequestThumbnails(doc, layerId, thumbnailFlags);
}

int cSceneGraph::RasterizeNode(uint32_t layerId, RasterLayer* raster)
{
    Path p;
    if (!findPath(nodes_, layerId, p))
        return 0;
    currentLayerId_ = layerId;
    if (layerId)
        currentLayer_ = raster;
    cBaseNodeSG::List& list = *p.back().first;
    const int index = p.back().second;
    const cBaseNodeSG::ptr_t node(new cRasterLayerSG());
    node->parentId = list[size_t(index)]->parentId;
    node->layerId = raster ? raster->GetId() : 0u;
    node->previousLayer = raster;
    node->currentLayer = raster;
    // The job must have ended before the node it may be evaluating is exchanged. The new node is
    // attached without a predecessor, so it takes over no cached pixels from the old one.
    StopJob(QEventLoop::ExcludeUserInputEvents);
    bool changed;
    {
        QMutexLocker lock(GetThreadMutex());
        list[size_t(index)] = node;
        node->Attach(levels_.pixelFormat(ChannelMasks::RegionIds), levels_.size(), levels_.profile(), nullptr, 0);
        // Evaluated again with the same mask because the new layer may lack the mask that the
        // working view was showing.
        changed = applyWorkingChannels(workingChannels_);
    }
    requestDeferredValidate();
    return changed ? 4 : 0;
}

// ---- Thumbnails

const PixelPlane* cSceneGraph::ThumbnailLevel(int kind, uint32_t id)
{
    // The coarsest level with nothing left to compute.
    auto coarsestClean = [](const LevelSet& set) -> const PixelPlane* {
        // Searches from the smallest level upwards, so a thumbnail can be served from a coarse
        // level while finer ones are still stale; null if no level is finished.
        for (int i = set.count() - 1; i >= 0; --i)
            if (set[i].dirty().mask() == 0)
                return &set[i].plane();
        return nullptr;
    };
    if (kind == 0 && id == 0)
        return state_ == StateValid ? coarsestClean(levels_) : nullptr;
    if (kind == 0)
        if (const cBaseNodeSG* n = FindNode(id); n && n->displayed)
            return coarsestClean(n->levels);
    return nullptr;
}

int32_t cSceneGraph::ShownSelectionId() const
{
    // The weak pointer decides: once the selection object is gone the answer is 0, although
    // selectionId_ still holds the old id.
    return selection_ ? selectionId_ : 0;
}

} // namespace Orvex::Document::Detail
