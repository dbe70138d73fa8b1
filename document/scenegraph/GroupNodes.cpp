/*
 * Composites layer groups and clipping groups by running their child nodes in list order, each
 * over the result of those before it. A group chooses one of three routes: isolated in its own
 * planes, drawn on a backdrop copy that is then faded in through the masks, or drawn straight onto
 * the backdrop. A clipping group draws its base and then the clipped nodes into its own planes,
 * gives the result the base's alpha back, and blends it with the base's blend settings, borrowed
 * for the duration of Evaluate. Attach pairs nodes with those of the previous tree to reuse their
 * caches, and Prepare passes changes upward from child to child. Prepare comes before Evaluate, as
 * it sets the display state, the dirty regions and the child from which drawing may start.
 */
#include "document/scenegraph/GroupNodes.h"

#include "document/compositing/BackdropBackOut.h"
#include "document/compositing/BlendIf.h"
#include "document/data/DocumentData.h"
#include "document/scenegraph/detail/NodeKernels.h"
#include "storage/ChannelId.h"

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

constexpr uint32_t kAlpha = 0x2000u;

// A missing combiner counts as pass-through, so a false result also guarantees that the pointer
// can be dereferenced.
bool isPassThrough(const LayerCombiner::ptr_t& c)
{
    return !c || c->GetMode() == ModePassThrough;
}

// A pass-through group as a clipping base: the clipping group, already isolated, blends normally
// with the group's opacity (pass-through has no combine function and would drop it whole).
LayerCombiner::ptr_t clippingBlend(const LayerCombiner::ptr_t& c)
{
    // Needs a non-null combiner. The mode is changed on a clone, because the object passed in is
    // shared with its other holders.
    if (c->GetMode() != ModePassThrough)
        return c;
    LayerCombiner::ptr_t normal(c->Clone());
    normal->SetMode(ModeNormal);
    return normal;
}

// A changed mask alters the group's transparency, so its region is added to alpha's. Evaluate
// takes the area in which it applies masks from the alpha region alone, which is why this runs
// before the dirty regions are stored.
void foldMasksIntoAlpha(ChannelRegions& c)
{
    for (ChannelId id : {ChannelIds::Mask, ChannelIds::VMask})
        if ((c.mask() & channelBit(id)) && !c.extraRegion(id).isEmpty())
            c.addRegion(kAlpha, c.extraRegion(id));
}

// Scales by 2 to the power of the level: (3, 5, 10, 12) at level 2 becomes (12, 20, 40, 48). The
// result can reach past the canvas, so the caller cuts it to level 0.
IRect toLevel0(const IRect& r, int level)
{
    if (r.isEmpty())
        return r;
    const int f = 1 << level;
    return IRect(r.left * f, r.top * f, r.right * f, r.bottom * f);
}

// Limits the mask to channels the plane really has, and falls back to 8 bits when the plane
// reports no common type.
PixelFormat zeroFormat(const PixelPlane& plane, uint32_t mask)
{
    return PixelFormat(mask & plane.channelMask(ChannelMasks::RegionIds),
                       plane.commonType() ? plane.commonType() : ChannelType(ChannelU8));
}

} // namespace

// Pairs each node with the previous node of the same layer id and kind, so that it can take over
// that node's caches. Old ids 5, 7, 9 against new ids 7, 5, 9 give the offsets -1, +1 and 0, and
// the result is true because positions changed.
bool AttachMatched(cBaseNodeSG::List& nodes, const cBaseNodeSG::List& previous, const PixelFormat& format, const ISize& size,
                   const ProfilePtr& profile)
{
    bool reordered = nodes.size() != previous.size();
    for (size_t i = 0; i < nodes.size(); ++i) {
        cBaseNodeSG* match = nullptr;
        int offset = 0;
        for (size_t j = 0; j < previous.size(); ++j)
            if (previous[j] && previous[j]->layerId == nodes[i]->layerId) {
                if (previous[j]->kind == nodes[i]->kind) {
                    match = previous[j].get();
                    offset = int(i) - int(j);
                    if (i != j)
                        reordered = true;
                }
                // Ids are taken as unique, so the search ends at the first hit. If the kind
                // differs there, the node attaches without a predecessor and starts fresh.
                break;
            }
        nodes[i]->Attach(format, size, profile, match, offset);
    }
    return reordered;
}

