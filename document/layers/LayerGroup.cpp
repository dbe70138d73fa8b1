/*
 * Walks and edits a tree of shared layers by recursion through the children's own virtual methods.
 * A successful lookup returns a reference to the slot in the parent's list, so the caller can
 * replace the layer in place; that reference holds only until the list next changes. Insertion and
 * removal act on direct children alone and change the list in place, so the group itself must
 * already be unique to the caller.
 */
#include "document/layers/LayerGroup.h"

#include "document/DocumentLog.h"
#include "document/layers/LayerVisitor.h"

namespace Orvex::Document {

LayerGroup::LayerGroup()
{
    setObjectName(QStringLiteral("LayerGroup"));
}

LayerGroup::LayerGroup(const LayerGroup& other) : Layer(other), children_(other.children_) {}

LayerGroup::~LayerGroup() = default;

LayerGroup* LayerGroup::Clone() const
{
    return new LayerGroup(*this);
}

bool LayerGroup::IsDisplayed() const
{
    if (!Layer::IsDisplayed())
        return false;
    for (const Layer::ptr_t& c : children_)
        if (c && c->IsDisplayed())
            return true;
    return false;
}

int LayerGroup::CalcBounds(const IRect*)
{
    SetCachedBounds(IRect(), true);
    return 0;
}

Layer::ptr_t& LayerGroup::FindLayer(uint32_t id)
{
    if (id == 0)
        return EmptyHolder();
    for (Layer::ptr_t& c : children_) {
        if (!c)
            continue;
        if (c->GetId() == id)
            return c;
        Layer::ptr_t& below = c->FindLayer(id);
        if (below)
            return below;
    }
    return EmptyHolder();
}

Layer::ptr_t& LayerGroup::FindLayerForEdit(uint32_t id)
{
    if (id == 0)
        return EmptyEditHolder();
    for (Layer::ptr_t& c : children_) {
        if (!c)
            continue;
        if (c->GetId() == id)
            return c;
        // Searching before detaching leaves branches without the layer shared. The detach has to
        // precede the descent, so that the returned slot belongs to the private copy; each level
        // searches its subtree again.
        if (c->FindLayer(id)) {
            Layer::ptr_t::Detach(c);
            return c->FindLayerForEdit(id);
        }
    }
    return EmptyEditHolder();
}

void LayerGroup::Accept(LayerVisitor& visitor)
{
    if (visitor.stop)
        return;
    visitor.EnterGroup(*this);
    const int n = int(children_.size());
    // A visitor only reads; a child that a visit replaced would still be held by this copy.
    if (visitor.forward) {
        for (int i = 0; i < n && !visitor.stop; ++i)
            if (children_[size_t(i)])
                children_[size_t(i)]->Accept(visitor);
    } else {
        for (int i = n - 1; i >= 0 && !visitor.stop; --i)
            if (children_[size_t(i)])
                children_[size_t(i)]->Accept(visitor);
    }
    // Reached even when a child's visit has set stop, so every EnterGroup is paired with a
    // LeaveGroup.
    visitor.LeaveGroup(*this);
}

int LayerGroup::childIndex(uint32_t id) const
{
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i] && children_[i]->GetId() == id)
            return int(i);
    return -1;
}

bool LayerGroup::ContainsObject(const Layer* object) const
{
    if (object == this)
        return true;
    for (const Layer::ptr_t& c : children_) {
        if (c.get() == object)
            return true;
        if (const auto* g = qobject_cast<const LayerGroup*>(c.get()); g && g->ContainsObject(object))
            return true;
    }
    return false;
}

int LayerGroup::InsertChild(const Layer::ptr_t& layer, uint32_t siblingId, int placement)
{
    if (!layer)
        return -1;
    if (const auto* g = qobject_cast<const LayerGroup*>(layer.get()); g && g->ContainsObject(this)) {
        qCCritical(lcDocument) << "InsertChild: layer" << layer->GetId() << "contains group" << GetId();
        return -1;
    }
    // With the sibling at index 2, placement 2 gives 3, directly beneath it as the list runs top
    // first; any other placement gives 2 and pushes the sibling down.
    int index = siblingId == 0 ? -1 : childIndex(siblingId);
    if (index < 0)
        index = 0;
    else if (placement == 2)
        ++index;
    children_.insert(children_.begin() + index, layer);
    return index;
}

Layer::ptr_t LayerGroup::RemoveChild(uint32_t id)
{
    const int i = childIndex(id);
    if (i < 0)
        return Layer::ptr_t();
    // This second holder keeps the child alive while its slot is erased.
    Layer::ptr_t removed = children_[size_t(i)];
    children_.erase(children_.begin() + i);
    return removed;
}

} // namespace Orvex::Document
