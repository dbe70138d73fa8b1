#include "filters/adjustments/lutedit/LutPreviewThread.h"

#include "filters/adjustments/lut/LutApply.h"

namespace Orvex::Document {

RectRegion Adj_LUTedit_UI::PreviewThread::pendingAreas()
{
    RectRegion areas = request.areas;
    areas.alignToGrid(kTile, true);
    areas.intersect(result.rect());
    areas.subtract(processed);
    return areas;
}

// One rectangle at a time, and the tiles of one counted on runProgress, so that a cancel is seen
// soon; a rectangle left half done stays out of processed and is computed again.
bool Adj_LUTedit_UI::PreviewThread::apply(const RectRegion& areas)
{
    for (const IRect& r : areas)
        if (runProgress.IsCanceled() ||
            !applyLUTPreview(request.lut, request.trilinear, source, result, RectRegion(r), &runProgress))
            return false;
    return !runProgress.IsCanceled();
}

void Adj_LUTedit_UI::PreviewThread::run()
{
    const bool resized = result.size() != source.size();
    if (resized)
        result = source;
    if (resized || request.level != last.level || request.counter != last.counter ||
        request.trilinear != last.trilinear) {
        processed.clear();
        changed.clear();
    }
    const RectRegion areas = pendingAreas();
    if (areas.isEmpty() || runProgress.IsCanceled()) {
        done = true;
        return;
    }
    if (!apply(areas))
        return;
    last = request;
    processed.unite(areas);
    changed.unite(areas);
    done = true;
}

} // namespace Orvex::Document
