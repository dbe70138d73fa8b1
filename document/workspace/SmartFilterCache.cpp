/*
 * Re-applies the smart filters of one layer and caches each entry's output, so that a change need
 * not rerun the entries before it. Apply finds the first stale entry, loads its input into a
 * working raster layer of a private workspace and lets runEntry run the filters there in turn;
 * StoreFilterResult blends each output, and show puts the wanted result into the smart object.
 * workingHolds_ ties these steps together: the index of the entry whose result the working layer
 * holds, -1 for the source, -2 for unknown. Invalidate has to mark entries before Apply redoes
 * them.
 */
#include "document/workspace/SmartFilterCache.h"

#include "document/DocumentLog.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/LayerCommands.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsXML.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

// Normal at full opacity: the filter's output is the entry's result without a blend pass.
bool plainBlend(const SmartObjectLayer::sSmartFilter& f)
{
    // An entry without a blend counts as plain, which lets StoreFilterResult call Combine on the
    // others without a null test.
    return !f.blend || (f.blend->GetMode() == ModeNormal && std::fabs(f.blend->GetOpacity() - 1.0f) <= 1e-6f);
}

IPoint floorPoint(const DPoint& p)
{
    // A plain cast rounds towards zero and would put -0.5 on pixel 0; floor gives -1, the same
    // direction on both sides of the origin.
    return IPoint(int(std::floor(p.x)), int(std::floor(p.y)));
}

} // namespace

WorkSpace::sSOFsCache::~sSOFsCache()
{
    entries_.clear();
    savedPlane_ = nullptr;
    // The owner releases the private workspace first; one left here belongs to the GUI thread
    // and ends there (the history's versions are released on a worker), or with the process.
    if (private_ && QThread::currentThread() != private_->thread()) {
        WorkSpace* ws = private_.detach();
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(
                ws, [ws] { ws->releaseRef(); }, Qt::QueuedConnection);
    }
    private_ = nullptr;
}

WorkSpace::sSOFsCache::ptr_t WorkSpace::sSOFsCache::Create(WorkSpace* owner, const DocumentData& document,
                                                           SmartObjectLayer* layer, int upTo)
{
    ptr_t cache(new sSOFsCache());
    cache->owner_ = owner;
    cache->documentId_ = uint32_t(document.tag());
    // Bound first, because SaveShown reads through layer_.
    cache->Bind(layer);
    if (upTo >= 0)
        cache->SaveShown();
    cache->channels_ = document.GetChannelSet();
    cache->sampleType_ = document.GetSampleType();
    cache->profile_ = document.GetColorInfo();
    cache->size_ = document.GetSize();
    const auto& filters = layer->Filters();
    cache->entries_.resize(filters.size());
    // With upTo 0 or more the layer is taken to show the stack up to that entry already, so the
    // topmost enabled entry can adopt these pixels without a run. Of three filters with only the
    // last disabled, upTo 2 gives d = 1 and fills entry 1; upTo 0 fills nothing, because the shown
    // pixels stop before entry 1.
    if (upTo >= 0 && !(layer->GetSmartFlags() & SmartObjectLayer::FiltersOff)) {
        int d = int(filters.size()) - 1;
        while (d >= 0 && filters[size_t(d)].disabled)
            --d;
        if (d >= 0 && d <= upTo)
            cache->StoreEntryState(d, cache->entries_[size_t(d)]);
    }
    return cache;
}

