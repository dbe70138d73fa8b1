#include "document/workspace/DocumentCompositor.h"

#include "document/compositing/BackdropBackOut.h"
#include "document/compositing/BlendIf.h"
#include "document/compositing/DissolveAlpha.h"
#include "document/compositing/LayerCombiner.h"
#include "document/workspace/CompositeMasks.h"
#include "document/layers/LayerGroup.h"
#include "foundation/JobsPool.h"
#include "processing/DataProcessing_ipol5.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "storage/ChannelId.h"
#include "storage/TileRow.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

constexpr unsigned kAlphaBit = channelBit(ChannelIds::Alpha);

// Pixels of a layer rendered for this composite only (a layer that holds only its vector data
// until asked keeps it so): dropped once every band the pixels reach has drawn them.
struct OneRead
{
    std::once_flag rendered;
    PixelPlane plane;
    std::atomic<int> bandsLeft{0};
};

// One band of the document, composited by one thread with its own scratch planes.
struct Band
{
    IRect rect;
    uint32_t colours;  // the document's colour channels
    ScratchPlaneCache cache;
    // The planes this band has drawn into; the others are still transparent here.
    std::vector<const PixelPlane*> drawn;
    // A layer drawn onto nothing whose copy into `dest` waits for the next layer, which is then
    // combined over it in one pass instead of a copy and a second pass over every tile.
    struct Pending
    {
        const PixelPlane* plane = nullptr;
        PixelPlane* dest = nullptr;
        IRect area;
    } pending;
    // The transient pixels this band reads, held while it may still use them (pending may point
    // there).
    std::vector<std::pair<const Layer*, std::shared_ptr<OneRead>>> held;

    bool untouched(const PixelPlane& p) const { return std::find(drawn.begin(), drawn.end(), &p) == drawn.end(); }
    void touch(const PixelPlane& p)
    {
        if (untouched(p))
            drawn.push_back(&p);
    }
};

const LayerCombiner& normalCombiner()
{
    static const LayerCombiner normal;
    return normal;
}

const LayerCombiner& combinerOf(const Layer& layer)
{
    return layer.GetCombiner() ? *layer.GetCombiner() : normalCombiner();
}

// The document's colour channels the layer takes part in (all of them when its set names none).
uint32_t ownColours(const Layer& layer, uint32_t colours)
{
    const uint32_t own = colours & layer.GetChannels();
    return own ? own : colours;
}

// The layer's "Blend If" ranges, or none when they restrict nothing.
const LayerCombinerFilter* blendIfOf(const Layer& layer)
{
    const LayerCombinerFilter* f = layer.GetCombinerFilter().get();
    return f && !f->IsDefault() ? f : nullptr;
}

// A plane of p's channels and format whose channel objects are its own (tables and tiles shared).
PixelPlane privateView(const PixelPlane& p)
{
    PixelPlane view(p);
    for (ChannelIdIterator it(p.channelMask(ChannelMasks::AllIds)); !it.atEnd(); ++it)
        if (const DataChannel* c = p.channel(*it))
            view.setChannel(*it, *c);
    return view;
}

// A transparent plane of the destination's format, channels private to it.
PixelPlane::ptr_t transparentLike(const PixelPlane& like)
{
    return PixelPlane::ptr_t(
        new PixelPlane(like.channelMask(ChannelMasks::AllIds), like.commonType(), like.size(), like.profile()));
}

class Compositor
{
public:

