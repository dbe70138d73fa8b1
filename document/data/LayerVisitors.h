#pragma once
// The visitors through which the document and the workspace ask questions about the whole layer
// tree. Each is a stack object: built with its inputs, sent through the root's Accept, read.
// A visitor with a target stops the walk when it finds it (its `stop` is its "found"), so the
// groups that enclose the target still get their LeaveGroup, innermost first; a target not in the
// tree leaves every result at its start value. Pre-order visitors visit groups before their
// children, post-order ones after; none walks backwards.

#include "document/data/ActiveLayers.h"
#include "document/layers/LayerVisitor.h"
#include "foundation/DRect.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace Orvex::Document {

class DocumentData;

// Numbers after the last blank of layer or group names ("Layer 7"), for NewLayerName.
struct LayerNameState
{
    int highest = 0;
    QString suffix;  // " copy", translated in "Document"
    int suffixLength = 0;
};
void InitMaxNameIdState(LayerNameState& state);
// Cuts the name before its last copy suffix, then reads the number after its last blank.
void ParseNameNumber(int* highest, const QString& name, const LayerNameState& state);

// The copy numbers of names ("Sky copy", "Sky copy 2"), for UniqueCopyName.
struct DuplicateNameState
{
    int number = 0;
    QString base;    // the name up to and including the copy suffix
    QString suffix;  // " copy", translated in "Document"
    int suffixLength = 0;
};
// The copy number of `name` relative to `base` (an empty base: any): -1 without the suffix or
// with another base, 1 for a name ending in the suffix, else the number after the blank that
// follows the suffix (1 when that is no number).
int ParseCopyNumber(const QString& name, const QString& base, const QString& suffix);
void InitDuplicateNameState(DuplicateNameState& state, const QString& name);

// Raises the state's number to the greatest copy number of the names in the tree.
class FindNextDuplicateName : public LayerVisitor
{
public:
    explicit FindNextDuplicateName(DuplicateNameState& state) : LayerVisitor(true, true), state(state) {}
    void VisitLayer(Layer& layer) override;
    DuplicateNameState& state;
};

// Whether the tree holds a smart object linked to a file.
class HasLinkedSmartObject : public LayerVisitor
{
public:
    HasLinkedSmartObject() : LayerVisitor(true, true) {}
    void VisitSmartObjectLayer(SmartObjectLayer& layer) override;
    bool found = false;
};

class FindMaxLayerNameId : public LayerVisitor
{
public:
    explicit FindMaxLayerNameId(bool layers) : LayerVisitor(true, true), layers(layers) { InitMaxNameIdState(state); }
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    LayerNameState state;
    bool layers;
};

class FnMaxLayerId : public LayerVisitor
{
public:
    FnMaxLayerId() : LayerVisitor(true, true) {}
    void VisitLayer(Layer& layer) override;
    int32_t greatest = 0;
};

class FnMakeLayerId : public LayerVisitor
{
public:
    FnMakeLayerId() : LayerVisitor(true, true) {}
    void VisitLayer(Layer& layer) override;
    std::vector<uint32_t> ids;
};

// Rectangles (document coordinates) of the displayed layers not left out, clipped to their masks.
class LayersBounds : public LayerVisitor
{
public:
    LayersBounds(bool wholePlane, bool clipToMasks, const ActiveLayers& leftOut)
        : LayerVisitor(true, true), wholePlane(wholePlane), clipToMasks(clipToMasks), leftOut(leftOut)
    {
    }
    void VisitGroup(LayerGroup& group) override;
    void LeaveGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    std::vector<DRect> rects;
    bool wholePlane;
    bool clipToMasks;
    ActiveLayers leftOut;

private:
    bool isLeftOut(uint32_t id) const;
};

// Validates every layer against the document (UpdateThumbnail in full mode) and lists the layers
// without a name.
class InitValidations : public LayerVisitor
{
public:
    explicit InitValidations(const DocumentData& document) : LayerVisitor(true, true), document(document) {}
    void VisitSmartObjectLayer(SmartObjectLayer& layer) override;
    void VisitLayer(Layer& layer) override;

    // A picture the object has none of: the layer (0 the document itself) and the change bits
    // that ask the scene graph for it (4 content, 2 a group or the document, 8 mask, 16 vector mask).
    struct MissingPicture
    {
        uint32_t id;
        int bits;
    };
    std::vector<MissingPicture> missing;
    std::vector<Layer*> unnamed;
    bool linkedSmartObject = false;
    const DocumentData& document;
};

namespace Helpers {

class CollectHiddenLayers : public LayerVisitor
{
public:
    explicit CollectHiddenLayers(const DocumentData& document) : LayerVisitor(true, true), document(document) {}
    void EnterGroup(LayerGroup& group) override;
    void LeaveGroup(LayerGroup& group) override;
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    std::vector<LayerGroup*> groups;
    std::vector<uint32_t> ids;
    const DocumentData& document;
};

class FindParentVisitor : public LayerVisitor
{
public:
    explicit FindParentVisitor(uint32_t target) : LayerVisitor(false, true), target(target) {}
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    uint32_t target;
    uint32_t parentId = 0;
    bool parentStored = false;
};

class GetParentsToLayerVisitor : public LayerVisitor
{
public:
    explicit GetParentsToLayerVisitor(uint32_t target) : LayerVisitor(false, true), target(target) {}
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    uint32_t target;
    std::vector<LayerGroup*> groups;
};

class CalcTotalLocks : public LayerVisitor
{
public:
    explicit CalcTotalLocks(uint32_t target) : LayerVisitor(false, true), target(target) {}
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    uint32_t target;
    LayerGroup* innermost = nullptr;
    uint32_t ancestorLocks = 0;
    uint32_t ownLocks = 0;
};

class CalcTotalVisible : public LayerVisitor
{
public:
    explicit CalcTotalVisible(uint32_t target) : LayerVisitor(false, true), target(target) {}
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    uint32_t target;
    bool hiddenAncestor = false;
    bool ownVisible = false;
};

// The selected ids of a record in tree order (groups before their children, top to bottom).
class LayersCountVisitor : public LayerVisitor
{
public:
    explicit LayersCountVisitor(const std::vector<uint32_t>& selected) : LayerVisitor(true, true), selected(selected)
    {
    }
    void VisitLayer(Layer& layer) override;

    const std::vector<uint32_t>& selected;
    std::vector<uint32_t> ids;
};

} // namespace Helpers

} // namespace Orvex::Document