// Builds the private workspace at first need and answers whether there is one. Building needs the
// bound layer for its source pixels. The document takes the format recorded by Create, not that of
// the owner's present document.
bool WorkSpace::sSOFsCache::ensurePrivate()
{
    SmartObjectLayer* layer = layer_.data();
    if (private_ || !layer)
        return bool(private_);
    // No image window and no thumbnail worker: filters run there without panels.
    private_ = WorkSpace::ptr_t(new WorkSpace(2, 0));
    // One step is enough: the cache itself brings the working layer back to any input.
    private_->SetUndoLimit(1);
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetChannelSet(channels_);
    doc->SetSampleType(sampleType_);
    doc->SetColorInfo(profile_);
    doc->SetSize(size_.width, size_.height);
    RasterLayer::ptr_t working(new RasterLayer());
    working->SetName(QStringLiteral("-1"));
    working->SetPlane(layer->GetSourcePlane());
    working->SetPosition(layer->GetSourcePosition().x, layer->GetSourcePosition().y);
    working->SetCachedBounds(layer->GetSourceBounds(), true);
    working->SetChannels(channels_ | Layer::ChannelTransparency);
    working->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    Layer::ptr_t slot(working.get());
    workingId_ = doc->AddLayer(slot, 0, 0, 1);
    ActiveLayers active;
    active.layerIds.push_back(workingId_);
    doc->ActiveLayersForEdit() = active;
    sDocumentSnapshots snapshots;
    snapshots.entries.push_back({doc, QString()});
    private_->SetDocument(snapshots, QString(), true);
    workingHolds_ = -1;
    return true;
}

void WorkSpace::sSOFsCache::ReleasePrivate()
{
    // The filter is taken off while the workspace still exists. Cached results stay usable, and
    // the next Apply that finds its entry stale builds a new workspace.
    if (private_)
        private_->SetFilter(nullptr);
    private_ = nullptr;
    workingHolds_ = -2;
}

void WorkSpace::sSOFsCache::Bind(SmartObjectLayer* layer)
{
    layer_ = layer;
    layerId_ = layer ? layer->GetId() : 0u;
}

// Looked up by id at each use instead of being kept: an edit may put a copy in the layer's place,
// and a stored pointer would go on showing the old one.
RasterLayer* WorkSpace::sSOFsCache::workingLayer() const
{
    if (!private_)
        return nullptr;
    const DocumentData::ptr_t& doc = private_->GetDocument();
    return doc ? qobject_cast<RasterLayer*>(doc->FindLayer(workingId_).get()) : nullptr;
}

void WorkSpace::sSOFsCache::setWorking(const PixelPlane::ptr_t& plane, const DPoint& position, const IRect& bounds,
                                       int holds)
{
    if (!ensurePrivate())
        return;
    private_->BeginTransaction(QStringLiteral("copy"), QString(), 5);
    if (RasterLayer* l = private_->EditLayerAs<RasterLayer>(workingId_, 2)) {
        l->SetName(QString::number(holds));
        l->SetPlane(plane);
        l->SetPosition(position.x, position.y);
        l->SetCachedBounds(bounds, true);
    }
    private_->CommitTransaction();
    workingHolds_ = holds;
}

// Takes the smart object's present pixels as an entry's result. With a plain blend they are the
// filter's raw output too, and the entry is complete. With any other blend the raw output cannot
// be recovered from the mixture, so RunAgain is set although result is filled.
void WorkSpace::sSOFsCache::StoreEntryState(int index, sEntry& entry)
{
    SmartObjectLayer* so = layer_.data();
    if (!so)
        return;
    const auto& filters = so->Filters();
    const bool plain = index >= 0 && size_t(index) < filters.size() && plainBlend(filters[size_t(index)]);
    entry.state = plain ? 0u : RunAgain;
    if (plain)
        entry.raw = so->GetPlane();
    entry.result = so->GetPlane();
    entry.position = so->GetPosition();
    entry.bounds = so->GetBounds();
    entry.thumbnails = so->Thumbnails(false);
    // A working layer with this entry's earlier result, or a later one, no longer holds it.
    if (index >= 0 && workingHolds_ >= index)
        workingHolds_ = -2;
}