    void group(const LayerGroup& g, PixelPlane& dest, Band& band)
    {
        const std::vector<Layer::ptr_t>& c = g.children();
        for (int i = int(c.size()) - 1; i >= 0; --i) {
            const Layer& layer = *c[size_t(i)];
            if (layer.IsClipped())
                continue;  // drawn with its base below, or dropped without one
            int top = i;
            while (top > 0 && c[size_t(top - 1)]->IsClipped())
                --top;
            if (!layer.IsDisplayed())
                continue;
            if (top == i) {
                node(layer, dest, band);
                continue;
            }
            // A clipping group: base and clipped layers in a buffer, the clipped ones kept inside
            // the base's transparency, then the buffer with the base's blend options.
            // The base goes in plainly (Normal, full opacity and fill; a group isolated): its fill
            // opacity does not reach the clipping group, its opacity and mode do (Pass Through
            // blends it normally, having no combine function of its own).
            PixelPlane::ptr_t buffer = buffers(&layer, 1, dest);
            PixelPlane& b = *buffer;
            if (const auto* base = qobject_cast<const LayerGroup*>(&layer)) {
                isolated(*base, normalCombiner(), 1.0f, b, band);
                if (passesThrough(layer) && !blendIfOf(layer))  // the ranges test it on its own
                    overBackdrop(*base, b, dest, band);
            } else
                single(layer, b, band, true);
            // The clipped layers blend over the base with their transparency as layers do; the
            // group then takes the base's transparency back, so they show only where it does.
            // (The band's rows alone are kept: other bands write theirs meanwhile.)
            flush(band);
            const DataChannel* ba = b.channel(ChannelIds::Alpha);
            DataChannel baseAlpha(band.rect.size(), ba ? ba->type() : b.commonType());
            if (ba)
                baseAlpha.copyRect(*ba, band.rect, IPoint(0, 0));
            for (int k = i - 1; k >= top; --k)
                if (c[size_t(k)]->IsDisplayed())
                    node(*c[size_t(k)], b, band);  // a clipped group as any group
            flush(band);
            const LayerCombiner& bc = combinerOf(layer);
            const uint32_t colours = ownColours(layer, band.colours);
            if (ba) {
                DataChannel& alpha = *b.channelRW(ChannelIds::Alpha);
                alpha.copyRect(baseAlpha, baseAlpha.rect(), IPoint(band.rect.left, band.rect.top));
                if (bc.GetMode() == ModeDissolve)
                    dissolveInPlace(alpha, band.rect, bc.GetOpacity());
            }
            combineBuffer(b, bc.GetMode() == ModePassThrough ? normalCombiner() : bc, bc.GetOpacity(), colours, dest,
                          band);
            releaseRows(b, band);
        }
    }

    // The band's transient pixels handed back but for `keep`; the last band to read a layer's
    // frees them.
    void release(Band& band, const PixelPlane* keep = nullptr)
    {
        auto& held = band.held;
        for (auto it = held.begin(); it != held.end();) {
            if (&it->second->plane == keep) {
                ++it;
                continue;
            }
            if (it->second->bandsLeft.fetch_sub(1) == 1) {
                std::lock_guard<std::mutex> lock(mutex_);
                const auto found = oneRead_.find(it->first);
                if (found != oneRead_.end() && found->second == it->second)
                    oneRead_.erase(found);
            }
            it = held.erase(it);
        }
    }

    // One buffer per layer and role (0 a group's, 1 a clipping group's), shared by the bands:
    // each band writes its own rows of it.
    PixelPlane::ptr_t buffers(const Layer* key, int role, const PixelPlane& like)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        PixelPlane::ptr_t& slot = scratch_[std::make_pair(key, role)];
        if (!slot)
            slot = transparentLike(like);
        return slot;
    }

