/*
 * Turns the border of a mask channel into screen-space lines that a painter can draw. Data runs
 * one way: a rebuild traces the chosen channel into the full point list, buildChains indexes that
 * list, and UpdateForView maps the chains into buckets, whose bounds CollectRepaint hands to the
 * repaint region. Invalidate only empties this state and raises rebuild_, so a rebuild must follow
 * before UpdateForView has chains to map. The chains hold indices into the full or the simplified
 * list, so whichever list becomes active needs its chains built again.
 */
#include "gpu/outline/MaskOutline.h"

#include "algorithms/outline/OutlinePolylines.h"
#include "algorithms/outline/OutlineTrace.h"
#include "algorithms/pyramid/DataPyramid.h"
#include "gpu/base/RectList.h"
#include "gpu/base/UnitSample.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvex::GPU {

using DataStorage::ChannelId;
using DataStorage::DataChannel;
using DataStorage::OutlinePoint;
namespace ids = DataStorage::ChannelIds;

namespace {

// The channel an outline follows: grey; else a single channel; else the lowest of two or more
// masks (13 - 17); else the lowest id.
ChannelId chooseChannel(unsigned mask)
{
    if (mask & DataStorage::channelBit(ids::Gray))
        return ids::Gray;
    // Zero stands for no channel, and the rebuilds test for it; it also has to leave here because
    // __builtin_ctz is undefined for 0.
    if (mask == 0)
        return 0;
    // x & (x - 1) clears the lowest set bit, so a result other than zero means at least two bits.
    // Ids 1, 13 and 15 give 13; ids 1 and 13 hold only one extra and fall through to give 1.
    const unsigned extras = mask & DataStorage::ChannelMasks::ExtraIds;
    if ((mask & (mask - 1)) != 0 && (extras & (extras - 1)) != 0)
        return __builtin_ctz(extras);
    return __builtin_ctz(mask);
}

// 8-bit copy of a float mask, clamped as unitToU8 clamps: a feathered mask overshooting to 1.01
// lost its pixels from the outline through the ordinary, wrapping conversion.
template <typename T>
DataChannel clampedU8Copy(const DataChannel& channel)
{
    DataChannel out(channel.size(), DataStorage::ChannelU8);
    const int w = channel.size().width, h = channel.size().height;
    std::vector<T> in(size_t(w) * 64);
    std::vector<uint8_t> bytes(size_t(w) * 64);
    // Works in bands of 64 rows so that the buffers stay small for tall masks. A height of 150
    // gives bands of 64, 64 and 22 rows, and n covers just the rows of the current band.
    for (int top = 0; top < h; top += 64) {
        const IRect band(0, top, w, std::min(h, top + 64));
        DataStorage::getData(channel, band, in.data(), unsigned(w * sizeof(T)));
        const size_t n = size_t(w) * size_t(band.height());
        for (size_t i = 0; i < n; ++i)
            bytes[i] = unitToU8(in[i]);
        DataStorage::setData(out, band, bytes.data(), unsigned(w));
    }
    return out;
}

// Bit 0 says that the segment shifts its points, bit 1 picks the axis: flags 1 moves x, 3 moves y,
// 0 and 2 move nothing.
inline bool xFlagged(int32_t f) { return (f & 1) && !(f & 2); }
inline bool yFlagged(int32_t f) { return (f & 1) && (f & 2); }

}  // namespace

MaskOutline::MaskOutline()
    : simplifiedPoints_(new std::vector<OutlinePoint>), fullPoints_(new std::vector<OutlinePoint>)
{
}

// The header only forward-declares OutlinePoint, so the lists are deleted here, where the type is
// complete.
MaskOutline::~MaskOutline()
{
    delete simplifiedPoints_;
    delete fullPoints_;
}

void MaskOutline::Invalidate()
{
    rebuild_ = true;
    reset();
}

// Queues the bounds of the buckets before clearing them; otherwise the old outline would stay on
// screen, as nothing else remembers where it was. Emptying keyRect_ makes the next UpdateForView
// with a non-empty view map again, even if the view has not moved. pending_ is kept until
// FlushPending.
void MaskOutline::reset()
{
    for (const sBucket& b : buckets_)
        if (!b.screenBounds.isEmpty())
            pending_.push_back(b.screenBounds);
    keyRect_ = IRect();
    buckets_.clear();
    chains_.clear();
    simplified_ = false;
    fullCount_ = simplifiedCount_ = 0;
    simplifiedPoints_->clear();
    fullPoints_->clear();
}

// Expects the state emptied by reset. An 8-bit channel is traced in place; other types go through
// a converted copy, which is declared outside the branches because source points to it until the
// trace is done.
bool MaskOutline::trace(const DataChannel* channel)
{
    ++traces_;
    DataChannel converted;
    const DataChannel* source = channel;
    if (channel->type() == DataStorage::ChannelF32) {
        converted = clampedU8Copy<float>(*channel);
        source = &converted;
    } else if (channel->type() == DataStorage::ChannelF64) {
        converted = clampedU8Copy<double>(*channel);
        source = &converted;
    } else if (channel->type() != DataStorage::ChannelU8) {
        converted = DataChannel(*channel, DataStorage::ChannelU8);
        source = &converted;
    }
    std::vector<DataStorage::OutlineSegment> segments;
    DataStorage::traceOutline(*source, source->rect(), 127, segments);
    fullCount_ = DataStorage::chainOutlineSegments(segments, *fullPoints_);
    buildChains(*fullPoints_);
    return fullCount_ > 0;
}