// ---- Groups

cBaseNodeSG* cGroupLayerSG::FindNode(uint32_t id)
{
    if (cBaseNodeSG* n = cBaseNodeSG::FindNode(id))
        return n;
    for (const ptr_t& c : children)
        if (cBaseNodeSG* n = c->FindNode(id))
            return n;
    return nullptr;
}

void cGroupLayerSG::SetChanged(uint32_t ch, int target)
{
    // This target redraws the whole group. The channels are also kept in blendChanged, which makes
    // Attach reset the remembered extent.
    if (target == -4) {
        MarkAllPending();
        blendChanged |= ch;
        return;
    }
    cBaseNodeSG::SetChanged(ch, target);
}

void cGroupLayerSG::CommitLayer()
{
    // An unchanged layer object is taken to mean unchanged children, so the walk down stops here.
    if (previousLayer == currentLayer)
        return;
    previousLayer = currentLayer;
    for (const ptr_t& c : children)
        c->CommitLayer();
}

void cGroupLayerSG::Rebind(const DocumentData& document)
{
    cBaseNodeSG::Rebind(document);
    for (const ptr_t& c : children)
        c->Rebind(document);
}

void cGroupLayerSG::ExpandByEffects(int level, const IRect& contentRect, IRect& area)
{
    // A hidden or empty group widens nothing, neither for its own effects nor for those of its
    // children.
    if (!displayed || children.empty())
        return;
    cBaseNodeSG::ExpandByEffects(level, contentRect, area);
    for (const ptr_t& c : children)
        c->ExpandByEffects(level, contentRect, area);
}

void cGroupLayerSG::Attach(const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                           cBaseNodeSG* previous, int)
{
    RefreshEffects(format, size, profile, previous);
    if (!previous) {
        for (const ptr_t& c : children)
            c->Attach(format, size, profile, nullptr, 0);
        Initialise(format, size, profile);
        sourceRect = Level0Rect();
        return;
    }
    bool reordered = false;
    // Attached to itself, the group keeps its state and its order, and each child is likewise its
    // own predecessor.
    if (previous == this) {
        for (const ptr_t& c : children)
            c->Attach(format, size, profile, c.get(), 0);
    } else {
        auto* other = dynamic_cast<cGroupLayerSG*>(previous);
        // A predecessor that is no group offers an empty list, so all children start fresh.
        reordered = AttachMatched(children, other ? other->children : cBaseNodeSG::List(), format, size, profile);
        SwapState(*previous);
    }
    const int r = DiffLayer(previous, reordered);
    // Another stacking order gives other pixels even where no single child changed.
    if (r != 1 && reordered)
        MarkAllPending();
    // The extent remembered from the last Evaluate may no longer hold, so it widens to the whole
    // canvas until Evaluate narrows it again.
    if (pending.mask() || dissolveChanged || blendChanged || contentChanged)
        sourceRect = Level0Rect();
}

