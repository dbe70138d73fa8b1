#pragma once
// PlanePyramid: a multi-resolution copy of a plane. Level 0 has the full size and is written by the
// owner; every further level is the previous one halved ((w + 1) >> 1, at least 1) and is rebuilt
// lazily, tile by tile, when asked for. Each level keeps per channel group the areas that are out
// of date (a ChannelRegions: one region shared by the colour ids, one each for ids 13-17);
// update() marks an area of level 0 and the matching areas of every coarser level, validate()
// rebuilds the dirty tiles under a request, finer levels first. Planes with a palette are reduced
// by picking samples (indices stay valid), all others by 2 x 2 means.
//
// The scene graph's pyramid of a node's rendered result: unlike DataPyramid (the views' lazily
// filled copy, with a movable current level, per-tile valid bits and signals) level 0 is always
// the master and coarser levels follow it by dirty regions. Its level count is
// DataPyramid::levelCount's, less the levels below the minimum side.
//
// No lock of its own: the owner serialises updates and validations. Empty masks, empty regions and
// areas that miss the levels do nothing; no operation reports errors.

#include "storage/ChannelRegions.h"
#include "storage/PixelPlane.h"

#include <vector>

namespace Orvex {
namespace DataStorage {

class PlanePyramid
{
public:
    class Level
    {
    public:
        Level() = default;

        // Rebuilds the dirty tiles under the area for the ids of the mask; returns the level's plane.
        PixelPlane* validate(const IRect& rect, unsigned mask);
        PixelPlane* validate(const RectRegion& region, unsigned mask);
        // Each id of the regions' mask over the region of its group.
        PixelPlane* validate(const ChannelRegions& regions);
        // Rebuilds id over rect from the next finer level (refreshed first); with remove the area
        // leaves the dirty region. Level 0 is never computed: its owner keeps it current.
        void refreshTiles(ChannelId id, const IRect& rect, bool remove);
        void refreshTiles(ChannelId id, const RectRegion& region, bool remove);

        int index() const { return index_; }
        PixelPlane& plane() { return plane_; }
        const PixelPlane& plane() const { return plane_; }
        const ChannelRegions& dirty() const { return dirty_; }
        ChannelRegions& dirty() { return dirty_; }

    private:
        friend class PlanePyramid;
        RectRegion* dirtyRegionOf(ChannelId id);
        void removeArea(ChannelId id, const RectRegion& area);

        PlanePyramid* owner_ = nullptr;
        int index_ = -1;
        PixelPlane plane_;
        ChannelRegions dirty_;
    };

    PlanePyramid() = default;
    // Levels for the format and size; every level dirty everywhere. The minimum side (above 64)
    // drops the levels whose longer side in tiles would fall below it.
    PlanePyramid(const PixelFormat& format, const ISize& size, ProfilePtr profile, int minimumSide);
    PlanePyramid(const PlanePyramid& other);
    PlanePyramid& operator=(const PlanePyramid& other);
    void swap(PlanePyramid& other) noexcept;
    void clear();
    void setProfile(const ProfilePtr& profile);

    // Marks the region (aligned to tiles) dirty for the mask's groups; with level0Current level 0
    // is declared up to date instead and only the coarser levels are marked.
    void update(const RectRegion& region, unsigned mask, bool level0Current);
    void update(const ChannelRegions& regions, bool level0Current);

    // Level i validated over its whole area for its ids 1-17; null for an index out of range.
    PixelPlane* levelPlane(int index);

    int levelCount() const { return int(levels_.size()); }
    Level& level(int i) { return levels_[size_t(i)]; }
    const Level& level(int i) const { return levels_[size_t(i)]; }
    int minimumSide() const { return minimumSide_; }

private:
    void build(const PixelFormat& format, ISize size, const ProfilePtr& profile, int minimumSide);
    void repoint() noexcept;
    // Adds a level-0 area scaled down to every coarser level.
    void markCoarser(const RectRegion& area, unsigned mask, bool colour, unsigned extraMask);

    int minimumSide_ = 0;
    std::vector<Level> levels_;
};

}  // namespace DataStorage
}  // namespace Orvex
