#pragma once
// DocumentData: one version of an open document: channel set, sample type, size, colour profile,
// metadata, the root of the layer tree, selections, paths and the record of what the user edits.
//
// Versions are immutable once shared: the workspace holds the current one, the undo history the
// older ones, and they share every unchanged member by reference count. A change is made on a
// private copy (Clone copies the record; the tree, metadata and profile stay shared) and then on
// privately copied objects along the path to what changes (FindLayerForEdit, SharedPtr::Detach).
//
// Lookups by id return a reference to the holder slot, or to a static empty holder (one per kind
// of lookup) that callers test and never assign. Unknown ids never raise errors. Layer-tree errors
// are critical messages on "lib.doc". GUI thread for changes; worker jobs read shared versions.
//
// Methods by file: DocumentData.cpp (record, tree, metadata), DocumentObjects.cpp (selections,
// paths, active layers).

#include "document/data/ActiveLayers.h"
#include "document/layers/DocPath.h"
#include "document/layers/DocumentFormat.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/Selection.h"
#include "document/metadata/MetaData.h"

#include <vector>

namespace Orvex::Document {

class SmartObjectLayer;

class DocumentData : public DocumentFormat
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<DocumentData>;
    DocumentData();
    // Shares profile, metadata, the root and every selection and path; copies the rest.
    DocumentData(const DocumentData& other);
    ~DocumentData() override;
    DocumentData* Clone() const override;

    // ---- The record (channel set, sample type, size and profile: DocumentFormat).
    const MetaData::ptr_t& GetMetaData() const { return metaData_; }
    void SetMetaData(const MetaData::ptr_t& metaData) { metaData_ = metaData; }

    // ---- The layer tree.
    LayerGroup& GetRoot() const { return static_cast<LayerGroup&>(*root_); }
    // The root's holder, for detaching before an edit.
    Layer::ptr_t& RootSlot() { return root_; }
    const Layer::ptr_t& RootSlot() const { return root_; }
    Layer::ptr_t& FindLayer(uint32_t id) const;
    // The slot of the group directly containing the layer (the root's own slot for a top-level
    // layer); the empty holder for 0 or an unknown id.
    Layer::ptr_t& FindParent(uint32_t id) const;
    // The groups containing the layer, innermost first and the root last (reversed without the
    // flag); empty for 0 or an unknown id.
    void GetParents(uint32_t id, std::vector<LayerGroup*>& list, bool innermostFirst) const;
    // The layer's locks OR those of its groups (the root's excluded); 0x10 for an unknown id.
    uint32_t GetTotalLocks(uint32_t id) const;
    // The innermost group (the root for a top-level layer), or null with 0x10 in both words.
    LayerGroup* GetLockInfo(uint32_t id, uint32_t& ancestorLocks, uint32_t& ownLocks) const;
    bool IsLayerVisible(uint32_t id) const;
    // The clipping group of the layer, topmost clipped layer first and the base last.
    void GetClippingGroupIds(uint32_t id, std::vector<uint32_t>& list) const;
    void GetClippingGroupLayers(uint32_t id, std::vector<Layer*>& list) const;
    // Inserts the layer (numbered when its id is 0) into the group `parentId` (0 the root), above
    // the reference child (below it for position code 2; at the top without one). Returns the id,
    // or 0 (critical message, nothing changed) when the parent is no group or the layer would
    // contain its own parent.
    uint32_t AddLayer(Layer::ptr_t& layer, uint32_t parentId, uint32_t referenceId, int positionCode);
    // The smallest positive id no layer uses.
    uint32_t NextLayerId() const;
    // The id of a new smart-filter mask of the layer (SmartObjectLayer::NextFilterMaskId).
    static uint32_t NextSmartFilterId(const SmartObjectLayer& layer);
    // The group with the id (the root for 0), or null when the id names no group.
    LayerGroup* FindLayerGroup(uint32_t id) const;

    // ---- Selections and paths (ids: selections any non-zero value; paths 1 to 0xFFFFFFFE).
    const std::vector<Selection::ptr_t>& Selections() const { return selections_; }
    std::vector<Selection::ptr_t>& SelectionsForEdit() { return selections_; }
    const std::vector<DocPath::ptr_t>& Paths() const { return paths_; }
    std::vector<DocPath::ptr_t>& PathsForEdit() { return paths_; }
    // With nonEmpty, only a selection whose mask has non-empty bounds counts.
    Selection::ptr_t& FindSelection(int32_t id, bool nonEmpty) const;
    DocPath::ptr_t& FindPath(uint32_t id) const;
    // After the reference (before it for position code 1; at index 0 without one); numbered when
    // the id is 0. Return the id.
    uint32_t AddSelection(Selection::ptr_t& selection, int32_t referenceId, int positionCode);
    uint32_t AddPath(DocPath::ptr_t& path, uint32_t referenceId, int positionCode, bool reserveFirst);
    uint32_t NextPathId(bool reserveFirst) const;
    void SetActiveSelection(int32_t id);
    void SetActivePath(int32_t id);

    // What a path id or the active layer names as the path being edited: a document path; else
    // for the single selected layer its vector mask (target kind 2), its shapes record
    // (layerData, no path) or its text-on-path record with the path that record holds.
    struct ResolvedPath
    {
        DocPath* path = nullptr;
        DocPath::sDataHolder* pathData = nullptr;
        Layer* layer = nullptr;
        void* layerData = nullptr;
    };
    ResolvedPath ResolvePath(uint32_t pathId, const ActiveLayers& active) const;

    // ---- What is being edited.
    const ActiveLayers& GetActiveLayers() const { return activeLayers_; }
    ActiveLayers& ActiveLayersForEdit() { return activeLayers_; }
    // Copies the layer ids, kinds and sub-items of the record (selection, path and points stay).
    static void SetActiveLayers(ptr_t& document, const ActiveLayers& record);
    static const ActiveLayers& GetActiveLayers(const ptr_t& document);
    // Tidies a multiple selection: drops groups that contain the anchor and layers inside selected
    // groups; clears the sub-items unless one layer remains; puts the ids in tree order unless
    // keepOrder.
    void NormalizeActiveLayers(ActiveLayers& record, uint32_t anchorId, bool keepOrder) const;

    // ---- Thumbnails given by readers: kind 0 the content of layer id (the root for 0), 1 its mask,
    // 2 its vector mask, 3 the selection, 4 the path; an empty key becomes a fresh one for the
    // object. Nothing for an object that does not exist.
    void SetThumbnail(int kind, uint32_t id, const QImage& image, const QString& key);

    // ---- Metadata and resolution.
    const MetaDataSection::ptr_t& GetMetaSection(const QByteArray& path) const;
    MetaDataSection::ptr_t& GetMetaSectionForEdit(const QByteArray& path);
    bool RemoveMetaSection(const QByteArray& path);
    // Pixels per inch from "/STD" ("XResolution", "YResolution", "ResolutionUnit" 3 per cm);
    // 72 x 72 otherwise.
    void GetResolution(double resolution[2]) const;

private:
    MetaData::ptr_t metaData_;
    Layer::ptr_t root_;
    std::vector<Selection::ptr_t> selections_;
    std::vector<DocPath::ptr_t> paths_;
    ActiveLayers activeLayers_;
};

} // namespace Orvex::Document
