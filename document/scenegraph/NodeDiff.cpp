// What differs between two versions of a node's layer (copy-on-write documents make a new object
// for every edited layer), recorded as pending areas and change words; and the upkeep of the
// effect lists across rebuilds, so that unchanged effects keep their caches.

#include "document/layers/DocPath.h"
#include "document/scenegraph/RenderNode.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

// Bits 14 and 17 of a channel word. Mask changes go into pending under these two, beside the bits
// of the pixel channels.
constexpr uint32_t kMask = 0x4000u, kVMask = 0x20000u;

// Floor, not a plain cast, keeps negative origins on the right pixel: -2.5 gives -3, where int()
// alone would give -2. GetData() is not tested here, so callers check it first.
IPoint rasterOrigin(const DocPath& p)
{
    return IPoint(int(std::floor(p.GetData()->originX)), int(std::floor(p.GetData()->originY)));
}

// The tiles where two channels differ, moved and clipped; empty when none.
RectRegion tileDifference(const DataChannel& a, const DataChannel& b, const IPoint& move, const IRect& clip)
{
    // diffTiles reports in the channel's own coordinates, while clip is in those of the node. Each
    // rectangle is therefore moved first and clipped after, and ones that fall wholly outside are
    // dropped.
    RectRegion d;
    a.diffTiles(b, d);
    if (d.isEmpty())
        return d;
    RectRegion moved;
    for (const IRect& r : d) {
        const IRect m = r.translated(move.x, move.y).intersected(clip);
        if (!m.isEmpty())
            moved.add(m);
    }
    return moved;
}

// A default filter counts as no filter, so a layer with one and a layer without any compare as
// equal in DiffLayer.
const LayerCombinerFilter* effectiveFilter(const Layer& l)
{
    const LayerCombinerFilter* f = l.GetCombinerFilter().get();
    return f && !f->IsDefault() ? f : nullptr;
}

} // namespace

// Picks the older layer to compare with. A node compared with itself uses its own previousLayer.
// Another node normally offers its currentLayer, but if that is the very object this node holds,
// the comparison would find nothing, so its previousLayer is taken when it is a different one. The
// result can be null when P is this node and has no previousLayer.
Layer* cBaseNodeSG::ComparedLayer(const cBaseNodeSG* P) const
{
    if (P == this)
        return previousLayer.data();
    Layer* L0 = P->currentLayer.data();
    if (L0 == layer() && P->previousLayer && P->previousLayer.data() != L0)
        return P->previousLayer.data();
    return L0;
}

