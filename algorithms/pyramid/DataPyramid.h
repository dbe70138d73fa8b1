#pragma once
// DataPyramid: a lazily filled multi-resolution copy of a plane, the data behind the views, the
// navigator, printing and the scene graph's composite.
//
// Level 0 has the full size; each further level is the previous one halved ((w + 1) >> 1, at
// least 1), down to the first level that fits one 64 x 64 tile. One level, the current level,
// holds the master data. Every other level is derived on demand, one tile and one channel at a
// time, when something reads it: coarser levels by a 2:1 reduction of the next finer one (box
// means, or point picks for indexed data and filterMode 0), finer levels by nearest enlargement
// of the next coarser one. Writes go to the current level through Level::channelRW and mark the
// matching tiles of every other level stale; the changed area collects in pendingRegion() (level-0
// coordinates, widened to whole tiles) and, as written, in changedRegion() until a signal
// publishes them.
//
// Signals (meta-object order) each carry a transaction number from one process-wide counter:
// Recreated (the levels were replaced), Updated (pendingRegion() changed), PaletteChanged,
// ProfileChanged. Listeners connect directly: the pyramid is readable while they run, and
// pendingRegion() is valid only during the emission.
//
// Ownership: held by value by its owners, never reference-counted; the copy constructor shares
// tiles, palette and profile. Channels are shared with planes and other pyramids by reference
// count, and a shared channel is replaced by a private copy (sharing its tiles) before it is
// written.
//
// Threads: one thread (the owner's) writes and restructures a pyramid. Reads may come from several
// threads at once: the bookkeeping of what is derived (dirty regions, valid words) is kept under
// one lock per pyramid, so each stale tile is derived once and its readers wait for it. Each
// level's reader/writer lock guards its channel slots.
//
// Failure: broken preconditions of creation (channel ids outside 1-16, a palette without id 12 or
// beside other ids, user or zero channel types, mixed types, a palette over non-8-bit data) are
// programming errors: a fatal log message ends the process. Ids the pyramid lacks read as null
// and are skipped by writes; sizes with a side that is not positive mean 64 x 64.

#include "algorithms/pyramid/DataPyramidLevel.h"
#include "foundation/PointT.h"
#include "foundation/RectRegion.h"
#include "foundation/SizeT.h"
#include "storage/ColorProcessing.h"
#include "storage/DataChannel.h"
#include "storage/DataPalette.h"
#include "storage/PixelFormat.h"
#include "storage/PixelPlane.h"
#include "storage/PixelPlaneSource.h"

#include <QObject>

#include <mutex>
#include <vector>

namespace Orvex {
namespace DataStorage {

class DataPyramid : public QObject, public PlanePyramidSource
{
    Q_OBJECT

public:
    static constexpr int SlotCount = PlaneLevelSource::SlotCount;  // channel ids 0 .. 16

    // One level of the pyramid (DataPyramidLevel.h).
    using Level = DataPyramidLevel;

    // No levels.
    DataPyramid();
    // Shares palette, profile and the source's tiles; separate channel objects; everything pending.
    DataPyramid(const DataPyramid& other);
    // Indexed: one 8-bit Indexed channel, filterMode 0.
    DataPyramid(DataPalette::ptr_t palette, const ISize& size, ProfilePtr profile);
    DataPyramid(const PixelFormat& format, const ISize& size, ProfilePtr profile);
    // One channel of the type per set bit, ascending ids.
    DataPyramid(unsigned mask, ChannelType type, const ISize& size, ProfilePtr profile);
    // Level 0 shares the plane's own channel objects of ids 1-16; palette and profile the plane's.
    explicit DataPyramid(const PixelPlane& plane);
    ~DataPyramid() override;
    DataPyramid& operator=(const DataPyramid&) = delete;

    // Number of levels for a level-0 size; 0 for an empty size.
    static int levelCount(const ISize& size);
    int levelCount() const { return int(levels_.size()); }
    // The level to show at a view scale; rewrites scale to the residual relative to that level.
    int levelForScale(double& scale) const;

    Level& level(int i) { return levels_[size_t(i)]; }
    const Level& level(int i) const { return levels_[size_t(i)]; }
    int currentLevel() const { return currentLevel_; }
    Level& current() { return levels_[size_t(currentLevel_)]; }
    const Level& current() const { return levels_[size_t(currentLevel_)]; }

    // The current level's channel over the whole level (empties its dirty region); null without
    // levels or for an absent id.
    const DataChannel* channel(ChannelId id) const;
    bool hasChannel(ChannelId id) const;
    // Level 0's channels within the mask, ascending, with their types.
    PixelFormat pixelFormat(unsigned mask) const;

    const DataPalette::ptr_t& paletteRef() const { return palette_; }
    const ProfilePtr& profileRef() const { return profile_; }
    // Bit 0: box reduction (else point picks); the viewport reads bit 1 for its own purpose.
    int filterMode() const { return filterMode_; }
    // Applies to tiles derived afterwards; derived tiles are not recomputed.
    void setFilterMode(int mode) { filterMode_ = mode; }
    const RectRegion& pendingRegion() const { return pendingRegion_; }
    // The part of pendingRegion() that changed: the rectangles written to level 0 as they were
    // (narrowed to the differing samples by copyChangesFromPlane and small replaceChannel calls),
    // everything else as in pendingRegion().
    const RectRegion& changedRegion() const { return changedRegion_; }