void cGroupLayerSG::Prepare(ChannelRegions& affected, bool displayedArg, bool first, bool&)
{
    startChild = -1;
    ReadLayerSettings();
    ChannelRegions changed;
    UpdateMasks(changed);
    if (children.empty())
        return;
    changed.merge(pending);
    pending.clear();
    const bool D = displayedArg && IsDisplayed();
    const bool pass = isPassThrough(combiner);
    // Children of a pass-through group blend with what lies beneath the group, so changes there
    // reach them. An isolated group starts from transparent pixels and is not affected by them.
    if (pass)
        changed.merge(affected);
    for (size_t i = 0; i < children.size(); ++i) {
        bool here = false;
        // The same region set runs through all children, so each one sees the changes of those
        // below it and adds its own. If several report that drawing can start with them, the last
        // one is kept.
        children[i]->Prepare(changed, D, i == 0 && pass, here);
        if (here)
            startChild = int(i);
    }
    // Gives the group a blend of its own, so that Evaluate no longer treats it as pass-through. A
    // new object is used, as the old one may be shared with the layer.
    if (CollectChanges(affected, changed, displayedArg, first) > 0 && isPassThrough(combiner))
        combiner = LayerCombiner::ptr_t(new LayerCombiner());
    // With masks, the group's planes cache the backdrop with the children drawn on it, so changes
    // below make that copy stale too. Outside the mask rectangles the copy is not shown.
    if ((hasMask || hasVectorMask) && isPassThrough(combiner)) {
        ChannelRegions copy = affected;
        if (hasMask)
            copy.clip(maskRect);
        if (hasVectorMask)
            copy.clip(vectorMaskRect);
        changed.merge(copy);
    }
    foldMasksIntoAlpha(changed);
    levels.addDirty(changed);
    // Passes the group's changes on to whatever is stacked above it.
    affected.merge(changed);
}

// Lets Evaluate skip the children below one whose cache is still valid for this level and region.
// With ten children and startChild 6, children 0 to 5 are not run; if that cache is stale, the
// whole list is.
int cGroupLayerSG::startIndex(int level, const ChannelRegions& region) const
{
    if (startChild >= 0 && startChild < int(children.size()) && children[size_t(startChild)]->IsLevelValid(level, region))
        return startChild;
    return 0;
}

void cGroupLayerSG::Evaluate(NodeLevel& context, const ChannelRegions& requested, bool, IRect& changed,
                             const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage)
{
    if (!displayed || children.empty())
        return;
    const int L = context.index();
    if (L < 0 || L >= levels.count())
        return;
    const float U = combiner ? combiner->GetOpacity() : 1.0f;
    ChannelRegions work = levels[L].dirty();
    work.intersect(requested);
    IRect y;
    const bool P = isPassThrough(combiner);
    const bool E = !effectsHidden && HasActiveEffects(nullptr);
    bool done;
    // The pass-through routes begin with the extent composited so far, because the children draw
    // over it. The assignment inside the call yields y itself, so the route updates y through the
    // reference. The isolated route begins with an empty extent.
    if (!P || E || (coverage && U < 1.0f))
        done = isolated(context, work, P, E, y, requested, cancel, aux, coverage);
    else if (hasMask || hasVectorMask)
        done = maskedPassThrough(context, work, y = changed, requested, cancel, aux, coverage);
    else
        done = plainPassThrough(context, y = changed, requested, cancel, aux, coverage);
    // A cancelled run leaves both the caller's extent and the remembered one untouched, so a
    // half-drawn area is never recorded.
    if (!done || cancel.load(std::memory_order_relaxed))
        return;
    if (!y.isEmpty())
        changed.unite(y);
    // The extent is kept in level 0 coordinates, so a later call can read it at another level when
    // nothing is dirty.
    const IRect y0 = toLevel0(y, L);
    sourceRect = y0.isEmpty() ? y0 : y0.intersected(Level0Rect());
}

