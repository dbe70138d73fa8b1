// Compositing a node with its layer effects: the fixed order of behind effects, content,
// on-layer effects, strokes and emboss-family effects; fill opacity and knock-out through a copy
// of the backdrop; the coverage a pass-through group collects; the alpha-aware interpolation
// that applies an opacity after the effects.

#include "document/compositing/CombineFunction.h"
#include "document/scenegraph/RenderNode.h"
#include "document/scenegraph/detail/NodeKernels.h"
#include "processing/DataProcessing_ipol5.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

constexpr uint32_t kAlpha = 0x2000u;

// Channels of any other sample type are skipped by the interpolation, not converted.
bool usable(int t)
{
    return t == ChannelU8 || t == ChannelU16 || t == ChannelF32;
}

// A missing combiner counts as opacity 0, which makes its part of an effect invisible.
float opacityOf(const LayerCombiner::ptr_t& c)
{
    return c ? c->GetOpacity() : 0.0f;
}

// The colour ids of a plane's model, counted from its first colour channel.
unsigned modelIds(unsigned colours)
{
    // The whole mask is returned even if the plane holds only part of it: 0x18 gives 0x1c, so bit
    // 3 still counts as the second channel, not the first.
    for (unsigned m : {0x2u, 0x1cu, 0x1e0u, 0xe00u, 0x1000u})
        if ((colours & m) == colours && colours)
            return m;
    return colours;
}

} // namespace

// Without use, the first active effect ends the search; with it, all effects are visited to fill
// the flags from which Composite picks its steps. The conditions need to agree with the filter in
// ApplyEffects.
bool cBaseNodeSG::HasActiveEffects(EffectUse* use) const
{
    if (use)
        *use = EffectUse();
    bool any = false;
    for (int g = 0; g < 3; ++g)
        for (const cEffectNodeSG::ptr_t& e : effects[g]) {
            if (!e || e->disabled || !e->effect)
                continue;
            const LayerEffect& fx = *e->effect;
            const int k = fx.GetEffectType();
            const LayerCombiner::ptr_t c1 = fx.GetCombiner();
            const float o1 = opacityOf(c1), o2 = opacityOf(fx.GetSecondCombiner());
            // A stroke stays active at opacity 0, because it still replaces what lies under it
            // with the backdrop. Other effects need a nonzero opacity in one of their combiners.
            if (!c1 || (k != LayerEffect::TypeColorStroke && std::max(o1, o2) == 0.0f))
                continue;
            if (!use)
                return true;
            any = true;
            if (!fx.IsKnockedOut())
                use->notKnockedOut = true;
            const int group = fx.GetEffectKind();
            use->behind |= group == 0;
            use->onLayer |= group == 1;
            use->emboss |= group == 2;
            if (k == LayerEffect::TypeColorStroke) {
                const int p = fx.GetPosition();
                // Position 1 sets both flags, so such a stroke is drawn twice, before the content
                // and after it.
                use->strokeAbove |= p == 0 || p == 1;
                use->strokeBelow |= p == 1 || p == 2;
            }
        }
    return use ? (use->behind || use->onLayer || use->emboss) : any;
}

void cBaseNodeSG::AccumulateCoverage(DataChannel& coverage, const DataChannel& alpha, float opacity,
                                     const RectRegion& region)
{
    AlphaBlendInto(coverage, alpha, opacity, region);
}

