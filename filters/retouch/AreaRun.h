#pragma once
// The area run: rebuilds every selection mark of the retouching filter's stroke map from its
// surroundings with the engine of the filter's algorithm. The marks are split into connected
// regions; regions whose bounding box is smaller than one tile (4096 pixels) join the first group
// whose tile-aligned rectangle meets their box, so that many specks cost one engine call; larger
// regions get a group each. Each group's pixels become the "being rebuilt" value, the engine runs
// over the group's work rectangle as the region run gives it (regionWorkRect with the schedule's
// seam margin), and (not in batch) the job reports -4 so that the GUI thread copies
// the group's result into the layer before the next group. In batch the groups go through the
// region run's schedule, which rebuilds groups that cannot see each other side by side with the
// result of the groups' order.
//
// Refused with the filter's last error: no selection ("No selection, please check the area for
// retouching") and marks covering more than half of the layer ("Free area is too small, please
// reduce the checks or protects"). Cancelling before the groups fails silently. On a layer with
// transparency the run sees the hidden colours covered (HiddenColours.h). Worker thread (or
// the batch thread); only local data besides the filter's work plane, map and dirty rectangles.

#include "foundation/RectT.h"

#include <vector>

namespace Orvex::DataStorage {
class DataChannel;
class ProgressData;
} // namespace Orvex::DataStorage

namespace Orvex::Document::Filters {

class Pentimore;

// One engine call of the run: the regions' labels and their tile-aligned rectangle.
struct AreaGroup
{
    int areaSum = 0;
    IRect rect;
    std::vector<int> labels;
    IRect bounds; // of the regions' boxes
};

struct AreaRegion
{
    int label = 0;
    IRect bounds; // exclusive right and bottom
};

// Groups the regions in label order; totalArea receives the sum of their bounding-box areas.
std::vector<AreaGroup> groupRegions(const std::vector<AreaRegion>& regions, long long& totalArea);

// Non-zero elements of an 8-bit channel inside the rectangle; uniform tiles are counted whole.
long long countMarkedPixels(const DataStorage::DataChannel& channel, const IRect& rect);

bool RunArea(Pentimore& filter, bool batch, DataStorage::ProgressData& progress);

// The part of the layer a run over holes may take sources from: the holes' bounds grown by the
// search window on both sides, with room for the patches and the tile grid.
IRect runSourceRect(const IRect& holes, int searchRegion);

} // namespace Orvex::Document::Filters