bool MaskOutline::RebuildFromPyramid(const DataStorage::DataPyramid& pyramid)
{
    if (!rebuild_)
        return true;
    const ChannelId id = pyramid.levelCount() > 0 ? chooseChannel(pyramid.current().channelMask(
                                                         DataStorage::ChannelMasks::AllIds))
                                                  : 0;
    reset();
    // Cleared before the trace, so a mask without a border, which returns false, is not traced
    // again on each call until the next Invalidate.
    rebuild_ = false;
    const DataChannel* c = id ? pyramid.channel(id) : nullptr;
    if (!c)
        return true;
    return trace(c);
}

bool MaskOutline::RebuildFromPlane(const DataStorage::PixelPlane& plane)
{
    if (!rebuild_)
        return true;
    const ChannelId id = chooseChannel(plane.channelMask(DataStorage::ChannelMasks::AllIds));
    reset();
    rebuild_ = false;
    const DataChannel* c = id ? plane.channel(id) : nullptr;
    if (!c)
        return true;
    return trace(c);
}

// A header point carries HeaderMark in x and the index of the next header in y; the points between
// belong to one chain. A header at 0 with y = 5 gives first = 1 and count = 4.
void MaskOutline::buildChains(const std::vector<OutlinePoint>& points)
{
    chains_.clear();
    size_t i = 0;
    while (i < points.size()) {
        if (points[i].x != OutlinePoint::HeaderMark) {
            ++i;
            continue;
        }
        // Clamped to at least i + 1, so that the loop moves forward even on a header with y = 0,
        // and to the list's end, so that a chain cannot run past it.
        const size_t next = std::min(points.size(), size_t(std::max<int32_t>(points[i].y, int32_t(i + 1))));
        sChain c;
        c.first = int32_t(i + 1);
        c.count = int32_t(next - (i + 1));
        for (size_t k = i + 1; k < next; ++k) {
            // Each point counts as a 1 x 1 box, so straight chains have a non-empty area too: (10,
            // 20) and (14, 23) give 10, 20, 15, 24.
            const IRect p(points[k].x, points[k].y, points[k].x + 1, points[k].y + 1);
            c.bounds = k == i + 1 ? p : c.bounds.united(p);
        }
        chains_.push_back(c);
        i = next;
    }
}

const std::vector<OutlinePoint>& MaskOutline::activePoints() const
{
    return simplified_ ? *simplifiedPoints_ : *fullPoints_;
}