// Turns a filter's output into the entry's result. A plain entry shares the output's plane;
// another gets a copy of the input with the output blended over it, limited by mask and
// transparency. State 0 then tells Apply that the entry is current.
void WorkSpace::sSOFsCache::StoreFilterResult(int index, RasterLayer& result, const PixelPlane::ptr_t& input)
{
    SmartObjectLayer* so = layer_.data();
    // Both lists are checked because events handled during a filter run can change the layer's
    // filters.
    if (!so || index < 0 || size_t(index) >= entries_.size() || size_t(index) >= so->Filters().size())
        return;
    const SmartObjectLayer::sSmartFilter& f = so->Filters()[size_t(index)];
    sEntry& e = entries_[size_t(index)];
    const IRect bounds = result.GetBounds();
    if (plainBlend(f) || !input || !result.GetPlane()) {
        e.result = result.GetPlane();
        e.thumbnails = result.Thumbnails(false);
    } else {
        e.result = input;
        // The input may still be the source or the previous entry's cached result. Without the
        // detach, blending would change those pixels as well.
        PixelPlane* dest = DetachPixelPlane(e.result);
        const PixelPlane& out = *result.GetPlane();
        const DataChannel* alpha = out.channel(ChannelIds::Alpha);
        DataChannel::ptr_t limit;
        if (f.mask && f.mask->GetMask() && !f.mask->GetBounds().isEmpty()) {
            // The transparency limited by the mask, read at its place relative to the layer.
            if (alpha) {
                // A copy, because the multiplication writes into its first source, and the
                // output's own alpha is still needed unmasked in raw.
                e.maskChannel = DataChannel::ptr_t(new DataChannel(*alpha));
            } else {
                e.maskChannel = DataChannel::ptr_t(new DataChannel(out.size(), out.commonType() ? out.commonType() : ChannelU8));
                e.maskChannel->fillRectMax(e.maskChannel->rect());
            }
            DataChannel* m = e.maskChannel.get();
            const DataChannel& mask = *f.mask->GetMask();
            const BaseDataProcessing::ptr_t kernel = createMulProcessing(m->type(), m->type(), mask.type());
            if (kernel) {
                // With the mask at (110, 20) and the layer at (100, 25) the offset is (10, -5).
                const IPoint mp = floorPoint(f.mask->GetPosition()), lp = floorPoint(result.GetPosition());
                ProcessingTarget target;
                target.channel = m;
                target.area = RectRegion((alpha ? bounds : m->rect()).intersected(m->rect()));
                runProcessing3(*kernel, target, ProcessingSource{m, IPoint(0, 0)},
                               ProcessingSource{&mask, IPoint(mp.x - lp.x, mp.y - lp.y)});
            }
            limit = e.maskChannel;
        } else {
            e.maskChannel = nullptr;
        }
        // Output without transparency (a document without it) covers its whole plane.
        DataChannel::ptr_t opaque;
        if (!alpha) {
            opaque = DataChannel::ptr_t(new DataChannel(out.size(), out.commonType() ? out.commonType() : ChannelU8));
            opaque->fillRectMax(opaque->rect());
        }
        const IRect area = (alpha ? bounds : out.rect()).intersected(dest->rect());
        const uint32_t channels = dest->channelMask(0x7FFFFFFE);
        // The masked transparency comes first, then the output's alpha, then the filled channel.
        // The last is made whenever alpha is missing, so there is something to refer to in each
        // case.
        f.blend->Combine(*dest, RectRegion(area), &channels, out, limit ? *limit : alpha ? *alpha : *opaque, nullptr,
                         false, nullptr, 1.0f, true);
        // The next filter must start from the blended pixels, not from the raw output the working
        // layer held until now.
        setWorking(e.result, result.GetPosition(), bounds, index);
        e.thumbnails.clear();
    }
    e.position = result.GetPosition();
    e.bounds = bounds;
    e.state = 0;
}

