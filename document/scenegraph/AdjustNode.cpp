/*
 * Evaluates an adjustment layer in two stages: changed backdrop pixels are copied into the node's
 * own planes and adjusted there, then those planes are blended back over the backdrop. Attach
 * takes over the caches of an earlier node or fills fresh ones, and Prepare turns changes below,
 * in the masks and in the settings into dirty regions. Evaluate works off the dirty part of one
 * level and blends even where nothing was dirty. Prepare has to run first, since it sets the
 * adjustment that Evaluate applies. A cancel during the first stage leaves the dirty regions as
 * they were, so the same pixels are redone next time.
 */
#include "document/scenegraph/AdjustNode.h"

#include "document/compositing/BlendIf.h"
#include "document/scenegraph/detail/NodeKernels.h"
#include "storage/ChannelId.h"

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {
constexpr uint32_t kAlpha = 0x2000u;

// Where an unmasked adjustment shows when Dissolve or Blend If restrict it: an opaque weight over
// X, dissolved at the density and weighed by the ranges, both tested on the backdrop D (the
// layer's own pixels before the adjustment are D's). Without this the weights written into the
// node's transparency were never read, as an unmasked adjustment blends through an opaque one.
void UnmaskedWeight(DataChannel& weight, const PixelPlane& D, const RectRegion& X, bool dissolve, float density,
                    const LayerCombinerFilter* blendIf)
{
    // A backdrop that reports no common type (0) gets an 8-bit weight.
    const ChannelType type = D.commonType() ? D.commonType() : ChannelType(ChannelU8);
    weight = DataChannel(D.size(), type);
    for (const IRect& r : X.rects())
        weight.fillRectMax(r);
    if (dissolve)
        DissolveAlpha(weight, X, density);
    if (blendIf)
        ApplyBlendIf(*blendIf, weight, X, D, IPoint(0, 0), D, IPoint(0, 0), nullptr);
}
} // namespace

// The result is borrowed: unlike the ptr_t that Prepare stores, it keeps nothing alive. A layer
// that is no AdjustLayer gives null.
const Adjustment* cAdjustLayerSG::layerAdjustment() const
{
    const auto* l = qobject_cast<const AdjustLayer*>(layer());
    return l ? l->GetAdjustment().get() : nullptr;
}

// Moves the caches by swapping, so no pixels are copied. The adjustment itself is not swapped,
// because Prepare reads it from the layer again.
void cAdjustLayerSG::SwapState(cBaseNodeSG& o)
{
    cBaseNodeSG::SwapState(o);
    if (auto* other = dynamic_cast<cAdjustLayerSG*>(&o)) {
        workLevels.swap(other->workLevels);
        std::swap(precalcHolder, other->precalcHolder);
    }
}

void cAdjustLayerSG::Attach(const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                            cBaseNodeSG* previous, int offset)
{
    if (!previous) {
        PixelFormat F = format;
        const Adjustment* adj = layerAdjustment();
        // Just an adjustment that leaves transparency alone (or none at all) gets the opaque extra
        // channel; Evaluate later decides on the exchange by its presence.
        if (!(adj && adj->UsesTransparency())) {
            const int slot = F.slot(ChannelIds::Alpha);
            // The extra channel takes alpha's own type where there is one, because Evaluate swaps
            // the two channels between planes.
            F.add(ChannelIds::Extra, slot >= 0 ? F.type(slot) : (F.commonType() ? F.commonType() : ChannelU8));
        }
        Initialise(F, size, profile);
        if (F.has(ChannelIds::Extra))
            for (int i = 0; i < levels.count(); ++i) {
                PixelPlane& p = levels[i].plane();
                if (DataChannel* c = p.channelRW(ChannelIds::Extra))
                    c->fillRectMax(c->rect());
                // The channel is filled once here and not computed from the backdrop, so it must
                // not count as dirty.
                levels[i].dirty().clearChannel(ChannelIds::Extra);
            }
        return;
    }
    if (previous != this)
        SwapState(*previous);
    const int r = DiffLayer(previous, offset != 0);
    if (r == 0) {
        const auto* mine = qobject_cast<const AdjustLayer*>(layer());
        const Layer* theirs = ComparedLayer(previous);
        const auto* other = qobject_cast<const AdjustLayer*>(theirs);
        const Adjustment* a = mine ? mine->GetAdjustment().get() : nullptr;
        const Adjustment* b = other ? other->GetAdjustment().get() : nullptr;
        // The pointer test comes first: the same object, or null on both sides, is unchanged, null
        // on one side only is a change, and two objects are compared by value.
        if (a != b && (!a || !b || !a->IsEqual(*b)))
            MarkAllPending();
    }
    // The offset is the new index minus the old one among the siblings. A node that moved from 3
    // to 1 arrives with -2 and lies over another backdrop, so its cached copy of it is stale.
    if (r == -1 && offset != 0)
        MarkAllPending();
}