// Moves a towards b by weight times factor and writes the result to dst: a full weight and factor
// 0.25 keep three quarters of a. A null weight means full everywhere, and dst may be the same
// plane as a.
void cBaseNodeSG::InterpolatePlanes(PixelPlane& dst, const PixelPlane& a, const PixelPlane& b, const DataChannel* weight,
                                    float factor, const RectRegion& area, uint32_t ch, const CancelFlag& cancel)
{
    // The negated comparison turns NaN away too. dst is left untouched, which is the right result
    // for factor 0 when dst is also a.
    if (!(factor > 0.0f) || area.isEmpty() || ch == 0)
        return;
    DataChannel full;
    if (!weight) {
        // A full weight in the backdrop's own type: an 8-bit weight would take float planes
        // through 8-bit interpolation.
        const DataChannel* ba0 = b.channel(ChannelIds::Alpha);
        DataChannel w(b.size(), ba0 && usable(ba0->type()) ? ba0->type() : ChannelType(ChannelU8));
        w.fillRectMax(w.rect());
        full.swap(w);
        weight = &full;
    }
    const float f = std::min(factor, 1.0f);
    const DataChannel* aa = a.channel(ChannelIds::Alpha);
    const DataChannel* ba = b.channel(ChannelIds::Alpha);
    DataChannel opaqueA, opaqueB;
    if (!aa) {
        // The filled channel takes the plane's own type, because the loop below skips a colour
        // whose type differs from that of its transparency.
        DataChannel o(a.size(), a.commonType() ? a.commonType() : ChannelType(ChannelU8));
        o.fillRectMax(o.rect());
        opaqueA.swap(o);
        aa = &opaqueA;
    }
    if (!ba) {
        DataChannel o(b.size(), b.commonType() ? b.commonType() : ChannelType(ChannelU8));
        o.fillRectMax(o.rect());
        opaqueB.swap(o);
        ba = &opaqueB;
    }
    // Channels written in bands are made private first.
    for (ChannelIdIterator it(ch & (ChannelMasks::Color | kAlpha)); !it.atEnd(); ++it)
        if (dst.hasChannel(*it))
            dst.channelRW(*it);
    // Colours go before transparency: when dst is also a, the colour kernels still need the
    // transparency from before the mix.
    for (ChannelIdIterator it(ch & ChannelMasks::Color); !it.atEnd(); ++it) {
        const ChannelId id = *it;
        DataChannel* d = dst.channel(id);
        const DataChannel* ac = a.channel(id);
        const DataChannel* bc = b.channel(id);
        if (!d || !ac || !bc || !usable(d->type()) || !usable(ac->type()) || !usable(bc->type()) ||
            ac->type() != aa->type() || bc->type() != ba->type() || !usable(weight->type()))
            continue;
        ForBands(area, [&](const RectRegion& band) {
            // Each band creates its own kernel, so the opacity set on it is not shared between
            // bands.
            const BaseDataProcessing::ptr_t k = createIpol5Processing(d->type(), ac->type(), bc->type(), weight->type());
            if (!k)
                return;
            k->setOpacity(f);
            ProcessingTarget t;
            t.channel = d;
            t.area = band;
            runProcessing6(*k, t, {ac, IPoint(0, 0)}, {aa, IPoint(0, 0)}, {bc, IPoint(0, 0)}, {ba, IPoint(0, 0)},
                           {weight, IPoint(0, 0)});
        });
        // A cancelled call can leave some channels mixed and others not, so callers check the flag
        // before going on.
        if (cancel.load(std::memory_order_relaxed))
            return;
    }
    if (!(ch & kAlpha))
        return;
    DataChannel* d = dst.channel(ChannelIds::Alpha);
    if (!d || !usable(d->type()) || !usable(aa->type()) || !usable(ba->type()))
        return;
    ForBands(area, [&](const RectRegion& band) {
        const BaseDataProcessing::ptr_t k = createIpol3Processing(d->type(), aa->type(), ba->type(), weight->type());
        if (!k)
            return;
        k->setOpacity(f);
        ProcessingTarget t;
        t.channel = d;
        t.area = band;
        runProcessing4(*k, t, {aa, IPoint(0, 0)}, {ba, IPoint(0, 0)}, {weight, IPoint(0, 0)});
    });
}

