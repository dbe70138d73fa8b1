/*
 * Keeps a plane at full size with halved copies of it, and recomputes the copies only on request.
 * update() records changed areas on level 0, unless that is already current, and scaled down on
 * every coarser level. validate() later walks the requested tiles; a stale one first has the finer
 * level refreshed beneath it, down to level 0, and is then reduced from it by two. Levels reach
 * each other through owner pointer and index, so both are renewed after every copy, swap and
 * build.
 */
#include "algorithms/pyramid/PlanePyramid.h"

#include "algorithms/pyramid/DataPyramid.h"
#include "algorithms/resampling/Halve.h"
#include "storage/TileWalk.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr unsigned ExtraFirst = ChannelIds::Alpha;
constexpr unsigned ExtraLast = ChannelIds::VMask;

// Adding into an empty region copies it whole; that counts as a change.
bool addInto(RectRegion& target, const RectRegion& source)
{
    if (source.isEmpty())
        return false;
    if (target.isEmpty()) {
        target = source;
        return true;
    }
    bool changed = false;
    for (const IRect& r : source)
        changed |= target.add(r);
    return changed;
}

IRect scaledDown(const IRect& r, int g)
{
    return IRect(r.left / g, r.top / g, (r.right + g - 1) / g, (r.bottom + g - 1) / g);
}

int highestColourId(unsigned mask)
{
    const unsigned c = mask & ChannelMasks::Color;
    // __builtin_clz is undefined for 0, hence the test; -1 matches no channel id. For bits 2, 3
    // and 4 the result is 4.
    return c ? 31 - __builtin_clz(c) : -1;
}

}  // namespace

PlanePyramid::PlanePyramid(const PixelFormat& format, const ISize& size, ProfilePtr profile, int minimumSide)
{
    build(format, size, profile, minimumSide);
}

PlanePyramid::PlanePyramid(const PlanePyramid& other) : minimumSide_(other.minimumSide_), levels_(other.levels_)
{
    repoint();
}

PlanePyramid& PlanePyramid::operator=(const PlanePyramid& other)
{
    if (this != &other) {
        PlanePyramid copy(other);
        swap(copy);
    }
    return *this;
}

void PlanePyramid::swap(PlanePyramid& other) noexcept
{
    std::swap(minimumSide_, other.minimumSide_);
    levels_.swap(other.levels_);
    repoint();
    other.repoint();
}

void PlanePyramid::clear()
{
    levels_.clear();
}

void PlanePyramid::setProfile(const ProfilePtr& profile)
{
    for (Level& l : levels_)
        l.plane_.setProfile(profile);
}

void PlanePyramid::repoint() noexcept
{
    for (size_t i = 0; i < levels_.size(); ++i) {
        levels_[i].owner_ = this;
        levels_[i].index_ = int(i);
    }
}

void PlanePyramid::build(const PixelFormat& format, ISize size, const ProfilePtr& profile, int minimumSide)
{
    int n = DataPyramid::levelCount(size);
    if (n <= 0) {
        size = ISize(64, 64);
        n = 1;
    }
    if (minimumSide > 64) {
        const int c = DataPyramid::levelCount(ISize(minimumSide, minimumSide));
        // With 6 levels for the size and 3 for minimumSide, 4 remain; level 0 is kept in either
        // case.
        n = c < n ? n - c + 1 : 1;
    }
    minimumSide_ = minimumSide;
    levels_.clear();
    levels_.resize(size_t(n));
    int w = size.width, h = size.height;
    for (int i = 0; i < n; ++i) {
        Level& l = levels_[size_t(i)];
        PixelPlane plane(format, ISize(w, h), profile);
        l.plane_.swap(plane);
        l.dirty_.set(l.plane_.channelMask(ChannelMasks::RegionIds), IRect(0, 0, w, h));
        w = std::max(1, (w + 1) >> 1);
        h = std::max(1, (h + 1) >> 1);
    }
    repoint();
}

void PlanePyramid::markCoarser(const RectRegion& area, unsigned mask, bool colour, unsigned extraMask)
{
    // Starts at 1 because the callers record level 0 themselves. The colour channels share one
    // region, while each extra channel has its own.
    for (size_t k = 1; k < levels_.size(); ++k) {
        const int g = 1 << k;
        ChannelRegions& d = levels_[k].dirty_;
        for (const IRect& r : area) {
            const IRect s = scaledDown(r, g);
            if (s.isEmpty())
                continue;
            d.setMask(d.mask() | mask);
            if (colour)
                d.colorRegion().add(s);
            for (unsigned id = ExtraFirst; id <= ExtraLast; ++id)
                if (extraMask & channelBit(int(id)))
                    d.extraRegion(int(id)).add(s);
        }
    }
}