void cAdjustLayerSG::Prepare(ChannelRegions& affected, bool displayedArg, bool first, bool&)
{
    const auto* l = qobject_cast<const AdjustLayer*>(layer());
    adjustment = l ? l->GetAdjustment() : Adjustment::ptr_t();
    ReadLayerSettings();
    // The output is computed from the backdrop, so whatever changed below is dirty here as well.
    ChannelRegions changed = affected;
    UpdateMasks(changed);
    // Covers the whole canvas only while this method runs; it is left empty at the end, as an
    // adjustment adds no area of its own.
    sourceRect = Level0Rect();
    changed.merge(pending);
    pending.clear();
    if (changed.mask() && adjustment && !levels.empty()) {
        uint32_t ch = ChannelMask();
        int type = levels[0].plane().commonType();
        ProfilePtr profile = levels.profile();
        adjustment->RequestFormat(ch, type, profile);
        // When channels influence each other, one changed channel makes all colour outputs stale.
        // If red changed in one rectangle and green in another, every colour channel becomes dirty
        // in both.
        if (adjustment->MixesChannels() || ch != ChannelMask() || (changed.mask() & kAlpha)) {
            uint32_t all = levels[0].plane().channelMask(ChannelMasks::Color);
            if (adjustment->UsesTransparency())
                all |= kAlpha;
            changed.merge(ChannelRegions::setRegion(all, changed.unitedRegion()));
        }
    }
    CollectChanges(affected, changed, displayedArg, first);
    sourceRect = IRect();
}

