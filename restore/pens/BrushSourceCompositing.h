#pragma once
// Writes the result of the brush tools (eTaskHistoryPen, eTaskClonePen, eTaskMorvanePen and the
// Morvane run eTaskMorvaneRun) into the edited layer. The tools never paint the layer directly: they
// grow a 16-bit coverage and keep their content in a source plane; here every channel of the
// layer becomes, inside a rectangle, a mix of the snapshot (the layer as the transaction found
// it) and the source, weighted by coverage × opacity. Because the snapshot is the fixed base,
// applying the same coverage twice gives the same layer: the step can be repeated at will.
//
//   no transparency        every id of channelSet (13 dropped when the transparency is locked):
//                          snapshot + (source − snapshot) × weight (DataProcessing_ipol3)
//   transparency, history  colour ids 1..12 by DataProcessing_ipol5 (snapshot with its alpha,
//                          source with its alpha, or fully opaque when it has none); the layer's
//                          alpha by DataProcessing_ipol3 of the two alphas
//   transparency, clone    effective mask E = source alpha × coverage (kept in sourceMask), or the
//                          coverage when the source has no alpha; colours blended over the
//                          snapshot under E × opacity (DataProcessing_blend); alpha = union of the
//                          snapshot's alpha and E × opacity (DataProcessing_alpha_blend)
//
// The source is read at the clone offset destAnchor − sourceAnchor for the Clone Stamp Tool and
// the Morvane Brush without Ctrl, scale 1 and no flip (a scaled or mirrored source has already
// been resampled to destination coordinates); everywhere else at offset 0.
//
// The filter fills BrushSourceState from its pen members (the names are those of PenStroke).
// Threads: the GUI thread, while the evaluation thread leaves these members alone; the kernels run
// tile by tile through the processing runners. Snapshot, source and coverage are only read; the
// layer's channels are made private (copy-on-write) before they are written; sourceMask is
// overwritten inside the rectangle when the clone path needs it as scratch.
//
// Failure: ApplyPenSource returns false and leaves the layer unchanged when the coverage has no
// kernel type (8-bit, 16-bit or float) or the transparency flag does not match the planes (no id
// 13 in the layer or the snapshot). Channels missing from a plane, or whose types no kernel
// combines (a colour of another type than its alpha), are skipped. A sourceMask that is absent or
// does not fit is replaced by a scratch channel of the rectangle. Pixels whose source position
// lies outside the source plane are left as they are.

#include "foundation/PointT.h"
#include "foundation/RectRegion.h"
#include "foundation/RectT.h"
#include "restore/shared/RetouchValues.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <functional>

namespace Orvex {
namespace Document {
namespace Filters {

// Lock bit of the layer (or one of its groups) that keeps its transparency unchanged.
inline constexpr int LayerLockTransparency = 4;

// The members of the retouching filter that the compositing reads.
struct BrushSourceState
{
    int taskKind = eTaskNone; // a brush tool's kind or eTaskMorvaneRun
    bool ctrlHeld = false; // the brush takes the history plane, as the History Brush does
    float cloneScale = 1.0f;
    int flipFlags = 0;  // bit 0 horizontal, bit 1 vertical
    IPoint sourceAnchor;
    IPoint destAnchor;
    unsigned channelSet = 0;   // bit n: channel id n is in the layer
    bool layerHasTransparency = false; // channelSet holds id 13 and another id
    int layerLocks = 0;
    // sourcePlane's type and size: the opaque source alpha in history mode (filled with the
    // type's maximum when the transaction began), scratch for the effective mask otherwise.
    DataStorage::DataChannel* sourceMask = nullptr;
};

// (dx, dy) such that destination pixel q reads the source at q − (dx, dy).
IPoint brushSourceOffset(const BrushSourceState& state);
// Ctrl held or the History Brush: the source is the history plane at offset 0.
bool brushHistoryMode(const BrushSourceState& state);

// Composites the source into the layer inside rect (clipped to the layer). coverage: 0 none to
// full, at the layer's coordinates. True when done (an empty rectangle included).
bool ApplyPenSource(const BrushSourceState& state, const IRect& rect, const DataStorage::DataChannel& coverage,
                    float opacity, const DataStorage::PixelPlane& snapshot, const DataStorage::PixelPlane& source,
                    DataStorage::PixelPlane& layer);

// The filter's apply step, after a pen job, at the end of a Morvane Brush stroke and at commit.
// For eTaskHistoryPen and eTaskClonePen it composites the bounding rectangle of dirtyTiles with
// brushOpacity, for eTaskMorvanePen and eTaskMorvaneRun with opacity 1; then calls updateViews
// (when set) with that rectangle and empties dirtyTiles. Other task kinds (no brush source) and an
// empty dirtyTiles do nothing. True when it composited.
bool applyBrushSourceStep(const BrushSourceState& state, RectRegion& dirtyTiles, float brushOpacity,
                          const DataStorage::DataChannel& coverage, const DataStorage::PixelPlane& snapshot,
                          const DataStorage::PixelPlane& source, DataStorage::PixelPlane& layer,
                          const std::function<void(const IRect&)>& updateViews = {});

} // namespace Filters
} // namespace Document
} // namespace Orvex
