#pragma once
// PixelPlane: an image. A size, up to 31 channels addressed by channel id (0-30), a colour profile
// and, for indexed images, a palette. Planes are reference-counted and cheap to copy: copies share
// their channel objects, and channels share their tiles copy-on-write, so a copy costs a few
// reference counts and a write costs one tile. channelRW()/channelForOverwrite() give this plane a
// channel object of its own before it is written.
//
// Threads: one reader/writer lock guards the 31 slots, the channel count and the common type; it
// is held only for the slot access itself, never across pixel work (tiles carry their own row
// locks). Two threads may read one plane at once; a writer must be the only writer of the touched
// channels. channel() returns an unowned pointer, valid while the plane keeps that object. Size,
// palette and profile are read and set without the lock: change them only while the plane is idle.
// swap() locks this plane, then the other: never run opposite swaps of two planes at once.
//
// Failures: a channel type 0 reaching addChannel (through the format or mask constructors) throws
// the DataChannel error "DataChannel with element size = 0"; absent ids give null, 0 or false.
// Copies, fills and transfers (PlaneTransfer*.cpp) report nothing: empty or clipped-away areas do
// nothing and ids missing on either side are skipped.

#include "foundation/PointT.h"
#include "foundation/RectRegion.h"
#include "foundation/RefCounted.h"
#include "foundation/SizeT.h"
#include "foundation/Tagged.h"
#include "storage/ChannelRegions.h"
#include "storage/ColorProcessing.h"
#include "storage/DataChannel.h"
#include "storage/DataPalette.h"
#include "storage/PixelFormat.h"
#include "storage/PixelPlaneSource.h"

#include <shared_mutex>

class QImage;

namespace Orvex {
namespace DataStorage {

class PixelPlane : public RefCounted<MultiThreadedLocks>, public Tagged
{
public:
    using ptr_t = RefPtr<PixelPlane>;

    PixelPlane();
    // Shares the other's channel objects, palette and profile (under its lock, shared).
    PixelPlane(const PixelPlane& other);
    // The other is left empty.
    PixelPlane(PixelPlane&& other) noexcept;
    // The channel's size; the channel shared at the id.
    PixelPlane(const DataChannel& channel, ChannelId id);
    // New zero channels for every entry with a non-zero id, of the entry's type.
    PixelPlane(const PixelFormat& format, const ISize& size, ProfilePtr profile = ProfilePtr());
    PixelPlane(unsigned mask, ChannelType type, const ISize& size, ProfilePtr profile = ProfilePtr());
    // The finest level's channels (brought up to date first), the pyramid's palette and profile.
    explicit PixelPlane(const PlanePyramidSource& pyramid);
    explicit PixelPlane(const PlaneLevelSource& level);
    ~PixelPlane() override;

    PixelPlane& operator=(const PixelPlane& other);
    // Exchanges contents: the source receives this plane's old content.
    PixelPlane& operator=(PixelPlane&& other) noexcept;
    void assignFromPyramid(const PlanePyramidSource& pyramid);
    void assignFromLevel(const PlaneLevelSource& level);

    // ---- Channel access (ids 0-30, unchecked beyond that range).
    DataChannel* channel(ChannelId id) const;
    DataChannel* channel(const IRect&, ChannelId id) const { return channel(id); }
    // The channel made private to this plane (a copy of a shared channel object); null if absent.
    DataChannel* channelRW(ChannelId id);
    DataChannel* channelRW(const IRect&, ChannelId id) { return channelRW(id); }
    // Private without keeping the content (a new zero channel when shared); the id must be present.
    DataChannel* channelForOverwrite(ChannelId id);
    bool hasChannel(ChannelId id) const;
    unsigned channelMask(unsigned mask) const;
    // id 0: the common-type field; else the channel's type, 0 when absent.
    ChannelType channelType(ChannelId id) const;
    // The field when non-zero; else the one type of all present colour ids 1-12, 0 otherwise.
    ChannelType commonType() const;
    // Present ids of the mask, ascending, with their types; the 16 lowest at most.
    PixelFormat pixelFormat(unsigned mask) const;
    // Whether the profile's colour space fits the colour channels (true for empty planes and null).
    bool matchesProfile(const ProfilePtr& profile) const;

    // ---- Changes.
    void setChannel(ChannelId id, const DataChannel& channel);
    void addChannel(ChannelId id, ChannelType type);
    void removeChannel(ChannelId id);
    void swapChannels(ChannelId id, PixelPlane& other, ChannelId otherId);
    void resize(const ISize& size, bool keepContent);
    void setProfile(ProfilePtr profile);
    void setPalette(DataPalette::ptr_t palette) { palette_ = std::move(palette); }
    void swap(PixelPlane& other);
    void swapUnlocked(PixelPlane& other) noexcept;

