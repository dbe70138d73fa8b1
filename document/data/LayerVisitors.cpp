/*
 * Gathers names, ids, bounds, locks and visibility from the layer tree, each visitor collecting
 * its answer in its own fields during one walk. The stop flag has two uses. The target searches
 * raise it for good once the target is found, and read it in the enclosing groups. The bounds and
 * hidden-layer visitors raise it to pass over one group's contents and lower it again on leaving,
 * so that the walk goes on with the next sibling.
 */
#include "document/data/LayerVisitors.h"

#include "document/layers/SmartObjectLayer.h"

#include "document/data/DocumentData.h"
#include "document/layers/DocPath.h"
#include "document/layers/LayerGroup.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

// ---- Layer names

void InitMaxNameIdState(LayerNameState& state)
{
    state.highest = 0;
    state.suffix = QLatin1Char(' ') + QCoreApplication::translate("Document", "copy");
    state.suffixLength = state.suffix.size();
}

// Only ever raises the number, so one state can collect over many names. Names without a blank, or
// without a number after the last one, change nothing.
void ParseNameNumber(int* highest, const QString& name, const LayerNameState& state)
{
    QString rest = name;
    const int cut = state.suffix.isEmpty() ? -1 : rest.lastIndexOf(state.suffix);
    // Without the cut, "Layer 7 copy 2" would count as 2 instead of 7.
    if (cut >= 0)
        rest.truncate(cut);
    const int blank = rest.lastIndexOf(QLatin1Char(' '));
    if (blank < 0)
        return;
    bool ok = false;
    const int n = rest.mid(blank + 1).toInt(&ok, 10);
    if (ok && n > *highest)
        *highest = n;
}

int ParseCopyNumber(const QString& name, const QString& base, const QString& suffix)
{
    const int at = suffix.isEmpty() ? -1 : name.lastIndexOf(suffix, -1, Qt::CaseSensitive);
    if (at < 0)
        return -1;
    // For "Sky copy 12" and the suffix " copy" the suffix starts at 3 and ends at 8; the blank is
    // at 8 and the number is read from 9.
    const int end = at + suffix.size();
    // The base includes the suffix, so "Cloud copy 3" does not count for the base "Sky copy".
    if (!base.isEmpty() && name.left(end) != base)
        return -1;
    if (end == name.size())
        return 1;
    // A longer word is not a copy suffix: "Sky copying" has an "i" here and is rejected.
    if (!name.at(end).isSpace())
        return -1;
    bool ok = false;
    const int n = name.mid(end + 1).toInt(&ok, 10);
    return ok ? n : 1;
}

// Prepares the search for the next copy name. "Sky" starts at number 0 with base "Sky copy"; "Sky
// copy 2" starts at 2 with the same base, so a copy of a copy continues the series instead of
// adding a second suffix.
void InitDuplicateNameState(DuplicateNameState& state, const QString& name)
{
    state.suffix = QLatin1Char(' ') + QCoreApplication::translate("Document", "copy");
    state.suffixLength = state.suffix.size();
    const int n = ParseCopyNumber(name, QString(), state.suffix);
    if (n < 0) {
        state.number = 0;
        state.base = name + state.suffix;
    } else {
        state.number = n;
        state.base = name.left(name.lastIndexOf(state.suffix) + state.suffixLength);
    }
}

void HasLinkedSmartObject::VisitSmartObjectLayer(SmartObjectLayer& layer)
{
    found = found || !layer.linkPath.isEmpty();
}

void FindNextDuplicateName::VisitLayer(Layer& layer)
{
    // Names of another base give -1, which cannot lower the number since it starts at 0 or more.
    state.number = std::max(state.number, ParseCopyNumber(layer.GetName(), state.base, state.suffix));
}

void FindMaxLayerNameId::VisitGroup(LayerGroup& group)
{
    // Groups count only when layers is false, and the root with id 0 never does; VisitLayer covers
    // the opposite mode.
    if (!layers && group.GetId() != 0)
        ParseNameNumber(&state.highest, group.GetName(), state);
}

void FindMaxLayerNameId::VisitLayer(Layer& layer)
{
    if (layers)
        ParseNameNumber(&state.highest, layer.GetName(), state);
}

// ---- Ids

void FnMaxLayerId::VisitLayer(Layer& layer)
{
    greatest = std::max(greatest, int32_t(layer.GetId()));
}

