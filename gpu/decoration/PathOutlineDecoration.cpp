/*
 * Draws a path set as one outline shape plus a pair of rectangles per anchor handle. SetPaths,
 * SetTransform and SetScale store their input and then go through Update, which alone switches the
 * visibility of both decorations. The outline keeps its geometry in image coordinates and carries
 * the transform on the decoration, while handles are mapped to view coordinates here. A transform
 * change therefore needs a new handle layout but can leave the outline's path alone.
 */
#include "gpu/decoration/PathOutlineDecoration.h"

#include "gpu/decoration/VPathsSet.h"
#include "gpu/viewport/FastViewport.h"
#include "gui/styles/UiScale.h"

#include <cmath>

namespace Orvex::GPU {

namespace {

// Scales closer than this count as equal; Attach also uses it to recognise a scale that is still
// 0.
constexpr double kEps = DAffineTransform::kTolerance;
constexpr int kOutlineId = 1;

bool isVisible(const Decoration& d)
{
    return (d.flags() & Decoration::Shown) != 0;
}

} // namespace

PathOutlineDecoration::PathOutlineDecoration()
{
    for (Decoration* d : {&outline_, &handles_})
        d->Reset(2, 1.0f, false, 3);
    outline_.SetColor(color_);
    // The shape is added once with a null set, so Update can swap the set under the same id.
    outline_.AddPath(IPathSet::ptr_t(), true, kOutlineId);
    outline_.Refresh();
    handles_.Refresh();
}

PathOutlineDecoration::~PathOutlineDecoration() = default;

void PathOutlineDecoration::SetPaths(const DataStorage::VPaths::ptr_t& paths,
                                     const DataStorage::PathPointSelection& selection, const DAffineTransform* m,
                                     bool keepOutline)
{
    // Sets are compared by pointer. A different one forces an outline rebuild whatever the caller
    // asked for.
    if (paths.get() != paths_.get()) {
        paths_ = paths;
        keepOutline = false;
    }
    // The caller may pass back the reference that selection() returned; then there is nothing to
    // copy.
    if (&selection != &selection_)
        selection_ = selection;
    Update(m, keepOutline);
}

void PathOutlineDecoration::SetTransform(const DAffineTransform& m, bool keepOutline)
{
    // Set even on a hidden outline, which Update would skip; SetScale reads the transform back
    // from here.
    outline_.SetTransform(m);
    Update(&m, keepOutline);
}

void PathOutlineDecoration::SetScale(double scale)
{
    if (std::fabs(scale - scale_) <= kEps)
        return;
    scale_ = scale;
    if (isVisible(handles_)) {
        const DAffineTransform m = outline_.transform();
        Update(&m, true);
    }
}

void PathOutlineDecoration::Attach(FastViewport* viewport)
{
    // A scale of 0 would give handles without size, so the interface scale is taken unless
    // SetScale has already supplied one.
    if (std::fabs(scale_) <= kEps)
        SetScale(Style::uiScale());
    viewport->connectDecoration(&outline_);
    viewport->connectDecoration(&handles_);
}

void PathOutlineDecoration::Detach(FastViewport* viewport)
{
    viewport->disconnectDecoration(&outline_);
    viewport->disconnectDecoration(&handles_);
}

// A null m leaves the handle layout and handleCount_ as they were and only refreshes visibility.
void PathOutlineDecoration::Update(const DAffineTransform* m, bool keepOutline)
{
    if (paths_) {
        if (!keepOutline) {
            outline_.BeginUpdate();
            outline_.SetShapeColor(kOutlineId, color_);
            outline_.UpdatePath(kOutlineId, IPathSet::ptr_t(new VPathsSet(paths_)));
            outline_.EndUpdate();
            outline_.SetVisible(true);
        }
        // Tested after the rebuild, so an outline first shown by this call gets its transform too.
        if (isVisible(outline_) && m)
            outline_.SetTransform(*m);
        if (showPoints_) {
            if (m) {
                handles_.BeginUpdate();
                const double size = 7 * scale_;
                int nextId = 1, count = 0;
                if (!selection_.empty() && !paths_->empty()) {
                    const auto& first = *selection_.entries.begin();
                    // A negative first index stands for all paths: its point set applies to each
                    // of them and further entries are ignored.
                    if (first.first < 0) {
                        for (const auto& path : *paths_)
                            if (path)
                                layOutHandles(*path, first.second, *m, size, nextId, count);
                    } else {
                        for (const auto& [index, points] : selection_.entries)
                            if (index >= 0 && size_t(index) < paths_->size() && (*paths_)[size_t(index)])
                                layOutHandles(*(*paths_)[size_t(index)], points, *m, size, nextId, count);
                    }
                }
                // Slots of the previous layout that this one did not fill are hidden. Going from 5
                // handles to 3 empties slots 3 and 4, which are ids 7 to 10.
                for (int slot = count; slot < handleCount_; ++slot) {
                    handles_.UpdateArea(2 * slot + 1, 0, 0, -1, -1, true);
                    handles_.UpdateArea(2 * slot + 2, 0, 0, -1, -1, false);
                }
                handleCount_ = count;
                handles_.EndUpdate();
            }
            handles_.SetVisible(handleCount_ > 0);
            return;
        }
    } else if (isVisible(outline_)) {
        outline_.BeginUpdate();
        outline_.UpdatePath(kOutlineId, IPathSet::ptr_t());
        outline_.EndUpdate();
        outline_.SetVisible(false);
    }
    handles_.SetVisible(false);
}

// Slot n owns ids 2n+1 (fill) and 2n+2 (border); the hiding loop in Update relies on this
// numbering. Call it between BeginUpdate and EndUpdate of handles_.
void PathOutlineDecoration::layOutHandles(const DataStorage::VPath& path, const std::set<int>& points,
                                          const DAffineTransform& m, double size, int& nextId, int& count)
{
    // A negative first element of the ordered set selects every anchor of the path.
    const bool all = !points.empty() && *points.begin() < 0;
    for (int k : path.AnchorIndices()) {
        const bool selected = all || points.count(k) != 0;
        const QColor fill = selected ? color_ : QColor(Qt::white);
        const QColor border = selected ? color_ : QColor(Qt::black);
        const DPoint p = m.map(path.points[size_t(k)].pos());
        // Centres the square on the anchor. With size 7, an anchor mapped to (100, 50) gives x0 =
        // 96.5 and y0 = 46.5; the border ends at 102.5 and 52.5, and the fill spans 97.5 to 101.5
        // across.
        const double x0 = p.x - size / 2, y0 = p.y - size / 2;
        // Looking up the fill is enough, since both shapes of a pair are added together.
        if (handles_.FindShape(0, nextId)) {
            handles_.SetShapeColor(nextId, fill);
            handles_.UpdateArea(nextId, x0 + 1, y0 + 1, x0 + size - 2, y0 + size - 2, true);
            handles_.SetShapeColor(nextId + 1, border);
            handles_.UpdateArea(nextId + 1, x0, y0, x0 + size - 1, y0 + size - 1, false);
        } else {
            handles_.SetColor(fill);
            handles_.AddArea(x0 + 1, y0 + 1, x0 + size - 2, y0 + size - 2, true, true, nextId);
            handles_.SetColor(border);
            handles_.AddArea(x0, y0, x0 + size - 1, y0 + size - 1, false, true, nextId + 1);
        }
        nextId += 2;
        ++count;
    }
}

} // namespace Orvex::GPU