bool cGroupLayerSG::isolated(NodeLevel& context, ChannelRegions& work, bool P, bool E, IRect& y,
                             const ChannelRegions& requested, const CancelFlag& cancel, AuxStore& aux,
                             DataChannel* coverage)
{
    auto cancelled = [&] { return cancel.load(std::memory_order_relaxed) != 0; };
    const int L = context.index();
    NodeLevel& entry = levels[L];
    PixelPlane& G = entry.plane();
    const float U = combiner ? combiner->GetOpacity() : 1.0f;
    // Taken before anything is drawn: with active effects, the last step fades the result back
    // towards it.
    const PixelPlane B(context.plane());
    DataChannel K;
    // When the planes start as a copy of the backdrop, their alpha includes the backdrop's. What
    // the children themselves cover is therefore gathered in K.
    if (P) {
        DataChannel k(G.size(), G.commonType() ? G.commonType() : ChannelType(ChannelU8));
        K.swap(k);
    }
    DataChannel* coverageK = P ? &K : nullptr;
    if (work.mask()) {
        // Blending a pixel involves all its channels, so an area that is dirty in one channel is
        // redrawn in each of them.
        work.addRegion(ChannelMask(), work.unitedRegion());
        work.clearChannel(ChannelIds::Extra);
        if (P)
            G.copyChannelRegions(work, context.plane(), IPoint(0, 0));
        else
            G.fillChannelRegions(work, nullptr, zeroFormat(G, ChannelMask()));
        const int s = startIndex(L, work);
        for (size_t i = size_t(s); i < children.size() && !cancelled(); ++i)
            children[i]->Evaluate(entry, work, int(i) == s, y, cancel, aux, coverageK);
        if (cancelled())
            return false;
        const RectRegion T = work.extraRegion(ChannelIds::Alpha);
        const IRect mRect = MaskAt(L), vRect = VectorMaskAt(L);
        // Masks are multiplied into the finished group and not into each child. The extent shrinks
        // with them, and K is masked alike so that it still matches the pixels.
        if (!T.isEmpty() && (!mRect.isEmpty() || !vRect.isEmpty())) {
            if (!mRect.isEmpty() && !y.isEmpty())
                y.intersect(mRect);
            if (!vRect.isEmpty() && !y.isEmpty())
                y.intersect(vRect);
            if (DataChannel* ga = G.channelRW(ChannelIds::Alpha))
                ApplyMasks(L, *ga, *ga, T);
            if (P)
                ApplyMasks(L, K, K, T);
        }
        // A dissolving group shows whole pixels of its children, as a dissolving layer does.
        if (!P && combiner && combiner->GetMode() == ModeDissolve)
            if (DataChannel* ga = G.channelRW(ChannelIds::Alpha))
                DissolveAlpha(*ga, T, combiner->GetFillOpacity() * combiner->GetOpacity());
        if (!cancelled() && blendIf)
            if (DataChannel* ga = G.channelRW(ChannelIds::Alpha))
                ApplyBlendIf(*blendIf, *ga, work.regionOf(work.mask() & ChannelMasks::Color), G, IPoint(0, 0),
                             context.plane(), IPoint(0, 0), nullptr);
        if (cancelled())
            return false;
    } else {
        // Nothing to redraw: the planes are still valid and their extent comes from the last run.
        y = AtLevel(sourceRect, L);
    }
    if (!E) {
        if (combiner) {
            const RectRegion area = clippedCopy(requested.unitedRegion(), y);
            const uint32_t ch = requested.mask() & channels;
            // Fill opacity and opacity multiply: 0.5 and 0.8 blend the group at 0.4.
            const float k = combiner->GetFillOpacity() * combiner->GetOpacity();
            if (!area.isEmpty() && ch && k > 0.0f) {
                const DataChannel& ga = AlphaOrOpaque(G, aux);
                CombineInBands(*combiner, context.plane(), area, ch, G, ga, aux, k, false);
                if (cancelled())
                    return false;
                if (coverage)
                    AccumulateCoverage(*coverage, ga, k, area);
            }
        }
        return true;
    }
    const RectRegion S = requested.unitedRegion();
    if (P) {
        Composite(context, requested, y, cancel, aux, &K);
        if (coverage)
            AccumulateCoverage(*coverage, K, U, S);
    } else if (coverage && U != 1.0f) {
        // The group's opacity is applied after compositing, by the fade at the end. Coverage is
        // therefore collected separately and added at that same opacity.
        DataChannel C(G.size(), G.commonType() ? G.commonType() : ChannelType(ChannelU8));
        Composite(context, requested, y, cancel, aux, &C);
        AccumulateCoverage(*coverage, C, U, S);
    } else {
        Composite(context, requested, y, cancel, aux, coverage);
    }
    if (cancelled())
        return false;
    const uint32_t ch = channels & requested.mask();
    // Fades the drawn result back towards the saved backdrop: with an opacity of 0.75, a quarter
    // of the backdrop returns.
    if (U < 1.0f && 1.0f - U > 0.0f && !S.isEmpty() && ch)
        InterpolatePlanes(context.plane(), context.plane(), B, nullptr, std::min(1.0f, 1.0f - U), S, ch, cancel);
    return !cancelled();
}

