/*
 * Compares, resets and validates the record of what is being edited. The record holds bare ids and
 * indices, so it can outlive the layers it names; IsValidFor tests it against one document
 * version, the layers first and then the kinds that depend on them.
 */
#include "document/data/ActiveLayers.h"

#include "document/data/DocumentData.h"
#include "document/layers/SmartObjectLayer.h"

namespace Orvex::Document {

bool ActiveLayers::operator==(const ActiveLayers& o) const
{
    // Vectors compare in order, so layers 3, 5 and layers 5, 3 count as different.
    return targetKind == o.targetKind && subKind == o.subKind && layerIds == o.layerIds && subItems == o.subItems;
}

void ActiveLayers::SelectLayer(uint32_t id)
{
    // The target and sub-item indices describe the old layer, so they go with it; the active
    // selection, path and points stay.
    targetKind = 0;
    subKind = 0;
    subItems.clear();
    layerIds.clear();
    if (id != 0)
        layerIds.push_back(id);
}

void ActiveLayers::Clear()
{
    layerIds.clear();
    targetKind = 0;
    subKind = 0;
    subItems.clear();
    activeSelectionId = 0;
    activePathId = 0;
    pathPoints.points.clear();
}

void ActiveLayers::swap(ActiveLayers& other) noexcept
{
    std::swap(*this, other);
}

bool ActiveLayers::IsValidFor(const DocumentData& document) const
{
    // Must run first: the single-layer branch below dereferences its lookup without a null test.
    for (uint32_t id : layerIds)
        if (!document.FindLayer(id))
            return false;
    // Masks and sub-items belong to one layer, so several layers fit only the content target.
    if (layerIds.size() > 1)
        return targetKind == 0 && subKind == 0;
    if (layerIds.size() == 1) {
        Layer* layer = document.FindLayer(layerIds.front()).get();
        if (targetKind == 1 && !layer->GetMask())
            return false;
        if (targetKind == 2 && !layer->GetVectorMask())
            return false;
        if (subKind == 1) {
            for (int32_t i : subItems)
                if (i < 0 || i >= layer->GetEffectCount(3))
                    return false;
        } else if (subKind == 2) {
            // Smart-filter entries belong to the smart-object kind; an index past its entries would
            // reach the filter panel and the cache.
            const auto* so = qobject_cast<const SmartObjectLayer*>(layer);
            if (!so || layer->GetLayerType() != Layer::TypeSmartObject)
                return false;
            for (int32_t i : subItems)
                if (i < 0 || size_t(i) >= so->Filters().size())
                    return false;
        }
    }
    // An empty layer list also ends here, with its kinds untested.
    return true;
}

} // namespace Orvex::Document
