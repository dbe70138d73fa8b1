#pragma once
// CompositeDocument: the layer tree of a document composited straight into one plane, in one
// synchronous pass: what the merge commands need when no scene graph with a result pyramid is
// registered (the NullSceneGraph's composite).
//
// Layers are composited bottom to top with their blend options (mode, opacity, fill opacity),
// their layer mask while the channel set holds 0x4000 and their vector mask while it holds
// 0x20000 (nothing shows beyond a mask's rectangle, as in the scene graph) and their "Blend If"
// ranges; clipping groups through a buffer of the base drawn plainly (Normal, full opacity and
// fill; a pass-through group base with its children blending with the backdrop, the backdrop
// then taken out again) and the clipped layers or groups, which then takes the base's
// transparency and the base's mode and opacity (Pass Through blending as Normal); isolated groups through a transparent buffer (times
// the group's mask and Blend If) at fill x opacity, and pass-through groups (and groups without
// blend options) straight onto the backdrop,
// which below full fill x opacity or under a mask is moved toward their result by
// fill x opacity (x masks). A group or layer whose channel set leaves colour channels out leaves
// them as they were beneath it. Adjustment layers and layer effects belong to the scene graph and
// are left out here.
//
// The result has the document's size, channel set with transparency, sample type and profile.
// The work runs in 64-pixel bands on the job pool; a cancel seen in the progress record ends it
// early (false, the result partly composited). Reads the document only; any thread.

#include "document/data/DocumentData.h"
#include "foundation/ProgressData.h"
#include "storage/PixelPlane.h"

namespace Orvex::Document::Detail {

bool CompositeDocument(const DocumentData& document, DataStorage::PixelPlane& out, DataStorage::ProgressData* progress);

} // namespace Orvex::Document::Detail