void FnMakeLayerId::VisitLayer(Layer& layer)
{
    if (layer.GetId() != 0)
        ids.push_back(layer.GetId());
}

// ---- Bounds

bool LayersBounds::isLeftOut(uint32_t id) const
{
    return std::find(leftOut.layerIds.begin(), leftOut.layerIds.end(), id) != leftOut.layerIds.end();
}

// A displayed group first adds its own rectangle like a layer. A hidden or left-out one raises
// stop, so its children add nothing even if they are displayed themselves.
void LayersBounds::VisitGroup(LayerGroup& group)
{
    if (group.GetId() == 0)
        return;
    if (group.IsDisplayed() && !isLeftOut(group.GetId()))
        VisitLayer(group);
    else
        stop = true;
}

void LayersBounds::LeaveGroup(LayerGroup& group)
{
    // Lowers the flag raised in VisitGroup; otherwise everything after the first skipped group
    // would be missing from the bounds.
    if (stop && group.GetId() != 0)
        stop = false;
}

void LayersBounds::VisitLayer(Layer& layer)
{
    if (!layer.IsDisplayed() || isLeftOut(layer.GetId()))
        return;
    const IPoint p = layer.GetPixelOffset();
    IRect r;
    // Either the whole pixel plane counts or only the bounds of the content; both are moved by the
    // pixel offset into document coordinates.
    if (wholePlane) {
        const DataStorage::PixelPlane& plane = layer.GetPixelPlane();
        if (plane.width() <= 0 || plane.height() <= 0)
            return;
        r = IRect(p.x, p.y, p.x + plane.width(), p.y + plane.height());
    } else {
        const IRect b = layer.GetBounds();
        if (b.isEmpty())
            return;
        r = IRect(b.left + p.x, b.top + p.y, b.right + p.x, b.bottom + p.y);
    }
    if (clipToMasks) {
        // The extents of the pixel mask and the vector mask are united before clipping. A layer
        // spanning 0 to 100 with masks over 0 to 40 and 60 to 80 is cut to 0 to 80, not to
        // nothing.
        IRect m;
        if (layer.GetMask()) {
            const IRect mb = layer.GetMaskBounds();
            const IPoint mp = layer.GetMaskPixelOffset();
            if (!mb.isEmpty())
                m.unite(IRect(mb.left + mp.x, mb.top + mp.y, mb.right + mp.x, mb.bottom + mp.y));
        }
        if (const DocPath::ptr_t& vm = layer.GetVectorMask()) {
            const IRect vb = vm->GetBounds();
            // Floor rounds negative origins outwards too: -0.5 becomes -1, where a plain cast
            // would give 0.
            const int ox = int(std::floor(vm->GetData()->originX)), oy = int(std::floor(vm->GetData()->originY));
            if (!vb.isEmpty())
                m.unite(IRect(vb.left + ox, vb.top + oy, vb.right + ox, vb.bottom + oy));
        }
        // Masks with empty bounds do not clip, so the layer keeps its full rectangle.
        if (!m.isEmpty()) {
            r = r.intersected(m);
            if (r.isEmpty())
                return;
        }
    }
    rects.push_back(DRect(r.left, r.top, r.right, r.bottom));
}

// ---- Validation on installation

void InitValidations::VisitSmartObjectLayer(SmartObjectLayer& layer)
{
    linkedSmartObject = linkedSmartObject || !layer.linkPath.isEmpty();
    // Passing the layer on gives smart objects the same name and picture checks as other layers.
    VisitLayer(layer);
}

void InitValidations::VisitLayer(Layer& layer)
{
    QImage picture;
    const uint32_t id = layer.GetId();
    const bool group = layer.GetLayerType() == Layer::TypeGroup;
    // The root stands for the document itself: only its picture is checked, not its name or masks.
    if (id == 0) {
        if (!layer.GetThumbnail(picture, false, -1))
            missing.push_back({0, 2});
        return;
    }
    // Runs before the picture tests below, so they see the state it leaves behind.
    layer.UpdateThumbnail(document, 0);
    if (layer.GetName().isEmpty())
        unnamed.push_back(&layer);
    if (!layer.GetThumbnail(picture, false, -1))
        missing.push_back({id, group ? 2 : 4});
    // A mask without extent needs no picture. Each missing picture gets its own entry, so one
    // layer can appear up to three times.
    if (layer.GetMask() && !layer.GetMaskBounds().isEmpty() && !layer.GetThumbnail(picture, true, -1))
        missing.push_back({id, 8});
    if (DocPath* vm = layer.GetVectorMask().get())
        if (!vm->GetBounds().isEmpty() && !vm->GetThumbnail(picture, -1))
            missing.push_back({id, 16});
}

