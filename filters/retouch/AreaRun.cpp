/*
 * Runs a retouching engine over the marked parts of a stroke map. Marked pixels are split into
 * connected regions, small ones are gathered into groups, and the run is refused when nothing is
 * selected or too much is marked. A batch run hands all groups over in one call; otherwise each
 * group is marked in the map and restored in turn, with a partial update shown after it. Failures
 * return false, with the refusals described in the filter's errorText.
 */
#include "filters/retouch/AreaRun.h"

#include "filters/retouch/Pentimore.h"
#include "filters/retouch/RunMessages.h"


#include "algorithms/region/ConnectedComponents.h"
#include "foundation/ProgressData.h"
#include "processing/ProcessingRunner.h"
#include "restore/jobs/MaskKernels.h"
#include "restore/jobs/RegionRun.h"
#include "storage/ChannelType.h"
#include "storage/DataChannel.h"

#include <QCoreApplication>

#include <algorithm>

namespace Orvex::Document::Filters {

using DataStorage::DataChannel;
using DataStorage::ProgressData;

namespace {

constexpr int kSmallRegionArea = 4096; // one tile

// Grows a rectangle outward to the 64-pixel grid: 70..130 becomes 64..192. Negative coordinates
// need their own branch to round away from zero: -1 goes down to -64.
IRect alignToTiles(const IRect& r)
{
    auto down = [](int v) { return v >= 0 ? v & ~63 : -((-v + 63) & ~63); };
    auto up = [&](int v) { return down(v + 63); };
    return IRect(down(r.left), down(r.top), up(r.right), up(r.bottom));
}

// An empty rectangle is ignored, which lets a running union begin with one without pulling in its
// coordinates.
IRect unite(const IRect& a, const IRect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return IRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

// Right and bottom are exclusive, so rectangles that merely touch do not intersect.
bool intersects(const IRect& a, const IRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

QString trArea(const char* text) { return QCoreApplication::translate("Pentimore", text); }

} // namespace

// Gathers regions so that many small spots do not each cost a run. A 20 x 20 region at (10, 10)
// opens a group covering tile 0..64; a second one at (40, 40) joins it, giving an area sum of 800
// and bounds of 10..60. The result depends on the order of regions, and groups that come to
// overlap later stay separate.
std::vector<AreaGroup> groupRegions(const std::vector<AreaRegion>& regions, long long& totalArea)
{
    std::vector<AreaGroup> groups;
    totalArea = 0;
    for (const AreaRegion& region : regions) {
        // The area of the bounding box, not the number of marked pixels; a thin diagonal line
        // counts as its whole box.
        const int area = region.bounds.width() * region.bounds.height();
        totalArea += area;
        const IRect tiles = alignToTiles(region.bounds);
        AreaGroup* target = nullptr;
        // A box of 64 x 64 or more is not small and opens its own group, even on top of an
        // existing one.
        if (area < kSmallRegionArea)
            for (AreaGroup& g : groups)
                if (!g.rect.isEmpty() && intersects(g.rect, region.bounds)) {
                    target = &g;
                    break;
                }
        if (target) {
            target->areaSum += area;
            // The group's rect stays on the tile grid, while bounds stays tight around the
            // regions.
            target->rect = unite(target->rect, tiles);
            target->labels.push_back(region.label);
            target->bounds = unite(target->bounds, region.bounds);
        } else {
            groups.push_back(AreaGroup{area, tiles, {region.label}, region.bounds});
        }
    }
    return groups;
}

// Counts nonzero pixels of a one-byte channel within rect, whatever their value; other element
// sizes give 0.
long long countMarkedPixels(const DataChannel& channel, const IRect& rect)
{
    const IRect clip = rect.intersected(channel.rect());
    if (clip.isEmpty() || channel.elementSize() != 1)
        return 0;
    long long count = 0;
    // Holds one whole tile, despite its name.
    std::vector<uint8_t> row(64 * 64);
    for (int ty = clip.top >> 6; ty <= (clip.bottom - 1) >> 6; ++ty)
        for (int tx = clip.left >> 6; tx <= (clip.right - 1) >> 6; ++tx) {
            const int n = channel.tileNumber(tx, ty);
            const IRect part = channel.validTileRect(n).intersected(clip);
            if (part.isEmpty())
                continue;
            // A uniform tile is counted from its single value, without copying its pixels.
            if (channel.isTileUniform(n)) {
                uint8_t v = 0;
                channel.tileValue(n, &v);
                if (v)
                    count += (long long)part.width() * part.height();
                continue;
            }
            // The stride equals the part's width, so the pixels lie packed and the count can run
            // over them in one go.
            DataStorage::getData(channel, part, row.data(), unsigned(part.width()));
            const size_t total = size_t(part.width()) * size_t(part.height());
            count += (long long)(total - size_t(std::count(row.begin(), row.begin() + long(total), uint8_t(0))));
        }
    return count;
}

// Surrounds the holes with a margin: a search region of 100 gives 456 pixels on each side. A
// negative setting counts as 0. The result is not clipped to the plane.
IRect runSourceRect(const IRect& holes, int searchRegion)
{
    const int m = 2 * std::max(0, searchRegion) + 256;
    return holes.isEmpty() ? IRect() : IRect(holes.left - m, holes.top - m, holes.right + m, holes.bottom + m);
}

bool RunArea(Pentimore& filter, bool batch, ProgressData& progress)
{
    ProgressData::SubStageGuard stage(&progress);
    DataChannel& map = filter.strokeMap_;

    DataChannel labels;
    std::vector<DataStorage::ComponentInfo> components;
    DataStorage::labelComponents(labels, components, map, kStrokeSelection);
    std::vector<AreaRegion> regions;
    regions.reserve(components.size());
    for (const auto& c : components)
        regions.push_back(AreaRegion{c.label, c.bounds});
    long long totalArea = 0;
    const std::vector<AreaGroup> groups = groupRegions(regions, totalArea);

    // Tested before the empty check, so a cancelled run does not report a missing selection.
    if (progress.IsCanceled())
        return false;
    if (groups.empty()) {
        filter.restore_.errorText = trArea("No selection, please check the area for retouching");
        return false;
    }
    const long long n = (map.width() < 1 || map.height() < 1) ? 0 : (long long)map.width() * map.height();
    // Box areas can overstate the selection, so they serve as a cheap first test; the pixel count
    // decides. On a 1000 x 1000 map both must pass 500000 to refuse the run.
    if (totalArea > n / 2 && countMarkedPixels(map, map.rect()) > n / 2) {
        filter.restore_.errorText = trArea("Free area is too small, please reduce the checks or protects");
        return false;
    }

    // A queued run keeps the engine it was queued with.
    const int algorithm = batch ? filter.algorithm_ : filter.job_.algorithm;
    if (!engineAvailable(algorithm, filter.restore_.errorText))
        return false;
    const RestoreEngine engine = engineForAlgorithm(algorithm);
    IRect holes;
    for (const AreaGroup& g : groups)
        holes = unite(holes, g.bounds);
    // A named object, so that it lives until the function returns and spans the engine calls of
    // both branches.
    DataStorage::HiddenColours::Scope covered(filter.hiddenColours_, filter.workPlane_,
                                              runSourceRect(holes, filter.restore_.params.sRegion));
    if (batch) {
        std::vector<RegionGroup> calls;
        calls.reserve(groups.size());
        for (const AreaGroup& g : groups)
            calls.push_back(RegionGroup{g.bounds.intersected(map.rect()), g.labels, double(g.areaSum)});
        // The batch call takes all the progress as one stage.
        progress.NextStage(1.0);
        return runRegionGroups(filter.restore_, engine, &progress, labels, calls,
                               scheduleForAlgorithm(algorithm, filter.restore_));
    }
    // The groups' work rectangles as in batch: a hole edge on the tile grid keeps room for its seams.
    const int seam = scheduleForAlgorithm(algorithm, filter.restore_).seamMargin;
    for (const AreaGroup& g : groups) {
        // Each group advances progress by its share of the summed areas: 800 of 2000 is 0.4.
        progress.NextStage(totalArea > 0 ? double(g.areaSum) / double(totalArea) : 1.0);
        // Marks this group's labels with the value the engine call below is given, so the marking
        // has to come first. The tile-aligned rect contains every region of the group.
        UpdateMask_DP<DataStorage::ChannelU8, int> mark(kStrokeLocalRun, g.labels);
        DataStorage::ProcessingTarget target;
        target.channel = &map;
        target.area = RectRegion(g.rect.intersected(map.rect()));
        DataStorage::runProcessing3(mark, target, DataStorage::ProcessingSource{&map, IPoint(0, 0)},
                                    DataStorage::ProcessingSource{&labels, IPoint(0, 0)});
        // A failure ends the loop at once; groups restored before it are not undone here.
        if (!engine(filter.restore_, kStrokeLocalRun, regionWorkRect(g.bounds, map.rect(), seam), nullptr))
            return false;
        if (filter.IsEnabled())
            filter.EmitSignalToGUI(kReportPartial, nullptr);
    }
    return true;
}

} // namespace Orvex::Document::Filters