void cAdjustLayerSG::Evaluate(NodeLevel& context, const ChannelRegions& requested, bool, IRect& changed,
                              const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage)
{
    if (!displayed || !adjustment)
        return;
    auto cancelled = [&] { return cancel.load(std::memory_order_relaxed) != 0; };
    const int L = context.index();
    if (L < 0 || L >= levels.count())
        return;
    NodeLevel& entry = levels[L];
    PixelPlane& A = entry.plane();
    PixelPlane& D = context.plane();
    const IRect mRect = MaskAt(L), vRect = VectorMaskAt(L);
    // Pixels outside the mask rectangles are neither adjusted nor blended. They stay dirty, since
    // only the finished part is subtracted below.
    ChannelRegions R = requested;
    if (hasMask)
        R.clip(mRect);
    if (hasVectorMask)
        R.clip(vRect);
    ChannelRegions work = entry.dirty();
    work.intersect(R);
    work.clearChannel(ChannelIds::Extra);
    const bool maskApplies = !mRect.isEmpty() || !vRect.isEmpty();
    if (work.mask()) {
        // T is copied before alpha leaves the work set. Under a mask alpha is written as the
        // backdrop's alpha times the masks, and the plain copy that follows would overwrite it if
        // the channel were still listed.
        const RectRegion T = work.extraRegion(ChannelIds::Alpha);
        if (!T.isEmpty() && maskApplies) {
            work.clearChannel(ChannelIds::Alpha);
            DataChannel* aa = A.channelRW(ChannelIds::Alpha);
            const DataChannel* da = D.channel(ChannelIds::Alpha);
            if (aa && da)
                ApplyMasks(L, *aa, *da, T);
        }
        A.copyChannelRegions(work, D, IPoint(0, 0));
        if (cancelled())
            return;
        // Has to follow the copy, which rewrites alpha when no mask applies.
        if (combiner && combiner->GetMode() == ModeDissolve) {
            if (DataChannel* aa = A.channelRW(ChannelIds::Alpha))
                DissolveAlpha(*aa, T, combiner->GetOpacity());
            if (cancelled())
                return;
        }
        // Runs before the adjustment is applied, while A still holds the backdrop's colours, so
        // the ranges test unadjusted pixels.
        if (blendIf) {
            if (DataChannel* aa = A.channelRW(ChannelIds::Alpha))
                ApplyBlendIf(*blendIf, *aa, work.regionOf(work.mask() & ChannelMasks::Color), A, IPoint(0, 0), D,
                             IPoint(0, 0), nullptr);
            if (cancelled())
                return;
        }
        // Puts alpha back so that its region is also subtracted from the dirty set.
        if (!(work.mask() & kAlpha) && !T.isEmpty())
            work.addRegion(kAlpha, T);
        uint32_t ch = ChannelMask();
        int type = A.commonType();
        ProfilePtr profile = A.profile();
        adjustment->RequestFormat(ch, type, profile);
        // The adjustment can work in the node's own format, so it runs in place and the second
        // level set is released.
        if (type == A.commonType() && ch == ChannelMask() && profile.get() == A.profile().get()) {
            if (!workLevels.empty())
                workLevels.clear();
            adjustment->Apply(A, A, work, L, nullptr, precalcHolder);
        } else {
            const PixelFormat wf(ch, type);
            const ISize size0 = levels.size();
            if (workLevels.size() == size0 && workLevels.pixelFormat(ChannelMasks::RegionIds) == wf) {
                if (workLevels.profile().get() != profile.get())
                    workLevels.setProfile(profile);
            } else {
                LevelSet fresh(wf, size0, profile, MinimumSide);
                workLevels.swap(fresh);
            }
            if (L >= workLevels.count())
                return;
            PixelPlane& W = workLevels[L].plane();
            if (ch == ChannelMask()) {
                W.copyChannelRegions(work, A, IPoint(0, 0));
                if (cancelled())
                    return;
                adjustment->Apply(W, W, work, L, nullptr, precalcHolder);
                if (cancelled())
                    return;
                A.copyChannelRegions(work, W, IPoint(0, 0));
            } else {
                // With a different channel set, the per-channel regions have no counterpart in W.
                // The union of them is converted, adjusted in every channel of W and written back
                // whole, and work grows to match what was rewritten.
                const RectRegion S = work.unitedRegion();
                const ChannelRegions w2 = ChannelRegions::setRegion(W.channelMask(ChannelMasks::RegionIds), S);
                W.copyRegion(A, S, IPoint(0, 0));
                if (cancelled())
                    return;
                adjustment->Apply(W, W, w2, L, nullptr, precalcHolder);
                if (cancelled())
                    return;
                work.addRegion(ChannelMask(), S);
                A.copyRegion(W, S, IPoint(0, 0));
            }
        }
        if (cancelled())
            return;
        entry.dirty().subtract(work);
    }

    // Taken from the clipped request and not from work: the backdrop needs the blend even where
    // the cached output was already valid. The cut with changed keeps it inside the area
    // composited so far.
    RectRegion X = R.unitedRegion();
    X.intersect(changed);
    if (X.isEmpty() || !combiner)
        return;
    const bool changesT = adjustment->UsesTransparency();
    uint32_t ch = channels & requested.mask();
    if (!changesT)
        ch &= ~kAlpha;
    if (!(combiner->GetOpacity() > 0.0f) || !ch)
        return;
    const bool exchange = !changesT && A.hasChannel(ChannelIds::Extra) && D.hasChannel(ChannelIds::Alpha);
    const DataChannel* S;
    DataChannel weight;
    const bool dissolve = combiner->GetMode() == ModeDissolve;
    // The first stage has already put masks, Dissolve and Blend If into A's alpha. Without a mask
    // that alpha is the weight only if the adjustment uses transparency; otherwise the weight is
    // built afresh over X or is plainly opaque.
    if (changesT || maskApplies) {
        S = &AlphaOrOpaque(A, aux);
    } else if (dissolve || blendIf) {
        UnmaskedWeight(weight, D, X, dissolve, combiner->GetOpacity(), blendIf.get());
        S = &weight;
    } else {
        S = A.channel(ChannelIds::Extra) ? A.channel(ChannelIds::Extra) : &AlphaOrOpaque(A, aux);
    }
    // The exchange moves channel objects between the planes; S stays valid in whichever holds it.
    if (exchange)
        D.swapChannels(ChannelIds::Alpha, A, ChannelIds::Extra);
    CombineInBands(*combiner, D, X, ch, A, *S, aux, 1.0f, true);
    if (coverage)
        AccumulateCoverage(*coverage, *S, combiner->GetOpacity(), X);
    // No return may come between the two swaps, or the backdrop would keep the opaque channel as
    // its transparency.
    if (exchange)
        D.swapChannels(ChannelIds::Alpha, A, ChannelIds::Extra);
}

} // namespace Orvex::Document::Detail
