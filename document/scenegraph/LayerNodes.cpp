/*
 * Brings pixel layers, and a snapshot of what lies beneath a marker, into the plane being
 * composited, with a cache per level. Attach takes over the caches of the previous counterpart,
 * Prepare turns pending changes into dirty regions and hands them on through affected, and
 * Evaluate refreshes one level and writes it to the context. That order matters, since Evaluate
 * relies on the display state and dirty regions that Prepare left. Regions are taken off the dirty
 * record only once their pixels are complete, so a cancelled refresh is repeated.
 */
#include "document/scenegraph/LayerNodes.h"

#include "document/compositing/BlendIf.h"
#include "document/scenegraph/detail/NodeKernels.h"
#include "storage/ChannelId.h"

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {
constexpr uint32_t kAlpha = 0x2000u;
} // namespace

// ---- Pixel layers

void cBaseRasterLayerSG::Attach(const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                                cBaseNodeSG* previous, int)
{
    RefreshEffects(format, size, profile, previous);
    if (!previous) {
        Initialise(format, size, profile);
        return;
    }
    // A node can be attached to itself; its state is then already in place, but the pixel
    // comparison still has to run.
    if (previous != this)
        SwapState(*previous);
    DiffPixels(previous);
}

void cBaseRasterLayerSG::Prepare(ChannelRegions& affected, bool displayedArg, bool first, bool&)
{
    ReadLayerSettings();
    ChannelRegions changed;
    UpdateMasks(changed);
    // The source keeps its own copy: pixels rendered only for it need not stay with the layer.
    Layer* l = layer();
    PixelPlane scratch;
    // Without a layer, or with nothing pending, the source gets the empty plane and the layer is
    // not asked for pixels.
    UpdateSource(l && pending.mask() ? l->PixelsForOneRead(scratch) : Layer::EmptyPlane(), changed);
    // Weights taken from the underlying composite change wherever it changes.
    if (blendIf && !blendIf->UnderlyingLayer.IsDefault() && affected.mask())
        levels.addDirty(ChannelRegions::setRegion(kAlpha, affected.unitedRegion()));
    CollectChanges(affected, changed, displayedArg, first);
}

void cBaseRasterLayerSG::Evaluate(NodeLevel& context, const ChannelRegions& requested, bool, IRect& changed,
                                  const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage)
{
    if (!displayed || sourcePyramid.levelCount() == 0)
        return;
    auto cancelled = [&] { return cancel.load(std::memory_order_relaxed) != 0; };
    const int L = context.index();
    if (L < 0 || L >= levels.count() || L >= sourcePyramid.levelCount())
        return;
    const float a = combiner ? combiner->GetOpacity() : 1.0f;
    NodeLevel& entry = levels[L];
    PixelPlane& out = entry.plane();
    const IRect mRect = MaskAt(L), vRect = VectorMaskAt(L);
    IRect sRect = AtLevel(sourceRect, L);

    ChannelRegions work = entry.dirty();
    work.intersect(requested);
    // Blend If weighs the transparency by the colours: wherever colours are produced again, so is
    // the transparency, and the weights are applied exactly once to each new transparency sample.
    if (blendIf && work.mask() && out.hasChannel(ChannelIds::Alpha)) {
        const RectRegion colours = work.regionOf(work.mask() & ChannelMasks::Color);
        if (!colours.isEmpty())
            work.addRegion(kAlpha, colours);
    }
    // Kept before channels are taken out of work: with a mask, transparency is cleared from work,
    // and subtracting work at the end would leave it dirty.
    const ChannelRegions produced = work;
    PixelPlane* src = sourcePyramid.level(L).validate(work);
    const RectRegion T = work.extraRegion(ChannelIds::Alpha);
    if (work.mask()) {
        work.clearChannel(ChannelIds::Extra);
        if (!T.isEmpty() && (!mRect.isEmpty() || !vRect.isEmpty())) {
            // ApplyMasks writes the masked transparency, so it must leave work here; the copy
            // further down would otherwise put the unmasked samples over it.
            work.clearChannel(ChannelIds::Alpha);
            if (!mRect.isEmpty() && !sRect.isEmpty())
                sRect.intersect(mRect);
            if (!vRect.isEmpty() && !sRect.isEmpty())
                sRect.intersect(vRect);
            DataChannel* outAlpha = out.channelRW(ChannelIds::Alpha);
            const DataChannel* srcAlpha = src->channel(ChannelIds::Alpha);
            if (outAlpha && srcAlpha)
                ApplyMasks(L, *outAlpha, *srcAlpha, T);
        }
        out.copyChannelRegions(work, *src, IPoint(0, 0));
        if (cancelled())
            return;
        // Dissolve changes samples in place, so it runs over T alone; a clean sample outside T has
        // been through it already.
        if (combiner && combiner->GetMode() == ModeDissolve) {
            if (DataChannel* outAlpha = out.channelRW(ChannelIds::Alpha))
                DissolveAlpha(*outAlpha, T, combiner->GetFillOpacity() * combiner->GetOpacity());
            if (cancelled())
                return;
        }
        // Reads the context as the underlying image, so it must come before this node is
        // composited there.
        if (blendIf) {
            if (DataChannel* outAlpha = out.channelRW(ChannelIds::Alpha))
                ForBands(T, [&](const RectRegion& band) {
                    ApplyBlendIf(*blendIf, *outAlpha, band, out, IPoint(0, 0), context.plane(), IPoint(0, 0), nullptr);
                });
            if (cancelled())
                return;
        }
    }

    if (!effectsHidden && HasActiveEffects(nullptr)) {
        if (a == 1.0f) {
            Composite(context, requested, sRect, cancel, aux, coverage);
            changed.unite(sRect);
            return;
        }
        // Opacity has to fade the layer and its effects as one, so they are composited in full and
        // the saved backdrop is then mixed back with weight 1 - a. At opacity 0.75 a quarter of B
        // returns.
        const PixelPlane B(context.plane());
        DataChannel C;
        if (coverage) {
            // Coverage is gathered separately because the caller's channel may only receive it
            // scaled by a.
            DataChannel c(coverage->size(), coverage->type());
            C.swap(c);
        }
        Composite(context, requested, sRect, cancel, aux, coverage ? &C : nullptr);
        if (cancelled())
            return;
        // Computed after Composite, which takes sRect by reference and hands it to the effects, so
        // the area follows the bounds they leave.
        const RectRegion area = clippedCopy(requested.unitedRegion(), sRect);
        const uint32_t ch = requested.mask() & channels;
        if (!area.isEmpty() && ch) {
            InterpolatePlanes(context.plane(), context.plane(), B, nullptr, 1.0f - a, area, ch, cancel);
            if (cancelled())
                return;
        }
        if (coverage && !area.isEmpty())
            AccumulateCoverage(*coverage, C, a, area);
        changed.unite(sRect);
        return;
    }

    // The cache now holds these areas: later validations that do not change the layer take them
    // from it (the effects path leaves this to Composite, which keeps the effects' margins dirty).
    entry.dirty().subtract(produced);
    if (combiner) {
        const RectRegion area = clippedCopy(requested.unitedRegion(), sRect);
        const uint32_t ch = requested.mask() & channels;
        // With no effects in between, the two opacities simply multiply: fill 0.5 and opacity 0.8
        // give 0.4. At 0 the context is left alone, though the cache has been refreshed.
        const float k = combiner->GetFillOpacity() * combiner->GetOpacity();
        if (!area.isEmpty() && ch && k > 0.0f) {
            const DataChannel& alpha = AlphaOrOpaque(out, aux);
            CombineInBands(*combiner, context.plane(), area, ch, out, alpha, aux, k, false);
            if (coverage)
                AccumulateCoverage(*coverage, alpha, k, area);
        }
        if (cancelled())
            return;
    }
    changed.unite(sRect);
}