// Draws the node over target in steps whose order decides what covers what. Cancellation is
// checked between them, and the node's dirty record is updated only after the content is in place,
// so an interrupted run is redone.
void cBaseNodeSG::Composite(NodeLevel& context, const ChannelRegions& requested, IRect& bounds,
                            const CancelFlag& cancel, AuxStore& aux, DataChannel* coverage)
{
    const int li = context.index();
    if (li < 0 || li >= levels.count())
        return;
    auto cancelled = [&] { return cancel.load(std::memory_order_relaxed) != 0; };
    const bool passThrough = !combiner || combiner->GetMode() == 1;
    NodeLevel& L = levels[li];
    ChannelRegions r = L.dirty();
    r.intersect(requested);
    PixelPlane& target = context.plane();
    // For a pass-through node the shape is what its children covered; the plane's own transparency
    // includes the backdrop as well.
    const DataChannel& nodeAlpha =
        passThrough && coverage ? *coverage : AlphaOrOpaque(L.plane(), aux);
    EffectUse S;
    HasActiveEffects(&S);

    // These effects enter target before the backdrop is copied, so they stay visible through a
    // node with low fill opacity.
    if (S.behind && S.notKnockedOut) {
        const PixelPlane none;
        ApplyEffects(0, 1, li, target, requested, bounds, cancel, aux, none, nodeAlpha, coverage);
        if (cancelled())
            return;
    }
    const PixelPlane backdrop(target);
    // Knocked-out effects come after the copy. The content in work is built on that copy, so they
    // vanish under the node: where nodeAlpha is full, work replaces target entirely.
    if (S.behind) {
        ApplyEffects(0, 2, li, target, requested, bounds, cancel, aux, backdrop, nodeAlpha, coverage);
        if (cancelled())
            return;
    }
    if (S.strokeBelow) {
        ApplyEffects(1, 4, li, target, requested, bounds, cancel, aux, backdrop, nodeAlpha, nullptr);
        if (cancelled())
            return;
    }
    std::optional<PixelPlane> work;
    if (S.behind || S.onLayer)
        work.emplace(L.plane());
    if (combiner) {
        const RectRegion u = clippedCopy(requested.unitedRegion(), bounds);
        const uint32_t ch = channels & requested.mask();
        if (!u.isEmpty() && ch) {
            // Fill opacity acts on the content alone. At 0, work becomes the bare backdrop over u
            // and still receives the on-layer effects.
            const float f = combiner->GetFillOpacity();
            if (!work) {
                CombineInBands(*combiner, target, u, ch, L.plane(), nodeAlpha, aux, f, false);
            } else if (f != 0.0f) {
                // Made opaque here because the node's transparency is applied once, by the
                // interpolation with nodeAlpha further down.
                if (DataChannel* wa = work->channelRW(ChannelIds::Alpha))
                    wa->fillRectMax(u.boundingRect());
                // The children of a pass-through group are already blended with the backdrop, so
                // applying a mode again would blend them twice.
                const CombineFunction fn =
                    passThrough ? LayerCombiner::GetCombineFunction(ModeNormal) : combiner->GetFunction();
                const DataChannel& ba = AlphaOrOpaque(backdrop, aux);
                CombineFunctionInBands(fn, *work, u, ch, backdrop, ba, *work, AlphaOrOpaque(*work, aux), f);
            } else {
                work->copyChannelsRegion(backdrop, ch, u, IPoint(0, 0));
            }
            // Left out for pass-through, where nodeAlpha is coverage itself and would be added to
            // itself.
            if (coverage && !passThrough)
                AccumulateCoverage(*coverage, nodeAlpha, f, u);
            if (cancelled())
                return;
        }
    }
    if (work) {
        // Drawn into work, effects are cut to the node's shape by the interpolation below. For a
        // stroke at position 1 this gives the inner part; pass 4 has already put the outer part
        // into target.
        if (S.onLayer) {
            ApplyEffects(1, 3, li, *work, requested, bounds, cancel, aux, backdrop, nodeAlpha, nullptr);
            if (cancelled())
                return;
        }
        if (S.strokeAbove) {
            ApplyEffects(1, 5, li, *work, requested, bounds, cancel, aux, backdrop, nodeAlpha, nullptr);
            if (cancelled())
                return;
        }
        const RectRegion u = clippedCopy(requested.unitedRegion(), bounds);
        const uint32_t ch = channels & requested.mask();
        if (!u.isEmpty() && ch)
            InterpolatePlanes(target, target, *work, &nodeAlpha, 1.0f, u, ch, cancel);
        if (cancelled())
            return;
    }
    // The margin is taken out of r so that it stays dirty and is produced again next time.
    if (!effectMargin.isEmpty()) {
        r.subtractRegion(r.mask(), effectMargin);
        effectMargin.clear();
    }
    L.dirty().subtract(r);
    // Drawn last and straight into target, so these effects lie over the finished content and are
    // not limited to the node's shape as work is.
    if (S.emboss)
        ApplyEffects(2, 3, li, target, requested, bounds, cancel, aux, backdrop, nodeAlpha, coverage);
}

