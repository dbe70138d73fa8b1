/*
 * Holds the state a node keeps between evaluations and turns edits into areas to redraw. Edits
 * gather in two places: areas in `pending`, and settings as channel bits in the three change
 * words. CollectChanges brings them to the cached levels: it takes the areas already in `changed`,
 * adds what the change words say, marks the levels of the node and its active effects dirty, and
 * merges into `affected` what the composite has to redraw. Without levels, Level0Rect is empty and
 * ChannelMask is 0, so there is nothing to mark.
 */
#include "document/scenegraph/RenderNode.h"

#include "document/data/DocumentData.h"
#include "document/scenegraph/detail/NodeKernels.h"
#include "storage/ChannelId.h"

#include <cmath>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {
constexpr uint32_t kAlpha = 0x2000u, kMask = 0x4000u, kExtra16 = 0x10000u, kVMask = 0x20000u;

// Regions of the masks count as changes of the transparency they produce.
void foldMasksIntoAlpha(ChannelRegions& c)
{
    // The mask's own region stays in `c`; its area is added to the transparency on top of that.
    for (ChannelId id : {ChannelIds::Mask, ChannelIds::VMask})
        if ((c.mask() & channelBit(id)) && !c.extraRegion(id).isEmpty())
            c.addRegion(kAlpha, c.extraRegion(id));
}

// Clears the transparency of an effect's cached levels over a changed area, level by level,
// except where the level is already invalid.
void clearEffectAlpha(cEffectNodeSG& e, const RectRegion& changedAlpha)
{
    RectRegion L = changedAlpha;
    for (int k = 0; k < e.levels.count() && !L.isEmpty(); ++k) {
        NodeLevel& level = e.levels[k];
        const ChannelType t = level.plane().channelType(ChannelIds::Alpha);
        if (t != 0) {
            RectRegion fill = L;
            // Pixels already marked invalid will be drawn again anyway, so filling them here would
            // be wasted work.
            fill.subtract(level.dirty().extraRegion(ChannelIds::Alpha));
            const PixelFormat f(kAlpha, t);
            level.plane().fillRegion(fill, nullptr, f);
        }
        RectRegion next;
        for (const IRect& r : L) {
            // Left and top round down, right and bottom round up, so a pixel of the next level is
            // included even when only part of it changed: (3, 0, 5, 1) becomes (1, 0, 3, 1).
            const IRect s(r.left / 2, r.top / 2, (r.right + 1) / 2, (r.bottom + 1) / 2);
            if (!s.isEmpty())
                next.add(s);
        }
        std::swap(L, next);
    }
}
} // namespace

void cEffectNodeSG::SwapState(cEffectNodeSG& other)
{
    std::swap(index, other.index);
    levels.swap(other.levels);
    std::swap(disabled, other.disabled);
    std::swap(effect, other.effect);
    std::swap(firstCombiner, other.firstCombiner);
    std::swap(secondCombiner, other.secondCombiner);
}

cBaseNodeSG::~cBaseNodeSG() = default;

IRect cBaseNodeSG::AtLevel(const IRect& r, int level)
{
    return LevelSet::scaledToLevel(r, level);
}

IRect cBaseNodeSG::Level0Rect() const
{
    return levels.empty() ? IRect() : levels[0].rect();
}

cBaseNodeSG* cBaseNodeSG::FindNode(uint32_t id)
{
    return layerId == id && currentLayer ? this : nullptr;
}

// There is no case for -4 here, so on a plain node it lands in contentChanged, just like an
// effect's index.
void cBaseNodeSG::SetChanged(uint32_t ch, int target)
{
    if (target == -2)
        blendChanged |= ch;
    else if (target == -3)
        dissolveChanged |= ch;
    else
        contentChanged |= ch;
}

bool cBaseNodeSG::AddDirtyRegion(uint32_t ch, const RectRegion& region)
{
    return pending.addRegion(ch, region);
}

void cBaseNodeSG::AddDirtyRect(uint32_t ch, const IRect& rect)
{
    pending.add(ch, rect);
}