void PlanePyramid::update(const RectRegion& region, unsigned mask, bool level0Current)
{
    if (mask == 0 || region.isEmpty())
        return;
    RectRegion copy = region;
    copy.alignToGrid(64, false);
    // Without levels the area becomes empty and the call ends below, before levels_[0] is used.
    copy.intersect(levels_.empty() ? IRect() : levels_[0].plane_.rect());
    if (copy.isEmpty())
        return;
    ChannelRegions& d0 = levels_[0].dirty_;
    if (level0Current) {
        // The caller has already brought level 0 up to date, so its whole record goes, areas
        // outside the region included.
        d0.clear();
    } else {
        d0.setMask(d0.mask() | mask);
        bool changed = false;
        if (mask & ChannelMasks::Color)
            changed |= addInto(d0.colorRegion(), copy);
        for (unsigned id = ExtraFirst; id <= ExtraLast; ++id)
            if (mask & channelBit(int(id)))
                changed |= addInto(d0.extraRegion(int(id)), copy);
        // Nothing new on level 0 means that the coarser levels were marked when the area was first
        // recorded.
        if (!changed)
            return;
    }
    markCoarser(copy, mask, mask & ChannelMasks::Color, mask & ChannelMasks::ExtraIds);
}

void PlanePyramid::update(const ChannelRegions& regions, bool level0Current)
{
    const unsigned own = regions.mask();
    if (own == 0 || levels_.empty())
        return;
    RectRegion colour = regions.colorRegion();
    RectRegion extra[ChannelRegions::ExtraCount];
    for (int i = 0; i < ChannelRegions::ExtraCount; ++i)
        extra[i] = regions.extraRegion(int(ExtraFirst) + i);
    const IRect bounds = levels_[0].plane_.rect();
    unsigned working = own;
    if (!colour.isEmpty())
        colour.alignToGrid(64, false);
    colour.intersect(bounds);
    if (colour.isEmpty())
        working &= ~ChannelMasks::Color;
    for (int i = 0; i < ChannelRegions::ExtraCount; ++i) {
        if (!extra[i].isEmpty())
            extra[i].alignToGrid(64, false);
        // Every copy is clipped, so no level is ever marked beyond its size.
        extra[i].intersect(bounds);
        if ((own & channelBit(int(ExtraFirst) + i)) && extra[i].isEmpty())
            working &= ~channelBit(int(ExtraFirst) + i);
    }
    if (working == 0)
        return;
    ChannelRegions& d0 = levels_[0].dirty_;
    if (level0Current) {
        d0.clear();
    } else {
        d0.setMask(d0.mask() | working);
        bool changed = RectRegion::addRegion(d0.colorRegion(), colour);
        for (int i = 0; i < ChannelRegions::ExtraCount; ++i)
            changed |= RectRegion::addRegion(d0.extraRegion(int(ExtraFirst) + i), extra[i]);
        if (!changed)
            return;
    }
    // Groups are spread one by one because each has its own area; passing only its bits keeps the
    // others unmarked.
    if ((own & ChannelMasks::Color) && !colour.isEmpty())
        markCoarser(colour, own & ChannelMasks::Color, true, 0);
    for (int i = 0; i < ChannelRegions::ExtraCount; ++i) {
        const unsigned bit = channelBit(int(ExtraFirst) + i);
        if ((own & bit) && !extra[i].isEmpty())
            markCoarser(extra[i], bit, false, bit);
    }
}

PixelPlane* PlanePyramid::levelPlane(int index)
{
    if (index < 0 || index >= levelCount())
        return nullptr;
    Level& l = levels_[size_t(index)];
    // Brings the whole level up to date before returning it. The plane stays the pyramid's own,
    // and rebuilding or clearing the levels ends its life.
    return l.validate(l.plane_.rect(), l.plane_.channelMask(ChannelMasks::RegionIds));
}

// ---- Level

RectRegion* PlanePyramid::Level::dirtyRegionOf(ChannelId id)
{
    if (id >= ChannelIds::Gray && id <= ChannelIds::Indexed)
        return &dirty_.colorRegion();
    if (ChannelRegions::isExtraId(id))
        return &dirty_.extraRegion(id);
    return nullptr;
}

void PlanePyramid::Level::removeArea(ChannelId id, const RectRegion& area)
{
    RectRegion* r = dirtyRegionOf(id);
    if (!r || area.isEmpty() || !(dirty_.mask() & channelBit(id)))
        return;
    r->subtract(area);
    // The colour bits go together, as they share the region that has just become empty.
    if (r->isEmpty())
        dirty_.setMask(dirty_.mask() & ~(ChannelRegions::isExtraId(id) ? channelBit(id) : ChannelMasks::Color));
}

