#pragma once
// ActiveLayers: what the user is editing: the selected layer ids, the part of the active layer
// (0 content, 1 layer mask, 2 vector mask), the selected sub-items (0 none, 1 layer effects,
// 2 smart filters) with their indices, the active selection and path ids and the selected points
// of the active path. Held by the workspace and by every document version. A plain value.
//
// Equality compares the target kind, the sub-item kind, the layer ids and the sub-item indices
// only. Active path ids 0 and 0xFFFFFFFF both mean: no document path.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace Orvex::Document {

class DocumentData;

struct ActiveLayers
{
    // Selected points of the active path, per sub-path.
    struct PathPoints
    {
        std::map<int, std::set<int>> points;
        bool flag = true;
        bool operator==(const PathPoints& o) const { return points == o.points && flag == o.flag; }
        bool operator!=(const PathPoints& o) const { return !(*this == o); }
    };

    std::vector<uint32_t> layerIds;
    int32_t targetKind = 0;
    uint8_t subKind = 0;
    std::vector<int32_t> subItems;
    int32_t activeSelectionId = 0;
    int32_t activePathId = 0;
    PathPoints pathPoints;

    bool operator==(const ActiveLayers& o) const;
    bool operator!=(const ActiveLayers& o) const { return !(*this == o); }

    // The single selected layer, or 0.
    uint32_t ActiveLayerId() const { return layerIds.size() == 1 ? layerIds.front() : 0u; }
    // Clears the kinds and sub-items; `id` becomes the only selected layer (none for 0).
    void SelectLayer(uint32_t id);
    void Clear();
    void swap(ActiveLayers& other) noexcept;
    // Every id names a layer and the kinds fit what the layers have.
    bool IsValidFor(const DocumentData& document) const;
};

} // namespace Orvex::Document
