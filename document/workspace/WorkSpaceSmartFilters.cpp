/*
 * Stores finished filters as entries of a smart object layer and keeps a cache of the chain's
 * results in step with the active layer. commitSmartFilter updates an entry or inserts a new one;
 * SyncSmartFilterCache then creates, rebinds or drops smartFilterCache_ and shows the chain up to
 * the chosen entry through showSmartFilters. renderStaleSmartObjects gives other layers flagged
 * RenderNeeded a cache for a single run. Entries are indexed from 0 in chain order, so the whole
 * chain is asked for as its size minus one.
 */
#include "document/workspace/SmartFilterCache.h"

#include "document/DocumentLog.h"
#include "document/metadata/MetaData.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsXML.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>

namespace Orvex::Document {

namespace {

QByteArray filterSettings(WorkSpaceFilter& filter)
{
    QByteArray bytes;
    {
        // The inner scope destroys root and then xml before bytes is returned, so neither outlives
        // the buffer it writes to.
        SettingsXML xml(&bytes, false);
        SettingsGroupRW root(&xml, QString());
        filter.SaveSettings(root, true);
        xml.sync();
    }
    return bytes;
}

QString filterLabel(const WorkSpaceFilter& filter)
{
    const QString name = filter.ClassInfo("FilterName");
    // This one class carries its name in a property of the instance, which is returned without
    // tags. Another filter named Blur with the description Soft gives {FN}Blur{FD}Soft.
    if (name == QLatin1String("PhotoshopFilter"))
        return filter.property("PhotoshopFilterName").toString();
    QString label = QStringLiteral("{FN}%1").arg(name);
    const QString description = filter.ClassInfo("FilterDescription");
    if (!description.isNull())
        label += QStringLiteral("{FD}%1").arg(description);
    return label;
}

// The same entries as far as the cached results are concerned.
bool sameEntry(const SmartObjectLayer::sSmartFilter& a, const SmartObjectLayer::sSmartFilter& b)
{
    if (a.id != b.id || bool(a.disabled) != bool(b.disabled) || a.settings != b.settings ||
        a.className != b.className)
        return false;
    // Masks have to be the same object, so a copy with equal content counts as a change; blends
    // may be different objects as long as they compare equal.
    if ((a.mask ? a.mask->GetId() : 0u) != (b.mask ? b.mask->GetId() : 0u) || a.mask.get() != b.mask.get())
        return false;
    if (a.blend.get() == b.blend.get())
        return true;
    return a.blend && b.blend && a.blend->Equals(*b.blend);
}

// A mask made from a selection for an entry of `layer`: its own id, invisible, named.
Selection::ptr_t entryMask(const Selection::ptr_t& from, const SmartObjectLayer& layer)
{
    Selection::ptr_t mask = from;
    // Detach has to come before the setters: the new id, name and visibility are for the entry's
    // mask, not for the selection it starts from.
    Selection* m = Selection::ptr_t::Detach(mask);
    m->SetId(DocumentData::NextSmartFilterId(layer));
    m->SetName(QCoreApplication::translate("Document", "Smart Filter"));
    m->SetVisible(false);
    return mask;
}

} // namespace

SmartObjectLayer* WorkSpace::FindSmartObject(uint32_t id) const
{
    return document_ ? qobject_cast<SmartObjectLayer*>(document_->FindLayer(id).get()) : nullptr;
}

// The result points at a stored pointer, which may be an entry's own mask member, so a caller that
// is about to change the filters copies it first.
const Selection::ptr_t* WorkSpace::FindActiveSelection() const
{
    if (!document_)
        return nullptr;
    const int32_t id = activeLayers_.activeSelectionId;
    if (const Selection::ptr_t& s = document_->FindSelection(id, true))
        return &s;
    if (id < 0x1000000)
        return nullptr;
    // The low 24 bits of such an id name the smart object: 0x2000005 looks in layer 5 for an entry
    // whose mask has the whole id 0x2000005.
    if (const SmartObjectLayer* so = FindSmartObject(uint32_t(id) & 0xFFFFFFu))
        for (const SmartObjectLayer::sSmartFilter& f : so->Filters())
            if (f.mask && f.mask->GetId() == uint32_t(id) && f.mask->GetMask())
                return &f.mask;
    return nullptr;
}

// True means the filter's settings now live in an entry. skipCacheSync is then false after an
// edited entry and true after an inserted one, whose sync is done here; on false it is left as it
// was. Both filter_ and document_ must be set. A false result from further down comes after the
// raster state has already been ended.
bool WorkSpace::commitSmartFilter(bool& skipCacheSync, unsigned& word)
{
    if (!filter_->property("SO2RasterId").isValid())
        return false;
    const QString className = filter_->GetClassName();
    const MetaDataSection::ptr_t& raw = document_->GetMetaSection("/TMP/FILTER_Raw");
    const QString type = raw ? raw->GetValue("Type").toString() : QString();
    // This is false only if the metadata names this very class; then nothing is inserted, and only
    // the editing of an existing entry can still succeed.
    const bool isNewFilter = type.isEmpty() || type != className;
    const uint32_t id = activeLayers_.ActiveLayerId();
    // Every version this transaction touched leaves the raster state.
    if (SmartObjectLayer* so = FindSmartObject(id))
        so->SetTreatAsRaster(false);
    const DocumentData::ptr_t& begin = undoTree_.Pending().document;
    if (begin && begin.get() != document_.get())
        if (auto* so = qobject_cast<SmartObjectLayer*>(begin->FindLayer(id).get()))
            so->SetTreatAsRaster(false);
    endSmartObjectRaster();
    if (!FindSmartObject(id))
        return false;

    if (filter_->property("SOF_EditId").isValid() && !activeLayers_.subItems.empty()) {
        const int i = activeLayers_.subItems.front();
        SmartObjectLayer* so = EditLayerAs<SmartObjectLayer>(document_, id, 0);
        // The index comes from the selection rather than from the layer, so it is checked against
        // the present filters before use.
        if (!so || i < 0 || size_t(i) >= so->Filters().size())
            return false;
        SmartObjectLayer::sSmartFilter& entry = so->FiltersForEdit()[size_t(i)];
        entry.settings = filterSettings(*filter_);
        if (smartFilterCache_ && size_t(i) < smartFilterCache_->Entries().size()) {
            // The version the edit began from showed the entry's input only while the filter ran;
            // it is shared with the history and has to show its own result again.
            if (smartFilterCache_->GetLayer() != so)
                smartFilterCache_->ShowWhole();
            smartFilterCache_->Bind(so);
            smartFilterCache_->StoreEntryState(i, smartFilterCache_->Entries()[size_t(i)]);
        }
        const Selection::ptr_t* found = FindActiveSelection();
        // This is a copy of the pointer, because found may point at entry.mask itself, which is
        // reassigned below.
        const Selection::ptr_t active = found ? *found : Selection::ptr_t();
        if (!active) {
            // The cache leaves the entry's selection while the entry still has its mask.
            if (smartFilterCache_)
                smartFilterCache_->SelectEntrySelection(-1, false);
            entry.mask = nullptr;
        } else if (active.get() != entry.mask.get()) {
            entry.mask = entryMask(active, *so);
            activeLayers_.activeSelectionId = int32_t(entry.mask->GetId());
            word |= 0x300;
        }
        // The result of entry i was stored above, so only later ones are out of date: editing
        // entry 1 of 4 invalidates from entry 2.
        if (smartFilterCache_)
            smartFilterCache_->Invalidate(i + 1, 3);
        skipCacheSync = false;
        return true;
    }
    if (!isNewFilter)
        return false;
    SmartObjectLayer* so = EditLayerAs<SmartObjectLayer>(document_, id, 0);
    if (!so)
        return false;
    SmartObjectLayer::sSmartFilter entry;
    entry.id = SmartObjectLayer::NextSmartFilterId();
    entry.className = className;
    entry.label = filterLabel(*filter_);
    entry.settings = filterSettings(*filter_);
    if (const Selection::ptr_t* active = FindActiveSelection())
        entry.mask = entryMask(*active, *so);
    entry.blend = LayerCombiner::ptr_t(new LayerCombiner());
    auto& filters = so->FiltersForEdit();
    int index = int(filters.size());
    if (activeLayers_.subKind == 2 && !activeLayers_.subItems.empty()) {
        // The new entry goes right behind the last selected one, and min turns an index past the
        // end into an append. With entries 0 and 1 selected out of 3 it lands at 2, and the
        // selection shrinks to that entry alone.
        index = std::min(activeLayers_.subItems.back() + 1, int(filters.size()));
        activeLayers_.subItems.assign(1, index);
    }
    filters.insert(filters.begin() + index, entry);
    // The shown plane already is the new entry's result.
    so->ClearRenderNeeded();
    // Passing the index lets the cache open a slot for the inserted entry instead of comparing the
    // old and new chains.
    SyncSmartFilterCache(0, true, index);
    skipCacheSync = true;
    return true;
}

void WorkSpace::renderStaleSmartObjects()
{
    if (!document_)
        return;
    std::vector<SmartObjectLayer*> stale;
    // A std::function, because the lambda has to call itself to reach smart objects nested in
    // groups.
    std::function<void(const LayerGroup&)> walk = [&](const LayerGroup& g) {
        for (const Layer::ptr_t& child : g.children()) {
            if (const auto* sub = qobject_cast<const LayerGroup*>(child.get()))
                walk(*sub);
            else if (auto* so = qobject_cast<SmartObjectLayer*>(child.get()))
                // Without an enabled entry left the source is to be shown again: the chain run
                // below resets it.
                if (so->GetSmartFlags() & SmartObjectLayer::RenderNeeded)
                    stale.push_back(so);
        }
    };
    walk(document_->GetRoot());
    for (SmartObjectLayer* so : stale) {
        if (smartFilterCache_ && smartFilterCache_->GetLayer() == so)
            continue;  // the workspace's own cache serves it
        // The chain runs once through a cache that serves only this.
        sSOFsCache::ptr_t once = sSOFsCache::Create(this, *document_, so, -1);
        // Three filters ask for index 2; an empty list asks for -1, the case in which the source
        // comes back.
        if (once->Apply(int(so->Filters().size()) - 1)) {
            LayerChangedAll(so->GetId(), false);
            InvalidateLayer(so->GetId(), 2);
        }
        once->retired = 1;
        once->ReleasePrivate();
    }
}

// The layer's cache slot is not touched here, so a cache that is still bound can be taken up again
// from there by SyncSmartFilterCache.
void WorkSpace::dropSmartFilterCache()
{
    if (!smartFilterCache_)
        return;
    smartFilterCache_->SetOwner(nullptr);
    smartFilterCache_->ReleasePrivate();
    smartFilterCache_ = nullptr;
}

void WorkSpace::showSmartFilters(int k)
{
    if (!smartFilterCache_)
        return;
    // The busy state is set only if this workspace lives on the current thread and that is the
    // application's main thread; a run on another thread leaves it alone.
    const bool onGui = QThread::currentThread() == thread() && QCoreApplication::instance() &&
                       QCoreApplication::instance()->thread() == QThread::currentThread();
    if (onGui)
        SetBusy(true, 9);
    const uint32_t id = smartFilterCache_->LayerId();
    if (smartFilterCache_->Apply(k)) {
        LayerChangedAll(id, false);
        InvalidateLayer(id, 2);
        emit ThumbnailReady(0, int(id));
    }
    if (onGui)
        SetBusy(false, 0);
}

// Mode 1 shows the full chain of a bound cache, lets the cache go and returns without making
// another. A filterIndex of 0 or more says that an entry was just inserted there; a negative one
// has the old and new chains compared.
void WorkSpace::SyncSmartFilterCache(int mode, bool keepSelection, int filterIndex)
{
    const uint32_t activeId = activeLayers_.ActiveLayerId();
    SmartObjectLayer* active = activeId ? FindSmartObject(activeId) : nullptr;
    const bool filtersSelected = activeLayers_.subKind == 2;
    // A cache with something saved answers -2 instead of an index. Otherwise it is the last index:
    // 2 for three filters, -1 for none or for no layer.
    auto lastEntry = [](sSOFsCache& c) {
        return c.HasSaved() ? -2 : int(c.GetLayer() ? c.GetLayer()->Filters().size() : 0) - 1;
    };
    auto detach = [&](sSOFsCache& c) {
        if (SmartObjectLayer* l = c.GetLayer())
            if (l->CacheSlot().get() == &c)
                l->GetCacheSlot() = nullptr;
        c.Bind(nullptr);
        c.SetOwner(nullptr);
    };

    // The second round is reached only through the continue below, so that a cache found in the
    // layer's slot goes through the same checks as one held from the start.
    for (int round = 0; round < 2; ++round) {
        if (smartFilterCache_) {
            sSOFsCache& c = *smartFilterCache_;
            if (c.retired) {
                if (c.InEditMode())
                    c.SelectEntrySelection(-1, keepSelection);
                detach(c);
            } else if (c.Bound()) {
                const bool sameLayer = active && c.LayerId() == activeId;
                if (!sameLayer || mode == 1) {
                    // The full chain has to be shown while the cache is still bound, since both
                    // lastEntry and the run need its layer.
                    showSmartFilters(lastEntry(c));
                    if (c.InEditMode())
                        c.SelectEntrySelection(-1, keepSelection);
                    c.retired = 1;
                    detach(c);
                } else if (!filtersSelected) {
                    showSmartFilters(lastEntry(c));
                    if (c.InEditMode())
                        c.SelectEntrySelection(-1, keepSelection);
                    // The cache is dropped without detach, so it stays bound in the layer's slot
                    // and is found there when the filters are selected again.
                    dropSmartFilterCache();
                } else {
                    c.SetOwner(this);
                    SmartObjectLayer* old = c.GetLayer();
                    // The id is the same but the object differs: the layer was replaced by another
                    // version, and the cache has to move over to it.
                    if (old != active) {
                        // The version left behind shows its whole chain, not the part shown here.
                        c.ShowWhole();
                        auto& entries = c.Entries();
                        if (filterIndex >= 0) {
                            c.Bind(active);
                            sSOFsCache::sEntry e;
                            // What the layer shows now is kept as the new entry's result.
                            // Inserting at 1 in a chain of two moves the old slot 1 to 2 and
                            // invalidates from 2.
                            c.StoreEntryState(filterIndex, e);
                            entries.insert(entries.begin() + std::min<size_t>(size_t(filterIndex), entries.size()),
                                           std::move(e));
                            c.Invalidate(filterIndex + 1, 3);
                        } else {
                            const auto& was = old->Filters();
                            const auto& now = active->Filters();
                            size_t d = 0;
                            // A new source (moved, transformed, replaced) runs the whole chain.
                            const bool newSource = old->GetSourcePlane().get() != active->GetSourcePlane().get() ||
                                                   !(old->GetSourcePosition() == active->GetSourcePosition());
                            // Counts the unchanged entries at the front. Going from A B C to A X C
                            // stops at 1, so the result of A is kept and the rest runs again; a
                            // new source leaves d at 0.
                            while (!newSource && d < was.size() && d < now.size() && sameEntry(was[d], now[d]))
                                ++d;
                            c.Bind(active);
                            entries.resize(now.size());
                            c.Invalidate(int(d), 3);
                        }
                        active->GetCacheSlot() = smartFilterCache_.get();
                    }
                }
            }
            // The caches detached above end up here, being no longer bound, and the workspace
            // gives up its reference to them.
            if (smartFilterCache_ && !smartFilterCache_->Bound()) {
                smartFilterCache_->retired = 1;
                dropSmartFilterCache();
            }
        }
        if (mode == 1)
            return;
        if (smartFilterCache_ || !active)
            break;
        if (!filtersSelected) {
            sBaseSOFsCache::ptr_t& slot = active->GetCacheSlot();
            // After an insertion the slots of a cache kept by the layer no longer match its
            // filters, so it is thrown away; otherwise it stays for a later selection.
            if (filterIndex >= 0)
                slot = nullptr;
            break;
        }
        if (auto* held = dynamic_cast<sSOFsCache*>(active->GetCacheSlot().get())) {
            smartFilterCache_ = held;
            // The second round then compares entries instead of inserting a slot.
            filterIndex = -1;
            continue;  // once more with the layer's own cache
        }
        // A layer still waiting for a render gets -1 even with entries selected, the same value
        // renderStaleSmartObjects passes for its single run.
        const int upTo = (activeLayers_.subItems.empty() || (active->GetSmartFlags() & SmartObjectLayer::RenderNeeded))
                             ? -1
                             : activeLayers_.subItems.back();
        smartFilterCache_ = sSOFsCache::Create(this, *document_, active, upTo);
        active->GetCacheSlot() = smartFilterCache_.get();
        break;
    }
    if (!smartFilterCache_)
        return;
    sSOFsCache& c = *smartFilterCache_;
    if (!filtersSelected) {
        c.SelectEntrySelection(-1, keepSelection);
        return;
    }
    int k;
    if (activeLayers_.subItems.empty()) {
        c.SelectEntrySelection(-1, keepSelection);
        k = lastEntry(c);
    } else {
        // The last selected entry decides both which entry's selection is active and how far the
        // chain is shown: with 0 and then 2 selected, the result after entry 2 appears.
        k = activeLayers_.subItems.back();
        c.SelectEntrySelection(k, keepSelection);
    }
    showSmartFilters(k);
}

} // namespace Orvex::Document
