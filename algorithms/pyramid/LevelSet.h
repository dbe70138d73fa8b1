#pragma once
// LevelSet: a pyramid of planes at scales 1, 1/2, 1/4 ... whose levels record their out-of-date
// areas per channel group. The scene graph keeps its composite in one, every render node its
// results; owners mark areas dirty in full-resolution pixels, the set spreads the marks to every
// coarser level (rounded outward) and keeps the rectangle lists short by widening their alignment
// step (64 up to 6400) when a list reaches 100 rectangles, relaxing it by halves as lists shrink.
// Owners recompute the dirty areas level by level and clear what they produced.
//
// A sibling of PlanePyramid: the same halved levels ((w + 1) / 2, at least 1), but the set does
// not reduce anything itself; each level is produced by its owner.
//
// Plain value without locks: one owner uses it from one thread at a time. Copies share the
// planes' channels (and so their tiles); every level's owner pointer names the set holding it.

#include "storage/ChannelRegions.h"
#include "storage/PixelPlane.h"

#include <vector>

namespace Orvex {
namespace DataStorage {

class LevelSet
{
public:
    class Level
    {
    public:
        Level() = default;

        // Re-tunes the alignment steps after a region grew or shrank.
        void coarsenRegions();

        const LevelSet* owner() const { return owner_; }
        int index() const { return index_; }
        PixelPlane& plane() { return plane_; }
        const PixelPlane& plane() const { return plane_; }
        ChannelRegions& dirty() { return dirty_; }
        const ChannelRegions& dirty() const { return dirty_; }
        // Steps of the regions of ids 13 .. 17, then of the colour region.
        int step(int i) const { return steps_[i]; }
        IRect rect() const { return plane_.rect(); }

    private:
        friend class LevelSet;
        void resetSteps();

        LevelSet* owner_ = nullptr;
        int index_ = -1;
        PixelPlane plane_;
        ChannelRegions dirty_;
        int steps_[6] = {64, 64, 64, 64, 64, 64};
    };

    static constexpr int ColourStep = 5;
    static constexpr int FirstStep = 64;
    static constexpr int LastStep = 6400;
    static constexpr int CoarsenAt = 100;

    LevelSet() = default;
    LevelSet(const PixelFormat& format, const ISize& size, const ProfilePtr& profile, int minimumSide);
    LevelSet(unsigned mask, ChannelType type, const ISize& size, const ProfilePtr& profile, int minimumSide);
    LevelSet(const LevelSet& other);
    LevelSet& operator=(const LevelSet& other);
    void swap(LevelSet& other) noexcept;

    // Levels for the size (64 x 64 when it is empty), fewer the larger minimumSide (above 64) is;
    // every level wholly dirty for its channels within ids 1-17.
    void build(const ISize& size, const PixelFormat& format, const ProfilePtr& profile, int minimumSide);
    void clear();
    // A new profile makes every level wholly dirty.
    void setProfile(const ProfilePtr& profile);
    // The coarsest level whose scale is not below zoom; zoom becomes what is left to apply to it.
    int levelForZoom(double& zoom) const;

    void markDirty(const IRect& rect, unsigned mask);
    void markDirtyRegion(const RectRegion& region, unsigned mask);
    void addDirty(const ChannelRegions& regions);
    void markAllDirty(unsigned mask);
    void clearDirty();

    // Level 0's format within the mask (empty without levels) and its profile.
    PixelFormat pixelFormat(unsigned mask) const;
    ProfilePtr profile() const;
    // 1 size or format (within ids 1-17) differ, -1 only the profile, 0 nothing.
    int differs(const PixelFormat& format, const ISize& size, const ProfilePtr& profile) const;

    int minimumSide() const { return minimumSide_; }
    int count() const { return int(levels_.size()); }
    bool empty() const { return levels_.empty(); }
    Level& operator[](int i) { return levels_[size_t(i)]; }
    const Level& operator[](int i) const { return levels_[size_t(i)]; }
    // Level 0's size, 0 x 0 without levels.
    ISize size() const { return levels_.empty() ? ISize(0, 0) : levels_.front().plane_.size(); }
    // A level-0 rectangle taken to level i, rounded outward.
    static IRect scaledToLevel(const IRect& rect, int level);

private:
    void repoint() noexcept;

    int minimumSide_ = -1;
    std::vector<Level> levels_;
};

}  // namespace DataStorage
}  // namespace Orvex
