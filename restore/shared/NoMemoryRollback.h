#pragma once

// Tool runs that find no memory end as failures: a std::bad_alloc out of a run would end the
// filter's worker thread, and one thrown midway through the write-back would leave part of the
// result in the work plane and the stroke map.

#include "foundation/RectRegion.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RestoreTexts.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <new>
#include <optional>

namespace Orvex {
namespace Document {
namespace Filters {

// Runs run(); when memory runs out, puts the work plane and the stroke map back as they were
// (copies that share their tiles, taken before), sets the filter's error text (unless the tool
// says nothing of its own) and returns false. A call that shares the plane (planeShared) puts
// nothing back: that would undo what calls side by side wrote meanwhile, and the copy would have
// them detach the plane's channels at once; the filter rolls their run back.
template <class Run>
bool failCleanlyWithoutMemory(RestoreContext& filter, Run run, bool withText = true)
{
    try {
        std::optional<DataStorage::PixelPlane> plane;
        std::optional<DataStorage::DataChannel> strokes;
        if (filter.snapshot && !filter.planeShared)
            plane.emplace(*filter.snapshot);
        if (filter.strokeMap && !filter.planeShared)
            strokes.emplace(*filter.strokeMap);
        try {
            return run();
        } catch (const std::bad_alloc&) {
            if (plane)
                filter.snapshot->swapUnlocked(*plane);
            if (strokes)
                filter.strokeMap->swap(*strokes);
            throw;
        }
    } catch (const std::bad_alloc&) {
        if (withText)
            filter.errorText = restoreText(kMemoryText);
        return false;
    }
}

// Runs run() on a stroke map alone: when memory runs out the map is put back as it was (a copy
// that shares its tiles, taken before) and dirtyTiles emptied before the std::bad_alloc goes on
// to whoever reports it.
template <class Run>
bool strokesKeptWithoutMemory(DataStorage::DataChannel& strokes, RectRegion& dirtyTiles, Run run)
{
    DataStorage::DataChannel kept(strokes);
    try {
        return run();
    } catch (const std::bad_alloc&) {
        strokes.swap(kept);
        dirtyTiles.clear();
        throw;
    }
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