// Draws the children at full strength onto a cached copy of the backdrop, then moves the real
// backdrop towards that copy by the mask times the opacity. The masks thus act on the group as a
// whole.
bool cGroupLayerSG::maskedPassThrough(NodeLevel& context, ChannelRegions& work, IRect& y,
                                      const ChannelRegions& requested, const CancelFlag& cancel, AuxStore& aux,
                                      DataChannel* coverage)
{
    auto cancelled = [&] { return cancel.load(std::memory_order_relaxed) != 0; };
    const int L = context.index();
    NodeLevel& entry = levels[L];
    PixelPlane& G = entry.plane();
    work.addRegion(ChannelMask(), work.unitedRegion());
    G.copyChannelRegions(work, context.plane(), IPoint(0, 0));
    const int s = startIndex(L, work);
    // The children start from the backdrop copy; y grows from what lies beneath the group.
    for (size_t i = size_t(s); i < children.size() && !cancelled(); ++i)
        children[i]->Evaluate(entry, work, s > 0 && int(i) == s, y, cancel, aux, coverage);
    if (cancelled())
        return false;
    const IRect mRect = MaskAt(L), vRect = VectorMaskAt(L);
    if (!mRect.isEmpty())
        y.intersect(mRect);
    if (!vRect.isEmpty())
        y.intersect(vRect);
    if (y.isEmpty()) {
        // Nothing shows inside the masks, but the copy has been drawn, so its region is no longer
        // dirty.
        entry.dirty().subtract(work);
        return true;
    }
    const RectRegion area = clippedCopy(requested.unitedRegion(), y);
    // The mask levels must be current both where the group was redrawn and where it is about to be
    // blended; the blend area can be larger than the redrawn part.
    RectRegion valid = work.extraRegion(ChannelIds::Alpha);
    valid.unite(area);
    const DataChannel* W = nullptr;
    const DataChannel* V = nullptr;
    if (!mRect.isEmpty() && L < maskPyramid.levelCount())
        W = maskPyramid.level(L).validate(valid, 0x4000u)->channel(ChannelIds::Mask);
    if (!vRect.isEmpty() && L < vectorMaskPyramid.levelCount())
        V = vectorMaskPyramid.level(L).validate(valid, 0x20000u)->channel(ChannelIds::VMask);
    DataChannel both;
    const DataChannel* weight = W ? W : V;
    if (W && V) {
        // Works on a copy so that the cached mask level stays unchanged. The product is moved to
        // the outer variable because weight points to it until the blend is done.
        DataChannel w(*W);
        MultiplyChannels(w, *W, *V, nullptr, valid);
        both.swap(w);
        weight = &both;
    }
    const uint32_t ch = requested.mask() & channels;
    const float k = combiner ? combiner->GetFillOpacity() * combiner->GetOpacity() : 1.0f;
    // Where the mask is at half strength and k is 0.5, a pixel moves a quarter of the way from the
    // backdrop to the drawn copy.
    InterpolatePlanes(context.plane(), context.plane(), G, weight, k, area, ch, cancel);
    if (cancelled())
        return false;
    entry.dirty().subtract(work);
    (void)aux;
    return true;
}