    const ISize& size() const { return size_; }
    int width() const { return size_.width; }
    int height() const { return size_.height; }
    IRect rect() const { return IRect(0, 0, size_.width, size_.height); }
    const ISize& sizeInTiles() const { return sizeInTiles_; }
    int channelCount() const;
    const DataPalette::ptr_t& palette() const { return palette_; }
    const ProfilePtr& profile() const { return profile_; }

    // ---- Copies between planes (this plane is the destination; PlaneTransferCopy.cpp).
    void copyRect(const PixelPlane& source, const IRect& rect, const IPoint& point);
    void copyRegion(const PixelPlane& source, const RectRegion& region, const IPoint& offset);
    void copyChannelsRect(const PixelPlane& source, unsigned mask, const IRect& rect, const IPoint& point);
    void copyChannelsRegion(const PixelPlane& source, unsigned mask, const RectRegion& region, const IPoint& offset);
    // region in destination coordinates; source = destination - offset.
    void copyFromPlaneRegion(const RectRegion& region, const PixelPlane& source, unsigned mask, const IPoint& offset);
    void copyChannelRegions(const ChannelRegions& regions, const PixelPlane& source, const IPoint& offset);
    // Each id of the regions' mask that both planes have: its group's rectangles (source
    // coordinates, clipped to the source) copied to themselves moved by (dx, dy), clipped to this
    // plane; no colour conversion.
    void copyChannelRegionsWithOffset(const PixelPlane& source, const ChannelRegions& regions, int dx, int dy);
    void copyFromLevel(const PlaneLevelSource& level, const IRect& rect, const IPoint& point);
    void copyFromLevel(const PlanePyramidSource& pyramid, const IRect& rect, const IPoint& point);
    void copyChannelsFromLevel(const PlaneLevelSource& level, unsigned mask, const IRect& rect, const IPoint& point);
    void copyFromChannel(const RectRegion& region, const DataChannel& channel, ChannelId id, const IPoint& offset);
    // Whole-plane copy at the origin between compatible planes: shares everything instead.
    bool shareIfWhole(const PixelPlane& source, unsigned mask, const IRect& rect, const IPoint& point);
    bool shareIfWholeLevel(const PlaneLevelSource& level, unsigned mask, const IRect& rect, const IPoint& point);

    // ---- Converted copies (PlaneTransferConvert.cpp): the channels of the processing's formats.
    void copyConvertedRect(const PixelPlane& source, const ColorProcessing& t, const IRect& rect, const IPoint& point);
    void copyConvertedFromLevel(const PlaneLevelSource& level, const ColorProcessing& t, const IRect& rect,
                                const IPoint& point);

    // ---- Fills (PlaneTransferFill.cpp); a null pixel means zero.
    void fillRect(const IRect& rect, const void* pixel, const PixelFormat& format);
    void fillRegion(const RectRegion& region, const void* pixel, const PixelFormat& format);
    void fillChannelRegions(const ChannelRegions& regions, const void* pixel, const PixelFormat& format);

    // ---- Buffer transfers through a processing object (PlaneTransferConvert.cpp); stride 0 =
    // packed rows of the unclipped width. The buffer starts at rect's top-left pixel.
    void getDataRect(const IRect& rect, void* buffer, int stride, const ColorProcessing& t) const;
    void setDataRect(const IRect& rect, const void* buffer, int stride, const ColorProcessing& t);

    // ---- Qt images (QtImage.cpp); always true. The forms that fit a side: toQImage in
    // algorithms/resampling/QtImageFit.h.
    static bool makeQImage(QImage& out, ProfilePtr targetProfile, const PixelPlane& plane, bool forceRGB);

private:
    void initFromLevel(const PlaneLevelSource& level, DataPalette::ptr_t palette, ProfilePtr profile);
    void addChannelLocked(ChannelId id, ChannelType type);

    ISize size_;
    ISize sizeInTiles_;
    int channelCount_ = 0;
    ChannelType commonType_ = 0;
    DataPalette::ptr_t palette_;
    ProfilePtr profile_;
    DataChannel::ptr_t channels_[ChannelIds::SlotCount];
    // Guards the channel slots. Two bytes, as a plane is copied for every document version;
    // waiters spin and yield, which suits its holders (slot look-ups and exchanges, channel copies
    // that share tables).
    mutable RowLock lock_;
};

// The processing that converts the colour ids of source into those of destination, or null.
ColorProcessing::ptr_t planeColorProcessing(const PixelPlane& source, const PixelPlane& destination);
ColorProcessing::ptr_t levelColorProcessing(const PlaneLevelSource& source, const PixelPlane& destination);

// A single channel receives the channel id of a plane over a region (destination coordinates;
// source = destination - offset); nothing when the plane lacks the id.
void copyChannelFromPlane(DataChannel& destination, const RectRegion& region, const PixelPlane& source,
                          ChannelId id, const IPoint& offset);

}  // namespace DataStorage
}  // namespace Orvex
