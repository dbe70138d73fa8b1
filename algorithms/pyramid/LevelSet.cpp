/*
 * Lays out planes at halved scales and records, per level and channel group, which areas their
 * owner still has to recompute. A marked area is aligned to 64-pixel tiles, clipped to level 0,
 * added there and then scaled to each coarser level; markAllDirty() skips this path and sets whole
 * levels. When a level's rectangle lists change on that path, its alignment steps are tuned again.
 * No samples are computed here, and a set without levels ignores marks.
 */
#include "algorithms/pyramid/LevelSet.h"

#include "algorithms/pyramid/DataPyramid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvex {
namespace DataStorage {

namespace {

// Slack for zooms that rounding left just below a power of two: 0.4999995 still counts as 0.5.
constexpr double kEpsilon = 9.999999974752427e-7;

// 64-pixel tiles, outward.
IRect toTiles(const IRect& r)
{
    // Clearing the low six bits rounds down, and adding 63 first rounds up: 70 to 130 becomes 64
    // to 192.
    return IRect(r.left & ~63, r.top & ~63, (r.right + 63) & ~63, (r.bottom + 63) & ~63);
}

// One region with its step: coarsened when long, relaxed when short.
void retune(RectRegion& region, int& step)
{
    // A list of 100 rectangles or more doubles its step, from 64 to 128 and on to 4096, then stops
    // at 6400, and is snapped to that grid. A shorter list only halves the step, never below 64;
    // its rectangles stay as they are.
    if (region.count() >= LevelSet::CoarsenAt) {
        step = step == 0 ? LevelSet::FirstStep : std::min(LevelSet::LastStep, step * 2);
        region.alignToGrid(step, true);
    } else if (step > LevelSet::FirstStep) {
        step = std::max(LevelSet::FirstStep, step / 2);
    }
}

}  // namespace

// ---- Level

void LevelSet::Level::resetSteps()
{
    std::fill(std::begin(steps_), std::end(steps_), FirstStep);
}

void LevelSet::Level::coarsenRegions()
{
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        retune(dirty_.extraRegion(id), steps_[id - ChannelIds::Alpha]);
    retune(dirty_.colorRegion(), steps_[ColourStep]);
}

// ---- LevelSet

LevelSet::LevelSet(const PixelFormat& format, const ISize& size, const ProfilePtr& profile, int minimumSide)
{
    build(size, format, profile, minimumSide);
}

LevelSet::LevelSet(unsigned mask, ChannelType type, const ISize& size, const ProfilePtr& profile, int minimumSide)
{
    build(size, PixelFormat(mask, type), profile, minimumSide);
}

LevelSet::LevelSet(const LevelSet& other) : minimumSide_(other.minimumSide_), levels_(other.levels_)
{
    repoint();
}

LevelSet& LevelSet::operator=(const LevelSet& other)
{
    if (this != &other) {
        LevelSet copy(other);
        swap(copy);
    }
    return *this;
}

void LevelSet::swap(LevelSet& other) noexcept
{
    std::swap(minimumSide_, other.minimumSide_);
    levels_.swap(other.levels_);
    repoint();
    other.repoint();
}

void LevelSet::repoint() noexcept
{
    for (Level& l : levels_)
        l.owner_ = this;
}

// Integer division truncates toward zero, so rounding outward needs coordinates that are not
// negative; the marking calls clip to level 0 beforehand. At level 2, 64 to 130 becomes 16 to 33.
IRect LevelSet::scaledToLevel(const IRect& r, int level)
{
    if (level <= 0)
        return r;
    const int f = 1 << level;
    return IRect(r.left / f, r.top / f, (r.right + f - 1) / f, (r.bottom + f - 1) / f);
}

void LevelSet::build(const ISize& sizeIn, const PixelFormat& format, const ProfilePtr& profile, int minimumSide)
{
    ISize size = sizeIn;
    int n = DataPyramid::levelCount(size);
    if (n <= 0) {
        size = ISize(64, 64);
        n = 1;
    }
    if (minimumSide > 64) {
        const int m = std::max(1, DataPyramid::levelCount(ISize(minimumSide, minimumSide)));
        // Drops the coarsest levels: with 6 levels for the size and 3 for minimumSide, 6 - 3 + 1 =
        // 4 remain. Level 0 is kept in either case.
        n = m >= n ? 1 : n - m + 1;
    }
    minimumSide_ = minimumSide;
    // Levels that survive the resize keep their old state, so the loop sets every field anew.
    levels_.resize(size_t(n));
    int w = size.width, h = size.height;
    for (int i = 0; i < n; ++i) {
        Level& l = levels_[size_t(i)];
        l.owner_ = this;
        l.index_ = i;
        PixelPlane fresh(format, ISize(w, h), profile);
        l.plane_.swap(fresh);
        l.dirty_.clear();
        l.dirty_.set(l.plane_.channelMask(ChannelMasks::RegionIds), IRect(0, 0, w, h));
        l.resetSteps();
        // Halving rounds up, so a width of 5 gives 3, 2 and 1 and no edge column is lost.
        w = std::max(1, (w + 1) / 2);
        h = std::max(1, (h + 1) / 2);
    }
}

void LevelSet::clear()
{
    levels_.clear();
}

void LevelSet::setProfile(const ProfilePtr& profile)
{
    if (levels_.empty())
        return;
    const unsigned mask = levels_.front().plane_.channelMask(ChannelMasks::RegionIds);
    for (Level& l : levels_) {
        l.plane_.setProfile(profile);
        l.dirty_.clear();
        l.dirty_.set(mask, l.rect());
        l.resetSteps();
    }
}

int LevelSet::levelForZoom(double& x) const
{
    const int n = count();
    if (n == 0)
        return 0;
    int i = 0;
    // Finds the first scale not above x. The comparison is negated so that a NaN runs to the end
    // and yields the coarsest level.
    while (i < n && !(x + kEpsilon >= std::ldexp(1.0, -i)))
        ++i;
    if (i == 0)
        return 0;
    // Unless x meets that scale, the next finer level is taken, so that what is left to apply
    // shrinks rather than enlarges: 0.3 stops at 1/4, steps back to 1/2 and leaves 0.6. A zoom
    // below the coarsest scale uses the coarsest level.
    if (i == n || std::fabs(x - std::ldexp(1.0, -i)) > kEpsilon)
        --i;
    x = std::ldexp(x, i);
    return i;
}

void LevelSet::markDirty(const IRect& r, unsigned mask)
{
    if (mask == 0 || r.isEmpty() || levels_.empty())
        return;
    const IRect a = toTiles(r).intersected(levels_.front().rect());
    if (a.isEmpty())
        return;
    if (levels_.front().dirty_.add(mask, a))
        levels_.front().coarsenRegions();
    // Coarser levels are marked even if level 0 already covered the area, because each level's
    // dirty area can be cleared separately.
    for (int i = 1; i < count(); ++i) {
        Level& l = levels_[size_t(i)];
        if (l.dirty_.add(mask, scaledToLevel(a, i)))
            l.coarsenRegions();
    }
}

void LevelSet::markDirtyRegion(const RectRegion& region, unsigned mask)
{
    if (mask == 0 || region.isEmpty() || levels_.empty())
        return;
    RectRegion r = region;
    r.alignToGrid(64, false);
    r.intersect(levels_.front().rect());
    if (r.isEmpty())
        return;
    if (levels_.front().dirty_.addRegion(mask, r))
        levels_.front().coarsenRegions();
    for (int i = 1; i < count(); ++i) {
        Level& l = levels_[size_t(i)];
        bool changed = false;
        for (const IRect& m : r) {
            const IRect s = scaledToLevel(m, i);
            if (!s.isEmpty())
                changed |= l.dirty_.add(mask, s);
        }
        if (changed)
            l.coarsenRegions();
    }
}

void LevelSet::addDirty(const ChannelRegions& regions)
{
    const unsigned given = regions.mask();
    if (given == 0 || levels_.empty())
        return;
    // Aligning and clipping need a copy, which also allows the argument to be a dirty area of this
    // very set.
    ChannelRegions copy = regions;
    const IRect bounds = levels_.front().rect();
    if (bounds.isEmpty())
        return;
    auto prepare = [&](RectRegion& r) {
        if (!r.isEmpty()) {
            r.alignToGrid(64, false);
            r.intersect(bounds);
        }
    };
    prepare(copy.colorRegion());
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        prepare(copy.extraRegion(id));
    // A group whose area vanished in clipping loses its bit, so that no bit is passed on without
    // an area.
    unsigned m = copy.mask();
    if (copy.colorRegion().isEmpty())
        m &= ~ChannelMasks::Color;
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if (copy.extraRegion(id).isEmpty())
            m &= ~channelBit(id);
    if (m == 0)
        return;
    copy.setMask(m);
    if (levels_.front().dirty_.merge(copy))
        levels_.front().coarsenRegions();

    bool coarserChanged = false;
    auto spread = [&](const RectRegion& source, unsigned bits, RectRegion& (*regionOf)(ChannelRegions&, ChannelId),
                      ChannelId id) {
        for (int i = 1; i < count(); ++i) {
            Level& l = levels_[size_t(i)];
            RectRegion& target = regionOf(l.dirty_, id);
            for (const IRect& r : source) {
                const IRect s = scaledToLevel(r, i);
                if (s.isEmpty())
                    continue;
                l.dirty_.setMask(l.dirty_.mask() | bits);
                coarserChanged |= target.add(s);
            }
        }
    };
    if ((given & ChannelMasks::Color) && !copy.colorRegion().isEmpty())
        spread(copy.colorRegion(), given & ChannelMasks::Color,
               [](ChannelRegions& c, ChannelId) -> RectRegion& { return c.colorRegion(); }, 0);
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if ((given & channelBit(id)) && !copy.extraRegion(id).isEmpty())
            spread(copy.extraRegion(id), channelBit(id),
                   [](ChannelRegions& c, ChannelId i) -> RectRegion& { return c.extraRegion(i); }, id);
    // Tuning waits until all groups are spread, since coarsenRegions() handles every group at
    // once; doing it per group would change the steps several times in one call.
    if (coarserChanged)
        for (int i = 1; i < count(); ++i)
            levels_[size_t(i)].coarsenRegions();
}

void LevelSet::markAllDirty(unsigned mask)
{
    if (mask == 0)
        return;
    for (Level& l : levels_) {
        // Groups outside the mask keep their areas, and so their bits.
        const unsigned kept = l.dirty_.mask() & ~mask;
        l.dirty_.set(mask, l.rect());
        l.dirty_.setMask(l.dirty_.mask() | kept);
        if (mask & ChannelMasks::Color)
            l.steps_[ColourStep] = FirstStep;
        for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
            if (mask & channelBit(id))
                l.steps_[id - ChannelIds::Alpha] = FirstStep;
    }
}

void LevelSet::clearDirty()
{
    for (Level& l : levels_)
        l.dirty_.clear();
}

PixelFormat LevelSet::pixelFormat(unsigned mask) const
{
    return levels_.empty() ? PixelFormat() : levels_.front().plane_.pixelFormat(mask);
}

ProfilePtr LevelSet::profile() const
{
    return levels_.empty() ? ProfilePtr() : levels_.front().plane_.profile();
}

int LevelSet::differs(const PixelFormat& format, const ISize& size, const ProfilePtr& profile) const
{
    // A different size or format wins over a different profile. A set without levels reports 0 x 0
    // and an empty format, so any real size yields 1.
    if (this->size() != size || pixelFormat(ChannelMasks::RegionIds) != format)
        return 1;
    return profile.get() != this->profile().get() ? -1 : 0;
}

}  // namespace DataStorage
}  // namespace Orvex