// Draws the children straight onto the backdrop, without using the group's own planes. Opacity and
// channel limits can then only be applied afterwards, against a snapshot taken first.
bool cGroupLayerSG::plainPassThrough(NodeLevel& context, IRect& y, const ChannelRegions& requested,
                                     const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage)
{
    auto cancelled = [&] { return cancel.load(std::memory_order_relaxed) != 0; };
    const int L = context.index();
    const PixelPlane B(context.plane());
    const int s = startIndex(L, requested);
    for (size_t i = size_t(s); i < children.size() && !cancelled(); ++i)
        children[i]->Evaluate(context, requested, s > 0 && int(i) == s, y, cancel, aux, coverage);
    if (cancelled())
        return false;
    const float k = combiner ? combiner->GetFillOpacity() * combiner->GetOpacity() : 1.0f;
    // The children drew at full strength, so the rest is taken back: with k at 0.7, the result
    // moves 30 percent towards the snapshot.
    if (k < 1.0f) {
        InterpolatePlanes(context.plane(), context.plane(), B, nullptr, 1.0f - k, requested.unitedRegion(),
                          requested.mask() & channels, cancel);
        if (cancelled())
            return false;
    }
    // The children know nothing of the channels their group may not change, so those channels are
    // restored from the snapshot.
    const uint32_t missing = requested.mask() & ~channels & ChannelMasks::RegionIds;
    if (missing)
        context.plane().copyChannelsRect(B, missing, B.rect(), IPoint(0, 0));
    levels[L].dirty().subtract(requested);
    return true;
}

// ---- Clipping groups

cBaseNodeSG* cClippingMaskSG::FindNode(uint32_t id)
{
    if (baseNode)
        if (cBaseNodeSG* n = baseNode->FindNode(id))
            return n;
    for (const ptr_t& c : clippedNodes)
        if (cBaseNodeSG* n = c->FindNode(id))
            return n;
    return nullptr;
}

void cClippingMaskSG::CommitLayer()
{
    if (baseNode) {
        baseNode->CommitLayer();
        previousLayer = baseNode->previousLayer;
    }
    for (const ptr_t& c : clippedNodes)
        c->CommitLayer();
}

void cClippingMaskSG::Rebind(const DocumentData& document)
{
    if (baseNode) {
        // The base is updated first, because the clipping group mirrors its layer pointers.
        baseNode->Rebind(document);
        previousLayer = baseNode->previousLayer;
        currentLayer = baseNode->currentLayer;
    }
    for (const ptr_t& c : clippedNodes)
        c->Rebind(document);
}

void cClippingMaskSG::ExpandByEffects(int level, const IRect& contentRect, IRect& area)
{
    if (!displayed)
        return;
    if (baseNode)
        baseNode->ExpandByEffects(level, contentRect, area);
    for (const ptr_t& c : clippedNodes)
        c->ExpandByEffects(level, contentRect, area);
}

void cClippingMaskSG::Attach(const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                             cBaseNodeSG* previous, int)
{
    if (!previous) {
        if (baseNode)
            baseNode->Attach(format, size, profile, nullptr, 0);
        for (const ptr_t& c : clippedNodes)
            c->Attach(format, size, profile, nullptr, 0);
        Initialise(format, size, profile);
        return;
    }
    if (previous == this) {
        if (baseNode)
            baseNode->Attach(format, size, profile, baseNode.get(), 0);
        for (const ptr_t& c : clippedNodes)
            c->Attach(format, size, profile, c.get(), 0);
        return;
    }
    auto* other = dynamic_cast<cClippingMaskSG*>(previous);
    cBaseNodeSG* base = nullptr;
    // The base takes over old caches only from the same layer in the same kind of node; with any
    // other predecessor it starts fresh.
    if (other && other->baseNode && baseNode && other->baseNode->layerId == baseNode->layerId &&
        other->baseNode->kind == baseNode->kind)
        base = other->baseNode.get();
    if (baseNode)
        baseNode->Attach(format, size, profile, base, 0);
    AttachMatched(clippedNodes, other ? other->clippedNodes : cBaseNodeSG::List(), format, size, profile);
    // Only the planes and the display flag move over. The blend settings are borrowed from the
    // base in each Evaluate.
    levels.swap(previous->levels);
    std::swap(displayed, previous->displayed);
}