// Compares everything but pixel contents. 255 means no difference was found, 1 that pending
// already holds what is needed, -1 that a moved layer without masks has nothing to compare with,
// and 0 that DiffPixels has to go on to the channels. So 0 does not mean unchanged: pending or the
// change words may already be set.
int cBaseNodeSG::DiffLayer(cBaseNodeSG* P, bool moved)
{
    Layer* L1 = layer();
    const IRect bounds = Level0Rect();
    // Without a complete history nothing can be compared, so the whole node becomes pending. Past
    // this test ComparedLayer(P) cannot be null, which the dereferences of L0 here and in
    // DiffPixels rely on.
    if (!P || !P->previousLayer || !P->currentLayer || !L1) {
        if (moved && L1 && !L1->GetMask() && !L1->GetVectorMask())
            return -1;
        uint32_t c = ChannelMask();
        if (L1 && L1->GetMask())
            c |= kMask;
        if (L1 && L1->GetVectorMask())
            c |= kVMask;
        // Clearing first drops areas recorded earlier; the full bounds replace them.
        pending.clear();
        pending.set(c, bounds);
        return 1;
    }
    Layer* L0 = ComparedLayer(P);
    // An edited layer is a new object, so the same pointer means that there was no edit.
    if (L1 == L0)
        return 255;

    bool recorded = false;
    // Layer mask.
    {
        const DataChannel* M1 = L1->GetMask().get();
        const DataChannel* M0 = L0->GetMask().get();
        const IPoint o1 = L1->GetMaskPixelOffset(), o0 = L0->GetMaskPixelOffset();
        if (M1 == M0) {
            // The same mask at another offset: both the place it left and the place it now covers
            // are affected. Bounds (0,0,10,10) going from offset (0,0) to (30,0) give (0,0,40,10),
            // the gap included.
            if (M1 && o1 != o0) {
                const IRect r = L0->GetMaskBounds().translated(o0.x, o0.y).united(L1->GetMaskBounds().translated(o1.x, o1.y));
                if (!r.isEmpty()) {
                    pending.add(kMask, r);
                    recorded = true;
                }
            }
        } else if (!M1 || !M0 || M1->size() != M0->size() || o1 != o0) {
            // A mask added, removed, resized or replaced at another offset has no tiles that
            // correspond one to one, so the full bounds are recorded.
            pending.add(kMask, bounds);
            recorded = true;
        } else {
            // Size and offset agree here, so one move by o1 serves both masks and only the tiles
            // that differ become pending.
            const RectRegion D = tileDifference(*M1, *M0, o1, bounds);
            if (!D.isEmpty()) {
                pending.addRegion(kMask, D);
                recorded = true;
            }
        }
    }
    // Vector mask.
    {
        DocPath* V1 = L1->GetVectorMask().get();
        DocPath* V0 = L0->GetVectorMask().get();
        if (V1 != V0) {
            // This test must precede the rasterOrigin calls, which read GetData() unchecked.
            if (!V1 || !V0 || !V1->GetData() || !V0->GetData()) {
                pending.add(kVMask, bounds);
                recorded = true;
            } else {
                const DataChannel& R1 = V1->GetData()->raster;
                const DataChannel& R0 = V0->GetData()->raster;
                const IPoint r1 = rasterOrigin(*V1), r0 = rasterOrigin(*V0);
                if (r1 == r0 && R1.size() == R0.size()) {
                    const RectRegion D = tileDifference(R1, R0, r1, bounds);
                    if (!D.isEmpty()) {
                        pending.addRegion(kVMask, D);
                        recorded = true;
                    }
                } else if (r1 == r0) {
                    // Same origin but another raster size: the tiles cannot be paired, so the full
                    // bounds are taken.
                    pending.add(kVMask, bounds);
                    recorded = true;
                } else {
                    const IRect r = V1->GetBounds().translated(r1.x, r1.y).united(L0->GetBounds().translated(r0.x, r0.y));
                    if (!r.isEmpty()) {
                        pending.add(kVMask, r);
                        recorded = true;
                    }
                }
            }
        }
    }
    // For a moved layer only the masks count; offset, blending and effects are not compared, and 0
    // is never returned.
    if (moved)
        return recorded ? 1 : 255;

    if (L1->GetPixelOffset() != L0->GetPixelOffset()) {
        MarkAllPending();
        return 0;
    }
    const LayerCombiner* B1 = L1->GetCombiner().get();
    const LayerCombiner* B0 = L0->GetCombiner().get();
    // Combiners match when they are the same object, both missing, or equal by value. Only then
    // are filters and channel sets looked at, as a differing combiner reports all channels anyway.
    if (B1 == B0 || (B1 && B0 && B1->Equals(*B0))) {
        const LayerCombinerFilter* F1 = effectiveFilter(*L1);
        const LayerCombinerFilter* F0 = effectiveFilter(*L0);
        if (F1 == F0 || (F1 && F0 && *F1 == *F0)) {
            // The XOR leaves the channels that just one of the layers has. If a mask bit is among
            // them the whole word goes to dissolveChanged: 0x4001 is stored there complete, and
            // blendChanged gets nothing.
            const uint32_t x = L1->GetChannels() ^ L0->GetChannels();
            if (x) {
                if (x & (kMask | kVMask))
                    dissolveChanged |= x;
                else
                    blendChanged |= x;
            }
        } else {
            SetChanged(ChannelMask(), -3);
        }
    } else {
        // The first matching test decides the code. Going from mode 1 to 3 gives -4, from 3 to
        // another mode except 1 gives -3, and other changes, or a combiner on one side only, keep
        // -2.
        int c = -2;
        if (B1 && B0) {
            if ((B1->GetMode() == 1) != (B0->GetMode() == 1))
                c = -4;
            else if ((B1->GetMode() == 3) != (B0->GetMode() == 3))
                c = -3;
        }
        SetChanged(ChannelMask(), c);
    }
    const auto& e1 = L1->GetEffects();
    const auto& e0 = L0->GetEffects();
    // The size test comes first and also guards the loop: it runs only with equal sizes, so e0[i]
    // stays in range. Effects are compared by position, and a shared object passes without a value
    // comparison.
    bool effectsDiffer = e1.size() != e0.size() ||
                         ((L1->GetFlags() ^ L0->GetFlags()) & Layer::FlagEffectsOff) != 0;
    for (size_t i = 0; !effectsDiffer && i < e1.size(); ++i) {
        const LayerEffect* a = e1[i].get();
        const LayerEffect* b = e0[i].get();
        if (a != b && (!a || !b || a->IsDisabled() != b->IsDisabled() || !a->IsEqual(*b)))
            effectsDiffer = true;
    }
    if (effectsDiffer)
        contentChanged = ChannelMask();
    return 0;
}

