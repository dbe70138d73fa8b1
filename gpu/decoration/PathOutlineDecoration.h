#pragma once
// PathOutlineDecoration: the workspace's display of the vector paths of the current shapes layer
// or document path: the outline of the whole set (one path shape, id 1, in the outline
// decoration) and square handles on the anchors of the selected paths (area shapes in the handle
// decoration, two per handle: a filled inner square and an outlined outer one, ids from 1 up),
// filled in the outline colour for selected points, white with a black border otherwise. Handles
// are laid out in view coordinates through the image-to-view transform, 7 interface-scaled
// pixels wide; the ones no longer needed are hidden with an empty rectangle and kept.
//
// The workspace owns one, attaches it to each viewport and calls it when the current paths, the
// point selection, the view transform or the interface scale change. The selection must be valid
// for the set (PathPointSelection::IsValidFor); the workspace clears an invalid one first.
// GUI thread only.

#include "algorithms/paths/PathPointSelection.h"
#include "algorithms/paths/VPaths.h"
#include "foundation/AffineTransform.h"
#include "gpu/decoration/Decoration.h"

#include <QColor>

namespace Orvex::GPU {

class FastViewport;

class PathOutlineDecoration
{
public:
    PathOutlineDecoration();
    ~PathOutlineDecoration();
    PathOutlineDecoration(const PathOutlineDecoration&) = delete;
    PathOutlineDecoration& operator=(const PathOutlineDecoration&) = delete;

    // Shows paths (may be null) with the selection; m is the image-to-view transform (null: the
    // handles keep their layout). keepOutline skips rebuilding the outline when the set is the
    // one already shown.
    void SetPaths(const DataStorage::VPaths::ptr_t& paths, const DataStorage::PathPointSelection& selection,
                  const DAffineTransform* m, bool keepOutline);
    void SetTransform(const DAffineTransform& m, bool keepOutline);
    void SetScale(double scale);
    void Attach(FastViewport* viewport);
    void Detach(FastViewport* viewport);
    void Update(const DAffineTransform* m, bool keepOutline);

    const DataStorage::VPaths::ptr_t& paths() const { return paths_; }
    const DataStorage::PathPointSelection& selection() const { return selection_; }
    Decoration& outline() { return outline_; }
    Decoration& handles() { return handles_; }
    double scale() const { return scale_; }
    int handleCount() const { return handleCount_; }
    bool showPoints() const { return showPoints_; }
    void setShowPoints(bool show) { showPoints_ = show; }
    const QColor& color() const { return color_; }

private:
    void layOutHandles(const DataStorage::VPath& path, const std::set<int>& points, const DAffineTransform& m,
                       double size, int& nextId, int& count);

    DataStorage::VPaths::ptr_t paths_;
    DataStorage::PathPointSelection selection_;
    Decoration outline_;
    Decoration handles_;
    double scale_ = 0.0;
    bool showPoints_ = true;
    int32_t handleCount_ = 0;
    QColor color_ = QColor(24, 132, 236, 255);
};

} // namespace Orvex::GPU