// Brings one entry up to date and leaves its result in the working layer as input for the next.
// The working layer must hold this entry's input beforehand. A false return leaves the entry's
// state as it was, so a later Apply tries it again.
bool WorkSpace::sSOFsCache::runEntry(int index)
{
    SmartObjectLayer* so = layer_.data();
    const SmartObjectLayer::sSmartFilter& f = so->Filters()[size_t(index)];
    sEntry& e = entries_[size_t(index)];
    RasterLayer* working = workingLayer();
    if (!working)
        return false;
    // Held before anything runs: afterwards the working layer carries the output, and the blend
    // still needs the pixels beneath it.
    const PixelPlane::ptr_t input = working->GetPlane();
    // Only the blend is stale, as after an opacity change from 1.0 to 0.5 marked with BlendAgain
    // alone. The kept raw output is blended over the input again and the filter does not run.
    if (!(e.state & RunAgain)) {
        setWorking(e.raw, e.position, e.bounds, index);
        if (RasterLayer* w = workingLayer())
            StoreFilterResult(index, *w, input);
        return true;
    }
    QString error;
    WorkSpaceFilter::ptr_t filter = CreateFilter(*private_, f.className, nullptr, false, &error);
    if (!filter) {
        qCWarning(lcDocument).noquote() << "smart filter" << f.className << "not re-applied:" << error;
        return false;
    }
    // The entry's mask is the private document's only selection while its filter runs.
    private_->BeginTransaction(QStringLiteral("copy"), QString(), 5);
    DocumentData* doc = private_->DetachDocument();
    // Removes the mask of the entry run before. An entry without a mask runs with active id 0,
    // which means no selection.
    doc->SelectionsForEdit().clear();
    int32_t active = 0;
    if (f.mask) {
        Selection::ptr_t mask = f.mask;
        active = int32_t(doc->AddSelection(mask, 0, 0));
    }
    private_->ActiveLayersForEdit().activeSelectionId = active;
    private_->CommitTransaction();
    if (!f.settings.isEmpty()) {
        // SettingsXML gets a pointer to the bytes, so a local copy keeps the entry's own settings
        // out of its reach.
        QByteArray bytes = f.settings;
        SettingsXML xml(&bytes, true);
        filter->LoadSettings(SettingsGroupRO(&xml, QString()), true);
    }
    private_->SetFilter(filter);
    // The filter reports through the private workspace's event queue.
    for (;;) {
        // Delivers other events too, so the layer or its filter list can change during the wait;
        // StoreFilterResult and Apply therefore look at layer_ again.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (private_->FilterOutcome() != 0)
            break;
        QThread::msleep(10);
    }
    const int outcome = private_->FilterOutcome();
    bool done = false;
    // A commit reports 1, or its removal request with the commit bit.
    if (outcome == 1 || (outcome & int(Changes::FilterCommitted))) {
        if (RasterLayer* w = workingLayer()) {
            workingHolds_ = index;
            // Read before StoreFilterResult, which may replace the working pixels with the blended
            // ones.
            e.raw = w->GetPlane();
            StoreFilterResult(index, *w, input);
            done = true;
        }
    }
    private_->SetFilter(nullptr);
    return done;
}

// Shows the stack up to entry upTo and answers whether the layer's pixels were replaced, so the
// caller knows when to announce a change. -1 shows the source; a lower number shows the saved
// pixels or, without them, the whole stack. With the filters switched off it is the source
// whatever upTo says.
bool WorkSpace::sSOFsCache::Apply(int upTo)
{
    SmartObjectLayer* so = layer_.data();
    if (!so)
        return false;
    const auto& filters = so->Filters();
    if (entries_.size() != filters.size())
        entries_.resize(filters.size());
    const int last = int(filters.size()) - 1;
    int k = (so->GetSmartFlags() & SmartObjectLayer::FiltersOff) ? -1 : std::min(upTo, last);
    // A disabled entry adds nothing, so the nearest enabled one below is shown. Of three entries
    // with only the last disabled, Apply(2) gives k = 1, equal to whole, and showsPart_ is false;
    // Apply(0) sets it.
    if (k >= 0)
        while (k >= 0 && filters[size_t(k)].disabled)
            --k;
    // The loop above stops at -1, so a lower value can only come from upTo itself.
    if (k < -1) {
        if (savedPlane_) {
            RestoreSaved();
            return true;
        }
        k = last;
        while (k >= 0 && filters[size_t(k)].disabled)
            --k;
    }
    int whole = (so->GetSmartFlags() & SmartObjectLayer::FiltersOff) ? -1 : last;
    while (whole >= 0 && filters[size_t(whole)].disabled)
        --whole;
    showsPart_ = k < whole;
    if (k == -1) {
        if (so->GetPlane().get() == so->GetSourcePlane().get())
            return false;
        so->ResetToSource();
        so->ThumbnailsForEdit(false) = savedThumbnails_;
        so->ClearRenderNeeded();
        return true;
    }
    // Only the wanted entry's state counts. After Create the topmost entry may be current while
    // earlier ones have never run; it is then shown without running them.
    if (entries_[size_t(k)].state != 0 && ensurePrivate()) {
        // j becomes the first stale enabled entry and c the last current one before it. With entry
        // 0 current, 1 disabled, 2 and 3 stale and k = 3, j is 2 and c is 0: entry 0's result is
        // loaded, then 2 and 3 run.
        int j = -1, c = -1;
        for (int i = 0; i <= k; ++i) {
            if (filters[size_t(i)].disabled)
                continue;
            if (entries_[size_t(i)].state != 0) {
                j = i;
                break;
            }
            c = i;
        }
        if (j > 0 && c >= 0) {
            if (workingHolds_ != c) {
                const sEntry& in = entries_[size_t(c)];
                setWorking(in.result, in.position, in.bounds, c);
            }
        } else if (workingHolds_ != -1) {
            // No current entry precedes j, or those before it are all disabled, so the chain
            // starts from the source.
            setWorking(so->GetSourcePlane(), so->GetSourcePosition(), so->GetSourceBounds(), -1);
        }
        for (int i = j; i >= 0 && i <= k; ++i) {
            if (filters[size_t(i)].disabled)
                continue;
            // The previous runEntry handled events, and the layer may have gone meanwhile.
            if (!layer_)
                return false;
            if (!runEntry(i))
                workingHolds_ = -2;  // the chain goes on from whatever the working layer holds
        }
    }
    const sEntry& shown = entries_[size_t(k)];
    so->ClearRenderNeeded();
    // After a failed run there may be no result, and the layer then keeps the pixels it has.
    if (!shown.result || so->GetPlane().get() == shown.result.get())
        return false;
    show(shown.result, shown.position, shown.bounds, shown.thumbnails);
    return true;
}