// Adds the differing pixel areas to what DiffLayer recorded, and runs only when that returned 0.
// Pending areas are kept per channel, so a change in one channel leaves the others alone.
int cBaseNodeSG::DiffPixels(cBaseNodeSG* P)
{
    const int r = DiffLayer(P, false);
    if (r != 0)
        return r;
    const Layer* L1 = layer();
    const Layer* L0 = ComparedLayer(P);
    // Layers sharing their pixels need none rendered to compare.
    if (&L1->StoredPixelPlane() == &L0->StoredPixelPlane())
        return 0;
    const PixelPlane& X1 = L1->GetPixelPlane();
    const PixelPlane& X0 = L0->GetPixelPlane();
    if (&X1 == &X0)
        return 0;
    // Planes of different size have no matching tiles, so everything is marked.
    if (X1.size() != X0.size()) {
        MarkAllPending();
        return 0;
    }
    const IPoint offset = L1->GetPixelOffset();
    const IRect bounds = Level0Rect();
    for (ChannelIdIterator it(X1.channelMask(ChannelMasks::AllIds)); !it.atEnd(); ++it) {
        const ChannelId id = *it;
        if (id > ChannelIds::VMask)
            break;
        const DataChannel* c1 = X1.channel(id);
        const DataChannel* c0 = X0.channel(id);
        // Versions share the channels that were not edited; the same object needs no tile scan.
        if (c1 == c0)
            continue;
        RectRegion D;
        // A channel that is new, or has another size or type, counts as changed over the whole
        // plane, within the node's bounds.
        if (!c0 || c0->size() != c1->size() || c0->type() != c1->type()) {
            const IRect all = X1.rect().translated(offset.x, offset.y).intersected(bounds);
            if (!all.isEmpty())
                D.add(all);
        } else {
            D = tileDifference(*c1, *c0, offset, bounds);
        }
        if (!D.isEmpty())
            pending.addRegion(channelBit(id), D);
    }
    return 0;
}

// Builds new nodes for the effects of kind g, without any cached state. Each index is the position
// in the layer's full effect list, not in this list; RefreshEffects uses it to find the effect
// again.
void cBaseNodeSG::CollectEffects(const Layer& layer, int g, std::vector<cEffectNodeSG::ptr_t>& list)
{
    const int n = layer.GetEffectCount(g);
    if (n <= 0) {
        list.clear();
        return;
    }
    // The count is only an upper limit for the loop; the second resize cuts off entries that were
    // not filled.
    list.resize(size_t(n));
    size_t pos = 0;
    const auto& effects = layer.GetEffects();
    for (size_t i = 0; i < effects.size() && pos < list.size(); ++i) {
        const LayerEffect* e = effects[i].get();
        if (!e || e->GetEffectKind() != g)
            continue;
        cEffectNodeSG::ptr_t node(new cEffectNodeSG());
        node->type = e->GetEffectType();
        node->index = int(i);
        node->disabled = e->IsDisabled();
        list[pos++] = node;
    }
    list.resize(pos);
    // Stable, so effects of equal rank keep the order they have in the layer.
    std::stable_sort(list.begin(), list.end(), [](const cEffectNodeSG::ptr_t& a, const cEffectNodeSG::ptr_t& b) {
        return effectTypeOrder(a->type) < effectTypeOrder(b->type);
    });
}

// Returns 0 when the lists of kind g do not match pair by pair. Otherwise bits are combined: 1 for
// a shared object, 2 for an equal copy (or two empty lists), 4 for an equal one whose disabled
// state differs. One pair of each sort gives 7.
int cBaseNodeSG::CompareEffects(const Layer* A, const Layer* B, int g)
{
    if (A == B)
        return 1;
    if (!A || !B || A->GetEffectCount(g) != B->GetEffectCount(g))
        return 0;
    if (A->GetEffectCount(g) == 0)
        return 2;
    std::vector<const LayerEffect*> a, b;
    for (const auto& e : A->GetEffects())
        if (e && e->GetEffectKind() == g)
            a.push_back(e.get());
    for (const auto& e : B->GetEffects())
        if (e && e->GetEffectKind() == g)
            b.push_back(e.get());
    if (a.size() != b.size())
        return 0;
    int result = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i]->GetEffectType() != b[i]->GetEffectType())
            return 0;
        if (a[i] == b[i]) {
            result |= 1;
        } else if (!a[i]->IsEqual(*b[i])) {
            return 0;
        } else {
            result |= a[i]->IsDisabled() == b[i]->IsDisabled() ? 2 : 4;
        }
    }
    return result;
}

