/*
 * Implements the layer tree, metadata and resolution parts of a document version. Queries send a
 * visitor through the tree from the root and read its stop flag to tell a found id from an unknown
 * one. Edits first detach each shared object they are about to change, so versions that share the
 * old objects keep them as they were. Id 0 stands for the root where a group is asked for, and for
 * no layer elsewhere.
 */
#include "document/data/DocumentData.h"

#include "document/DocumentLog.h"
#include "document/data/LayerVisitors.h"

#include <algorithm>

namespace Orvex::Document {

namespace {

// The run t..b of the clipping group that child `i` belongs to, or false.
bool clippingRun(const std::vector<Layer::ptr_t>& children, int i, int& t, int& b)
{
    const int n = int(children.size());
    auto clipped = [&](int k) { return children[size_t(k)] && children[size_t(k)]->IsClipped(); };
    if (i < 0 || i >= n)
        return false;
    // A clipped child searches down for its base, the first unclipped sibling after it; without
    // one there is no group. With children 0 and 1 clipped and 2 not, i = 1 gives b = 2, then t =
    // 0.
    if (clipped(i)) {
        b = i + 1;
        while (b < n && clipped(b))
            ++b;
        if (b >= n)
            return false;
    } else {
        // An unclipped child is a base only when the sibling directly above it is clipped.
        if (i == 0 || !clipped(i - 1))
            return false;
        b = i;
    }
    t = b - 1;
    while (t > 0 && clipped(t - 1))
        --t;
    return true;
}

// The smallest positive integer not in ids (sorted ascending), starting at `start`.
uint32_t firstFree(std::vector<uint32_t> ids, uint32_t start)
{
    // Sorting lets one pass find the gap: ids 4, 1, 2 with start 1 move the candidate to 2, then
    // to 3, and 4 ends the search with 3. Duplicates and ids below the candidate leave it
    // unchanged.
    std::sort(ids.begin(), ids.end());
    uint32_t candidate = start;
    for (uint32_t id : ids) {
        if (candidate < id)
            break;
        if (id >= candidate)
            candidate = id + 1;
    }
    return candidate;
}

} // namespace

DocumentData::DocumentData() : root_(new LayerGroup())
{
    setObjectName(QStringLiteral("DocumentData"));
}

// Copying the holders only raises reference counts, so a later edit has to detach whatever it
// reaches.
DocumentData::DocumentData(const DocumentData& other)
    : DocumentFormat(other), metaData_(other.metaData_), root_(other.root_), selections_(other.selections_),
      paths_(other.paths_), activeLayers_(other.activeLayers_)
{
}

DocumentData::~DocumentData() = default;

DocumentData* DocumentData::Clone() const
{
    return new DocumentData(*this);
}

// ---- Layer tree

Layer::ptr_t& DocumentData::FindLayer(uint32_t id) const
{
    return root_->FindLayer(id);
}

Layer::ptr_t& DocumentData::FindParent(uint32_t id) const
{
    if (id == 0)
        return Layer::EmptyHolder();
    Helpers::FindParentVisitor v(id);
    root_->Accept(v);
    if (!v.stop)
        return Layer::EmptyHolder();
    // The layer was found, so parent id 0 means top level here, not a failed search.
    if (v.parentId == 0)
        return const_cast<Layer::ptr_t&>(root_);
    return FindLayer(v.parentId);
}

void DocumentData::GetParents(uint32_t id, std::vector<LayerGroup*>& list, bool innermostFirst) const
{
    list.clear();
    if (id == 0)
        return;
    Helpers::GetParentsToLayerVisitor v(id);
    root_->Accept(v);
    if (!v.stop)
        return;
    list = v.groups;
    if (!innermostFirst)
        std::reverse(list.begin(), list.end());
}

uint32_t DocumentData::GetTotalLocks(uint32_t id) const
{
    uint32_t ancestor = 0, own = 0;
    // An id that cannot be found reads as locked rather than as free to edit.
    if (!GetLockInfo(id, ancestor, own))
        return Layer::LockAll;
    return ancestor | own;
}

LayerGroup* DocumentData::GetLockInfo(uint32_t id, uint32_t& ancestorLocks, uint32_t& ownLocks) const
{
    Helpers::CalcTotalLocks v(id);
    if (id != 0)
        root_->Accept(v);
    if (id == 0 || !v.stop) {
        ancestorLocks = ownLocks = Layer::LockAll;
        return nullptr;
    }
    ancestorLocks = v.ancestorLocks;
    ownLocks = v.ownLocks;
    return v.innermost;
}

bool DocumentData::IsLayerVisible(uint32_t id) const
{
    if (id == 0)
        return false;
    Helpers::CalcTotalVisible v(id);
    root_->Accept(v);
    // Without the stop test an unknown id would be judged on the visitor's initial values.
    return v.stop && v.ownVisible && !v.hiddenAncestor;
}

void DocumentData::GetClippingGroupLayers(uint32_t id, std::vector<Layer*>& list) const
{
    list.clear();
    const Layer::ptr_t& parent = FindParent(id);
    // For an unknown id the holder is empty, the cast gives null and the list stays empty.
    const auto* group = qobject_cast<const LayerGroup*>(parent.get());
    if (!group)
        return;
    int t = 0, b = 0;
    if (!clippingRun(group->children(), group->childIndex(id), t, b))
        return;
    // The pointers are borrowed from the tree and take no reference.
    for (int k = t; k <= b; ++k)
        list.push_back(group->children()[size_t(k)].get());
}

void DocumentData::GetClippingGroupIds(uint32_t id, std::vector<uint32_t>& list) const
{
    std::vector<Layer*> layers;
    GetClippingGroupLayers(id, layers);
    list.clear();
    for (Layer* l : layers)
        list.push_back(l->GetId());
}

uint32_t DocumentData::NextLayerId() const
{
    FnMakeLayerId v;
    root_->Accept(v);
    return firstFree(std::move(v.ids), 1);
}

LayerGroup* DocumentData::FindLayerGroup(uint32_t id) const
{
    if (id == 0)
        return &GetRoot();
    // The cast gives null both for an unknown id and for a layer that is no group.
    return qobject_cast<LayerGroup*>(FindLayer(id).get());
}

uint32_t DocumentData::AddLayer(Layer::ptr_t& layer, uint32_t parentId, uint32_t referenceId, int positionCode)
{
    if (!layer)
        return 0;
    // Everything is checked before anything changes.
    if (parentId != 0 && !qobject_cast<LayerGroup*>(FindLayer(parentId).get())) {
        qCCritical(lcDocument) << "ParentId(" << parentId << ") isn't LayerGroup\n";
        return 0;
    }
    if (auto* g = qobject_cast<LayerGroup*>(layer.get())) {
        // Refuses a loop in the tree: the group is the target parent itself, has it among its
        // descendants, or holds this document's root object.
        const bool cycle = (parentId != 0 && (layer->GetId() == parentId || g->FindLayer(parentId))) ||
                           g->ContainsObject(root_.get());
        if (cycle) {
            qCCritical(lcDocument) << "AddLayer: group" << layer->GetId() << "would contain its parent" << parentId;
            return 0;
        }
    }
    if (layer->GetId() == 0) {
        const uint32_t id = NextLayerId();
        // Detach may put a copy in the caller's holder, so other holders of the layer keep id 0,
        // and a raw pointer taken before the call may no longer be the inserted object.
        Layer::ptr_t::Detach(layer)->SetId(id);
    }
    if (activeLayers_.layerIds.empty())
        activeLayers_.layerIds.push_back(layer->GetId());
    // The root is made private before the search, so FindLayerForEdit works in this version's own
    // tree, and the parent is detached before its child list changes. For parentId 0 the second
    // Detach finds a single holder and copies nothing.
    Layer::ptr_t::Detach(root_);
    Layer::ptr_t& parentSlot = parentId == 0 ? root_ : root_->FindLayerForEdit(parentId);
    auto* parent = static_cast<LayerGroup*>(Layer::ptr_t::Detach(parentSlot));
    parent->InsertChild(layer, referenceId, positionCode);
    return layer->GetId();
}

// ---- Metadata

const MetaDataSection::ptr_t& DocumentData::GetMetaSection(const QByteArray& path) const
{
    return metaData_ ? metaData_->GetSection(path) : MetaDataSection::NullHolder();
}

MetaDataSection::ptr_t& DocumentData::GetMetaSectionForEdit(const QByteArray& path)
{
    // Detach returns null for a null holder, so this test has to come before the call through its
    // result.
    if (!metaData_)
        return const_cast<MetaDataSection::ptr_t&>(MetaDataSection::NullHolder());
    return MetaData::ptr_t::Detach(metaData_)->GetSectionForEdit(path);
}

bool DocumentData::RemoveMetaSection(const QByteArray& path)
{
    if (!metaData_)
        return false;
    return MetaData::ptr_t::Detach(metaData_)->RemoveSection(path);
}

void DocumentData::GetResolution(double resolution[2]) const
{
    resolution[0] = resolution[1] = 72.0;
    const MetaDataSection::ptr_t& std = GetMetaSection("/STD");
    if (!std)
        return;
    const QVariant* x = std->FindValue("XResolution");
    const QVariant* y = std->FindValue("YResolution");
    const QVariant* unit = std->FindValue("ResolutionUnit");
    // All three values must be present and usable, or both axes stay at 72; one axis is never
    // taken alone.
    if (!x || !y || !unit)
        return;
    bool okX = false, okY = false, okUnit = false;
    const double rx = x->toDouble(&okX), ry = y->toDouble(&okY);
    const int u = unit->toInt(&okUnit);
    // Written as !(rx > 0.0) so that NaN is rejected along with zero and negative values.
    if (!okX || !okY || !okUnit || !(rx > 0.0) || !(ry > 0.0))
        return;
    // Per-centimetre values become per-inch: 100 pixels per cm gives 254.
    const double f = u == 3 ? 2.54 : 1.0;
    resolution[0] = rx * f;
    resolution[1] = ry * f;
}

} // namespace Orvex::Document
