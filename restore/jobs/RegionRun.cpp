#include "restore/jobs/RegionRun.h"

#include "algorithms/region/ConnectedComponents.h"
#include "foundation/ProgressData.h"
#include "processing/ProcessingRunner.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/engines/core_ai/PentimoreCore_ai.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/jobs/MaskKernels.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/WorkBuffers.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

using DataStorage::ComponentInfo;
using DataStorage::DataChannel;
using DataStorage::ProgressData;

RestoreEngine engineForAlgorithm(int algorithm)
{
    switch (algorithm) {
    case AlgorithmSmallDetails:
        return &PentimoreCore_v3;
    case AlgorithmGeneralProcessing:
        return &PentimoreCore;
    default:
        return [](RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress) {
            return PentimoreCore_ai(filter, holeValue, workRect, progress);
        };
    }
}

bool runRegions(RestoreContext& filter, const RestoreEngine& engine, ProgressData* progress, RegionRunResult* result,
                std::uint8_t markValue)
{
    RegionRunResult local;
    RegionRunResult& r = result ? *result : local;
    r = RegionRunResult();
    DataChannel* strokes = filter.strokeMap;
    if (!engine || !filter.snapshot || !strokes || strokes->type() != DataStorage::ChannelU8 ||
        !(strokes->size() == filter.snapshot->size()))
        return false;
    ProgressData* p = progress ? progress : &filter.progress();
    ProgressData::SubStageGuard stage(p);

    DataChannel labels;
    std::vector<ComponentInfo> regions;
    DataStorage::labelComponents(labels, regions, *strokes, markValue);
    r.regions = int(regions.size());
    double totalArea = 0;
    for (const ComponentInfo& region : regions)
        totalArea += double(region.bounds.width()) * region.bounds.height();

    const IRect full = strokes->rect();
    for (const ComponentInfo& region : regions) {
        if (p->IsCanceled())
            return false;
        p->NextStage(double(region.bounds.width()) * region.bounds.height() / totalArea);

        UpdateMask_DP<DataStorage::ChannelU8, int> mark(kStrokeLocalRun, {region.label});
        DataStorage::ProcessingTarget target;
        target.channel = strokes;
        target.area = RectRegion(region.bounds);
        DataStorage::runProcessing3(mark, target, DataStorage::ProcessingSource{strokes, IPoint(0, 0)},
                                    DataStorage::ProcessingSource{&labels, IPoint(0, 0)});

        const IRect workRect = DataStorage::alignOutward64(region.bounds).intersected(full);
        if (!engine(filter, kStrokeLocalRun, workRect, progress)) {
            r.failedLabel = region.label;
            return false;
        }
        ++r.rebuilt;
    }
    return true;
}

bool runRegions(RestoreContext& filter, int algorithm, ProgressData* progress, RegionRunResult* result,
                std::uint8_t markValue)
{
    return runRegions(filter, engineForAlgorithm(algorithm), progress, result, markValue);
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
