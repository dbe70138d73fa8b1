/*
 * Keeps the path overlay in step with the path that the active layers resolve to.
 * updatePathOverlay resolves that path, gets its geometry and placement from PathTargetGeometry
 * and rebuilds the overlay, while RepositionPathOverlay only moves what was built last. Both rely
 * on the remembered overlayPaths_ and overlayPlace_.
 */
#include "document/layers/ShapesLayer.h"
#include "document/workspace/WorkSpace.h"

namespace Orvex::Document {

// Path data wins over a shapes layer, and each brings its own transform. On false both out
// parameters keep the values they came in with.
bool PathTargetGeometry(const DocumentData::ResolvedPath& target, DataStorage::VPaths::ptr_t& paths,
                        XFormUtils::XFormParams& place)
{
    if (target.pathData && target.pathData->paths) {
        paths = target.pathData->paths;
        place = target.pathData->GetXForm(1);
        return true;
    }
    if (auto* shapes = qobject_cast<ShapesLayer*>(target.layer); shapes && shapes->GetData() && shapes->GetData()->paths) {
        paths = shapes->GetData()->paths;
        place = shapes->GetXForm();
        return true;
    }
    return false;
}

void WorkSpace::SetPathOverlay(Detail::IPathOverlay* overlay)
{
    if (overlay == pathOverlay_)
        return;
    pathOverlay_ = overlay;
    // Forgetting the last build matters when the new overlay has no image yet: the update below
    // then returns early, and RepositionPathOverlay does nothing while overlayPaths_ is empty.
    overlayPaths_.reset();
    overlayPoints_ = ActiveLayers::PathPoints();
    if (overlay)
        updatePathOverlay(false);
}

void WorkSpace::updatePathOverlay(bool onlyIfChanged)
{
    if (pathOverlaySuppressed_ || !pathOverlay_ || !pathOverlay_->HasImage())
        return;
    DataStorage::VPaths::ptr_t paths;
    XFormUtils::XFormParams place;
    bool show = false;
    if (document_) {
        const DocumentData::ResolvedPath r =
            document_->ResolvePath(uint32_t(activeLayers_.activePathId), activeLayers_);
        // A layer's own path is the filter's business: shown only when it asks for the outline.
        const bool documentPath = r.path && !r.layer;
        const bool layerPath = r.layer && filter_ && filter_->ShowsPathOutline();
        show = (documentPath || layerPath) && PathTargetGeometry(r, paths, place);
    }
    if (!show) {
        if (onlyIfChanged && !overlayPaths_)
            return;
        overlayPaths_.reset();
        overlayPoints_ = ActiveLayers::PathPoints();
        pathOverlay_->Rebuild(DataStorage::VPaths::ptr_t(), DataStorage::PathPointSelection(),
                              pathOverlay_->ImageTransform(), false);
        return;
    }
    // Paths are compared by pointer and the placement is not compared, so a change of placement
    // alone gets through only with onlyIfChanged false.
    if (onlyIfChanged && paths.get() == overlayPaths_.get() && activeLayers_.pathPoints == overlayPoints_)
        return;
    // The decoration draws handles by index: points of another set must not reach it.
    DataStorage::PathPointSelection points{activeLayers_.pathPoints.points, activeLayers_.pathPoints.flag};
    if (!points.IsValidFor(*paths)) {
        activeLayers_.pathPoints.points.clear();
        points.entries.clear();
    }
    overlayPaths_ = paths;
    overlayPoints_ = activeLayers_.pathPoints;
    // Kept apart from the image transform, so that RepositionPathOverlay can combine it with a
    // newer one without resolving the path again.
    overlayPlace_ = place.matrix;
    DAffineTransform m = pathOverlay_->ImageTransform();
    m.multiply(overlayPlace_);
    pathOverlay_->Rebuild(paths, points, m, !onlyIfChanged);
}

void WorkSpace::RepositionPathOverlay()
{
    if (pathOverlaySuppressed_ || !pathOverlay_ || !overlayPaths_ || !pathOverlay_->HasImage())
        return;
    DAffineTransform m = pathOverlay_->ImageTransform();
    m.multiply(overlayPlace_);
    pathOverlay_->SetTransform(m, false);
}

} // namespace Orvex::Document