void cClippingMaskSG::Prepare(ChannelRegions& affected, bool displayedArg, bool first, bool&)
{
    startClipped = -1;
    if (!baseNode)
        return;
    bool ignored = false;
    // The base receives the caller's regions directly, so it sees the changes beneath the clipping
    // group and reports its own upward.
    baseNode->Prepare(affected, displayedArg, first, ignored);
    displayed = baseNode->displayed;
    // Clipped nodes lie over the base alone, so they start from the base's dirty region and not
    // from everything that changed below.
    ChannelRegions changed;
    if (!baseNode->levels.empty())
        changed = baseNode->levels[0].dirty();
    for (size_t i = 0; i < clippedNodes.size(); ++i) {
        bool here = false;
        // A hidden base hides all nodes clipped to it.
        clippedNodes[i]->Prepare(changed, displayedArg && displayed, i == 0, here);
        if (here)
            startClipped = int(i);
    }
    foldMasksIntoAlpha(changed);
    levels.addDirty(changed);
    affected.merge(changed);
}

void cClippingMaskSG::Evaluate(NodeLevel& context, const ChannelRegions& requested, bool first, IRect& changed,
                               const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage)
{
    if (!displayed || !baseNode)
        return;
    auto cancelled = [&] { return cancel.load(std::memory_order_relaxed) != 0; };
    const int L = context.index();
    if (L < 0 || L >= levels.count())
        return;
    NodeLevel& entry = levels[L];
    PixelPlane& G = entry.plane();
    ChannelRegions work = entry.dirty();
    work.intersect(requested);
    work.addRegion(ChannelMask(), work.unitedRegion());
    IRect y;
    channels = baseNode->channels;
    // This flag and passBase are read before the exchange, while the base still carries its own
    // blend. Both exchange calls must get the same value, so that the second undoes the first.
    const bool E = !baseNode->effectsHidden && baseNode->HasActiveEffects(nullptr);
    // (A pass-through group with active effects was given a Normal blend when prepared.) With
    // "Blend If" ranges the base stays isolated: they test its own colours on transparent black.
    const bool passBase = baseNode->kind == KindGroup && isPassThrough(baseNode->combiner) && !baseNode->blendIf;
    DataChannel K;
    if (passBase) {
        DataChannel k(G.size(), G.commonType() ? G.commonType() : ChannelType(ChannelU8));
        K.swap(k);
        G.copyChannelRegions(work, context.plane(), IPoint(0, 0));
    } else {
        G.fillChannelRegions(work, nullptr, zeroFormat(G, ChannelMask()));
    }
    // Hands the base's blend to the clipping group, so that it acts once on the combined result
    // and not on the base alone. From here to the second exchange there must be no return; that is
    // why cancellation is tested in nested blocks.
    ExchangeBlend(*baseNode, *this, E);

    if (passBase)
        passThroughBase(context, work, first, y, cancel, aux, K);
    else
        baseNode->Evaluate(entry, work, first, y, cancel, aux, nullptr);
    if (!cancelled()) {
        // The extent after the base alone. Clipped nodes cannot show outside it, so y is cut back
        // to it later.
        const IRect yb = y;
        int s = 0;
        if (startClipped >= 0 && startClipped < int(clippedNodes.size()) &&
            clippedNodes[size_t(startClipped)]->IsLevelValid(L, work))
            s = startClipped;
        for (size_t i = size_t(s); i < clippedNodes.size() && !cancelled(); ++i)
            clippedNodes[i]->Evaluate(entry, work, s > 0 && int(i) == s, y, cancel, aux, nullptr);
        if (!cancelled()) {
            const RectRegion T = work.extraRegion(ChannelIds::Alpha);
            if (!T.isEmpty() && L < baseNode->levels.count()) {
                const DataChannel* baseAlpha =
                    passBase ? &K : baseNode->levels[L].plane().channel(ChannelIds::Alpha);
                if (DataChannel* ga = G.channelRW(ChannelIds::Alpha); ga && baseAlpha) {
                    // Clipped nodes may have raised the alpha, so the base's is put back. Over a
                    // base at half alpha, an opaque clipped node changes the colour, but the group
                    // stays at half alpha.
                    ga->copyRects(*baseAlpha, T, IPoint(0, 0));
                    // A dissolving base dissolves its whole clipping group, at its opacity.
                    if (combiner && combiner->GetMode() == ModeDissolve)
                        DissolveAlpha(*ga, T, combiner->GetOpacity());
                }
                if (!y.isEmpty())
                    y.intersect(yb);
            }
        }
    }
    if (!cancelled()) {
        if (E) {
            const float a = combiner ? combiner->GetOpacity() : 1.0f;
            // With effects and reduced opacity, the group is composited first and then faded back
            // towards the saved backdrop. Its coverage goes through a channel of its own so that
            // it can be added at the same opacity.
            if (a != 1.0f) {
                const PixelPlane B(context.plane());
                DataChannel C;
                if (coverage) {
                    DataChannel c(coverage->size(), coverage->type());
                    C.swap(c);
                }
                Composite(context, requested, y, cancel, aux, coverage ? &C : nullptr);
                if (!cancelled()) {
                    const RectRegion area = clippedCopy(requested.unitedRegion(), y);
                    const uint32_t ch = requested.mask() & channels;
                    if (!area.isEmpty() && ch)
                        InterpolatePlanes(context.plane(), context.plane(), B, nullptr, 1.0f - a, area, ch, cancel);
                    if (!cancelled() && coverage && !area.isEmpty())
                        AccumulateCoverage(*coverage, C, a, area);
                }
            } else {
                Composite(context, requested, y, cancel, aux, coverage);
            }
        } else {
            entry.dirty().subtract(work);
            // Also guards clippingBlend, which dereferences the combiner.
            if (combiner) {
                const RectRegion area = clippedCopy(requested.unitedRegion(), y);
                const uint32_t ch = requested.mask() & channels;
                if (!area.isEmpty() && ch) {
                    const DataChannel& ga = AlphaOrOpaque(G, aux);
                    CombineInBands(*clippingBlend(combiner), context.plane(), area, ch, G, ga, aux, 1.0f, true);
                    if (coverage)
                        AccumulateCoverage(*coverage, ga, combiner->GetFillOpacity() * combiner->GetOpacity(), area);
                }
            }
        }
        if (!cancelled() && !y.isEmpty())
            changed.unite(y);
    }
    // Reached after a cancel too, so the base always gets its blend back.
    ExchangeBlend(*baseNode, *this, E);
}

