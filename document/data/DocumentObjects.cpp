/*
 * Keeps the document's lists of selections and paths: an entry is found by id, and a new one gets
 * an unused id before it is placed beside a reference entry. The same lookups decide what may
 * become active, which path data an operation works on, and which object a thumbnail is stored on.
 * The record of active layers is also set and tidied here, so that a group and something inside it
 * do not both stay listed. Lookups return the stored slot itself, or a shared empty one when
 * nothing matches.
 */
#include "document/data/DocumentData.h"

#include "document/data/LayerVisitors.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "document/layers/ThumbnailKeys.h"

#include <algorithm>

namespace Orvex::Document {

namespace {

// Path ids run from 1 to this value, so 0 and 0xFFFFFFFF (-1 as int32_t) are never looked up in
// the path list.
constexpr uint32_t kLastPathId = 0xFFFFFFFEu;

bool validPathId(uint32_t id)
{
    return id >= 1 && id <= kLastPathId;
}

// Sorts its own copy of the ids and walks up until a gap appears: {4, 1, 2} from 1 moves the
// candidate to 2, then 3, and stops at 4, giving 3. Without a gap the result is one past the
// greatest id.
uint32_t smallestUnused(std::vector<uint32_t> ids, uint32_t start)
{
    std::sort(ids.begin(), ids.end());
    uint32_t candidate = start;
    for (uint32_t id : ids) {
        if (candidate < id)
            break;
        // The max matters for ids well below the start: id 0 with start 2 would otherwise pull the
        // candidate down to 1.
        candidate = std::max(candidate, id + 1);
    }
    return candidate;
}

// Empty slots are skipped and the first match wins; -1 means not found.
template <class Slot>
int indexOfId(const std::vector<Slot>& list, uint32_t id)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->GetId() == id)
            return int(i);
    return -1;
}

// After the reference unless the code is 1 (then before it); at 0 without a reference.
template <class Slot>
void insertRelative(std::vector<Slot>& list, const Slot& object, uint32_t referenceId, int positionCode)
{
    // A reference id that is not in the list counts as no reference, so the object goes to the
    // front. With the reference at index 2, code 1 inserts at 2 and other codes at 3.
    int index = referenceId == 0 ? -1 : indexOfId(list, referenceId);
    if (index < 0)
        index = 0;
    else if (positionCode != 1)
        ++index;
    list.insert(list.begin() + index, object);
}

} // namespace

// The result refers to the list's own slot, so a caller can replace the entry through it. A miss
// returns one static slot shared by all misses, which must therefore stay empty.
Selection::ptr_t& DocumentData::FindSelection(int32_t id, bool nonEmpty) const
{
    static Selection::ptr_t empty;
    if (id != 0) {
        for (const Selection::ptr_t& s : selections_) {
            if (!s || s->GetId() != uint32_t(id))
                continue;
            // The search goes on after an empty selection instead of giving up, so a later entry
            // with the same id can still match.
            if (nonEmpty && (!s->GetMask() || s->GetBounds().isEmpty()))
                continue;
            return const_cast<Selection::ptr_t&>(s);
        }
    }
    return empty;
}

// Follows the same contract as FindSelection: the list's own slot, or a shared empty one for an
// unknown or out-of-range id.
DocPath::ptr_t& DocumentData::FindPath(uint32_t id) const
{
    static DocPath::ptr_t empty;
    if (validPathId(id)) {
        const int i = indexOfId(paths_, id);
        if (i >= 0)
            return const_cast<DocPath::ptr_t&>(paths_[size_t(i)]);
    }
    return empty;
}

