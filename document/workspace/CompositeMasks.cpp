/*
 * Turns a layer's masks into document rectangles and multiplies their samples into a transparency
 * channel or a separate weight. The constructor only borrows the layer's channels, so the layer
 * must keep them alive while the object or a copy of it is used. applyTo and weight both clip
 * through inside first, then shift origins so that the processing runs in the target channel's own
 * pixels.
 */
#include "document/workspace/CompositeMasks.h"

#include "document/layers/DocPath.h"
#include "processing/ProcessingFactories.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

// A coordinate moved by d, held within the int range.
int shifted(int v, int d)
{
    // Summed in 64 bits because int overflow is undefined: 2147483647 moved by 5 stays 2147483647.
    const long long s = static_cast<long long>(v) + d;
    return int(std::clamp<long long>(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

IRect placed(const IRect& r, const IPoint& at)
{
    return IRect(shifted(r.left, at.x), shifted(r.top, at.y), shifted(r.right, at.x), shifted(r.bottom, at.y));
}

IPoint floorOf(double x, double y)
{
    // Floor rather than truncation, so -0.5 gives -1 and not 0; clamped before the cast, which is
    // undefined outside the int range.
    const auto f = [](double v) {
        return int(std::clamp(std::floor(v), double(std::numeric_limits<int>::min()),
                              double(std::numeric_limits<int>::max())));
    };
    return IPoint(f(x), f(y));
}

} // namespace

CompositeMasks::CompositeMasks(const Layer& layer)
{
    const uint32_t channels = layer.GetChannels();
    if (layer.GetMask() && (channels & Layer::ChannelMaskApplied)) {
        const DataChannel& m = *layer.GetMask();
        mask_.channel = &m;
        mask_.at = layer.GetMaskPixelOffset();
        mask_.rect = placed(m.rect(), mask_.at);
    }
    const DocPath* path = layer.GetVectorMask().get();
    if (!path || !path->GetData() || !(channels & Layer::ChannelVectorMaskApplied))
        return;
    const DocPath::sDataHolder& d = *path->GetData();
    if (d.raster.width() <= 0 || d.raster.height() <= 0)
        return;
    // From here the mask counts even when its coverage is empty: the rectangle is then empty too
    // and the layer shows nothing.
    vector_.channel = &d.raster;
    vector_.at = floorOf(d.originX, d.originY);
    // Measured here rather than read from the path's cache, which its owner's thread refreshes.
    const IRect content = channelContentBounds(d.raster, d.raster.rect());
    vector_.rect = placed(content, vector_.at);
}

IRect CompositeMasks::inside(const IRect& area) const
{
    // Without masks the area comes back whole.
    IRect r = area;
    if (mask_.channel)
        r = r.intersected(mask_.rect);
    if (vector_.channel && !r.isEmpty())
        r = r.intersected(vector_.rect);
    return r;
}

void CompositeMasks::applyTo(DataChannel& alpha, const IPoint& at, const IRect& area) const
{
    const IPoint back(-at.x, -at.y);
    const IRect in = inside(area);
    // In alpha's pixels, area minus the part inside the masks. With area columns 0 to 100 and a
    // mask over 20 to 60, columns 0 to 20 and 60 to 100 are cleared and the rest multiplied.
    RectRegion outside(placed(area, back));
    if (!in.isEmpty())
        outside.subtract(placed(in, back));
    static const uint8_t zero[16] = {};
    for (const IRect& r : outside)
        alpha.fillRect(r, zero);
    if (in.isEmpty())
        return;
    ProcessingTarget target;
    target.channel = &alpha;
    target.area = RectRegion(placed(in, back));
    // alpha is both first source and target, so the product is made in place.
    const ProcessingSource self{&alpha, IPoint(0, 0)};
    const auto source = [&](const Placed& p) {
        return ProcessingSource{p.channel, IPoint(shifted(p.at.x, back.x), shifted(p.at.y, back.y))};
    };
    if (mask_.channel && vector_.channel) {
        const BaseDataProcessing::ptr_t k =
            createMul3Processing(alpha.type(), alpha.type(), mask_.channel->type(), vector_.channel->type());
        if (k)
            runProcessing4(*k, target, self, source(mask_), source(vector_));
        return;
    }
    // Relies on at least one mask being set; callers test any() first.
    const Placed& one = mask_.channel ? mask_ : vector_;
    const BaseDataProcessing::ptr_t k = createMulProcessing(alpha.type(), alpha.type(), one.channel->type());
    if (k)
        runProcessing3(*k, target, self, source(one));
}

IRect CompositeMasks::weight(const IRect& area, DataChannel& scratch, ProcessingSource& out) const
{
    const IRect in = inside(area);
    // An empty result means no weight and leaves out unset.
    if (in.isEmpty() || !any())
        return IRect();
    if (!(mask_.channel && vector_.channel)) {
        // A single mask is handed out directly, without using scratch.
        const Placed& one = mask_.channel ? mask_ : vector_;
        out = ProcessingSource{one.channel, one.at};
        return in;
    }
    // The layer mask times the vector mask, in the layer mask's sample type.
    scratch = DataChannel(in.size(), mask_.channel->type());
    const BaseDataProcessing::ptr_t k =
        createMulProcessing(scratch.type(), mask_.channel->type(), vector_.channel->type());
    if (!k)
        return IRect();
    ProcessingTarget target;
    target.channel = &scratch;
    target.area = RectRegion(scratch.rect());
    // Scratch starts at in's corner: with in.left 20 and a mask at x 5, the mask's origin becomes
    // -15.
    const IPoint back(-in.left, -in.top);
    runProcessing3(*k, target, ProcessingSource{mask_.channel, IPoint(mask_.at.x + back.x, mask_.at.y + back.y)},
                   ProcessingSource{vector_.channel, IPoint(vector_.at.x + back.x, vector_.at.y + back.y)});
    // out points into scratch, which must outlive its use.
    out = ProcessingSource{&scratch, IPoint(in.left, in.top)};
    return in;
}

} // namespace Orvex::Document::Detail
