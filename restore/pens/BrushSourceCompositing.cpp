/*
 * Composites one step of a pen that takes its pixels from a source plane: the source is weighted
 * by the coverage and laid over a snapshot, and the result goes into the layer.
 * applyBrushSourceStep picks opacity and rectangle; ApplyPenSource checks the types and chooses
 * between plain interpolation for a layer without transparency and history or clone compositing
 * for one with it. The base is read from the snapshot and the layer is only written, so a repeated
 * step over the same pixels replaces the earlier result instead of adding to it. Channels for
 * whose types there is no kernel are passed over and keep their content.
 */
#include "restore/pens/BrushSourceCompositing.h"

#include "processing/DataProcessing_ipol5.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "restore/shared/RestoreLog.h"
#include "storage/ChannelId.h"

#include <QtGlobal>

#include <initializer_list>
#include <optional>

namespace Orvex {
namespace Document {
namespace Filters {

using DataStorage::BaseDataProcessing;
using DataStorage::ChannelId;
using DataStorage::DataChannel;
using DataStorage::PixelPlane;
using DataStorage::ProcessingSource;
using DataStorage::ProcessingTarget;
namespace ChannelIds = DataStorage::ChannelIds;
namespace ChannelMasks = DataStorage::ChannelMasks;

namespace {

bool isKernelType(int type)
{
    return type == DataStorage::ChannelU8 || type == DataStorage::ChannelU16 || type == DataStorage::ChannelF32;
}

// A plane's transparency counts only beside at least one other channel.
bool hasTransparency(const PixelPlane& plane)
{
    return plane.hasChannel(ChannelIds::Alpha) &&
           (plane.channelMask(ChannelMasks::AllIds) & ~DataStorage::channelBit(ChannelIds::Alpha)) != 0;
}

// One kernel of a family for the argument types at hand, remade only when a channel brings other
// types; null when the family has no kernel for them. The runners end the process on a type
// mismatch, so nothing reaches them without passing through here.
class KernelSlot
{
public:
    // types names the destination first and then the sources, in the order of the kernel's
    // argumentType indices. The opacity is set only when a kernel is made, so one slot must serve
    // a single opacity. The slot keeps ownership: a returned pointer is good until a call with
    // other types remakes the kernel.
    template <class Make> BaseDataProcessing* get(std::initializer_list<int> types, float opacity, Make&& make)
    {
        for (int t : types)
            if (!isKernelType(t))
                return nullptr;
        if (!kernel_ || !matches(types)) {
            kernel_ = make();
            if (!kernel_)
                return nullptr;
            kernel_->setOpacity(opacity);
        }
        return kernel_.get();
    }

private:
    bool matches(std::initializer_list<int> types) const
    {
        int i = 0;
        for (int t : types)
            if (kernel_->argumentType(i++) != t)
                return false;
        return true;
    }

    BaseDataProcessing::ptr_t kernel_;
};

// A channel read at its own origin: element (x, y) of the channel stands for layer pixel
// (x + origin.x, y + origin.y).
struct PlacedChannel
{
    const DataChannel* channel = nullptr;
    IPoint origin;
    DataChannel* writable = nullptr; // set where the channel is scratch of this call

