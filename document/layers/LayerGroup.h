#pragma once
// LayerGroup: the layer kind that holds other layers; the root of every document's tree is one.
// Children are shared pointers kept top first (index 0 is the topmost layer). Copying a group
// copies only its list: every child is shared, and the edit path (FindLayerForEdit) detaches the
// groups on the way to a layer one by one, so a tree that another document version shares is
// never changed in place. GUI thread for changes; readers walk shared versions.

#include "document/layers/Layer.h"

namespace Orvex::Document {

class LayerGroup : public Layer
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<LayerGroup>;

    LayerGroup();
    LayerGroup(const LayerGroup& other);
    ~LayerGroup() override;

    LayerGroup* Clone() const override;
    int GetLayerType() const override { return TypeGroup; }
    void GetCapabilities(uint32_t& capabilities) const override { capabilities = 0; }
    // Its own test, then at least one displayed child.
    bool IsDisplayed() const override;
    // Empty bounds: a group has no content of its own.
    int CalcBounds(const IRect* dirty) override;
    // Depth first in list order; id 0 finds nothing.
    Layer::ptr_t& FindLayer(uint32_t id) override;
    // The same search, detaching every child on the path (not the found layer itself).
    Layer::ptr_t& FindLayerForEdit(uint32_t id) override;
    void Accept(LayerVisitor& visitor) override;

    const std::vector<Layer::ptr_t>& children() const { return children_; }
    std::vector<Layer::ptr_t>& childrenForEdit() { return children_; }
    int childCount() const { return int(children_.size()); }
    int childIndex(uint32_t id) const;

    // At the sibling's index (just after it for placement 2), at 0 without a sibling or with an
    // unknown one; returns the index. Refuses (-1, critical message on "lib.doc") a layer that is
    // this group or contains it, which would make the tree a cycle.
    int InsertChild(const Layer::ptr_t& layer, uint32_t siblingId, int placement);
    // The removed child, or an empty pointer when no direct child has the id.
    Layer::ptr_t RemoveChild(uint32_t id);

    // Whether `object` is this group or lies anywhere below it (object identity).
    bool ContainsObject(const Layer* object) const;

private:
    std::vector<Layer::ptr_t> children_;
};

} // namespace Orvex::Document