void WorkSpace::sSOFsCache::show(const PixelPlane::ptr_t& plane, const DPoint& position, const IRect& bounds,
                                 const std::vector<QImage>& thumbnails)
{
    SmartObjectLayer* so = layer_.data();
    // The slot is written directly, so the change has to be marked by hand.
    so->PlaneSlot() = plane;
    so->MarkChanged();
    so->SetPosition(position.x, position.y);
    so->SetCachedBounds(bounds, true);
    so->ThumbnailsForEdit(false) = thumbnails;
}

// Marks entry from and all later ones, since each builds on the result before it. RunAgain drops
// the raw output and the result; BlendAgain alone keeps raw for the short way through runEntry. A
// negative from counts as 0.
void WorkSpace::sSOFsCache::Invalidate(int from, uint32_t bits)
{
    if (entries_.empty() || !layer_)
        return;
    // The saved pixels predate the change. They are put back and forgotten, so ShowWhole cannot
    // later return them in place of a new result.
    if (savedPlane_)
        RestoreSaved();
    for (size_t i = size_t(std::max(from, 0)); i < entries_.size(); ++i) {
        sEntry& e = entries_[i];
        e.state |= bits;
        if (e.state & RunAgain) {
            e.raw = nullptr;
            e.state |= BlendAgain;
        }
        if (e.state & BlendAgain) {
            e.result = nullptr;
            e.thumbnails.clear();
        }
    }
    // From the start the source itself may be new: the working layer takes it again.
    if (from <= 0 || workingHolds_ >= from)
        workingHolds_ = -2;
}

void WorkSpace::sSOFsCache::SaveShown()
{
    SmartObjectLayer* layer = layer_.data();
    if (!layer)
        return;
    savedPlane_ = layer->GetPlane();
    savedPosition_ = layer->GetPosition();
    savedBounds_ = layer->GetBounds();
    savedThumbnails_ = layer->Thumbnails(false);
}

// Ends the saved state even when the layer already shows that plane; the return value tells only
// whether pixels were replaced.
bool WorkSpace::sSOFsCache::RestoreSaved()
{
    SmartObjectLayer* so = layer_.data();
    bool changed = false;
    if (so && savedPlane_ && savedPlane_.get() != so->GetPlane().get()) {
        show(savedPlane_, savedPosition_, savedBounds_, savedThumbnails_);
        changed = true;
    }
    savedPlane_ = nullptr;
    savedThumbnails_.clear();
    showsPart_ = false;
    return changed;
}

