#pragma once
// Progress and cancel of one adjustment apply. An apply opens a level; a level is divided into
// stages of equal share per channel or of area share per rectangle, and a rectangle counts one
// step per 64 x 64 tile (or per band of rows). Every level closes on a published step, so that the
// next level starts where this one ended even when a step from another thread dropped its value.
// Work stops between channels, rectangles and tiles once the record is cancelled; what was
// written stays written, and a caller that must not show half a result applies to a copy.
// A null record means no progress and no cancel. Stage operations belong to the applying thread;
// steps and the cancel flag may come from the job pool.

#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <bitset>
#include <cstdint>

namespace Orvex::Document::detail {

inline bool cancelled(const DataStorage::ProgressData* progress)
{
    return progress && progress->IsCanceled();
}

// Whether the record takes stages (not null, not flat).
inline bool staged(const DataStorage::ProgressData* progress)
{
    return progress && !progress->isFlat();
}

// One nested level for its lifetime; a level that was not cancelled ends fully counted.
class ProgressLevel
{
public:
    explicit ProgressLevel(DataStorage::ProgressData* progress) : guard_(progress), progress_(progress) {}
    ~ProgressLevel()
    {
        if (staged(progress_) && !progress_->IsCanceled()) {
            // The rest of the level as one finished stage, whatever its parts counted.
            progress_->NextStage(1.0);
            progress_->SetStepCount(1);
            progress_->step();
        }
    }
    ProgressLevel(const ProgressLevel&) = delete;
    ProgressLevel& operator=(const ProgressLevel&) = delete;

private:
    DataStorage::ProgressData::SubStageGuard guard_;
    DataStorage::ProgressData* progress_;
};

inline uint64_t rectArea(const IRect& r)
{
    return r.isEmpty() ? 0 : uint64_t(r.width()) * uint64_t(r.height());
}

// The rectangle runner: processRect(part) for every rectangle of region cut to bounds, in order,
// each a stage of its share of the area with a sub-stage of the tiles that part touches
// (processRect steps once per tile). Stops before a rectangle once cancelled.
template <class Fn>
void processRegion(const RectRegion& region, const IRect& bounds, DataStorage::ProgressData* progress,
                   Fn&& processRect)
{
    ProgressLevel level(progress);
    double total = 0;
    for (const IRect& r : region)
        total += double(rectArea(r.intersected(bounds)));
    for (const IRect& r : region) {
        if (cancelled(progress))
            return;
        const IRect part = r.intersected(bounds);
        if (part.isEmpty())
            continue;
        if (!staged(progress)) {
            processRect(part);
            continue;
        }
        progress->NextStage(double(rectArea(part)) / total);
        DataStorage::ProgressData::BeginTileSubStage(progress, part);
        processRect(part);
        // Steps from the job pool publish with one attempt; the last one counts here.
        if (!progress->IsCanceled())
            progress->updateValue();
        progress->EndSubStage();
    }
}

// fn(id) for every channel of ids in ascending order, each a stage of equal share. Stops before a
// channel once cancelled.
template <class Fn>
void forEachChannel(unsigned ids, DataStorage::ProgressData* progress, Fn&& fn)
{
    ProgressLevel level(progress);
    const double share = 1.0 / double(std::max<size_t>(std::bitset<32>(ids).count(), 1));
    for (DataStorage::ChannelIdIterator it(ids); !it.atEnd(); ++it) {
        if (cancelled(progress))
            return;
        if (staged(progress))
            progress->NextStage(share);
        fn(*it);
    }
}

// One step after a tile or band.
inline void countTile(DataStorage::ProgressData* progress)
{
    if (progress)
        progress->step();
}

} // namespace Orvex::Document::detail