private:
    // A buffer's rows of this band, once drawn onto their destination, are read no more: they
    // are made transparent again, which hands their tiles back. A drawing of many groups would
    // otherwise hold one document-sized buffer per group until the end.
    static void releaseRows(PixelPlane& buffer, const Band& band)
    {
        static const uint8_t zero[16] = {};
        for (ChannelIdIterator it(buffer.channelMask(ChannelMasks::AllIds)); !it.atEnd(); ++it)
            if (buffer.channel(*it) && elementSizeOf(buffer.channel(*it)->type()) <= int(sizeof zero))
                buffer.channelRW(*it)->fillRect(band.rect, zero);
    }

    // A group without blend options lets its children through as well.
    static bool passesThrough(const Layer& layer)
    {
        return !layer.GetCombiner() || layer.GetCombiner()->GetMode() == ModePassThrough;
    }

    // A pass-through base of a clipping group, drawn on its own in b, blends with the backdrop
    // all the same: its children go once more onto a copy of the backdrop, and that composite,
    // turned into the group's own pixels with b's transparency as coverage, replaces b's colours.
    void overBackdrop(const LayerGroup& g, PixelPlane& b, const PixelPlane& dest, Band& band)
    {
        flush(band);
        PixelPlane::ptr_t buffer = buffers(&g, 3, dest);
        PixelPlane& over = *buffer;
        over.copyRect(dest, band.rect, IPoint(band.rect.left, band.rect.top));
        band.touch(over);
        passThrough(g, over, band, 1.0f);
        flush(band);
        if (const DataChannel* coverage = b.channel(ChannelIds::Alpha))
            BackOutBackdrop(b, over, dest, *coverage, RectRegion(band.rect), band.colours);
        releaseRows(over, band);
    }

    void node(const Layer& layer, PixelPlane& dest, Band& band)
    {
        if (const auto* g = qobject_cast<const LayerGroup*>(&layer)) {
            if (passesThrough(layer)) {
                passThrough(*g, dest, band);
                return;
            }
            const LayerCombiner& c = combinerOf(layer);
            isolated(*g, c, c.GetFillOpacity() * c.GetOpacity(), dest, band);
            return;
        }
        single(layer, dest, band, false);
    }

    // A group composited on transparent black, times its masks and "Blend If", then blended with
    // c at the factor.
    void isolated(const LayerGroup& g, const LayerCombiner& c, float factor, PixelPlane& dest, Band& band)
    {
        PixelPlane::ptr_t buffer = buffers(&g, 0, dest);
        group(g, *buffer, band);
        flush(band);  // a waiting copy into the buffer would overwrite the masked transparency
        if (DataChannel* alpha = buffer->channel(ChannelIds::Alpha) ? buffer->channelRW(ChannelIds::Alpha) : nullptr) {
            const CompositeMasks masks = masksOf(g);
            if (masks.any())
                masks.applyTo(*alpha, IPoint(0, 0), band.rect);
            if (c.GetMode() == ModeDissolve)
                dissolveInPlace(*alpha, band.rect, factor);
            if (const LayerCombinerFilter* f = blendIfOf(g))
                ApplyBlendIf(*f, *alpha, RectRegion(band.rect), *buffer, IPoint(0, 0), dest, IPoint(0, 0), nullptr);
        }
        combineBuffer(*buffer, c, factor, ownColours(g, band.colours), dest, band);
        releaseRows(*buffer, band);
    }

    // A pass-through group's children go straight onto the backdrop. Below full fill x opacity,
    // or under a layer mask, they go onto a copy of it, and the backdrop is moved toward that copy
    // by fill x opacity (times the mask, outside whose rectangle the backdrop stays as it is).
    // strength: fill x opacity in place of the group's own when not negative.
    void passThrough(const LayerGroup& g, PixelPlane& dest, Band& band, float strength = -1.0f)
    {
        const LayerCombiner& c = combinerOf(g);
        const float k = strength >= 0.0f ? strength : c.GetFillOpacity() * c.GetOpacity();
        const CompositeMasks masks = masksOf(g);
        const bool masked = masks.any();
        if (!(k > 0.0f))
            return;
        // The colour channels the group leaves out stay as they were beneath it.
        const Kept kept = keep(dest, band.colours & ~ownColours(g, band.colours), band);
        if (k >= 1.0f && !masked) {
            group(g, dest, band);
            restore(dest, kept, band);
            return;
        }
        flush(band);
        PixelPlane::ptr_t buffer = buffers(&g, 2, dest);
        PixelPlane& children = *buffer;
        children.copyRect(dest, band.rect, IPoint(band.rect.left, band.rect.top));
        band.touch(children);
        group(g, children, band);
        flush(band);
        band.touch(dest);
        if (masked) {
            DataChannel scratch;
            ProcessingSource weight;
            const IRect area = masks.weight(band.rect, scratch, weight);
            if (!area.isEmpty())
                moveToward(dest, children, weight, k, area);
        } else {
            DataChannel full(band.rect.size(), dest.commonType());
            full.fillRectMax(full.rect());
            moveToward(dest, children, ProcessingSource{&full, IPoint(band.rect.left, band.rect.top)}, k, band.rect);
        }
        releaseRows(children, band);
        restore(dest, kept, band);
    }

    // The band's rows of some channels of a plane, to be put back (other bands write theirs).
    using Kept = std::vector<std::pair<ChannelId, DataChannel>>;
    static Kept keep(PixelPlane& plane, uint32_t ids, Band& band)
    {
        Kept kept;
        if (!ids)
            return kept;
        flush(band);
        for (ChannelIdIterator it(ids); !it.atEnd(); ++it)
            if (const DataChannel* c = plane.channel(*it)) {
                kept.emplace_back(*it, DataChannel(band.rect.size(), c->type()));
                kept.back().second.copyRect(*c, band.rect, IPoint(0, 0));
            }
        return kept;
    }
    static void restore(PixelPlane& plane, const Kept& kept, Band& band)
    {
        if (kept.empty())
            return;
        flush(band);
        for (const auto& [id, c] : kept)
            plane.channelRW(id)->copyRect(c, c.rect(), IPoint(band.rect.left, band.rect.top));
    }

    // dest over area := dest interpolated toward `to` by weight x factor (colours premultiplied by
    // their transparency); where the weight does not reach, dest is left alone.
    static void moveToward(PixelPlane& dest, const PixelPlane& to, const ProcessingSource& weight, float factor,
                           const IRect& area)
    {
        const DataChannel* da = dest.channel(ChannelIds::Alpha);
        const DataChannel* ta = to.channel(ChannelIds::Alpha);
        if (!da || !ta || !weight.channel)
            return;
        ProcessingTarget t;
        t.area = RectRegion(area);
        for (ChannelIdIterator it(dest.channelMask(ChannelMasks::Color)); !it.atEnd(); ++it) {
            const DataChannel* from = to.channel(*it);
            if (!from)
                continue;
            const BaseDataProcessing::ptr_t k =
                createIpol5Processing(dest.channel(*it)->type(), da->type(), ta->type(), weight.channel->type());
            if (!k)
                continue;
            k->setOpacity(factor);
            t.channel = dest.channelRW(*it);
            runProcessing6(*k, t, ProcessingSource{t.channel, IPoint(0, 0)}, ProcessingSource{da, IPoint(0, 0)},
                           ProcessingSource{from, IPoint(0, 0)}, ProcessingSource{ta, IPoint(0, 0)}, weight);
        }
        const BaseDataProcessing::ptr_t k =
            createIpol3Processing(da->type(), da->type(), ta->type(), weight.channel->type());
        if (!k)
            return;
        k->setOpacity(factor);
        t.channel = dest.channelRW(ChannelIds::Alpha);
        runProcessing4(*k, t, ProcessingSource{t.channel, IPoint(0, 0)}, ProcessingSource{ta, IPoint(0, 0)}, weight);
    }

    // The buffer of a group or clipping group onto the destination in c's mode at the factor, in
    // the colour channels given.
    void combineBuffer(const PixelPlane& buffer, const LayerCombiner& c, float factor, uint32_t colours,
                       PixelPlane& dest, Band& band)
    {
        flush(band);
        const DataChannel* alpha = buffer.channel(ChannelIds::Alpha);
        if (!alpha || c.GetMode() == ModePassThrough)
            return;
        const uint32_t channels = colours | kAlphaBit;
        const IPoint zero(0, 0);
        band.touch(dest);
        c.Combine(dest, RectRegion(band.rect), &channels, buffer, *alpha, &zero, false, &band.cache, factor, false);
    }

    // One pixel layer. asBase: the base of a clipping group, drawn into its buffer as it is
    // (its own blend options apply to the whole buffer later).
    void single(const Layer& layer, PixelPlane& dest, Band& band, bool asBase)
    {
        const PixelPlane& p = pixelsOf(layer, dest.size(), band);
        if (p.width() <= 0 || p.height() <= 0 || !p.commonType())
            return;
        const IPoint at = layer.GetPixelOffset();
        const IRect placed(at.x, at.y, at.x + p.width(), at.y + p.height());
        const IRect area = placed.intersected(band.rect);
        if (area.isEmpty())
            return;
        const LayerCombiner& c = asBase ? normalCombiner() : combinerOf(layer);
        const float fill = asBase ? 1.0f : combinerOf(layer).GetFillOpacity();
        const LayerCombinerFilter* blendIf = blendIfOf(layer);
        if (band.untouched(dest) && copiesOntoNothing(layer, c, fill, p, dest, band) &&
            !masksOf(layer).any()) {
            // Normal at full strength over a transparent backdrop is the layer itself: its tiles
            // are shared rather than blended (or read as the backdrop of the next layer).
            flush(band);
            band.touch(dest);
            if (at == IPoint(0, 0) && p.size() == dest.size()) {
                band.pending = {&p, &dest, area};
                return;
            }
            dest.copyRect(p, IRect(area.left - at.x, area.top - at.y, area.right - at.x, area.bottom - at.y),
                          IPoint(area.left, area.top));
            return;
        }
        const Band::Pending over = band.pending;
        // Blend If reads the backdrop from dest, so the waiting copy is made first.
        const bool fused = !blendIf && over.dest == &dest && over.area == area &&
                           combinesEverything(layer, c, p, band);
        if (fused)
            band.pending = {};
        else
            flush(band);
        band.touch(dest);
        DataChannel::ptr_t alpha;
        if (const DataChannel* a = p.channel(ChannelIds::Alpha)) {
            alpha = DataChannel::ptr_t(new DataChannel(*a));
        } else {
            alpha = DataChannel::ptr_t(new DataChannel(p.size(), p.commonType()));
            alpha->fillRectMax(alpha->rect());
        }
        const CompositeMasks masks = masksOf(layer);
        if (masks.any())
            masks.applyTo(*alpha, at, area);
        // Where the transparency lies: at the layer, or in document pixels once dissolved.
        IPoint alphaAt = at;
        if (c.GetMode() == ModeDissolve) {
            alpha = dissolved(*alpha, at, area, band.rect, dest.size(), fill * c.GetOpacity());
            alphaAt = IPoint(0, 0);
        }
        if (blendIf)
            ApplyBlendIf(*blendIf, *alpha, RectRegion(area.translated(-alphaAt.x, -alphaAt.y)), p,
                         IPoint(at.x - alphaAt.x, at.y - alphaAt.y), dest, IPoint(-alphaAt.x, -alphaAt.y), nullptr);
        const uint32_t channels = ownColours(layer, band.colours) | kAlphaBit;
        // The band reads the layers through channel objects of its own (sharing their tiles), so
        // that the threads of other bands do not take the same row locks.
        const PixelPlane layerView = privateView(p);
        if (fused) {
            const PixelPlane backdrop = privateView(*over.plane);
            if (!c.CombineOver(dest, backdrop, RectRegion(area), &channels, layerView, *alpha, &at, true, &band.cache,
                               fill, true))
                dest.copyRect(*over.plane, area, IPoint(area.left, area.top));  // nothing combined
            return;
        }
        c.Combine(dest, RectRegion(area), &channels, layerView, *alpha, &at, alphaAt == at, &band.cache, fill, true);
    }

    // The layer's transparency (at `at`) over area, moved into a channel of the document's size
    // and dissolved there over the whole band.
    static DataChannel::ptr_t dissolved(const DataChannel& alpha, const IPoint& at, const IRect& area,
                                        const IRect& band, const ISize& size, float density)
    {
        DataChannel::ptr_t d(new DataChannel(size, alpha.type()));
        d->copyRect(alpha, area.translated(-at.x, -at.y), IPoint(area.left, area.top));
        dissolveInPlace(*d, band, density);
        return d;
    }

    // A transparency in document pixels dissolved over the band at the density: the pattern hangs
    // on the document's tiles (and the blocks the runner cuts from them) as the composite of the
    // whole document in the view does.
    static void dissolveInPlace(DataChannel& alpha, const IRect& band, float density)
    {
        DissolveAlpha(alpha, RectRegion(band), density);
    }