namespace Helpers {

// ---- Hidden layers

void CollectHiddenLayers::EnterGroup(LayerGroup& group)
{
    // The stack holds the groups around the current position; LeaveGroup takes each one off again.
    groups.push_back(&group);
    VisitGroup(group);
}

void CollectHiddenLayers::LeaveGroup(LayerGroup& group)
{
    if (!groups.empty())
        groups.pop_back();
    if (stop && group.GetId() != 0)
        stop = false;
}

void CollectHiddenLayers::VisitGroup(LayerGroup& group)
{
    if (group.GetId() == 0 || group.IsDisplayed())
        return;
    ids.push_back(group.GetId());
    // The id of a hidden group stands for all its contents, so the layers inside are not listed
    // separately.
    stop = true;
}

void CollectHiddenLayers::VisitLayer(Layer& layer)
{
    if (!layer.IsDisplayed()) {
        ids.push_back(layer.GetId());
        return;
    }
    if (!layer.IsClipped() || groups.empty())
        return;
    std::vector<Layer*> clip;
    document.GetClippingGroupLayers(layer.GetId(), clip);
    // A displayed layer still counts as hidden when it is clipped and the last layer of its
    // clipping group is not displayed.
    if (!clip.empty() && !clip.back()->IsDisplayed())
        ids.push_back(layer.GetId());
}

// ---- Target searches (post-order)

void FindParentVisitor::VisitLayer(Layer& layer)
{
    if (layer.GetId() == target)
        stop = true;
}

// Groups come after their children, so the first group visited once the target is found is its
// parent.
void FindParentVisitor::VisitGroup(LayerGroup& group)
{
    if (stop) {
        // The parent may be the root with id 0, so parentId alone cannot show whether it was
        // stored. Comparing with the target keeps a group from becoming its own parent.
        if (!parentStored && group.GetId() != target) {
            parentId = group.GetId();
            parentStored = true;
        }
    } else if (group.GetId() == target) {
        stop = true;
    }
}

void GetParentsToLayerVisitor::VisitLayer(Layer& layer)
{
    if (layer.GetId() == target)
        stop = true;
}

void GetParentsToLayerVisitor::VisitGroup(LayerGroup& group)
{
    // Fills the list from the innermost group outwards. The root is not filtered out, so users of
    // the list have to expect id 0.
    if (stop)
        groups.push_back(&group);
    else if (group.GetId() == target)
        stop = true;
}

void CalcTotalLocks::VisitLayer(Layer& layer)
{
    if (layer.GetId() == target) {
        ownLocks |= layer.GetLocks();
        stop = true;
    }
}

// Own and inherited locks are kept apart: a target with locks 1 inside groups with 2 and 4 gives
// ownLocks 1 and ancestorLocks 6. The root can be the innermost group, but its locks are not
// counted.
void CalcTotalLocks::VisitGroup(LayerGroup& group)
{
    if (stop) {
        if (!innermost)
            innermost = &group;
        if (group.GetId() != 0)
            ancestorLocks |= group.GetLocks();
    } else if (group.GetId() == target) {
        ownLocks |= group.GetLocks();
        stop = true;
    }
}

void CalcTotalVisible::VisitLayer(Layer& layer)
{
    if (layer.GetId() == target) {
        ownVisible = layer.IsVisible();
        stop = true;
    }
}

void CalcTotalVisible::VisitGroup(LayerGroup& group)
{
    if (stop) {
        // One invisible group at any depth is enough, and the target's own state is kept
        // separately in ownVisible.
        if (group.GetId() != 0 && !group.IsVisible())
            hiddenAncestor = true;
    } else if (group.GetId() == target) {
        ownVisible = group.IsVisible();
        stop = true;
    }
}

// The order comes from the walk and not from selected, which is held by reference and must outlive
// it.
void LayersCountVisitor::VisitLayer(Layer& layer)
{
    const uint32_t id = layer.GetId();
    if (id != 0 && std::find(selected.begin(), selected.end(), id) != selected.end())
        ids.push_back(id);
}

} // namespace Helpers

} // namespace Orvex::Document