// Draws a pass-through group as the base: it is evaluated over a copy of the backdrop, whose share
// is then taken out so that the planes hold the group's own colours. The caller must already have
// copied the backdrop into the planes.
bool cClippingMaskSG::passThroughBase(NodeLevel& context, const ChannelRegions& work, bool first, IRect& y,
                                      const CancelFlag& cancel, AuxStore& aux, DataChannel& coverage)
{
    const int L = context.index();
    NodeLevel& entry = levels[L];
    // The base at full strength, as any base goes in: its opacity reaches the whole clipping group.
    const LayerCombiner::ptr_t held = baseNode->combiner;
    LayerCombiner::ptr_t full(new LayerCombiner());
    full->SetMode(ModePassThrough);
    baseNode->combiner = full;
    baseNode->Evaluate(entry, work, first, y, cancel, aux, &coverage);
    // Restored before the cancel test, because the caller's second exchange must find the combiner
    // that the first one left here.
    baseNode->combiner = held;
    if (cancel.load(std::memory_order_relaxed))
        return false;
    const RectRegion area = work.unitedRegion();
    // The masks go into the coverage first, as the next step uses it to tell the group's share
    // from the backdrop's. The caller later uses the same channel as the group's alpha.
    baseNode->ApplyMasks(L, coverage, coverage, area);
    BackOutBackdrop(entry.plane(), entry.plane(), context.plane(), coverage, area, work.mask());
    return true;
}

} // namespace Orvex::Document::Detail