public:
    // The waiting copy of a layer drawn onto nothing, made now.
    static void flush(Band& band)
    {
        Band::Pending& w = band.pending;
        if (!w.dest)
            return;
        w.dest->copyRect(*w.plane, w.area, IPoint(w.area.left, w.area.top));
        w = {};
    }

private:
    // Whether combining the layer writes every colour channel and the transparency of every pixel
    // of its area, so that it may read the backdrop from the layer below instead of a copy of it
    // (Dissolve leaves pixels alone; a layer limited to some channels leaves the others).
    static bool combinesEverything(const Layer& layer, const LayerCombiner& c, const PixelPlane& p,
                                   const Band& band)
    {
        if (c.GetMode() == ModeDissolve || c.GetMode() == ModePassThrough || !c.GetFunction())
            return false;
        const uint32_t own = band.colours & layer.GetChannels();
        if (own && own != band.colours)
            return false;
        return (p.channelMask(ChannelMasks::Color) & band.colours) == band.colours;
    }

    // Whether drawing the layer onto a transparent area is a plain copy of its pixels: normal mode
    // at full opacity, every channel of the destination drawn and present alike, no Blend If
    // ranges (masks are the caller's to rule out).
    static bool copiesOntoNothing(const Layer& layer, const LayerCombiner& c, float fill, const PixelPlane& p,
                                  const PixelPlane& dest, const Band& band)
    {
        if (c.GetMode() != ModeNormal || c.GetOpacity() != 1.0f || fill != 1.0f || layer.GetCombinerFilter())
            return false;
        const uint32_t wanted = band.colours | kAlphaBit;
        const uint32_t own = band.colours & layer.GetChannels();
        if (own && own != band.colours)
            return false;
        return p.channelMask(ChannelMasks::AllIds) == wanted && dest.channelMask(ChannelMasks::AllIds) == wanted &&
               p.commonType() == dest.commonType() && p.profile() == dest.profile();
    }

    // The layer's masks, read once for all bands (a vector mask's coverage rectangle may have to
    // be measured).
    CompositeMasks masksOf(const Layer& layer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = masks_.find(&layer);
        if (found != masks_.end())
            return found->second;
        return masks_.emplace(&layer, CompositeMasks(layer)).first->second;
    }

    // The layer's pixels: its own plane, or a render shared by the bands until they are done.
    const PixelPlane& pixelsOf(const Layer& layer, const ISize& size, Band& band)
    {
        IRect reach;
        if (!layer.PixelsDeferred(&reach))
            return layer.GetPixelPlane();
        // Bands the pixels do not reach skip the layer as they would skip its plane.
        if (reach.intersected(band.rect).isEmpty())
            return Layer::EmptyPlane();
        // Pixels read before are done with, unless a copy of them still waits.
        release(band, band.pending.plane);
        std::shared_ptr<OneRead> read;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::shared_ptr<OneRead>& slot = oneRead_[&layer];
            if (!slot)
                slot = std::make_shared<OneRead>();
            read = slot;
            if (oneRead_.size() > 2 * kOneReadsKept)
                evictUnheld();
        }
        std::call_once(read->rendered, [&] {
            if (!layer.RenderTransient(read->plane))
                read->plane = layer.GetPixelPlane();
            read->bandsLeft = bandsReached(reach, size);
        });
        band.held.emplace_back(&layer, read);
        return read->plane;
    }

    // Bands run on in their own pace: pixels that wait for a band far behind are dropped once
    // too many wait, and rendered again should that band come.
    static constexpr size_t kOneReadsKept = 2048;
    void evictUnheld()
    {
        for (auto it = oneRead_.begin(); it != oneRead_.end() && oneRead_.size() > kOneReadsKept;)
            it = it->second.use_count() == 1 ? oneRead_.erase(it) : std::next(it);
    }

    // How many bands a document rectangle reaches in a document of `size`.
    static int bandsReached(const IRect& reach, const ISize& size)
    {
        const IRect placed = reach.intersected(IRect(0, 0, size.width, size.height));
        if (placed.isEmpty())
            return 0;
        return (placed.bottom - 1) / TileSide - placed.top / TileSide + 1;
    }

    std::mutex mutex_;
    std::map<std::pair<const Layer*, int>, PixelPlane::ptr_t> scratch_;
    std::map<const Layer*, std::shared_ptr<OneRead>> oneRead_;
    std::map<const Layer*, CompositeMasks> masks_;
};

} // namespace