// The pass selects within the group: 1 takes effects that are not knocked out, 2 those that are, 3
// all but strokes, 4 strokes beneath the content, 5 strokes above it. Each chosen effect is
// refreshed in its own level cache, then composited into target through up to two combiners.
void cBaseNodeSG::ApplyEffects(int group, int pass, int level, PixelPlane& target, const ChannelRegions& requested,
                               IRect& bounds, const CancelFlag& cancel, AuxStore& aux, const PixelPlane& backdrop,
                               const DataChannel& nodeAlpha, DataChannel* coverage)
{
    if (effectsHidden || group < 0 || group > 2 || effects[group].empty())
        return;
    // Halves with each level: level 3 gives 0.125.
    const float s = std::ldexp(1.0f, -level);
    const RectRegion U = requested.unitedRegion();
    for (const cEffectNodeSG::ptr_t& node : effects[group]) {
        if (!node || node->disabled || !node->effect)
            continue;
        const LayerEffect& fx = *node->effect;
        const bool stroke = fx.GetEffectType() == LayerEffect::TypeColorStroke;
        if (!stroke && std::max(opacityOf(node->firstCombiner), opacityOf(node->secondCombiner)) == 0.0f)
            continue;
        const int position = fx.GetPosition();
        bool keep = true;
        switch (pass) {
        case 1: keep = !fx.IsKnockedOut(); break;
        case 2: keep = fx.IsKnockedOut(); break;
        case 3: keep = !stroke; break;
        case 4: keep = stroke && (position == 1 || position == 2); break;
        case 5: keep = stroke && (position == 0 || position == 1); break;
        default: break;
        }
        if (!keep)
            continue;
        if (cancel.load(std::memory_order_relaxed))
            return;
        if (level >= node->levels.count())
            continue;
        NodeLevel& M = node->levels[level];
        ChannelRegions a = M.dirty();
        // An empty request leaves the whole dirty area in place, so the effect is still rendered,
        // but nothing is drawn because ch below is then 0.
        if (requested.mask())
            a.intersect(requested);
        fx.Apply(a, nodeAlpha, s, M.plane(), bounds, cancel, aux.Buffers());
        if (cancel.load(std::memory_order_relaxed))
            return;
        if (a.mask()) {
            a.subtractRegion(a.mask(), effectMargin);
            M.dirty().subtract(a);
        }
        auto channelsFor = [&](bool& keepAlpha) {
            uint32_t ch = channels & requested.mask();
            // These effects recolour what is there and keep its transparency, so they add nothing
            // to coverage either.
            if ((group == 1 && !stroke) || (group == 2 && position == 0))
                ch &= ~kAlpha;
            keepAlpha = ch & kAlpha;
            return ch;
        };
        const LayerCombiner* c1 = node->firstCombiner.get();
        if (c1 && (stroke || c1->GetOpacity() > 0.0f)) {
            bool keepAlpha = false;
            const uint32_t ch = channelsFor(keepAlpha);
            if (!bounds.isEmpty() && ch) {
                const DataChannel* effectAlpha = M.plane().channel(ChannelIds::Alpha);
                if (stroke) {
                    // A stroke is combined with the backdrop, not with target, and the result then
                    // replaces target by the stroke's own transparency. A half-opaque stroke
                    // therefore shows the backdrop through it, not the layer's content.
                    PixelPlane W(backdrop);
                    const DataChannel& full = aux.Const(M.plane().size(), M.plane().commonType() ? M.plane().commonType()
                                                                                                  : ChannelType(ChannelU8));
                    CombineInBands(*c1, W, U, ch, M.plane(), full, aux, 1.0f, true);
                    if (!U.isEmpty()) {
                        DataChannel own;
                        const DataChannel* Q = effectAlpha;
                        if (!Q) {
                            DataChannel q(W.size(), ChannelU8);
                            q.fillRectMax(q.rect());
                            own.swap(q);
                            Q = &own;
                        }
                        InterpolatePlanes(target, target, W, Q, 1.0f, U, ch, cancel);
                    }
                } else if (effectAlpha) {
                    CombineInBands(*c1, target, U, ch, M.plane(), *effectAlpha, aux, 1.0f, true);
                }
                if (coverage && keepAlpha && effectAlpha)
                    AccumulateCoverage(*coverage, *effectAlpha, c1->GetOpacity(), U);
            }
            if (cancel.load(std::memory_order_relaxed))
                return;
        }
        const LayerCombiner* c2 = node->secondCombiner.get();
        if (c2 && c2->GetOpacity() > 0.0f) {
            bool keepAlpha = false;
            const uint32_t ch = channelsFor(keepAlpha);
            if (!bounds.isEmpty() && ch) {
                // The second output (channels 18 and up, transparency 16) takes the first's place.
                PixelPlane W2(M.plane());
                const unsigned colours = modelIds(W2.channelMask(ChannelMasks::Color));
                int k = 0;
                // k advances for channels that are not requested too, so the third colour is still
                // paired with User0 + 2 when an earlier one is left out.
                for (ChannelIdIterator it(colours); !it.atEnd(); ++it, ++k)
                    if ((ch & channelBit(*it)) && W2.hasChannel(ChannelIds::User0 + k))
                        W2.swapChannels(*it, W2, ChannelIds::User0 + k);
                if (W2.hasChannel(ChannelIds::Extra))
                    W2.swapChannels(ChannelIds::Alpha, W2, ChannelIds::Extra);
                if (const DataChannel* a2 = W2.channel(ChannelIds::Alpha)) {
                    CombineInBands(*c2, target, U, ch, W2, *a2, aux, 1.0f, true);
                    if (coverage && keepAlpha)
                        AccumulateCoverage(*coverage, *a2, c2->GetOpacity(), U);
                }
            }
            if (cancel.load(std::memory_order_relaxed))
                return;
        }
    }
}

} // namespace Orvex::Document::Detail