void cBaseNodeSG::CommitLayer()
{
    if (previousLayer != currentLayer)
        previousLayer = currentLayer;
}

void cBaseNodeSG::Rebind(const DocumentData& document)
{
    // The old layer has to be saved before currentLayer is replaced, or the version to compare
    // with would be lost.
    previousLayer = currentLayer;
    currentLayer = document.FindLayer(layerId).get();
}

// Grows `area` by what the active effects need around contentRect and leaves the added frame in
// effectMargin. On the early return both keep their values.
void cBaseNodeSG::ExpandByEffects(int level, const IRect& contentRect, IRect& area)
{
    if (!displayed || effectsHidden || level < 0 || level >= levels.count() || levels[level].dirty().mask() == 0)
        return;
    // The scale is 2 to the power of -level, so level 3 gives 0.125.
    const float s = std::ldexp(1.0f, -level);
    IRect result = area;
    for (const auto& list : effects)
        for (const cEffectNodeSG::ptr_t& e : list) {
            if (!e || e->disabled || !e->effect)
                continue;
            const IRect r = e->effect->GetSourceRect(contentRect, s);
            if (r.isEmpty())
                continue;
            result = result.isEmpty() ? r : result.united(r);
        }
    // Effects may reach past the document, and the level has no pixels there.
    if (!result.isEmpty())
        result.intersect(levels[level].rect());
    // If `area` was (100, 100, 200, 200) and the result is (90, 90, 210, 210), the margin is the
    // frame 10 pixels wide between them. It must be computed before `area` is overwritten.
    effectMargin = RectRegion(result);
    effectMargin.subtract(area);
    area = result;
}

// Exchanges cached pixels, areas and change words, but not the identity (kind, ids, layer
// pointers). Combiner and effect lists are left to ExchangeBlend, and the channel set and mask
// flags to ReadLayerSettings.
void cBaseNodeSG::SwapState(cBaseNodeSG& o)
{
    levels.swap(o.levels);
    std::swap(effectMargin, o.effectMargin);
    pending.swap(o.pending);
    std::swap(contentChanged, o.contentChanged);
    std::swap(blendChanged, o.blendChanged);
    std::swap(dissolveChanged, o.dissolveChanged);
    std::swap(displayed, o.displayed);
    std::swap(effectsHidden, o.effectsHidden);
    maskPyramid.swap(o.maskPyramid);
    std::swap(maskRect, o.maskRect);
    vectorMaskPyramid.swap(o.vectorMaskPyramid);
    std::swap(vectorMaskRect, o.vectorMaskRect);
    sourcePyramid.swap(o.sourcePyramid);
    std::swap(sourceRect, o.sourceRect);
}

bool cBaseNodeSG::IsLevelValid(int, const ChannelRegions&) const
{
    // A plain node offers no cached composite to start from, so DoWork then begins at the bottom
    // of the list.
    return false;
}

void cBaseNodeSG::Initialise(const PixelFormat& format, const ISize& size, const ProfilePtr& profile)
{
    if (previousLayer != currentLayer)
        previousLayer = currentLayer;
    LevelSet fresh(format, size, profile, MinimumSide);
    levels.swap(fresh);
    // ChannelMask and Level0Rect read level 0, so the new levels must be in place by now. The mask
    // bits come from the layer, because they are wanted whatever channels the level's plane has.
    uint32_t c = ChannelMask();
    if (const Layer* l = layer()) {
        if (l->GetMask())
            c |= kMask;
        if (l->GetVectorMask())
            c |= kVMask;
    }
    pending.clear();
    pending.set(c, Level0Rect());
    // Everything is pending now, so single changes noted earlier add nothing.
    contentChanged = blendChanged = dissolveChanged = 0;
}

