/*
 * Works out the command flags from the selection and a walk over the whole layer tree, groups
 * included. The edit and relink bits need a single selected layer, while the conversion bits come
 * from counts of the selected, unlocked smart objects, split into linked and embedded.
 */
#include "document/workspace/UserCommands.h"

#include "document/data/ActiveLayers.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/WorkSpace.h"

#include <algorithm>
#include <functional>

namespace Orvex::Document::UserCommands {

namespace {

constexpr uint32_t kLockAll = 0x10;

void forEachSmartObject(const Layer& layer, const std::function<void(const SmartObjectLayer&)>& f)
{
    if (const auto* group = qobject_cast<const LayerGroup*>(&layer)) {
        for (const Layer::ptr_t& child : group->children())
            if (child)
                forEachSmartObject(*child, f);
    } else if (const auto* so = qobject_cast<const SmartObjectLayer*>(&layer)) {
        f(*so);
    }
}

} // namespace

bool IsLinkedSmartObject(const SmartObjectLayer& layer)
{
    // An embedded source wins over a link path. A layer with neither is not linked, so SO_Flags
    // counts it with the embedded ones.
    return layer.embeddedSource.isEmpty() && !layer.linkPath.isEmpty();
}

uint32_t SO_Flags(const WorkSpace& ws, const ActiveLayers& selection)
{
    const DocumentData* doc = ws.GetDocument().get();
    if (!doc || selection.layerIds.empty() || selection.targetKind != 0 || selection.subKind != 0)
        return 0;
    const auto unlocked = [doc](const SmartObjectLayer& so) { return !(doc->GetTotalLocks(so.GetId()) & kLockAll); };
    uint32_t flags = 0;
    if (selection.layerIds.size() == 1) {
        const auto* so = qobject_cast<const SmartObjectLayer*>(doc->FindLayer(selection.layerIds.front()).get());
        if (so && so->GetLayerType() == Layer::TypeSmartObject && unlocked(*so))
            flags |= (1u << 3) | (1u << 4);
    }
    int embedded = 0, linked = 0, missing = 0;
    forEachSmartObject(doc->GetRoot(), [&](const SmartObjectLayer& so) {
        if (!unlocked(so))
            return;
        const bool isLinked = IsLinkedSmartObject(so);
        if (isLinked && so.GetLinkState() == 1)
            ++missing;
        // The object's own id must be selected: a smart object inside a selected group does not
        // count through the group.
        const auto& ids = selection.layerIds;
        if (std::find(ids.begin(), ids.end(), so.GetId()) == ids.end())
            return;
        ++(isLinked ? linked : embedded);
    });
    if (embedded > 0)
        flags |= (1u << 6) | (1u << 9);
    if (linked != 0 && linked != missing)
        flags |= (1u << 7) | (1u << 9);
    // One unlocked, embedded object of TypeSmartObject selected alone gives bits 3, 4, 6 and 9,
    // that is 0x258.
    return flags;
}

} // namespace Orvex::Document::UserCommands