// Carries effect nodes with their caches over from P, or from this node's own lists when P is this
// node. Nodes are swapped, not copied, so another node P gives up its state and must not count on
// its lists afterwards.
void cBaseNodeSG::RefreshEffects(const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                                 cBaseNodeSG* P)
{
    const Layer* L1 = layer();
    if (!L1)
        return;
    bool changed = false;
    auto freshLevels = [&](cEffectNodeSG& e) {
        // On -1 setting the profile is enough and the levels stay; on 1 they are replaced by a new
        // set, which counts as a change.
        const int d = e.levels.differs(format, size, profile);
        if (d == -1) {
            e.levels.setProfile(profile);
        } else if (d == 1) {
            LevelSet fresh(format, size, profile, MinimumSide);
            e.levels.swap(fresh);
            changed = true;
        }
    };
    if (!P) {
        for (int g = 0; g < 3; ++g) {
            std::vector<cEffectNodeSG::ptr_t> fresh;
            CollectEffects(*L1, g, fresh);
            for (const cEffectNodeSG::ptr_t& e : fresh)
                freshLevels(*e);
            if (!effects[g].empty())
                changed = true;
            effects[g].swap(fresh);
        }
    } else {
        const Layer* L0 = ComparedLayer(P);
        if (L1 == L0) {
            if (P != this)
                for (int g = 0; g < 3; ++g)
                    effects[g].swap(P->effects[g]);
            return;
        }
        const auto& list1 = L1->GetEffects();
        for (int g = 0; g < 3; ++g) {
            const int r = L0 ? CompareEffects(L1, L0, g) : 0;
            // A nonzero result implies that L0 exists. The old nodes are kept as they are, and
            // only a switched disabled state (bit 4) counts as a change.
            if (r != 0) {
                if (r & 4)
                    changed = true;
                if (P != this)
                    effects[g].swap(P->effects[g]);
                for (const cEffectNodeSG::ptr_t& e : effects[g]) {
                    const auto& list0 = L0->GetEffects();
                    const LayerEffect* was =
                        e->index >= 0 && e->index < int(list0.size()) ? list0[size_t(e->index)].get() : nullptr;
                    // The index still refers to L0's list. A shared effect is looked up by
                    // identity: if an effect of another kind was inserted in front, 2 becomes 3.
                    for (size_t k = 0; k < list1.size(); ++k)
                        if (list1[k].get() == was && was) {
                            e->index = int(k);
                            break;
                        }
                }
                continue;
            }
            std::vector<cEffectNodeSG::ptr_t> fresh;
            CollectEffects(*L1, g, fresh);
            std::vector<cEffectNodeSG::ptr_t>& old = P != this ? P->effects[g] : effects[g];
            if (fresh.size() != old.size())
                changed = true;
            for (size_t i = 0; i < fresh.size(); ++i) {
                cEffectNodeSG& e = *fresh[i];
                const LayerEffect* mine = list1[size_t(e.index)].get();
                int match = -1;
                for (size_t j = 0; j < old.size() && match < 0; ++j) {
                    cEffectNodeSG& h = *old[j];
                    if (h.type != e.type)
                        continue;
                    bool same;
                    // With an older layer the node's index leads to its former effect. Without
                    // one, a node that holds its effect is compared by value, and one that does
                    // not is matched by index.
                    if (L0) {
                        const auto& list0 = L0->GetEffects();
                        const LayerEffect* theirs =
                            h.index >= 0 && h.index < int(list0.size()) ? list0[size_t(h.index)].get() : nullptr;
                        same = theirs && mine->IsEqual(*theirs);
                    } else {
                        same = (!h.effect && h.index == e.index) || (h.effect && mine->IsEqual(*h.effect));
                    }
                    if (same)
                        match = int(j);
                }
                if (match >= 0) {
                    // A kept effect at another place in the order still changes the result: with
                    // the first one removed, the second matches old place 1 at new place 0.
                    if (size_t(match) != i)
                        changed = true;
                    cEffectNodeSG& h = *old[size_t(match)];
                    // The state taken from h belongs to the old layer, so the position in the new
                    // layer is put back after the swap.
                    const int keep = e.index;
                    e.SwapState(h);
                    e.index = keep;
                    // Marks h as used: the type test then skips it, and two equal effects take one
                    // old node each.
                    h.type = 12;
                } else {
                    changed = true;
                    LevelSet lv(format, size, profile, MinimumSide);
                    e.levels.swap(lv);
                }
            }
            effects[g].swap(fresh);
        }
    }
    if (changed)
        contentChanged = format.channelMask();
}

} // namespace Orvex::Document::Detail