void cBaseNodeSG::MarkAllPending()
{
    const IRect r = Level0Rect();
    // ChannelMask need not contain the mask and extra channels, so clearing would lose their
    // pending areas; in that case the full rectangle is added to what is there.
    if (pending.mask() & (kMask | kExtra16 | kVMask)) {
        pending.add(ChannelMask(), r);
    } else {
        pending.clear();
        pending.set(ChannelMask(), r);
    }
}

uint32_t cBaseNodeSG::ChannelMask() const
{
    if (levels.empty())
        return 0;
    const PixelPlane& p = levels[0].plane();
    uint32_t m = p.channelMask(ChannelMasks::RegionIds);
    if (p.hasChannel(ChannelIds::Extra))
        m &= ~kExtra16;
    return m;
}

bool cBaseNodeSG::IsDisplayed() const
{
    const Layer* l = layer();
    if (!l || !l->IsVisible())
        return false;
    const LayerCombiner* c = l->GetCombiner().get();
    // A visible layer at opacity 0 counts as not displayed, and a layer without a combiner as
    // opaque.
    return !c || c->GetOpacity() != 0.0f;
}

void cBaseNodeSG::ExchangeBlend(cBaseNodeSG& a, cBaseNodeSG& b, bool withEffects)
{
    std::swap(a.combiner, b.combiner);
    if (withEffects)
        for (int g = 0; g < 3; ++g)
            a.effects[g].swap(b.effects[g]);
}

void cBaseNodeSG::ReadLayerSettings()
{
    const Layer* l = layer();
    // Without a living layer the settings read last stay in force.
    if (!l)
        return;
    combiner = l->GetCombiner();
    const LayerCombinerFilter* f = l->GetCombinerFilter().get();
    // A default filter is stored as null, so a set blendIf means there is something to apply.
    blendIf = f && !f->IsDefault() ? l->GetCombinerFilter() : LayerCombinerFilter::ptr_t();
    channels = l->GetChannels();
    // Both flags must be read before the mask bits are removed from `channels` below.
    hasMask = channels & kMask;
    hasVectorMask = channels & kVMask;
    channels &= ~(kMask | kVMask);
}

IRect cBaseNodeSG::MaskAt(int level) const
{
    return hasMask && !maskRect.isEmpty() ? AtLevel(maskRect, level) : IRect();
}

IRect cBaseNodeSG::VectorMaskAt(int level) const
{
    return hasVectorMask && !vectorMaskRect.isEmpty() ? AtLevel(vectorMaskRect, level) : IRect();
}

// Each mask level is validated over `area` before its channel is read. A mask whose pyramid does
// not reach `level` is treated as absent. With no mask at all, `out` is not written.
bool cBaseNodeSG::ApplyMasks(int level, DataChannel& out, const DataChannel& source, const RectRegion& area)
{
    const DataChannel* m = nullptr;
    const DataChannel* v = nullptr;
    if (!MaskAt(level).isEmpty() && level < maskPyramid.levelCount())
        m = maskPyramid.level(level).validate(area, kMask)->channel(ChannelIds::Mask);
    if (!VectorMaskAt(level).isEmpty() && level < vectorMaskPyramid.levelCount())
        v = vectorMaskPyramid.level(level).validate(area, kVMask)->channel(ChannelIds::VMask);
    if (m && v)
        return MultiplyChannels(out, source, *m, v, area);
    if (m || v)
        return MultiplyChannels(out, source, m ? *m : *v, nullptr, area);
    return false;
}