    // The rectangle is in layer coordinates and is moved into the channel's own before the test:
    // with origin (128, 64), layer pixel (130, 70) is element (2, 6). A null channel covers
    // nothing.
    bool covers(const IRect& r) const
    {
        return channel && channel->rect().contains(r.translated(-origin.x, -origin.y));
    }
};

ProcessingSource at(const DataChannel* c, const IPoint& offset = IPoint(0, 0))
{
    return ProcessingSource{c, offset};
}

// The offsets add up: for target pixel p the element read is p - origin - offset.
ProcessingSource at(const PlacedChannel& c, const IPoint& offset = IPoint(0, 0))
{
    return ProcessingSource{c.channel, IPoint(c.origin.x + offset.x, c.origin.y + offset.y)};
}

ProcessingTarget targetOf(DataChannel* c, const IRect& rect)
{
    ProcessingTarget t;
    t.channel = c;
    t.area = RectRegion(rect);
    return t;
}

// sourceMask when it has the type and covers the rectangle, else a scratch channel of the
// rectangle placed at its corner.
PlacedChannel maskChannel(const BrushSourceState& state, int type, const IRect& rect, std::optional<DataChannel>& scratch)
{
    // A sourceMask handed out here is written to by the caller, so its previous content inside the
    // rectangle is lost.
    PlacedChannel m{state.sourceMask, IPoint(0, 0), state.sourceMask};
    if (m.covers(rect) && m.channel->type() == type)
        return m;
    // The scratch channel lives in the caller's optional, which has to outlive the returned
    // PlacedChannel.
    scratch.emplace(rect.size(), type);
    return PlacedChannel{&*scratch, rect.topLeft(), &*scratch};
}

// Step for the layers without transparency: every channel of the set by masked interpolation.
void compositeOpaque(const BrushSourceState& state, const IRect& rect, const DataChannel& coverage, float opacity,
                     const PixelPlane& snapshot, const PixelPlane& source, PixelPlane& layer, const IPoint& offset)
{
    unsigned ids = state.channelSet & ChannelMasks::AllIds;
    // With the transparency locked the alpha drops out of the set, even when channelSet asks for
    // it.
    if (state.layerLocks & LayerLockTransparency)
        ids &= ~DataStorage::channelBit(ChannelIds::Alpha);
    KernelSlot ipol;
    for (DataStorage::ChannelIdIterator it(ids); !it.atEnd(); ++it) {
        const ChannelId id = *it;
        const DataChannel* x1 = snapshot.channel(id);
        const DataChannel* x2 = source.channel(id);
        if (!x1 || !x2 || !layer.hasChannel(id))
            continue;
        const int d = layer.channelType(id);
        // The list must name the same types in the same order as the factory call, because the
        // next channel is matched against it to decide whether the kernel can be reused.
        BaseDataProcessing* k = ipol.get({d, x1->type(), x2->type(), coverage.type()}, opacity, [&] {
            return DataStorage::createIpol3Processing(d, x1->type(), x2->type(), coverage.type());
        });
        if (!k)
            continue;
        DataStorage::runProcessing4(*k, targetOf(layer.channelRW(id), rect), at(x1), at(x2, offset), at(&coverage));
    }
}

// History mode on a layer with transparency: colours by the five-operand interpolation of the two
// colour–alpha pairs, the alpha by masked interpolation of the two alphas.
void compositeHistory(const BrushSourceState& state, const IRect& rect, const DataChannel& coverage, float opacity,
                      const PixelPlane& snapshot, const PixelPlane& source, PixelPlane& layer)
{
    // Not null: ApplyPenSource has checked that the snapshot has an alpha before it comes here.
    const DataChannel* a1 = snapshot.channel(ChannelIds::Alpha);
    std::optional<DataChannel> opaque;
    // Returns an alpha to pair with source colours of the given type, or an empty PlacedChannel
    // when there is none. The source's own alpha is returned whatever its type, so callers must
    // compare types themselves.
    auto sourceAlpha = [&](int type) -> PlacedChannel {
        if (hasTransparency(source))
            return PlacedChannel{source.channel(ChannelIds::Alpha), IPoint(0, 0)};
        // Without an alpha of its own the source counts as fully opaque.
        if (!isKernelType(type))
            return PlacedChannel{};
        if (state.sourceMask && PlacedChannel{state.sourceMask, IPoint(0, 0)}.covers(rect) &&
            state.sourceMask->type() == type)
            return PlacedChannel{state.sourceMask, IPoint(0, 0)};
        // Remade only when the type changes, so several colour channels share one filled channel.
        // A remake replaces the object, so an earlier result that points to it must not be used
        // after the next call.
        if (!opaque || opaque->type() != type) {
            opaque.emplace(rect.size(), type);
            opaque->fillRectMax(opaque->rect());
        }
        return PlacedChannel{&*opaque, rect.topLeft()};
    };

    KernelSlot ipol5;
    for (DataStorage::ChannelIdIterator it(state.channelSet & ChannelMasks::Color); !it.atEnd(); ++it) {
        const ChannelId id = *it;
        const DataChannel* x1 = snapshot.channel(id);
        const DataChannel* x2 = source.channel(id);
        // The factory takes one type for each colour and alpha pair, so a colour that differs in
        // type from its alpha cannot be processed and is skipped; a2 is held to the same rule
        // below.
        if (!x1 || !x2 || !layer.hasChannel(id) || x1->type() != a1->type() || !isKernelType(x2->type()))
            continue;
        const PlacedChannel a2 = sourceAlpha(x2->type());
        if (!a2.channel || a2.channel->type() != x2->type())
            continue;
        const int d = layer.channelType(id);
        // Six argument types against the factory's four: each pair's type stands here twice, once
        // for the colour and once for the alpha.
        BaseDataProcessing* k = ipol5.get({d, x1->type(), x1->type(), x2->type(), x2->type(), coverage.type()},
                                          opacity, [&] {
                                              return DataStorage::createIpol5Processing(d, x1->type(), x2->type(),
                                                                                        coverage.type());
                                          });
        if (!k)
            continue;
        DataStorage::runProcessing6(*k, targetOf(layer.channelRW(id), rect), at(x1), at(a1), at(x2), at(a2),
                                    at(&coverage));
    }

    if (state.layerLocks & LayerLockTransparency)
        return;
    const int d = layer.channelType(ChannelIds::Alpha);
    // An alpha-only source has no transparency in the sense of hasTransparency, so its alpha
    // merely supplies the type here and the source still counts as opaque.
    const PlacedChannel a2 = sourceAlpha(source.hasChannel(ChannelIds::Alpha) ? source.channelType(ChannelIds::Alpha)
                                                                                : source.commonType());
    if (!a2.channel)
        return;
    KernelSlot ipol;
    BaseDataProcessing* k = ipol.get({d, a1->type(), a2.channel->type(), coverage.type()}, opacity, [&] {
        return DataStorage::createIpol3Processing(d, a1->type(), a2.channel->type(), coverage.type());
    });
    if (k)
        DataStorage::runProcessing4(*k, targetOf(layer.channelRW(ChannelIds::Alpha), rect), at(a1), at(a2),
                                    at(&coverage));
}

// Clone mode on a layer with transparency: the source laid over the snapshot under the effective
// mask, the alpha as the union of the snapshot's alpha and the laid-over share.
void compositeClone(const BrushSourceState& state, const IRect& rect, const DataChannel& coverage, float opacity,
                    const PixelPlane& snapshot, const PixelPlane& source, PixelPlane& layer, const IPoint& offset)
{
    const DataChannel* a1 = snapshot.channel(ChannelIds::Alpha);

    // Effective mask: the source's own alpha (read at the clone offset) times the coverage.
    std::optional<DataChannel> scratch;
    // A source without transparency needs no product: the coverage itself is the effective mask,
    // read at layer coordinates.
    PlacedChannel e{&coverage, IPoint(0, 0)};
    if (hasTransparency(source)) {
        const DataChannel* sa = source.channel(ChannelIds::Alpha);
        const PlacedChannel m = maskChannel(state, sa->type(), rect, scratch);
        KernelSlot mul;
        // Multiplied at full opacity because the blend and alpha kernels below apply the brush
        // opacity. Applied here as well, 0.5 would act as 0.25.
        BaseDataProcessing* k = mul.get({m.channel->type(), sa->type(), coverage.type()}, 1.0f, [&] {
            return DataStorage::createMulProcessing(m.channel->type(), sa->type(), coverage.type());
        });
        if (!k)
            return;
        const IPoint o = m.origin;
        // The target is in the mask's coordinates, so both sources are shifted back by its origin.
        // With origin (128, 64) and clone offset (10, 0), mask element (0, 0) takes source alpha
        // (118, 64) and coverage (128, 64). For a sourceMask used in place the origin is zero.
        DataStorage::runProcessing3(*k, targetOf(m.writable, rect.translated(-o.x, -o.y)),
                                    at(sa, IPoint(offset.x - o.x, offset.y - o.y)), at(&coverage, IPoint(-o.x, -o.y)));
        e = m;
    }
    const int eType = e.channel->type();

    KernelSlot blend;
    for (DataStorage::ChannelIdIterator it(state.channelSet & ChannelMasks::Color); !it.atEnd(); ++it) {
        const ChannelId id = *it;
        const DataChannel* x1 = snapshot.channel(id);
        const DataChannel* x2 = source.channel(id);
        // The blend factory ends the process when colour and alpha underneath differ in type.
        if (!x1 || !x2 || !layer.hasChannel(id) || x1->type() != a1->type())
            continue;
        const int d = layer.channelType(id);
        BaseDataProcessing* k = blend.get({d, x1->type(), a1->type(), x2->type(), eType}, opacity, [&] {
            BaseDataProcessing::ptr_t made;
            DataStorage::checkedCreateBlendProcessing(made, d, x1->type(), a1->type(), x2->type(), eType);
            return made;
        });
        if (!k)
            continue;
        DataStorage::runProcessing5(*k, targetOf(layer.channelRW(id), rect), at(x1), at(a1), at(x2, offset), at(e));
    }

    if (state.layerLocks & LayerLockTransparency)
        return;
    const int d = layer.channelType(ChannelIds::Alpha);
    KernelSlot alpha;
    // The alpha kernel takes the same effective mask and opacity as the colours, so that colour
    // and transparency of a pixel follow the same share.
    BaseDataProcessing* k = alpha.get({d, a1->type(), eType}, opacity, [&] {
        return DataStorage::createAlphaBlendProcessing(d, a1->type(), eType);
    });
    if (k)
        DataStorage::runProcessing3(*k, targetOf(layer.channelRW(ChannelIds::Alpha), rect), at(a1), at(e));
}

} // namespace

// Destination minus source: anchors (300, 200) and (100, 150) give (200, 50), so layer pixel (310,
// 205) reads source pixel (110, 155). With Ctrl held, a scale other than exactly 1 or any flip,
// the offset is zero and the source is read at the layer's own coordinates.
IPoint brushSourceOffset(const BrushSourceState& state)
{
    const bool clone = state.taskKind == eTaskClonePen || state.taskKind == eTaskMorvanePen;
    if (clone && !state.ctrlHeld && state.cloneScale == 1.0f && state.flipFlags == 0)
        return IPoint(state.destAnchor.x - state.sourceAnchor.x, state.destAnchor.y - state.sourceAnchor.y);
    return IPoint(0, 0);
}

bool brushHistoryMode(const BrushSourceState& state)
{
    return state.ctrlHeld || state.taskKind == eTaskHistoryPen;
}

// True does not mean that pixels changed: an empty intersection with the layer also succeeds, and
// channels without a kernel are skipped silently. False means that the coverage type or the alphas
// ruled the step out before anything was written.
bool ApplyPenSource(const BrushSourceState& state, const IRect& rect, const DataChannel& coverage, float opacity,
                    const PixelPlane& snapshot, const PixelPlane& source, PixelPlane& layer)
{
    const IRect r = rect.intersected(layer.rect());
    if (!isKernelType(coverage.type())) {
        qCWarning(lcRestore, "ApplyPenSource: coverage of type %d", coverage.type());
        return false;
    }
    if (r.isEmpty())
        return true;
    if (!state.layerHasTransparency) {
        compositeOpaque(state, r, coverage, opacity, snapshot, source, layer, brushSourceOffset(state));
        return true;
    }
    // Both transparent paths use these two alphas without a test of their own, so this check has
    // to come first.
    if (!layer.hasChannel(ChannelIds::Alpha) || !snapshot.hasChannel(ChannelIds::Alpha) ||
        !isKernelType(snapshot.channelType(ChannelIds::Alpha)) || !isKernelType(layer.channelType(ChannelIds::Alpha))) {
        qCWarning(lcRestore, "ApplyPenSource: the layer or its snapshot has no usable transparency");
        return false;
    }
    if (brushHistoryMode(state))
        compositeHistory(state, r, coverage, opacity, snapshot, source, layer);
    else
        compositeClone(state, r, coverage, opacity, snapshot, source, layer, brushSourceOffset(state));
    return true;
}

bool applyBrushSourceStep(const BrushSourceState& state, RectRegion& dirtyTiles, float brushOpacity,
                          const DataChannel& coverage, const PixelPlane& snapshot, const PixelPlane& source,
                          PixelPlane& layer, const std::function<void(const IRect&)>& updateViews)
{
    float opacity;
    switch (state.taskKind) {
    case eTaskHistoryPen:
    case eTaskClonePen:
        opacity = brushOpacity;
        break;
    case eTaskMorvanePen:
    case eTaskMorvaneRun:
        opacity = 1.0f;
        break;
    default:
        return false;
    }
    if (dirtyTiles.isEmpty())
        return false;
    // One rectangle around all dirty tiles: tiles at x 0 to 64 and 192 to 256 give a width of 256,
    // and the gap between them is composited too, weighted by its coverage.
    const IRect rect = dirtyTiles.boundingRect();
    const bool done = ApplyPenSource(state, rect, coverage, opacity, snapshot, source, layer);
    if (updateViews)
        updateViews(rect);
    // Emptied whatever the result, so the next step starts from newly marked tiles only. The early
    // returns above leave the region as it was.
    dirtyTiles = RectRegion();
    return done;
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