// Only a selection with id 0 gets a new id; another id is kept. Returns the id in the list, or 0
// when there is nothing to add.
uint32_t DocumentData::AddSelection(Selection::ptr_t& selection, int32_t referenceId, int positionCode)
{
    if (!selection)
        return 0;
    if (selection->GetId() == 0) {
        uint32_t id;
        if (selections_.empty()) {
            id = 1;
        } else if (selections_.size() == 1) {
            const uint32_t s = selections_.front()->GetId();
            // With a single selection the new id is its neighbour, not the smallest unused one: 5
            // gives 4, while 1 gives 2 because 0 stands for no id.
            id = s > 1 ? s - 1 : s + 1;
        } else {
            std::vector<uint32_t> ids;
            for (const Selection::ptr_t& s : selections_)
                ids.push_back(s->GetId());
            id = smallestUnused(std::move(ids), 1);
        }
        Selection::ptr_t::Detach(selection)->SetId(id);
    }
    insertRelative(selections_, selection, uint32_t(referenceId), positionCode);
    return selection->GetId();
}

// With reserveFirst, id 1 is never handed out: an empty list then gives 2 instead of 1.
uint32_t DocumentData::NextPathId(bool reserveFirst) const
{
    if (paths_.empty() && !reserveFirst)
        return 1;
    if (paths_.size() == 1) {
        const uint32_t b = paths_.front()->GetId();
        if (b == 0 || b == 1)
            return 2;
        // A single path with id 5 gives 6 when id 1 is reserved, although 2 is unused, and 1
        // otherwise.
        return reserveFirst ? b + 1 : 1;
    }
    std::vector<uint32_t> ids;
    for (const DocPath::ptr_t& p : paths_)
        ids.push_back(p->GetId());
    return smallestUnused(std::move(ids), reserveFirst ? 2 : 1);
}

uint32_t DocumentData::AddPath(DocPath::ptr_t& path, uint32_t referenceId, int positionCode, bool reserveFirst)
{
    if (!path)
        return 0;
    if (path->GetId() == 0) {
        // The id is chosen before the path enters the list, so its own 0 does not take part in the
        // search.
        const uint32_t id = NextPathId(reserveFirst);
        DocPath::ptr_t::Detach(path)->SetId(id);
    }
    insertRelative(paths_, path, referenceId, positionCode);
    return path->GetId();
}

void DocumentData::SetActiveSelection(int32_t id)
{
    // An unknown id clears the active selection, whereas SetActivePath keeps the former path in
    // that case.
    activeLayers_.activeSelectionId = FindSelection(id, false) ? id : 0;
}

void DocumentData::SetActivePath(int32_t id)
{
    const uint32_t u = uint32_t(id);
    if (validPathId(u)) {
        if (FindPath(u))
            activeLayers_.activePathId = id;
        return;
    }
    // Values outside the path id range, such as 0 and -1, name no list entry and are stored
    // without a lookup.
    activeLayers_.activePathId = id;
}

// A path id in range is looked up in the path list alone; other values mean the path of the active
// layer. Fields of the result without a source stay at their defaults, so callers have to test
// each pointer they use.
DocumentData::ResolvedPath DocumentData::ResolvePath(uint32_t pathId, const ActiveLayers& active) const
{
    ResolvedPath r;
    if (validPathId(pathId)) {
        if (DocPath* p = FindPath(pathId).get()) {
            r.path = p;
            r.pathData = p->GetData().get();
        }
        // Returns even when the id was not found, so a stale id never falls back to the active
        // layer.
        return r;
    }
    const uint32_t id = active.ActiveLayerId();
    Layer* layer = id ? FindLayer(id).get() : nullptr;
    if (!layer)
        return r;
    if (active.targetKind == 2) {
        if (DocPath* vm = layer->GetVectorMask().get()) {
            r.path = vm;
            r.pathData = vm->GetData().get();
            r.layer = layer;
        }
    } else if (auto* shapes = qobject_cast<ShapesLayer*>(layer)) {
        // A shapes layer yields only its layer data; path and pathData are left unset.
        r.layer = layer;
        r.layerData = shapes->GetData().get();
    } else if (auto* text = qobject_cast<TextOnPathLayer*>(layer)) {
        r.layer = layer;
        if (TextOnPathLayer::sDataHolder* d = text->GetData().get()) {
            r.layerData = d;
            // Text may have no path, in which case the layer and its data are still reported.
            if (DocPath* p = d->path.get()) {
                r.path = p;
                r.pathData = p->GetData().get();
            }
        }
    }
    return r;
}