bool CompositeDocument(const DocumentData& document, PixelPlane& out, ProgressData* progress)
{
    const ISize size = document.GetSize();
    const uint32_t channels = (document.GetChannelSet() & DocumentData::DocumentChannelMask) | kAlphaBit;
    const int type = document.GetSampleType();
    PixelPlane plane(channels & 0x7FFFFFFEu, ChannelType(type), size, document.GetColorInfo());
    out.swap(plane);
    if (size.width <= 0 || size.height <= 0)
        return true;
    Compositor compositor;
    const int bands = (size.height + TileSide - 1) / TileSide;
    std::atomic<bool> cancelled{false};
    // Bands claimed one at a time by at most one thread per chunk of a loop: a thread that the
    // system holds back delays the composite by one band, not by a whole share of the document.
    // They are handed out kBandRows apart, so that threads at work side by side write tile rows
    // of different bands of the destination's table (and row locks).
    const int stride = (bands + kBandRows - 1) / kBandRows;
    std::atomic<int> next{0};
    const unsigned threads = unsigned(std::min(bands, std::clamp(parallelChunkLimit, 1, JobsPool::kMaxThreads)));
    JobsPool::parallelFor(0, threads, [&](unsigned, unsigned) {
        Band band;
        band.colours = channels & ChannelMasks::Color;
        for (int i = next.fetch_add(1); i < stride * kBandRows && !cancelled.load(); i = next.fetch_add(1)) {
            const int b = (i % stride) * kBandRows + i / stride;
            if (b >= bands)
                continue;
            band.rect = IRect(0, b * TileSide, size.width, std::min(size.height, (b + 1) * TileSide));
            band.drawn.clear();
            compositor.group(document.GetRoot(), out, band);
            Compositor::flush(band);
            compositor.release(band);
            if (progress && progress->IsCanceled())
                cancelled = true;
        }
    });
    return !cancelled.load();
}

} // namespace Orvex::Document::Detail