    // ---- PlanePyramidSource
    const PlaneLevelSource* finestLevel() const override { return levels_.empty() ? nullptr : &levels_[0]; }
    DataPalette::ptr_t palette() const override { return palette_; }
    ProfilePtr profile() const override { return profile_; }

    // ---- Updates and signals (DataPyramidUpdates.cpp). All run on the owner's thread and emit
    // with no lock held.
    // Publishes Updated when anything is pending.
    void flushUpdates();
    // The plane (current level's size and channels) becomes the current level's content, sharing
    // its channel objects; the region is what changed.
    void updateFromPlane(const PixelPlane& plane, const RectRegion& region);
    // The same from the source's level of this pyramid's current index.
    void updateFromPyramid(const DataPyramid& source, const RectRegion& region);
    // Slot id becomes a tile-sharing copy of the channel (current level's size and type); false
    // and nothing changed otherwise.
    bool replaceChannel(ChannelId id, const DataChannel& channel, const RectRegion& region);
    // Brings the pyramid up to date with the plane; rebuilds (Recreated) when it does not fit.
    void setPlane(const PixelPlane& plane);
    // Shows the source's content; rebuilds through a copy when it does not fit.
    void assign(const DataPyramid& source);
    // Exchanges the levels, palette, profile and filterMode; Recreated on both, one transaction.
    void swap(DataPyramid& other);
    // New, empty content of that size with the same channel set.
    void resize(const ISize& size);
    void setProfile(const ProfilePtr& profile);
    // Makes level n hold the master data; keepContent derives it from the old current level first.
    // The change is pending, published by the next flushUpdates.
    void setCurrentLevel(int n, bool keepContent);

    // ---- Transfers into the current level (DataPyramidTransfer.cpp). They emit nothing, except
    // the whole-channel and whole-plane fast paths, which publish at once.
    void copyFromChannel(const DataChannel& channel, ChannelId id, const IRect& rect, const IPoint& point);
    // Region in channel coordinates, copied to r + offset.
    void copyFromChannel(const DataChannel& channel, ChannelId id, const RectRegion& region, const IPoint& offset);
    // Region in pyramid coordinates; the channel's origin lies at position.
    void copyChannelAt(const RectRegion& region, const DataChannel& channel, ChannelId id, const IPoint& position);
    void copyFromPyramid(const DataPyramid& source, unsigned mask, const IRect& rect, const IPoint& point);
    void copyFromPlane(const PixelPlane& plane, unsigned mask, const IRect& rect, const IPoint& point);
    // copyFromPlane to the same place, recording in changedRegion() only the samples that differ
    // from what level 0 held (when level 0 is current; else as copyFromPlane). For writers whose
    // areas are whole tiles though far fewer samples changed.
    void copyChangesFromPlane(const PixelPlane& plane, unsigned mask, const IRect& rect);
    // A null pixel fills zeros; samples are converted to the channels' types.
    void fillRect(const IRect& rect, const void* pixel, const PixelFormat& format);
    void fillRegion(const RectRegion& region, const void* pixel, const PixelFormat& format);
    // Interleaved buffer (first pixel = rect's top-left; stride 0 = packed rows) into the channels.
    void setData(const IRect& rect, const void* buffer, int stride, const PixelFormat& format);
    // Through a colour conversion whose output layout names channels of this pyramid (all of them
    // must be present, of the layout's type, else nothing is written and false is returned).
    bool setData(const IRect& rect, const void* buffer, int stride, const ColorProcessing& processing);

    // The last transaction number handed out (0 before the first).
    static int lastTransaction();
    // Restarts the counter (tests and diagnostics).
    static void setLastTransaction(int value);

signals:
    void Recreated(int transaction);
    void Updated(int transaction);
    void PaletteChanged(int transaction);
    void ProfileChanged(int transaction);

private:
    friend class DataPyramidLevel;
    enum class Signal { Recreated, Updated, PaletteChanged, ProfileChanged };

    void create(ISize size, const PixelFormat& format, DataPalette::ptr_t palette, ProfilePtr profile,
                bool shareLevel0);
    void repoint();
    static int nextTransaction();
    void publish(Signal s, int transaction);
    void publish(Signal s) { publish(s, nextTransaction()); }
    void settlePaletteAndProfile(const DataPalette::ptr_t& palette, const ProfilePtr& profile);
    // Makes level n current without carrying content (setPlane's and assign's switch): every
    // other level is stale afterwards.
    void switchCurrentTo(int n);
    // Makes level n current; only the old current level gets (all-zero) valid words.
    void makeCurrent(int n);
    void setPendingToLevel0();
    unsigned level0Mask() const;
    ChannelType level0Type() const;
    // The current level that a channel transfer into slot id writes to, or null when there is
    // nothing to write: no levels, an id outside 1 .. 16, a slot level 0 lacks, or a channel of
    // the level's size and type at the same place, adopted whole over region instead.
    Level* channelCopyTarget(const DataChannel& channel, ChannelId id, const RectRegion& region, bool samePlace);

    RectRegion pendingRegion_;
    RectRegion changedRegion_;
    int currentLevel_ = 0;
    std::vector<Level> levels_;
    DataPalette::ptr_t palette_;
    ProfilePtr profile_;
    int filterMode_ = 1;
    // Held by Level::validate and Level::invalidate over their whole recursion: readers on several
    // threads would otherwise edit the same dirty regions and valid words.
    mutable std::recursive_mutex derivation_;
};

}  // namespace DataStorage
}  // namespace Orvex