void DocumentData::SetActiveLayers(ptr_t& document, const ActiveLayers& record)
{
    if (!document)
        return;
    ActiveLayers& a = document->activeLayers_;
    // Only the layer part of the record is taken over; the active selection and path ids keep
    // their values, as they have their own setters.
    a.layerIds = record.layerIds;
    a.targetKind = record.targetKind;
    a.subKind = record.subKind;
    a.subItems = record.subItems;
}

const ActiveLayers& DocumentData::GetActiveLayers(const ptr_t& document)
{
    static const ActiveLayers empty;
    return document ? document->activeLayers_ : empty;
}

// Reduces the record to ids that do not contain one another. A record with fewer than two ids is
// left untouched, sub-items included.
void DocumentData::NormalizeActiveLayers(ActiveLayers& record, uint32_t anchorId, bool keepOrder) const
{
    std::vector<uint32_t>& ids = record.layerIds;
    if (ids.size() < 2)
        return;
    auto drop = [&](uint32_t id) { ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end()); };
    // The groups around the anchor go first. Otherwise the next step would find the anchor inside
    // a listed group and drop the anchor instead.
    if (anchorId != 0) {
        std::vector<LayerGroup*> parents;
        GetParents(anchorId, parents, true);
        for (LayerGroup* g : parents)
            if (g->GetId() != 0)
                drop(g->GetId());
    }
    // Ids are collected first and dropped afterwards, because erasing would disturb the loop and
    // hide nesting. With group 3 holding group 5 holding layer 7, all listed, both 5 and 7 are
    // dropped and 3 remains.
    std::vector<uint32_t> inside;
    for (uint32_t id : ids) {
        std::vector<LayerGroup*> parents;
        GetParents(id, parents, true);
        for (LayerGroup* g : parents)
            if (g->GetId() != 0 && std::find(ids.begin(), ids.end(), g->GetId()) != ids.end()) {
                inside.push_back(id);
                break;
            }
    }
    for (uint32_t id : inside)
        drop(id);
    // Sub-items go with a single layer, so they are kept only when exactly one id is left.
    if (ids.size() != 1) {
        record.subKind = 0;
        record.subItems.clear();
    }
    // The visitor refers to ids while it walks, so the list is replaced only afterwards. Ids that
    // are not in the tree disappear here, and repeated ones collapse into one.
    if (!keepOrder && ids.size() >= 2) {
        Helpers::LayersCountVisitor v(ids);
        GetRoot().Accept(v);
        ids = v.ids;
    }
}

uint32_t DocumentData::NextSmartFilterId(const SmartObjectLayer& layer)
{
    return layer.NextFilterMaskId();
}

// Kinds 0 to 2 address a layer, 3 a selection and 4 a path. An object that is not found, or an
// unknown kind, makes the call do nothing.
void DocumentData::SetThumbnail(int kind, uint32_t id, const QImage& image, const QString& key)
{
    // An empty key asks for one made from the object; this runs only once the object has been
    // found.
    auto keyFor = [&](const Tagged& object) { return key.isEmpty() ? MakeThumbnailKey(*this, object, id) : key; };
    switch (kind) {
    case 0:
    case 1:
    case 2: {
        // Id 0 stands for the root group, which is taken directly instead of searched for.
        Layer* layer = id == 0 ? root_.get() : FindLayer(id).get();
        if (!layer)
            return;
        if (kind == 2) {
            if (DocPath* path = layer->GetVectorMask().get())
                path->SetThumbnail(image, keyFor(*path));
            return;
        }
        layer->SetThumbnail(image, kind == 1, keyFor(*layer));
        return;
    }
    case 3:
        if (Selection* s = FindSelection(int32_t(id), false).get())
            s->SetThumbnail(image, keyFor(*s));
        return;
    case 4:
        if (DocPath* p = FindPath(id).get())
            p->SetThumbnail(image, keyFor(*p));
        return;
    default:
        return;
    }
}

} // namespace Orvex::Document