bool WorkSpace::sSOFsCache::ShowWhole()
{
    // Saved pixels come first because they need no filter run.
    if (savedPlane_)
        return RestoreSaved();
    SmartObjectLayer* so = layer_.data();
    return so && showsPart_ && Apply(int(so->Filters().size()) - 1);
}

// Makes an entry's mask the owner's active selection, or returns to the document's own with a
// negative index. Ids from 0x1000000 up are treated as entry masks. With selection 3 active,
// choosing mask 0x1000001 remembers 3, moving on to mask 0x1000002 leaves the 3 alone, and index
// -1 brings it back. Without makeActive nothing changes.
void WorkSpace::sSOFsCache::SelectEntrySelection(int index, bool makeActive)
{
    SmartObjectLayer* so = layer_.data();
    if (!so || !owner_ || !owner_->GetDocument())
        return;
    ActiveLayers& a = owner_->ActiveLayersForEdit();
    const int32_t before = a.activeSelectionId;
    int32_t& t = a.activeSelectionId;
    Selection::ptr_t s;
    if (index >= 0 && size_t(index) < so->Filters().size())
        s = so->Filters()[size_t(index)].mask;
    // Only the workspace's choice changes: the versions of the history keep their selection
    // lists as they were committed.
    const int32_t sid = s ? int32_t(s->GetId()) : 0;
    if (index < 0) {
        if (editMode_ && makeActive)
            t = rememberedSelectionId_;
        // A mask can be active without edit mode; no earlier selection is known then, so none is
        // chosen.
        if (t >= 0x1000000 && makeActive)
            t = 0;
        if (makeActive)
            editMode_ = false;
    } else if (makeActive && sid != t) {
        if (s && t < 0x1000000) {
            editMode_ = true;
            rememberedSelectionId_ = t;
        }
        t = sid;
    }
    if (t != before) {
        owner_->SelectionChanged(t, false);
        owner_->NotifyChanges(0x300);
    }
}

void WorkSpace::sSOFsCache::Settle(DocumentData& document)
{
    // During mask editing the document records the remembered selection instead of the entry's
    // mask.
    if (editMode_)
        document.ActiveLayersForEdit().activeSelectionId = rememberedSelectionId_;
}

// Shows the whole stack while the guard lives, if an entry of the cached layer is selected. cache_
// is set only once all conditions hold, so after an early return the destructor does nothing. The
// workspace has to outlive the guard.
SmartFilterStageGuard::SmartFilterStageGuard(WorkSpace* ws) : ws_(ws)
{
    WorkSpace::sSOFsCache* cache = ws ? ws->GetSmartFilterCache() : nullptr;
    // The conditional yields a copy, so the checks below read the choice as it was on entry.
    const ActiveLayers& a = ws ? ws->GetActiveLayers() : ActiveLayers();
    if (!cache || !cache->GetLayer() || a.subKind != 2 || a.subItems.empty() ||
        std::find(a.layerIds.begin(), a.layerIds.end(), cache->LayerId()) == a.layerIds.end())
        return;
    cache_ = cache;
    index_ = a.subItems.back();
    const int last = int(cache->GetLayer()->Filters().size()) - 1;
    // If the whole stack is already what the layer shows, for instance because the entries above
    // index_ are disabled, Apply returns false and there is no stage to go back to.
    if (index_ != last && cache->Apply(last)) {
        flags_ |= 1;
        ws->LayerChangedAll(cache->LayerId(), false);
    }
    savedSelectionId_ = a.activeSelectionId;
    if (savedSelectionId_ >= 0x1000000 && ws->GetDocument()) {
        flags_ |= 2;
        // Code running under the guard sees the document's own selection instead of the entry's
        // mask.
        ws->ActiveLayersForEdit().activeSelectionId = ws->GetDocument()->GetActiveLayers().activeSelectionId;
    }
}

SmartFilterStageGuard::~SmartFilterStageGuard()
{
    if (!cache_)
        return;
    // Goes back to the selected stage, and announces the layer only if its pixels were replaced.
    if ((flags_ & 1) && cache_->Apply(index_))
        ws_->LayerChangedAll(cache_->LayerId(), false);
    if (flags_ & 2)
        ws_->ActiveLayersForEdit().activeSelectionId = savedSelectionId_;
}

} // namespace Orvex::Document