// Works in a fixed order: a switch of visibility, then the effects' settings, then the change
// words, and last the dirty marks. A node that is not displayed returns 0 before its effects are
// looked at again.
int cBaseNodeSG::CollectChanges(ChannelRegions& affected, ChannelRegions& changed, bool displayedArg, bool)
{
    effectMargin.clear();
    const IRect bounds0 = Level0Rect();
    const bool v = displayedArg && IsDisplayed();
    if (v != displayed) {
        const bool wasDisplayed = displayed;
        displayed = v;
        // Taken before sourceRect is added, so that simply hiding a node does not count as a pixel
        // change and its cached levels stay valid.
        const bool hadChannels = changed.mask() != 0;
        if (!sourceRect.isEmpty())
            changed.add(kAlpha, sourceRect);
        if (!effectsHidden)
            for (const auto& list : effects)
                for (const cEffectNodeSG::ptr_t& e : list)
                    if (e && !e->disabled && e->effect) {
                        // Each effect extends its own copy, so one effect's reach does not feed
                        // the next. The effects have not been refreshed by this call yet, so on
                        // hiding these are the ones whose area is uncovered.
                        ChannelRegions copy = changed;
                        e->effect->AddAffectedRegion(bounds0, channels, copy);
                        affected.merge(copy);
                    }
        affected.merge(changed);
        // The function returns just below for a node that is now hidden, so real changes must be
        // marked in its levels here.
        if (wasDisplayed && hadChannels) {
            foldMasksIntoAlpha(changed);
            levels.addDirty(changed);
        }
    }
    if (!displayed)
        return 0;
    if (dissolveChanged) {
        changed.add(dissolveChanged, sourceRect);
        dissolveChanged = 0;
    }
    const Layer* l = layer();
    bool toggled = false, active = false;
    if (l && ((l->GetFlags() & Layer::FlagEffectsOff) != 0) != effectsHidden) {
        effectsHidden = !effectsHidden;
        toggled = true;
    }
    if (!effectsHidden && l) {
        const std::vector<LayerEffect::ptr_t>& layerEffects = l->GetEffects();
        for (const auto& list : effects)
            for (const cEffectNodeSG::ptr_t& e : list) {
                if (!e)
                    continue;
                // An index outside the layer's effect list gives null, which is handled like a
                // disabled effect.
                const LayerEffect* le =
                    e->index >= 0 && e->index < int(layerEffects.size()) ? layerEffects[size_t(e->index)].get() : nullptr;
                const bool dis = !le || le->IsDisabled();
                if (dis != e->disabled) {
                    e->disabled = dis;
                    toggled = true;
                }
                if (!dis) {
                    e->effect = layerEffects[size_t(e->index)];
                    e->firstCombiner = le->GetCombiner();
                    e->secondCombiner = le->GetSecondCombiner();
                    active = true;
                } else if (e->effect) {
                    // The dirty area can be dropped because enabling the effect again sets
                    // `toggled`, which marks all of level 0 as changed for it.
                    e->levels.clearDirty();
                    e->effect = nullptr;
                    e->firstCombiner = nullptr;
                    e->secondCombiner = nullptr;
                }
            }
    }
    if (blendChanged) {
        // A blend change redraws the composite but leaves the node's own levels valid, unlike
        // dissolveChanged, which goes into `changed`. With active effects it is widened to a full
        // content change.
        affected.add(blendChanged, sourceRect);
        blendChanged = 0;
        if (active)
            toggled = true;
    }
    if (toggled)
        contentChanged = ChannelMask();
    bool alphaChanged = false;
    if (contentChanged) {
        changed.add(contentChanged, bounds0);
        alphaChanged = contentChanged & kAlpha;
        contentChanged = 0;
    }
    int count = 0;
    if (!effectsHidden)
        for (const auto& list : effects)
            for (const cEffectNodeSG::ptr_t& e : list) {
                if (!e || e->disabled || !e->effect)
                    continue;
                ++count;
                if (changed.mask() == 0)
                    continue;
                ChannelRegions w = changed;
                // Has to run before addDirty: clearEffectAlpha skips invalid areas, and after the
                // marking the whole changed area would be one.
                if (alphaChanged)
                    clearEffectAlpha(*e, changed.extraRegion(ChannelIds::Alpha));
                e->levels.addDirty(w);
                // The effect's levels got the change as it is; `affected` gets it extended by the
                // effect's reach.
                e->effect->AddAffectedRegion(bounds0, channels, w);
                affected.merge(w);
            }
    foldMasksIntoAlpha(changed);
    levels.addDirty(changed);
    affected.merge(changed);
    return count;
}

} // namespace Orvex::Document::Detail
