/*
 * Copies, adds, deletes and dissolves layers in the tree of the workspace's document, and names
 * the copies. Each command takes the document for change, edits one or more groups through holders
 * that detach shared objects, repairs the clipped flags around the place it touched, and collects
 * change bits into a word for a final NotifyChanges. Child lists run from top to bottom: index 0
 * is the top layer and index i + 1 lies directly below i. Inserting at position 1 means above the
 * reference and 2 means below it. Adding with selection and deleting also move activeLayers_ and
 * the scene graph's active layer, whose returned bits join the same word.
 */
#include "document/workspace/WorkSpace.h"

#include "document/DocumentLog.h"
#include "document/data/LayerVisitors.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/SmartFilterCache.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace Orvex::Document {

namespace {

// The values combine as bits when pictures are requested: a moved layer with a mask asks for 4 | 8
// = 12. kHowGroup doubles as the how argument wherever a group is taken for change.
constexpr int kHowGroup = 2;
constexpr int kHowContent = 4;
constexpr int kHowMask = 8;
constexpr int kHowVectorMask = 16;

bool isGroup(const Layer* layer)
{
    return qobject_cast<const LayerGroup*>(layer) != nullptr;
}

bool contains(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Whether a selected layer goes with the layer: it is the layer, or lies in the group whose
// content is deleted with it (the selection must not keep a layer that is gone).
bool selectionGoes(const DocumentData& document, const std::vector<uint32_t>& selected, uint32_t id, bool withContent)
{
    if (contains(selected, id))
        return true;
    if (!withContent)
        return false;
    // A selected layer may sit several groups deep, so its whole chain of parents is searched for
    // the id. This works only while the layer is still in the tree, so callers must ask before
    // removing anything.
    std::vector<LayerGroup*> parents;
    for (uint32_t s : selected) {
        parents.clear();
        document.GetParents(s, parents, true);
        for (const LayerGroup* g : parents)
            if (g->GetId() == id)
                return true;
    }
    return false;
}

// Which of a layer's pictures cannot be drawn from what it stores: the scene-graph kinds to ask
// for (4 content, 2 for a group; 8 mask; 16 vector mask).
int missingThumbnails(Layer& layer)
{
    int how = 0;
    QImage image;
    if (!layer.GetThumbnail(image, false, -1))
        how |= isGroup(&layer) ? kHowGroup : kHowContent;
    // A mask with empty bounds asks for no picture, and neither does a vector mask without path
    // data; otherwise such a layer would be reported as missing one again and again.
    if (layer.GetMask() && !layer.GetMaskBounds().isEmpty() && !layer.GetThumbnail(image, true, -1))
        how |= kHowMask;
    if (DocPath* vm = layer.GetVectorMask().get(); vm && vm->GetData() && !vm->GetThumbnail(image, -1))
        how |= kHowVectorMask;
    return how;
}

// Index of the child with the id, -1 when absent.
int childAt(const LayerGroup& group, uint32_t id)
{
    // Id 0 stands for "no reference layer" and never matches a child.
    return id == 0 ? -1 : group.childIndex(id);
}

} // namespace

void WorkSpace::PrepareLayerCopy(Layer& copy)
{
    auto* smart = qobject_cast<SmartObjectLayer*>(&copy);
    if (!smart)
        return;
    // The copy is a new layer: the cache of the original does not serve it, and a filter that
    // holds the original as a raster layer does not hold the copy (nothing would switch it back).
    smart->GetCacheSlot() = nullptr;
    smart->SetTreatAsRaster(false);
    // An embedded copy of a linked object no longer follows the file.
    if (!smart->linkPath.isEmpty() && !smart->embeddedSource.isEmpty())
        smart->linkPath.clear();
    // Runs last, so that a copy whose link was just cleared does not mark the document as having
    // linked objects.
    NoteLinkedSmartObject(*smart);
}

void WorkSpace::NoteLinkedSmartObject(const Layer& layer)
{
    // The flag is only ever raised here; a layer without a link leaves it as it is.
    if (const auto* smart = qobject_cast<const SmartObjectLayer*>(&layer); smart && !smart->linkPath.isEmpty())
        hasLinkedSmartObjects_ = true;
}

QString WorkSpace::UniqueCopyName(const QString& name) const
{
    // The visitor leaves the greatest copy number in use in the state. With number 0 the next is 1
    // and the bare base is returned; with number 1 the result is the base followed by 2. Without a
    // document the initial state decides.
    DuplicateNameState state;
    InitDuplicateNameState(state, name);
    FindNextDuplicateName v(state);
    if (document_)
        document_->GetRoot().Accept(v);
    // 64-bit: a copy of "Sky copy 2147483647" is numbered one higher, not wrapped below zero.
    const qint64 next = qint64(state.number) + 1;
    // one pass: a "%1" or "%2" in the layer's name is text, not a place for the number
    return next == 1 ? state.base : QStringLiteral("%1 %2").arg(state.base, QString::number(next));
}

WorkSpace::ParentMap WorkSpace::GroupByParent(const DocumentData& document, const ActiveLayers& record)
{
    ParentMap map;
    uint32_t previous = 0;
    bool havePrevious = false;
    for (uint32_t id : record.layerIds) {
        uint32_t parent = 0;
        // Neighbouring ids in a record often share a parent, so the group found for the previous
        // id is tried first and the search through the tree is skipped when it holds this id too.
        // Key 0 covers direct children of the root and also ids for which no parent is found.
        const LayerGroup* last = havePrevious ? document.FindLayerGroup(previous) : nullptr;
        if (last && last->childIndex(id) >= 0) {
            parent = previous;
        } else {
            const Layer* found = document.FindParent(id).get();
            parent = found && found != &document.GetRoot() ? found->GetId() : 0u;
        }
        map[parent].push_back(id);
        previous = parent;
        havePrevious = true;
    }
    return map;
}

// ---- InsertLayers

void WorkSpace::InsertLayers(const DocumentData::ptr_t& source, const ActiveLayers& record, const DPoint& offset,
                             std::vector<sLayerIdMap>& idMap, int selectMode)
{
    if (!source)
        return;
    // Smart objects are copied showing all their filters.
    const SmartFilterStageGuard stage(this);
    // Where the copies go: next to the first selected layer of this document.
    uint32_t targetId = 0, referenceId = 0;
    // A selected group takes the copies inside it, at its top, unless it or a group above it is
    // locked. Otherwise they go directly above the selected layer in its own group, which only
    // needs the groups above to be unlocked. When neither applies both ids stay 0, which means the
    // top of the root.
    if (document_) {
        uint32_t s = 0;
        for (uint32_t id : activeLayers_.layerIds)
            if (document_->FindLayer(id)) {
                s = id;
                break;
            }
        if (s != 0) {
            uint32_t ancestor = 0, own = 0;
            const LayerGroup* g = document_->GetLockInfo(s, ancestor, own);
            if (isGroup(document_->FindLayer(s).get()) && !((ancestor | own) & Layer::LockAll)) {
                targetId = s;
            } else if (g && !(ancestor & Layer::LockAll)) {
                targetId = g->GetId();
                referenceId = s;
            }
        }
    }
    // Compared before the document is taken for change: detaching can put a new object into
    // document_, and a source held separately would then no longer compare equal.
    const bool sameDocument = source.get() == document_.get();
    if (sameDocument && thumbnailThread_)
        thumbnailThread_->StopJob();
    ActiveLayers tidy = record;
    source->NormalizeActiveLayers(tidy, 0, true);

    DocumentData::ptr_t& holder = EditDocument();
    LayerGroup* target = targetId == 0 ? &EditRootGroup(kHowGroup) : EditLayerAs<LayerGroup>(holder, targetId, kHowGroup);
    if (!target) {
        qCCritical(lcDocument).nospace() << "ParentId(" << targetId << ") isn't LayerGroup\n";
        return;
    }
    idMap.reserve(idMap.size() + tidy.layerIds.size());
    // Ids are counted up from the greatest one in the target document. With 12 as the greatest, a
    // copied group gets 13 and its two children 14 and 15. No other code may hand out ids between
    // here and the last copy.
    FnMaxLayerId maxId;
    holder->GetRoot().Accept(maxId);
    uint32_t nextId = uint32_t(maxId.greatest) + 1;
    const ISize documentSize = holder->GetSize();
    // An offset within 1e-6 of zero counts as no move, so content and masks are left untouched and
    // no redraw is requested for them.
    const bool moved = std::fabs(offset.x) > 1e-6 || std::fabs(offset.y) > 1e-6;

    // The rules every copy follows, the top copy and every layer of a copied group alike.
    auto prepare = [&](Layer::ptr_t& c, uint32_t oldId) {
        // A clone can share its children with the original, so each one is detached before its id,
        // name or position changes; otherwise the source layers would change as well.
        Layer::ptr_t::Detach(c);
        c->SetId(nextId++);
        int how = 0;
        if (moved) {
            c->Translate(offset, documentSize, nullptr);
            if (c->GetMask())
                c->TranslateMask(offset);
            if (c->GetVectorMask()) {
                SharedPtr<DocPath> path = c->GetVectorMask();
                SharedPtr<DocPath>::Detach(path)->Translate(offset.x, offset.y);
                c->SetVectorMask(path);
            }
            how = (isGroup(c.get()) ? 0 : kHowContent) | (c->GetMask() ? kHowMask : 0) |
                  (c->GetVectorMask() ? kHowVectorMask : 0);
        }
        PrepareLayerCopy(*c);
        // Only copies within one document are renamed. Each top copy is inserted before the next
        // one is named, so the search for the greatest number already sees it and two copies of
        // the same name get different numbers.
        if (sameDocument)
            c->SetName(UniqueCopyName(c->GetName()));
        const int missing = missingThumbnails(*c);
        how |= missing;
        // The copy is a new object: its pictures get keys of their own.
        c->UpdateThumbnail(*holder, 2);
        if (how && sceneGraph_)
            sceneGraph_->InvalidateLayer(holder.get(), c->GetId(), how);
        idMap.push_back({c->GetLayerType(), oldId, c->GetId()});
    };
    // Walks a copied group depth first, giving each descendant its own object and id. prepare
    // comes before the descent because it may replace the child, and the cast must see the new
    // object.
    std::function<void(LayerGroup&)> renumber = [&](LayerGroup& group) {
        for (Layer::ptr_t& child : group.childrenForEdit()) {
            if (!child)
                continue;
            const uint32_t oldId = child->GetId();
            prepare(child, oldId);
            if (auto* g = qobject_cast<LayerGroup*>(child.get()))
                renumber(*g);
        }
    };

    // The new selection is built on the side and installed by SelectLayers after the last
    // insertion, when the copies it names are in the document.
    ActiveLayers selection = activeLayers_;
    if (selectMode == 2)
        selection.SelectLayer(0);
    const ParentMap parents = GroupByParent(*source, tidy);
    for (const auto& [parentId, ids] : parents) {
        const LayerGroup* p = source->FindLayerGroup(parentId);
        if (!p)
            continue;
        // Runs from the bottom layer up, because each copy goes above referenceId and then becomes
        // the reference itself. Copying A over B next to R puts B' above R, then A' above B',
        // giving A', B', R.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            const int index = p->childIndex(*it);
            if (index < 0)
                continue;
            const Layer::ptr_t& l = p->children()[size_t(index)];
            std::vector<uint32_t> clip;
            source->GetClippingGroupIds(l->GetId(), clip);
            Layer::ptr_t c(l->Clone());
            const int effects = c->GetEffectCount(3);
            prepare(c, l->GetId());
            // subKind 1 limits the copy to the effects whose indexes are in subItems: with three
            // effects and items 0 and 2, the first and third stay. They keep the layer's order,
            // not the order of subItems. Equal counts mean all effects are wanted, and the list is
            // left alone.
            if (tidy.subKind == 1 && int(tidy.subItems.size()) != effects) {
                std::vector<LayerEffect::ptr_t> kept;
                for (int k = 0; k < effects; ++k)
                    if (std::find(tidy.subItems.begin(), tidy.subItems.end(), k) != tidy.subItems.end())
                        kept.push_back(c->GetEffects()[size_t(k)]);
                c->EffectsForEdit() = kept;
            }
            if (auto* so = qobject_cast<SmartObjectLayer*>(c.get());
                so && tidy.subKind == 2 && tidy.subItems.size() != so->Filters().size()) {
                // A copy of some of the smart filters runs just those on the source again.
                std::vector<SmartObjectLayer::sSmartFilter> kept;
                for (size_t k = 0; k < so->Filters().size(); ++k)
                    if (std::find(tidy.subItems.begin(), tidy.subItems.end(), int(k)) != tidy.subItems.end())
                        kept.push_back(so->Filters()[k]);
                so->FiltersForEdit() = kept;
                so->ResetToSource();
                so->MarkFiltersChanged();
            }
            // The last id of a clipping group is its base. A copy stays clipped only when that
            // base is copied along from the same parent; a clipped layer copied without it would
            // otherwise clip to whatever lies below its new place.
            if (c->IsClipped() && (clip.empty() || !contains(ids, clip.back())))
                c->SetFlags(c->GetFlags() & ~Layer::FlagClipped);
            const int at = target->InsertChild(c, referenceId, 1);
            if (at < 0)
                continue;
            // A copy that lands directly below a clipped layer would cut that layer off from its
            // base and become the base itself. Clipping the copy too keeps the group there in one
            // piece, even if the step above has just cleared its flag.
            if (!c->IsClipped() && at > 0 && target->children()[size_t(at - 1)]->IsClipped())
                c->SetFlags(c->GetFlags() | Layer::FlagClipped);
            // The descendants are renumbered once the group is in the tree, so names given to them
            // are checked against the whole document, including the new group.
            if (auto* g = qobject_cast<LayerGroup*>(c.get()))
                renumber(*g);
            referenceId = c->GetId();
            if (selectMode == 1)
                selection.SelectLayer(c->GetId());
            else if (selectMode == 2)
                selection.layerIds.insert(selection.layerIds.begin(), c->GetId());
        }
    }
    if (selectMode == 1 || selectMode == 2)
        SelectLayers(selection);
    // 0xE1 is Content, LayerProperties and BlendOptions together with 0x20, the bit that every
    // command here reports.
    NotifyChanges(0xE1);
}

