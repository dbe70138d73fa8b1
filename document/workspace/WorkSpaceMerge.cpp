#include "document/workspace/WorkSpace.h"

#include "document/DocumentLog.h"
#include "document/compositing/LayerCombinerFilter.h"
#include "document/data/LayerVisitors.h"
#include "document/workspace/SmartFilterCache.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Orvex::Document {

namespace {

constexpr int kHowGroup = 2;
constexpr int kHowContent = 4;
constexpr int kHowMask = 8;

bool contains(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The composite as the new layer's own plane (tiles shared with the composite until written).
DataStorage::PixelPlane::ptr_t planeOf(const DataStorage::PixelPlane& composite)
{
    return DataStorage::PixelPlane::ptr_t(new DataStorage::PixelPlane(composite));
}

// Bottom up, a clipping group is met at its base: the layer below index is clipped to it.
bool baseOfClipping(const LayerGroup& top, int index)
{
    return index > 0 && top.children()[size_t(index - 1)]->IsClipped();
}

// The base's "Blend If" range of its own pixels acts in the group's composite, where the base's
// own colours are still there to test; the merged layer keeps only the range of what lies below.
LayerCombinerFilter::ptr_t belowRangeOnly(const LayerCombinerFilter::ptr_t& f)
{
    if (!f || f->ThisLayer.IsDefault())
        return f;
    if (f->UnderlyingLayer.IsDefault())
        return LayerCombinerFilter::ptr_t();
    LayerCombinerFilter::ptr_t below(new LayerCombinerFilter(*f));
    below->ThisLayer = LayerCombinerFilter::sRange();
    return below;
}

// One clipping group's members merge with its base's blend options; the base's id, else 0.
uint32_t adoptClippingBase(const DocumentData& document, const ActiveLayers& s, RasterLayer& r)
{
    uint32_t base = 0;
    for (uint32_t id : s.layerIds) {
        std::vector<uint32_t> clip;
        document.GetClippingGroupIds(id, clip);
        if (clip.empty() || (base != 0 && clip.back() != base))
            return 0;
        base = clip.back();
    }
    if (base == 0)
        return 0;
    const Layer::ptr_t& b = document.FindLayer(base);
    r.SetChannels(b->GetChannels());
    const LayerCombiner::ptr_t& c = b->GetCombiner();
    if (c && c->GetFillOpacity() != 1.0f) {
        // Fill belongs to the base's own pixels, which the composite holds already.
        LayerCombiner::ptr_t whole(new LayerCombiner(*c));
        whole->SetFillOpacity(1.0f);
        r.SetCombiner(whole);
    } else {
        r.SetCombiner(c);
    }
    r.SetCombinerFilter(belowRangeOnly(b->GetCombinerFilter()));
    return base;
}

// The copy of the adopted base is drawn in Normal at full opacity (its fill kept): the result
// applies the base's mode and opacity itself, and the composite must not apply them first.
void drawBasePlainly(WorkSpace& scratch, const std::vector<WorkSpace::sLayerIdMap>& map, const Layer& base)
{
    LayerCombiner::ptr_t plain(new LayerCombiner());
    if (const LayerCombiner* c = base.GetCombiner().get())
        plain->SetFillOpacity(c->GetFillOpacity());
    for (const WorkSpace::sLayerIdMap& m : map)
        if (m.sourceId == base.GetId())
            scratch.EditLayer(m.newId)->SetCombiner(plain);
}

// The layers alone in an empty copy of the document, composited by a private workspace.
void compositeAlone(const DocumentData::ptr_t& holder, const ActiveLayers& s, RasterLayer& r, uint32_t plainBase)
{
    DocumentData::ptr_t empty(holder->Clone());
    LayerGroup* bare = holder->GetRoot().Clone();
    bare->childrenForEdit().clear();
    empty->RootSlot() = Layer::ptr_t(bare);
    WorkSpace::ptr_t scratch(new WorkSpace(2, 0));
    sDocumentSnapshots snapshots;
    snapshots.entries.push_back({empty, QString()});
    scratch->SetDocument(snapshots, QString(), true);
    scratch->BeginTransaction("", "", 5);
    std::vector<WorkSpace::sLayerIdMap> map;
    scratch->InsertLayers(holder, s, DPoint(0, 0), map, 2);
    if (plainBase != 0)
        drawBasePlainly(*scratch, map, *holder->FindLayer(plainBase));
    scratch->CommitTransaction();
    if (Detail::ISceneGraph* graph = scratch->GetSceneGraph())
        r.SetPlane(planeOf(graph->CompositePlane(2)));
}

} // namespace

DataStorage::PixelPlane WorkSpace::CompositeAlone(const DocumentData::ptr_t& document)
{
    if (!document)
        return DataStorage::PixelPlane();
    WorkSpace::ptr_t scratch(new WorkSpace(2, 0));
    sDocumentSnapshots snapshots;
    snapshots.entries.push_back({document, QString()});
    scratch->SetDocument(snapshots, QString(), true);
    Detail::ISceneGraph* graph = scratch->GetSceneGraph();
    return graph ? graph->CompositePlane(2) : DataStorage::PixelPlane();
}

namespace {

// The merged layer that keeps its place and id: the shallowest (the later on a tie).
uint32_t shallowestLayer(const DocumentData& document, const ActiveLayers& s)
{
    uint32_t chosen = 0;
    size_t fewest = ~size_t(0);
    for (auto it = s.layerIds.rbegin(); it != s.layerIds.rend(); ++it) {
        std::vector<LayerGroup*> parents;
        document.GetParents(*it, parents, true);
        if (parents.size() < fewest) {
            fewest = parents.size();
            chosen = *it;
        }
    }
    return chosen;
}

} // namespace

struct WorkSpace::MergePlace {
    uint32_t parentId = 0;
    uint32_t referenceId = 0;
    int position = 1;
};

void WorkSpace::MergeLayers(const ActiveLayers& record, bool mergeSet, bool visibleOnly)
{
    if (mergeSet && record.layerIds.empty())
        return;
    const SmartFilterStageGuard stage(this);
    DocumentData::ptr_t& holder = EditDocument();
    ActiveLayers s = record;
    holder->NormalizeActiveLayers(s, 0, true);
    followMergeMaskTarget(*holder);

    RasterLayer::ptr_t r(new RasterLayer());
    r->SetChannels(holder->GetChannelSet());
    r->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    r->SetPlane(DataStorage::PixelPlane::ptr_t(new DataStorage::PixelPlane()));
    MergePlace place;

    const LayerGroup& root = holder->GetRoot();
    if (mergeSet && int(s.layerIds.size()) == root.childCount() &&
        std::all_of(root.children().begin(), root.children().end(),
                    [&](const Layer::ptr_t& c) { return contains(s.layerIds, c->GetId()); }))
        mergeSet = false;

    if (mergeSet) {
        mergeSelectedLayers(holder, s, *r, place);
    } else {
        if (sceneGraph_) {
            sceneGraph_->Validate(2);
            r->SetPlane(planeOf(sceneGraph_->CompositePlane(2)));
        }
        DocumentData::ptr_t& d = EditDocument();
        if (visibleOnly)
            mergeVisibleLayers(d, *r, place);
        else
            mergeAllLayers(d, *r);
    }

    DocumentData::ptr_t& d = EditDocument();
    if (r->GetId() == 0 || d->FindLayer(r->GetId())) {
        r->SetId(d->NextLayerId());
        r->SetName(NewLayerName(true));
    }
    if (place.parentId != 0 && !d->FindLayerGroup(place.parentId))
        place.parentId = 0;
    const uint32_t id = AddLayer(Layer::ptr_t(r), true, place.parentId, place.referenceId, place.position);
    unsigned bits = 0xE1;
    if (sceneGraph_)
        bits |= unsigned(sceneGraph_->SetActiveLayer(id, activeLayers_.targetKind, 0));
    NotifyChanges(bits);
}

// The mask target follows what the scene graph shows.
void WorkSpace::followMergeMaskTarget(const DocumentData& document)
{
    if (!sceneGraph_ || sceneGraph_->Mode() == 1 || !sceneGraph_->SetChannels(document.GetChannelSet()))
        return;
    const int kind = (sceneGraph_->Channels() & Layer::ChannelMaskApplied) ? 1 : 0;
    unsigned bits = 0x4;
    if (activeLayers_.targetKind != kind) {
        activeLayers_.targetKind = kind;
        updatePathOverlay(false);
        bits = 0xC4;
    }
    if (!InTransaction() || GetBusyState() == 18)
        bits |= 0x200000;
    NotifyChanges(bits);
}

// The selected layers become one in the place of the shallowest of them, beside the nearest
// unselected sibling above it (else below it).
void WorkSpace::mergeSelectedLayers(DocumentData::ptr_t& holder, const ActiveLayers& s, RasterLayer& r,
                                    MergePlace& place)
{
    const uint32_t base = adoptClippingBase(*holder, s, r);
    compositeAlone(holder, s, r, base);
    const uint32_t chosen = shallowestLayer(*holder, s);
    r.SetId(chosen);
    const Layer* p = holder->FindParent(chosen).get();
    const auto* parent = qobject_cast<const LayerGroup*>(p);
    place.parentId = parent && parent != &holder->GetRoot() ? parent->GetId() : 0;
    QString name;
    if (parent) {
        const std::vector<Layer::ptr_t>& children = parent->children();
        const int i = parent->childIndex(chosen);
        name = children[size_t(i)]->GetName();
        place.referenceId = 0;
        for (int k = i - 1; k >= 0 && place.referenceId == 0; --k)
            if (!contains(s.layerIds, children[size_t(k)]->GetId())) {
                place.referenceId = children[size_t(k)]->GetId();
                place.position = 2;
            }
        for (int k = i + 1; k < int(children.size()) && place.referenceId == 0 && i > 0; ++k)
            if (!contains(s.layerIds, children[size_t(k)]->GetId())) {
                place.referenceId = children[size_t(k)]->GetId();
                place.position = 1;
            }
    }
    r.SetName(name);
    DeleteLayers(s);
}

// Every root layer goes into the result, which takes the id and name of the lowest shown one that
// is no clipping group's part.
void WorkSpace::mergeAllLayers(DocumentData::ptr_t& d, RasterLayer& r)
{
    const LayerGroup& top = d->GetRoot();
    for (int i = top.childCount() - 1; i >= 0; --i) {
        const Layer& c = *top.children()[size_t(i)];
        if (c.IsClipped() || baseOfClipping(top, i))
            continue;
        if (c.IsDisplayed()) {
            r.SetId(c.GetId());
            r.SetName(c.GetName());
            break;
        }
    }
    if (sceneGraph_) {
        sceneGraph_->ResetPending();
        sceneGraph_->InvalidateLayer(d.get(), 0, kHowGroup);
    }
    EditRootGroup(kHowGroup).childrenForEdit().clear();
}

// The shown root layers go into the result; hidden layers stay (a hidden member of a shown
// clipping group loses its clipping), hidden layers inside groups come out to the root.
void WorkSpace::mergeVisibleLayers(DocumentData::ptr_t& d, RasterLayer& r, MergePlace& place)
{
    LayerGroup& top = d->GetRoot();
    std::vector<uint32_t> collected, unclip;
    for (int i = top.childCount() - 1; i >= 0; --i) {
        const Layer& c = *top.children()[size_t(i)];
        if (c.IsClipped())
            continue;  // handled with its base
        if (!baseOfClipping(top, i)) {
            if (c.IsDisplayed())
                collected.push_back(c.GetId());
            continue;
        }
        const bool baseShown = c.IsDisplayed();
        if (baseShown)
            collected.push_back(c.GetId());
        for (int k = i - 1; k >= 0 && top.children()[size_t(k)]->IsClipped(); --k) {
            const Layer& clipped = *top.children()[size_t(k)];
            if (clipped.IsDisplayed())
                collected.push_back(clipped.GetId());
            else if (baseShown)
                unclip.push_back(clipped.GetId());
        }
    }
    uint32_t& referenceId = place.referenceId;
    if (!collected.empty()) {
        const Layer::ptr_t& first = d->FindLayer(collected.front());
        r.SetId(first->GetId());
        r.SetName(first->GetName());
        // Below the layer above the lowest collected one, else at the top.
        const int lowest = top.childIndex(collected.front());
        if (lowest > 0) {
            referenceId = top.children()[size_t(lowest - 1)]->GetId();
            place.position = 2;
            while (contains(collected, referenceId)) {
                const int j = top.childIndex(referenceId);
                if (j <= 0) {
                    referenceId = 0;
                    place.position = 1;
                    break;
                }
                referenceId = top.children()[size_t(j - 1)]->GetId();
            }
        }
    }
    if (!unclip.empty() && sceneGraph_) {
        sceneGraph_->ResetPending();
        sceneGraph_->InvalidateLayer(d.get(), 0, kHowGroup);
    }
    for (uint32_t id : unclip) {
        Layer::ptr_t& slot = EditLayer(d, id, 0);
        slot->SetFlags(slot->GetFlags() & ~Layer::FlagClipped);
    }
    // Hidden layers inside groups come out to the root, below the result's place.
    Helpers::CollectHiddenLayers hidden(*d);
    d->GetRoot().Accept(hidden);
    uint32_t after = referenceId;
    for (uint32_t id : hidden.ids) {
        const Layer* parent = d->FindParent(id).get();
        if (!parent || parent == &d->GetRoot())
            continue;
        auto* group = qobject_cast<LayerGroup*>(EditLayer(d, parent->GetId(), kHowGroup).get());
        if (!group)
            continue;
        Layer::ptr_t moved = group->RemoveChild(id);
        if (!moved)
            continue;
        Layer::ptr_t::Detach(moved)->SetFlags(moved->GetFlags() & ~Layer::FlagClipped);
        EditRootGroup(kHowGroup).InsertChild(moved, after, after == 0 ? 1 : 2);
        after = id;
    }
    if (sceneGraph_)
        sceneGraph_->Reset();
    for (uint32_t id : collected) {
        Layer::ptr_t& parentSlot = EditLayerParent(d, id, kHowGroup);
        if (auto* g = qobject_cast<LayerGroup*>(parentSlot.get()))
            g->RemoveChild(id);
    }
    if (referenceId != 0 && !d->FindLayer(referenceId))
        referenceId = 0;
}

void WorkSpace::RasterizeLayer(const ActiveLayers& record)
{
    if (record.layerIds.size() != 1)
        return;
    const SmartFilterStageGuard stage(this);
    DocumentData::ptr_t& holder = EditDocument();
    const uint32_t id = record.layerIds.front();
    const Layer::ptr_t l = holder->FindLayer(id);
    if (!l)
        return;
    RasterLayer::ptr_t r(new RasterLayer());
    r->SetId(l->GetId());
    r->SetName(l->GetName());
    r->SetFlags((l->GetFlags() & ~Layer::FlagBoundsUpdate) | 0x140u);
    r->SetLocks(l->GetLocks());
    r->SetPosition(l->GetPosition().x, l->GetPosition().y);
    r->SetChannels(l->GetChannels());
    r->SetCombiner(l->GetCombiner());
    r->EffectsForEdit() = l->GetEffects();
    // The layer's pixels as a plane of its own (tiles shared until written).
    r->SetPlane(DataStorage::PixelPlane::ptr_t(new DataStorage::PixelPlane(l->GetPixelPlane())));
    Layer& source = *l;
    if (l->GetMask() && !source.GetMaskBounds().isEmpty()) {
        r->SetMask(l->GetMask());
        r->SetMaskStateBit(l->GetFlags() & Layer::FlagMaskState);
        r->SetMaskOffset(int(std::floor(l->GetMaskPosition().x)), int(std::floor(l->GetMaskPosition().y)));
        QImage picture;
        if (sceneGraph_ && !r->GetThumbnail(picture, true, -1))
            sceneGraph_->InvalidateLayer(holder.get(), id, kHowMask);
    }
    if (l->GetVectorMask())
        r->SetVectorMask(l->GetVectorMask());
    r->UpdateThumbnail(*holder, 0);
    Layer::ptr_t& parentSlot = EditLayerParent(holder, id, kHowGroup);
    auto* parent = qobject_cast<LayerGroup*>(parentSlot.get());
    if (!parent)
        return;
    const int index = parent->childIndex(id);
    if (index < 0)
        return;
    parent->childrenForEdit()[size_t(index)] = Layer::ptr_t(r);
    updatePathOverlay(false);
    unsigned bits = 0xC0;
    if (sceneGraph_) {
        bits |= unsigned(sceneGraph_->ReplaceLayerNode(id, r.get()));
        QImage picture;
        if (!r->GetThumbnail(picture, false, -1))
            sceneGraph_->InvalidateLayer(holder.get(), id, kHowContent);
    }
    NotifyChanges(bits);
}

} // namespace Orvex::Document