// Rebuilds the stale tiles of one channel that rect touches. Derivation ends at level 0: nothing
// is computed for it, only its record shrinks when remove is set.
void PlanePyramid::Level::refreshTiles(ChannelId id, const IRect& rect, bool remove)
{
    if (index_ > 0 && owner_) {
        const RectRegion* R = dirtyRegionOf(id);
        if (R && !R->isEmpty() && !rect.isEmpty() && R->boundingRect().intersects(rect)) {
            Level& finer = owner_->levels_[size_t(index_ - 1)];
            Detail::forTileParts(rect, [&](int tx, int ty, const IRect& part) {
                // Tiles no dirty rectangle reaches are current: rebuilding them would give the
                // same samples.
                if (std::none_of(R->begin(), R->end(), [&](const IRect& d) { return d.intersects(part); }))
                    return;
                // Whole tiles are rebuilt, even if rect covers only part of one.
                const IRect T = Detail::tileSquare(tx, ty).intersected(plane_.rect());
                if (T.isEmpty())
                    return;
                // The source square is clipped to the finer level, whose size may be odd. With
                // widths 100 and 199, tile 64 to 100 reads 128 to 199, and half rounds back up to
                // 100.
                const IRect S = IRect(2 * T.left, 2 * T.top, 2 * T.right, 2 * T.bottom).intersected(finer.plane_.rect());
                // Must precede the reduction, which would otherwise read stale samples.
                finer.refreshTiles(id, S, remove);
                const DataChannel* src = finer.plane_.channel(id);
                if (!src || !plane_.hasChannel(id))
                    return;
                DataChannel& dst = *plane_.channelRW(id);
                const IRect half(S.left / 2, S.top / 2, (S.right + 1) / 2, (S.bottom + 1) / 2);
                if (plane_.palette())
                    downsample2x(dst, *src, half, S, nullptr);
                else
                    downsample2xBox(dst, *src, half, S, nullptr);
            });
        }
    }
    // Waits until the walk is over, because the walk tests each tile against the same region.
    if (remove && !rect.isEmpty())
        removeArea(id, RectRegion(rect));
}

void PlanePyramid::Level::refreshTiles(ChannelId id, const RectRegion& region, bool remove)
{
    // Rectangles are refreshed without removal, so finer levels keep their own records, and only
    // this level's area is removed at the end. The region must not be this level's own dirty
    // region, which is why validate() passes copies.
    for (const IRect& r : region)
        refreshTiles(id, r, false);
    if (remove)
        removeArea(id, region);
}

PixelPlane* PlanePyramid::Level::validate(const IRect& rect, unsigned mask)
{
    // Colour channels share one dirty region, so only the last of them may remove the area; done
    // earlier, the remaining ones would look current. With ids 2, 3 and 4 it is 4 that removes it,
    // which relies on ids being visited in ascending order. The removal then holds for every
    // colour channel, so the mask has to name all that are in use.
    const int top = highestColourId(mask);
    for (ChannelIdIterator it(mask & ChannelMasks::Color); !it.atEnd(); ++it)
        refreshTiles(*it, rect, *it == top);
    for (ChannelIdIterator it(mask & ChannelMasks::ExtraIds); !it.atEnd(); ++it)
        refreshTiles(*it, rect, true);
    return &plane_;
}

PixelPlane* PlanePyramid::Level::validate(const RectRegion& region, unsigned mask)
{
    const RectRegion area = region;  // the dirty region may be the argument itself
    const int top = highestColourId(mask);
    for (ChannelIdIterator it(mask & ChannelMasks::Color); !it.atEnd(); ++it)
        refreshTiles(*it, area, *it == top);
    for (ChannelIdIterator it(mask & ChannelMasks::ExtraIds); !it.atEnd(); ++it)
        refreshTiles(*it, area, true);
    return &plane_;
}

PixelPlane* PlanePyramid::Level::validate(const ChannelRegions& regions)
{
    const ChannelRegions areas = regions;  // may be this level's own dirty regions
    const unsigned mask = areas.mask();
    const int top = highestColourId(mask);
    // Each group brings its own area: colour channels are refreshed in the colour region, extra
    // channels in their own, and an empty region leaves its channels as they are.
    for (ChannelIdIterator it(mask & ChannelMasks::Color); !it.atEnd(); ++it)
        refreshTiles(*it, areas.colorRegion(), *it == top);
    for (ChannelIdIterator it(mask & ChannelMasks::ExtraIds); !it.atEnd(); ++it)
        refreshTiles(*it, areas.extraRegion(*it), true);
    return &plane_;
}

}  // namespace DataStorage
}  // namespace Orvex