// ---- AddLayer

uint32_t WorkSpace::AddLayer(Layer::ptr_t layer, bool select, uint32_t parentId, uint32_t relativeId, int position)
{
    // Comes before the null check, so the demand for an open transaction holds even when there is
    // no layer to add.
    DocumentData::ptr_t& holder = EditDocument();
    if (!layer)
        return 0;
    LayerGroup* parent = parentId == 0 ? &EditRootGroup(kHowGroup) : EditLayerAs<LayerGroup>(holder, parentId, kHowGroup);
    if (!parent) {
        qCCritical(lcDocument).nospace() << "ParentId(" << parentId << ") isn't LayerGroup\n";
        return 0;
    }
    // The caller may still share the layer, so it gets its own object before its id and flags are
    // changed.
    Layer::ptr_t::Detach(layer);
    // Ids are unique in a document: a layer that brings a used id is numbered anew.
    if (layer->GetId() == 0 || holder->FindLayer(layer->GetId()))
        layer->SetId(holder->NextLayerId());
    NoteLinkedSmartObject(*layer);
    layer->UpdateThumbnail(*holder, 0);
    const int missing = missingThumbnails(*layer);
    // A relativeId that is not a direct child of the parent is dropped along with the position,
    // and the layer goes to the top of the group.
    const int index = relativeId != 0 && childAt(*parent, relativeId) >= 0 ? childAt(*parent, relativeId) : -1;
    const int at = parent->InsertChild(layer, index >= 0 ? relativeId : 0, index >= 0 ? position : 1);
    if (at < 0)
        return 0;
    if (missing && sceneGraph_)
        sceneGraph_->InvalidateLayer(holder.get(), layer->GetId(), missing);
    unsigned bits = 0x20;
    // The clipped flag follows the new neighbour above, in both directions: below a clipped layer
    // the new one joins its group, and elsewhere, the top included, it loses a flag it brought
    // along. A changed flag adds LayerProperties, so the bits go from 0x20 to 0x60.
    const bool above = at > 0 && parent->children()[size_t(at - 1)]->IsClipped();
    if (layer->IsClipped() != above) {
        layer->SetFlags(above ? layer->GetFlags() | Layer::FlagClipped : layer->GetFlags() & ~Layer::FlagClipped);
        bits = 0x60;
    }
    if (select) {
        activeLayers_.SelectLayer(layer->GetId());
        // Path points selected on the former layer mean nothing for the new one. A shape or
        // text-on-path layer also drops the active document path.
        activeLayers_.pathPoints.points.clear();
        const int type = layer->GetLayerType();
        if (type == Layer::TypeShapes || type == Layer::TypeTextOnPath)
            activeLayers_.activePathId = 0;
        bits |= 0xC0;
        if (sceneGraph_)
            bits |= unsigned(sceneGraph_->SetActiveLayer(layer->GetId(), activeLayers_.targetKind, 0));
    }
    NotifyChanges(bits | 1);
    return layer->GetId();
}

