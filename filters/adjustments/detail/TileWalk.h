#pragma once
// The tile walk of the per-pixel adjustment jobs (photo filter, colour balance): N channels of one
// plane, changed in place. Each rectangle of a region, in list order, is a progress stage weighted
// by its area with a sub-stage of one step per 64 x 64 tile; cut to the channels, its tile columns
// run from left >> 6 to ((right + 63) >> 6) - 1 and rows likewise (a rectangle wholly outside
// counts one step). Every tile, clipped to the rectangle, hands its elements to the job in runs of indices
// (y mod 64) * 64 + (x mod 64) within the tile's block; a tile that is uniform in every channel
// and wholly covered is handed over as one element and stays uniform. Cancel is read before each
// rectangle and after each tile: the tiles done stay written. Bands of tile rows run on the job
// pool, each with its own writers (the job's run function must be safe on several threads).
// Threads: the plane's writer rules.

#include "filters/adjustments/detail/ApplyProgress.h"
#include "foundation/JobsPool.h"
#include "foundation/RectRegion.h"
#include "storage/PixelPlane.h"
#include "storage/TileReader.h"

#include <array>

namespace Orvex::Document::detail {

// Channels 13 and above (transparency, masks, user channels) of a source with more than one
// channel, copied in ascending id into a destination that is another plane, over region; false
// once cancelled after a channel.
inline bool copyPlainChannels(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                              const RectRegion& region, DataStorage::ProgressData* progress)
{
    if (&source == &destination || source.channelCount() <= 1)
        return true;
    for (DataStorage::ChannelIdIterator it(source.channelMask(DataStorage::ChannelMasks::AllIds & ~0x1FFFu));
         !it.atEnd(); ++it) {
        if (destination.channel(*it))
            destination.channelRW(*it)->copyRects(*source.channel(*it), region, IPoint(0, 0));
        if (cancelled(progress))
            return false;
    }
    return true;
}

// The colour channels mask of source over region into destination when they are two planes, so
// that the job works in place and a cancelled run leaves the source's samples after its tiles.
inline void takeColours(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                        unsigned mask, const RectRegion& region)
{
    if (&source != &destination)
        destination.copyChannelsRegion(source, mask, region, IPoint(0, 0));
}

// Calls rgb(), cmyk() or lab() by the source's colour channels (ids 1 to 12) taken exactly as
// {2, 3, 4}, {5, 6, 7, 8} or {9, 10, 11}; nothing for any other set.
template <class Rgb, class Cmyk, class Lab>
void byColourModel(const DataStorage::PixelPlane& source, Rgb&& rgb, Cmyk&& cmyk, Lab&& lab)
{
    const unsigned colours = source.channelMask(DataStorage::ChannelMasks::AllIds) & DataStorage::ChannelMasks::Color;
    if (colours == 0x1Cu)
        rgb();
    else if (colours == 0x1E0u)
        cmyk();
    else if (colours == 0xE00u)
        lab();
}

template <typename T, size_t N>
class TileWalk
{
public:
    // run(T* const* blocks, int first, int end): elements first .. end - 1 of the blocks.
    using Blocks = std::array<T*, N>;

    // The channels first to first + N - 1 of plane; valid() is false when one is missing.
    TileWalk(DataStorage::PixelPlane& plane, DataStorage::ChannelId first)
    {
        for (size_t i = 0; i < N; ++i) {
            const DataStorage::ChannelId id = first + DataStorage::ChannelId(i);
            channels_[i] = plane.channel(id) ? plane.channelRW(id) : nullptr;
            if (!channels_[i])
                return;
            bounds_ = i ? bounds_.intersected(channels_[i]->rect()) : channels_[i]->rect();
        }
        valid_ = true;
    }

    bool valid() const { return valid_; }

    template <class Run>
    void processRegion(const RectRegion& region, DataStorage::ProgressData* progress, Run&& run)
    {
        const bool staged = detail::staged(progress);
        const DataStorage::ProgressData::SubStageGuard level(progress);
        double total = 0;
        for (const IRect& r : region)
            total += double(rectArea(r));
        for (const IRect& r : region) {
            if (cancelled(progress))
                break;
            // Clipped to the channels first: a rectangle beyond the plane has no tiles to walk
            // (it counts one step), and its coordinates cannot overflow.
            const IRect part = r.intersected(bounds_);
            if (staged) {
                progress->NextStage(total > 0 ? double(rectArea(r)) / total : 0.0);
                DataStorage::ProgressData::BeginTileSubStage(progress, part.isEmpty() ? IRect(0, 0, 1, 1) : part);
            }
            if (part.isEmpty())
                countTile(progress);
            else
                processRect(part, progress, run);
            if (staged) {
                // Steps from the job pool publish with one attempt; the last one counts here.
                if (!progress->IsCanceled())
                    progress->updateValue();
                progress->EndSubStage();
            }
        }
    }

private:
    template <class Run>
    void processRect(const IRect& rect, DataStorage::ProgressData* progress, Run& run)
    {
        const int tx0 = rect.left >> 6, ty0 = rect.top >> 6;
        int tx1 = (rect.right + 63) >> 6, ty1 = (rect.bottom + 63) >> 6;
        if (tx1 <= tx0)
            tx1 = tx0 + 1;
        if (ty1 <= ty0)
            ty1 = ty0 + 1;
        JobsPool::parallelFor(0, unsigned(ty1 - ty0), [&](unsigned b0, unsigned b1) {
            std::array<DataStorage::TileWriter, N> writers;
            for (size_t i = 0; i < N; ++i)
                writers[i].setChannel(channels_[i]);
            for (int ty = ty0 + int(b0); ty < ty0 + int(b1); ++ty)
                for (int tx = tx0; tx < tx1; ++tx) {
                    const IRect part = rect.intersected(IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64));
                    countTile(progress);
                    if (!part.isEmpty())
                        processTile(writers, tx, ty, part, run);
                    if (cancelled(progress))
                        return;
                }
        });
    }

    template <class Run>
    void processTile(std::array<DataStorage::TileWriter, N>& writers, int tx, int ty, const IRect& part, Run& run)
    {
        Blocks blocks;
        const int n = channels_[0]->tileNumber(tx, ty);
        if (uniform(n, part)) {
            std::array<T, N> v;
            for (size_t i = 0; i < N; ++i) {
                channels_[i]->tileValue(n, &v[i]);
                blocks[i] = &v[i];
            }
            run(blocks.data(), 0, 1);
            for (size_t i = 0; i < N; ++i)
                channels_[i]->fillTile(n, &v[i]);
            return;
        }
        for (size_t i = 0; i < N; ++i) {
            writers[i].switchTo(tx, ty);
            blocks[i] = reinterpret_cast<T*>(writers[i].data());
        }
        // Rows of the whole tile width are one run.
        const bool full = part.width() == 64;
        for (int y = part.top; y < (full ? part.top + 1 : part.bottom); ++y) {
            const int first = (y & 63) * 64 + (part.left & 63);
            run(blocks.data(), first, first + (full ? 64 * part.height() : part.width()));
        }
    }

    bool uniform(int n, const IRect& part) const
    {
        for (size_t i = 0; i < N; ++i)
            if (part != channels_[i]->validTileRect(n) || !channels_[i]->isTileUniform(n))
                return false;
        return true;
    }

    std::array<DataStorage::DataChannel*, N> channels_{};
    IRect bounds_;
    bool valid_ = false;
};

} // namespace Orvex::Document::detail