// ---- Background anchor

void cAnchorBgrSG::Attach(const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                          cBaseNodeSG* previous, int markAll)
{
    if (!previous) {
        Initialise(format, size, profile);
        return;
    }
    if (previous != this)
        SwapState(*previous);
    if (markAll)
        MarkAllPending();
}

void cAnchorBgrSG::SwapState(cBaseNodeSG& o)
{
    levels.swap(o.levels);
    pending.swap(o.pending);
    std::swap(displayed, o.displayed);
    std::swap(sourceRect, o.sourceRect);
    // For a node of another kind the cast gives null and the flag stays as it is.
    if (auto* other = dynamic_cast<cAnchorBgrSG*>(&o))
        std::swap(startCandidate, other->startCandidate);
}

void cAnchorBgrSG::Prepare(ChannelRegions& affected, bool displayedArg, bool, bool& startHere)
{
    startCandidate = false;
    if (displayedArg != displayed) {
        displayed = displayedArg;
        if (!displayed) {
            if (affected.mask())
                levels.addDirty(affected);
            return;
        }
    }
    if (!displayed)
        return;
    // Pending changes join affected, so later nodes see them. With none pending, an empty affected
    // means that nothing beneath has changed and the snapshot can replace its evaluation.
    if (pending.mask()) {
        affected.merge(pending);
        pending.clear();
    } else {
        startHere = affected.mask() == 0;
        startCandidate = startHere;
    }
    levels.addDirty(affected);
}

bool cAnchorBgrSG::IsLevelValid(int level, const ChannelRegions& region) const
{
    if (!startCandidate || level < 0 || level >= levels.count())
        return false;
    // Tested on a copy, because subtract alters the regions it is called on and a query must not
    // touch the dirty record.
    ChannelRegions copy = levels[level].dirty();
    return !copy.subtract(region);
}

void cAnchorBgrSG::Evaluate(NodeLevel& context, const ChannelRegions& requested, bool first, IRect& changed,
                            const CancelFlag&, AuxStore&, DataChannel*)
{
    if (!displayed)
        return;
    const int L = context.index();
    if (L < 0 || L >= levels.count())
        return;
    NodeLevel& entry = levels[L];
    // Starting here, the snapshot is copied out to the context along with its saved bounds.
    // Otherwise the copying goes the other way, from context to snapshot.
    if (startCandidate && first) {
        changed = AtLevel(sourceRect, L);
        context.plane().copyChannelRegions(requested, entry.plane(), IPoint(0, 0));
        return;
    }
    const int f = 1 << L;
    // The bounds are stored at level 0, so level 2 coordinates are multiplied by 4: 10 to 20
    // becomes 40 to 80. Scaling up can pass the image edge, hence the cut.
    IRect R = changed.isEmpty() ? changed : IRect(changed.left * f, changed.top * f, changed.right * f, changed.bottom * f);
    if (!R.isEmpty())
        R.intersect(Level0Rect());
    sourceRect = R;
    ChannelRegions work = entry.dirty();
    work.intersect(requested);
    const RectRegion area = work.unitedRegion();
    if (!area.isEmpty())
        entry.plane().copyFromPlaneRegion(area, context.plane(), entry.plane().channelMask(ChannelMasks::AllIds),
                                          IPoint(0, 0));
    entry.dirty().subtract(work);
}

} // namespace Orvex::Document::Detail