// ---- DeleteLayer

void WorkSpace::DeleteLayer(uint32_t id, bool deleteContent)
{
    DocumentData::ptr_t& holder = EditDocument();
    Layer::ptr_t& parentSlot = EditLayerParent(holder, id, kHowGroup);
    auto* parent = qobject_cast<LayerGroup*>(parentSlot.get());
    if (!parent || parent->childIndex(id) < 0) {
        qCCritical(lcDocument).nospace() << "Can't find parent group for LayerId(" << id << ")\n";
        return;
    }
    // Has to be settled while the layer is still in the tree, because afterwards its parents can
    // no longer be found.
    const bool selected = selectionGoes(*holder, activeLayers_.layerIds, id, deleteContent);
    const std::vector<Layer::ptr_t>& children = parent->children();
    const int i = parent->childIndex(id);
    // The sibling that marks the layer's place: a dissolved group's children go there whether or
    // not the group was selected (at the top they would change the picture).
    uint32_t reference = 0, selectAfter = 0;
    // The code is the insert position relative to the reference: 1 above the sibling below, or 2
    // below the sibling above when the layer was the lowest. With no sibling the reference stays
    // 0.
    int code = 1;
    if (i + 1 < int(children.size())) {
        reference = children[size_t(i + 1)]->GetId();
        code = 1;
    } else if (i > 0) {
        reference = children[size_t(i - 1)]->GetId();
        code = 2;
    }
    // A neighbour takes over the selection, or the parent group when the layer was its only child.
    // For the root that is id 0, which is replaced by the top layer further down.
    if (selected)
        selectAfter = reference != 0 ? reference : parent->GetId();
    unsigned changes = 0;
    // Layers clipped onto this one are released while it still marks its place among the siblings.
    changes |= unsigned(ReleaseClippedLayers(changes, holder, *parent, id)) | 0x20u;
    // The returned holder keeps the group alive after it has left the tree, so its children can
    // still be moved out.
    Layer::ptr_t removed = parent->RemoveChild(id);
    auto* group = qobject_cast<LayerGroup*>(removed.get());
    if (group && group->childCount() > 0 && !deleteContent) {
        // Below a clipped layer the children join its clipping group, so the group stays whole.
        bool clipping = false;
        if (reference != 0) {
            const int r = parent->childIndex(reference);
            // The group is already out of the list, so the layer above the gap is either the
            // reference itself (code 2) or the one directly above the reference (code 1).
            if (code == 2)
                clipping = parent->children()[size_t(r)]->IsClipped();
            else
                clipping = r > 0 && parent->children()[size_t(r - 1)]->IsClipped();
        }
        // A copy of the holders, so the removed group's own list, which undo versions may share,
        // stays as it was. The same sharing is why a child is detached before its flag is set, and
        // the scene graph is told of the new object.
        const std::vector<Layer::ptr_t> moving = group->children();
        uint32_t previous = reference;
        int previousCode = code;
        for (Layer::ptr_t child : moving) {
            if (clipping && !child->IsClipped()) {
                Layer::ptr_t::Detach(child)->SetFlags(child->GetFlags() | Layer::FlagClipped);
                NotifyLayerReplaced(child->GetId(), child.get(), true, holder, 0);
            }
            // The first child goes to the reference and each later one below its predecessor,
            // which keeps their order. Children X, Y with R below give X above R, then Y below X:
            // X, Y, R.
            if (previous == 0)
                parent->InsertChild(child, 0, 1);
            else
                parent->InsertChild(child, previous, previousCode);
            previous = child->GetId();
            previousCode = 2;
        }
    }
    if (selected) {
        // Falls back on the top layer of the root; in a document left without layers the selection
        // becomes 0.
        if (selectAfter == 0 || !holder->FindLayer(selectAfter))
            selectAfter = holder->GetRoot().childCount() > 0 ? holder->GetRoot().children().front()->GetId() : 0;
        activeLayers_.SelectLayer(selectAfter);
        if (sceneGraph_)
            changes |= unsigned(sceneGraph_->SetActiveLayer(selectAfter, activeLayers_.targetKind, 0));
        changes |= 0xC0;
    }
    NotifyChanges(changes | 1);
}