void MaskOutline::UpdateForView(const IRect& viewRect, const DAffineTransform& transform)
{
    double sx, sy;
    transform.scaleFactors(sx, sy);
    const DPoint o = transform.map(DPoint(0, 0));
    // The origin is compared in whole pixels: a move from 10.2 to 10.4 rounds to 10 both times and
    // keeps the buckets with their states.
    const int32_t ox = roundHalfAway(o.x), oy = roundHalfAway(o.y);
    if (viewRect == keyRect_ && nearlyEqual(sx, keyScaleX_) && nearlyEqual(sy, keyScaleY_) && ox == keyOriginX_ &&
        oy == keyOriginY_)
        return;
    keyRect_ = viewRect;
    keyScaleX_ = sx;
    keyScaleY_ = sy;
    keyOriginX_ = ox;
    keyOriginY_ = oy;

    const double z = std::max(std::fabs(sx), std::fabs(sy));
    // f is the shift in image pixels for flagged points. At zoom 4 it is 0.75, so x = 10 maps to
    // 43 instead of 40, the last of the four screen pixels that image pixel 10 covers. At 0.8 f is
    // -0.25, and g = 0.25 is subtracted instead; at 1 nothing moves.
    const double f = z > 0 ? 1.0 - 1.0 / z : 0.0;
    const double g = std::fabs(z - 1.0) <= 1e-6 ? 0.0 : std::fabs(f);
    if (z < 0.5) {
        if (!simplified_) {
            // Simplified once per trace, on first need, and kept when the zoom goes back up; only
            // the chains are built again at each switch.
            if (simplifiedPoints_->empty() && !fullPoints_->empty())
                simplifiedCount_ = DataStorage::simplifyOutline(*simplifiedPoints_, *fullPoints_, fullCount_);
            simplified_ = true;
            buildChains(*simplifiedPoints_);
        }
    } else if (simplified_) {
        simplified_ = false;
        buildChains(*fullPoints_);
    }

    const std::vector<OutlinePoint>& pts = activePoints();
    // A point moves by the flags of its own segment and of the one before it; a closed chain
    // treats its first and last points as one.
    auto mapPoint = [&](const sChain& c, int k, float* out) {
        const int last = c.count - 1;
        const OutlinePoint* p = pts.data() + c.first;
        // In a closed chain of five points, points 0 and 4 both use the flags of points 0 and 3.
        // They get the same shift, so the contour meets without a gap.
        const bool closed = last > 0 && p[0].x == p[last].x && p[0].y == p[last].y;
        const int32_t own = closed && k == last ? p[0].flags : p[k].flags;
        const int32_t prev = k > 0 ? p[k - 1].flags : (closed ? p[last - 1].flags : 0);
        double x = p[k].x, y = p[k].y;
        if (f > 0) {
            if (xFlagged(own) || xFlagged(prev))
                x += f;
            if (yFlagged(own) || yFlagged(prev))
                y += f;
        } else if (g > 0) {
            if (xFlagged(own) || xFlagged(prev))
                x -= g;
            if (yFlagged(own) || yFlagged(prev))
                y -= g;
        }
        const DPoint m = transform.map(DPoint(x, y));
        out[0] = float(m.x);
        out[1] = float(m.y);
    };
    auto screenBoundsOf = [&](const sChain& c) {
        // Clipped in image space first, so a long chain claims only its part inside the view for
        // repainting.
        const IRect r = c.bounds.intersected(viewRect);
        return outwardRect(mapRectBounds(transform, DRectT(r.left, r.top, r.right, r.bottom)));
    };

    buckets_.clear();
    const int n = int(chains_.size());
    if (n >= kMaxBuckets) {
        buckets_.resize(kMaxBuckets);
        // Rounded up so that every chain finds a bucket: 120 chains give h = 3, buckets 0 to 39
        // take three each and the last ten stay empty.
        const int h = (n + kMaxBuckets - 1) / kMaxBuckets;
        for (int b = 0; b < kMaxBuckets; ++b) {
            sBucket& bucket = buckets_[size_t(b)];
            bucket.segments.reserve(size_t(30 * h) * 2);
            for (int c = b * h; c < std::min(n, b * h + h); ++c) {
                const sChain& chain = chains_[size_t(c)];
                if (chain.count <= 1 || !rectsMeet(chain.bounds, viewRect))
                    continue;
                float prev[2], cur[2];
                mapPoint(chain, 0, prev);
                for (int k = 1; k < chain.count; ++k) {
                    mapPoint(chain, k, cur);
                    // Chains share a bucket here, so each segment stores both its ends; a strip
                    // would draw a line from one chain to the next. Five points make 16 floats.
                    bucket.segments.insert(bucket.segments.end(), {prev[0], prev[1], cur[0], cur[1]});
                    prev[0] = cur[0];
                    prev[1] = cur[1];
                }
                bucket.screenBounds = bucket.screenBounds.isEmpty() ? screenBoundsOf(chain)
                                                                    : bucket.screenBounds.united(screenBoundsOf(chain));
                bucket.state = sBucket::HoldsPoints;
            }
        }
        return;
    }
    buckets_.resize(size_t(n));
    for (int c = 0; c < n; ++c) {
        const sChain& chain = chains_[size_t(c)];
        sBucket& bucket = buckets_[size_t(c)];
        // A skipped chain keeps its bucket, with state 0 and empty bounds, so bucket and chain
        // indices stay equal in this branch.
        if (chain.count <= 1 || !rectsMeet(chain.bounds, viewRect))
            continue;
        bucket.strip.resize(size_t(chain.count) * 2);
        for (int k = 0; k < chain.count; ++k)
            mapPoint(chain, k, bucket.strip.data() + 2 * k);
        bucket.screenBounds = screenBoundsOf(chain);
        bucket.state = sBucket::HoldsPoints;
    }
}

// Hands out each queued area once: the list is emptied even of areas that miss the clip.
bool MaskOutline::FlushPending(RectList& region, const IRect& clip)
{
    bool added = false;
    for (IRect r : pending_) {
        r.intersect(clip);
        if (!r.isEmpty()) {
            region.add(r);
            added = true;
        }
    }
    pending_.clear();
    return added;
}

// Adds the places the outline left as well as those it now covers. The bucket bounds stay, so they
// are added again on each call.
bool MaskOutline::CollectRepaint(RectList& region, const IRect& clip)
{
    bool added = FlushPending(region, clip);
    for (const sBucket& b : buckets_) {
        if (b.screenBounds.isEmpty())
            continue;
        const IRect r = b.screenBounds.intersected(clip);
        if (!r.isEmpty()) {
            region.add(r);
            added = true;
        }
    }
    return added;
}

// Measures chains_ as last built, so after an update below zoom 0.5 this is the box of the
// simplified contour.
DRectT MaskOutline::Bounds() const
{
    DRectT b;
    if (rebuild_)
        return b;
    for (const sChain& c : chains_) {
        if (c.count <= 1)
            continue;
        const DRectT r(c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom);
        b = b.isEmpty() ? r : b.united(r);
    }
    return b;
}

}  // namespace Orvex::GPU