// ---- DeleteLayers

void WorkSpace::DeleteLayers(const ActiveLayers& record)
{
    if (record.layerIds.empty())
        return;
    // One layer takes the simpler path, which moves the selection only if it is affected. Id 0,
    // the root, cannot be deleted.
    if (record.layerIds.size() == 1) {
        if (record.layerIds.front() != 0)
            DeleteLayer(record.layerIds.front(), true);
        return;
    }
    DocumentData::ptr_t& holder = EditDocument();
    ActiveLayers tidy = record;
    holder->NormalizeActiveLayers(tidy, 0, true);
    std::vector<uint32_t>& doomed = tidy.layerIds;
    // Ids without a layer are dropped here because the steps below dereference the result of
    // FindLayer.
    doomed.erase(std::remove_if(doomed.begin(), doomed.end(), [&](uint32_t id) { return !holder->FindLayer(id); }),
                 doomed.end());
    if (doomed.empty())
        return;
    // Everything below a deleted group goes with it.
    std::set<uint32_t> gone(doomed.begin(), doomed.end());
    std::function<void(const Layer&)> collect = [&](const Layer& l) {
        if (const auto* g = qobject_cast<const LayerGroup*>(&l))
            for (const Layer::ptr_t& c : g->children()) {
                gone.insert(c->GetId());
                collect(*c);
            }
    };
    for (uint32_t id : doomed)
        collect(*holder->FindLayer(id));

    // The layer to select afterwards: in the nearest containing group that stays, the nearest
    // remaining sibling below the deleted member of the chain, else above it, else that group.
    uint32_t selectAfter = 0;
    {
        // The chain is walked outwards from the first deleted layer; while a group is itself
        // going, it becomes the member whose siblings are examined next. With A, B, C, D and B and
        // C deleted, C is skipped and D is chosen; with C and D deleted, B is. If the root has
        // nothing left the id stays 0.
        std::vector<LayerGroup*> chain;
        holder->GetParents(doomed.front(), chain, true);
        uint32_t member = doomed.front();
        for (LayerGroup* g : chain) {
            if (g->GetId() != 0 && gone.count(g->GetId())) {
                member = g->GetId();
                continue;
            }
            const std::vector<Layer::ptr_t>& c = g->children();
            const int i = g->childIndex(member);
            for (int k = i + 1; k < int(c.size()) && selectAfter == 0; ++k)
                if (!gone.count(c[size_t(k)]->GetId()))
                    selectAfter = c[size_t(k)]->GetId();
            for (int k = i - 1; k >= 0 && selectAfter == 0; --k)
                if (!gone.count(c[size_t(k)]->GetId()))
                    selectAfter = c[size_t(k)]->GetId();
            if (selectAfter == 0 && g->GetId() != 0)
                selectAfter = g->GetId();
            break;
        }
    }
    unsigned changes = 0x20;
    const ParentMap parents = GroupByParent(*holder, tidy);
    for (const auto& [parentId, ids] : parents) {
        LayerGroup* group = parentId == 0 ? &EditRootGroup(kHowGroup) : EditLayerAs<LayerGroup>(holder, parentId, kHowGroup);
        if (!group)
            continue;
        // The first pass releases clipped layers and the second removes. Removing at once would
        // change the siblings from which the remaining clipping groups are determined.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            std::vector<uint32_t> clip;
            holder->GetClippingGroupIds(*it, clip);
            // Only the loss of a base frees the others. With A and B clipped onto C, deleting B
            // and C clears A's flag, while deleting B alone leaves A clipped onto C.
            if (!clip.empty() && clip.back() == *it) {
                for (uint32_t member : clip) {
                    if (member == *it || gone.count(member))
                        continue;
                    Layer::ptr_t& slot = group->FindLayerForEdit(member);
                    // The old pointer is kept only to tell the scene graph whether detaching
                    // produced a new object.
                    Layer* before = slot.get();
                    Layer::ptr_t::Detach(slot);
                    NotifyLayerReplaced(member, slot.get(), slot.get() != before, holder, 0);
                    slot->SetFlags(slot->GetFlags() & ~Layer::FlagClipped);
                    changes |= 0x40;
                }
            }
        }
        for (uint32_t id : ids)
            group->RemoveChild(id);
    }
    if (selectAfter == 0 || !holder->FindLayer(selectAfter))
        selectAfter = holder->GetRoot().childCount() > 0 ? holder->GetRoot().children().front()->GetId() : 0;
    // Unlike DeleteLayer, the selection moves here in every case, even when none of the deleted
    // layers was selected. For that reason the final word carries 0xC0 unconditionally.
    activeLayers_.SelectLayer(selectAfter);
    if (sceneGraph_)
        changes |= unsigned(sceneGraph_->SetActiveLayer(selectAfter, activeLayers_.targetKind, 0));
    NotifyChanges(changes | 0xC1);
}

} // namespace Orvex::Document
